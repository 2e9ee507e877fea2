// Declaration lists of statement lists and the nested `var` walks, from the
// syntax tree alone; and the two small tests the function-body compiler asks
// when a parameter list holds expressions (does a parameter create a
// closure, does the body declare a `var` name).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/tree_walk.h"

namespace kelvo::sdo {

enum class ScopedDeclarationKind : uint8_t { VariableDeclarator = 0, FunctionDeclaration = 1, ClassDeclaration = 2 };

// One element of a declaration list; the node belongs to the syntax tree.
struct ScopedDeclaration {
  ScopedDeclarationKind kind = ScopedDeclarationKind::VariableDeclarator;
  const azu::Node* node = nullptr;
};

// TopLevelVarDeclaredNames, TopLevelVarScopedDeclarations and
// TopLevelLexicallyScopedDeclarations of a script or eval body, in source
// order. Names are views of the tree's text.
std::vector<std::string_view> top_level_var_declared_names(const azu::List<azu::Statement>& statements);
std::vector<ScopedDeclaration> top_level_var_scoped_declarations(const azu::List<azu::Statement>& statements);
// Scripts and eval bodies only: a module declaration here is a broken caller.
std::vector<ScopedDeclaration> top_level_lexically_scoped_declarations(const azu::List<azu::Statement>& statements);

// Calls `action(const BindingIdentifier&)` for every name a pattern binds, in
// source order (defaults and computed keys are not searched).
template <class F>
void bound_names(azu::BindingPattern pattern, F&& action) {
  using namespace azu;
  switch (pattern.tag) {
    case misc_tag::BindingIdentifier:
      action(*pattern.as<BindingIdentifier>());
      return;
    case misc_tag::ObjectBindingPattern: {
      auto* p = pattern.as<ObjectBindingPattern>();
      for (const BindingProperty& property : p->properties) bound_names(property.value, action);
      if (p->rest) bound_names(p->rest->argument, action);
      return;
    }
    case misc_tag::ArrayBindingPattern: {
      auto* p = pattern.as<ArrayBindingPattern>();
      for (BindingPattern element : p->elements) {
        if (element) bound_names(element, action);
      }
      if (p->rest) bound_names(p->rest->argument, action);
      return;
    }
    default:
      if (pattern) bound_names(pattern.as<DefaultedBinding>()->left, action);
      return;
  }
}

namespace scope_analysis_detail {
// The nested var-scoped walk: statements only, through blocks, branches,
// loop heads and bodies, labels, cases and try parts; never into
// expressions, functions or classes.
template <class F>
class VarDeclaratorWalk : public TreeWalk<VarDeclaratorWalk<F>> {
  using Base = TreeWalk<VarDeclaratorWalk<F>>;

 public:
  VarDeclaratorWalk(F& action, WalkBudget* budget) : Base(budget), action_(action) {}

  // Everything not listed contributes nothing.
  template <class T>
  void visit(const T&) {}
  void visit(const azu::VariableDeclaration& n) {
    if (n.kind != azu::VariableDeclarationKind::Var) return;
    for (const azu::VariableDeclarator& d : n.declarations) action_(d);
  }
  void visit(const azu::BlockStatement& n) { this->descend(n); }
  void visit(const azu::IfStatement& n) { this->descend(n); }
  void visit(const azu::DoWhileStatement& n) { this->descend(n); }
  void visit(const azu::WhileStatement& n) { this->descend(n); }
  void visit(const azu::WithStatement& n) { this->descend(n); }
  void visit(const azu::ForStatement& n) { this->descend(n); }
  void visit(const azu::ForInStatement& n) { this->descend(n); }
  void visit(const azu::ForOfStatement& n) { this->descend(n); }
  void visit(const azu::LabelledStatement& n) { this->descend(n); }
  void visit(const azu::SwitchStatement& n) { this->descend(n); }
  void visit(const azu::CaseClause& n) { this->descend(n); }
  void visit(const azu::TryStatement& n) { this->descend(n); }
  void visit(const azu::CatchClause& n) { this->walk(n.body); }
  void visit(const azu::ExportNamedDeclaration& n) { this->walk(n.declaration); }

 private:
  F& action_;
};
}  // namespace scope_analysis_detail

// Calls `action(const VariableDeclarator&)` for every `var` declarator nested
// in one statement.
template <class F>
void for_each_var_declarator(azu::Statement statement, F&& action, WalkBudget* budget = nullptr) {
  scope_analysis_detail::VarDeclaratorWalk<F> walk(action, budget);
  walk.walk(statement);
}

// Calls `action(const BindingIdentifier&)` for every name a nested `var`
// declarator of one statement binds.
template <class F>
void for_each_var_declared_name(azu::Statement statement, F&& action, WalkBudget* budget = nullptr) {
  for_each_var_declarator(
      statement, [&](const azu::VariableDeclarator& d) { bound_names(d.id, action); }, budget);
}

// Appends a `VariableDeclarator` entry for every nested `var` declarator.
void var_scoped_declarations(azu::Statement statement, std::vector<ScopedDeclaration>& sink);

// ---- parameter expressions ----

// Does an expression of the formal parameters create a closure (an arrow
// function, a function expression or method, a class expression)?
class ContainsClosureVisitor : public TreeWalk<ContainsClosureVisitor> {
 public:
  explicit ContainsClosureVisitor(WalkBudget* budget = nullptr) : TreeWalk(budget) {}

  bool found = false;

  using TreeWalk::visit;
  void visit(const azu::ArrowFunction&) { closure(); }
  void visit(const azu::Function&) { closure(); }
  void visit(const azu::Class&) { closure(); }

 private:
  // Nothing further can change the answer.
  void closure() {
    found = true;
    stop();
  }
};

void contains_closure_visit_formal_parameter(ContainsClosureVisitor& visitor, const azu::FormalParameter& parameter);
void contains_closure_visit_binding_rest_element(ContainsClosureVisitor& visitor, const azu::BindingRestElement& rest);
void contains_closure_visit_expression(ContainsClosureVisitor& visitor, azu::Expression expression);
// Each formal parameter, then the rest parameter's decorators and pattern.
bool parameters_contain_closure(const azu::FormalParameters& params, WalkBudget* budget = nullptr);

// The action of the nested `var`-declarator walk: sets `flag` when the
// pattern binds at least one name.
void binding_pattern_binds_name(azu::BindingPattern pattern, bool& flag);

// The body test: does the body declare a `var` name (looking through labels,
// a named function declaration counts)?
bool body_declares_var_name(const azu::List<azu::Statement>& statements, WalkBudget* budget = nullptr);

}  // namespace kelvo::sdo
