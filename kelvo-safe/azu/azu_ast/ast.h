// The syntax tree of a script or module.
//
// Every node starts with its span and node id (the `Node` base) so that a
// pointer to any node can be read as a `Node*`. Nodes live in the node arena
// of the caller's allocation context and are trivially destructible; texts
// are views into the source or the string arena. Sum types are (tag, node)
// pairs whose tag numbers are fixed, so a value moves between sum types that
// share a numbering by keeping both. An absent optional child has a null node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "kelvo-safe/azu/azu_index/index.h"
#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu {

// The base that Sum::as casts from. The kind is not stored here: a bare Node* does not tell what
// it points to, so the tag beside it must travel with it.
struct Node {
  Span span;
  NodeId node_id = kUnsetNodeId;
};

// A frozen list in the node arena.
template <class T>
struct List {
  // The list does not own its elements: copies share them and nothing here frees them. In a
  // default list begin() and end() are both null, so a range loop runs zero times.
  T* data = nullptr;
  uint32_t size = 0;
  T* begin() const { return data; }
  T* end() const { return data + size; }
  // There is no bounds check, so i must be below size. The const covers the list and not its
  // elements, which can be changed through it.
  T& operator[](uint32_t i) const { return data[i]; }
  bool empty() const { return size == 0; }
};

// A list that can also be absent (absent differs from empty).
template <class T>
struct OptList {
  List<T> list;
  // Test this before reading `list`, which is just as empty when the child is absent.
  bool present = false;
};

// K is not used inside the struct. It makes each sum type distinct, so a Statement cannot be
// passed where an Expression is wanted without an explicit retag, though both have the same
// layout.
template <class K>
struct Sum {
  // No tag enum below uses 0xFF. Presence is decided by `node` alone, so test the value as a bool
  // before switching on its tag.
  uint8_t tag = 0xFF;
  Node* node = nullptr;
  explicit operator bool() const { return node != nullptr; }
  template <class T>
  T* as() const {
    // The cast is unchecked: the caller must have matched the tag to T first, reading it in the
    // numbering of this sum type. A null node stays null.
    return static_cast<T*>(node);
  }
};

// These marker types only need a declaration, because Sum does not use its K.
struct ExpressionK;
struct StatementK;
struct AssignmentTargetK;
struct SimpleAssignmentTargetK;
struct AssignmentElementK;
struct AssignmentPropertyK;
struct ArrayElementK;
struct ArgumentK;
struct ChainElementK;
struct ObjectMemberK;
struct PropertyNameK;
struct ForInitK;
struct ForInOfLeftK;
struct ExportDefaultValueK;
struct ModuleExportNameK;
struct ImportBindingK;
struct AttributeKeyK;
struct BindingPatternK;
struct ClassElementK;
using Expression = Sum<ExpressionK>;
using Statement = Sum<StatementK>;
using Declaration = Sum<StatementK>;  // tags 32 to 40 of Statement
using AssignmentTarget = Sum<AssignmentTargetK>;
using SimpleAssignmentTarget = Sum<SimpleAssignmentTargetK>;
using AssignmentElement = Sum<AssignmentElementK>;
using AssignmentProperty = Sum<AssignmentPropertyK>;
using ArrayElement = Sum<ArrayElementK>;
using Argument = Sum<ArgumentK>;
using ChainElement = Sum<ChainElementK>;
using ObjectMember = Sum<ObjectMemberK>;
using PropertyName = Sum<PropertyNameK>;
using ForInit = Sum<ForInitK>;
using ForInOfLeft = Sum<ForInOfLeftK>;
using ExportDefaultValue = Sum<ExportDefaultValueK>;
using ModuleExportName = Sum<ModuleExportNameK>;
using ImportBinding = Sum<ImportBindingK>;
using AttributeKey = Sum<AttributeKeyK>;
using BindingPattern = Sum<BindingPatternK>;
using ClassElement = Sum<ClassElementK>;

// Moves a value between sum types that share a numbering.
template <class To, class From>
constexpr To retag(From from) {
  // The tag is copied untranslated, so this is right only for kinds with the same number on both
  // sides. A static member is 49 as an expression and as an assignment target, but an identifier
  // is 7 in the first and 0 in the second and needs its tag set by hand.
  return To{from.tag, from.node};
}

namespace expr_tag {
// The enum is unscoped, so its names compare directly with the uint8_t tag. Numbers from 64 up are
// reused: 64 is a spread in an Argument and an identifier key in a PropertyName, so a tag means
// nothing without its sum type.
enum : uint8_t {
  BooleanLiteral = 0,
  NullLiteral = 1,
  NumericLiteral = 2,
  BigIntLiteral = 3,
  RegularExpressionLiteral = 4,
  StringLiteral = 5,
  TemplateLiteral = 6,
  IdentifierReference = 7,
  MetaProperty = 8,
  Super = 9,
  ArrayLiteral = 10,
  ArrowFunction = 11,
  AssignmentExpression = 12,
  AwaitExpression = 13,
  BinaryExpression = 14,
  CallExpression = 15,
  OptionalExpression = 16,
  ClassExpression = 17,
  ConditionalExpression = 18,
  FunctionExpression = 19,
  ImportCall = 20,
  LogicalExpression = 21,
  NewExpression = 22,
  ObjectLiteral = 23,
  ParenthesizedExpression = 24,
  SequenceExpression = 25,
  TaggedTemplate = 26,
  ThisExpression = 27,
  UnaryExpression = 28,
  UpdateExpression = 29,
  YieldExpression = 30,
  PrivateInExpression = 31,
  // 32 to 39: reserved for refused syntax.
  ComputedMemberExpression = 48,
  StaticMemberExpression = 49,
  PrivateMemberExpression = 50,
  // Extra tags of the sum types that extend the expression numbering.
  SpreadElement = 64,  // ArrayElement, Argument
  Elision = 65,        // ArrayElement
  // A PropertyName with a lower tag holds an expression in the ordinary numbering, such as a
  // string or number key.
  PropertyIdentifier = 64,  // PropertyName: IdentifierName
  PropertyPrivate = 65,     // PropertyName: PrivateIdentifier
  ForInitVariable = 64,     // ForInit: VariableDeclaration
  DefaultFunction = 64,     // ExportDefaultValue
  DefaultClass = 65,
  DefaultInterface = 66,
};
// The range test needs the three member kinds to stay consecutive, 48 to 50. Assignment targets
// and chain elements use the same three numbers, so their tags can be tested here too.
inline constexpr bool is_member(uint8_t t) { return t >= ComputedMemberExpression && t <= PrivateMemberExpression; }
}  // namespace expr_tag

namespace stmt_tag {
// Plain statements run from 0, declarations from 32 and module items from 64. The Declaration
// alias relies on the middle block: it is the same type as Statement, so the compiler does not
// stop a tag from outside that block.
enum : uint8_t {
  BlockStatement = 0,
  BreakStatement = 1,
  ContinueStatement = 2,
  DebuggerStatement = 3,
  DoWhileStatement = 4,
  EmptyStatement = 5,
  ExpressionStatement = 6,
  ForInStatement = 7,
  ForOfStatement = 8,
  ForStatement = 9,
  IfStatement = 10,
  LabelledStatement = 11,
  ReturnStatement = 12,
  SwitchStatement = 13,
  ThrowStatement = 14,
  TryStatement = 15,
  WhileStatement = 16,
  WithStatement = 17,
  VariableDeclaration = 32,
  FunctionDeclaration = 33,
  ClassDeclaration = 34,
  InterfaceDeclaration = 36,  // 35 to 40: type-syntax declarations
  ImportDeclaration = 64,
  ExportAllDeclaration = 65,
  ExportDefaultDeclaration = 66,
  ExportNamedDeclaration = 67,
  // 68, 69: reserved
};
}  // namespace stmt_tag

namespace target_tag {
// Calls and member kinds keep their expression numbers, so they move over with retag. Identifiers
// and patterns have numbers of their own; an array literal (10) read again as a pattern (8) also
// needs a different node type.
enum : uint8_t {
  IdentifierReference = 0,
  CallExpression = 15,       // a call as the target of sloppy code: it runs, then throws
  ArrayAssignmentPattern = 8,
  ObjectAssignmentPattern = 9,
  ComputedMemberExpression = 48,
  StaticMemberExpression = 49,
  PrivateMemberExpression = 50,
  // 16 is shared by two sum types: in an AssignmentElement it is a target with a default, in a
  // ForInOfLeft a variable declaration.
  WithInitializer = 16,      // AssignmentElement
  ForInOfVariable = 16,      // ForInOfLeft: VariableDeclaration
  PropertyShorthand = 0,     // AssignmentProperty
  PropertyKeyed = 1,
};
}  // namespace target_tag

namespace misc_tag {
// Each group restarts at 0 for its own sum type, so equal values here are unrelated kinds.
enum : uint8_t {
  // A call is 15 in the expression numbering and 0 here, so moving one between Expression and
  // ChainElement means changing its tag, while the member kinds keep theirs.
  ChainCall = 0,  // ChainElement: CallExpression (48 to 50: member kinds)
  ObjectProperty = 0,  // ObjectMember
  ObjectSpread = 1,
  ExportIdentifierName = 0,  // ModuleExportName
  ExportIdentifierReference = 1,
  ExportString = 2,
  ImportSpecifier = 0,  // ImportBinding
  ImportDefault = 1,
  ImportNamespace = 2,
  AttributeIdentifier = 0,  // AttributeKey
  AttributeString = 1,
  BindingIdentifier = 0,  // BindingPattern
  ObjectBindingPattern = 1,
  ArrayBindingPattern = 2,
  DefaultedBinding = 3,
  ClassStaticBlock = 0,  // ClassElement
  MethodDefinition = 1,
  FieldDefinition = 2,
  AutoAccessorDefinition = 3,
};
}  // namespace misc_tag

// ---- operators ----
enum class BinaryOperator : uint8_t {
  // The short-circuiting operators are kept out, in LogicalOperator, because their right side may
  // not be evaluated.
  Equality, Inequality, StrictEquality, StrictInequality, LessThan, LessEqualThan, GreaterThan,
  GreaterEqualThan, Addition, Subtraction, Multiplication, Division, Remainder, Exponential,
  ShiftLeft, ShiftRight, ShiftRightZeroFill, BitwiseOR, BitwiseXOR, BitwiseAnd, In, Instanceof,
};
// From Addition to BitwiseAnd the order matches BinaryOperator, but the numbers are 7 lower:
// Addition is 1 here and 8 there, so a plain cast between the two picks the wrong operator. The
// last three assign only when the left value calls for it: `a ||= b` leaves a truthy a alone.
enum class AssignmentOperator : uint8_t {
  Assign, Addition, Subtraction, Multiplication, Division, Remainder, Exponential, ShiftLeft,
  ShiftRight, ShiftRightZeroFill, BitwiseOR, BitwiseXOR, BitwiseAnd, LogicalOr, LogicalAnd,
  LogicalNullish,
};
enum class LogicalOperator : uint8_t { Or, And, Coalesce };
enum class UnaryOperator : uint8_t { UnaryPlus, UnaryNegation, LogicalNot, BitwiseNot, Typeof, Void, Delete };
enum class UpdateOperator : uint8_t { Increment, Decrement };
enum class NumberBase : uint8_t { Float, Decimal, Binary, Octal, Hex };
// The numbering differs from NumberBase, which has Float first: Decimal is 0 here and 1 there.
enum class BigIntBase : uint8_t { Decimal, Binary, Octal, Hex };

std::string_view binary_operator_text(BinaryOperator op);
std::string_view assignment_operator_text(AssignmentOperator op);
std::string_view logical_operator_text(LogicalOperator op);
std::string_view unary_operator_text(UnaryOperator op);
std::string_view update_operator_text(UpdateOperator op);

// RegExpFlags bits.
namespace regexp_flag {
// One bit for each flag, combined with or: `gi` is 1 + 2 = 3. The eight flags fill the uint8_t, so
// another would need a wider type wherever flags are held.
enum : uint8_t { G = 1, I = 2, M = 4, S = 8, U = 16, Y = 32, D = 64, V = 128 };
}

// ---- comments ----
enum class CommentKind : uint8_t { LineComment, BlockOneLine, BlockMultiline };
enum class CommentPosition : uint8_t { Leading, Trailing };
enum class CommentAnnotation : uint8_t {
  Plain, License, DocBlock, DocBlockLicense, PureCall, PureUnattached, SideEffectFree, WebpackHint,
  ViteHint, CoverageHint,
};
namespace comment_newlines {
// These are bits, so 3 means a newline on both sides.
enum : uint8_t { Leading = 1, Trailing = 2 };
}

// This is not a Node: it has no node id, cannot go in a Sum and is absent from the list of kinds
// at the end.
struct Comment {
  Span span;
  uint32_t attached_to = 0;
  CommentKind kind = CommentKind::LineComment;
  CommentPosition position = CommentPosition::Trailing;
  uint8_t newlines = 0;
  CommentAnnotation content = CommentAnnotation::Plain;
};

// ---- identifier records ----
struct IdentifierName : Node {
  std::string_view name;
};
// A use of a variable, hence the reference id; BindingIdentifier declares one and has a symbol id.
// Property names and labels are neither, so their records carry only the text.
struct IdentifierReference : Node {
  ReferenceId reference_id;
  std::string_view name;
};
struct BindingIdentifier : Node {
  SymbolId symbol_id;
  std::string_view name;
};
struct LabelIdentifier : Node {
  std::string_view name;
};
struct PrivateIdentifier : Node {
  std::string_view name;  // without '#'
};

// ---- literals ----
struct BooleanLiteral : Node {
  bool value = false;
};
struct NullLiteral : Node {};
struct NumericLiteral : Node {
  NumberBase base = NumberBase::Decimal;
  double value = 0;
  std::string_view raw;
};
struct BigIntLiteral : Node {
  BigIntBase base = BigIntBase::Decimal;
  // The digits are decimal whatever the base: `0x1Fn` has base Hex, value 31 and raw `0x1Fn`.
  std::string_view value;  // decimal digits
  std::string_view raw;    // as written, with the n
};
struct RegularExpressionLiteral : Node {
  // An or of regexp_flag bits.
  uint8_t flags = 0;
  std::string_view pattern;
  std::string_view raw;
};
struct StringLiteral : Node {
  // When set, the value is in the escape form that decode_lone_surrogate_text reads, since UTF-8
  // cannot express half a surrogate pair. Check it before using the value as plain text.
  bool lone_surrogates = false;
  std::string_view value;
  // An optional view is still trivially destructible, as the checks at the end demand; a
  // std::string here would fail them.
  std::optional<std::string_view> raw;
};
struct TemplateElement : Node {
  bool tail = false;
  bool lone_surrogates = false;
  std::string_view raw;
  // In a tagged template an invalid escape is allowed and leaves the piece with no cooked text,
  // which differs from an empty one.
  std::optional<std::string_view> cooked;
};
struct TemplateLiteral : Node {
  // There is one more quasi than there are expressions, with empty texts filling the gaps: `${x}`
  // has two empty quasis around one expression.
  List<TemplateElement> quasis;
  List<Expression> expressions;
};

// ---- program-level records ----
struct HashbangComment : Node {
  std::string_view value;
};
struct Directive : Node {
  StringLiteral expression;
  // The raw text matters because an escape disqualifies a directive: 'use\x20strict' has the value
  // `use strict` but does not turn strict mode on.
  std::string_view directive;  // raw text between the quotes
};

// ---- expressions ----
struct MetaProperty : Node {
  // For `new.target` the two names are `new` and `target`; for `import.meta` they are `import` and
  // `meta`.
  IdentifierName meta;
  IdentifierName property;
};
struct Super : Node {};
struct ThisExpression : Node {};
// A hole in an array literal is a real node with its own tag, whereas a hole in an array pattern
// is a null node.
struct Elision : Node {};
struct SpreadElement : Node {
  Expression argument;
};
struct ArrayLiteral : Node {
  List<ArrayElement> elements;
};
struct PropertyDefinition : Node {
  uint8_t kind = 0;  // 0 plain, 1 getter, 2 setter
  bool method = false;
  bool shorthand = false;
  // The key's tag alone does not tell the forms apart: `{ ["__proto__"]: v }` defines a property
  // of that name, while `{ "__proto__": v }` sets the prototype.
  bool computed = false;
  PropertyName key;
  Expression value;
};
struct ObjectLiteral : Node {
  List<ObjectMember> properties;
};
struct AssignmentExpression : Node {
  // Array and object patterns on the left are valid only with Assign; the grammar gives compound
  // operators a simple target.
  AssignmentOperator op = AssignmentOperator::Assign;
  AssignmentTarget left;
  Expression right;
};
struct AwaitExpression : Node {
  Expression argument;
};
// Left-associative chains nest in `left`: `a + b + c` is (a + b) + c, so a recursive walk goes as
// deep as the chain is long.
struct BinaryExpression : Node {
  BinaryOperator op = BinaryOperator::Equality;
  Expression left;
  Expression right;
};
struct LogicalExpression : Node {
  LogicalOperator op = LogicalOperator::Or;
  Expression left;
  Expression right;
};
struct CallExpression : Node {
  bool optional = false;
  bool pure = false;
  Expression callee;
  List<Argument> arguments;
};
struct NewExpression : Node {
  bool pure = false;
  Expression callee;
  List<Argument> arguments;
};
// Marks where a chain ends. In `a?.b.c` the inner member has `optional` set, the outer one does
// not, and a nullish a makes the whole wrapped chain undefined. In `(a?.b).c` the access to c lies
// outside the wrapper and still runs.
struct OptionalExpression : Node {
  ChainElement expression;
};
struct ConditionalExpression : Node {
  Expression test;
  Expression consequent;
  Expression alternate;
};
struct ImportCall : Node {
  Expression source;
  Expression options;
  // A plain call is the value 2 here, while ImportDeclaration has an optional phase with no value
  // for plain.
  uint8_t phase = 2;  // 0 source, 1 defer, 2 plain
};
// Parentheses stay in the tree, so code that looks for a kind by its tag must step through this
// node. They can change meaning, as when they end an optional chain.
struct ParenthesizedExpression : Node {
  Expression expression;
};
struct SequenceExpression : Node {
  List<Expression> expressions;
};
struct TaggedTemplate : Node {
  Expression tag;
  TemplateLiteral quasi;
};
struct UnaryExpression : Node {
  UnaryOperator op = UnaryOperator::UnaryPlus;
  Expression argument;
};
struct UpdateExpression : Node {
  UpdateOperator op = UpdateOperator::Increment;
  // `++x` gives the new value, `x++` the old one converted to a number.
  bool prefix = false;
  SimpleAssignmentTarget argument;
};
struct YieldExpression : Node {
  // Set for `yield*`, whose argument is mandatory; a bare `yield` has a null argument.
  bool delegate = false;
  Expression argument;
};
// Represents `#x in obj`. The left side is a name and not an expression, so BinaryExpression could
// not hold it.
struct PrivateInExpression : Node {
  PrivateIdentifier left;
  Expression right;
};
struct ComputedMemberExpression : Node {
  bool optional = false;
  Expression object;
  Expression expression;
};
struct StaticMemberExpression : Node {
  bool optional = false;
  Expression object;
  IdentifierName property;
};
struct PrivateMemberExpression : Node {
  bool optional = false;
  Expression object;
  PrivateIdentifier field;
};

// ---- assignment targets ----
struct AssignmentRestElement : Node {
  AssignmentTarget target;
};
struct ArrayAssignmentPattern : Node {
  // `[a, , b = 1] = v` has three elements: an identifier (tag 0), a null node and a target with a
  // default (tag 16). Test the node before the tag.
  List<AssignmentElement> elements;  // null node for a hole
  AssignmentRestElement* rest = nullptr;
};
struct ObjectAssignmentPattern : Node {
  List<AssignmentProperty> properties;
  AssignmentRestElement* rest = nullptr;
};
struct AssignmentTargetWithInitializer : Node {
  AssignmentTarget target;
  Expression init;
};
struct AssignmentPropertyShorthand : Node {
  IdentifierReference target;
  // The default of `{a = 1}`, with a null node for a plain `{a}`. The target's name is also the
  // property that is read.
  Expression init;
};
struct AssignmentPropertyKeyed : Node {
  bool computed = false;
  PropertyName key;
  // There is no init field here: for `{k: t = 1}` the default is inside this element, as an
  // AssignmentTargetWithInitializer.
  AssignmentElement target;
};

// ---- functions, parameters, binding patterns ----
struct Decorator : Node {
  Expression expression;
};
struct BindingRestElement : Node {
  BindingPattern argument;
};
struct BindingProperty : Node {
  bool shorthand = false;
  bool computed = false;
  PropertyName key;
  // A default sits inside the value: `let {a = 1} = o` has a DefaultedBinding here, even in
  // shorthand form.
  BindingPattern value;
};
struct ObjectBindingPattern : Node {
  List<BindingProperty> properties;
  BindingRestElement* rest = nullptr;
};
struct ArrayBindingPattern : Node {
  List<BindingPattern> elements;  // null node for a hole
  BindingRestElement* rest = nullptr;
};
// Used for defaults inside patterns; a FormalParameter also has an initializer field of its own.
struct DefaultedBinding : Node {
  BindingPattern left;
  Expression right;
};
struct FormalParameter : Node {
  uint8_t accessibility = 0;  // type-syntax place: 0 none
  bool readonly = false;
  bool is_override = false;
  List<Decorator> decorators;
  BindingPattern pattern;
  Expression initializer;
};
struct FunctionRestParameter : Node {
  List<Decorator> decorators;
  BindingRestElement rest;
};
// The language accepts duplicate names only in a plain FormalParameter list that is simple and in
// sloppy code; unique and arrow lists refuse them.
enum class FormalParameterKind : uint8_t { FormalParameter, UniqueFormalParameters, ArrowFormalParameters, Signature };
struct FormalParameters : Node {
  FormalParameterKind kind = FormalParameterKind::FormalParameter;
  // Set by a parse that met the function's body as already known (a
  // function compiled apart, inside the one being compiled): the items and
  // the rest are left out, and `leading` says how many items came before
  // the first initialiser or pattern with a default.
  bool left_out = false;
  // This is the function's `length`, which cannot be counted from `items` once they are left out:
  // `(a, b = 1, c)` gives 1. It holds at most 65535.
  uint16_t leading = 0;
  List<FormalParameter> items;
  FunctionRestParameter* rest = nullptr;
};
struct FunctionBody : Node {
  // The node arena's region holding the body's nodes (0: the arena's own).
  uint32_t region = 0;
  // Directives are kept apart from statements, so a walk of the statements alone misses `"use
  // strict"`.
  List<Directive> directives;
  List<Statement> statements;
};
enum class FunctionForm : uint8_t { Declaration, Expression };
struct Function : Node {
  FunctionForm kind = FunctionForm::Declaration;
  bool generator = false;
  bool is_async = false;
  bool pure = false;
  // Empty for an anonymous function, such as `export default function () {}`.
  std::optional<BindingIdentifier> id;
  FormalParameters* params = nullptr;
  FunctionBody* body = nullptr;
  ScopeId scope_id;
  bool parenthesized = false;
  bool declare = false;
};
struct ArrowFunction : Node {
  // Set for `x => x`. There is no separate field for the expression, so check this flag before
  // treating the body as a block: the expression's value is returned, while a block without a
  // return gives undefined.
  bool expression = false;
  bool is_async = false;
  FormalParameters* params = nullptr;
  FunctionBody* body = nullptr;
  ScopeId scope_id;
  bool pure = false;
  bool parenthesized = false;
};

// ---- classes ----
struct ClassBody : Node {
  List<ClassElement> body;
};
enum class ClassKind : uint8_t { Declaration, Expression };
struct Class : Node {
  ClassKind kind = ClassKind::Declaration;
  List<Decorator> decorators;
  std::optional<BindingIdentifier> id;
  // A null node means no `extends`. `extends null` is different: it has a NullLiteral node, and
  // the prototype object then inherits from nothing.
  Expression super_class;
  ClassBody* body = nullptr;
  ScopeId scope_id;
  bool is_abstract = false;
  bool declare = false;
  bool has_super_type_arguments = false;
};
struct ClassStaticBlock : Node {
  // The block is a scope for `var` as well, so its variables do not reach the code around the
  // class.
  ScopeId scope_id;
  List<Statement> body;
};
// The name alone does not make a constructor: `static constructor() {}` and `["constructor"]() {}`
// are ordinary methods.
enum class MethodKind : uint8_t { Constructor, Method, Get, Set };
// Modifier places that JavaScript input can fill without a diagnostic.
struct MemberModifiers {
  uint8_t accessibility = 0;  // 0 none, 1 private, 2 protected, 3 public
  bool is_abstract = false;
  bool is_override = false;
  bool readonly = false;
  bool declare = false;
  bool optional = false;
  bool definite = false;
};
struct MethodDefinition : Node {
  MethodKind kind = MethodKind::Method;
  bool computed = false;
  bool is_static = false;
  List<Decorator> decorators;
  PropertyName key;
  Function* value = nullptr;
  MemberModifiers modifiers;
};
struct FieldDefinition : Node {
  bool computed = false;
  bool is_static = false;
  List<Decorator> decorators;
  PropertyName key;
  // A null node for `x;`, which still defines the property, as undefined.
  Expression value;
  MemberModifiers modifiers;
};
// Has the fields of FieldDefinition and can be handled as one, but needs its own tag because
// `accessor x = 1` makes a getter and setter pair over hidden storage.
struct AutoAccessorDefinition : FieldDefinition {};

// ---- statements ----
struct BlockStatement : Node {
  ScopeId scope_id;
  List<Statement> body;
};
struct BreakStatement : Node {
  // Without a label, `break` leaves the nearest loop or switch; `continue` ignores a switch and
  // goes to the nearest loop.
  std::optional<LabelIdentifier> label;
};
struct ContinueStatement : Node {
  std::optional<LabelIdentifier> label;
};
struct DebuggerStatement : Node {};
struct EmptyStatement : Node {};
struct DoWhileStatement : Node {
  Statement body;
  Expression test;
};
struct ExpressionStatement : Node {
  Expression expression;
};
struct ForInStatement : Node {
  ScopeId scope_id;
  // Either a variable declaration (tag 16) or an assignment target that is written on each
  // iteration.
  ForInOfLeft left;
  Expression right;
  Statement body;
};
struct ForOfStatement : Node {
  ScopeId scope_id;
  bool is_await = false;
  ForInOfLeft left;
  Expression right;
  Statement body;
};
struct ForStatement : Node {
  ScopeId scope_id;
  ForInit init;
  // Any of the three heads may be a null node, as in `for (;;)`; a missing test counts as true.
  Expression test;
  Expression update;
  Statement body;
};
struct IfStatement : Node {
  Expression test;
  Statement consequent;
  // An `else if` is an IfStatement nested here, so a long ladder becomes a deep tree. Null without
  // an `else`.
  Statement alternate;
};
struct LabelledStatement : Node {
  LabelIdentifier label;
  Statement body;
};
struct ReturnStatement : Node {
  Expression argument;
};
struct CaseClause : Node {
  // A null node marks `default`, which may stand anywhere among the cases: it is chosen only after
  // every other test has failed, yet falls through in source order.
  Expression test;
  List<Statement> consequent;
};
struct SwitchStatement : Node {
  // One scope serves all the cases, so a `let` in one clause is visible, though perhaps
  // uninitialised, in the next.
  ScopeId scope_id;
  Expression discriminant;
  List<CaseClause> cases;
};
struct ThrowStatement : Node {
  Expression argument;
};
struct CatchParameter : Node {
  BindingPattern pattern;
};
struct CatchClause : Node {
  ScopeId scope_id;
  // Empty for `catch {`, which binds nothing.
  std::optional<CatchParameter> param;
  BlockStatement* body = nullptr;
};
struct TryStatement : Node {
  BlockStatement* block = nullptr;
  // The handler or the finalizer may be null, but the grammar requires at least one of them.
  CatchClause* handler = nullptr;
  BlockStatement* finalizer = nullptr;
};
struct WhileStatement : Node {
  Expression test;
  Statement body;
};
struct WithStatement : Node {
  // Names in the body are looked up on the object first, at run time, so they cannot be fully
  // resolved from the scopes alone.
  ScopeId scope_id;
  Expression object;
  Statement body;
};
enum class VariableDeclarationKind : uint8_t { Var, Let, Const, Using, AwaitUsing };
struct VariableDeclarator : Node {
  // Repeats the kind held by the enclosing VariableDeclaration, so a declarator can be handled
  // alone; the two must agree.
  VariableDeclarationKind kind = VariableDeclarationKind::Var;
  bool definite = false;
  BindingPattern id;
  // When null, `let x;` stores undefined, while `var x;` leaves the value the variable already
  // has.
  Expression init;
};
struct VariableDeclaration : Node {
  VariableDeclarationKind kind = VariableDeclarationKind::Var;
  List<VariableDeclarator> declarations;
  bool declare = false;
};

// ---- module items ----
struct ImportAttribute : Node {
  AttributeKey key;
  StringLiteral value;
};
struct WithClause : Node {
  uint8_t keyword = 0;  // 0 with, 1 assert
  List<ImportAttribute> entries;
};
struct ImportSpecifier : Node {
  ModuleExportName imported;
  // For `import {a as b}` the imported name is a and the local one b; `import {a}` gives both the
  // same name.
  BindingIdentifier local;
};
struct ImportedDefaultBinding : Node {
  BindingIdentifier local;
};
struct NameSpaceImport : Node {
  BindingIdentifier local;
};
struct ImportDeclaration : Node {
  // `import {} from "m"` has an empty list that is present, `import "m"` has none.
  OptList<ImportBinding> specifiers;
  StringLiteral source;
  std::optional<uint8_t> phase;  // 0 source, 1 defer
  WithClause* with_clause = nullptr;
};
struct ExportAllDeclaration : Node {
  ModuleExportName exported;  // null node when absent
  StringLiteral source;
  WithClause* with_clause = nullptr;
};
struct ExportDefaultDeclaration : Node {
  ExportDefaultValue declaration;
};
struct ExportSpecifier : Node {
  // Without a `from`, this names a binding of this module; with one, it names an export of the
  // source module and must not be resolved here.
  ModuleExportName local;
  ModuleExportName exported;
};
struct ExportNamedDeclaration : Node {
  // `export const x = 1` fills this and leaves the specifiers empty; `export {x}` leaves it null.
  Declaration declaration;
  List<ExportSpecifier> specifiers;
  std::optional<StringLiteral> source;
  WithClause* with_clause = nullptr;
};

// ---- the root ----
struct AstProgram : Node {
  ScopeId scope_id;
  uint8_t source_type[4] = {0, 0, 0, 8};  // dialect, goal, markup, extension hint
  // Texts across the tree may point into this same buffer, so it has to outlive the nodes.
  std::string_view source_text;
  List<Comment> comments;
  std::optional<HashbangComment> hashbang;
  List<Directive> directives;
  List<Statement> body;
};

// Every node kind (used for compile-time checks).
#define AZU_AST_NODE_KINDS(X)                                                                      \
  X(IdentifierName) X(IdentifierReference) X(BindingIdentifier) X(LabelIdentifier)                 \
  X(PrivateIdentifier) X(BooleanLiteral) X(NullLiteral) X(NumericLiteral) X(BigIntLiteral)         \
  X(RegularExpressionLiteral) X(StringLiteral) X(TemplateElement) X(TemplateLiteral)               \
  X(HashbangComment) X(Directive) X(MetaProperty) X(Super) X(ThisExpression) X(Elision)            \
  X(SpreadElement) X(ArrayLiteral) X(PropertyDefinition) X(ObjectLiteral) X(AssignmentExpression)  \
  X(AwaitExpression) X(BinaryExpression) X(LogicalExpression) X(CallExpression) X(NewExpression)   \
  X(OptionalExpression) X(ConditionalExpression) X(ImportCall) X(ParenthesizedExpression)          \
  X(SequenceExpression) X(TaggedTemplate) X(UnaryExpression) X(UpdateExpression)                   \
  X(YieldExpression) X(PrivateInExpression) X(ComputedMemberExpression)                            \
  X(StaticMemberExpression) X(PrivateMemberExpression) X(AssignmentRestElement)                    \
  X(ArrayAssignmentPattern) X(ObjectAssignmentPattern) X(AssignmentTargetWithInitializer)          \
  X(AssignmentPropertyShorthand) X(AssignmentPropertyKeyed) X(Decorator) X(BindingRestElement)     \
  X(BindingProperty) X(ObjectBindingPattern) X(ArrayBindingPattern) X(DefaultedBinding)            \
  X(FormalParameter) X(FunctionRestParameter) X(FormalParameters) X(FunctionBody) X(Function)      \
  X(ArrowFunction) X(ClassBody) X(Class) X(ClassStaticBlock) X(MethodDefinition)                   \
  X(FieldDefinition) X(AutoAccessorDefinition) X(BlockStatement) X(BreakStatement)                 \
  X(ContinueStatement) X(DebuggerStatement) X(EmptyStatement) X(DoWhileStatement)                  \
  X(ExpressionStatement) X(ForInStatement) X(ForOfStatement) X(ForStatement) X(IfStatement)        \
  X(LabelledStatement) X(ReturnStatement) X(CaseClause) X(SwitchStatement) X(ThrowStatement)       \
  X(CatchParameter) X(CatchClause) X(TryStatement) X(WhileStatement) X(WithStatement)              \
  X(VariableDeclarator) X(VariableDeclaration) X(ImportAttribute) X(WithClause)                    \
  X(ImportSpecifier) X(ImportedDefaultBinding) X(NameSpaceImport) X(ImportDeclaration)             \
  X(ExportAllDeclaration) X(ExportDefaultDeclaration) X(ExportSpecifier)                           \
  X(ExportNamedDeclaration) X(AstProgram)

// Arena memory is given back by chunk without running destructors, so a member that owns heap
// memory would leak; the first check rejects such a kind at compile time.
#define AZU_CHECK_KIND(K)                                                     \
  static_assert(std::is_trivially_destructible_v<K>, #K " must be trivially destructible"); \
  static_assert(std::is_base_of_v<Node, K>, #K " must start with Node");
// A new node kind must be added to the list above, or neither check covers it.
AZU_AST_NODE_KINDS(AZU_CHECK_KIND)
#undef AZU_CHECK_KIND

// ---- helpers other subsystems call ----

// A text of at most 8 ASCII bytes held inline.
struct InlineString {
  // Eight characters leave no room for a terminator, so read the text through view(). The eight
  // regexp flags just fit.
  char data[8] = {};
  uint8_t len = 0;
  void push(char c);
  // The view points into this object and dangles once it is gone, so keep the InlineString in a
  // variable while using it.
  std::string_view view() const { return {data, len}; }
};

bool directives_contain_use_strict(const List<Directive>& directives);
bool function_body_has_use_strict(const FunctionBody* body);
// The name a key stands for when it is known without running code.
std::optional<std::string> parser_property_key_static_name(PropertyName key);
// The key alone does not say whether it was computed, shorthand or a method name. Those forms do
// not set the prototype, so the caller has to rule them out from the property's flags.
bool is_proto_key(PropertyName key);
InlineString regexp_flags_text(uint8_t flags);
// Shortest positional decimal form of a number ("inf" for infinity).
std::string number_to_positional_text(double value);

// Lone-surrogate escape form of cooked texts: U+FFFD followed by four
// lower-case hex digits stands for one UTF-16 code unit.
std::u16string decode_lone_surrogate_text(std::string_view text);

}  // namespace kelvo::azu
