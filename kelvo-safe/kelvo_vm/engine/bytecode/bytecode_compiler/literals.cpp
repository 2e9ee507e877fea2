/*
 * Compiles array and object literals to bytecode and emits the instructions that define methods.
 * Each literal has a fast form, where the values are pushed in source order and one instruction
 * builds the result, and a general form, which creates the object first and adds members one at a
 * time. Both forms leave the finished object as the result value. Everything held on the stack
 * while a nested expression compiles is recorded in the context, so each exit path has to forget
 * exactly what it recorded. Once a part is known to throw, compilation of the literal stops and
 * the caller gets always_throws.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/literals.h"

#include <algorithm>
#include <optional>

#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;

namespace {

// Bounds the stack form's element count and also clamps the ArrayCreate operand. It is the largest
// value 16 bits can hold.
constexpr std::uint32_t kMaxStackElements = 65535;

bool is_expression_element(const azu::ArrayElement& e) {
  return e.tag != tag::SpreadElement && e.tag != tag::Elision;
}

// Spreads and holes have no single value, so callers must sort them out first. Reaching here with
// one is fatal.
bool array_element_value(const azu::ArrayElement& e, CompileContext& ctx) {
  if (!is_expression_element(e)) fatal_unreachable();
  return compile_expression_value(azu::retag<azu::Expression>(e), ctx);
}

// Requires a non-empty list of plain expressions, at most kMaxStackElements long. For `[a, b, c]`
// three values are pushed and ArrayFromStack gets 3.
ExpressionResult compile_array_from_stack(const azu::ArrayLiteral& node, CompileContext& ctx) {
  std::uint32_t pushed = 0;
  for (const azu::ArrayElement& e : node.elements) {
    // When element 2 of `[a, f, c]` cannot complete, only the one value already pushed is
    // forgotten and `c` is not compiled.
    if (!array_element_value(e, ctx)) {
      while (pushed-- > 0) forget_stack_value(ctx);
      return ExpressionResult::always_throws();
    }
    push_result_value(ctx);
    ++pushed;
  }
  // ArrayFromStack takes the values itself, so only the compile-time record of them is dropped
  // here.
  for (std::uint32_t i = 0; i < pushed; ++i) forget_stack_value(ctx);
  emit_instruction_with_index(ctx, Op::ArrayFromStack, pushed);
  return ExpressionResult::value();
}

}  // namespace

ExpressionResult compile_array_expression(const azu::ArrayLiteral& node, CompileContext& ctx) {
  const azu::List<azu::ArrayElement>& elements = node.elements;
  bool all_expressions = std::all_of(elements.begin(), elements.end(), is_expression_element);
  // all_of is true for an empty list, so `[]` needs the explicit test to reach ArrayCreate. `[1, ,
  // 2]` also goes there, because a hole is not an expression.
  if (!elements.empty() && elements.size <= kMaxStackElements && all_expressions) {
    return compile_array_from_stack(node, ctx);
  }
  // The operand counts source elements, not final length: `[...s, 1]` gives 2 however many values
  // `s` yields, and longer lists are clamped. The instructions below append the elements one by
  // one.
  emit_instruction_with_index(ctx, Op::ArrayCreate, std::min<std::uint32_t>(elements.size, kMaxStackElements));
  if (elements.empty()) return ExpressionResult::value();
  // The array stays on the stack while elements compile, since each element's value passes through
  // the result.
  push_result_value(ctx);
  // Holes and the six literal kinds cannot throw while the array is on the
  // stack; any other element can.
  bool may_throw = std::any_of(elements.begin(), elements.end(), [](const azu::ArrayElement& e) {
    if (e.tag == tag::Elision) return false;
    return e.tag == tag::SpreadElement || !is_literal_expression(azu::retag<azu::Expression>(e));
  });
  std::optional<std::uint32_t> handler;
  if (may_throw) handler = enter_exception_handler(ctx);
  JumpList iterator_handlers;
  // Stopping early must not return at once: the handler entered above still has to be left and its
  // jump bound.
  bool throws = false;
  for (const azu::ArrayElement& e : elements) {
    if (e.tag == tag::Elision) {
      emit_instruction(ctx, Op::ArrayElision);
    } else if (e.tag == tag::SpreadElement) {
      if (!compile_expression_value(e.as<azu::SpreadElement>()->argument, ctx)) {
        throws = true;
        break;
      }
      // Each spread loop hands back a jump for failures of its own iterator. They are collected
      // and share one landing place below.
      iterator_handlers.push_back(emit_spread_loop(ctx, [&] { emit_instruction(ctx, Op::ArrayPush); }));
    } else {
      if (!array_element_value(e, ctx)) {
        throws = true;
        break;
      }
      emit_instruction(ctx, Op::ArrayPush);
    }
  }
  if (handler) {
    exit_exception_handler(ctx);
    std::optional<std::uint32_t> end;
    // The normal path has to jump over the error code. If an element cannot complete there is no
    // normal path, so no jump is emitted.
    if (!throws) end = emit_jump(ctx, Op::Jump);
    if (!iterator_handlers.empty()) {
      // A failing spread iterator lands here with the array's handler still installed. That
      // handler is dropped first, so the Throw below is not caught by it; the iterator is popped,
      // and control falls into the common rethrow.
      bind_jump_list(ctx, iterator_handlers);
      emit_instruction(ctx, Op::PopExceptionJumpTarget);
      emit_instruction(ctx, Op::IteratorPop);
    }
    bind_jump_here(ctx, *handler);
    emit_instruction(ctx, Op::UpdateEmpty);
    emit_instruction(ctx, Op::Throw);
    if (end) bind_jump_here(ctx, *end);
  }
  if (throws) {
    forget_stack_value(ctx);
    return ExpressionResult::always_throws();
  }
  pop_stack_into_result(ctx);
  return ExpressionResult::value();
}

namespace {

namespace misc = azu::misc_tag;

constexpr std::string_view kProtoName = "__proto__";

const azu::PropertyDefinition* plain_property(const azu::ObjectMember& m) {
  return m.tag == misc::ObjectProperty ? m.as<azu::PropertyDefinition>() : nullptr;
}

// Covers only unquoted, uncomputed keys. `"a"` and `[a]` give nothing here and are handled by the
// callers.
std::optional<std::string_view> static_name(const azu::PropertyDefinition& p) {
  if (p.computed || p.key.tag != tag::PropertyIdentifier) return std::nullopt;
  return p.key.as<azu::IdentifierName>()->name;
}

// `__proto__: v` written with a static name, not shorthand: sets the
// prototype (or, in the shape form, picks it) instead of defining a key.
bool is_proto_setter(const azu::PropertyDefinition& p) {
  return p.kind == 0 && !p.method && !p.shorthand && static_name(p) == kProtoName;
}

bool is_void_expression(const azu::Expression& e) {
  return e.tag == tag::UnaryExpression && e.as<azu::UnaryExpression>()->op == azu::UnaryOperator::Void;
}

// The identifier `undefined` that no declaration in the program binds: the
// global's non-writable binding, so it reads as the undefined value.
bool is_global_undefined(const azu::Expression& e, const CompileContext& ctx) {
  if (e.tag != tag::IdentifierReference) return false;
  const auto* id = e.as<azu::IdentifierReference>();
  if (id->name != "undefined") return false;
  if (ctx.tables == nullptr || !id->reference_id.has()) return true;
  return !ctx.tables->scoping.reference(id->reference_id).symbol.has();
}

// The key text of a property the shape form can hold: a static name, or a
// quoted key (`{"name": v}`, as generated code writes them) whose text is
// neither "__proto__" (which sets the prototype) nor an integer's canonical
// text (an integer key, kept in key order ahead of the names), nor one with
// lone surrogates.
std::optional<std::string_view> shape_key_text(const azu::PropertyDefinition& p) {
  if (std::optional<std::string_view> name = static_name(p)) return name;
  if (p.computed || p.key.tag != tag::StringLiteral) return std::nullopt;
  const azu::StringLiteral& s = *p.key.as<azu::StringLiteral>();
  if (s.lone_surrogates || s.value == kProtoName) return std::nullopt;
  if (source_text_integer_key(s.value)) return std::nullopt;
  return s.value;
}

// Decides whether the keys and the prototype are all known at compile time. Spreads, accessors,
// methods and computed keys rule it out.
bool qualifies_for_shape(const azu::ObjectLiteral& node, const CompileContext& ctx) {
  if (node.properties.empty()) return false;
  std::vector<std::string_view> names;
  for (const azu::ObjectMember& m : node.properties) {
    const azu::PropertyDefinition* p = plain_property(m);
    if (p == nullptr || p->kind != 0 || p->method) return false;
    std::optional<std::string_view> name = shape_key_text(*p);
    if (!name) return false;
    if (is_proto_setter(*p)) {
      azu::Expression v = p->value;
      // These values fix the prototype without running code to find it: null means none, and an
      // undefined value leaves the default one.
      if (v.tag != tag::NullLiteral && !is_void_expression(v) && !is_global_undefined(v, ctx)) return false;
    }
    names.push_back(*name);
  }
  // Each key must own exactly one pushed value, so a repeat falls back to the general form. `{a:
  // 1, "a": 2}` sorts to two equal neighbours and is refused.
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// Literals that reach the same shape word share an entry. Entries are only appended, so an index
// already emitted stays valid.
std::uint32_t shape_table_index(CompileContext& ctx, ShapeWord shape) {
  for (std::uint32_t i = 0; i < ctx.shapes.size(); ++i) {
    if (ctx.shapes[i].bits() == shape.bits()) return i;
  }
  ctx.shapes.push_back(shape);
  return static_cast<std::uint32_t>(ctx.shapes.size() - 1);
}

// Call only after qualifies_for_shape accepted the node; the unchecked dereferences below rely on
// it. Keys join the shape in the order their values are pushed, so the nth value belongs to the
// nth key.
ExpressionResult compile_object_with_shape(const azu::ObjectLiteral& node, CompileContext& ctx) {
  Agent& agent = *ctx.agent;
  bool null_prototype = false;
  // A separate pass is needed because the root shape depends on the prototype, and `__proto__:
  // null` may follow other keys, as in `{a: 1, __proto__: null}`.
  for (const azu::ObjectMember& m : node.properties) {
    const azu::PropertyDefinition* p = plain_property(m);
    if (is_proto_setter(*p) && p->value.tag == tag::NullLiteral) null_prototype = true;
  }
  Object prototype = Object::none();
  if (!null_prototype) {
    prototype = realm_intrinsic_default_prototype(realm_intrinsics(agent, agent_current_realm(agent)),
                                                  PrototypeIntrinsicId::ObjectPrototype);
  }
  ShapeWord shape = shape_root_for_prototype(agent, prototype);
  std::uint32_t pushed = 0;
  auto fail = [&] {
    while (pushed-- > 0) forget_stack_value(ctx);
    return ExpressionResult::always_throws();
  };
  for (const azu::ObjectMember& m : node.properties) {
    const azu::PropertyDefinition* p = plain_property(m);
    if (is_proto_setter(*p)) {
      // `void f()` must still call `f` in its source position, though its value is unused. No key
      // is added and nothing is pushed.
      if (is_void_expression(p->value) && compile_expression_for_effect(p->value, ctx)) return fail();
      continue;
    }
    PropertyKey key = property_key_from_source_text(agent, *shape_key_text(*p));
    AllocResult<ShapeWord> next = shape_add_key(agent.heap, shape, key);
    if (!next.ok()) engine_fatal("Should perform GC here");
    shape = next.value();
    if (is_anonymous_function_definition(p->value)) {
      // The key constant goes out directly before the function, which takes its name from it.
      // State 0 goes with a key in the result; the general form uses 1 for a key on the stack.
      emit_property_key_constant(ctx, key);
      ctx.naming = 0;
    }
    if (!compile_expression_value(p->value, ctx)) return fail();
    push_result_value(ctx);
    ++pushed;
  }
  for (std::uint32_t i = 0; i < pushed; ++i) forget_stack_value(ctx);
  std::uint32_t index = shape_table_index(ctx, shape);
  emit_raw(ctx, Op::ObjectCreateWithShape, limit_field(ctx, index, compile_messages::kTooManyObjectLiterals));
  return ExpressionResult::value();
}

// The length of the white space or line terminator at `at` (UTF-8), 0 for
// anything else.
std::size_t space_length(std::string_view text, std::size_t at) {
  // `at` must be inside the text.
  auto c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c < 0x80) return 0;
  // substr shortens the slice at the end of the text, so a cut-off sequence just fails to match.
  std::string_view rest = text.substr(at, 3);
  if (rest.substr(0, 2) == "\xC2\xA0") return 2;
  if (rest == "\xEF\xBB\xBF" || rest == "\xE1\x9A\x80" || rest == "\xE2\x80\xAF" || rest == "\xE2\x81\x9F" ||
      rest == "\xE3\x80\x80") {
    return 3;
  }
  if (rest.size() == 3 && rest.substr(0, 2) == "\xE2\x80") {
    auto last = static_cast<unsigned char>(rest[2]);
    // With this prefix the code point is U+2000 plus the last byte's low six bits: 0x8A gives
    // U+200A, the last of the run of spaces, and 0xA8 and 0xA9 give the line and paragraph
    // separators.
    if (last <= 0x8A || last == 0xA8 || last == 0xA9) return 3;
  }
  return 0;
}

}  // namespace

std::uint32_t method_definition_start(const CompileContext& ctx, std::uint32_t element_start, bool is_static) {
  if (!is_static || ctx.tables == nullptr) return element_start;
  std::string_view text = ctx.tables->source_text;
  std::size_t at = element_start;
  if (text.substr(at, 6) != "static") return element_start;
  at += 6;
  while (at < text.size()) {
    if (std::size_t n = space_length(text, at)) {
      at += n;
    } else if (text.substr(at, 2) == "//") {
      std::size_t end = text.find_first_of("\n\r", at);
      // The line end itself is left for the next turn, where space_length skips it.
      at = end == std::string_view::npos ? text.size() : end;
    } else if (text.substr(at, 2) == "/*") {
      std::size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return static_cast<std::uint32_t>(at);
}

void emit_define_method(CompileContext& ctx, Op op, const azu::Function* function, std::uint8_t name_state,
                        std::uint16_t extra, std::uint32_t text_start) {
  if (function == nullptr) fatal_unreachable();
  ctx.naming = 2;
  FunctionTableEntry entry = compile_function_entry(ctx, *function);
  entry.name_state = name_state;
  // The start only ever moves back, to take in what precedes the function proper, such as the key.
  // A later text_start is ignored.
  if (text_start <= entry.span_start) entry.span_start = text_start;
  emit_instruction_with_function(ctx, op, entry, extra);
}

ExpressionResult compile_object_expression(const azu::ObjectLiteral& node, CompileContext& ctx) {
  if (qualifies_for_shape(node, ctx)) return compile_object_with_shape(node, ctx);
  Agent& agent = *ctx.agent;
  emit_instruction(ctx, Op::ObjectCreate);
  track_stack_value(ctx);
  // `values` is how many entries this literal has recorded at that point: 1 for the object, 2 with
  // a property key on top.
  auto fail = [&](std::uint32_t values) {
    while (values-- > 0) forget_stack_value(ctx);
    return ExpressionResult::always_throws();
  };
  for (const azu::ObjectMember& m : node.properties) {
    const azu::PropertyDefinition* p = plain_property(m);
    if (p == nullptr) {
      if (!compile_expression_value(m.as<azu::SpreadElement>()->argument, ctx)) return fail(1);
      emit_instruction(ctx, Op::CopyDataProperties);
      continue;
    }
    bool string_proto = !p->computed && p->key.tag == tag::StringLiteral &&
                        p->key.as<azu::StringLiteral>()->value == kProtoName &&
                        !p->key.as<azu::StringLiteral>()->lone_surrogates;
    // Must come before the key code, which would define an ordinary property. Shorthand
    // `{__proto__}` and a method of that name fail this test and do become properties.
    if (p->kind == 0 && !p->method && !p->shorthand && (is_proto_setter(*p) || string_proto)) {
      if (!compile_expression_value(p->value, ctx)) return fail(1);
      emit_instruction(ctx, Op::ObjectSetPrototype);
      continue;
    }
    if (p->key.tag == tag::PropertyPrivate) fatal_unreachable();
    if (std::optional<std::string_view> name = static_name(*p)) {
      emit_property_key_constant(ctx, property_key_from_source_text(agent, *name));
    } else if (!compile_expression_value(azu::retag<azu::Expression>(p->key), ctx)) {
      return fail(1);
    }
    if (p->kind != 0 || p->method) {
      if (p->value.tag != tag::FunctionExpression) fatal_unreachable();
      const azu::Function* function = p->value.as<azu::Function>();
      emit_instruction(ctx, Op::Load);
      Op op = p->kind == 1 ? Op::ObjectDefineGetter : p->kind == 2 ? Op::ObjectDefineSetter : Op::ObjectDefineMethod;
      // State 1 is for plain methods whose function has no identifier; getters, setters and
      // functions with their own identifier get 2.
      std::uint8_t name_state = p->kind == 0 && !function->id ? 1 : 2;
      emit_define_method(ctx, op, function, name_state, 1, p->span.start);
      continue;
    }
    if (is_anonymous_function_definition(p->value)) ctx.naming = 1;
    // The key is evaluated before the value and must survive it, so it waits on the stack above
    // the object.
    push_result_value(ctx);
    bool ok = compile_expression_value(p->value, ctx);
    // Reset on both outcomes, so that this key's naming state does not carry over to a later
    // function.
    ctx.naming = 2;
    if (!ok) return fail(2);
    forget_stack_value(ctx);
    emit_instruction(ctx, Op::ObjectDefineProperty);
  }
  pop_stack_into_result(ctx);
  return ExpressionResult::value();
}

}  // namespace kelvo
