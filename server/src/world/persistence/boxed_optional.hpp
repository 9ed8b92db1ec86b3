#pragma once

// An optional value kept on the heap: empty, it takes the room of one pointer. A record with many
// fields that are mostly empty (a saved entity has 55 optional components, a few of them set)
// stays small, so a large list of such records is cheap to build and to grow. It is a plain value
// like std::optional: copies are deep, and two are equal when both are empty or both hold equal
// values.

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ormela::world::persistence {

template <class T>
class BoxedOptional {
 public:
  BoxedOptional() = default;
  // Implicit, as std::optional's are: a field is set by assigning a value or nullopt.
  BoxedOptional(std::nullopt_t) {}
  BoxedOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
  BoxedOptional(const BoxedOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  ~BoxedOptional() = default;

  BoxedOptional& operator=(const BoxedOptional& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  // Assigns a value made from `value`, as std::optional does (a string field from "text").
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, BoxedOptional> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> && std::constructible_from<T, U>)
  BoxedOptional& operator=(U&& value) {
    value_ = std::make_unique<T>(std::forward<U>(value));
    return *this;
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace ormela::world::persistence
