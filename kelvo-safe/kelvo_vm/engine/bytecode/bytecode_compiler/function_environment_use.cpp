#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"

#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo::bc {

namespace {

using namespace azu;

class EnvironmentUseWalk : public sdo::TreeWalk<EnvironmentUseWalk> {
 public:
  EnvironmentUseWalk(FunctionEnvironmentUse& use, sdo::WalkBudget* budget) : TreeWalk(budget), use_(use) {}

  using TreeWalk::visit;

  void visit(const IdentifierReference& n) {
    if (loop_references_ != nullptr && nested_ == 0 && loop_depth_ > 0 && n.reference_id.has()) {
      loop_references_->push_back(n.reference_id);
    }
    if (n.name != std::string_view("arguments")) return;
    use_.uses_arguments = true;
    // Inside a with body the name is looked up by name (the object may
    // hold it): the object lives in the environment.
    if (use_.arrow_depth > 0 || with_depth_ > 0) use_.arguments_captured = true;
    if (use_.arguments_references != UINT32_MAX) ++use_.arguments_references;
  }
  // Loops count for the references of the function's own loops (the
  // kept-capture candidates); the loop head belongs to the loop.
  void visit(const ForStatement& n) { in_loop(n); }
  void visit(const ForInStatement& n) { in_loop(n); }
  void visit(const ForOfStatement& n) { in_loop(n); }
  void visit(const WhileStatement& n) { in_loop(n); }
  void visit(const DoWhileStatement& n) { in_loop(n); }
  void visit(const WithStatement& n) {
    walk(n.object);
    ++with_depth_;
    walk(n.body);
    --with_depth_;
  }
  void visit(const Class& n) {
    ++nested_;
    descend(n);
    --nested_;
  }
  // From now on, collects the references inside the function's own loops
  // (arrow functions and classes excluded), in walk order.
  void collect_loop_references(std::vector<ReferenceId>* out) { loop_references_ = out; }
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
    if (sdo::is_arguments_apply_call(n) && use_.arguments_applied != UINT32_MAX) ++use_.arguments_applied;
    descend(n);
  }
  void visit(const ArrowFunction& n) {
    if (use_.arrow_depth == UINT32_MAX) fatal_arithmetic_overflow();
    ++use_.arrow_depth;
    ++nested_;
    walk(n.params);
    if (n.body) walk_each(n.body->statements);
    --nested_;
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
  template <class L>
  void in_loop(const L& n) {
    if (loop_depth_ == UINT32_MAX) fatal_arithmetic_overflow();
    ++loop_depth_;
    descend(n);
    --loop_depth_;
  }

  FunctionEnvironmentUse& use_;
  std::vector<ReferenceId>* loop_references_ = nullptr;
  std::uint32_t loop_depth_ = 0;
  // Arrow functions and classes entered.
  std::uint32_t nested_ = 0;
  // With bodies entered.
  std::uint32_t with_depth_ = 0;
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
                                                        sdo::WalkBudget* budget,
                                                        std::vector<ReferenceId>* loop_references) {
  FunctionEnvironmentUse use;
  EnvironmentUseWalk walk(use, budget);
  if (params) {
    walk.walk_each(params->items);
    if (params->rest) {
      walk.walk_each(params->rest->decorators);
      walk.walk(params->rest->rest);
    }
  }
  walk.collect_loop_references(loop_references);
  if (body) walk.walk_each(body->statements);
  if (loop_references != nullptr && walk.stopped()) loop_references->clear();
  if (walk.stopped()) use.arguments_applied = 0;
  return use;
}

}  // namespace kelvo::bc
