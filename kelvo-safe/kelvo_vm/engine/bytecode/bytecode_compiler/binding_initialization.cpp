/*
 * Emits the bytecode that takes the value in the result register apart and stores the parts into
 * the names of a declaration or destructuring pattern. Control starts in
 * compile_binding_initialization, which recurses through nested patterns. An array pattern free of
 * expressions takes a compact simple form, the others step through property reads or the iterator
 * protocol. Both routes share the compile context: its initialize_bindings flag chooses
 * initialising over assigning, and its local table says which names live in stack slots. A true
 * answer from the general route means the emitted code cannot complete normally, so callers stop
 * emitting what would follow.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace msg = compile_messages;
namespace mtag = azu::misc_tag;

namespace {

bool contains_name(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A view into the syntax tree, not a copy, so it is valid only as long as the tree is. Holes stay
// in it as empty elements.
std::span<const azu::BindingPattern> elements_of(const azu::ArrayBindingPattern& p) {
  return {p.elements.data, p.elements.size};
}

const azu::BindingPattern* rest_of(const azu::BindingRestElement* rest) {
  return rest != nullptr ? &rest->argument : nullptr;
}

// The rest target of an object pattern can only be a plain name in the language, so a nested
// pattern here means a broken tree and ends the compile.
const azu::BindingIdentifier& rest_identifier(const azu::BindingRestElement& rest) {
  if (rest.argument.tag != mtag::BindingIdentifier) fatal_unreachable();
  return *rest.argument.as<azu::BindingIdentifier>();
}

// Stores the result register into an identifier target: initialises it or
// assigns it by the context's flag.
bool bind_identifier(const azu::BindingIdentifier& id, CompileContext& ctx) {
  // The target is resolved before the store is emitted, because both emitters need to know which
  // kind of reference they write through.
  ExpressionResult target = semantic_symbol_reference_resolve(id, ctx);
  Outcome out = ctx.initialize_bindings ? emit_initialize_binding(target, ctx) : emit_put_value(target, ctx);
  return out == Outcome::AlwaysThrows;
}

// The key a property reference made from an expression key carries: the
// text of a literal key, none otherwise.
std::optional<PropertyKey> literal_key(CompileContext& ctx, azu::Expression key) {
  // Parentheses carry no meaning for the key, so `{[("a")]: x}` gets the same literal key as
  // `{["a"]: x}`.
  key = skip_parentheses(key);
  Heap& heap = ctx.agent->heap;
  switch (key.tag) {
    case azu::expr_tag::StringLiteral: {
      const auto* s = key.as<azu::StringLiteral>();
      return value_to_property_key(heap, string_from_source_literal(*ctx.agent, s->value, s->lone_surrogates));
    }
    case azu::expr_tag::NullLiteral: return value_to_property_key(heap, Value::null());
    case azu::expr_tag::BooleanLiteral: return value_to_property_key(heap, Value::boolean(key.as<azu::BooleanLiteral>()->value));
    // Numeric literals land here too: `{1: x}` yields no key, and the reference then carries no
    // name known at compile time.
    default: return std::nullopt;
  }
}

// The property key of a non-computed key of the simple object form.
PropertyKey simple_property_key(CompileContext& ctx, azu::PropertyName key) {
  Agent& agent = *ctx.agent;
  Heap& heap = agent.heap;
  switch (key.tag) {
    case azu::expr_tag::NumericLiteral: {
      double d = key.as<azu::NumericLiteral>()->value;
      double limit = static_cast<double>(kMaxSafeInteger);
      // Only whole numbers within the safe integer range become integer keys. 1 gives integer key
      // 1, while 1.5 and 1e21 go through their decimal text. Negative zero is kept out, and
      // infinity fails the limit. The range tests must precede the cast, since converting an
      // out-of-range double to an integer is undefined behaviour.
      if (std::trunc(d) == d && !(d == 0 && std::signbit(d)) && d >= -limit && d <= limit) {
        return PropertyKey::integer(static_cast<std::int64_t>(d));
      }
      return value_to_property_key(heap, string_from_text(heap, number_to_decimal_text(d).text()));
    }
    case azu::expr_tag::BigIntLiteral: {
      std::string_view digits = key.as<azu::BigIntLiteral>()->value;
      if (digits.empty()) engine_fatal("BigInt literal should have raw text");
      std::int64_t i = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
      // The whole text must parse and stay within kMaxSafeInteger: "10" gives integer key 10. A
      // number too large for 64 bits sets ec, and one that fits 64 bits but exceeds the limit
      // fails the last test; both then keep their digits as a string key.
      if (ec == std::errc() && end == digits.data() + digits.size() && i <= kMaxSafeInteger) {
        return PropertyKey::integer(i);
      }
      return value_to_property_key(heap, string_from_text(heap, digits));
    }
    case azu::expr_tag::StringLiteral: {
      const auto* s = key.as<azu::StringLiteral>();
      // Only string_from_source_literal is told about lone surrogates; the shorter route below
      // takes the text alone.
      if (s->lone_surrogates) return value_to_property_key(heap, string_from_source_literal(agent, s->value, true));
      return property_key_from_source_text(agent, s->value);
    }
    case azu::expr_tag::PropertyIdentifier:
      return property_key_from_source_text(agent, key.as<azu::IdentifierName>()->name);
    default: fatal_unreachable();
  }
}

// Binds a name to a differently keyed property: for `{a: x}` the name is x and the key is a. Both
// constant numbers must pass limit_field, which reports too many constants. The name is handled in
// its own statement, so its constant is requested before the key's whatever order arguments are
// evaluated in.
void emit_bind_named(CompileContext& ctx, PropertyKey name, PropertyKey key) {
  if (ctx.stopped()) return;
  std::uint16_t n = limit_field(ctx, name_constant(ctx, name), msg::kTooManyConstants);
  emit_raw(ctx, Op::BindingPatternBindNamed, n, limit_field(ctx, name_constant(ctx, key), msg::kTooManyConstants));
}

// A simple-form identifier: into its stack slot or by name; `key` is the
// property an object pattern reads (none: the next element, or the
// shorthand's own name).
void simple_identifier(CompileContext& ctx, const azu::BindingIdentifier& id, std::optional<PropertyKey> key) {
  PropertyKey name = binding_name_key(ctx, id.name);
  // A slot entry in the local table takes precedence over binding by name; without one the name is
  // left for the instruction to find at run time.
  if (const LocalBinding* local = find_local_binding(ctx, id.symbol_id, kLocalSlotBinding)) {
    // The slot form carries a key operand in every case. `{a: x}` passes a, while `{x}` and `[x]`
    // pass x.
    emit_binding_pattern_bind_to_index(ctx, local->slot, key.value_or(name));
  } else if (key) {
    emit_bind_named(ctx, name, *key);
  } else {
    emit_instruction_with_identifier(ctx, Op::BindingPatternBind, name);
  }
}

// Callers have already checked that the tag is an array or object pattern, so whatever is not an
// array is read as an object. Calls back into the simple compilers, which open and end the inner
// pattern themselves.
void simple_nested(CompileContext& ctx, azu::BindingPattern pattern, bool initialise) {
  if (pattern.tag == mtag::ArrayBindingPattern) {
    const auto* a = pattern.as<azu::ArrayBindingPattern>();
    compile_simple_array_binding_pattern(ctx, elements_of(*a), rest_of(a->rest), a->elements.size, initialise);
  } else {
    compile_simple_object_binding_pattern(*pattern.as<azu::ObjectBindingPattern>(), ctx, initialise);
  }
}

// Ends a simple pattern and must be called once, after its last element. Without a rest it emits
// FinishBindingPattern; with one, the rest instruction is the pattern's last and no finish follows
// it.
void simple_rest(CompileContext& ctx, const azu::BindingPattern* rest, bool initialise) {
  if (rest == nullptr) {
    emit_instruction(ctx, Op::FinishBindingPattern);
    return;
  }
  switch (rest->tag) {
    case mtag::BindingIdentifier: {
      const auto& id = *rest->as<azu::BindingIdentifier>();
      if (const LocalBinding* local = find_local_binding(ctx, id.symbol_id, kLocalSlotBinding)) {
        emit_instruction_with_index(ctx, Op::BindingPatternBindRestToIndex, local->slot);
      } else {
        emit_instruction_with_identifier(ctx, Op::BindingPatternBindRest, binding_name_key(ctx, id.name));
      }
      return;
    }
    case mtag::ArrayBindingPattern:
    case mtag::ObjectBindingPattern:
      emit_instruction(ctx, Op::BindingPatternGetRestValue);
      simple_nested(ctx, *rest, initialise);
      return;
    default: fatal_unreachable();
  }
}

bool compile_object_pattern(const azu::ObjectBindingPattern& p, CompileContext& ctx) {
  emit_instruction(ctx, Op::ToObject);
  // The source object stays on the stack for the whole loop, so each property read can start again
  // from a fresh copy of it.
  push_result_value(ctx);
  bool saved = ctx.initialize_bindings;
  bool throws = false;
  std::uint32_t excluded = 0;
  for (const azu::BindingProperty& property : p.properties) {
    emit_instruction(ctx, Op::StoreCopy);
    ExpressionResult reference;
    // A plain identifier key can be encoded in the instruction. String, number and computed keys
    // are compiled as expressions, with the object pushed beneath them because evaluating the key
    // overwrites the result register.
    if (!property.computed && property.key.tag == azu::expr_tag::PropertyIdentifier) {
      reference = emit_static_property_reference(property.key.as<azu::IdentifierName>()->name, ctx);
    } else if (property.key.tag == azu::expr_tag::PropertyPrivate) {
      fatal_unreachable();
    } else {
      push_result_value(ctx);
      azu::Expression key = azu::retag<azu::Expression>(property.key);
      bool key_value = compile_expression_value(key, ctx);
      // The property access consumes the pushed object itself, so the compiler drops it from its
      // own account of the stack. This happens before the test below to keep the account balanced
      // when the key always throws.
      forget_stack_value(ctx);
      if (!key_value) {
        throws = true;
        break;
      }
      emit_instruction(ctx, Op::EvaluatePropertyAccessWithExpressionKey);
      reference = ExpressionResult::cached_property(literal_key(ctx, key));
    }
    // With a rest, each key already read must be left out of the copy, so its reference is kept
    // and pushed. For `{a, b, ...r}` two references are pushed and excluded ends at 2. The push
    // comes before the value is bound, since binding may reuse the reference register.
    if (p.rest != nullptr) {
      if (emit_get_value_keep_reference(reference, ctx) == Outcome::AlwaysThrows) {
        throws = true;
        break;
      }
      emit_instruction(ctx, Op::PushReference);
      ++excluded;
    } else if (emit_get_value(reference, ctx) == Outcome::AlwaysThrows) {
      throws = true;
      break;
    }
    if (compile_binding_initialization(property.value, ctx)) {
      throws = true;
      break;
    }
  }
  // Runs after an early break as well, so the source object leaves the compiler's stack on each
  // path. With a rest it returns to the result register, where the copy instruction needs it.
  if (p.rest != nullptr) {
    pop_stack_into_result(ctx);
  } else {
    pop_stack_discard(ctx);
  }
  if (p.rest != nullptr && !throws) {
    const azu::BindingIdentifier& id = rest_identifier(*p.rest);
    if (!ctx.stopped()) emit_raw(ctx, Op::CopyDataPropertiesIntoObject, limit_field(ctx, excluded, msg::kTooManyValues));
    throws = bind_identifier(id, ctx);
  }
  ctx.initialize_bindings = saved;
  return throws;
}

bool compile_array_pattern(const azu::ArrayBindingPattern& p, CompileContext& ctx) {
  // Names the jump that leads to the error handler. It must be bound on both paths below, or an
  // error during iteration would have nowhere to go.
  std::uint32_t handler = enter_sync_iterator(ctx);
  // `[]` still obtains an iterator and closes it, as the language requires. The close is the only
  // step covered by the handler here, so the handler just drops the iterator and rethrows; closing
  // again after a failed close would be wrong.
  if (p.elements.empty() && p.rest == nullptr) {
    emit_instruction(ctx, Op::IteratorClose);
    pop_control(ctx, ControlKind::Iterator);
    exit_iterator(ctx);
    std::uint32_t end = emit_jump(ctx, Op::Jump);
    bind_jump_here(ctx, handler);
    emit_instruction(ctx, Op::IteratorPop);
    emit_instruction(ctx, Op::Throw);
    bind_jump_here(ctx, end);
    return false;
  }
  // The simple form has no place for defaults or computed keys. `[a, , b]` qualifies, `[a = 1]`
  // does not, and one such element anywhere, rest included, sends the whole pattern down the
  // general path.
  bool expression = p.rest != nullptr && binding_pattern_contains_expression(p.rest->argument);
  for (azu::BindingPattern element : p.elements) expression = expression || (element && binding_pattern_contains_expression(element));
  bool throws = false;
  if (!expression) {
    compile_simple_array_binding_pattern(ctx, elements_of(p), rest_of(p.rest), p.elements.size, ctx.initialize_bindings);
  } else {
    bool saved = ctx.initialize_bindings;
    for (azu::BindingPattern element : p.elements) {
      // Emitted for a hole too, because a hole still uses up one value of the iterator.
      emit_instruction(ctx, Op::IteratorStepValueOrUndefined);
      if (element && compile_binding_initialization(element, ctx)) {
        throws = true;
        break;
      }
    }
    // A rest drains the iterator, so only a pattern without one needs the explicit close. If an
    // element always throws, neither is emitted and the error handler does the closing.
    if (!throws && p.rest != nullptr) {
      emit_instruction(ctx, Op::IteratorRestIntoArray);
      throws = compile_binding_initialization(p.rest->argument, ctx);
    } else if (!throws) {
      emit_instruction(ctx, Op::IteratorClose);
    }
    ctx.initialize_bindings = saved;
  }
  pop_control(ctx, ControlKind::Iterator);
  std::optional<std::uint32_t> end;
  // When the end of the body cannot be reached there is nothing to jump over, so the exit and the
  // jump are left out and end stays empty. The handler is emitted regardless, since it is then the
  // way out.
  if (!ctx.terminal) {
    exit_iterator(ctx);
    end = emit_jump(ctx, Op::Jump);
  }
  bind_jump_here(ctx, handler);
  emit_instruction(ctx, Op::IteratorCloseWithError);
  emit_instruction(ctx, Op::IteratorPop);
  emit_instruction(ctx, Op::Throw);
  if (end) bind_jump_here(ctx, *end);
  return throws;
}

}  // namespace

// Expects the value in the result register. Elements with defaults, nested patterns and general
// rests all come back through here, so nesting depth in the source is recursion depth in the
// compiler.
bool compile_binding_initialization(azu::BindingPattern target, CompileContext& ctx) {
  // A spent budget is answered as if the code always threw, which makes each caller stop early and
  // unwind its own state.
  if (!compile_budget_enter(ctx)) return true;
  switch (target.tag) {
    case mtag::BindingIdentifier: return bind_identifier(*target.as<azu::BindingIdentifier>(), ctx);
    case mtag::DefaultedBinding: {
      const auto* d = target.as<azu::DefaultedBinding>();
      return compile_binding_element_with_default(d->left, d->right, ctx);
    }
    case mtag::ObjectBindingPattern: return compile_object_pattern(*target.as<azu::ObjectBindingPattern>(), ctx);
    case mtag::ArrayBindingPattern: return compile_array_pattern(*target.as<azu::ArrayBindingPattern>(), ctx);
    default: fatal_unreachable();
  }
}

bool compile_binding_element_with_default(azu::BindingPattern target, const azu::Expression& init, CompileContext& ctx) {
  if (target.tag != mtag::BindingIdentifier) {
    std::uint32_t test = emit_default_value_test(ctx);
    // If the default always throws, no value is pushed and the Store below is reached only through
    // the jump, with the original value on the stack.
    if (compile_expression_value(init, ctx)) emit_instruction(ctx, Op::Load);
    bind_jump_here(ctx, test);
    emit_instruction(ctx, Op::Store);
    return compile_binding_initialization(target, ctx);
  }
  const auto& id = *target.as<azu::BindingIdentifier>();
  // The name is resolved before the default runs, the order the language prescribes: in `{a: x =
  // f()}` x is looked up before f is called.
  ExpressionResult binding = semantic_symbol_reference_resolve(id, ctx);
  std::uint32_t test = emit_default_value_test(ctx);
  if (compile_initialiser_for_binding(binding, id, init, ctx)) {
    ctx.naming = 2;
    emit_instruction(ctx, Op::Load);
  }
  bind_jump_here(ctx, test);
  emit_instruction(ctx, Op::Store);
  Outcome out = ctx.initialize_bindings ? emit_initialize_binding(binding, ctx) : emit_put_value(binding, ctx);
  return out == Outcome::AlwaysThrows;
}

// Leaves the initialiser's value in the result register and the target's reference intact. Answers
// false when the initialiser never yields a value; a pushed reference is then not popped, as that
// code could not be reached.
bool compile_initialiser_for_binding(const ExpressionResult& target, const azu::BindingIdentifier& id,
                                     const azu::Expression& init, CompileContext& ctx) {
  // Saving is needed only if the reference sits in the register and the initialiser could
  // overwrite it. A literal cannot, so `x = 1` needs no push while `x = f()` does.
  bool pushed = lives_in_reference_register(target.kind) && !is_literal_expression(init);
  if (pushed) emit_instruction(ctx, Op::PushReference);
  // An unnamed function or class takes the name of its target: `f = () => {}` yields a function
  // named "f". The name is put in the result register just before the definition is compiled. An
  // uninitialised target gets it from the identifier instead of the reference.
  if (is_anonymous_function_definition(init)) {
    emit_instruction_with_constant(ctx, Op::StoreConstant, target.kind == ResultKind::UninitializedBindingReference
                                                               ? binding_name_value(ctx, id.name)
                                                               : target.name);
    ctx.naming = 0;
  }
  if (!compile_expression_value(init, ctx)) return false;
  if (pushed) emit_instruction(ctx, Op::PopReference);
  return true;
}

// The other kinds are reached by slot or resolved only when the store is emitted, so running code
// in between cannot disturb them. The same four kinds go straight to the final instruction in
// emit_initialize_binding, and the two lists must stay in step.
bool lives_in_reference_register(ResultKind kind) {
  return kind == ResultKind::StackReference || kind == ResultKind::SiteResolvedReference ||
         kind == ResultKind::CachedBindingReference || kind == ResultKind::CachedPropertyReference;
}

// Looks through parentheses but not through other operators: `(() => 1)` counts, `(0, () => 1)`
// does not and so gets no name from its target.
bool is_anonymous_function_definition(azu::Expression e) {
  e = skip_parentheses(e);
  switch (e.tag) {
    case azu::expr_tag::ArrowFunction: return true;
    case azu::expr_tag::FunctionExpression: return !e.as<azu::Function>()->id.has_value();
    case azu::expr_tag::ClassExpression: return !e.as<azu::Class>()->id.has_value();
    default: return false;
  }
}

Outcome emit_initialize_binding(const ExpressionResult& r, CompileContext& ctx, bool skip_local) {
  PropertyKey key = PropertyKey::from_value_unchecked(r.name);
  switch (r.kind) {
    case ResultKind::IndexReference:
      // With skip_local the slot is left untouched, for a caller that needs no store there.
      if (!skip_local) emit_instruction_with_index(ctx, Op::PutValueToIndex, r.slot);
      return Outcome::Normal;
    // Site references have not been resolved yet; this fills the reference register that
    // InitializeReferencedBinding then writes through.
    case ResultKind::SiteBindingReference: emit_instruction_with_site(ctx, Op::ResolveBindingAtSite, key, r.site); break;
    case ResultKind::SiteGlobalReference: emit_instruction_with_site(ctx, Op::ResolveGlobalAtSite, key, r.site); break;
    case ResultKind::StackReference:
    case ResultKind::SiteResolvedReference:
    case ResultKind::CachedBindingReference:
    case ResultKind::CachedPropertyReference: break;
    default: fatal_unreachable();
  }
  emit_instruction(ctx, Op::InitializeReferencedBinding);
  return Outcome::Normal;
}

// Leaves the tested value on the stack when the jump is taken. On fall-through the value was
// undefined and is popped, so the caller must push the default before binding the returned jump.
// For 5 the jump carries 5; for undefined the default takes its place, and a single Store after
// the join serves both paths.
std::uint32_t emit_default_value_test(CompileContext& ctx) {
  emit_instruction(ctx, Op::LoadCopy);
  emit_instruction(ctx, Op::IsUndefined);
  std::uint32_t slot = emit_jump(ctx, Op::JumpIfNot);
  emit_instruction(ctx, Op::Store);
  return slot;
}

ExpressionResult emit_static_property_reference(std::string_view name, CompileContext& ctx) {
  PropertyKey key = binding_name_key(ctx, name);
  std::optional<std::uint32_t> index = ctx.constant_index.find(key.as_value().bits());
  // The short form needs a constant index below 65536. Under 64000 constants there is room for a
  // new one; from there on only a key already stored at a low enough index qualifies. A new key
  // arriving at 64000 constants, or one stored at 70000, takes the longer route below.
  if (ctx.constants.size() < 64000 || (index && *index < 65536)) {
    emit_instruction_with_identifier(ctx, Op::EvaluatePropertyAccessWithIdentifierKey, key);
    return ExpressionResult::cached_property(key);
  }
  push_result_value(ctx);
  emit_instruction_with_constant(ctx, Op::StoreConstant, key.as_value());
  forget_stack_value(ctx);
  emit_instruction(ctx, Op::EvaluatePropertyAccessWithExpressionKey);
  // No name is carried here, as the key comes from the register just like a computed one.
  return ExpressionResult::cached_property(std::nullopt);
}

// Accepts only patterns for which binding_pattern_contains_expression is false; an element with a
// default would be fatal. As an example, `[a, , b]` opens with count 3, then emits a bind, a skip,
// a bind and the finish.
void compile_simple_array_binding_pattern(CompileContext& ctx, std::span<const azu::BindingPattern> elements,
                                          const azu::BindingPattern* rest, std::uint32_t count, bool initialise) {
  bool saved = ctx.initialize_bindings;
  // The flag is set for nested patterns as well as encoded in the opening instruction, and the
  // caller's setting is put back at the end.
  ctx.initialize_bindings = initialise;
  emit_instruction_with_two_indexes(ctx, Op::BeginSimpleArrayBindingPattern, count, initialise ? 1 : 0);
  for (azu::BindingPattern element : elements) {
    if (!element) {
      emit_instruction(ctx, Op::BindingPatternSkip);
      continue;
    }
    switch (element.tag) {
      case mtag::BindingIdentifier: simple_identifier(ctx, *element.as<azu::BindingIdentifier>(), std::nullopt); break;
      case mtag::ArrayBindingPattern:
      case mtag::ObjectBindingPattern:
        emit_instruction(ctx, Op::BindingPatternGetValue);
        simple_nested(ctx, element, initialise);
        break;
      default: fatal_unreachable();
    }
  }
  simple_rest(ctx, rest, initialise);
  ctx.initialize_bindings = saved;
}

void compile_simple_object_binding_pattern(const azu::ObjectBindingPattern& pattern, CompileContext& ctx,
                                           bool initialise) {
  bool saved = ctx.initialize_bindings;
  ctx.initialize_bindings = initialise;
  if (!ctx.stopped()) emit_raw(ctx, Op::BeginSimpleObjectBindingPattern, initialise ? 1 : 0);
  for (const azu::BindingProperty& property : pattern.properties) {
    if (property.shorthand) {
      // A shorthand with a default, as in `{a = 1}`, has another tag and must have been sent to
      // the general path.
      if (property.value.tag != mtag::BindingIdentifier) fatal_unreachable();
      simple_identifier(ctx, *property.value.as<azu::BindingIdentifier>(), std::nullopt);
      continue;
    }
    PropertyKey key = simple_property_key(ctx, property.key);
    switch (property.value.tag) {
      case mtag::ArrayBindingPattern:
      case mtag::ObjectBindingPattern:
        emit_instruction_with_identifier(ctx, Op::BindingPatternGetValueNamed, key);
        simple_nested(ctx, property.value, initialise);
        break;
      case mtag::BindingIdentifier: simple_identifier(ctx, *property.value.as<azu::BindingIdentifier>(), key); break;
      default: fatal_unreachable();
    }
  }
  // Called only for its check; the returned identifier is not needed because simple_rest reads the
  // target again.
  if (pattern.rest != nullptr) rest_identifier(*pattern.rest);
  simple_rest(ctx, rest_of(pattern.rest), initialise);
  ctx.initialize_bindings = saved;
}

// With from_result the new slot takes the result register, otherwise it starts as undefined. The
// push must come first, as it makes the control entry that is relabelled next.
std::uint32_t push_local_binding(CompileContext& ctx, azu::SymbolId symbol, Value name, bool from_result) {
  std::uint32_t slot = push_stack_value(ctx, !from_result);
  // Nothing above the slot removes it: a break or continue out of its
  // scope pops it.
  ctx.control_stack.back().kind = ControlKind::StackValue;
  LocalBinding binding;
  binding.name = name;
  binding.slot = slot;
  binding.kind = kLocalSlotBinding;
  binding.symbol = symbol;
  // find_local_binding answers the first entry pushed for a symbol, so a second entry for the same
  // symbol would stay hidden behind it.
  ctx.locals.push_back(binding);
  return slot;
}

void emit_initialize_named_undefined(CompileContext& ctx, PropertyKey name, bool create) {
  // A name new to the environment is made and set in one step.
  if (create) {
    emit_instruction_with_identifier(ctx, Op::CreateInitializedBinding, name);
    return;
  }
  // For a name that already has a binding in the environment: look it up, then initialise it
  // through the reference.
  emit_instruction_with_identifier(ctx, Op::ResolveBinding, name);
  emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
  emit_instruction(ctx, Op::InitializeReferencedBinding);
}

// Handles a var name once however often it is declared, so `var a; var a;` takes one slot. The
// state records whether an environment binding was made and how many slots were pushed.
void instantiate_var_binding(VarBindingState& state, CompileContext& ctx, std::string_view name, azu::SymbolId symbol) {
  if (contains_name(state.instantiated, name)) return;
  state.instantiated.push_back(name);
  if (scoping_find_symbol_binding(*ctx.tables, symbol, &ctx)) {
    state.environment_binding = true;
    emit_initialize_named_undefined(ctx, binding_name_key(ctx, name), true);
  } else {
    push_local_binding(ctx, symbol, binding_name_value(ctx, name), false);
    ++state.slots;
  }
}

// Pushes a value and then its name, in that order, and answers whether it did, so the caller can
// count the pairs. A repeated name pushes nothing.
bool push_var_environment_entry(VarEnvironmentState& state, CompileContext& ctx, std::string_view name) {
  if (contains_name(state.instantiated, name)) return false;
  state.instantiated.push_back(name);
  PropertyKey key = binding_name_key(ctx, name);
  // A var sharing a parameter's name starts with the parameter's value, unless a function
  // declaration takes the name. In `function f(a, b = 1) { var a, c; }` a starts with the argument
  // and c with undefined.
  if (!contains_name(state.parameter_names, name) || contains_name(state.function_names, name)) {
    emit_instruction_with_constant(ctx, Op::LoadConstant, Value::undefined());
  } else {
    emit_instruction_with_identifier(ctx, Op::ResolveBinding, key);
    emit_instruction(ctx, Op::GetValue);
    emit_instruction(ctx, Op::Load);
  }
  emit_instruction_with_constant(ctx, Op::LoadConstant, key.as_value());
  return true;
}

// Decides whether the simple form is possible. `[a, {b: c}]` gives false; `{[k]: v}` and `{a: [b =
// 1]}` give true. An object rest is not examined because it can only be a name.
bool binding_pattern_contains_expression(azu::BindingPattern target) {
  switch (target.tag) {
    case mtag::BindingIdentifier: return false;
    case mtag::ObjectBindingPattern:
      for (const azu::BindingProperty& property : target.as<azu::ObjectBindingPattern>()->properties) {
        if (property.computed || binding_pattern_contains_expression(property.value)) return true;
      }
      return false;
    case mtag::ArrayBindingPattern: {
      const auto* p = target.as<azu::ArrayBindingPattern>();
      for (azu::BindingPattern element : p->elements) {
        if (element && binding_pattern_contains_expression(element)) return true;
      }
      return p->rest != nullptr && binding_pattern_contains_expression(p->rest->argument);
    }
    // Elements with a default arrive here, and an unknown tag also counts as an expression, which
    // keeps it out of the simple form.
    default: return true;
  }
}

// Only ever clears the flag, so one flag can be passed over several patterns in turn. What counts
// is the bound name: `{x: arguments}` clears it, `{arguments: x}` does not.
void binding_pattern_clear_if_arguments(azu::BindingPattern target, bool& flag) {
  sdo::bound_names(target, [&](const azu::BindingIdentifier& id) {
    if (id.name == "arguments") flag = false;
  });
}

}  // namespace kelvo
