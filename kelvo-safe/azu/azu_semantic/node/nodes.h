// The node table: one record per recorded syntax-tree node, in the order the
// walk entered them, with its parent and the node bits current at the time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"

namespace kelvo::azu::semantic {

// Codes of recorded nodes; the compiler tests them, so they never change.
enum class NodeKind : uint8_t {
  Program = 0, IdentifierName = 1, IdentifierReference = 2, BindingIdentifier = 3, LabelIdentifier = 4,
  ThisExpression = 5, ArrayExpression = 6, Elision = 7, ObjectExpression = 8, ObjectLiteralProperty = 9,
  TemplateLiteral = 10, TaggedTemplateExpression = 11, TemplateElement = 12, ComputedMemberAccess = 13,
  DottedMemberAccess = 14, PrivateMemberAccess = 15, CallExpression = 16, NewExpression = 17, MetaProperty = 18,
  SpreadElement = 19, UpdateExpression = 20, UnaryExpression = 21, BinaryExpression = 22, PrivateNameInTest = 23,
  LogicalExpression = 24, ConditionalExpression = 25, AssignmentExpression = 26, ArrayDestructuringTarget = 27,
  ObjectDestructuringTarget = 28, DestructuringTargetRest = 29, TargetWithDefault = 30,
  ShorthandTargetProperty = 31, KeyedTargetProperty = 32, SequenceExpression = 33, Super = 34,
  AwaitExpression = 35, ChainExpression = 36, ParenthesizedExpression = 37, Directive = 38, Hashbang = 39,
  BlockStatement = 40, VariableDeclaration = 41, VariableDeclarator = 42, EmptyStatement = 43,
  ExpressionStatement = 44, IfStatement = 45, DoWhileStatement = 46, WhileStatement = 47, ForStatement = 48,
  ForInStatement = 49, ForOfStatement = 50, ContinueStatement = 51, BreakStatement = 52, ReturnStatement = 53,
  WithStatement = 54, SwitchStatement = 55, SwitchCase = 56, LabeledStatement = 57, ThrowStatement = 58,
  TryStatement = 59, CatchClause = 60, CatchParameter = 61, DebuggerStatement = 62, AssignmentPattern = 63,
  ObjectPattern = 64, BindingProperty = 65, ArrayPattern = 66, BindingRestElement = 67, Function = 68,
  FormalParameters = 69, FormalParameter = 70, RestParameter = 71, FunctionBody = 72,
  ArrowFunctionExpression = 73, YieldExpression = 74, Class = 75, ClassBody = 76, MethodDefinition = 77,
  PropertyDefinition = 78, PrivateIdentifier = 79, StaticBlock = 80, AccessorProperty = 81,
  ImportExpression = 82, ImportDeclaration = 83, ImportSpecifier = 84, ImportDefaultSpecifier = 85,
  ImportNamespaceSpecifier = 86, WithClause = 87, ImportAttribute = 88, ExportNamedDeclaration = 89,
  ExportDefaultDeclaration = 90, ExportAllDeclaration = 91, ExportSpecifier = 92, IntrinsicCall = 93,
  BooleanLiteral = 94, NullLiteral = 95, NumericLiteral = 96, StringLiteral = 97, BigIntLiteral = 98,
  RegExpLiteral = 99, Decorator = 181,
};
std::string_view node_kind_name(NodeKind kind);

namespace node_bits {
enum : uint8_t { InClass = 0x2, HasYield = 0x4, InExportSpecifier = 0x8 };
}

// One record per node: the node's address in its low 48 bits with the kind
// and the node bits above them (user-space addresses fit in 48 bits on every
// target the engine runs on; `add` checks), then its scope and parent, so
// that a node takes 16 bytes rather than a pointer, a scope, two bytes and a
// parent column's 20.
struct NodeRecord {
  static constexpr unsigned kKindShift = 48;
  static constexpr unsigned kBitsShift = 56;
  static constexpr uint64_t kAddressMask = (uint64_t{1} << kKindShift) - 1;
  uint64_t word = 0;
  ScopeId scope;
  NodeId parent;

  const Node* item() const { return reinterpret_cast<const Node*>(static_cast<uintptr_t>(word & kAddressMask)); }
  NodeKind kind() const { return static_cast<NodeKind>(static_cast<uint8_t>(word >> kKindShift)); }
  uint8_t bits() const { return static_cast<uint8_t>(word >> kBitsShift); }
};
static_assert(sizeof(NodeRecord) == 16);

struct NodeTable {
  std::vector<NodeRecord> records;

  uint32_t size() const { return static_cast<uint32_t>(records.size()); }
  // Appends a node; fatal when the index would be u32::MAX.
  NodeId add(NodeKind kind, const Node* item, ScopeId scope, NodeId parent, uint8_t node_bits);
  void reserve(uint32_t more);

  NodeKind kind(NodeId id) const { return records[id.index()].kind(); }
  const Node* item(NodeId id) const { return records[id.index()].item(); }
  ScopeId scope(NodeId id) const { return records[id.index()].scope; }
  // Node 0 is its own parent, so ancestor walks stop there.
  NodeId parent(NodeId id) const { return records[id.index()].parent; }
  uint8_t node_bits(NodeId id) const { return records[id.index()].bits(); }
  void add_node_bits(NodeId id, uint8_t more) {
    records[id.index()].word |= uint64_t{more} << NodeRecord::kBitsShift;
  }
};

}  // namespace kelvo::azu::semantic
