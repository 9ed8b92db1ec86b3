// libFuzzer target: any byte string given to the snapshot reader must give a snapshot or an error
// text, never a crash, a hang, undefined behaviour or a leak. A snapshot that reads must write
// without a float that is not finite, read back equal, and write again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/persistence/snapshot_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ormela::world::persistence;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SnapshotRead read = read_snapshot(text);
  if (!read.snapshot) {
    if (read.error.find(" at line ") == std::string_view::npos) std::abort();
    return 0;
  }
  const SnapshotText written = write_snapshot(*read.snapshot);
  if (written.holds_non_finite_float) std::abort();
  const SnapshotRead again = read_snapshot(written.text);
  if (!again.snapshot || !(*again.snapshot == *read.snapshot)) std::abort();
  if (write_snapshot(*again.snapshot).text != written.text) std::abort();
  return 0;
}
