/*
 * Prints a name through the stream buffer, bypassing padding, then clears the width.
 */
#include "put_name.hpp"

namespace ormela {

std::ostream& put_name(std::ostream& out, std::string_view name) {
  out.rdbuf()->sputn(name.data(), static_cast<std::streamsize>(name.size()));
  out.width(0);
  return out;
}

}  // namespace ormela
