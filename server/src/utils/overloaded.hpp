#pragma once

// One visitor made of several lambdas, for std::visit over a variant: each alternative goes to the
// lambda that takes it.

namespace ormela::utils {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace ormela::utils
