#pragma once

// The number of enumerators of an enumeration whose values count up from 0, found at compile time,
// so that a table with one row per enumerator can be checked against the enumeration itself: a new
// enumerator without its row fails the build.

#include <cstddef>
#include <string_view>
#include <type_traits>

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
// The first value from N on that names no enumerator (or the bound), the values below N all having
// names. The next value is looked at only when this one has a name, so an enumeration of n
// enumerators costs the compiler n + 1 looks rather than one for every value up to the bound.
template <class E, std::size_t N>
constexpr std::size_t count_named_from() {
  if constexpr (N == kMaxCountedEnumerators) {
    return N;
  } else if constexpr (names_an_enumerator<static_cast<E>(N)>()) {
    return count_named_from<E, N + 1>();
  } else {
    return N;
  }
}
}  // namespace detail

// The number of enumerators of E, whose values are 0, 1, 2, ... without gaps.
template <class E>
  requires std::is_enum_v<E>
constexpr std::size_t enumerator_count() {
  return detail::count_named_from<E, 0>();
}

}  // namespace ormela
