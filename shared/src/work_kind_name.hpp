#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "work_kinds.hpp"

namespace ormela {

// The name of a work kind or skill as a key of the pawns' work-priority and skill tables. Compares
// and hashes as its text; on the wire and in saves it is the bare string.
//
// Every pawn carries both tables and every view of a pawn (written each tick the pawn changes)
// reads them whole, so their size is what a tick reads per pawn. The empty name and the default
// work kinds, which are nearly all keys, are held as their number in a fixed list; any other name
// is held on the heap. A key takes 8 bytes where a string takes 32.
class WorkKindName {
 public:
  // A name converts from text, as the string keys these tables had did.
  WorkKindName() = default;  // the empty name
  WorkKindName(std::string_view name);  // NOLINT(google-explicit-constructor)
  WorkKindName(const std::string& name) : WorkKindName(std::string_view(name)) {}  // NOLINT
  WorkKindName(const char* name) : WorkKindName(std::string_view(name)) {}         // NOLINT
  WorkKindName(const WorkKindName& other);
  WorkKindName(WorkKindName&& other) noexcept;
  WorkKindName& operator=(const WorkKindName& other);
  WorkKindName& operator=(WorkKindName&& other) noexcept;
  ~WorkKindName();

  std::string_view as_str() const;
  std::string str() const { return std::string(as_str()); }

  friend bool operator==(const WorkKindName& a, const WorkKindName& b) {
    // Two listed names are equal exactly when their numbers are; a listed name never equals one
    // held on the heap, as only unlisted names go there.
    if (a.is_listed() || b.is_listed()) return a.bits_ == b.bits_;
    return a.as_str() == b.as_str();
  }
  // Text compares as text (one overload per kind of text, so that none is converted to a name).
  friend bool operator==(const WorkKindName& a, std::string_view b) { return a.as_str() == b; }
  friend bool operator==(const WorkKindName& a, const std::string& b) { return a.as_str() == b; }
  friend bool operator==(const WorkKindName& a, const char* b) { return a.as_str() == b; }

 private:
  // Below kListedNames the number of a listed name; otherwise the address of the heap text.
  static constexpr std::uintptr_t kListedNames = 1 + std::size(kDefaultWorkKinds);

  bool is_listed() const { return bits_ < kListedNames; }
  const std::string* heap_text() const { return reinterpret_cast<const std::string*>(bits_); }
  void release();

  std::uintptr_t bits_ = 0;
};

// Writes the name unchanged (no width or fill is applied).
std::ostream& operator<<(std::ostream& out, const WorkKindName& name);

}  // namespace ormela

template <>
struct std::hash<ormela::WorkKindName> {
  std::size_t operator()(const ormela::WorkKindName& name) const noexcept {
    return std::hash<std::string_view>{}(name.as_str());
  }
};
