#pragma once

// The outcome of an operation that a player's request can be refused by: its value, or the
// refusal with the text the client receives as it stands. Refusals come before any change, so a
// refused operation has changed nothing.

#include <string>
#include <utility>
#include <variant>

namespace ormela::world {

// A refused operation: the text sent to the client.
struct Refused {
  std::string message;
  friend bool operator==(const Refused&, const Refused&) = default;
};

// Success without a value.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};

// The value, or the refusal. It is a variant of the two, so it can also be visited or tested with
// the standard variant functions.
template <class T = Done>
class Result : public std::variant<T, Refused> {
 public:
  using std::variant<T, Refused>::variant;

  bool ok() const { return this->index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(*this); }
  const T& value() const& { return std::get<0>(*this); }
  T&& value() && { return std::get<0>(std::move(*this)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The refusal; only for a refused result.
  const Refused& refusal() const& { return std::get<1>(*this); }
  Refused&& refusal() && { return std::get<1>(std::move(*this)); }
};

}  // namespace ormela::world
