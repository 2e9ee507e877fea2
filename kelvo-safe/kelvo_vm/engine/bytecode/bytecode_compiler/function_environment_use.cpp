#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"

#include <string_view>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo::bc {

namespace {

using namespace azu;

class EnvironmentUseWalk : public sdo::TreeWalk<EnvironmentUseWalk> {
 public:
  EnvironmentUseWalk(FunctionEnvironmentUse& use, sdo::WalkBudget* budget) : TreeWalk(budget), use_(use) {}

  using TreeWalk::visit;

  void visit(const IdentifierReference& n) {
    if (n.name != std::string_view("arguments")) return;
    use_.uses_arguments = true;
    if (use_.arrow_depth > 0) use_.arguments_captured = true;
  }
  void visit(const ThisExpression&) {
    if (use_.arrow_depth > 0) use_.uses_this_environment = true;
  }
  void visit(const Super&) { use_.uses_this_environment = true; }
  void visit(const MetaProperty& n) {
    if (sdo::is_new_target(n)) use_.uses_this_environment = true;
  }
  void visit(const CallExpression& n) {
    if (sdo::is_direct_eval_shaped_call(n)) {
      use_.uses_arguments = true;
      use_.arguments_captured = true;
    }
    descend(n);
  }
  void visit(const ArrowFunction& n) {
    if (use_.arrow_depth == UINT32_MAX) fatal_arithmetic_overflow();
    ++use_.arrow_depth;
    walk(n.params);
    if (n.body) walk_each(n.body->statements);
    if (use_.arrow_depth == 0) fatal_arithmetic_overflow();
    --use_.arrow_depth;
  }
  // Nested ordinary functions have their own this and arguments.
  void visit(const Function&) {}
  // Of a class only what runs in the enclosing scope: its decorators, its
  // heritage, each element's decorators and key (the Class child walk gives
  // that order; the element kinds below stop before their bodies).
  void visit(const MethodDefinition& n) { element_head(n); }
  void visit(const FieldDefinition& n) { element_head(n); }
  void visit(const AutoAccessorDefinition& n) { element_head(n); }
  void visit(const ClassStaticBlock&) {}

 private:
  template <class E>
  void element_head(const E& n) {
    walk_each(n.decorators);
    walk(n.key);
  }

  FunctionEnvironmentUse& use_;
};

}  // namespace

void function_environment_use_visit_formal_parameter(FunctionEnvironmentUse& use, const FormalParameter& parameter,
                                                     sdo::WalkBudget* budget) {
  EnvironmentUseWalk(use, budget).walk(parameter);
}

void function_environment_use_visit_binding_rest_element(FunctionEnvironmentUse& use, const BindingRestElement& rest,
                                                         sdo::WalkBudget* budget) {
  EnvironmentUseWalk(use, budget).walk(rest);
}

void function_environment_use_visit_statement(FunctionEnvironmentUse& use, Statement statement,
                                              sdo::WalkBudget* budget) {
  EnvironmentUseWalk(use, budget).walk(statement);
}

void function_environment_use_visit_expression(FunctionEnvironmentUse& use, Expression expression,
                                               sdo::WalkBudget* budget) {
  EnvironmentUseWalk(use, budget).walk(expression);
}

FunctionEnvironmentUse analyse_function_environment_use(const FormalParameters* params, const FunctionBody* body,
                                                        sdo::WalkBudget* budget) {
  FunctionEnvironmentUse use;
  EnvironmentUseWalk walk(use, budget);
  if (params) {
    walk.walk_each(params->items);
    if (params->rest) {
      walk.walk_each(params->rest->decorators);
      walk.walk(params->rest->rest);
    }
  }
  if (body) walk.walk_each(body->statements);
  return use;
}

}  // namespace kelvo::bc
