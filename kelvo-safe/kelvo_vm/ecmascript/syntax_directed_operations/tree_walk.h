// The base of the compiler's read-only walks over the syntax tree.
//
// Every walk is a visitor over the shared child iteration of azu_ast/visit.h:
// it derives from `TreeWalk<Self>`, brings the default in with
// `using TreeWalk<Self>::visit;` and overloads `visit` only for the node kinds
// where it differs from "visit the children in source order". An overload for
// a base kind does not catch a derived one (`AutoAccessorDefinition` extends
// `FieldDefinition`), so such kinds are overloaded by name.
#pragma once

#include <cstdint>
#include <string_view>

#include "kelvo-safe/azu/azu_ast/visit.h"

namespace kelvo::sdo {

// What a walk running inside a compile charges: one `charge_node` per node it
// enters (the interrupt countdown) and one `stack_exhausted` per descent (the
// native stack guard). A true answer from either stops the walk for good; the
// budget's owner has recorded the reason and the walk's answer is then of no
// use. Walks called outside a compile take no budget (null).
class WalkBudget {
 public:
  virtual bool charge_node() = 0;
  virtual bool stack_exhausted() = 0;

 protected:
  ~WalkBudget() = default;
};

template <class Self>
class TreeWalk {
 public:
  explicit TreeWalk(WalkBudget* budget = nullptr) : budget_(budget) {}

  // True once the budget stopped the walk or the walk stopped itself.
  bool stopped() const { return stopped_; }

  // The entry for one node; `visit_node` and `for_each_child` call it.
  template <class T>
  void operator()(const T& n) {
    if (stopped_) return;
    if (budget_ && (budget_->charge_node() || budget_->stack_exhausted())) {
      stopped_ = true;
      return;
    }
    self().visit(n);
  }
  // A tagged child (absent: nothing).
  template <class K>
  void walk(azu::Sum<K> s) {
    azu::visit_node(s, self());
  }
  template <class T>
    requires std::is_base_of_v<azu::Node, T>
  void walk(const T& n) {
    (*this)(n);
  }
  template <class T>
  void walk(const T* n) {
    if (n) (*this)(*n);
  }
  template <class T>
  void walk_each(const azu::List<T>& list) {
    for (const T& item : list) walk(item);
  }

  // The default: every child in source order.
  template <class T>
  void visit(const T& n) {
    descend(n);
  }
  template <class T>
  void descend(const T& n) {
    azu::for_each_child(n, self());
  }

 protected:
  void stop() { stopped_ = true; }
  WalkBudget* budget() const { return budget_; }

 private:
  Self& self() { return static_cast<Self&>(*this); }

  WalkBudget* budget_ = nullptr;
  bool stopped_ = false;
};

// A call shaped like a direct eval: the callee, seen through parentheses, is
// the identifier reference `eval` (shadowing is not considered).
inline bool is_direct_eval_shaped_call(const azu::CallExpression& call) {
  azu::Expression callee = call.callee;
  while (callee.tag == azu::expr_tag::ParenthesizedExpression) {
    callee = callee.as<azu::ParenthesizedExpression>()->expression;
  }
  return callee.tag == azu::expr_tag::IdentifierReference &&
         callee.as<azu::IdentifierReference>()->name == std::string_view("eval");
}

// `E.apply(T, arguments)`: a call (not optional) of a static member named
// "apply" (not optional) with two arguments, neither a spread, the second
// the identifier `arguments` itself.
inline bool is_arguments_apply_call(const azu::CallExpression& call) {
  if (call.optional || call.arguments.size != 2 || call.callee.tag != azu::expr_tag::StaticMemberExpression) return false;
  const auto* member = call.callee.as<azu::StaticMemberExpression>();
  if (member->optional || member->property.name != std::string_view("apply")) return false;
  std::uint32_t i = 0;
  for (const azu::Argument& a : call.arguments) {
    if (a.tag == azu::expr_tag::SpreadElement) return false;
    if (i++ == 1 && (a.tag != azu::expr_tag::IdentifierReference ||
                     a.as<azu::IdentifierReference>()->name != std::string_view("arguments"))) {
      return false;
    }
  }
  return true;
}

inline bool is_new_target(const azu::MetaProperty& m) {
  return m.meta.name == std::string_view("new") && m.property.name == std::string_view("target");
}

}  // namespace kelvo::sdo
