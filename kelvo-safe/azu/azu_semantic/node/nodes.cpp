/*
 * Appends syntax nodes to the node table and gives the kinds their printable names. A node's id is
 * its position in `records`, so entries are only added at the end, and a parent has to be added
 * before its children for its id to be available. Address, kind and node bits share one 64-bit
 * word, which the accessors of NodeRecord take apart again.
 */
#include "kelvo-safe/azu/azu_semantic/node/nodes.h"

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu::semantic {

// Uses the enum code as an index, so the names must stand in exactly the order of NodeKind: code
// 34 yields `Super`. The assertion below guards the number of names, not their order. Decorator,
// at 181, lies far outside the dense range and is handled apart; other codes yield `?`.
std::string_view node_kind_name(NodeKind kind) {
  static constexpr std::string_view names[] = {
      "Program", "IdentifierName", "IdentifierReference", "BindingIdentifier", "LabelIdentifier",
      "ThisExpression", "ArrayExpression", "Elision", "ObjectExpression", "ObjectLiteralProperty",
      "TemplateLiteral", "TaggedTemplateExpression", "TemplateElement", "ComputedMemberAccess",
      "DottedMemberAccess", "PrivateMemberAccess", "CallExpression", "NewExpression", "MetaProperty",
      "SpreadElement", "UpdateExpression", "UnaryExpression", "BinaryExpression", "PrivateNameInTest",
      "LogicalExpression", "ConditionalExpression", "AssignmentExpression", "ArrayDestructuringTarget",
      "ObjectDestructuringTarget", "DestructuringTargetRest", "TargetWithDefault", "ShorthandTargetProperty",
      "KeyedTargetProperty", "SequenceExpression", "Super", "AwaitExpression", "ChainExpression",
      "ParenthesizedExpression", "Directive", "Hashbang", "BlockStatement", "VariableDeclaration",
      "VariableDeclarator", "EmptyStatement", "ExpressionStatement", "IfStatement", "DoWhileStatement",
      "WhileStatement", "ForStatement", "ForInStatement", "ForOfStatement", "ContinueStatement",
      "BreakStatement", "ReturnStatement", "WithStatement", "SwitchStatement", "SwitchCase",
      "LabeledStatement", "ThrowStatement", "TryStatement", "CatchClause", "CatchParameter",
      "DebuggerStatement", "AssignmentPattern", "ObjectPattern", "BindingProperty", "ArrayPattern",
      "BindingRestElement", "Function", "FormalParameters", "FormalParameter", "RestParameter", "FunctionBody",
      "ArrowFunctionExpression", "YieldExpression", "Class", "ClassBody", "MethodDefinition",
      "PropertyDefinition", "PrivateIdentifier", "StaticBlock", "AccessorProperty", "ImportExpression",
      "ImportDeclaration", "ImportSpecifier", "ImportDefaultSpecifier", "ImportNamespaceSpecifier",
      "WithClause", "ImportAttribute", "ExportNamedDeclaration", "ExportDefaultDeclaration",
      "ExportAllDeclaration", "ExportSpecifier", "IntrinsicCall", "BooleanLiteral", "NullLiteral",
      "NumericLiteral", "StringLiteral", "BigIntLiteral", "RegExpLiteral"};
  static_assert(std::size(names) == 100);
  auto code = static_cast<uint8_t>(kind);
  if (code < std::size(names)) return names[code];
  return kind == NodeKind::Decorator ? "Decorator" : "?";
}

NodeId NodeTable::add(NodeKind kind, const Node* item, ScopeId scope, NodeId parent, uint8_t node_bits) {
  // Ids are 32-bit with one value reserved for `no id`, so the largest usable index is UINT32_MAX
  // - 1.
  if (records.size() >= UINT32_MAX) kelvo::fatal("NonMaxU32 cannot hold u32::MAX");
  NodeId id = NodeId::from_index(static_cast<uint32_t>(records.size()));
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item));
  // An address with higher bits set would run into the kind and bits fields and corrupt both, so
  // this is checked before packing rather than masked away.
  if ((address & ~NodeRecord::kAddressMask) != 0) kelvo::fatal("a syntax node's address needs more than 48 bits");
  // Kind and bits are widened to 64 bits before the shift, as shifting a narrower integer by 48 or
  // 56 would be undefined. A MethodDefinition (77, 0x4d) with InClass (0x2) puts 0x024d in the top
  // 16 bits above the address.
  records.push_back({address | uint64_t{static_cast<uint8_t>(kind)} << NodeRecord::kKindShift |
                         uint64_t{node_bits} << NodeRecord::kBitsShift,
                     scope, parent});
  return id;
}

// `more` counts nodes beyond those already present. This only saves reallocations; the index limit
// is still enforced by add.
void NodeTable::reserve(uint32_t more) {
  records.reserve(records.size() + more);
}

}  // namespace kelvo::azu::semantic
