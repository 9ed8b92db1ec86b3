/*
 * Adds up the heap blocks a decoded message owns by walking its schema: the visit picks the
 * message type, its field table yields the members, and a compile-time branch on each member's
 * type decides what to count, recursing into optionals, list elements and nested records.
 */
#include "client_message_memory.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ormela {
namespace {

// A string's own object holds this many characters; a longer one has a heap block of its capacity.
std::size_t string_heap_bytes(const std::string& text) {
  static const std::size_t kInline = std::string().capacity();
  // The extra byte is the terminating null: a heap capacity of 31 counts as 32, while text that
  // fits inline counts as 0.
  return text.capacity() > kInline ? text.capacity() + 1 : 0;
}

template <class T>
std::size_t value_heap_bytes(const T& value);

template <class T>
std::size_t record_heap_bytes(const T& record) {
  std::size_t bytes = 0;
  MessageSchema<T>::fields.for_each([&](const auto& field) { bytes += value_heap_bytes(record.*(field.member)); });
  return bytes;
}

template <class T>
std::size_t value_heap_bytes(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return string_heap_bytes(value);
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    // Tested ahead of the general list branch, which would count a whole byte per bit; a capacity
    // of 64 gives 8 here.
    return (value.capacity() + 7) / 8;
  } else if constexpr (requires { value.has_value(); *value; }) {
    return value ? value_heap_bytes(*value) : 0;
  } else if constexpr (std::is_same_v<T, WorkPriorityMap>) {
    std::size_t bytes = value.size() * sizeof(typename WorkPriorityMap::value_type);
    for (const auto& [key, priority] : value) bytes += string_heap_bytes(key);
    return bytes;
  } else if constexpr (requires { value.capacity(); value.begin(); }) {
    // Spare capacity counts too, because the block was allocated for it: three 4-byte elements in
    // room for four count 16.
    std::size_t bytes = value.capacity() * sizeof(typename T::value_type);
    for (const auto& element : value) bytes += value_heap_bytes(element);
    return bytes;
  } else if constexpr (SchemaRecord<T>) {
    return record_heap_bytes(value);
  } else {
    static_assert(std::is_trivially_copyable_v<T>, "a field type that holds memory of its own is measured");
    return 0;
  }
}

}  // namespace

std::size_t heap_bytes(const ClientMessage& message) {
  return std::visit([](const auto& body) { return record_heap_bytes(body); }, message);
}

}  // namespace ormela
