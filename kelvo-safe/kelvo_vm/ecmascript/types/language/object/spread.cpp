/*
 * Copies the enumerable own properties of an object into an object literal or a new object, or
 * lists them as pairs, in the order of its key list. A first loop reads values with the try forms
 * and leaves its index at the key it could not finish; a second loop takes over there with the
 * full forms, once the remaining keys are rooted. Objects are held as scoped indices and their
 * handles fetched anew at the point of use, since user code may collect. Failures come back as
 * thrown completions.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/spread.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

using OwnTry = TryResult<std::optional<PropertyDescriptor>>;

bool is_symbol_key(PropertyKey k) { return k.tag_byte() == static_cast<std::uint8_t>(Tag::Symbol); }

// The value of an enumerable own data property found by the try form;
// none when the key is to be skipped; `slow` set when user code is needed.
std::optional<Value> try_enumerable_value(Agent& agent, Object source, PropertyKey key, bool& slow) {
  OwnTry own = object_try_get_own_property(agent, source, key);
  if (own.kind() != OwnTry::Kind::Answer) {
    slow = true;
    return std::nullopt;
  }
  const std::optional<PropertyDescriptor>& d = own.value();
  // Enumerability is tested before the descriptor's kind, so a non-enumerable getter is skipped
  // here and does not force the slow path. An empty answer means the key names no property now.
  if (!d || !d->is_enumerable()) return std::nullopt;
  if (d->is_data_descriptor()) return d->value;
  slow = true;
  return std::nullopt;
}

// The same with the full forms: the property's [[Get]] with the source as
// receiver. The source and key `at` of the rooted key list `keys` are read
// again after [[GetOwnProperty]], whose user code may collect.
Completion<std::optional<Value>> full_enumerable_value(Agent& agent, ScopedIndex source, std::uint32_t keys,
                                                       std::uint32_t at) {
  QW_TRY(d, object_internal_get_own_property(agent, scoped_object_get(agent, source), scoped_key_vec_get(agent, keys, at)));
  // A getter run for an earlier key may have deleted this one or made it non-enumerable, so a
  // listed key can still be skipped.
  if (!d || !d->is_enumerable()) return std::optional<Value>();
  Object o = scoped_object_get(agent, source);
  QW_TRY(v, object_internal_get(agent, o, scoped_key_vec_get(agent, keys, at), o.value()));
  return std::optional<Value>(v);
}

// A writable, enumerable, configurable data property on a fresh ordinary
// object, which accepts it.
Completion<void> create_data_property(Agent& agent, Object target, PropertyKey key, Value value) {
  // The key is defined, not set: {a: 1, ...{a: 2}} ends with a as 2, and a setter of that name on
  // the target does not run.
  AllocResult<bool> r = ordinary_define_own_property(agent, target, key, PropertyDescriptor::data(value, true, true, true));
  if (!r.ok()) return Thrown{storage_failure_error(agent, r.error())};
  // False is a refusal by the target, which an extensible object with configurable properties does
  // not give, so it is fatal rather than thrown.
  if (!r.value()) {
    engine_fatal(
        "assertion failed: try_create_data_property(agent, target, next_key, prop_value, None,\n        "
        "gc.nogc()).is_continue()");
  }
  return {};
}

// The keys from `from` on, rooted.
std::uint32_t root_remaining(Agent& agent, const KeyVector& keys, std::size_t from) {
  KeyVector rest;
  rest.reserve_exact(keys.size() - from);
  // The key at `from` is included because it is the one the fast loop stopped on. With five keys
  // and from = 3, the rooted list holds keys 3 and 4 at positions 0 and 1.
  for (std::size_t i = from; i < keys.size(); ++i) rest.push_back(keys[i]);
  return scoped_root_property_key(agent, std::move(rest));
}

// The own keys, try form first; the object is rooted at `root` meanwhile.
Completion<KeyVector> own_keys(Agent& agent, ScopedIndex root) {
  TryResult<KeyVector> fast = object_try_own_property_keys(agent, scoped_object_get(agent, root));
  if (fast.kind() == TryResult<KeyVector>::Kind::Answer) return fast.take_value();
  return object_internal_own_property_keys(agent, scoped_object_get(agent, root));
}

Object realm_object_prototype(Agent& agent) {
  return realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                           PrototypeIntrinsicId::ObjectPrototype);
}

// [key, value] as a new Array.
Completion<Value> entry_array(Agent& agent, PropertyKey key, Value value) {
  // An integer key becomes its decimal text, so element 0 of [7] gives ["0", 7]. Other keys go in
  // as they are.
  Value pair[2] = {key.is_integer() ? property_key_to_string_value(agent.heap, key) : key.as_value(), value};
  return create_array_from_list(agent, pair);
}

}  // namespace

Completion<void> copy_data_properties(Agent& agent, MeterVec<Value>& stack, Value source) {
  if (source.is_undefined() || source.is_null()) return {};
  // The caller must have the object under construction on top of the stack; anything else is
  // fatal.
  if (stack.empty() || !stack.back().is_object()) fatal_unreachable();
  RootScope scope(agent);
  ScopedIndex target = scoped_root_object(agent, Object::make(stack.back().tag(), stack.back().handle()));
  // Reads the target through its root, so it has to run before the return closes the scope. The
  // exits below call it first, the throwing ones included, or the stack could keep an outdated
  // handle.
  auto write_back = [&] { stack.back() = scoped_object_get(agent, target).value(); };
  // A primitive source is wrapped, so {..."ab"} copies the wrapper's own properties 0: "a" and 1:
  // "b".
  QW_TRY(from_object, to_object(agent, source));
  ScopedIndex from = scoped_root_object(agent, from_object);
  Object src = scoped_object_get(agent, from);
  Object dst = scoped_object_get(agent, target);
  // The whole-object copy is tried only when both sides carry the plain Object tag; if it answers
  // false, the key walk below does the work.
  if (src.tag() == Tag::Object && dst.tag() == Tag::Object &&
      object_assign_fast_copy(agent.heap, BaseIndex<ObjectRecord>::from_raw(src.handle()),
                              BaseIndex<ObjectRecord>::from_raw(dst.handle()))) {
    write_back();
    return {};
  }
  Completion<KeyVector> listed = own_keys(agent, from);
  if (listed.is_throw()) {
    write_back();
    return listed.error();
  }
  KeyVector keys = std::move(listed).value();
  std::size_t i = 0;
  for (; i < keys.size(); ++i) {
    if (auto e = agent_charge(agent, 1)) {
      write_back();
      return Thrown{*e};
    }
    bool slow = false;
    std::optional<Value> v = try_enumerable_value(agent, scoped_object_get(agent, from), keys[i], slow);
    // Leaves before ++i, so keys[i] is the first key of the slow loop and what was copied so far
    // is not read again.
    if (slow) break;
    if (!v) continue;
    Completion<void> put = create_data_property(agent, scoped_object_get(agent, target), keys[i], *v);
    if (put.is_throw()) {
      write_back();
      return put;
    }
  }
  if (i < keys.size()) {
    std::uint32_t rest = root_remaining(agent, keys, i);
    // The unrooted copy is dropped before user code runs; from here on the keys are read from the
    // rooted list.
    keys = KeyVector();
    std::uint32_t count = scoped_key_vec_len(agent, rest);
    for (std::uint32_t j = 0; j < count; ++j) {
      Completion<std::optional<Value>> v = full_enumerable_value(agent, from, rest, j);
      if (v.is_throw()) {
        write_back();
        return v.error();
      }
      if (!v.value()) continue;
      // The key is fetched again because the getter that just ran may have collected.
      Completion<void> put =
          create_data_property(agent, scoped_object_get(agent, target), scoped_key_vec_get(agent, rest, j), *v.value());
      if (put.is_throw()) {
        write_back();
        return put;
      }
    }
  }
  write_back();
  return {};
}

Completion<Object> copy_data_properties_excluding(Agent& agent, Object source, std::uint32_t excluded) {
  // Declared ahead of the RootScope, so its destructor runs after that scope has closed, and the
  // set stays usable throughout the body, thrown exits included.
  struct TakeBack {
    Agent& agent;
    std::uint32_t position;
    ~TakeBack() { (void)scoped_collection_take_key_set(agent, position); }
  } take_back{agent, excluded};
  RootScope scope(agent);
  ScopedIndex from = scoped_root_object(agent, source);
  QW_TRY(keys, object_internal_own_property_keys(agent, source));
  // Properties are gathered first so that the object is made in one step. For {a: 1, b: 2, get c()
  // {...}} with a excluded, b is gathered, the loop stops at i = 2, and c is added by the second
  // loop.
  MeterVec<PropertyEntry> gathered;
  std::size_t i = 0;
  for (; i < keys.size(); ++i) {
    if (scoped_key_set_contains(agent, excluded, keys[i])) continue;
    bool slow = false;
    std::optional<Value> v = try_enumerable_value(agent, scoped_object_get(agent, from), keys[i], slow);
    if (slow) break;
    if (!v) continue;
    PropertyEntry e;
    e.value = *v;
    e.key = keys[i];
    gathered.push_back(e);
  }
  AllocResult<BaseIndex<ObjectRecord>> made = object_create_with_property_list(
      agent, realm_object_prototype(agent), std::span<const PropertyEntry>(gathered.data(), gathered.size()));
  if (!made.ok()) return Thrown{storage_failure_error(agent, made.error())};
  Object result = Object::make(Tag::Object, made.value().raw());
  // No key needed user code, so the result is complete and needs no root.
  if (i == keys.size()) return result;

  ScopedIndex target = scoped_root_object(agent, result);
  std::uint32_t rest = root_remaining(agent, keys, i);
  keys = KeyVector();
  std::uint32_t count = scoped_key_vec_len(agent, rest);
  for (std::uint32_t j = 0; j < count; ++j) {
    PropertyKey k = scoped_key_vec_get(agent, rest, j);
    // Keys after the stopping point have not been checked yet. The test comes before the read so
    // that an excluded getter is not called.
    if (scoped_key_set_contains(agent, excluded, k)) continue;
    QW_TRY(v, full_enumerable_value(agent, from, rest, j));
    if (!v) continue;
    QW_TRY_VOID(create_data_property(agent, scoped_object_get(agent, target), scoped_key_vec_get(agent, rest, j), *v));
  }
  return scoped_object_get(agent, target);
}

Completion<MeterVec<Value>> enumerable_own_entries(Agent& agent, Object object) {
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, object);
  QW_TRY(keys, own_keys(agent, root));
  MeterVec<Value> entries;
  std::size_t i = 0;
  for (; i < keys.size(); ++i) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // Symbols are passed over before the lookup, so a symbol-keyed getter neither runs nor ends
    // the fast loop.
    if (is_symbol_key(keys[i])) continue;
    bool slow = false;
    std::optional<Value> v = try_enumerable_value(agent, scoped_object_get(agent, root), keys[i], slow);
    if (slow) break;
    if (!v) continue;
    QW_TRY(pair, entry_array(agent, keys[i], *v));
    entries.push_back(pair);
  }
  if (i == keys.size()) return entries;

  std::uint32_t rest = root_remaining(agent, keys, i);
  keys = KeyVector();
  // The pairs made so far move into a rooted collection, because the getters ahead may collect;
  // later pairs are appended to it, which keeps key order.
  std::uint32_t gathered = scoped_collection_push(agent, std::move(entries));
  std::uint32_t count = scoped_key_vec_len(agent, rest);
  for (std::uint32_t j = 0; j < count; ++j) {
    PropertyKey k = scoped_key_vec_get(agent, rest, j);
    if (is_symbol_key(k)) continue;
    QW_TRY(v, full_enumerable_value(agent, root, rest, j));
    if (!v) continue;
    RootWord value = scoped_root_value_word(agent, *v);
    QW_TRY(pair, entry_array(agent, scoped_key_vec_get(agent, rest, j), scoped_value_get(agent, value)));
    value_vec_push(agent, gathered, pair);
  }
  // Moves the finished list back out of the roots for the caller.
  return scoped_collection_take(agent, gathered);
}

}  // namespace kelvo
