/*
 * Answers basic questions about tagged values (truth, equality, callable, constructor) and offers
 * property reads, checked writes, calls and iterator closing on top of the object internals. The
 * equality tests build on one another: same_value and same_value_zero settle the number cases they
 * treat differently and leave the rest to is_strictly_equal. Errors travel as Completion results
 * that QW_TRY passes up at once, while the try_ forms have a third outcome for objects.
 * set_or_throw, species_constructor and iterator_close_with_error_scoped root the values they need
 * after user code may have run, and read them back through the root.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// A tag without its own case counts as true, so a new tag that can hold a false value needs one.
// Among doubles both zeros and NaN are false.
bool to_boolean(Heap& heap, Value v) {
  switch (v.tag()) {
    case Tag::Undefined:
    case Tag::Null:
      return false;
    case Tag::Boolean:
      return v.boolean_value();
    case Tag::Integer:
      return v.int_payload() != 0;
    case Tag::SmallF64:
    case Tag::Number: {
      double d = number_to_f64(heap, v);
      return !(d == 0 || std::isnan(d));
    }
    case Tag::SmallString:
    case Tag::String:
      return string_byte_len(heap, v) != 0;
    case Tag::SmallBigInt:
      return v.int_payload() != 0;
    case Tag::BigInt:
      return !bigint_value(heap, v).is_zero();
    default:
      return true;  // symbols and objects
  }
}

namespace {

// Two heap strings of different handles (a built text may repeat another's)
// or a heap string and an inline one, compared by their bytes. Kept out of
// line so that the common decisions above it save no registers.
[[gnu::noinline]] bool string_texts_equal(Heap& heap, Value x, Value y) {
  return string_bytes(heap, x) == string_bytes(heap, y);
}

[[gnu::noinline]] bool bigints_equal(Heap& heap, Value x, Value y) {
  return bigint_value(heap, x) == bigint_value(heap, y);
}

}  // namespace

// Numbers, strings and big integers get their own branches because equal values there can be
// stored differently: an Integer 1 equals a double 1. Everything else, mixed kinds included, is
// settled by comparing the two values directly.
bool is_strictly_equal(Heap& heap, Value x, Value y) {
  const Tag tx = x.tag(), ty = y.tag();
  if (x.is_number() && y.is_number()) {
    if (tx == Tag::Integer && ty == Tag::Integer) return x == y;
    // The inline forms read as doubles in place: NaN is unequal, the zeros
    // are equal.
    const auto inline_f64 = [](Value v, Tag t) {
      return t == Tag::Integer ? static_cast<double>(v.int_payload()) : v.small_f64_value();
    };
    // A Number operand has to be read through the heap, so pairs without one are settled first.
    if (tx != Tag::Number && ty != Tag::Number) return inline_f64(x, tx) == inline_f64(y, ty);
    return number_to_f64(heap, x) == number_to_f64(heap, y);
  }
  if (x.is_string() && y.is_string()) {
    if (x == y) return true;
    // Inline texts are padded alike, so two of them are equal only as words.
    if (tx == Tag::SmallString && ty == Tag::SmallString) return false;
    return string_texts_equal(heap, x, y);
  }
  if (x.is_bigint() && y.is_bigint()) {
    // Canonical forms: a value that fits the small form is always small.
    if (tx != ty) return false;
    if (tx == Tag::SmallBigInt) return x == y;
    return x == y || bigints_equal(heap, x, y);
  }
  return x == y;
}

}  // namespace kelvo

namespace kelvo {

bool same_value(Heap& heap, Value x, Value y) {
  if (x.is_number() && y.is_number()) {
    double a = number_to_f64(heap, x), b = number_to_f64(heap, y);
    if (std::isnan(a) && std::isnan(b)) return true;
    // The == operator cannot tell the zeros apart, so the sign bits decide.
    if (a == 0 && b == 0) return std::signbit(a) == std::signbit(b);
    return a == b;
  }
  return is_strictly_equal(heap, x, y);
}

bool same_value_zero(Heap& heap, Value x, Value y) {
  if (x.is_number() && y.is_number()) {
    double a = number_to_f64(heap, x), b = number_to_f64(heap, y);
    // Only NaN needs care here, as is_strictly_equal already takes the two zeros as equal.
    if (std::isnan(a) && std::isnan(b)) return true;
  }
  return is_strictly_equal(heap, x, y);
}

std::optional<FunctionValue> value_to_function(Value v) {
  switch (v.tag()) {
    case Tag::BoundFunction:
    case Tag::BuiltinFunction:
    case Tag::ECMAScriptFunction:
    case Tag::BuiltinConstructorFunction:
    case Tag::BuiltinPromiseResolvingFunction:
    case Tag::BuiltinProxyRevokerFunction:
      return FunctionValue::unchecked(v);
    default:
      return std::nullopt;
  }
}

std::optional<CallableValue> proxy_to_callable(Agent& agent, Value v) {
  // The answer holds the proxy itself, not the function at the end of its chain, so a later call
  // still goes through the proxy.
  if (function_is_callable(agent, v)) return CallableValue::unchecked(v);
  return std::nullopt;
}

Completion<std::optional<CallableValue>> method_from_value(Agent& agent, Value v) {
  // An empty optional is a success, so callers must test for it apart from the throw.
  if (v.is_undefined() || v.is_null()) return std::optional<CallableValue>();
  if (auto f = value_to_callable(agent, v)) return f;
  return Thrown{throw_not_a_function_error(agent)};
}

std::string value_message_text(Agent& agent, Value v) {
  Heap& heap = agent.heap;
  // Symbols go first because ToString throws for them. For an object to_string can run user code,
  // and an error thrown there is dropped.
  if (v.tag() == Tag::Symbol) return std::string(string_bytes(heap, symbol_descriptive_string(agent, v)));
  Completion<Value> s = to_string(agent, v);
  if (s.is_throw()) return value_fallback_description(heap, v);
  Value text = s.value();
  return std::string(string_bytes(heap, text));
}

Completion<Value> get(Agent& agent, Object object, PropertyKey key) {
  return object_internal_get(agent, object, key, object.value());
}

Completion<Value> get_v(Agent& agent, Value v, PropertyKey key) {
  if (v.is_object()) return get(agent, Object::make(v.tag(), v.handle()), key);
  if (v.is_string()) {
    // A key the string does not hold itself falls through to the prototype lookup below.
    if (auto own = string_get_own_value(agent.heap, v, key)) return *own;
  }
  if (v.is_undefined() || v.is_null()) {
    // Called only for its TypeError, which QW_TRY returns to the caller.
    QW_TRY(o, to_object(agent, v));
    (void)o;
  }
  Object proto = primitive_prototype(agent, v);
  return object_internal_get(agent, proto, key, v);
}

Completion<void> set_or_throw(Agent& agent, Object object, PropertyKey key, Value value) {
  RootScope scope(agent);
  // The set can run a setter or a proxy trap, so the key is rooted beforehand; the error message
  // needs it afterwards.
  RootWord key_root = scoped_root_single_property_key(agent, key);
  QW_TRY(ok, object_internal_set(agent, object, key, value, object.value()));
  if (!ok) {
    key = scoped_key_read(agent, key_root);
    return Thrown{throw_cannot_set_property_key(agent, key)};
  }
  return {};
}

Completion<Value> call(Agent& agent, Value function, Value this_value, std::span<Value> args) {
  return call_function(agent, function, this_value, args);
}

}  // namespace kelvo

namespace kelvo {

TryResult<Value> try_to_string(Agent& agent, Value v) {
  if (v.is_object()) return TryResult<Value>::cannot_answer();
  Completion<Value> s = to_string_primitive(agent, v);
  if (s.is_throw()) return TryResult<Value>::thrown(s.error().value);
  return TryResult<Value>::answer(s.value());
}

TryResult<std::int64_t> try_to_integer_or_infinity(Agent& agent, Value v) {
  using R = TryResult<std::int64_t>;
  if (v.tag() == Tag::Integer) return R::answer(v.int_payload());
  if (v.is_object()) return R::cannot_answer();
  Completion<Value> n = to_number_primitive(agent, v);
  if (n.is_throw()) return R::thrown(n.error().value);
  double d = number_to_f64(agent.heap, n.value());
  if (std::isnan(d) || d == 0) return R::answer(0);
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // 2^63 is exact as a double but INT64_MAX is not, so the upper test uses >=. -2^63 fits the
  // type, so the lower test is strict. -3.7 passes both and truncates to -3.
  if (d >= kLimit) return R::answer(INT64_MAX);
  if (d < -kLimit) return R::answer(INT64_MIN);
  return R::answer(static_cast<std::int64_t>(std::trunc(d)));
}

bool is_constructor(Agent& agent, Value v) {
  // A proxy is a constructor when its target is one.
  while (v.tag() == Tag::Proxy) {
    Object target = agent.heap.get(BaseIndex<ProxyRecord>::from_raw(v.handle())).target;
    // A proxy left without a target is not a constructor.
    if (target.is_none()) return false;
    v = target.value();
  }
  // The callable test must come before unchecked, which is given the value as a function. A
  // revoker function is callable but cannot construct.
  if (!v.is_callable() || v.tag() == Tag::BuiltinProxyRevokerFunction) return false;
  return function_is_constructor(agent, FunctionValue::unchecked(v));
}

Completion<Value> species_constructor(Agent& agent, Object object, Value default_constructor) {
  RootScope scope(agent);
  // Both property reads below can run getters, so the default is rooted first and read back
  // wherever it is returned.
  RootWord default_root = scoped_root_value_word(agent, default_constructor);
  QW_TRY(ctor, get(agent, object, property_key_from_text(agent.heap, "constructor")));
  if (ctor.is_undefined()) return scoped_value_get(agent, default_root);
  // Null gets here and throws: unlike a null species below, a null constructor does not fall back
  // to the default.
  if (!ctor.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "constructor property value is not an object")};
  }
  Value species_symbol = Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Species));
  QW_TRY(species, get(agent, Object::make(ctor.tag(), ctor.handle()), PropertyKey::from_value_unchecked(species_symbol)));
  if (species.is_undefined() || species.is_null()) return scoped_value_get(agent, default_root);
  if (value_to_function(species) && is_constructor(agent, species)) return species;
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "species constructor is not a constructor")};
}

Value iterator_close_with_error_scoped(Agent& agent, Object iterator, Value error) {
  RootScope scope(agent);
  // Looking up the method and calling it can both run user code, so the error and the iterator are
  // rooted before either.
  RootWord error_root = scoped_root_value_word(agent, error);
  ScopedIndex iterator_root = scoped_root_object(agent, iterator);
  PropertyKey key = property_key_from_text(agent.heap, "return");
  Completion<Value> method = get(agent, iterator, key);
  if (!method.is_throw()) {
    Value m = method.value();
    if (!m.is_undefined() && !m.is_null()) {
      if (auto f = value_to_callable(agent, m)) {
        (void)call_function_checked(agent, *f, scoped_object_get(agent, iterator_root).value(), {});
      } else {
        (void)throw_not_a_function_error(agent);
      }
    }
  }
  return scoped_value_get(agent, error_root);
}

bool element_descriptor_eq(const ElementDescriptor& a, const ElementDescriptor& b) {
  if (a.kind != b.kind) return false;
  auto same_function = [](Value x, Value y) {
    if (x.tag() != y.tag()) return false;
    return x.tag() == Tag::BuiltinProxyRevokerFunction || x.handle() == y.handle();
  };
  if (descriptor_has_getter(a.kind) || descriptor_has_setter(a.kind)) {
    // The kinds are equal by now, so testing a's kind speaks for both. Accessor kinds from 20 up
    // have second compared as well; kinds with neither getter nor setter are equal by kind alone.
    if (!same_function(a.first, b.first)) return false;
    if (a.kind >= 20 && !same_function(a.second, b.second)) return false;
  }
  return true;
}

}  // namespace kelvo
