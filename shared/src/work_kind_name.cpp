/*
 * Holds a name in one word, either a list number or the address of an owned heap string.
 * Construction picks the form; copies duplicate heap text and moves hand it over, so each string
 * has one owner.
 */
#include "work_kind_name.hpp"

#include <utility>

#include "put_name.hpp"

namespace ormela {
namespace {

// The listed name of each number: the empty name, then the default work kinds.
std::string_view listed_name(std::uintptr_t number) {
  // Number 1 is kDefaultWorkKinds[0], as 0 is taken by the empty name.
  return number == 0 ? std::string_view() : kDefaultWorkKinds[number - 1];
}

}  // namespace

WorkKindName::WorkKindName(std::string_view name) {
  // Listed names must never reach the heap: operator== compares only bits_ when either side is
  // listed.
  for (std::uintptr_t number = 0; number < kListedNames; ++number) {
    if (listed_name(number) == name) {
      bits_ = number;
      return;
    }
  }
  bits_ = reinterpret_cast<std::uintptr_t>(new std::string(name));
}

WorkKindName::WorkKindName(const WorkKindName& other)
    : bits_(other.is_listed() ? other.bits_ : reinterpret_cast<std::uintptr_t>(new std::string(*other.heap_text()))) {}

// The source becomes 0, the empty name, so its destructor frees nothing.
WorkKindName::WorkKindName(WorkKindName&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}

WorkKindName& WorkKindName::operator=(const WorkKindName& other) {
  // The copy is built first, so a failed allocation leaves this name unchanged.
  if (this != &other) *this = WorkKindName(other);
  return *this;
}

WorkKindName& WorkKindName::operator=(WorkKindName&& other) noexcept {
  if (this != &other) {
    release();
    bits_ = std::exchange(other.bits_, 0);
  }
  return *this;
}

WorkKindName::~WorkKindName() { release(); }

void WorkKindName::release() {
  if (!is_listed()) delete heap_text();
  bits_ = 0;
}

std::string_view WorkKindName::as_str() const {
  return is_listed() ? listed_name(bits_) : std::string_view(*heap_text());
}

std::ostream& operator<<(std::ostream& out, const WorkKindName& name) { return put_name(out, name.as_str()); }

}  // namespace ormela
