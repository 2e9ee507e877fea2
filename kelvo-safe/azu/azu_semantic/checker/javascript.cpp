// The early errors of the language that the parser leaves to the analysis.
// Each check looks at the construct the walk has just recorded: outward
// through the node table's parent column (node 0 is its own parent, so every
// ancestor walk ends there) or through the scope parents, without allocating.
#include "kelvo-safe/azu/azu_semantic/checker/javascript.h"

#include "kelvo-safe/azu/azu_semantic/builder_state.h"
#include "kelvo-safe/azu/azu_semantic/diagnostics.h"
#include "kelvo-safe/azu/azu_span/edit_distance.h"

namespace kelvo::azu::semantic::checker {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_loop(NodeKind k) {
  return k == NodeKind::DoWhileStatement || k == NodeKind::WhileStatement || k == NodeKind::ForStatement ||
         k == NodeKind::ForInStatement || k == NodeKind::ForOfStatement;
}
bool is_loop_statement(uint8_t tag) {
  return tag == stmt_tag::DoWhileStatement || tag == stmt_tag::WhileStatement || tag == stmt_tag::ForStatement ||
         tag == stmt_tag::ForInStatement || tag == stmt_tag::ForOfStatement;
}
// The kinds a jump cannot leave.
bool is_jump_boundary(NodeKind k) {
  return k == NodeKind::Function || k == NodeKind::ArrowFunctionExpression || k == NodeKind::StaticBlock;
}

// Calls f(ancestor, child on the way) on every ancestor of `from`, innermost
// first, until f answers true or the program node has been examined.
template <class F>
void walk_ancestors(const NodeTable& nodes, NodeId from, F&& f) {
  // `came` tells the callback through which child the walk arrived, so it can tell a target from a
  // default value or a key. `from` itself is never passed as the ancestor.
  NodeId came = from;
  NodeId n = nodes.parent(from);
  for (;;) {
    if (f(n, came)) return;
    if (n.index() == 0) return;
    came = n;
    n = nodes.parent(n);
  }
}

// Whether the nearest function or class static block around `scope` is a
// static block.
bool in_static_block(const SemanticBuildState& b, ScopeId scope) {
  for (ScopeId s = scope; s.has(); s = b.scoping.scope_parent(s)) {
    uint16_t f = b.scoping.scope_flags(s);
    if (f & scope_bits::StaticBlockScope) return true;
    // Only FunctionScope is tested, so an arrow scope carrying that flag ends the search as well.
    if (f & scope_bits::FunctionScope) return false;
  }
  return false;
}

// Narrows a span to its leading keyword, such as 5 characters for `await`. The length is not
// checked against the span's end.
Span prefix(Span span, uint32_t length) { return {span.start, span.start + length}; }

// The cast is unchecked: the caller must already know the node's kind.
template <class T>
const T* item_as(const SemanticBuildState& b, NodeId id) {
  return static_cast<const T*>(b.nodes.item(id));
}

// These words are ordinary identifiers in sloppy code, so callers test strictness first.
bool is_strict_reserved(std::string_view name) {
  static constexpr std::string_view kWords[] = {"let",       "static",  "yield",     "implements", "interface",
                                                "package",   "private", "protected", "public"};
  for (std::string_view w : kWords) {
    if (name == w) return true;
  }
  return false;
}

// A `var` yields the empty view, which `verify_binding_identifier` takes to mean that the name
// `let` is allowed.
std::string_view declaration_kind_word(VariableDeclarationKind kind) {
  switch (kind) {
    case VariableDeclarationKind::Let: return "let";
    case VariableDeclarationKind::Const: return "const";
    case VariableDeclarationKind::Using: return "using";
    case VariableDeclarationKind::AwaitUsing: return "await using";
    default: return {};
  }
}

// An `await` or `yield` expression inside a formal parameter of the
// function around it.
void verify_not_in_parameter(SemanticBuildState& b, std::string_view keyword, Span span) {
  // The nearest parameter or function decides. In `function f(a = await x) {}` the parameter is
  // met first and reported; an `await` in the body of a function nested in that default meets the
  // inner function first and passes.
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId) {
    NodeKind k = b.nodes.kind(n);
    if (k == NodeKind::FormalParameter) {
      b.push_diagnostic(diagnostic_formal_parameter_expression(keyword, span));
      return true;
    }
    return k == NodeKind::Program || k == NodeKind::Function || k == NodeKind::ArrowFunctionExpression;
  });
}

// A function declaration as the whole body of a loop or a `with`.
void verify_statement_body(SemanticBuildState& b, Statement body) {
  if (!body || body.tag != stmt_tag::FunctionDeclaration) return;
  // The construct is an error in both modes; strictness only selects the message.
  b.push_diagnostic(b.strict() ? diagnostic_function_declaration_strict(body.node->span)
                               : diagnostic_function_declaration_sloppy(body.node->span));
}

// An `eval` or `arguments` reference in strict code that is written to.
bool verify_strict_assignment(SemanticBuildState& b, const IdentifierReference& r) {
  // The answer tells `verify_identifier_reference` whether a diagnostic was pushed, so that one
  // reference is not reported twice.
  bool report = false;
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId came) {
    const Node* from = b.nodes.item(came);
    switch (b.nodes.kind(n)) {
      case NodeKind::AssignmentExpression: {
        auto* a = item_as<AssignmentExpression>(b, n);
        bool identifier = a->left.tag == target_tag::IdentifierReference || a->left.tag == expr_tag::IdentifierReference;
        // In `eval = eval` only the left reference is a write: the right one arrives with `from`
        // equal to the right operand. The left side may carry a target tag or an expression tag,
        // hence both are accepted above.
        report = identifier && a->right.node != from && a->left.as<IdentifierReference>()->name == r.name;
        return true;
      }
      // Reaching one of these without being stopped by a case below means the name itself is
      // written, as in `eval++` or `[eval] = x`.
      case NodeKind::UpdateExpression:
      case NodeKind::ArrayDestructuringTarget:
      case NodeKind::ObjectDestructuringTarget:
        report = true;
        return true;
      case NodeKind::ShorthandTargetProperty:
        // The target is stored inside the property, so its address is compared. `({eval} = x)` is
        // reported, while in `({a = eval} = x)` the reference comes from the default and is not.
        report = &item_as<AssignmentPropertyShorthand>(b, n)->target == from;
        return true;
      // A default value or a computed key is read, not written.
      case NodeKind::TargetWithDefault:
        // Arriving from the target continues outward to the enclosing pattern, which reports it:
        // `[eval = 1] = x` is an error, but `[a = eval] = x` stops here.
        return item_as<AssignmentTargetWithInitializer>(b, n)->target.node != from;
      case NodeKind::KeyedTargetProperty:
        return item_as<AssignmentPropertyKeyed>(b, n)->target.node != from;
      // `[eval.x] = y` writes a property and only reads `eval`, so a member access ends the walk.
      // Functions and classes end it because their contents are not part of the target.
      case NodeKind::ComputedMemberAccess:
      case NodeKind::DottedMemberAccess:
      case NodeKind::PrivateMemberAccess:
      case NodeKind::Function:
      case NodeKind::ArrowFunctionExpression:
      case NodeKind::Class:
        return true;
      default:
        return false;
    }
  });
  if (report) b.push_diagnostic(diagnostic_assign_in_strict_mode(r.name, r.span));
  return report;
}

// `arguments` in a class field initializer or a class static block, outside
// any nested non-arrow function.
void verify_arguments_placement(SemanticBuildState& b, const IdentifierReference& r) {
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId came) {
    switch (b.nodes.kind(n)) {
      // A non-arrow function has its own `arguments`. Arrow functions fall to the default case and
      // are looked through, since they use the surrounding one.
      case NodeKind::Function:
        return true;
      case NodeKind::PropertyDefinition:
      case NodeKind::AccessorProperty: {
        auto* f = item_as<FieldDefinition>(b, n);
        // A reference in the computed key belongs to the code around the class, so the walk goes
        // on; that code may itself be a field initializer of an outer class.
        if (!f->value || f->value.node != b.nodes.item(came)) return false;
        b.push_diagnostic(diagnostic_arguments_in_class_initializer("class field initializer", r.span));
        return true;
      }
      case NodeKind::StaticBlock:
        b.push_diagnostic(diagnostic_arguments_in_class_initializer("static initialization block", r.span));
        return true;
      default:
        return false;
    }
  });
}

}  // namespace

// ---- literals ----
void verify_string_literal(SemanticBuildState& b, const StringLiteral& s) {
  if (!b.strict()) return;
  // The scan needs the raw source, because the spelling of an escape can no longer be told from
  // the character it produced.
  std::string_view raw = b.source.substr(s.span.start, s.span.size());
  for (size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i] != '\\') continue;
    char c = raw[i + 1];
    // `\0` alone is the NUL character and allowed; with a digit after it, as in `\01`, it is a
    // legacy form. One diagnostic per literal is enough, so the scan ends at the first hit.
    if ((c == '0' && i + 2 < raw.size() && is_digit(raw[i + 2])) || (c >= '1' && c <= '7')) {
      return b.push_diagnostic(diagnostic_legacy_octal(s.span));
    }
    if (c == '8' || c == '9') return b.push_diagnostic(diagnostic_strict_escape_8_9(s.span));
    // In the raw text `\\1` the second backslash is skipped together with the first. Without this
    // step it would be paired with the 1 and reported as an octal escape.
    ++i;  // the escaped character ends the escape
  }
}

void verify_numeric_literal(SemanticBuildState& b, const NumericLiteral& n) {
  // Only a zero directly followed by a digit is concerned: `0`, `0.5` and `0x10` pass. `010` is
  // reported as octal, and `089` as a decimal with a leading zero.
  if (!b.strict() || n.raw.size() < 2 || n.raw[0] != '0' || !is_digit(n.raw[1])) return;
  b.push_diagnostic(n.base == NumberBase::Octal ? diagnostic_legacy_octal(n.span)
                                                : diagnostic_leading_zero_decimal(n.span));
}

void verify_use_strict_directive(SemanticBuildState& b, const Directive& d) {
  if (d.directive != "use strict") return;
  // Outside a function there is no parameter list to conflict with. The check relies on the
  // function's scope being current while its directives are walked.
  if (!(b.scoping.scope_flags(b.current_scope) & scope_bits::FunctionScope)) return;
  NodeId fn = b.scoping.scope_node(b.current_scope);
  const FormalParameters* params = b.nodes.kind(fn) == NodeKind::Function
                                       ? item_as<Function>(b, fn)->params
                                       : item_as<ArrowFunction>(b, fn)->params;
  if (!params) return;
  bool simple = !params->rest;
  // Simple means plain names only. `function f(a = 1) { "use strict"; }` is reported because of
  // the initializer; a rest parameter or a destructuring pattern has the same effect.
  for (const FormalParameter& p : params->items) {
    if (p.pattern.tag != misc_tag::BindingIdentifier || p.initializer) simple = false;
  }
  if (!simple) b.push_diagnostic(diagnostic_use_strict_with_complex_parameters(d.span));
}

// ---- identifiers ----
void verify_identifier(SemanticBuildState& b, const Node& node, std::string_view name) {
  // `await` depends on the module goal and on static blocks, not on strictness, so it returns
  // before the strict list is consulted. A strict script may use it as a name.
  if (name == "await") {
    if (b.module) {
      b.push_diagnostic(diagnostic_reserved_keyword(name, node.span));
    } else if (b.scoping.scope_flags(b.current_scope) & scope_bits::StaticBlockScope) {
      b.push_diagnostic(diagnostic_await_in_static_block(node.span));
    }
    return;
  }
  if (b.strict() && is_strict_reserved(name)) b.push_diagnostic(diagnostic_reserved_keyword(name, node.span));
}

void verify_binding_identifier(SemanticBuildState& b, const BindingIdentifier& id) {
  if (b.strict()) {
    if (id.name == "eval" || id.name == "arguments") {
      b.push_diagnostic(diagnostic_assign_in_strict_mode(id.name, id.span));
    }
    // Strict code needs no test for `let` here, since `is_strict_reserved` already lists it for
    // `verify_identifier`.
    return;
  }
  if (id.name != "let") return;
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId) {
    NodeKind k = b.nodes.kind(n);
    if (k == NodeKind::VariableDeclarator) {
      // The keyword is kept on the declaration, which is the declarator's parent. `let let = 1` is
      // reported and `var let = 1` is not.
      auto* d = item_as<VariableDeclaration>(b, b.nodes.parent(n));
      std::string_view word = declaration_kind_word(d->kind);
      if (!word.empty()) b.push_diagnostic(diagnostic_let_in_lexical_declaration(word, id.span));
      return true;
    }
    // A function between the name and the declarator means the name is a parameter, a local or the
    // function's own name, not one the outer declaration binds.
    return k == NodeKind::Function || k == NodeKind::ArrowFunctionExpression;
  });
}

void verify_identifier_reference(SemanticBuildState& b, const IdentifierReference& r) {
  // A reported write ends the check, so `arguments = 1` in a strict field initializer gets one
  // diagnostic instead of two.
  if (b.strict() && (r.name == "eval" || r.name == "arguments") && verify_strict_assignment(b, r)) return;
  if (r.name == "arguments") verify_arguments_placement(b, r);
}

// ---- expressions ----
void verify_await_expression(SemanticBuildState& b, const AwaitExpression& a) {
  verify_not_in_parameter(b, "await", a.span);
  // The search ends at the nearest function, so an `await` in an async function nested in a static
  // block is not reported. The span is cut to the keyword.
  if (in_static_block(b, b.current_scope)) b.push_diagnostic(diagnostic_await_in_static_block(prefix(a.span, 5)));
}

void verify_yield_expression(SemanticBuildState& b, const YieldExpression& y) {
  verify_not_in_parameter(b, "yield", y.span);
}

void verify_unary_expression(SemanticBuildState& b, const UnaryExpression& u) {
  if (u.op != UnaryOperator::Delete) return;
  // Parentheses do not change what is deleted: `delete ((x))` is judged like `delete x`.
  Expression e = u.argument;
  while (e.tag == expr_tag::ParenthesizedExpression) e = e.as<ParenthesizedExpression>()->expression;
  if (!e) return;
  if (e.tag == expr_tag::IdentifierReference) {
    // Deleting a plain name is an error in strict code only, while the private member cases below
    // are errors regardless of mode.
    if (b.strict()) b.push_diagnostic(diagnostic_delete_unqualified_identifier(e.node->span));
  } else if (e.tag == expr_tag::PrivateMemberExpression) {
    b.push_diagnostic(diagnostic_delete_private_field(e.node->span));
  } else if (e.tag == expr_tag::OptionalExpression) {
    // For `delete a?.#b` the private member is the last element of the chain, so one level has to
    // be unwrapped. The report then covers just the field name.
    ChainElement el = e.as<OptionalExpression>()->expression;
    if (el.tag == expr_tag::PrivateMemberExpression) {
      b.push_diagnostic(diagnostic_delete_private_field(el.as<PrivateMemberExpression>()->field.span));
    }
  }
}

void verify_assignment_target(SemanticBuildState& b, const AssignmentExpression& a) {
  // Plain `=` may destructure, but a compound operator has to read its target first, so `[a] += 1`
  // is an error.
  if (a.op == AssignmentOperator::Assign) return;
  if (a.left.tag == target_tag::ArrayAssignmentPattern || a.left.tag == target_tag::ObjectAssignmentPattern) {
    b.push_diagnostic(diagnostic_invalid_assignment_target(a.left.node->span));
  }
}

void verify_private_member(SemanticBuildState& b, const PrivateMemberExpression& m) {
  if (m.object.tag == expr_tag::Super) b.push_diagnostic(diagnostic_private_field_on_super(m.span));
}

void verify_meta_property(SemanticBuildState& b, const MetaProperty& m) {
  // Any meta property other than `import` is handled as `new.target` below.
  if (m.meta.name == "import") {
    if (!b.module) b.push_diagnostic(diagnostic_unexpected_import_meta(m.span));
    return;
  }
  bool allowed = false;
  // Field initializers are looked for through the node tree, passing through arrow functions,
  // which take `new.target` from around them. A non-arrow function ends this walk and is then
  // accepted by the scope loop.
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId) {
    NodeKind k = b.nodes.kind(n);
    if (k == NodeKind::PropertyDefinition || k == NodeKind::AccessorProperty) allowed = true;
    return allowed || k == NodeKind::Function;
  });
  // Runs only if no field was found. An arrow scope does not count by itself, so `() =>
  // new.target` at the top of a script is still reported.
  for (ScopeId s = b.current_scope; !allowed && s.has(); s = b.scoping.scope_parent(s)) {
    uint16_t f = b.scoping.scope_flags(s);
    allowed = ((f & scope_bits::FunctionScope) && !(f & scope_bits::ArrowScope)) ||
              (f & scope_bits::StaticBlockScope);
  }
  if (!allowed) b.push_diagnostic(diagnostic_unexpected_new_target(m.span));
}

void verify_super(SemanticBuildState& b, const Super& s) {
  const NodeTable& nodes = b.nodes;
  // The `super` node must be the current node, because its parent tells a call from a property
  // access. In `super.x()` the parent is the member access, so that is not treated as a call.
  NodeId self = b.current_node;
  NodeId parent = nodes.parent(self);
  bool call = nodes.kind(parent) == NodeKind::CallExpression || nodes.kind(parent) == NodeKind::NewExpression;
  Span call_span = nodes.item(parent)->span;
  auto outside_constructor = [&] { b.push_diagnostic(diagnostic_super_call_outside_constructor(call_span)); };

  // The class whose scope is expected next on the way out; it moves to the enclosing class each
  // time such a scope is passed without a decision.
  std::optional<ClassId> in_question = b.current_class;
  ScopeId came_from;
  for (ScopeId scope = b.current_scope; scope.has(); came_from = scope, scope = b.scoping.scope_parent(scope)) {
    uint16_t f = b.scoping.scope_flags(scope);
    // A static block may read `super.x` but may not call `super()`. Either way the answer is
    // final.
    if (f & scope_bits::StaticBlockScope) {
      if (call) outside_constructor();
      return;
    }
    // Arrow scopes are skipped, since `super` inside an arrow means that of the surrounding code.
    if ((f & scope_bits::FunctionScope) && !(f & scope_bits::ArrowScope)) {
      NodeId fn = b.scoping.scope_node(scope);
      NodeId owner = nodes.parent(fn);
      // Comparing the value excludes a function that sits in the method's computed key, which also
      // has the method as its parent.
      if (nodes.kind(owner) == NodeKind::MethodDefinition &&
          item_as<MethodDefinition>(b, owner)->value == nodes.item(fn)) {
        if (!call) return;
        if (item_as<MethodDefinition>(b, owner)->kind != MethodKind::Constructor) return outside_constructor();
        // The method's parent is the class body, whose parent is the class.
        NodeId class_node = nodes.parent(nodes.parent(owner));
        auto* c = item_as<Class>(b, class_node);
        // `super()` in a constructor also needs an `extends` clause. The diagnostic carries both
        // the `super` and the class span.
        if (!c->super_class) b.push_diagnostic(diagnostic_super_without_derived_class(s.span, c->span));
        return;
      }
      if (nodes.kind(owner) == NodeKind::ObjectLiteralProperty) {
        auto* p = item_as<PropertyDefinition>(b, owner);
        // In `{ m() { super.x } }` property access is allowed. A function given as a plain value,
        // as in `{ m: function () {} }`, is no method and goes on to the break.
        if (p->value.node == nodes.item(fn) && (p->method || p->kind != 0)) {
          if (call) outside_constructor();
          return;
        }
      }
      // An ordinary function has no `super` and hides any outer one, so the scopes beyond it are
      // not searched.
      break;
    }
    if (in_question && b.scoping.scope_node(scope) == b.classes.nodes[*in_question]) {
      // Which member of the class holds the `super`: only a field's
      // initializer counts; keys and the heritage belong to the outer code.
      NodeId came = came_from.has() ? b.scoping.scope_node(came_from) : self;
      NodeId n = nodes.parent(came);
      while (n.index() != 0 && nodes.kind(n) != NodeKind::PropertyDefinition &&
             nodes.kind(n) != NodeKind::AccessorProperty && nodes.kind(n) != NodeKind::MethodDefinition &&
             nodes.kind(n) != NodeKind::Class) {
        came = n;
        n = nodes.parent(n);
      }
      NodeKind k = nodes.kind(n);
      // For `class A { x = super.y }` the walk arrives through the field's value and accepts it.
      // For `class A { [super.y] = 1 }` it arrives through the key, so the search continues in the
      // code around A.
      if ((k == NodeKind::PropertyDefinition || k == NodeKind::AccessorProperty) &&
          item_as<FieldDefinition>(b, n)->value.node == nodes.item(came)) {
        if (call) outside_constructor();
        return;
      }
      const ClassId* outer = b.classes.enclosing_class(*in_question);
      in_question = outer ? std::optional<ClassId>(*outer) : std::nullopt;
    }
  }
  // Reached when no method, field or static block claimed the `super`; the message depends on
  // whether it was called.
  if (call) return outside_constructor();
  b.push_diagnostic(semantic::diagnostic_unexpected_super(s.span));
}

// ---- statements ----
void verify_statement(SemanticBuildState& b, NodeKind kind, const Node& n) {
  switch (kind) {
    case NodeKind::IfStatement: {
      // Sloppy code may have a function declaration as an `if` branch, so only strict code is
      // examined.
      if (!b.strict()) return;
      auto& i = static_cast<const IfStatement&>(n);
      for (Statement branch : {i.consequent, i.alternate}) {
        // The engine's parse holds such a function in a block of its own
        // span (a written block has its braces).
        if (branch && branch.tag == stmt_tag::BlockStatement) {
          auto* block = branch.as<BlockStatement>();
          // For `if (a) function f() {}` the block and the function have equal spans, so the
          // function is unwrapped and reported. In `if (a) { function f() {} }` the braces make
          // the block's span wider, and it is left alone.
          if (block->body.size == 1 && block->body[0].tag == stmt_tag::FunctionDeclaration &&
              block->body[0].node->span == block->span) {
            branch = block->body[0];
          }
        }
        if (branch && branch.tag == stmt_tag::FunctionDeclaration) {
          b.push_diagnostic(diagnostic_function_declaration_strict(branch.node->span));
        }
      }
      return;
    }
    case NodeKind::DoWhileStatement:
      return verify_statement_body(b, static_cast<const DoWhileStatement&>(n).body);
    case NodeKind::WhileStatement:
      return verify_statement_body(b, static_cast<const WhileStatement&>(n).body);
    case NodeKind::ForStatement:
      return verify_statement_body(b, static_cast<const ForStatement&>(n).body);
    case NodeKind::ForInStatement:
    case NodeKind::ForOfStatement: {
      bool in = kind == NodeKind::ForInStatement;
      ForInOfLeft left = in ? static_cast<const ForInStatement&>(n).left : static_cast<const ForOfStatement&>(n).left;
      verify_statement_body(b, in ? static_cast<const ForInStatement&>(n).body
                                  : static_cast<const ForOfStatement&>(n).body);
      // Only `for await` is affected; a plain `for`-`of` is allowed in a static block.
      if (!in && static_cast<const ForOfStatement&>(n).is_await && in_static_block(b, b.current_scope)) {
        b.push_diagnostic(diagnostic_for_await_in_static_block(n.span));
      }
      if (!left || left.tag != target_tag::ForInOfVariable) return;
      auto& d = *left.as<VariableDeclaration>();
      // More than one declarator, as in `for (let a, b of c)`, is reported first; the else keeps
      // an initializer in the same head from adding a second message.
      if (d.declarations.size > 1) {
        b.push_diagnostic(diagnostic_for_head_multiple_declarations(in ? "in" : "of", d.span));
      } else if (d.declarations.size == 1 && d.declarations[0].init) {
        // Sloppy `for (var a = 0 in b)` is kept legal for old scripts. With `let`, a pattern,
        // strict code or `of`, the initializer is an error.
        bool legacy_var = in && !b.strict() && d.kind == VariableDeclarationKind::Var &&
                          d.declarations[0].id.tag == misc_tag::BindingIdentifier;
        if (!legacy_var) b.push_diagnostic(diagnostic_for_head_initializer(in ? "for-in" : "for-of", d.span));
      }
      return;
    }
    case NodeKind::SwitchStatement: {
      const CaseClause* first = nullptr;
      for (const CaseClause& c : static_cast<const SwitchStatement&>(n).cases) {
        // A clause without a test is the `default`. The second one is reported together with the
        // first, and the scan ends there.
        if (c.test) continue;
        if (!first) {
          first = &c;
          continue;
        }
        return b.push_diagnostic(diagnostic_duplicate_default_clause(first->span, c.span));
      }
      return;
    }
    case NodeKind::WithStatement:
      verify_statement_body(b, static_cast<const WithStatement&>(n).body);
      // Independent of the body check, so a strict `with` whose body is a function declaration
      // gets two diagnostics.
      if (b.strict()) b.push_diagnostic(diagnostic_with_statement(prefix(n.span, 4)));
      return;
    default:
      return;
  }
}

void verify_jump(SemanticBuildState& b, NodeKind kind, const Node& statement, const LabelIdentifier* label) {
  bool is_break = kind == NodeKind::BreakStatement;
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId) {
    NodeKind k = b.nodes.kind(n);
    if (!label) {
      // An unlabeled `continue` passes over a `switch` to the loop around it, whereas `break` ends
      // at either.
      if (is_loop(k) || (is_break && k == NodeKind::SwitchStatement)) return true;
      if (is_jump_boundary(k) || k == NodeKind::Program) {
        b.push_diagnostic(is_break ? diagnostic_illegal_break(statement.span)
                                   : diagnostic_illegal_continue(statement.span));
        return true;
      }
      return false;
    }
    if (k == NodeKind::LabeledStatement) {
      auto* l = item_as<LabelledStatement>(b, n);
      if (l->label.name != label->name) return false;
      // `continue` must name a loop. A label whose body is another label passes too, which admits
      // `a: b: for (;;) continue a;`.
      if (!is_break && !is_loop_statement(l->body.tag) && l->body.tag != stmt_tag::LabelledStatement) {
        b.push_diagnostic(diagnostic_continue_non_iteration_label(l->label.span, label->span));
      }
      return true;
    }
    // Tested after the label case, so a label inside the same function is found before the
    // boundary is reached. A boundary met first makes outer labels unreachable.
    if (is_jump_boundary(k)) {
      b.push_diagnostic(diagnostic_jump_across_function(label->span));
      return true;
    }
    if (k == NodeKind::Program) {
      // The enclosing labels are collected only on this failing path, to suggest a similar name.
      b.push_diagnostic(diagnostic_undefined_label(suggest_similar_name(label->name, b.collect_enclosing_labels()),
                                                   label->span));
      return true;
    }
    return false;
  });
}

void verify_labeled_statement(SemanticBuildState& b, const LabelledStatement& l) {
  // Only labels around this one conflict: `a: a: ;` is reported, while two statements labeled `a`
  // side by side are not. A function or static block starts a fresh set of labels.
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId) {
    NodeKind k = b.nodes.kind(n);
    if (is_jump_boundary(k)) return true;
    if (k != NodeKind::LabeledStatement) return false;
    auto* outer = item_as<LabelledStatement>(b, n);
    if (outer->label.name != l.label.name) return false;
    b.push_diagnostic(diagnostic_label_redeclaration(l.label.name, outer->label.span, l.label.span));
    return true;
  });
  if (!l.body || l.body.tag != stmt_tag::FunctionDeclaration) return;
  Span span = l.body.node->span;
  if (b.strict()) return b.push_diagnostic(diagnostic_function_declaration_strict(span));
  // Skips the chain of labels and lets the first other ancestor decide. `if (x) a: b: function f()
  // {}` is reported, but with braces around the labeled function the block is met first and it
  // passes.
  walk_ancestors(b.nodes, b.current_node, [&](NodeId n, NodeId) {
    NodeKind k = b.nodes.kind(n);
    if (k == NodeKind::LabeledStatement) return false;
    if (is_loop(k) || k == NodeKind::IfStatement || k == NodeKind::WithStatement) {
      b.push_diagnostic(diagnostic_function_declaration_sloppy(span));
    }
    return true;
  });
}

void verify_using_declaration(SemanticBuildState& b, const VariableDeclaration& d) {
  if (d.kind != VariableDeclarationKind::Using && d.kind != VariableDeclarationKind::AwaitUsing) return;
  // Tests the flags of the current scope itself, so a `using` inside a block of a script is
  // accepted.
  if (!b.module && (b.scoping.scope_flags(b.current_scope) & scope_bits::ProgramScope)) {
    b.push_diagnostic(diagnostic_using_at_script_top_level(d.span));
  }
  // Plain `using` is allowed in a static block; only the awaiting form is reported.
  if (d.kind == VariableDeclarationKind::AwaitUsing && in_static_block(b, b.current_scope)) {
    b.push_diagnostic(diagnostic_await_using_in_static_block(d.span));
  }
}

// ---- modules ----
void verify_module_declaration(SemanticBuildState& b, NodeKind kind, const Node& n) {
  std::string_view statement = kind == NodeKind::ImportDeclaration ? "import statement" : "export statement";
  Span keyword = prefix(n.span, 6);
  // In a script the syntax is wrong wherever it stands, so the position is not examined as well.
  if (!b.module) return b.push_diagnostic(diagnostic_module_syntax_in_script(statement, keyword));
  // Top level means that the declaration's parent is the program node, which has index 0. An
  // `import` inside a block has the block as its parent and is reported.
  if (b.nodes.parent(b.current_node).index() != 0) {
    b.push_diagnostic(diagnostic_module_syntax_not_top_level(statement, keyword));
  }
}

}  // namespace kelvo::azu::semantic::checker
