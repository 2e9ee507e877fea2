// The statement and expression walk, and the declarations it binds.
#include <algorithm>

#include "kelvo-safe/azu/azu_semantic/builder_state.h"
#include "kelvo-safe/azu/azu_semantic/checker/javascript.h"

namespace kelvo::azu::semantic {

namespace {

// What an existing symbol must be for a new `var` to clash with it. Functions are left out because
// `var f` beside `function f` is legal in a function or at script top level;
// verify_var_after_function reports the places where it is not.
constexpr uint32_t kVarConflicts = symbol_bits::LexicalBinding | symbol_bits::ClassBinding;
// A `let`, `const` or destructured catch name clashes with more than a `var` does, since it may
// not share its scope with a var, another lexical name, a class or a function.
constexpr uint32_t kLexicalConflicts = symbol_bits::VarBinding | symbol_bits::LexicalBinding |
                                       symbol_bits::ClassBinding | symbol_bits::FunctionBinding;
constexpr uint16_t kVarScopeBits = scope_bits::VarScopes;

// Calls f on every binding identifier of a pattern, in source order.
template <class F>
void for_each_binding(BindingPattern p, F&& f) {
  if (!p) return;
  // Only names being bound are visited, not property keys or default values: `{a, b: [c = 1,
  // ...d]}` calls f with a, c and d.
  switch (p.tag) {
    case misc_tag::BindingIdentifier:
      f(*p.as<BindingIdentifier>());
      return;
    case misc_tag::ObjectBindingPattern: {
      auto& o = *p.as<ObjectBindingPattern>();
      for (BindingProperty& prop : o.properties) for_each_binding(prop.value, f);
      if (o.rest) for_each_binding(o.rest->argument, f);
      return;
    }
    case misc_tag::ArrayBindingPattern: {
      auto& a = *p.as<ArrayBindingPattern>();
      for (BindingPattern e : a.elements) for_each_binding(e, f);
      if (a.rest) for_each_binding(a.rest->argument, f);
      return;
    }
    default:
      // Any tag not handled above is taken to be a binding with a default, so a new pattern kind
      // needs its own case before this cast.
      for_each_binding(p.as<DefaultedBinding>()->left, f);
  }
}

// An identifier target keeps the expression tag it was parsed with.
bool is_identifier_target(uint8_t tag) {
  return tag == target_tag::IdentifierReference || tag == expr_tag::IdentifierReference;
}
// Targets for which an access flag is set ahead of the visit. Destructuring patterns are not among
// them, because their elements each set their own flag.
bool is_simple_target(uint8_t tag) { return is_identifier_target(tag) || expr_tag::is_member(tag); }

// The tag must already be known to be a member access: whatever is neither computed nor static is
// reported as private.
NodeKind member_node_kind(uint8_t tag) {
  return tag == expr_tag::ComputedMemberExpression ? NodeKind::ComputedMemberAccess
         : tag == expr_tag::StaticMemberExpression ? NodeKind::DottedMemberAccess
                                                   : NodeKind::PrivateMemberAccess;
}

}  // namespace

// ---- statements ----
void SemanticBuildState::traverse_statements(List<Statement>& list) {
  for (Statement s : list) {
    // Halting starts no further work, but code already inside a node still runs its close_scope
    // and leave_node, so the pairs stay balanced while the walk unwinds.
    if (halted()) return;
    traverse_statement(s);
  }
}

// A case that creates a node also leaves it, and otherwise hands over to a method that does so.
// Children are walked in between, and the checker runs last but before leave_node, so that
// current_node is still the statement being checked.
void SemanticBuildState::traverse_statement(Statement s) {
  if (!s || halted()) return;
  Node& n = *s.node;
  switch (s.tag) {
    case stmt_tag::BlockStatement:
      return traverse_block(*s.as<BlockStatement>());
    case stmt_tag::BreakStatement:
      return traverse_jump(n, s.as<BreakStatement>()->label, NodeKind::BreakStatement);
    case stmt_tag::ContinueStatement:
      return traverse_jump(n, s.as<ContinueStatement>()->label, NodeKind::ContinueStatement);
    case stmt_tag::DebuggerStatement:
      create_node(NodeKind::DebuggerStatement, n);
      return leave_node();
    case stmt_tag::EmptyStatement:
      create_node(NodeKind::EmptyStatement, n);
      return leave_node();
    case stmt_tag::ExpressionStatement:
      create_node(NodeKind::ExpressionStatement, n);
      traverse_expression(s.as<ExpressionStatement>()->expression);
      return leave_node();
    case stmt_tag::IfStatement: {
      auto& i = *s.as<IfStatement>();
      create_node(NodeKind::IfStatement, n);
      traverse_expression(i.test);
      traverse_statement(i.consequent);
      traverse_statement(i.alternate);
      if (checks_on) checker::verify_statement(*this, NodeKind::IfStatement, n);
      return leave_node();
    }
    case stmt_tag::DoWhileStatement: {
      auto& d = *s.as<DoWhileStatement>();
      create_node(NodeKind::DoWhileStatement, n);
      traverse_statement(d.body);
      traverse_expression(d.test);
      if (checks_on) checker::verify_statement(*this, NodeKind::DoWhileStatement, n);
      return leave_node();
    }
    case stmt_tag::WhileStatement: {
      auto& w = *s.as<WhileStatement>();
      create_node(NodeKind::WhileStatement, n);
      traverse_expression(w.test);
      traverse_statement(w.body);
      if (checks_on) checker::verify_statement(*this, NodeKind::WhileStatement, n);
      return leave_node();
    }
    case stmt_tag::ForStatement: {
      auto& f = *s.as<ForStatement>();
      create_node(NodeKind::ForStatement, n);
      // The loop scope opens before the head, so `let i` in the head is visible to the test, the
      // update and the body. A block body opens a scope of its own, so `for (let i = 0;;) { let i;
      // }` is no redeclaration.
      open_scope(0, f.scope_id);
      if (f.init && !halted()) {
        if (f.init.tag == expr_tag::ForInitVariable) {
          traverse_variable_declaration(*f.init.as<VariableDeclaration>());
        } else {
          traverse_expression(retag<Expression>(f.init));
        }
      }
      traverse_expression(f.test);
      traverse_expression(f.update);
      traverse_statement(f.body);
      close_scope();
      // By now the loop scope is closed, so the check sees the scope that surrounds the statement
      // as current.
      if (checks_on) checker::verify_statement(*this, NodeKind::ForStatement, n);
      return leave_node();
    }
    case stmt_tag::ForInStatement:
    case stmt_tag::ForOfStatement: {
      bool in = s.tag == stmt_tag::ForInStatement;
      NodeKind kind = in ? NodeKind::ForInStatement : NodeKind::ForOfStatement;
      ForInOfLeft left = in ? s.as<ForInStatement>()->left : s.as<ForOfStatement>()->left;
      Expression right = in ? s.as<ForInStatement>()->right : s.as<ForOfStatement>()->right;
      Statement body = in ? s.as<ForInStatement>()->body : s.as<ForOfStatement>()->body;
      create_node(kind, n);
      // The right side is walked inside the loop scope too, so in `for (let x of x)` the second x
      // is recorded where the loop's own x is bound, not in the scope outside.
      open_scope(0, in ? s.as<ForInStatement>()->scope_id : s.as<ForOfStatement>()->scope_id);
      if (!halted()) traverse_for_left(left);
      traverse_expression(right);
      traverse_statement(body);
      close_scope();
      if (checks_on) checker::verify_statement(*this, kind, n);
      return leave_node();
    }
    case stmt_tag::LabelledStatement:
      return traverse_labeled_statement(*s.as<LabelledStatement>());
    case stmt_tag::ReturnStatement:
      create_node(NodeKind::ReturnStatement, n);
      traverse_expression(s.as<ReturnStatement>()->argument);
      return leave_node();
    case stmt_tag::SwitchStatement: {
      auto& sw = *s.as<SwitchStatement>();
      create_node(NodeKind::SwitchStatement, n);
      // The discriminant comes before the scope opens: in `switch (x) { case 0: let x; }` the
      // first x belongs to the surrounding scope.
      traverse_expression(sw.discriminant);
      // The cases share one scope, so `let a` in two of them is a redeclaration unless braces
      // separate them.
      open_scope(0, sw.scope_id);
      for (CaseClause& c : sw.cases) {
        if (halted()) break;
        create_node(NodeKind::SwitchCase, c);
        traverse_expression(c.test);
        traverse_statements(c.consequent);
        leave_node();
      }
      close_scope();
      if (checks_on) checker::verify_statement(*this, NodeKind::SwitchStatement, n);
      return leave_node();
    }
    case stmt_tag::ThrowStatement:
      create_node(NodeKind::ThrowStatement, n);
      traverse_expression(s.as<ThrowStatement>()->argument);
      return leave_node();
    case stmt_tag::TryStatement: {
      auto& t = *s.as<TryStatement>();
      create_node(NodeKind::TryStatement, n);
      if (t.block && !halted()) traverse_block(*t.block);
      if (t.handler && !halted()) traverse_catch_clause(*t.handler);
      if (t.finalizer && !halted()) traverse_block(*t.finalizer);
      return leave_node();
    }
    case stmt_tag::WithStatement: {
      auto& w = *s.as<WithStatement>();
      create_node(NodeKind::WithStatement, n);
      // The object expression is evaluated outside the `with`, so it is walked before the scope
      // carrying WithScope opens.
      traverse_expression(w.object);
      open_scope(scope_bits::WithScope, w.scope_id);
      traverse_statement(w.body);
      close_scope();
      if (checks_on) checker::verify_statement(*this, NodeKind::WithStatement, n);
      return leave_node();
    }
    case stmt_tag::VariableDeclaration:
      return traverse_variable_declaration(*s.as<VariableDeclaration>());
    case stmt_tag::FunctionDeclaration:
      return traverse_function(*s.as<Function>(), scope_bits::FunctionScope);
    case stmt_tag::ClassDeclaration:
      return traverse_class(*s.as<Class>());
    case stmt_tag::ImportDeclaration:
      return traverse_import(*s.as<ImportDeclaration>());
    case stmt_tag::ExportAllDeclaration: {
      auto& e = *s.as<ExportAllDeclaration>();
      create_node(NodeKind::ExportAllDeclaration, n);
      if (e.exported) traverse_module_export_name(e.exported);
      traverse_string_literal(e.source);
      traverse_with_clause(e.with_clause);
      if (checks_on) checker::verify_module_declaration(*this, NodeKind::ExportAllDeclaration, n);
      return leave_node();
    }
    case stmt_tag::ExportDefaultDeclaration: {
      auto& e = *s.as<ExportDefaultDeclaration>();
      create_node(NodeKind::ExportDefaultDeclaration, n);
      ExportDefaultValue v = e.declaration;
      if (v && !halted()) {
        if (v.tag == expr_tag::DefaultFunction) {
          traverse_function(*v.as<Function>(), scope_bits::FunctionScope);
        } else if (v.tag == expr_tag::DefaultClass) {
          traverse_class(*v.as<Class>());
        } else if (v.tag != expr_tag::DefaultInterface) {
          // `export default x` may export a value or a type. The flags are set right before the
          // visit because the next recorded identifier consumes them.
          if (v.tag == expr_tag::IdentifierReference) pending_flags = access::Read | access::Type;
          traverse_expression(retag<Expression>(v));
        }
      }
      if (checks_on) checker::verify_module_declaration(*this, NodeKind::ExportDefaultDeclaration, n);
      return leave_node();
    }
    case stmt_tag::ExportNamedDeclaration:
      return traverse_export_named(*s.as<ExportNamedDeclaration>());
    default:
      return;  // type-syntax statements never reach the walk
  }
}

void SemanticBuildState::traverse_block(BlockStatement& b) {
  create_node(NodeKind::BlockStatement, b);
  // Taken before open_scope, which replaces current_scope; the catch test below needs the scope
  // around the block.
  ScopeId outer = current_scope;
  open_scope(0, b.scope_id);
  // A catch body holds the catch parameter with its own declarations.
  if ((scoping.scope_flags(outer) & scope_bits::CatchScope) && !scoping.bindings[outer.index()].empty()) {
    // With the parameter's names in the body scope, `catch (e) { let e; }` meets e there and is
    // reported. The names leave the catch scope altogether, so references in the parameter pattern
    // must be resolved earlier, as traverse_catch_clause does.
    scoping.bindings[current_scope.index()] = std::move(scoping.bindings[outer.index()]);
    scoping.bindings[outer.index()] = BindingMap();
    // The symbols' own record of their scope has to follow the moved bindings, or the two tables
    // would disagree.
    scoping.bindings[current_scope.index()].for_each(
        [&](std::string_view, SymbolId sym) { scoping.symbol_scopes[sym.index()] = current_scope; }, scoping.symbol_names);
  }
  traverse_statements(b.body);
  close_scope();
  leave_node();
}

void SemanticBuildState::traverse_labeled_statement(LabelledStatement& l) {
  NodeId node = create_node(NodeKind::LabeledStatement, l);
  // The label is on the stack only while the body is walked, so a jump in the body can find it and
  // mark it used.
  labels.push_back({l.label.name, node, false});
  create_node(NodeKind::LabelIdentifier, l.label);
  if (checks_on) checker::verify_identifier(*this, l.label, l.label.name);
  leave_node();
  traverse_statement(l.body);
  // Read before the pop, which destroys the entry. Labels that no jump named are collected by
  // their statement node.
  bool used = labels.back().used;
  labels.pop_back();
  if (!used) unreferenced_labels.push_back(node);
  // Runs after the pop, so `labels` holds only the enclosing labels and not the one being checked.
  if (checks_on) checker::verify_labeled_statement(*this, l);
  leave_node();
}

void SemanticBuildState::traverse_jump(Node& statement, std::optional<LabelIdentifier>& label, NodeKind kind) {
  create_node(kind, statement);
  if (label) {
    // Searched from the innermost label outwards, stopping at the first match. A label that is not
    // found marks nothing here; verify_jump receives it either way.
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
      if (it->name == label->name) {
        it->used = true;
        break;
      }
    }
    create_node(NodeKind::LabelIdentifier, *label);
    if (checks_on) checker::verify_identifier(*this, *label, label->name);
    leave_node();
  }
  if (checks_on) checker::verify_jump(*this, kind, statement, label ? &*label : nullptr);
  leave_node();
}

// ---- modules ----
// Literals, template pieces, elisions, `this` and identifier names get no
// node record (`kUnrecordedNode`).
void SemanticBuildState::traverse_string_literal(StringLiteral& s) {
  if (checks_on) checker::verify_string_literal(*this, s);
}

// A plain name yields neither node nor reference, an identifier reference is recorded like a use
// in an expression, and the remaining form is a string literal, which is only checked.
void SemanticBuildState::traverse_module_export_name(ModuleExportName name) {
  if (!name) return;
  switch (name.tag) {
    case misc_tag::ExportIdentifierName:
      return;
    case misc_tag::ExportIdentifierReference:
      return record_identifier_reference(*name.as<IdentifierReference>());
    default:
      return traverse_string_literal(*name.as<StringLiteral>());
  }
}

void SemanticBuildState::traverse_with_clause(WithClause* w) {
  if (!w || halted()) return;
  create_node(NodeKind::WithClause, *w);
  for (ImportAttribute& a : w->entries) {
    create_node(NodeKind::ImportAttribute, a);
    if (a.key.tag != misc_tag::AttributeIdentifier) {
      traverse_string_literal(*a.key.as<StringLiteral>());
    }
    traverse_string_literal(a.value);
    leave_node();
  }
  leave_node();
}

void SemanticBuildState::traverse_import(ImportDeclaration& d) {
  create_node(NodeKind::ImportDeclaration, d);
  for (ImportBinding specifier : d.specifiers.list) {
    if (halted()) break;
    BindingIdentifier* local;
    NodeKind kind;
    if (specifier.tag == misc_tag::ImportSpecifier) {
      local = &specifier.as<ImportSpecifier>()->local;
      kind = NodeKind::ImportSpecifier;
    } else if (specifier.tag == misc_tag::ImportDefault) {
      local = &specifier.as<ImportedDefaultBinding>()->local;
      kind = NodeKind::ImportDefaultSpecifier;
    } else {
      local = &specifier.as<NameSpaceImport>()->local;
      kind = NodeKind::ImportNamespaceSpecifier;
    }
    create_node(kind, *specifier.node);
    // Declared after create_node, so that the symbol's node is the specifier, and before
    // record_binding_identifier, so that the checker finds symbol_id set. Since the conflict set
    // is the import bit itself, importing the same name twice is reported.
    local->symbol_id = declare_binding(local->span, local->name, current_scope, symbol_bits::ImportBinding,
                                       symbol_bits::ImportBinding);
    if (specifier.tag == misc_tag::ImportSpecifier) traverse_module_export_name(specifier.as<ImportSpecifier>()->imported);
    record_binding_identifier(*local);
    leave_node();
  }
  traverse_string_literal(d.source);
  traverse_with_clause(d.with_clause);
  if (checks_on) checker::verify_module_declaration(*this, NodeKind::ImportDeclaration, d);
  leave_node();
}

void SemanticBuildState::traverse_export_named(ExportNamedDeclaration& d) {
  create_node(NodeKind::ExportNamedDeclaration, d);
  if (d.declaration) {
    traverse_statement(d.declaration);
  } else {
    if (d.source) traverse_string_literal(*d.source);
    for (ExportSpecifier& specifier : d.specifiers) {
      if (halted()) break;
      // `export { a }` may export a value or a type called a. With a source, the names belong to
      // the other module, so no local access is announced. The flags are set anew for each
      // specifier because recording an identifier clears them.
      if (!d.source) pending_flags = access::Read | access::Type;
      create_node(NodeKind::ExportSpecifier, specifier);
      // The bit is on just while the two names are walked and is cleared before the node is left,
      // so it does not leak into the next specifier or the `with` clause.
      current_node_bits |= node_bits::InExportSpecifier;
      traverse_module_export_name(specifier.local);
      traverse_module_export_name(specifier.exported);
      current_node_bits &= static_cast<uint8_t>(~node_bits::InExportSpecifier);
      leave_node();
    }
    traverse_with_clause(d.with_clause);
  }
  if (checks_on) checker::verify_module_declaration(*this, NodeKind::ExportNamedDeclaration, d);
  leave_node();
}

// ---- declarations ----
ScopeId SemanticBuildState::var_scope_of(ScopeId scope) const {
  while (!(scoping.scope_flags(scope) & kVarScopeBits)) scope = scoping.scope_parent(scope);
  return scope;
}

// Lists the scopes a `var` passes through, innermost first and without the var scope itself. For
// `function f() { { { var x; } } }` that is the inner block, then the outer one; directly in a
// function body the list is empty.
std::vector<ScopeId> SemanticBuildState::intermediate_scopes(ScopeId scope) const {
  std::vector<ScopeId> out;
  while (!(scoping.scope_flags(scope) & kVarScopeBits)) {
    out.push_back(scope);
    scope = scoping.scope_parent(scope);
  }
  return out;
}

void SemanticBuildState::report_redeclaration(std::string_view name, Span first, Span second) {
  push_diagnostic(diagnostic_redeclaration(name, first, second));
}

// Finds a symbol that a new declaration of `name` in `scope` would meet, and reports it if its
// bits are in `conflicts`. The symbol is returned even when there is no conflict, since the
// callers merge the new declaration into it.
SymbolId SemanticBuildState::find_conflicting_binding(ScopeId scope, Span span, std::string_view name,
                                                      uint32_t conflicts) {
  const SymbolId* found = scoping.bindings[scope.index()].find(name, scoping.symbol_names);
  // A `var` is bound in its var scope, not in the blocks it passes through. This second table
  // remembers it there, so in `{ var x; let x; }` the `let` still meets x.
  if (!found && !hoisted_names_.empty()) {
    auto it = hoisted_names_.find(scope);
    if (it != hoisted_names_.end()) found = it->second.find(name, scoping.symbol_names);
  }
  if (!found) return {};
  SymbolId x = *found;
  uint32_t bits = scoping.symbol_bits_of(x);
  // The name of a function expression is bound in the function's own scope but may be shadowed
  // there: `(function f() { let f; })` is legal. It counts as not found, so the new declaration
  // gets its own symbol and takes over the name.
  if (bits & symbol_bits::FunctionBinding) {
    NodeId decl = scoping.symbol_node(x);
    if (nodes.kind(decl) == NodeKind::Function &&
        static_cast<const Function*>(nodes.item(decl))->kind == FunctionForm::Expression) {
      return {};
    }
  }
  if (bits & conflicts) report_redeclaration(name, scoping.symbol_span(x), span);
  return x;
}

// One name in one scope normally means one symbol. For `var a; function a() {}` the second
// declaration adds its bit to the first symbol and is logged as a redeclaration. That also happens
// after a reported conflict, so the walk goes on with a usable symbol. current_node is stored as
// the declaring node, so create it before calling.
SymbolId SemanticBuildState::declare_binding(Span span, std::string_view name, ScopeId scope, uint32_t set,
                                             uint32_t conflicts) {
  SymbolId x = find_conflicting_binding(scope, span, name, conflicts);
  if (x.has()) {
    scoping.record_redeclaration(x, set, current_node, span);
    scoping.symbol_bits[x.index()] |= set;
    return x;
  }
  SymbolId s = scoping.add_symbol(span, name, set, scope, current_node);
  scoping.bindings[scope.index()].set(name, s, scoping.symbol_names);
  return s;
}

// Binds into the current scope whatever `set` says, which is why parameters and destructured catch
// names can use it as well as `let` and `const`.
void SemanticBuildState::bind_lexical_pattern(BindingPattern p, uint32_t set, uint32_t conflicts) {
  for_each_binding(p, [&](BindingIdentifier& id) {
    id.symbol_id = declare_binding(id.span, id.name, current_scope, set, conflicts);
  });
}

void SemanticBuildState::bind_var_pattern(BindingPattern p) {
  std::vector<ScopeId> between = intermediate_scopes(current_scope);
  ScopeId var_scope = var_scope_of(current_scope);
  for_each_binding(p, [&](BindingIdentifier& id) {
    SymbolId x;
    for (ScopeId scope : between) {
      // Looks for the name in the blocks between, innermost first. If one has it, such as a catch
      // parameter or a block function, the `var` joins that symbol and no second one is made.
      x = find_conflicting_binding(scope, id.span, id.name, kVarConflicts);
      if (!x.has()) continue;
      scoping.record_redeclaration(x, symbol_bits::VarBinding, current_node, id.span);
      // The shared symbol must be reachable from the whole function, so its binding moves up to
      // the var scope, unless that scope already has the name; then both bindings stay where they
      // are.
      if (!scope_has_binding(scoping, var_scope, id.name)) {
        scoping.transfer_binding(scope, var_scope, id.name);
        scoping.symbol_scopes[x.index()] = var_scope;
      }
      break;
    }
    // Nothing in the way: the name is declared in the var scope directly, where a clash with an
    // existing `let` or class, as in `let x; { var x; }`, is still reported.
    if (!x.has()) x = declare_binding(id.span, id.name, var_scope, symbol_bits::VarBinding, kVarConflicts);
    id.symbol_id = x;
    // Leaves the name behind in each block passed, where find_conflicting_binding looks for it
    // when a later `let` of that name turns up.
    for (ScopeId scope : between) hoisted_names_[scope].set(id.name, x, scoping.symbol_names);
  });
}

void SemanticBuildState::traverse_variable_declaration(VariableDeclaration& d) {
  create_node(NodeKind::VariableDeclaration, d);
  for (VariableDeclarator& v : d.declarations) {
    if (halted()) break;
    traverse_variable_declarator(v, d.kind);
  }
  if (checks_on) checker::verify_using_declaration(*this, d);
  leave_node();
}

void SemanticBuildState::traverse_variable_declarator(VariableDeclarator& d, VariableDeclarationKind kind) {
  create_node(NodeKind::VariableDeclarator, d);
  // Names are bound before the pattern and initializer are walked, so the identifiers have their
  // symbols when they are checked, and the x read in `let x = x` can find the x being declared.
  if (kind == VariableDeclarationKind::Var) {
    bind_var_pattern(d.id);
  } else {
    uint32_t set = symbol_bits::LexicalBinding;
    // Every kind other than `var` and `let` is marked constant.
    if (kind != VariableDeclarationKind::Let) set |= symbol_bits::ConstBinding;
    bind_lexical_pattern(d.id, set, kLexicalConflicts);
  }
  if (d.id.tag == misc_tag::BindingIdentifier && d.init) {
    // Applies only when a single name is initialized directly with a function or an arrow function
    // marked pure. A parenthesized function or a destructuring pattern does not qualify.
    bool pure = (d.init.tag == expr_tag::FunctionExpression && d.init.as<Function>()->pure) ||
                (d.init.tag == expr_tag::ArrowFunction && d.init.as<ArrowFunction>()->pure);
    if (pure) scoping.no_side_effect_symbols.insert(d.id.as<BindingIdentifier>()->symbol_id);
  }
  traverse_binding_pattern(d.id);
  traverse_expression(d.init);
  if (checks_on && kind == VariableDeclarationKind::Var) {
    uint16_t flags = scoping.scope_flags(current_scope);
    // In a function, or at the top level of a script, a `var` and a function may share a name.
    // That leaves blocks and the top level of a module to check.
    if (!(flags & kVarScopeBits) || (module && (flags & scope_bits::ProgramScope))) {
      verify_var_after_function(d.id, d.span);
    }
  }
  leave_node();
}

void SemanticBuildState::verify_var_after_function(BindingPattern p, Span declarator) {
  std::vector<ScopeId> between = intermediate_scopes(current_scope);
  for_each_binding(p, [&](BindingIdentifier& id) {
    if (!id.symbol_id.has()) return;
    const std::vector<Redeclaration>* list = scoping.symbol_redeclarations(id.symbol_id);
    if (!list || list->size() < 2) return;
    // The last entry is taken as the `var` just bound and the one before it as its predecessor, so
    // this must run before anything else redeclares the name. With fewer than two entries there is
    // nothing to compare.
    const Redeclaration& earlier = (*list)[list->size() - 2];
    if (!(earlier.bits & symbol_bits::FunctionBinding)) return;
    ScopeId where = nodes.scope(earlier.node);
    // The function counts only if it stands in this scope, in a block that the `var` passes
    // through, or at module top level. In `function g() { function f() {} { var f; } }` it stands
    // in the body of g, which is the var scope, so nothing is reported.
    bool near = where == current_scope || std::find(between.begin(), between.end(), where) != between.end() ||
                (module && where.index() == 0);
    if (near) report_redeclaration(id.name, earlier.span, declarator);
  });
}

// ---- functions ----
void SemanticBuildState::traverse_function(Function& f, uint16_t bits) {
  NodeId node = create_node(NodeKind::Function, f);
  // Saved and restored because functions nest: a `yield` after an inner function must mark the
  // outer one again.
  NodeId saved_function = enclosing_function_node;
  enclosing_function_node = node;
  bool declaration = f.kind == FunctionForm::Declaration;
  // A sloppy function declaration that is the whole body of an `if`.
  bool if_body = declaration && !strict() && nodes.kind(nodes.parent(node)) == NodeKind::IfStatement;
  // A declaration's name belongs to the surrounding scope, so it is bound before the function's
  // scope opens. An expression's name is visible only inside, so the same call is made after
  // opening instead.
  if (declaration) bind_function_name(f);
  // The body is searched for the directive before the scope opens, because it governs the
  // parameters too: `function f(a, a) { 'use strict'; }` must already be strict when the
  // parameters are bound.
  if (function_body_has_use_strict(f.body)) bits |= scope_bits::StrictCode;
  open_scope(bits, f.scope_id);
  if (!declaration) bind_function_name(f);
  if (f.id) record_binding_identifier(*f.id);
  traverse_function_rest(f.params, f.body);
  close_scope();
  // Runs after close_scope, so current_scope is again the scope in which the declaration's name
  // was bound.
  if (checks_on && declaration && f.id && !if_body) function_post_check(f);
  enclosing_function_node = saved_function;
  leave_node();
}

void SemanticBuildState::traverse_arrow_function(ArrowFunction& a) {
  // Unlike traverse_function, this leaves enclosing_function_node alone, as an arrow function
  // cannot be a generator.
  create_node(NodeKind::ArrowFunctionExpression, a);
  uint16_t bits = scope_bits::FunctionScope | scope_bits::ArrowScope;
  if (function_body_has_use_strict(a.body)) bits |= scope_bits::StrictCode;
  open_scope(bits, a.scope_id);
  traverse_function_rest(a.params, a.body);
  close_scope();
  leave_node();
}

// Parameters with their early resolution, then the body.
void SemanticBuildState::traverse_function_rest(FormalParameters* params, FunctionBody* body) {
  // Parameters and body share one scope, so references in the parameters are resolved before the
  // body adds its names. Otherwise the x in `function f(a = x) { var x; }` would find the body's
  // x. The window is closed even if there are no parameters.
  uint32_t mark = begin_resolution_window();
  if (params) {
    traverse_formal_parameters(*params);
    if (params->items.size > 0 || params->rest) resolve_scope_references();
  }
  end_resolution_window(mark);
  if (body && !halted()) {
    create_node(NodeKind::FunctionBody, *body);
    traverse_directives(body->directives);
    traverse_statements(body->statements);
    leave_node();
  }
}

// Works on current_scope, which the caller has arranged: the surrounding scope for a declaration,
// the function's own scope for any other form.
void SemanticBuildState::bind_function_name(Function& f) {
  bool declaration = f.kind == FunctionForm::Declaration;
  if (!declaration) {
    // A getter's or setter's function says so in its scope.
    NodeId parent = nodes.parent(current_node);
    if (nodes.kind(parent) == NodeKind::ObjectLiteralProperty) {
      auto* prop = static_cast<const PropertyDefinition*>(nodes.item(parent));
      // The comparison with the property's value leaves out a function that merely sits in a
      // computed key. Kind 0 is neither getter nor setter and leaves the scope bits alone.
      if (prop->value.node == &f && prop->kind != 0) {
        scoping.scope_bits[current_scope.index()] |=
            prop->kind == 1 ? scope_bits::GetterScope : scope_bits::SetterScope;
      }
    }
  }
  if (!f.id) return;
  BindingIdentifier& id = *f.id;
  // Only lexical names clash at this point. A repeated function or an earlier `var` depends on the
  // kind of scope, which function_post_check judges. In sloppy `if (c) function f() {}` nothing
  // clashes at all.
  uint32_t conflicts = symbol_bits::LexicalBinding;
  if (declaration && !strict() && nodes.kind(nodes.parent(current_node)) == NodeKind::IfStatement) conflicts = 0;
  uint16_t flags = scoping.scope_flags(current_scope);
  // Only plain functions in sloppy blocks can also create a `var`; async functions, generators,
  // strict code and functions placed directly in a var scope cannot.
  bool hoistable = declaration && !f.is_async && !f.generator && !(flags & (scope_bits::StrictCode | kVarScopeBits));
  SymbolId x = declare_binding(id.span, id.name, current_scope, symbol_bits::FunctionBinding, conflicts);
  id.symbol_id = x;
  // A sloppy block function keeps its binding in its block; whether it also
  // sets a var binding of its name is settled after the walk, when every
  // declaration that could be in the way is known.
  if (hoistable) block_function_candidates_.push_back({x, current_scope});
  if (f.pure) scoping.no_side_effect_symbols.insert(x);
}

void SemanticBuildState::settle_block_functions() {
  for (const auto& [x, block] : block_function_candidates_) {
    // Two functions of one name in the same block share a symbol and are queued twice, so the
    // second entry is skipped.
    if (scoping.block_function_vars.contains(x)) continue;
    std::string_view name = scoping.symbol_name(x);
    ScopeId var_scope = var_scope_of(block);
    // A binding of the name in a block between would meet a `var` there;
    // a simple catch parameter does not.
    bool stays = false;
    // Starts at the parent, so the function's own block is not searched, and ends below the var
    // scope, which is examined separately. In `{ let f; { function f() {} } }` the `let` keeps the
    // inner function in its block.
    for (ScopeId s = scoping.scope_parent(block); !stays && s != var_scope; s = scoping.scope_parent(s)) {
      const SymbolId* other = scoping.bindings[s.index()].find(name, scoping.symbol_names);
      if (!other) continue;
      uint32_t bits = scoping.symbol_bits_of(*other);
      // A simple catch parameter carries VarBinding and CatchBinding and lets the name through. A
      // destructured one carries LexicalBinding as well and stops it, as does any binding without
      // the catch bit.
      stays = !(bits & symbol_bits::CatchBinding) || (bits & symbol_bits::LexicalBinding);
    }
    if (stays) continue;
    SymbolId v;
    if (const SymbolId* found = scoping.bindings[var_scope.index()].find(name, scoping.symbol_names)) {
      // The existing name can serve as the target only if it is a var or a function and has no
      // lexical, class or import bit as well.
      uint32_t bits = scoping.symbol_bits_of(*found);
      if (!(bits & (symbol_bits::VarBinding | symbol_bits::FunctionBinding)) ||
          (bits & (symbol_bits::LexicalBinding | symbol_bits::ClassBinding | symbol_bits::ImportBinding))) {
        continue;
      }
      // A parameter keeps its binding, and so does a function expression's name.
      NodeId node = scoping.symbol_node(*found);
      // Parameters are bound with VarBinding, so the symbol bits cannot tell them from real `var`
      // names. The kind of the declaring node can.
      NodeKind kind = nodes.kind(node);
      if (kind == NodeKind::FormalParameter || kind == NodeKind::RestParameter || kind == NodeKind::FormalParameters) {
        continue;
      }
      if (kind == NodeKind::Function &&
          static_cast<const Function*>(nodes.item(node))->kind == FunctionForm::Expression) {
        continue;
      }
      v = *found;
    } else {
      // At the outermost scope a name may already be held by a lexical binding outside this
      // program. The optional callback is asked about that, and if it says yes, no `var` is made.
      if (!scoping.scope_parent(var_scope).has() && options_.outer_lexical_binding &&
          options_.outer_lexical_binding(name)) {
        continue;
      }
      // The new symbol borrows the span and node of the function, as the source has no `var` for
      // it. With `{ function f() {} } { function f() {} }` the first function makes the var and
      // the second finds and reuses it.
      v = scoping.add_symbol(scoping.symbol_span(x), name, symbol_bits::VarBinding, var_scope, scoping.symbol_node(x));
      scoping.bindings[var_scope.index()].set(name, v, scoping.symbol_names);
      scoping.block_function_made_vars.insert(v);
    }
    // Links the block's symbol to its var in both directions of use: by function, as a set of
    // targets, and as a list for each var scope. This entry is also what makes a repeated
    // candidate get skipped above.
    scoping.block_function_vars.emplace(x, v);
    scoping.block_function_targets.insert(v);
    scoping.block_functions_of_var_scope[var_scope].push_back(x);
  }
}

void SemanticBuildState::function_post_check(Function& f) {
  const std::vector<Redeclaration>* list = scoping.symbol_redeclarations(f.id->symbol_id);
  if (!list || list->size() < 2) return;
  // The entry before the last is the declaration that this function followed; the last is the
  // function itself.
  const Redeclaration& p = (*list)[list->size() - 2];
  // declare_binding has already reported a clash with a lexical name, so a second report is
  // avoided.
  if (p.bits & symbol_bits::LexicalBinding) return;
  uint16_t flags = scoping.scope_flags(current_scope);
  bool script_top = (flags & scope_bits::ProgramScope) && !module;
  // Repeating a var or function name is legal directly in a function, in a static block or at
  // script top level. Blocks and module top level go on to the next test.
  if ((p.bits & (symbol_bits::VarBinding | symbol_bits::FunctionBinding)) &&
      ((flags & (scope_bits::FunctionScope | scope_bits::StaticBlockScope)) || script_top)) {
    return;
  }
  // Sloppy blocks accept `{ function f() {} function f() {} }`, but only if both are plain
  // functions. In strict code, or if either is async or a generator, the repeat is reported.
  if (!(flags & scope_bits::StrictCode) && !f.is_async && !f.generator && nodes.kind(p.node) == NodeKind::Function) {
    auto* earlier = static_cast<const Function*>(nodes.item(p.node));
    if (!earlier->is_async && !earlier->generator) return;
  }
  report_redeclaration(f.id->name, p.span, f.id->span);
}

void SemanticBuildState::traverse_formal_parameters(FormalParameters& p) {
  create_node(NodeKind::FormalParameters, p);
  // Repeated names are tolerated only in a sloppy list of plain identifiers with no defaults and
  // no rest element. `function f(a, a) {}` passes, while `function f(a, a = 1) {}` is reported.
  bool lenient = p.kind == FormalParameterKind::FormalParameter && !strict() && !p.rest &&
                 std::all_of(p.items.begin(), p.items.end(), [](const FormalParameter& item) {
                   return item.pattern.tag == misc_tag::BindingIdentifier && !item.initializer;
                 });
  uint32_t conflicts = symbol_bits::LexicalBinding | symbol_bits::ClassBinding;
  // Parameters are themselves bound as VarBinding, so adding this bit is what makes a second
  // parameter of the same name clash with the first.
  if (!lenient) conflicts |= symbol_bits::VarBinding;
  for (FormalParameter& item : p.items) {
    if (halted()) break;
    create_node(NodeKind::FormalParameter, item);
    bind_lexical_pattern(item.pattern, symbol_bits::VarBinding, conflicts);
    traverse_decorators(item.decorators);
    traverse_binding_pattern(item.pattern);
    traverse_expression(item.initializer);
    leave_node();
  }
  if (p.rest && !halted()) {
    create_node(NodeKind::RestParameter, *p.rest);
    bind_lexical_pattern(p.rest->rest.argument, symbol_bits::VarBinding, conflicts);
    traverse_decorators(p.rest->decorators);
    traverse_binding_rest(p.rest->rest);
    leave_node();
  }
  leave_node();
}

void SemanticBuildState::traverse_decorators(List<Decorator>& decorators) {
  for (Decorator& d : decorators) {
    if (halted()) return;
    create_node(NodeKind::Decorator, d);
    traverse_expression(d.expression);
    leave_node();
  }
}

void SemanticBuildState::traverse_catch_clause(CatchClause& c) {
  create_node(NodeKind::CatchClause, c);
  open_scope(scope_bits::CatchScope, c.scope_id);
  if (c.param) {
    CatchParameter& param = *c.param;
    create_node(NodeKind::CatchParameter, param);
    if (param.pattern.tag == misc_tag::BindingIdentifier) {
      auto& id = *param.pattern.as<BindingIdentifier>();
      // The scope is new, so there is nothing to clash with and the symbol is added directly.
      // VarBinding rather than LexicalBinding lets the body declare `var e` but not `let e`; the
      // destructured form below uses LexicalBinding and refuses both.
      id.symbol_id = scoping.add_symbol(id.span, id.name, symbol_bits::VarBinding | symbol_bits::CatchBinding,
                                        current_scope, current_node);
      scoping.bindings[current_scope.index()].set(id.name, id.symbol_id, scoping.symbol_names);
    } else {
      bind_lexical_pattern(param.pattern, symbol_bits::LexicalBinding | symbol_bits::CatchBinding,
                           kLexicalConflicts);
    }
    uint32_t mark = begin_resolution_window();
    traverse_binding_pattern(param.pattern);
    // References in the pattern, such as the second a in `catch ({ a, b = a })`, are resolved now
    // because traverse_block takes the bindings out of this scope as soon as the body starts.
    resolve_scope_references();
    end_resolution_window(mark);
    leave_node();
  }
  if (c.body && !halted()) traverse_block(*c.body);
  close_scope();
  leave_node();
}

// ---- expressions ----
void SemanticBuildState::traverse_expression(Expression e) {
  if (!e || halted()) return;
  Node& n = *e.node;
  switch (e.tag) {
    case expr_tag::BooleanLiteral:
    case expr_tag::NullLiteral:
    case expr_tag::BigIntLiteral:
    case expr_tag::RegularExpressionLiteral:
    case expr_tag::ThisExpression:
      return;
    case expr_tag::NumericLiteral:
      if (checks_on) checker::verify_numeric_literal(*this, *e.as<NumericLiteral>());
      return;
    case expr_tag::StringLiteral:
      return traverse_string_literal(*e.as<StringLiteral>());
    case expr_tag::TemplateLiteral:
      return traverse_template(*e.as<TemplateLiteral>());
    case expr_tag::IdentifierReference:
      return record_identifier_reference(*e.as<IdentifierReference>());
    case expr_tag::MetaProperty: {
      auto& m = *e.as<MetaProperty>();
      create_node(NodeKind::MetaProperty, n);
      if (checks_on) checker::verify_meta_property(*this, m);
      return leave_node();
    }
    case expr_tag::Super:
      create_node(NodeKind::Super, n);
      if (checks_on) checker::verify_super(*this, *e.as<Super>());
      return leave_node();
    case expr_tag::ArrayLiteral:
      create_node(NodeKind::ArrayExpression, n);
      for (ArrayElement el : e.as<ArrayLiteral>()->elements) traverse_array_element(el);
      return leave_node();
    case expr_tag::ArrowFunction:
      return traverse_arrow_function(*e.as<ArrowFunction>());
    case expr_tag::FunctionExpression:
      return traverse_function(*e.as<Function>(), scope_bits::FunctionScope);
    case expr_tag::ClassExpression:
      return traverse_class(*e.as<Class>());
    case expr_tag::AssignmentExpression: {
      auto& a = *e.as<AssignmentExpression>();
      create_node(NodeKind::AssignmentExpression, n);
      // A compound assignment such as `a += 1` reads and writes its target. The next line adds
      // plain Write only if that is not already set, so Read survives. For a destructuring target
      // nothing is set here.
      if (a.op != AssignmentOperator::Assign) pending_flags = access::Read | access::Write;
      if (is_simple_target(a.left.tag) && !(pending_flags & access::Write)) pending_flags = access::Write;
      // The target comes first so that it uses up the pending flags; the right side is then
      // recorded as ordinary reads.
      traverse_assignment_target(a.left);
      traverse_expression(a.right);
      if (checks_on) checker::verify_assignment_target(*this, a);
      return leave_node();
    }
    case expr_tag::AwaitExpression:
      create_node(NodeKind::AwaitExpression, n);
      traverse_expression(e.as<AwaitExpression>()->argument);
      if (checks_on) checker::verify_await_expression(*this, *e.as<AwaitExpression>());
      return leave_node();
    case expr_tag::BinaryExpression:
      create_node(NodeKind::BinaryExpression, n);
      traverse_expression(e.as<BinaryExpression>()->left);
      traverse_expression(e.as<BinaryExpression>()->right);
      return leave_node();
    case expr_tag::LogicalExpression:
      create_node(NodeKind::LogicalExpression, n);
      traverse_expression(e.as<LogicalExpression>()->left);
      traverse_expression(e.as<LogicalExpression>()->right);
      return leave_node();
    case expr_tag::ConditionalExpression: {
      auto& c = *e.as<ConditionalExpression>();
      create_node(NodeKind::ConditionalExpression, n);
      traverse_expression(c.test);
      traverse_expression(c.consequent);
      traverse_expression(c.alternate);
      return leave_node();
    }
    case expr_tag::CallExpression:
      return traverse_call(*e.as<CallExpression>());
    case expr_tag::NewExpression:
      create_node(NodeKind::NewExpression, n);
      traverse_expression(e.as<NewExpression>()->callee);
      for (Argument a : e.as<NewExpression>()->arguments) traverse_argument(a);
      return leave_node();
    case expr_tag::OptionalExpression: {
      ChainElement el = e.as<OptionalExpression>()->expression;
      create_node(NodeKind::ChainExpression, n);
      if (el && !halted()) {
        if (el.tag == misc_tag::ChainCall) {
          traverse_call(*el.as<CallExpression>());
        } else {
          traverse_member_access(el.tag, el.node);
        }
      }
      return leave_node();
    }
    case expr_tag::ImportCall:
      create_node(NodeKind::ImportExpression, n);
      traverse_expression(e.as<ImportCall>()->source);
      traverse_expression(e.as<ImportCall>()->options);
      return leave_node();
    case expr_tag::ObjectLiteral:
      return traverse_object_literal(*e.as<ObjectLiteral>());
    case expr_tag::ParenthesizedExpression:
      create_node(NodeKind::ParenthesizedExpression, n);
      traverse_expression(e.as<ParenthesizedExpression>()->expression);
      return leave_node();
    case expr_tag::SequenceExpression:
      create_node(NodeKind::SequenceExpression, n);
      for (Expression item : e.as<SequenceExpression>()->expressions) traverse_expression(item);
      return leave_node();
    case expr_tag::TaggedTemplate:
      create_node(NodeKind::TaggedTemplateExpression, n);
      traverse_expression(e.as<TaggedTemplate>()->tag);
      if (!halted()) traverse_template(e.as<TaggedTemplate>()->quasi);
      return leave_node();
    case expr_tag::UnaryExpression:
      create_node(NodeKind::UnaryExpression, n);
      traverse_expression(e.as<UnaryExpression>()->argument);
      if (checks_on) checker::verify_unary_expression(*this, *e.as<UnaryExpression>());
      return leave_node();
    case expr_tag::UpdateExpression:
      create_node(NodeKind::UpdateExpression, n);
      pending_flags = access::Read | access::Write;
      traverse_simple_target(e.as<UpdateExpression>()->argument);
      return leave_node();
    case expr_tag::YieldExpression:
      create_node(NodeKind::YieldExpression, n);
      // The mark goes on the nearest function that is not an arrow function. Outside any function
      // there is no node to mark.
      if (enclosing_function_node.has()) nodes.add_node_bits(enclosing_function_node, node_bits::HasYield);
      traverse_expression(e.as<YieldExpression>()->argument);
      if (checks_on) checker::verify_yield_expression(*this, *e.as<YieldExpression>());
      return leave_node();
    case expr_tag::PrivateInExpression:
      create_node(NodeKind::PrivateNameInTest, n);
      traverse_private_identifier(e.as<PrivateInExpression>()->left);
      traverse_expression(e.as<PrivateInExpression>()->right);
      return leave_node();
    case expr_tag::ComputedMemberExpression:
    case expr_tag::StaticMemberExpression:
    case expr_tag::PrivateMemberExpression:
      return traverse_member_access(e.tag, &n);
    default:
      return;  // refused syntax never reaches the walk
  }
}

void SemanticBuildState::traverse_template(TemplateLiteral& t) {
  create_node(NodeKind::TemplateLiteral, t);
  for (Expression e : t.expressions) traverse_expression(e);
  leave_node();
}

void SemanticBuildState::traverse_argument(Argument a) {
  if (!a || halted()) return;
  if (a.tag == expr_tag::SpreadElement) {
    create_node(NodeKind::SpreadElement, *a.node);
    traverse_expression(a.as<SpreadElement>()->argument);
    return leave_node();
  }
  traverse_expression(retag<Expression>(a));
}

void SemanticBuildState::traverse_array_element(ArrayElement e) {
  if (!e || halted()) return;
  if (e.tag == expr_tag::Elision) return;
  traverse_argument(retag<Argument>(e));
}

// In `{ a: 1 }` the key is no reference and leaves no trace. Private names have their own path,
// and computed or literal keys are walked as expressions, so `{ [k]: 1 }` records a read of k.
void SemanticBuildState::traverse_property_key(PropertyName k) {
  if (!k || halted()) return;
  if (k.tag == expr_tag::PropertyIdentifier) return;
  if (k.tag == expr_tag::PropertyPrivate) return traverse_private_identifier(*k.as<PrivateIdentifier>());
  traverse_expression(retag<Expression>(k));
}

void SemanticBuildState::traverse_simple_target(SimpleAssignmentTarget t) {
  if (!t || halted()) return;
  if (is_identifier_target(t.tag)) return record_identifier_reference(*t.as<IdentifierReference>());
  if (t.tag == target_tag::CallExpression) return traverse_call_target(t.node);
  traverse_member_access(t.tag, t.node);
}

// A call as an assignment target: evaluated as a call (the write fails when
// it runs); strict code refuses it.
void SemanticBuildState::traverse_call_target(Node* call) {
  // The callee is only read, so in `f() = 1` the reference to f must not count as a write.
  pending_flags &= static_cast<uint8_t>(~access::Write);
  if (strict()) push_diagnostic(diagnostic_cannot_assign(call->span));
  traverse_expression({expr_tag::CallExpression, call});
}

void SemanticBuildState::traverse_member_access(uint8_t tag, Node* n) {
  // Writing to `a.b` changes a property and only reads a. With Write removed, the object is
  // recorded with whatever is left, or as a plain read if nothing is.
  pending_flags &= static_cast<uint8_t>(~access::Write);
  create_node(member_node_kind(tag), *n);
  if (tag == expr_tag::ComputedMemberExpression) {
    auto& m = *static_cast<ComputedMemberExpression*>(n);
    traverse_expression(m.object);
    traverse_expression(m.expression);
  } else if (tag == expr_tag::StaticMemberExpression) {
    auto& m = *static_cast<StaticMemberExpression*>(n);
    traverse_expression(m.object);
  } else {
    auto& m = *static_cast<PrivateMemberExpression*>(n);
    traverse_expression(m.object);
    if (!halted()) traverse_private_identifier(m.field);
    if (checks_on) checker::verify_private_member(*this, m);
  }
  leave_node();
}

void SemanticBuildState::record_identifier_reference(IdentifierReference& r) {
  NodeId node = create_node(NodeKind::IdentifierReference, r);
  // Without a pending flag an identifier is a read. The flags are cleared at once, as otherwise
  // the y in `x = y` would inherit the write meant for x.
  uint8_t flags = pending_flags ? pending_flags : uint8_t{access::Read};
  pending_flags = 0;
  // The id is the index the entry is about to get, so it must be computed before the push. The
  // symbol stays empty for now, and the id is queued in pending_ for resolution.
  ReferenceId id = ReferenceId::from_index(static_cast<uint32_t>(scoping.references.size()));
  scoping.references.push_back({node, SymbolId{}, ReferenceId{}, flags});
  pending_.push_back({id});
  r.reference_id = id;
  if (checks_on) {
    checker::verify_identifier(*this, r, r.name);
    checker::verify_identifier_reference(*this, r);
  }
  leave_node();
}

void SemanticBuildState::traverse_call(CallExpression& c) {
  create_node(NodeKind::CallExpression, c);
  // Only a direct call can see local names. `eval(s)` and `(eval)(s)` count, since parentheses are
  // stripped; `eval?.(s)` and `(0, eval)(s)` do not. The scope containing the call is then marked
  // as one whose names are looked up at run time.
  if (!c.optional) {
    Expression callee = c.callee;
    while (callee.tag == expr_tag::ParenthesizedExpression) callee = callee.as<ParenthesizedExpression>()->expression;
    if (callee.tag == expr_tag::IdentifierReference && callee.as<IdentifierReference>()->name == "eval") {
      scoping.scope_bits[current_scope.index()] |= scope_bits::HasDirectEval | scope_bits::ResolvesByName;
    }
  }
  traverse_expression(c.callee);
  for (Argument a : c.arguments) traverse_argument(a);
  leave_node();
}

void SemanticBuildState::traverse_object_literal(ObjectLiteral& o) {
  create_node(NodeKind::ObjectExpression, o);
  for (ObjectMember m : o.properties) {
    if (halted()) break;
    if (m.tag == misc_tag::ObjectSpread) {
      create_node(NodeKind::SpreadElement, *m.node);
      traverse_expression(m.as<SpreadElement>()->argument);
      leave_node();
      continue;
    }
    auto& p = *m.as<PropertyDefinition>();
    create_node(NodeKind::ObjectLiteralProperty, p);
    traverse_property_key(p.key);
    traverse_expression(p.value);
    leave_node();
  }
  if (checks_on) verify_duplicate_proto(o);
  leave_node();
}

void SemanticBuildState::verify_duplicate_proto(ObjectLiteral& o) {
  const PropertyDefinition* previous = nullptr;
  for (ObjectMember m : o.properties) {
    if (m.tag != misc_tag::ObjectProperty) continue;
    auto& p = *m.as<PropertyDefinition>();
    // Only the `key: value` form sets the prototype, so accessors, methods, shorthand `{ __proto__
    // }` and computed `['__proto__']` may repeat freely.
    if (p.kind != 0 || p.method || p.shorthand || p.computed) continue;
    bool proto = (p.key.tag == expr_tag::PropertyIdentifier && p.key.as<IdentifierName>()->name == "__proto__") ||
                 (p.key.tag == expr_tag::StringLiteral && p.key.as<StringLiteral>()->value == "__proto__");
    if (!proto) continue;
    // Each repeat is reported against the one just before it, so three such properties give two
    // diagnostics.
    if (previous) report_redeclaration("__proto__", previous->span, p.span);
    previous = &p;
  }
}

// ---- binding patterns and assignment targets ----
void SemanticBuildState::traverse_binding_pattern(BindingPattern p) {
  if (!p || halted()) return;
  switch (p.tag) {
    case misc_tag::BindingIdentifier:
      return record_binding_identifier(*p.as<BindingIdentifier>());
    case misc_tag::ObjectBindingPattern: {
      auto& o = *p.as<ObjectBindingPattern>();
      create_node(NodeKind::ObjectPattern, o);
      for (BindingProperty& prop : o.properties) {
        if (halted()) break;
        create_node(NodeKind::BindingProperty, prop);
        traverse_property_key(prop.key);
        traverse_binding_pattern(prop.value);
        leave_node();
      }
      if (o.rest && !halted()) traverse_binding_rest(*o.rest);
      return leave_node();
    }
    case misc_tag::ArrayBindingPattern: {
      auto& a = *p.as<ArrayBindingPattern>();
      create_node(NodeKind::ArrayPattern, a);
      for (BindingPattern el : a.elements) traverse_binding_pattern(el);
      if (a.rest && !halted()) traverse_binding_rest(*a.rest);
      return leave_node();
    }
    default: {
      auto& d = *p.as<DefaultedBinding>();
      create_node(NodeKind::AssignmentPattern, d);
      traverse_binding_pattern(d.left);
      traverse_expression(d.right);
      return leave_node();
    }
  }
}

void SemanticBuildState::record_binding_identifier(BindingIdentifier& id) {
  create_node(NodeKind::BindingIdentifier, id);
  if (checks_on) {
    checker::verify_identifier(*this, id, id.name);
    checker::verify_binding_identifier(*this, id);
  }
  leave_node();
}

void SemanticBuildState::traverse_binding_rest(BindingRestElement& r) {
  create_node(NodeKind::BindingRestElement, r);
  traverse_binding_pattern(r.argument);
  leave_node();
}

// Leaves an existing Read and Write pair as it is. For a nested pattern it does nothing, because
// the elements inside set their own flags.
void SemanticBuildState::set_write_pending_for(uint8_t tag) {
  if (is_simple_target(tag) && !(pending_flags & access::Write)) pending_flags = access::Write;
}

void SemanticBuildState::traverse_assignment_target(AssignmentTarget t) {
  if (!t || halted()) return;
  if (is_identifier_target(t.tag)) return record_identifier_reference(*t.as<IdentifierReference>());
  switch (t.tag) {
    case target_tag::CallExpression: return traverse_call_target(t.node);
    case target_tag::ArrayAssignmentPattern: {
      auto& a = *t.as<ArrayAssignmentPattern>();
      create_node(NodeKind::ArrayDestructuringTarget, a);
      for (AssignmentElement el : a.elements) traverse_target_maybe_default(el);
      if (a.rest && !halted()) {
        create_node(NodeKind::DestructuringTargetRest, *a.rest);
        set_write_pending_for(a.rest->target.tag);
        traverse_assignment_target(a.rest->target);
        leave_node();
      }
      return leave_node();
    }
    case target_tag::ObjectAssignmentPattern: {
      auto& o = *t.as<ObjectAssignmentPattern>();
      create_node(NodeKind::ObjectDestructuringTarget, o);
      for (AssignmentProperty prop : o.properties) {
        if (halted()) break;
        if (prop.tag == target_tag::PropertyShorthand) {
          auto& s = *prop.as<AssignmentPropertyShorthand>();
          create_node(NodeKind::ShorthandTargetProperty, s);
          // The target of a shorthand is always an identifier, so the flag needs no test. It is
          // used up before the default is walked: `({ a = b } = o)` writes a and reads b.
          pending_flags = access::Write;
          record_identifier_reference(s.target);
          traverse_expression(s.init);
        } else {
          auto& k = *prop.as<AssignmentPropertyKeyed>();
          create_node(NodeKind::KeyedTargetProperty, k);
          // The key is walked before the write flag is set for the target, so in `({ [k]: t } =
          // o)` k is read and t is written.
          traverse_property_key(k.key);
          traverse_target_maybe_default(k.target);
        }
        leave_node();
      }
      if (o.rest && !halted()) {
        create_node(NodeKind::DestructuringTargetRest, *o.rest);
        set_write_pending_for(o.rest->target.tag);
        traverse_assignment_target(o.rest->target);
        leave_node();
      }
      return leave_node();
    }
    default:
      if (expr_tag::is_member(t.tag)) traverse_member_access(t.tag, t.node);
      return;
  }
}

void SemanticBuildState::traverse_target_maybe_default(AssignmentElement e) {
  if (!e || halted()) return;
  if (e.tag == target_tag::WithInitializer) {
    auto& w = *e.as<AssignmentTargetWithInitializer>();
    create_node(NodeKind::TargetWithDefault, w);
    // Set straight before the target so that nothing else can consume it; the default value that
    // follows is then read as usual.
    set_write_pending_for(w.target.tag);
    traverse_assignment_target(w.target);
    traverse_expression(w.init);
    return leave_node();
  }
  set_write_pending_for(e.tag);
  traverse_assignment_target(retag<AssignmentTarget>(e));
}

void SemanticBuildState::traverse_for_left(ForInOfLeft l) {
  if (!l) return;
  if (l.tag == target_tag::ForInOfVariable) return traverse_variable_declaration(*l.as<VariableDeclaration>());
  // Each round of `for (x of list)` assigns x, so an existing target is recorded as a write. A
  // declaration takes the branch above and binds its names instead.
  set_write_pending_for(l.tag);
  traverse_assignment_target(retag<AssignmentTarget>(l));
}

}  // namespace kelvo::azu::semantic
