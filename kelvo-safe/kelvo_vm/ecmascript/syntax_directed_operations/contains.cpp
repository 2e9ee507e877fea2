/*
 * Searches a statement or expression for one construct by walking its tree and stopping at the
 * first match. Each overload of visit either matches, descends into the children or cuts the
 * subtree off, and the cuts decide which nested code still belongs to the surrounding function.
 * Both entry points start a fresh walk, so no state passes between calls.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/contains.h"

#include <string_view>

namespace kelvo::sdo {

namespace {

using namespace azu;

class ContainsWalk : public TreeWalk<ContainsWalk> {
 public:
  ContainsWalk(ContainsTarget target, WalkBudget* budget) : TreeWalk(budget), target_(target) {}

  // Set only by match, so a walk that ends for another reason leaves it false.
  bool found = false;

  using TreeWalk::visit;

  void visit(const IdentifierReference& n) {
    if (target_ == ContainsTarget::ContainsArguments && n.name == std::string_view("arguments")) match();
  }
  void visit(const MetaProperty& n) {
    if (target_ == ContainsTarget::ContainsNewTarget && is_new_target(n)) match();
  }
  void visit(const AwaitExpression& n) {
    if (target_ == ContainsTarget::ContainsAwait) return match();
    descend(n);
  }
  void visit(const ForOfStatement& n) {
    if (target_ == ContainsTarget::ContainsAwait && n.is_await) return match();
    descend(n);
  }
  void visit(const CallExpression& n) {
    if (target_ == ContainsTarget::ContainsSuperCall && n.callee.tag == expr_tag::Super) return match();
    descend(n);
    // The callee and the arguments are searched first; the call's own shape matters only if they
    // held no match.
    if (target_ == ContainsTarget::ContainsArguments && !found && is_direct_eval_shaped_call(n)) match();
  }
  void visit(const StaticMemberExpression& n) { member(n); }
  void visit(const ComputedMemberExpression& n) { member(n); }
  void visit(const PrivateMemberExpression& n) { member(n); }

  // An ordinary function has its own `arguments`, `new.target`, `super` and await context, so
  // nothing inside it counts.
  void visit(const Function&) {}
  // An arrow function shares `arguments`, `new.target` and `super` with the code around it, but an
  // `await` in it is its own.
  void visit(const ArrowFunction& n) {
    if (target_ != ContainsTarget::ContainsAwait) descend(n);
  }
  // Of a class only the heritage and the computed keys.
  void visit(const Class& n) {
    walk(n.super_class);
    if (n.body) walk_each(n.body->body);
  }
  void visit(const MethodDefinition& n) { computed_key(n); }
  void visit(const FieldDefinition& n) { computed_key(n); }
  void visit(const AutoAccessorDefinition& n) { computed_key(n); }
  void visit(const ClassStaticBlock&) {}

 private:
  void match() {
    found = true;
    stop();
  }
  template <class M>
  void member(const M& n) {
    if (target_ == ContainsTarget::ContainsSuperProperty && n.object.tag == expr_tag::Super) return match();
    descend(n);
  }
  // A computed key is evaluated in the code around the class, unlike the method body or field
  // value, which is left out.
  template <class E>
  void computed_key(const E& n) {
    if (n.computed) walk(n.key);
  }

  ContainsTarget target_;
};

}  // namespace

bool statement_contains(Statement statement, ContainsTarget target, WalkBudget* budget) {
  ContainsWalk walk(target, budget);
  walk.walk(statement);
  return walk.found;
}

bool expression_contains(Expression expression, ContainsTarget target, WalkBudget* budget) {
  ContainsWalk walk(target, budget);
  walk.walk(expression);
  return walk.found;
}

}  // namespace kelvo::sdo
