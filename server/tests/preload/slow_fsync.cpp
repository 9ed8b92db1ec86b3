// A test's stand-in for a slow disk: loaded into the server with LD_PRELOAD, it makes every fsync
// take ORMELA_FSYNC_DELAY_MS milliseconds before the real one runs. Nothing of the server knows of
// it; only the process tests that need a disk that takes its time load it.

#include <dlfcn.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

namespace {

using FsyncCall = int (*)(int);

void wait_ms(long ms) {
  constexpr long kMsPerSecond = 1000;
  constexpr long kNsPerMs = 1000000;
  timespec left{ms / kMsPerSecond, (ms % kMsPerSecond) * kNsPerMs};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" int fsync(int fd) {
  static const FsyncCall real = reinterpret_cast<FsyncCall>(dlsym(RTLD_NEXT, "fsync"));
  if (const char* delay = std::getenv("ORMELA_FSYNC_DELAY_MS")) wait_ms(std::strtol(delay, nullptr, 10));
  return real != nullptr ? real(fd) : 0;
}
