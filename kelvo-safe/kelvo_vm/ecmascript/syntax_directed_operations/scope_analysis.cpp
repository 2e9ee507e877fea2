/*
 * Gathers the var-scoped and the lexically scoped declarations of a script or eval body, and
 * answers two yes-or-no questions about parameters and bodies. The var lists and the body test
 * share one template that splits each top-level statement into a function declaration or a walk
 * for nested `var`s, so they agree on what counts. Results are pointers and string views into the
 * syntax tree, which must outlive them. A walk whose budget stops ends early, and its answer must
 * then be discarded.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo::sdo {

using namespace azu;

namespace {

// The labelled item behind any number of labels.
Statement unlabel(Statement s) {
  while (s.tag == stmt_tag::LabelledStatement) s = s.as<LabelledStatement>()->body;
  return s;
}

bool is_var(Statement s) {
  return s.tag == stmt_tag::VariableDeclaration &&
         s.as<VariableDeclaration>()->kind == VariableDeclarationKind::Var;
}

// Statement kinds a tree for this engine can hold; the rest is type syntax.
bool is_known_statement(uint8_t tag) {
  // The range tests rest on the numeric order of the tags, so reordering or inserting statement
  // tags changes what is accepted here.
  return tag <= stmt_tag::WithStatement || (tag >= stmt_tag::VariableDeclaration && tag <= stmt_tag::ClassDeclaration) ||
         (tag >= stmt_tag::ImportDeclaration && tag <= stmt_tag::ExportNamedDeclaration);
}

void check_known(Statement s) {
  if (!is_known_statement(s.tag)) fatal_unreachable();
}

void append_declarators(const VariableDeclaration& d, std::vector<ScopedDeclaration>& out) {
  for (const VariableDeclarator& v : d.declarations) out.push_back({ScopedDeclarationKind::VariableDeclarator, &v});
}

// The var-scoped items of a script or eval body in source order: each
// function declaration (also behind labels) and each nested `var` declarator.
template <class OnFunction, class OnDeclarator>
void for_each_top_level_var_scoped(const List<Statement>& statements, OnFunction on_function,
                                   OnDeclarator on_declarator, WalkBudget* budget = nullptr) {
  for (Statement s : statements) {
    check_known(s);
    Statement item = unlabel(s);
    // Only functions at the top level or behind labels count. In `l: function f() {} if (c) { var
    // x; function g() {} }` this reports `f` and `x` but not `g`, because the nested walk does
    // nothing on a function.
    if (item.tag == stmt_tag::FunctionDeclaration) {
      on_function(*item.as<Function>());
    } else if (item.tag != stmt_tag::ClassDeclaration) {
      for_each_var_declarator(item, on_declarator, budget);
    }
  }
}

}  // namespace

std::vector<std::string_view> top_level_var_declared_names(const List<Statement>& statements) {
  // Duplicates stay: `var a; var a;` gives `a` twice.
  std::vector<std::string_view> names;
  auto add = [&](const BindingIdentifier& id) { names.push_back(id.name); };
  for_each_top_level_var_scoped(
      statements,
      [&](const Function& f) {
        if (f.id) add(*f.id);
      },
      [&](const VariableDeclarator& d) { bound_names(d.id, add); });
  return names;
}

std::vector<ScopedDeclaration> top_level_var_scoped_declarations(const List<Statement>& statements) {
  std::vector<ScopedDeclaration> out;
  for_each_top_level_var_scoped(
      statements, [&](const Function& f) { out.push_back({ScopedDeclarationKind::FunctionDeclaration, &f}); },
      [&](const VariableDeclarator& d) { out.push_back({ScopedDeclarationKind::VariableDeclarator, &d}); });
  return out;
}

std::vector<ScopedDeclaration> top_level_lexically_scoped_declarations(const List<Statement>& statements) {
  std::vector<ScopedDeclaration> out;
  for (Statement s : statements) {
    switch (s.tag) {
      case stmt_tag::VariableDeclaration:
        // One entry is made per declarator, not per bound name: `let {a, b} = o, c;` adds two.
        if (!is_var(s)) append_declarators(*s.as<VariableDeclaration>(), out);
        break;
      case stmt_tag::ClassDeclaration:
        out.push_back({ScopedDeclarationKind::ClassDeclaration, s.node});
        break;
      case stmt_tag::FunctionDeclaration:
        // Functions at this level are var-scoped and are listed by
        // `top_level_var_scoped_declarations` instead.
        break;
      default:
        if (s.tag > stmt_tag::WithStatement) fatal_unreachable();
        break;
    }
  }
  return out;
}

void var_scoped_declarations(Statement statement, std::vector<ScopedDeclaration>& sink) {
  for_each_var_declarator(statement, [&](const VariableDeclarator& d) {
    sink.push_back({ScopedDeclarationKind::VariableDeclarator, &d});
  });
}

// ---- parameter expressions ----

void contains_closure_visit_formal_parameter(ContainsClosureVisitor& visitor, const FormalParameter& parameter) {
  visitor.walk(parameter);
}

void contains_closure_visit_binding_rest_element(ContainsClosureVisitor& visitor, const BindingRestElement& rest) {
  visitor.walk(rest);
}

void contains_closure_visit_expression(ContainsClosureVisitor& visitor, Expression expression) {
  visitor.walk(expression);
}

bool parameters_contain_closure(const FormalParameters& params, WalkBudget* budget) {
  ContainsClosureVisitor visitor(budget);
  // The loop needs no early exit: once a closure is found or the budget stops, the visitor ignores
  // every further node. After a budget stop `found` can still be false, which then proves nothing.
  for (const FormalParameter& p : params.items) contains_closure_visit_formal_parameter(visitor, p);
  if (params.rest) {
    for (const Decorator& d : params.rest->decorators) contains_closure_visit_expression(visitor, d.expression);
    contains_closure_visit_binding_rest_element(visitor, params.rest->rest);
  }
  return visitor.found;
}

void binding_pattern_binds_name(BindingPattern pattern, bool& flag) {
  // The flag is only ever set, so one flag can serve many declarators. `var {} = o` binds no name
  // and leaves it as it was.
  bound_names(pattern, [&](const BindingIdentifier&) { flag = true; });
}

bool body_declares_var_name(const List<Statement>& statements, WalkBudget* budget) {
  bool flag = false;
  for_each_top_level_var_scoped(
      statements,
      [&](const Function& f) {
        if (f.id) flag = true;
      },
      [&](const VariableDeclarator& d) { binding_pattern_binds_name(d.id, flag); }, budget);
  return flag;
}

}  // namespace kelvo::sdo
