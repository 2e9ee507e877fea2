// [[GetOwnProperty]] of every kind: the keys each kind answers from its
// record, then its backing object.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/module.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/primitive_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/property_access.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

// Returns only for kinds other than the two named here and otherwise stops the engine. Callers
// that walk or dispatch on the tag run it first, so these kinds never reach the code after it.
void check_kind_implemented(Object object) {
  if (object.tag() == Tag::BuiltinProxyRevokerFunction || object.tag() == Tag::EmbedderObject) fatal_not_implemented();
}

// Looks the key up in `record`, which is either the object's own record or its backing object,
// while `asked` stays the object the question was put to.
OwnLookup storage_own(Agent& agent, Object asked, BaseIndex<ObjectRecord> record, PropertyKey key, CacheHandle cache) {
  OwnLookup r;
  r.descriptor = ordinary_find_own_property(agent, asked, record, key, cache);
  // The position is read from the shape only after a hit, so on a miss the slot keeps its default
  // and means nothing. Test the descriptor before using the slot.
  if (r.descriptor) r.slot = shape_find_key(agent.heap, record, key).position;
  return r;
}

namespace {

// Relies on the numeric values of Tag: 13 and 18 are in, 12 and 19 are out. Renumbering the enum
// without changing this range would send kinds down the wrong branch of kind_get_own_property.
constexpr bool is_function_kind(Tag t) { return static_cast<std::uint8_t>(t) >= 13 && static_cast<std::uint8_t>(t) <= 18; }


// A kind that has not been given a backing object has no own properties here, so every key gets an
// empty lookup. Nothing is created by asking.
OwnLookup backing_own(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  if (auto b = object_get_backing_object(agent, o)) return storage_own(agent, o, *b, key, cache);
  return OwnLookup{};
}

OwnLookup found(PropertyDescriptor d, std::uint32_t slot) { return OwnLookup{d, slot}; }

// "length" and "name" of a function without a backing object.
OwnLookup function_own(Agent& agent, Object o, PropertyKey key) {
  // The number serves twice: it picks the property (0 for "length", 1 for "name", 2 for neither)
  // and is also the slot reported to the caller.
  std::uint32_t slot = key == kLengthKey ? 0 : key == kNameKey ? 1 : 2;
  if (slot == 2) return OwnLookup{};
  // Function kinds that reach the default case below keep these two starting values, so they
  // answer length 1 and kEmptyString as their name.
  std::int64_t length = 1;
  Value name = kEmptyString;
  switch (o.tag()) {
    // These three kinds keep length and name in their own records, so the shared
    // function_get_own_property reads them and only the slot number is added here.
    case Tag::BoundFunction:
    case Tag::BuiltinFunction:
    case Tag::ECMAScriptFunction: {
      auto d = function_get_own_property(agent, o, key);
      return d ? found(*d, slot) : OwnLookup{};
    }
    case Tag::BuiltinConstructorFunction: {
      // "length" is defined on the backing object when the constructor is
      // made; only "name" can be answered by the record alone.
      if (slot == 0) fatal_unreachable("a builtin constructor's length without its backing object");
      name = agent.heap.get(BaseIndex<BuiltinConstructorRecord>::from_raw(o.handle())).name;
      break;
    }
    case Tag::BuiltinPromiseFinallyFunction:
      length = promise_finally_function_length(agent.heap.get(BaseIndex<PromiseFinallyFunctionRecord>::from_raw(o.handle())));
      break;
    default:
      break;
  }
  // Neither property is writable or enumerable but both are configurable, so assignment fails
  // while a define can still replace them.
  return found(PropertyDescriptor::data(slot == 0 ? Value::integer(length) : name, false, false, true), slot);
}

// "lastIndex" of a RegExp without a backing object: the record's index, all
// ones standing for undefined.
OwnLookup regexp_own(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  // Once a backing object exists it answers for every key, "lastIndex" included, and the record's
  // index is not read here.
  if (auto b = object_get_backing_object(agent, o)) return storage_own(agent, o, *b, key, cache);
  // The string test must come first, because integer and symbol keys have no bytes to compare.
  if (!key.as_value().is_string() || string_bytes(agent.heap, key.as_value()) != "lastIndex") return OwnLookup{};
  std::uint32_t index = agent.heap.get(BaseIndex<RegExpRecord>::from_raw(o.handle())).last_index;
  Value v = index == 0xFFFFFFFFu ? Value::undefined() : Value::integer(index);
  return found(PropertyDescriptor::data(v, true, false, false), 0);
}

}  // namespace

// Picks the kind's branch at compile time, so each tag runs exactly one of them. Proxies and
// modules stop the engine here, which is why callers handle both before calling.
OwnLookup kind_get_own_property(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  return dispatch_object_kind(o.tag(), [&](auto k) -> OwnLookup {
    using K = decltype(k);
    constexpr Tag T = K::kTag;
    // Tested ahead of the other branches, so an unimplemented kind stops here even if its tag
    // would also match a later one, such as the function range.
    if constexpr (K::kMode == BackingMode::NotImplemented || T == Tag::Module) {
      fatal_not_implemented();
    } else if constexpr (T == Tag::Proxy) {
      fatal_unreachable();
    } else if constexpr (K::kMode == BackingMode::Self) {
      return storage_own(agent, o, BaseIndex<ObjectRecord>::from_raw(o.handle()), key, cache);
    } else if constexpr (is_function_kind(T)) {
      // The record answers only while there is no backing object. After that the backing object is
      // the sole source, so a deleted "name" does not come back from the record.
      if (kind_backing<K>(agent, o).is_none()) return function_own(agent, o, key);
      return backing_own(agent, o, key, cache);
    } else if constexpr (T == Tag::Array) {
      return array_get_own_property(agent, o, key, cache);
    } else if constexpr (T == Tag::Error) {
      return error_get_own_property(agent, o, key, cache);
    } else if constexpr (T == Tag::PrimitiveObject) {
      return primitive_object_get_own_property(agent, o, key, cache);
    } else if constexpr (T == Tag::RegExp) {
      return regexp_own(agent, o, key, cache);
    } else if constexpr (is_typed_array_tag(T)) {
      return typed_array_kind_get_own_property<T>(agent, o, key, cache);
    } else {
      return backing_own(agent, o, key, cache);
    }
  });
}

TryResult<std::optional<PropertyDescriptor>> object_try_get_own_property(Agent& agent, Object o, PropertyKey key,
                                                                         CacheHandle cache) {
  using R = TryResult<std::optional<PropertyDescriptor>>;
  // A proxy would have to run its trap, which the try form may not do, so the caller falls back to
  // the full form.
  if (o.tag() == Tag::Proxy) return R::cannot_answer();
  NoGcGuard no_gc(agent.heap);
  // Modules go to their own lookup, which may also report a thrown error. The common dispatch
  // would stop the engine on them.
  if (o.tag() == Tag::Module) return module_namespace_get_own_property(agent, o, key);
  return R::answer(kind_get_own_property(agent, o, key, cache).descriptor);
}

Completion<std::optional<PropertyDescriptor>> object_internal_get_own_property(Agent& agent, Object o, PropertyKey key) {
  if (o.tag() == Tag::Proxy) return proxy_get_own_property(agent, o, key);
  if (o.tag() == Tag::Module) {
    TryResult<std::optional<PropertyDescriptor>> d = module_namespace_get_own_property(agent, o, key);
    // Turns the module's try result into a completion: an error is passed on as thrown, and
    // otherwise an empty optional means the key is absent.
    if (d.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::Thrown) return Thrown{d.error()};
    return d.value();
  }
  return kind_get_own_property(agent, o, key).descriptor;
}

}  // namespace kelvo
