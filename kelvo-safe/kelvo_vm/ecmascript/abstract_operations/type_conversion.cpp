/*
 * Converts values between the language's types in two layers. The primitive switches run no user
 * code; the general conversions first pass the value through value_to_primitive and hand the
 * result to the matching switch. Converting an object looks up and calls its methods, which may
 * run user code and collect, so the object is held in a RootScope and fetched again after such
 * steps. Failed conversions come back as Thrown completions, while the fatal exits are for callers
 * that broke a precondition.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

// An object must have gone through value_to_primitive before it gets here; one that has not ends
// in fatal_unreachable, not in a TypeError.
Completion<Value> to_number_primitive(Agent& agent, Value v) {
  switch (v.tag()) {
    case Tag::Undefined:
      return kNaN;
    case Tag::Null:
      return Value::integer(0);
    case Tag::Boolean:
      return Value::integer(v.boolean_value() ? 1 : 0);
    case Tag::Integer:
    case Tag::SmallF64:
    case Tag::Number:
      return v;
    case Tag::String:
    case Tag::SmallString:
      return string_to_number(agent.heap, v);
    case Tag::Symbol:
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "cannot convert symbol to number")};
    case Tag::BigInt:
    case Tag::SmallBigInt:
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "cannot convert bigint to number")};
    default:
      fatal_unreachable("to_number_primitive of an object");
  }
}

Completion<Value> to_numeric_primitive(Agent& agent, Value v) {
  // BigInts have to be taken out first, because to_number_primitive throws for them.
  if (v.is_bigint()) return v;
  return to_number_primitive(agent, v);
}

Completion<Value> to_string_primitive(Agent& agent, Value v) {
  switch (v.tag()) {
    case Tag::String:
    case Tag::SmallString:
      return v;
    case Tag::Undefined:
      return string_from_static(agent.heap, "undefined");
    case Tag::Null:
      return string_from_static(agent.heap, "null");
    case Tag::Boolean:
      return string_from_static(agent.heap, v.boolean_value() ? "true" : "false");
    case Tag::Integer:
    case Tag::SmallF64:
    case Tag::Number:
      return number_to_string_value(agent.heap, v);
    case Tag::BigInt:
    case Tag::SmallBigInt:
      return bigint_to_decimal_string(agent, v);
    case Tag::Symbol:
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Cannot turn Symbol into string")};
    default:
      fatal_unreachable("to_string_primitive of an object");
  }
}

}  // namespace kelvo

namespace kelvo {

namespace {

// None is passed to user code as "default", not as "number"; it is treated as Number only when
// to_primitive falls back to the ordinary conversion.
Value hint_text(Heap& heap, PreferredType hint) {
  switch (hint) {
    case PreferredType::String:
      return string_from_text(heap, "string");
    case PreferredType::Number:
      return string_from_text(heap, "number");
    case PreferredType::None:
      break;
  }
  return string_from_text(heap, "default");
}

}  // namespace

Completion<Value> value_to_primitive(Agent& agent, Value v, PreferredType hint) {
  if (!v.is_object()) return v;
  return to_primitive(agent, Object::make(v.tag(), v.handle()), hint);
}

Completion<Value> to_primitive(Agent& agent, Object object, PreferredType hint) {
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, object);
  // A well-known symbol's handle is its enum value, so the key is built without a lookup.
  Value to_primitive_symbol = Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::ToPrimitive));
  QW_TRY(method, get(agent, object, PropertyKey::from_value_unchecked(to_primitive_symbol)));
  // The get above may have run a getter and collected, so the object is taken from its root again.
  object = scoped_object_get(agent, root);
  if (method.is_undefined() || method.is_null()) {
    return ordinary_to_primitive_rooted(agent, object, hint == PreferredType::None ? PreferredType::Number : hint);
  }
  std::optional<CallableValue> callable = value_to_callable(agent, method);
  // Only undefined and null select the ordinary conversion; any other value that cannot be called
  // is an error.
  if (!callable) return Thrown{throw_not_a_function_error(agent)};
  Value args[1] = {hint_text(agent.heap, hint)};
  QW_TRY(result, call_function_checked(agent, *callable, object.value(), args));
  if (result.is_primitive()) return result;
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Invalid toPrimitive return value")};
}

// Tries both methods in turn and takes the first primitive result. For a plain {} with hint
// Number, valueOf returns the object itself, so the loop goes on to toString and yields "[object
// Object]".
Completion<Value> ordinary_to_primitive_rooted(Agent& agent, Object object, PreferredType hint) {
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, object);
  const char* order[2] = {"valueOf", "toString"};
  if (hint == PreferredType::String) std::swap(order[0], order[1]);
  for (const char* name : order) {
    object = scoped_object_get(agent, root);
    QW_TRY(method, get(agent, object, property_key_from_text(agent.heap, name)));
    std::optional<CallableValue> callable = value_to_callable(agent, method);
    // A missing or non-callable method is skipped, unlike in to_primitive, where it throws. The
    // TypeError at the end comes only when neither name gave a primitive.
    if (!callable) continue;
    object = scoped_object_get(agent, root);
    QW_TRY(result, call_function_checked(agent, *callable, object.value(), {}));
    if (result.is_primitive()) return result;
  }
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Could not convert to primitive")};
}

Completion<Value> to_string(Agent& agent, Value v) {
  QW_TRY(p, value_to_primitive(agent, v, PreferredType::String));
  return to_string_primitive(agent, p);
}

Completion<Value> to_number(Agent& agent, Value v) {
  QW_TRY(p, value_to_primitive(agent, v, PreferredType::Number));
  return to_number_primitive(agent, p);
}

Completion<Value> to_numeric(Agent& agent, Value v) {
  QW_TRY(p, value_to_primitive(agent, v, PreferredType::Number));
  return to_numeric_primitive(agent, p);
}

Completion<Object> to_object(Agent& agent, Value v) {
  if (v.is_object()) return Object::make(v.tag(), v.handle());
  if (v.is_undefined() || v.is_null()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Argument cannot be converted into an object")};
  }
  return object_made_in_running_realm(agent, heap_push_primitive_object(agent.heap, v));
}

std::optional<PropertyKey> primitive_try_to_property_key(Agent& agent, Value v) {
  Heap& heap = agent.heap;
  switch (v.tag()) {
    case Tag::Undefined:
      // The built-in string, without a search of the string table.
      return PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrUndefined));
    case Tag::Null:
    case Tag::Boolean: {
      // The completion is unwrapped unchecked: only null and booleans get here, and
      // to_string_primitive has no throwing path for them.
      Completion<Value> s = to_string_primitive(agent, v);
      return PropertyKey::from_value_unchecked(s.value());
    }
    case Tag::String:
    case Tag::SmallString:
      return property_key_from_str(heap, StringValue::unchecked(v));
    case Tag::Symbol:
      return PropertyKey::from_value_unchecked(v);
    case Tag::Integer:
      return PropertyKey::integer(v.int_payload());
    case Tag::SmallF64:
      // -0 compares equal to 0, so both zeros give the key 0, in line with -0 converting to the
      // string "0". Other values here, such as 1.5, need the string conversion.
      if (v.small_f64_value() == 0) return PropertyKey::integer(0);
      return std::nullopt;
    case Tag::SmallBigInt: {
      std::int64_t i = v.int_payload();
      // The largest safe integer, 9007199254740991. A BigInt one above it returns none and becomes
      // a key through its decimal string.
      constexpr std::int64_t kMax = (std::int64_t(1) << 53) - 1;
      if (i >= -kMax && i <= kMax) return PropertyKey::integer(i);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

Completion<PropertyKey> to_property_key(Agent& agent, Value v) {
  QW_TRY(p, value_to_primitive(agent, v, PreferredType::String));
  // Symbols are answered here, so the string conversion below never meets one and cannot throw for
  // that reason.
  if (auto k = primitive_try_to_property_key(agent, p)) return *k;
  QW_TRY(s, to_string_primitive(agent, p));
  return property_key_from_str(agent.heap, StringValue::unchecked(s));
}

// A string counts as canonical when parsing it and printing the number gives the same text. "01"
// parses to 1 and prints as "1", so it stays an ordinary key; "7" becomes the integer key 7; "1.5"
// survives the round trip but is not an Integer, so it becomes -1.
PropertyKey canonical_numeric_property_key(Heap& heap, PropertyKey key) {
  if (key.is_private_name()) fatal_unreachable("a private name as a numeric key");
  std::uint8_t t = key.tag_byte();
  if (t != 4 && t != 5) return key;
  Value s = key.as_value();
  std::string_view text = string_bytes(heap, s);
  if (text.empty()) return key;
  char c = text[0];
  // Printed numbers start with a digit, a minus sign, or the first letter of Infinity or NaN, so
  // other names avoid the cost of parsing and printing.
  if (!((c >= '0' && c <= '9') || c == '-' || c == 'I' || c == 'N')) return key;
  // Needs its own test: negative zero prints as "0", so the round trip below would take "-0" for
  // an ordinary key.
  if (text == "-0") return PropertyKey::integer(-1);
  Value n = string_to_number(heap, s);
  Value back = number_to_string_value(heap, n);
  if (string_bytes(heap, back) != text) return key;
  if (n.tag() == Tag::Integer) return PropertyKey::integer(n.int_payload());
  return PropertyKey::integer(-1);
}

Value symbol_descriptive_string(Agent& agent, Value symbol) {
  Heap& heap = agent.heap;
  Value description = heap.get(BaseIndex<SymbolHeapData>::from_raw(symbol.handle())).description;
  // A symbol without a description and one whose description is the empty string both give
  // "Symbol()".
  if (!description.is_string()) return string_from_static(heap, "Symbol()");
  std::string text = "Symbol(";
  text += string_bytes(heap, description);
  text += ")";
  // WTF-8 can carry lone surrogates, which a description may contain.
  return string_from_wtf8_bytes(heap, text);
}

// Chosen from the tag alone, so no user code runs and a conversion that has already thrown is not
// tried again. Primitives other than BigInts are a broken precondition.
std::string value_fallback_description(Heap&, Value v) {
  if (v.is_bigint()) return "BigInt";
  if (!v.is_object()) fatal_unreachable("a fallback description of a primitive");
  // Tested before the switch, which has no case for functions and would call them "[object
  // Object]".
  if (is_function_tag(v.tag())) return "[object Function]";
  switch (v.tag()) {
    case Tag::Arguments:
      return "[object Arguments]";
    case Tag::Array:
      return "[object Array]";
    case Tag::Error:
      return "[object Error]";
    case Tag::RegExp:
      return "[object RegExp]";
    case Tag::Module:
      return "[object Module]";
    default:
      return "[object Object]";
  }
}

Object primitive_prototype(Agent& agent, Value v) {
  // Only a starting value: each branch below replaces it or ends fatally. Undefined and null have
  // no prototype, so callers must rule them out first.
  PrototypeIntrinsicId id = PrototypeIntrinsicId::ObjectPrototype;
  if (v.is_string()) id = PrototypeIntrinsicId::StringPrototype;
  else if (v.is_number()) id = PrototypeIntrinsicId::NumberPrototype;
  else if (v.is_bigint()) id = PrototypeIntrinsicId::BigIntPrototype;
  else if (v.tag() == Tag::Boolean) id = PrototypeIntrinsicId::BooleanPrototype;
  else if (v.tag() == Tag::Symbol) id = PrototypeIntrinsicId::SymbolPrototype;
  else fatal_unreachable("the prototype of a non-primitive");
  return realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics, id);
}

}  // namespace kelvo
