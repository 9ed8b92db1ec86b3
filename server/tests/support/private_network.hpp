#pragma once

// A network of the test's own, so a server that binds its fixed port finds it free whatever
// else runs on the machine.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace ormela::testing_support {

// The calling thread in a network of its own, with its loopback up, until the object goes; the
// processes it starts share that network. Inactive where the system refuses.
class PrivateNetwork {
 public:
  PrivateNetwork() {
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) return;
    if (::unshare(CLONE_NEWNET) != 0) {
      ::close(original_);
      original_ = -1;
      return;
    }
    active_ = loopback_up();
    if (!active_) restore();  // a network without its loopback is no use
  }
  ~PrivateNetwork() { restore(); }
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  bool active() const { return active_; }

 private:
  void restore() {
    if (original_ < 0) return;
    ::setns(original_, CLONE_NEWNET);
    ::close(original_);
    original_ = -1;
  }
  static bool loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
  }

  int original_ = -1;
  bool active_ = false;
};

}  // namespace ormela::testing_support
