#pragma once

// A fixed list of values of different types, built for the records' field tables: each table is a
// static constexpr list of a dozen or so fields, each field of its own type (it holds a pointer to
// a member of its own type), and every file that includes the tables' headers evaluates all of
// them. std::tuple did the same job at a far higher price: deducing a tuple's type from its
// initializers weighs every one of its constructors, and with more than a hundred tables that
// cost a header seconds of compile time. FieldList has one constructor, which takes the fields in
// order and so also deduces the list's type, and keeps each field in a plain slot:
//
//   static constexpr FieldList fields{field("x", &Point::x), field("y", &Point::y)};
//
// The fields are read back with field_at<I>(list), and all of them at once with list.apply(fn)
// (fn called with every field as an argument, in order) or list.for_each(fn).

#include <cstddef>
#include <utility>

namespace ormela {

namespace field_list_detail {

// The field at index I of a list. The index keeps two fields of the same type apart.
template <std::size_t I, class F>
struct Slot {
  F value;
};

template <class Indices, class... Fs>
struct Slots;

template <std::size_t... I, class... Fs>
struct Slots<std::index_sequence<I...>, Fs...> : Slot<I, Fs>... {
  template <class Fn>
  constexpr decltype(auto) apply(Fn&& fn) const {
    return std::forward<Fn>(fn)(static_cast<const Slot<I, Fs>&>(*this).value...);
  }

  template <class Fn>
  constexpr void for_each(Fn&& fn) const {
    (fn(static_cast<const Slot<I, Fs>&>(*this).value), ...);
  }
};

template <std::size_t I, class F>
constexpr const F& value_of(const Slot<I, F>& slot) {
  return slot.value;
}

}  // namespace field_list_detail

// The list's values, in order. The constructor fills the slots with braces of their own (an
// aggregate filled straight from the fields would leave those braces out, which clang warns of).
template <class... Fs>
struct FieldList : field_list_detail::Slots<std::index_sequence_for<Fs...>, Fs...> {
  static constexpr std::size_t size = sizeof...(Fs);

  constexpr FieldList(const Fs&... fields)
      : field_list_detail::Slots<std::index_sequence_for<Fs...>, Fs...>{{fields}...} {}
};

// The value at index I of a list.
template <std::size_t I, class... Fs>
  requires(I < sizeof...(Fs))
constexpr const auto& field_at(const FieldList<Fs...>& list) {
  return field_list_detail::value_of<I>(list);
}

}  // namespace ormela
