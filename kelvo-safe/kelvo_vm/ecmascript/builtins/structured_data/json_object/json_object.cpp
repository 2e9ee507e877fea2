/*
 * Turns JSON text into script values and script values into JSON text. Parsing hands a private
 * copy of the text to the parser and, given a callable reviver, walks the result from the leaves
 * up. Stringifying fills one JsonSerializer, puts the value in a holder object and then alternates
 * two steps down the tree: serialize_json_property_value fetches and converts a member,
 * serialize_json_value appends it to the shared output. Getters, toJSON, replacers and revivers
 * can run user code between steps, so both walks keep holders and keys in roots and read them back
 * afterwards.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// A missing argument reads as undefined, so the behaviours can index past the passed count without
// checking it.
Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

// Rebuilds the object from tag and handle with no test of its own; callers have already ruled out
// primitives.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// The key both walks hang their root value on: the reviver's first holder and the stringify
// wrapper each have one member under it.
constexpr PropertyKey kEmptyKey = PropertyKey::from_value_unchecked(kEmptyString);

Object running_object_prototype(Agent& agent) {
  return realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                           PrototypeIntrinsicId::ObjectPrototype);
}

Thrown stack_overflow(Agent& agent) { return Thrown{throw_stack_overflow_error(agent)}; }

// --- The reviver walk ------------------------------------------------------

// InternalizeJSONProperty(holder, name, reviver): the holder, the name and
// the reviver are rooted by the caller.
Completion<Value> internalize(Agent& agent, ScopedIndex holder, RootWord name, RootWord reviver) {
  // The recursion is as deep as the value is nested, and a reviver can deepen the value while the
  // walk runs, so the native stack is tested at every level. Children are answered before their
  // parent: for {"a":[1,2]} the reviver is called for "0", "1", "a" and last for the root.
  if (agent_native_stack_exhausted(agent)) return stack_overflow(agent);
  RootScope scope(agent);
  // The member is fetched from the live holder rather than from the parse result, so a change made
  // by an earlier reviver call is seen here.
  QW_TRY(val, get_try_first(agent, scoped_object_get(agent, holder), scoped_key_read(agent, name)));
  RootWord val_root = scoped_root_value_word(agent, val);
  if (val.is_object()) {
    ScopedIndex object = scoped_root_object(agent, as_object(val));
    // One element or member: the reviver's answer replaces it, undefined
    // deletes it; a refusal of either is ignored.
    auto revive = [&](PropertyKey key) -> Completion<void> {
      // A scope per element ends the key's root with that element; without it the roots of a long
      // array would pile up until the walk returns.
      RootScope element_scope(agent);
      RootWord key_root = scoped_root_single_property_key(agent, key);
      QW_TRY(element, internalize(agent, object, key_root, reviver));
      // Fetched only after the nested walk: the reviver may have caused a collection, and a handle
      // taken before it could be stale.
      Object target = scoped_object_get(agent, object);
      if (element.is_undefined()) {
        QW_TRY(deleted, object_internal_delete(agent, target, scoped_key_read(agent, key_root)));
        (void)deleted;
      } else {
        QW_TRY(defined, object_internal_define_own_property(agent, target, scoped_key_read(agent, key_root),
                                                            PropertyDescriptor::data(element, true, true, true)));
        (void)defined;
      }
      return {};
    };
    QW_TRY(array, is_array(agent, val));
    if (array) {
      // The length is read once. Elements a reviver appends are not visited, and indices it cuts
      // off still are.
      QW_TRY(length, length_of_array_like(agent, scoped_object_get(agent, object)));
      for (std::uint64_t i = 0; i < length; ++i) {
        QW_TRY_VOID(revive(PropertyKey::integer(static_cast<std::int64_t>(i))));
      }
    } else {
      QW_TRY(keys, enumerable_own_string_keys(agent, object));
      // The key list is a rooted snapshot, so members added during the walk are not visited and
      // removed ones still get their call.
      std::uint32_t list = scoped_root_property_key(agent, std::move(keys));
      std::uint32_t count = scoped_key_vec_len(agent, list);
      for (std::uint32_t i = 0; i < count; ++i) QW_TRY_VOID(revive(scoped_key_vec_get(agent, list, i)));
    }
  }
  // Both arguments come from roots because the nested walks may have moved them. A braced list is
  // evaluated left to right, so the value is read after the key has been converted.
  Value args[2] = {property_key_into_value(agent.heap, scoped_key_read(agent, name)), scoped_value_get(agent, val_root)};
  // Unchecked because JSON_parse starts the walk only after testing that the reviver is callable.
  CallableValue f = CallableValue::unchecked(scoped_value_get(agent, reviver));
  return call_function_checked(agent, f, scoped_object_get(agent, holder).value(), ArgumentsList(args, 2));
}

// --- The serializer ----------------------------------------------------------

constexpr std::uint64_t kOutputLimit = 1ull << 30;
// Containers reserve output for at most this many members or elements.
constexpr std::size_t kReserveItems = 1024;

Thrown invalid_string_length(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
}

// Bytes that end a run of string text copied as it is: the control
// characters, the quote, the backslash and the lead byte of surrogates.
constexpr std::array<bool, 256> make_quote_stops() {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
  stops['"'] = true;
  stops['\\'] = true;
  // 0xED also leads the ordinary characters U+D000 to U+D7FF, so stopping on it only marks a
  // candidate; the byte after it decides.
  stops[0xED] = true;
  return stops;
}
constexpr std::array<bool, 256> kQuoteStops = make_quote_stops();

// The two-letter escape of a byte, or 0 for a six-byte \u escape.
char short_escape(unsigned char c) {
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
  }
}

bool is_lone_surrogate_at(std::string_view s, std::size_t i) {
  // Surrogates U+D800 to U+DFFF are encoded with a second byte of 0xA0 or more, while U+D7FF is ED
  // 9F BF, so the second byte separates the two.
  return static_cast<unsigned char>(s[i]) == 0xED && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0;
}

// The exact length of the quoted text.
std::uint64_t quoted_length(std::string_view s) {
  // Starts at 2 for the quotes. The counts have to match what quote_json_string writes, since the
  // guard is asked for this many bytes: the two characters a and newline give 2 + 1 + 2 = 5, the
  // size of "a\n" with its quotes.
  std::uint64_t n = 2;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == '"' || c == '\\') {
      n += short_escape(c) != 0 ? 2 : 6;
    } else if (is_lone_surrogate_at(s, i)) {
      n += 6;
      // Skips two of the surrogate's three bytes; the loop's own step takes the third.
      i += 2;
    } else {
      // Bytes of other multi-byte characters are copied unescaped, so each counts as one.
      ++n;
    }
  }
  return n;
}

}  // namespace

Completion<void> json_output_guard(Agent& agent, std::uint64_t length) {
  // The limit itself is refused: 2^30 - 1 bytes is the longest output that passes.
  if (length >= kOutputLimit) return invalid_string_length(agent);
  if (auto e = agent_check_allocation(agent, length)) return Thrown{*e};
  return {};
}

Completion<void> quote_json_string(JsonSerializer& state, std::string_view s) {
  std::string& out = state.output;
  // No byte grows to more than six, so this bounds the quoted text without scanning it.
  const std::uint64_t worst = 6 * static_cast<std::uint64_t>(s.size()) + 2;
  // The two sizes differ above bit 12 only when the worst case crosses a 4096-byte boundary.
  // Growing from 4000 to 4062 stays inside one block and just reserves; from 4090 to 4152 crosses,
  // and the exact length goes to the guard. A worst case of 4096 or more always crosses, so a long
  // string cannot skip the guard.
  if (((out.size() ^ (out.size() + worst)) >> 12) != 0) {
    QW_TRY_VOID(json_output_guard(state.agent, out.size() + quoted_length(s)));
  } else {
    out.reserve(out.size() + worst);
  }
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = i;
    while (i < s.size() && !kQuoteStops[static_cast<unsigned char>(s[i])]) ++i;
    out.append(s.data() + run, i - run);
    if (i >= s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (c == 0xED) {
      if (!is_lone_surrogate_at(s, i)) {
        // An ordinary character led by 0xED is copied whole. The minimum keeps the copy inside the
        // text.
        out.append(s.data() + i, std::min<std::size_t>(3, s.size() - i));
        i += 3;
        continue;
      }
      std::uint32_t unit = 0xD000 | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      static constexpr char kHex[] = "0123456789abcdef";
      char escape[6] = {'\\', 'u', kHex[unit >> 12], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
      out.append(escape, 6);
      i += 3;
      continue;
    }
    if (char e = short_escape(c)) {
      char escape[2] = {'\\', e};
      out.append(escape, 2);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(escape, 6);
    }
    ++i;
  }
  out.push_back('"');
  return {};
}

namespace {

// The primitive inside a wrapper object.
Value wrapped_primitive(Agent& agent, Value wrapper) {
  // The handle is reinterpreted without a check, so the caller must have seen Tag::PrimitiveObject
  // first.
  return agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(wrapper.handle())).value;
}

// A Number wrapper through ToNumber, a String wrapper through ToString
// (both may run user code); any other value unchanged.
Completion<Value> unwrap_number_or_string(Agent& agent, Value v) {
  if (v.tag() != Tag::PrimitiveObject) return v;
  // The inner value only selects the conversion. The conversion is given the wrapper itself, so a
  // valueOf or toString defined by the user takes effect.
  Value data = wrapped_primitive(agent, v);
  if (data.is_number()) return to_number(agent, v);
  if (data.is_string()) return to_string(agent, v);
  return v;
}

// The value to write of a value that needs no conversion: none for
// undefined, a symbol or a function.
Completion<std::optional<Value>> value_to_write(Agent& agent, Value value) {
  // These are tested before BigInt and give an empty optional instead of an error: an object drops
  // the member, an array writes null and the top level returns undefined.
  if (value.is_undefined() || value.tag() == Tag::Symbol || value_to_callable(agent, value)) {
    return std::optional<Value>();
  }
  if (value.is_bigint()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Cannot serialize BigInt to JSON")};
  }
  return std::optional<Value>(value);
}

}  // namespace

Completion<std::optional<Value>> serialize_json_property_value(JsonSerializer& state, Object holder_object,
                                                               PropertyKey key) {
  Agent& agent = state.agent;
  // A primitive read without user code and no replacer: nothing to root.
  TryResult<TryGetResult> fast = object_try_get(agent, holder_object, key);
  // A replacer must see every value, so its presence rules out the shortcut even for plain
  // primitives.
  if (fast.kind() == TryResult<TryGetResult>::Kind::Answer && !state.replacer_function) {
    if (fast.value().kind == TryGetResult::Kind::Unset) return std::optional<Value>();
    if (fast.value().kind == TryGetResult::Kind::Value) {
      Value v = fast.value().value;
      // Objects and BigInts may have a toJSON to call, so they take the rooted path below and are
      // fetched again there.
      if (!v.is_object() && !v.is_bigint()) return value_to_write(agent, v);
    }
  }
  // From here user code may run, so the holder and the key are rooted before the first call that
  // could do so.
  RootScope scope(agent);
  ScopedIndex holder = scoped_root_object(agent, holder_object);
  RootWord key_root = scoped_root_single_property_key(agent, key);
  QW_TRY(fetched, get_try_first(agent, holder_object, key));
  Value value = fetched;
  // BigInt is included because a toJSON on its prototype can turn it into something writable;
  // without one, value_to_write throws a TypeError.
  if (value.is_object() || value.is_bigint()) {
    RootWord value_root = scoped_root_value_word(agent, value);
    QW_TRY(to_json, get_v(agent, value, property_key_from_text(agent.heap, "toJSON")));
    // Looking up toJSON may run a getter, so the value is read back from its root before it
    // becomes the receiver of the call.
    value = scoped_value_get(agent, value_root);
    if (auto f = value_to_callable(agent, to_json)) {
      Value args[1] = {property_key_into_value(agent.heap, scoped_key_read(agent, key_root))};
      QW_TRY(converted, call_function_checked(agent, *f, value, ArgumentsList(args, 1)));
      value = converted;
    }
  }
  // The replacer runs after toJSON and receives its result. It is called with the holder as its
  // this value, which is why the holder was rooted.
  if (state.replacer_function) {
    RootWord value_root = scoped_root_value_word(agent, value);
    Value args[2] = {property_key_into_value(agent.heap, scoped_key_read(agent, key_root)),
                     scoped_value_get(agent, value_root)};
    CallableValue f = CallableValue::unchecked(scoped_value_get(agent, *state.replacer_function));
    QW_TRY(replaced, call_function_checked(agent, f, scoped_object_get(agent, holder).value(), ArgumentsList(args, 2)));
    value = replaced;
  }
  if (value.tag() == Tag::PrimitiveObject) {
    Value data = wrapped_primitive(agent, value);
    // Boolean and BigInt wrappers are opened directly without user code. An opened BigInt is then
    // refused by value_to_write just like a bare one.
    if (data.tag() == Tag::Boolean || data.is_bigint()) {
      value = data;
    } else {
      QW_TRY(unwrapped, unwrap_number_or_string(agent, value));
      value = unwrapped;
    }
  }
  return value_to_write(agent, value);
}

namespace {

void write_number(std::string& out, Heap& heap, Value v) {
  if (v.tag() == Tag::Integer) {
    out += std::to_string(v.int_payload());
    return;
  }
  double d = number_to_f64(heap, v);
  // NaN and the infinities have no JSON form and are written as null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  out += number_to_decimal_text(d).text();
}

// The opening, separator and closing texts of a container at the current
// indentation: compact without a gap.
struct ContainerTexts {
  std::string open, separator, close;
};
ContainerTexts container_texts(const JsonSerializer& state, char open, char close) {
  if (state.gap.empty()) return {std::string(1, open), ",", std::string(1, close)};
  // Uses the indentation of the enclosing level, so it must run before the caller extends
  // state.indent. With an empty indent and a gap of two spaces, an object opens with a brace, a
  // newline and two spaces, and closes with a newline and a brace.
  std::string inner = state.indent + state.gap;
  return {std::string(1, open) + "\n" + inner, ",\n" + inner, "\n" + state.indent + close};
}

// The steps every container starts with: the stack and budget checks, the
// output guard and the cycle check, then the object on the stack.
Completion<void> enter_container(JsonSerializer& state, Object object) {
  Agent& agent = state.agent;
  // All checks come before the push, so a failure here leaves the stack as it was. After success
  // the caller has to pop the object on each successful exit, or a later sibling that refers to it
  // would be reported as a cycle.
  if (agent_native_stack_exhausted(agent)) return stack_overflow(agent);
  if (auto e = agent_charge(agent, 1)) return Thrown{*e};
  QW_TRY_VOID(json_output_guard(agent, state.output.size()));
  // Only open containers are on the stack, so an object may appear twice side by side, as in [a,
  // a], but not inside itself. The scan makes entering cost as much as the current depth.
  for (Value open : agent.scoped_collections.value_vector_at(state.stack)) {
    if (object_eq(as_object(open), object)) {
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Cyclical structure in JSON")};
    }
  }
  value_vec_push(agent, state.stack, object.value());
  return {};
}

// The innermost object being serialized. Handles move only in a
// collection, so it is read back from the rooted stack after one.
class StackTop {
 public:
  // Built after enter_container has pushed the object, so that the last stack entry is this
  // object.
  StackTop(JsonSerializer& state, Object object) : state_(state), object_(object), seen_(state.agent.collection_count) {}
  Object get() {
    // An unchanged collection count means the cached handle still holds. Nested containers pop
    // themselves before control returns here, so the last entry is again this object; get() must
    // not be called after its own pop.
    if (state_.agent.collection_count != seen_) {
      object_ = as_object(*value_vec_last(state_.agent, state_.stack));
      seen_ = state_.agent.collection_count;
    }
    return object_;
  }

 private:
  JsonSerializer& state_;
  Object object_;
  std::uint64_t seen_;
};

// Writes the members in key-list order. The opening text waits for the first member that is really
// written, so an object whose members are all skipped comes out as {} even with a gap.
Completion<void> serialize_object(JsonSerializer& state, Object object) {
  Agent& agent = state.agent;
  QW_TRY_VOID(enter_container(state, object));
  RootScope scope(agent);
  StackTop top(state, object);
  std::uint32_t list = 0;
  // A replacer's property list is shared by every object of the call and is rooted outside this
  // scope. Otherwise the object's own keys are collected and rooted here.
  if (state.property_list) {
    list = *state.property_list;
  } else {
    QW_TRY(keys, enumerable_own_properties(agent, object));
    list = scoped_root_property_key(agent, std::move(keys));
  }
  const std::uint32_t count = scoped_key_vec_len(agent, list);
  if (count == 0) {
    value_vec_pop(agent, state.stack);
    state.output += "{}";
    return {};
  }
  // Taken before the indent grows below, because the closing text needs the outer indentation.
  ContainerTexts texts = container_texts(state, '{', '}');
  const std::string_view colon = state.gap.empty() ? ":" : ": ";
  // A hint that saves regrowth, capped at 1024 members so that a huge count cannot demand a huge
  // buffer up front. Ten compact members reserve 1 + 1 + 10 * (1 + 1 + 4) = 62 bytes.
  state.output.reserve(state.output.size() + texts.open.size() + texts.close.size() +
                       std::min<std::size_t>(count, kReserveItems) * (texts.separator.size() + colon.size() + 4));
  const std::size_t indent_length = state.indent.size();
  state.indent += state.gap;
  bool written = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    PropertyKey key = scoped_key_vec_get(agent, list, i);
    // Done before any separator or name is written, since the value may turn out to be skipped.
    QW_TRY(v, serialize_json_property_value(state, top.get(), key));
    if (!v) continue;
    state.output += written ? texts.separator : texts.open;
    written = true;
    // Read from the rooted list again, because fetching the value may have run user code and moved
    // the key.
    key = scoped_key_vec_get(agent, list, i);
    if (key.is_integer()) {
      state.output.push_back('"');
      state.output += std::to_string(key.integer_value());
      state.output.push_back('"');
    } else {
      Value name = key.as_value();
      QW_TRY_VOID(quote_json_string(state, string_bytes(agent.heap, name)));
    }
    state.output += colon;
    QW_TRY_VOID(serialize_json_value(state, *v));
  }
  // Cutting back to the saved length drops exactly the one gap added above.
  state.indent.resize(indent_length);
  value_vec_pop(agent, state.stack);
  state.output += written ? texts.close : "{}";
  return {};
}

// Differs from objects in that every index produces output: a value that would be skipped is
// written as null, so positions are kept. The opening text can therefore be written at once.
Completion<void> serialize_array(JsonSerializer& state, Object array) {
  Agent& agent = state.agent;
  QW_TRY_VOID(enter_container(state, array));
  StackTop top(state, array);
  // Read once, before the elements. If user code shortens the array meanwhile, the remaining
  // indices are still written.
  QW_TRY(length, length_of_array_like(agent, top.get()));
  if (length == 0) {
    value_vec_pop(agent, state.stack);
    state.output += "[]";
    return {};
  }
  ContainerTexts texts = container_texts(state, '[', ']');
  state.output.reserve(state.output.size() + texts.open.size() + texts.close.size() +
                       static_cast<std::size_t>(std::min<std::uint64_t>(length, kReserveItems)) *
                           (texts.separator.size() + 1));
  state.output += texts.open;
  const std::size_t indent_length = state.indent.size();
  state.indent += state.gap;
  for (std::uint64_t i = 0; i < length; ++i) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // Elements such as numbers and literals do not reach the guard themselves, so the output size
    // is tested at indices 255, 511 and so on.
    if (i % 256 == 255) QW_TRY_VOID(json_output_guard(agent, state.output.size()));
    if (i != 0) state.output += texts.separator;
    // A string, number, boolean or null in the array's storage is written
    // as it is: its read runs no user code and it has no toJSON to ask.
    if (!state.replacer_function) {
      // Holes, objects and other values fail this test and take the general path, which can look
      // beyond the array's own storage. A replacer rules the shortcut out because it must be
      // called for each element.
      if (const Value slot = array_slot_or_empty(agent.heap, top.get(), i);
          slot.is_string() || slot.is_number() || slot.is_null() || slot.tag() == Tag::Boolean) {
        QW_TRY_VOID(serialize_json_value(state, slot));
        continue;
      }
    }
    QW_TRY(v, serialize_json_property_value(state, top.get(), PropertyKey::integer(static_cast<std::int64_t>(i))));
    if (!v) {
      state.output += "null";
    } else {
      QW_TRY_VOID(serialize_json_value(state, *v));
    }
  }
  state.indent.resize(indent_length);
  state.output += texts.close;
  value_vec_pop(agent, state.stack);
  return {};
}

}  // namespace

// Expects a value that value_to_write let through or an equivalent primitive: whatever is not
// null, boolean, string or number is treated as an object without a further test. Together with
// the two container functions it recurses once per nesting level.
Completion<void> serialize_json_value(JsonSerializer& state, Value value) {
  if (value.is_null()) {
    state.output += "null";
  } else if (value.tag() == Tag::Boolean) {
    state.output += value.boolean_value() ? "true" : "false";
  } else if (value.is_string()) {
    return quote_json_string(state, string_bytes(state.agent.heap, value));
  } else if (value.is_number()) {
    write_number(state.output, state.agent.heap, value);
  } else {
    // The array test can itself throw, so it runs before anything of the container is written.
    QW_TRY(array, is_array(state.agent, value));
    if (array) return serialize_array(state, as_object(value));
    return serialize_object(state, as_object(value));
  }
  return {};
}

namespace {

// The property list of an array replacer: each string or number entry (or
// its wrapper) once, in first-seen order.
Completion<std::uint32_t> property_list_from(Agent& agent, ScopedIndex replacer) {
  QW_TRY(length, length_of_array_like(agent, scoped_object_get(agent, replacer)));
  KeyVector reserved;
  // Reserves for at most 1024 entries, as the length comes from a user object and may be far
  // larger than what is stored.
  reserved.reserve_for(static_cast<std::size_t>(std::min<std::uint64_t>(length, kReserveItems)));
  std::uint32_t list = scoped_root_property_key(agent, std::move(reserved));
  for (std::uint64_t k = 0; k < length; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(v, get_try_first(agent, scoped_object_get(agent, replacer), PropertyKey::integer(static_cast<std::int64_t>(k))));
    PropertyKey key;
    // Integers become integer keys directly, while other numbers go through their string form
    // first: 1.5 becomes the key "1.5".
    if (v.tag() == Tag::Integer) {
      key = PropertyKey::integer(v.int_payload());
    } else if (v.is_string()) {
      key = property_key_from_str(agent.heap, StringValue::unchecked(v));
    } else if (v.is_number()) {
      key = property_key_from_str(agent.heap, StringValue::unchecked(number_to_string_value(agent.heap, v)));
    } else if (v.tag() == Tag::PrimitiveObject) {
      Value data = wrapped_primitive(agent, v);
      // Wrappers of other primitives are ignored like any other unsuitable entry, before a
      // conversion could run user code.
      if (!data.is_string() && !data.is_number()) continue;
      QW_TRY(text, to_string(agent, v));
      key = property_key_from_str(agent.heap, StringValue::unchecked(text));
    } else {
      continue;
    }
    bool seen = false;
    // A linear search keeps the first position of a repeated key: ["b", "a", "b"] gives b, a.
    for (std::uint32_t j = 0, n = scoped_key_vec_len(agent, list); j < n && !seen; ++j) {
      seen = scoped_key_vec_get(agent, list, j) == key;
    }
    if (!seen) scoped_key_vec_push(agent, list, key);
  }
  return list;
}

// The first ten UTF-16 units of a space string; a pair cut at the tenth
// unit leaves its high half.
std::string gap_from_string(std::string_view s) {
  std::string gap;
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size() && units < 10;) {
    Wtf8CodePoint cp = wtf8_decode_at(s, i);
    if (cp.length == 4) {
      // A four-byte character takes two units. With nine already used only its high half fits: for
      // U+1F600 that is 0xD800 + (0xF600 >> 10) = 0xD83D, and the gap is then full.
      if (units == 9) {
        wtf8_push_code_point(gap, 0xD800 + ((cp.code_point - 0x10000) >> 10));
        break;
      }
      units += 2;
    } else {
      units += 1;
    }
    gap.append(s.substr(i, cp.length));
    i += cp.length;
  }
  return gap;
}

Completion<std::string> gap_from(Agent& agent, Value space) {
  // Number and String wrappers are converted first, so new Number(2) acts like 2. This can run
  // user code and throw.
  QW_TRY(unwrapped, unwrap_number_or_string(agent, space));
  space = unwrapped;
  if (space.is_number()) {
    // The count is clamped to 0 through 10: 3.7 gives three spaces, 25 gives ten, -2 gives none
    // and so compact output.
    std::int64_t n = std::clamp<std::int64_t>(number_to_integer_or_infinity(agent.heap, space), 0, 10);
    return std::string(static_cast<std::size_t>(n), ' ');
  }
  if (space.is_string()) return gap_from_string(string_bytes(agent.heap, space));
  return std::string();
}

// The wrapper object {"": value} (value rooted). When its storage cannot be
// reserved, one collection runs and the define is tried once more; a second
// refusal is a RangeError naming the reason.
Completion<Object> create_wrapper(Agent& agent, RootWord value) {
  auto define = [&](Object wrapper) -> AllocResult<bool> {
    // Each attempt uses up one injected failure: with 1 the first define fails and the retry
    // succeeds, with 2 the RangeError is reached.
    if (json_wrapper_define_failures != 0) {
      --json_wrapper_define_failures;
      return AllocError{AllocError::Kind::AllocatorFailed, 0, 0};
    }
    return ordinary_define_own_property(agent, wrapper, kEmptyKey,
                                        PropertyDescriptor::data(scoped_value_get(agent, value), true, true, true));
  };
  Object wrapper = Object::make(Tag::Object, ordinary_object_create_empty(agent, running_object_prototype(agent)).raw());
  AllocResult<bool> r = define(wrapper);
  if (r.ok()) return wrapper;
  RootScope scope(agent);
  // The wrapper is rooted for the collection and read back after it. The define reads the value
  // from its own root, so the retry works with current handles for both.
  ScopedIndex rooted = scoped_root_object(agent, wrapper);
  gc_collect(agent);
  wrapper = scoped_object_get(agent, rooted);
  r = define(wrapper);
  if (r.ok()) return wrapper;
  std::string reason =
      r.error().kind == AllocError::Kind::CapacityOverflow ? "capacity exceeded" : "the allocator refused";
  return Thrown{error_from_owned_message(
      agent, ErrorKind::RangeError,
      "Out of memory: memory allocation failed for the JSON.stringify wrapper (" + reason + ")")};
}

}  // namespace

namespace behaviours {

Completion<Value> JSON_parse(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  // Rooted before the text is converted, because to_string can run user code.
  RootWord reviver = scoped_root_value_word(agent, argument(arguments, 1));
  QW_TRY(text, to_string(agent, argument(arguments, 0)));
  // A private copy: making the result's strings may move the text's record.
  std::string bytes(string_bytes(agent.heap, text));
  // The parse, charged as a step per 4 bytes of text before it runs.
  if (auto e = agent_charge_bulk(agent, bytes.size() / 4)) return Thrown{*e};
  QW_TRY(value, json_parse_text(agent, bytes));
  // Swapping with an empty string frees the copy now, so it is not held through a reviver walk of
  // any length.
  std::string().swap(bytes);
  // A reviver that is not callable is ignored, and the parsed value is returned without building a
  // holder.
  if (!value_to_callable(agent, scoped_value_get(agent, reviver))) return value;
  Object root = Object::make(Tag::Object, ordinary_object_create_empty(agent, running_object_prototype(agent)).raw());
  QW_TRY_VOID(define_property_or_throw(agent, root, kEmptyKey, value));
  ScopedIndex holder = scoped_root_object(agent, root);
  RootWord name = scoped_root_single_property_key(agent, kEmptyKey);
  return internalize(agent, holder, name, reviver);
}

Completion<Value> JSON_stringify(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord value = scoped_root_value_word(agent, argument(arguments, 0));
  RootWord replacer = scoped_root_value_word(agent, argument(arguments, 1));
  RootWord space = scoped_root_value_word(agent, argument(arguments, 2));
  JsonSerializer state(agent);
  // The stack lives in this call's scope, so entries left behind by a throw go away with it and
  // the error paths need no pop.
  state.stack = scoped_collection_push(agent, MeterVec<Value>());
  Value replacer_value = scoped_value_get(agent, replacer);
  // A callable replacer wins over an array one. Any other object leaves both fields unset and
  // changes nothing.
  if (value_to_callable(agent, replacer_value)) {
    state.replacer_function = replacer;
  } else if (replacer_value.is_object()) {
    QW_TRY(array, is_array(agent, replacer_value));
    if (array) {
      ScopedIndex rooted = scoped_root_object(agent, as_object(replacer_value));
      QW_TRY(list, property_list_from(agent, rooted));
      state.property_list = list;
    }
  }
  // Comes after the replacer has been read, so user code in the two conversions runs in that
  // order.
  QW_TRY(gap, gap_from(agent, scoped_value_get(agent, space)));
  state.gap = std::move(gap);
  QW_TRY(wrapper, create_wrapper(agent, value));
  // The root value takes the same path as a member, so its toJSON and the replacer are called for
  // it too, with the wrapper as the replacer's this value.
  QW_TRY(v, serialize_json_property_value(state, wrapper, kEmptyKey));
  if (!v) return Value::undefined();
  QW_TRY_VOID(serialize_json_value(state, *v));
  // The guards run only at certain points, so the output can pass the limit after the last of
  // them; this test covers the finished text.
  if (state.output.size() >= kOutputLimit) return invalid_string_length(agent);
  return string_from_owned(agent.heap, std::move(state.output));
}

}  // namespace behaviours

}  // namespace kelvo
