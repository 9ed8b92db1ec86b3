#pragma once

// A non-owning reference to something callable: a plain function, a lambda or any object with a
// call operator. It costs no allocation, so a hot search can take a caller's test without copying
// it; a referenced object must outlive the reference (pass it down a call, do not store it).

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ormela::utils {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  // A plain function, held by its address.
  template <class F>
    requires std::is_function_v<F> && std::is_invocable_r_v<R, F&, Args...>
  FunctionRef(F& function) noexcept  // NOLINT(google-explicit-constructor): stands in for the callable
      : call_([](Target target, Args... args) -> R {
          return std::invoke(reinterpret_cast<F*>(target.function), std::forward<Args>(args)...);
        }) {
    target_.function = reinterpret_cast<void (*)()>(&function);
  }

  // A callable object, held by its address.
  template <class F>
    requires(!std::is_function_v<std::remove_reference_t<F>> &&
             !std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& callable) noexcept  // NOLINT(google-explicit-constructor): stands in for the callable
      : call_([](Target target, Args... args) -> R {
          return std::invoke(*static_cast<std::add_pointer_t<std::remove_reference_t<F>>>(target.object),
                             std::forward<Args>(args)...);
        }) {
    target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
  }

  R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

 private:
  union Target {
    void* object;
    void (*function)();
  };

  Target target_{};
  R (*call_)(Target, Args...);
};

}  // namespace ormela::utils
