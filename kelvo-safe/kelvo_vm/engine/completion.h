// Results of operations that may run script code.
//
// A `Completion<T>` holds either the result or a thrown value (usually an
// Error value); callers pass a thrown value back unchanged with QW_TRY.
// The no-side-effect "try" forms answer `TryResult<T>` instead, which adds
// "cannot answer" (the caller then runs the full form).
#pragma once

#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

struct Thrown {
  Value value;
};

template <class T>
class [[nodiscard]] Completion {
 public:
  Completion(T value) : value_(std::move(value)), thrown_(false) {}
  Completion(Thrown t) : error_(t.value), thrown_(true) {}
  bool is_throw() const { return thrown_; }
  Thrown error() const { return Thrown{error_}; }
  T& value() & { return value_; }
  T value() && { return std::move(value_); }

 private:
  T value_{};
  Value error_;
  bool thrown_;
};

template <>
class [[nodiscard]] Completion<void> {
 public:
  Completion() = default;
  Completion(Thrown t) : error_(t.value), thrown_(true) {}
  bool is_throw() const { return thrown_; }
  Thrown error() const { return Thrown{error_}; }

 private:
  Value error_;
  bool thrown_ = false;
};

template <class T>
class [[nodiscard]] TryResult {
 public:
  enum class Kind : std::uint8_t { Answer, Thrown, CannotAnswer };
  static TryResult answer(T v) { return TryResult(Kind::Answer, std::move(v), Value()); }
  static TryResult thrown(Value e) { return TryResult(Kind::Thrown, T{}, e); }
  static TryResult cannot_answer() { return TryResult(Kind::CannotAnswer, T{}, Value()); }
  Kind kind() const { return kind_; }
  const T& value() const { return value_; }
  // Moves the answer out (for answers that own memory).
  T take_value() { return std::move(value_); }
  Value error() const { return error_; }

 private:
  TryResult(Kind k, T v, Value e) : kind_(k), value_(std::move(v)), error_(e) {}
  Kind kind_;
  T value_;
  Value error_;
};

}  // namespace kelvo

// Evaluates a Completion; returns its thrown value from the enclosing
// function, else declares `var` holding the result.
#define QW_TRY(var, expr)                          \
  auto var##_completion = (expr);                  \
  if (var##_completion.is_throw()) return var##_completion.error(); \
  auto var = std::move(var##_completion).value()

#define QW_TRY_VOID(expr)                                   \
  do {                                                      \
    auto qw_completion_ = (expr);                           \
    if (qw_completion_.is_throw()) return qw_completion_.error(); \
  } while (0)
