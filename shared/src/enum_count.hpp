#pragma once

// The number of enumerators of an enumeration whose values count up from 0, found at compile time,
// so that a table with one row per enumerator can be checked against the enumeration itself: a new
// enumerator without its row fails the build.

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ormela {

// The most enumerators counted; an enumeration with more counts as this many.
inline constexpr std::size_t kMaxCountedEnumerators = 256;

// Whether V is one of its enumeration's named values. The compiler spells the template argument in
// the function's name: a named value as "ns::E::Name", any other value as a cast "(ns::E)14".
template <auto V>
constexpr bool names_an_enumerator() {
  constexpr std::string_view kSignature = __PRETTY_FUNCTION__;
  constexpr std::string_view kArgument = "V = ";
  constexpr std::size_t kAt = kSignature.find(kArgument);
  static_assert(kAt != std::string_view::npos, "the compiler's function names are not as expected");
  return kSignature[kAt + kArgument.size()] != '(';
}

namespace detail {
template <class E, std::size_t... I>
constexpr std::size_t count_named(std::index_sequence<I...>) {
  std::size_t count = 0;
  // Counts up to the first value that names no enumerator.
  (void)((names_an_enumerator<static_cast<E>(I)>() ? (++count, true) : false) && ...);
  return count;
}
}  // namespace detail

// The number of enumerators of E, whose values are 0, 1, 2, ... without gaps.
template <class E>
  requires std::is_enum_v<E>
constexpr std::size_t enumerator_count() {
  return detail::count_named<E>(std::make_index_sequence<kMaxCountedEnumerators>{});
}

}  // namespace ormela
