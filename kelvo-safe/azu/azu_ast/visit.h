// The per-kind child walk of the syntax tree.
//
// `visit_node(sum, f)` calls `f(node)` with the concrete node behind a tagged
// value (nothing for an absent child); `for_each_child(node, f)` calls `f` on
// every child node of a node in source order, absent children skipped. `f`
// is called with `const T&` of the concrete kinds only, so a generic callable
// (a struct with a template call operator) recurses over the whole tree:
//
//   struct Walk { template <class T> void operator()(const T& n) { ...; for_each_child(n, *this); } };
//
// Every kind of AZU_AST_NODE_KINDS has a `for_each_child` overload; the check
// at the end of this file fails to compile when one is missing.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"

namespace kelvo::azu {

namespace visit_detail {

// Hands the node to `f` as its concrete type. The cast is unchecked, so the caller must have
// picked T from the tag that belongs to this node; a wrong pairing is undefined behaviour. `f` is
// taken by reference and passed on that way through the whole walk, so a visitor can gather state
// in its own members. Whatever `f` returns is dropped, which means a visitor cannot end the walk
// through a return value.
template <class T, class F>
void call(const Node* n, F& f) {
  f(*static_cast<const T*>(n));
}

// The expression numbering, shared by every sum type that extends it.
template <class F>
void expression(uint8_t tag, const Node* n, F& f) {
  // The tag is a plain uint8_t, so the compiler does not warn about a missing case, and the check
  // at the end of the file covers child walks, not this switch. A new expression kind needs its
  // case added here by hand, otherwise its nodes are silently passed over by every sum type that
  // falls back to this function.
  switch (tag) {
    case expr_tag::BooleanLiteral: return call<BooleanLiteral>(n, f);
    case expr_tag::NullLiteral: return call<NullLiteral>(n, f);
    case expr_tag::NumericLiteral: return call<NumericLiteral>(n, f);
    case expr_tag::BigIntLiteral: return call<BigIntLiteral>(n, f);
    case expr_tag::RegularExpressionLiteral: return call<RegularExpressionLiteral>(n, f);
    case expr_tag::StringLiteral: return call<StringLiteral>(n, f);
    case expr_tag::TemplateLiteral: return call<TemplateLiteral>(n, f);
    case expr_tag::IdentifierReference: return call<IdentifierReference>(n, f);
    case expr_tag::MetaProperty: return call<MetaProperty>(n, f);
    case expr_tag::Super: return call<Super>(n, f);
    case expr_tag::ArrayLiteral: return call<ArrayLiteral>(n, f);
    case expr_tag::ArrowFunction: return call<ArrowFunction>(n, f);
    case expr_tag::AssignmentExpression: return call<AssignmentExpression>(n, f);
    case expr_tag::AwaitExpression: return call<AwaitExpression>(n, f);
    case expr_tag::BinaryExpression: return call<BinaryExpression>(n, f);
    case expr_tag::CallExpression: return call<CallExpression>(n, f);
    case expr_tag::OptionalExpression: return call<OptionalExpression>(n, f);
    // Class expressions and class declarations share one node type, as do function expressions and
    // declarations. A visitor that must tell them apart cannot do so by the type it is called
    // with.
    case expr_tag::ClassExpression: return call<Class>(n, f);
    case expr_tag::ConditionalExpression: return call<ConditionalExpression>(n, f);
    case expr_tag::FunctionExpression: return call<Function>(n, f);
    case expr_tag::ImportCall: return call<ImportCall>(n, f);
    case expr_tag::LogicalExpression: return call<LogicalExpression>(n, f);
    case expr_tag::NewExpression: return call<NewExpression>(n, f);
    case expr_tag::ObjectLiteral: return call<ObjectLiteral>(n, f);
    case expr_tag::ParenthesizedExpression: return call<ParenthesizedExpression>(n, f);
    case expr_tag::SequenceExpression: return call<SequenceExpression>(n, f);
    case expr_tag::TaggedTemplate: return call<TaggedTemplate>(n, f);
    case expr_tag::ThisExpression: return call<ThisExpression>(n, f);
    case expr_tag::UnaryExpression: return call<UnaryExpression>(n, f);
    case expr_tag::UpdateExpression: return call<UpdateExpression>(n, f);
    case expr_tag::YieldExpression: return call<YieldExpression>(n, f);
    case expr_tag::PrivateInExpression: return call<PrivateInExpression>(n, f);
    case expr_tag::ComputedMemberExpression: return call<ComputedMemberExpression>(n, f);
    case expr_tag::StaticMemberExpression: return call<StaticMemberExpression>(n, f);
    case expr_tag::PrivateMemberExpression: return call<PrivateMemberExpression>(n, f);
    default: return;  // refused syntax never reaches a tree
  }
}

// The assignment-target numbering. An identifier target keeps the expression
// tag it was parsed with.
template <class F>
void target(uint8_t tag, const Node* n, F& f) {
  switch (tag) {
    // Both numberings of an identifier lead to the same node type. The two labels have to stay
    // different numbers, since a switch rejects duplicate cases.
    case target_tag::IdentifierReference:
    case expr_tag::IdentifierReference: return call<IdentifierReference>(n, f);
    case target_tag::CallExpression: return call<CallExpression>(n, f);
    case target_tag::ArrayAssignmentPattern: return call<ArrayAssignmentPattern>(n, f);
    case target_tag::ObjectAssignmentPattern: return call<ObjectAssignmentPattern>(n, f);
    case target_tag::ComputedMemberExpression: return call<ComputedMemberExpression>(n, f);
    case target_tag::StaticMemberExpression: return call<StaticMemberExpression>(n, f);
    case target_tag::PrivateMemberExpression: return call<PrivateMemberExpression>(n, f);
    // Tags that only one sum type adds, such as WithInitializer or ForInOfVariable, have no case
    // here. The overloads for those sums must catch them before calling this function, or the
    // child would be skipped without notice.
    default: return;
  }
}

}  // namespace visit_detail

// ---- concrete node behind a tagged value ----
template <class F>
void visit_node(Expression s, F&& f) {
  // An absent value is tested first because the dispatch would otherwise cast and dereference its
  // node. `f` is called at most once, on the node itself; going deeper is left to `f`, through
  // for_each_child.
  if (s) visit_detail::expression(s.tag, s.node, f);
}
template <class F>
void visit_node(Statement s, F&& f) {
  if (!s) return;
  const Node* n = s.node;
  // Statement tags form a numbering of their own, so they are never passed to the expression
  // switch. An expression used as a statement arrives as an ExpressionStatement, and its
  // expression is reached through that node's child walk.
  switch (s.tag) {
    case stmt_tag::BlockStatement: return visit_detail::call<BlockStatement>(n, f);
    case stmt_tag::BreakStatement: return visit_detail::call<BreakStatement>(n, f);
    case stmt_tag::ContinueStatement: return visit_detail::call<ContinueStatement>(n, f);
    case stmt_tag::DebuggerStatement: return visit_detail::call<DebuggerStatement>(n, f);
    case stmt_tag::DoWhileStatement: return visit_detail::call<DoWhileStatement>(n, f);
    case stmt_tag::EmptyStatement: return visit_detail::call<EmptyStatement>(n, f);
    case stmt_tag::ExpressionStatement: return visit_detail::call<ExpressionStatement>(n, f);
    case stmt_tag::ForInStatement: return visit_detail::call<ForInStatement>(n, f);
    case stmt_tag::ForOfStatement: return visit_detail::call<ForOfStatement>(n, f);
    case stmt_tag::ForStatement: return visit_detail::call<ForStatement>(n, f);
    case stmt_tag::IfStatement: return visit_detail::call<IfStatement>(n, f);
    case stmt_tag::LabelledStatement: return visit_detail::call<LabelledStatement>(n, f);
    case stmt_tag::ReturnStatement: return visit_detail::call<ReturnStatement>(n, f);
    case stmt_tag::SwitchStatement: return visit_detail::call<SwitchStatement>(n, f);
    case stmt_tag::ThrowStatement: return visit_detail::call<ThrowStatement>(n, f);
    case stmt_tag::TryStatement: return visit_detail::call<TryStatement>(n, f);
    case stmt_tag::WhileStatement: return visit_detail::call<WhileStatement>(n, f);
    case stmt_tag::WithStatement: return visit_detail::call<WithStatement>(n, f);
    case stmt_tag::VariableDeclaration: return visit_detail::call<VariableDeclaration>(n, f);
    // The same Function type that a function expression yields, so a visitor needs one handler for
    // both.
    case stmt_tag::FunctionDeclaration: return visit_detail::call<Function>(n, f);
    case stmt_tag::ClassDeclaration: return visit_detail::call<Class>(n, f);
    case stmt_tag::ImportDeclaration: return visit_detail::call<ImportDeclaration>(n, f);
    case stmt_tag::ExportAllDeclaration: return visit_detail::call<ExportAllDeclaration>(n, f);
    case stmt_tag::ExportDefaultDeclaration: return visit_detail::call<ExportDefaultDeclaration>(n, f);
    case stmt_tag::ExportNamedDeclaration: return visit_detail::call<ExportNamedDeclaration>(n, f);
    default: return;  // type-syntax statements never reach a tree
  }
}
template <class F>
void visit_node(AssignmentTarget s, F&& f) {
  // Destructuring patterns and simple targets share the target numbering, so this overload and the
  // next one use the same switch.
  if (s) visit_detail::target(s.tag, s.node, f);
}
template <class F>
void visit_node(SimpleAssignmentTarget s, F&& f) {
  if (s) visit_detail::target(s.tag, s.node, f);
}
template <class F>
void visit_node(AssignmentElement s, F&& f) {
  if (!s) return;
  // Must come before the general switch, which has no case for this tag. In `[a = 1] = b` the
  // element yields one AssignmentTargetWithInitializer; the target `a` and the value `1` are then
  // its children.
  if (s.tag == target_tag::WithInitializer) return visit_detail::call<AssignmentTargetWithInitializer>(s.node, f);
  visit_detail::target(s.tag, s.node, f);
}
template <class F>
void visit_node(AssignmentProperty s, F&& f) {
  if (!s) return;
  // Only the shorthand tag is tested and any other present value is cast to the keyed form. A
  // third kind of property would need its own test here, or it would be read as the wrong type.
  if (s.tag == target_tag::PropertyShorthand) return visit_detail::call<AssignmentPropertyShorthand>(s.node, f);
  visit_detail::call<AssignmentPropertyKeyed>(s.node, f);
}
template <class F>
void visit_node(ArrayElement s, F&& f) {
  if (!s) return;
  // Spread and elision are additions to the expression numbering and are sorted out first. The
  // array `[a, , ...b]` gives `f` an IdentifierReference, an Elision and a SpreadElement, so a
  // hole is reported as a node and a visitor that counts elements sees all three.
  if (s.tag == expr_tag::SpreadElement) return visit_detail::call<SpreadElement>(s.node, f);
  if (s.tag == expr_tag::Elision) return visit_detail::call<Elision>(s.node, f);
  visit_detail::expression(s.tag, s.node, f);
}
template <class F>
void visit_node(Argument s, F&& f) {
  if (!s) return;
  // Unlike an array element, an argument has no elision case, since a call cannot leave an
  // argument out between commas.
  if (s.tag == expr_tag::SpreadElement) return visit_detail::call<SpreadElement>(s.node, f);
  visit_detail::expression(s.tag, s.node, f);
}
template <class F>
void visit_node(ChainElement s, F&& f) {
  if (!s) return;
  // A call inside an optional chain has a tag from the misc numbering. It must be tested before
  // the fallback, which would look the number up among the expression tags.
  if (s.tag == misc_tag::ChainCall) return visit_detail::call<CallExpression>(s.node, f);
  visit_detail::expression(s.tag, s.node, f);
}
template <class F>
void visit_node(ObjectMember s, F&& f) {
  if (!s) return;
  // A spread is the only member with a tag of its own here; everything else present is cast to
  // PropertyDefinition.
  if (s.tag == misc_tag::ObjectSpread) return visit_detail::call<SpreadElement>(s.node, f);
  visit_detail::call<PropertyDefinition>(s.node, f);
}
template <class F>
void visit_node(PropertyName s, F&& f) {
  if (!s) return;
  // A plain name and a private name are not expressions, so they are handled first. For `{x: 1}`
  // the key gives an IdentifierName, for `{"x": 1}` a StringLiteral, and for `{[x]: 1}` an
  // IdentifierReference, which lets a visitor tell a mere name from a use of a variable.
  if (s.tag == expr_tag::PropertyIdentifier) return visit_detail::call<IdentifierName>(s.node, f);
  if (s.tag == expr_tag::PropertyPrivate) return visit_detail::call<PrivateIdentifier>(s.node, f);
  visit_detail::expression(s.tag, s.node, f);
}
template <class F>
void visit_node(ForInit s, F&& f) {
  if (!s) return;
  // `for (let i = 0;;)` gives a VariableDeclaration, while `for (i = 0;;)` goes on to the
  // expression switch and gives an AssignmentExpression.
  if (s.tag == expr_tag::ForInitVariable) return visit_detail::call<VariableDeclaration>(s.node, f);
  visit_detail::expression(s.tag, s.node, f);
}
template <class F>
void visit_node(ForInOfLeft s, F&& f) {
  if (!s) return;
  // The fallback is the target switch, not the expression switch as in ForInit: the left side of
  // for-in and for-of is assigned to, so `for ([a] of b)` has an assignment pattern there.
  if (s.tag == target_tag::ForInOfVariable) return visit_detail::call<VariableDeclaration>(s.node, f);
  visit_detail::target(s.tag, s.node, f);
}
template <class F>
void visit_node(ExportDefaultValue s, F&& f) {
  if (!s) return;
  if (s.tag == expr_tag::DefaultFunction) return visit_detail::call<Function>(s.node, f);
  if (s.tag == expr_tag::DefaultClass) return visit_detail::call<Class>(s.node, f);
  // An exported interface counts as having no child. `f` is not called even though the value is
  // present.
  if (s.tag == expr_tag::DefaultInterface) return;
  visit_detail::expression(s.tag, s.node, f);
}
template <class F>
void visit_node(ModuleExportName s, F&& f) {
  if (!s) return;
  // Names that are mere labels and names that refer to a binding arrive as different types, so a
  // visitor that resolves variables can handle IdentifierReference and ignore IdentifierName. The
  // remaining form is a string name, as in `export { a as "b c" }`.
  if (s.tag == misc_tag::ExportIdentifierName) return visit_detail::call<IdentifierName>(s.node, f);
  if (s.tag == misc_tag::ExportIdentifierReference) return visit_detail::call<IdentifierReference>(s.node, f);
  visit_detail::call<StringLiteral>(s.node, f);
}
template <class F>
void visit_node(ImportBinding s, F&& f) {
  if (!s) return;
  // One import can mix these forms: in `import d, { x } from "m"` the first binding is an
  // ImportedDefaultBinding and the second an ImportSpecifier. Any other tag is taken to be a
  // namespace import.
  if (s.tag == misc_tag::ImportSpecifier) return visit_detail::call<ImportSpecifier>(s.node, f);
  if (s.tag == misc_tag::ImportDefault) return visit_detail::call<ImportedDefaultBinding>(s.node, f);
  visit_detail::call<NameSpaceImport>(s.node, f);
}
template <class F>
void visit_node(AttributeKey s, F&& f) {
  if (!s) return;
  // `with { type: "json" }` has an identifier key; a quoted key takes the StringLiteral path.
  if (s.tag == misc_tag::AttributeIdentifier) return visit_detail::call<IdentifierName>(s.node, f);
  visit_detail::call<StringLiteral>(s.node, f);
}
template <class F>
void visit_node(BindingPattern s, F&& f) {
  if (!s) return;
  switch (s.tag) {
    case misc_tag::BindingIdentifier: return visit_detail::call<BindingIdentifier>(s.node, f);
    case misc_tag::ObjectBindingPattern: return visit_detail::call<ObjectBindingPattern>(s.node, f);
    case misc_tag::ArrayBindingPattern: return visit_detail::call<ArrayBindingPattern>(s.node, f);
    // The default branch stands for DefaultedBinding, so any unknown tag would be cast to it. In
    // `[a = 1]` as a binding the element arrives here as one node, and `a` and `1` follow as its
    // left and right children.
    default: return visit_detail::call<DefaultedBinding>(s.node, f);
  }
}
template <class F>
void visit_node(ClassElement s, F&& f) {
  if (!s) return;
  switch (s.tag) {
    case misc_tag::ClassStaticBlock: return visit_detail::call<ClassStaticBlock>(s.node, f);
    case misc_tag::MethodDefinition: return visit_detail::call<MethodDefinition>(s.node, f);
    case misc_tag::FieldDefinition: return visit_detail::call<FieldDefinition>(s.node, f);
    // As with binding patterns, the last kind is reached through the default branch. A new class
    // element needs a case of its own, or it would be cast to AutoAccessorDefinition.
    default: return visit_detail::call<AutoAccessorDefinition>(s.node, f);
  }
}

namespace visit_detail {
// One child: a tagged value, a concrete node held inline, or a pointer.
template <class K, class F>
void child(Sum<K> s, F& f) {
  // Unwraps a tagged child through the visit_node overload of its sum type. A sum type used as a
  // child without such an overload fails to compile at this call.
  visit_node(s, f);
}
// For nodes stored by value in their parent. The constraint keeps this overload away from sums,
// pointers and optionals, which have to be unwrapped or tested for absence before `f` may see
// them.
template <class T, class F>
  requires std::is_base_of_v<Node, T>
void child(const T& n, F& f) {
  f(n);
}
template <class T, class F>
void child(const T* n, F& f) {
  // A null pointer is how an absent child looks here, for example a function without a body, and
  // it is skipped.
  if (n) f(*n);
}
template <class T, class F>
void child(const std::optional<T>& n, F& f) {
  // The content goes straight to `f`, so T has to be a concrete node; an optional sum would hand
  // `f` a tagged value instead of a node.
  if (n) f(*n);
}
// Each item goes through `child`, so absent entries in a list are skipped like absent fields and
// `f` cannot learn their positions. The `child` overloads have to stay above this template: the
// node types live in the outer namespace, so argument-dependent lookup would not find an overload
// declared further down.
template <class T, class F>
void children(const List<T>& list, F& f) {
  for (const T& item : list) child(item, f);
}
}  // namespace visit_detail

// ---- children of every kind, in source order ----
#define AZU_VISIT_LEAF(K) \
  template <class F>      \
  void for_each_child(const K&, F&&) {}
// A leaf still needs its empty overload, because a generic visitor calls for_each_child on every
// node it gets, whatever its kind.
AZU_VISIT_LEAF(IdentifierName)
AZU_VISIT_LEAF(IdentifierReference)
AZU_VISIT_LEAF(BindingIdentifier)
AZU_VISIT_LEAF(LabelIdentifier)
AZU_VISIT_LEAF(PrivateIdentifier)
AZU_VISIT_LEAF(BooleanLiteral)
AZU_VISIT_LEAF(NullLiteral)
AZU_VISIT_LEAF(NumericLiteral)
AZU_VISIT_LEAF(BigIntLiteral)
AZU_VISIT_LEAF(RegularExpressionLiteral)
AZU_VISIT_LEAF(StringLiteral)
AZU_VISIT_LEAF(TemplateElement)
AZU_VISIT_LEAF(HashbangComment)
AZU_VISIT_LEAF(Super)
AZU_VISIT_LEAF(ThisExpression)
AZU_VISIT_LEAF(Elision)
AZU_VISIT_LEAF(DebuggerStatement)
AZU_VISIT_LEAF(EmptyStatement)
#undef AZU_VISIT_LEAF

// Children listed in order, each a tagged value, inline node, pointer,
// optional node or list.
#define AZU_VISIT(K, ...)                                  \
  template <class F>                                       \
  void for_each_child(const K& n, F&& f) {                 \
    [[maybe_unused]] auto one = [&](const auto& c) {       \
      if constexpr (requires { c.begin(); c.size; }) {     \
        visit_detail::children(c, f);                      \
      } else {                                             \
        visit_detail::child(c, f);                         \
      }                                                    \
    };                                                     \
    (void)n;                                               \
    __VA_ARGS__;                                           \
  }
#define AZU_C(field) one(n.field)

template <class F>
void for_each_child(const TemplateLiteral& n, F&& f) {
  // Text parts and substitutions interleave: quasi, expression, quasi, ...
  for (uint32_t i = 0; i < n.quasis.size; ++i) {
    // For `a${x}b${y}c` there are three text parts and two expressions, and `f` gets a, x, b, y,
    // c. Text parts are concrete nodes and go to `f` directly, while expressions are tagged and
    // need visit_node.
    f(n.quasis[i]);
    // A template has one text part more than it has expressions, so the last round finds no
    // expression to visit.
    if (i < n.expressions.size) visit_node(n.expressions[i], f);
  }
}
// The entries of each line expand to calls of `one` joined by the comma operator, which runs them
// from left to right, so the written order is the visiting order. For `a + 1` the BinaryExpression
// line calls `f` with the IdentifierReference and then the NumericLiteral. `one` treats a field
// with begin() and size as a list and any other as a single child. When a node type gains a child
// field, add it at its source position: a do-while loop, for instance, lists its body before its
// test.
AZU_VISIT(Directive, AZU_C(expression))
AZU_VISIT(MetaProperty, AZU_C(meta), AZU_C(property))
AZU_VISIT(SpreadElement, AZU_C(argument))
AZU_VISIT(ArrayLiteral, AZU_C(elements))
AZU_VISIT(PropertyDefinition, AZU_C(key), AZU_C(value))
AZU_VISIT(ObjectLiteral, AZU_C(properties))
AZU_VISIT(AssignmentExpression, AZU_C(left), AZU_C(right))
AZU_VISIT(AwaitExpression, AZU_C(argument))
AZU_VISIT(BinaryExpression, AZU_C(left), AZU_C(right))
AZU_VISIT(LogicalExpression, AZU_C(left), AZU_C(right))
AZU_VISIT(CallExpression, AZU_C(callee), AZU_C(arguments))
AZU_VISIT(NewExpression, AZU_C(callee), AZU_C(arguments))
AZU_VISIT(OptionalExpression, AZU_C(expression))
AZU_VISIT(ConditionalExpression, AZU_C(test), AZU_C(consequent), AZU_C(alternate))
AZU_VISIT(ImportCall, AZU_C(source), AZU_C(options))
AZU_VISIT(ParenthesizedExpression, AZU_C(expression))
AZU_VISIT(SequenceExpression, AZU_C(expressions))
AZU_VISIT(TaggedTemplate, AZU_C(tag), AZU_C(quasi))
AZU_VISIT(UnaryExpression, AZU_C(argument))
AZU_VISIT(UpdateExpression, AZU_C(argument))
AZU_VISIT(YieldExpression, AZU_C(argument))
AZU_VISIT(PrivateInExpression, AZU_C(left), AZU_C(right))
AZU_VISIT(ComputedMemberExpression, AZU_C(object), AZU_C(expression))
AZU_VISIT(StaticMemberExpression, AZU_C(object), AZU_C(property))
AZU_VISIT(PrivateMemberExpression, AZU_C(object), AZU_C(field))
AZU_VISIT(AssignmentRestElement, AZU_C(target))
AZU_VISIT(ArrayAssignmentPattern, AZU_C(elements), AZU_C(rest))
AZU_VISIT(ObjectAssignmentPattern, AZU_C(properties), AZU_C(rest))
AZU_VISIT(AssignmentTargetWithInitializer, AZU_C(target), AZU_C(init))
AZU_VISIT(AssignmentPropertyShorthand, AZU_C(target), AZU_C(init))
AZU_VISIT(AssignmentPropertyKeyed, AZU_C(key), AZU_C(target))
AZU_VISIT(Decorator, AZU_C(expression))
AZU_VISIT(BindingRestElement, AZU_C(argument))
AZU_VISIT(BindingProperty, AZU_C(key), AZU_C(value))
AZU_VISIT(ObjectBindingPattern, AZU_C(properties), AZU_C(rest))
AZU_VISIT(ArrayBindingPattern, AZU_C(elements), AZU_C(rest))
AZU_VISIT(DefaultedBinding, AZU_C(left), AZU_C(right))
AZU_VISIT(FormalParameter, AZU_C(decorators), AZU_C(pattern), AZU_C(initializer))
AZU_VISIT(FunctionRestParameter, AZU_C(decorators), AZU_C(rest))
AZU_VISIT(FormalParameters, AZU_C(items), AZU_C(rest))
AZU_VISIT(FunctionBody, AZU_C(directives), AZU_C(statements))
AZU_VISIT(Function, AZU_C(id), AZU_C(params), AZU_C(body))
AZU_VISIT(ArrowFunction, AZU_C(params), AZU_C(body))
AZU_VISIT(ClassBody, AZU_C(body))
AZU_VISIT(Class, AZU_C(decorators), AZU_C(id), AZU_C(super_class), AZU_C(body))
AZU_VISIT(ClassStaticBlock, AZU_C(body))
AZU_VISIT(MethodDefinition, AZU_C(decorators), AZU_C(key), AZU_C(value))
AZU_VISIT(FieldDefinition, AZU_C(decorators), AZU_C(key), AZU_C(value))
AZU_VISIT(AutoAccessorDefinition, AZU_C(decorators), AZU_C(key), AZU_C(value))
AZU_VISIT(BlockStatement, AZU_C(body))
AZU_VISIT(BreakStatement, AZU_C(label))
AZU_VISIT(ContinueStatement, AZU_C(label))
AZU_VISIT(DoWhileStatement, AZU_C(body), AZU_C(test))
AZU_VISIT(ExpressionStatement, AZU_C(expression))
AZU_VISIT(ForInStatement, AZU_C(left), AZU_C(right), AZU_C(body))
AZU_VISIT(ForOfStatement, AZU_C(left), AZU_C(right), AZU_C(body))
AZU_VISIT(ForStatement, AZU_C(init), AZU_C(test), AZU_C(update), AZU_C(body))
AZU_VISIT(IfStatement, AZU_C(test), AZU_C(consequent), AZU_C(alternate))
AZU_VISIT(LabelledStatement, AZU_C(label), AZU_C(body))
AZU_VISIT(ReturnStatement, AZU_C(argument))
AZU_VISIT(CaseClause, AZU_C(test), AZU_C(consequent))
AZU_VISIT(SwitchStatement, AZU_C(discriminant), AZU_C(cases))
AZU_VISIT(ThrowStatement, AZU_C(argument))
AZU_VISIT(CatchParameter, AZU_C(pattern))
AZU_VISIT(CatchClause, AZU_C(param), AZU_C(body))
AZU_VISIT(TryStatement, AZU_C(block), AZU_C(handler), AZU_C(finalizer))
AZU_VISIT(WhileStatement, AZU_C(test), AZU_C(body))
AZU_VISIT(WithStatement, AZU_C(object), AZU_C(body))
AZU_VISIT(VariableDeclarator, AZU_C(id), AZU_C(init))
AZU_VISIT(VariableDeclaration, AZU_C(declarations))
AZU_VISIT(ImportAttribute, AZU_C(key), AZU_C(value))
AZU_VISIT(WithClause, AZU_C(entries))
AZU_VISIT(ImportSpecifier, AZU_C(imported), AZU_C(local))
AZU_VISIT(ImportedDefaultBinding, AZU_C(local))
AZU_VISIT(NameSpaceImport, AZU_C(local))
AZU_VISIT(ImportDeclaration, AZU_C(specifiers.list), AZU_C(source), AZU_C(with_clause))
AZU_VISIT(ExportAllDeclaration, AZU_C(exported), AZU_C(source), AZU_C(with_clause))
AZU_VISIT(ExportDefaultDeclaration, AZU_C(declaration))
AZU_VISIT(ExportSpecifier, AZU_C(local), AZU_C(exported))
AZU_VISIT(ExportNamedDeclaration, AZU_C(declaration), AZU_C(specifiers), AZU_C(source), AZU_C(with_clause))
AZU_VISIT(AstProgram, AZU_C(hashbang), AZU_C(directives), AZU_C(body))
#undef AZU_C
#undef AZU_VISIT

// Every kind has its child walk.
namespace visit_detail {
// Accepts any node and does nothing. It only supplies a callable type for the check below, where
// the call is examined but not run.
struct Ignore {
  template <class T>
  void operator()(const T&) {}
};
// Turns the kind's name into a string, so the error message says which kind lacks its overload.
#define AZU_VISIT_CHECK(K)                                                   \
  static_assert(requires(const K& n, Ignore f) { for_each_child(n, f); }, \
                #K " has no child walk");
// Expands to one assertion per listed kind. Only the existence of a matching overload is proved:
// for_each_child returns void, so its body is not instantiated by the check, and a child field
// left out of an AZU_VISIT line goes unnoticed here.
AZU_AST_NODE_KINDS(AZU_VISIT_CHECK)
#undef AZU_VISIT_CHECK
}  // namespace visit_detail

}  // namespace kelvo::azu
