#include "entity_type.hpp"

namespace ormela {

std::ostream& operator<<(std::ostream& out, const EntityType& type) {
  // Written straight to the stream buffer so a width set on the stream is neither applied nor
  // consumed.
  out.rdbuf()->sputn(type.as_str().data(), static_cast<std::streamsize>(type.as_str().size()));
  return out;
}

}  // namespace ormela
