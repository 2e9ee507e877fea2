// A move-only, one-shot-friendly type-erased callable (the boxed job).
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace sandbox {

template <class Signature>
class UniqueFunction;

// The callable sits behind a virtual base in a unique_ptr, so it may hold captures that can only
// be moved, such as a OneShot sender. std::function would need them to be copyable.
template <class R, class... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  UniqueFunction(std::nullptr_t) {}
  // Leaves out UniqueFunction itself, so that moving one picks the move constructor instead of
  // wrapping it in another.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  UniqueFunction(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

  UniqueFunction(UniqueFunction&&) noexcept = default;
  UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  // Must not be called while empty, since impl_ is then null. A call does not use up the callable;
  // its captures live until it is reset, replaced or destroyed.
  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual R call(Args... args) = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F&& f) : f(std::move(f)) {}
    explicit Impl(const F& f) : f(f) {}
    R call(Args... args) override { return f(std::forward<Args>(args)...); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

}  // namespace sandbox
