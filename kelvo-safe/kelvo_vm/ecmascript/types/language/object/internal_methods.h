// The internal methods of every object kind, in their two forms.
//
// Full forms may run user code (getters, setters, proxy traps) and so may
// collect: a caller roots every handle it still needs across one. Try forms
// run no user code and never collect; where the answer would need user
// code they answer cannot-answer (the caller then runs the full form) or
// name what the caller has to do itself (a getter, a setter, a proxy).
//
// Every entry is one switch over the kind tag (dispatch_object_kind of
// object_kinds.h). Prototype walks are loops; only proxy levels recurse,
// each behind the native stack guard.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// --- Handles -------------------------------------------------------------------------------
// Same tag and, except for the revoker (tag 19, no index), same index.
constexpr bool object_eq(Object a, Object b) {
  if (a.tag() != b.tag()) return false;
  return a.tag() == Tag::BuiltinProxyRevokerFunction || a.handle() == b.handle();
}
// Ordered by tag, then index; -1, 0 or 1.
constexpr int object_compare(Object a, Object b) {
  if (a.tag() != b.tag()) return static_cast<std::uint8_t>(a.tag()) < static_cast<std::uint8_t>(b.tag()) ? -1 : 1;
  if (a.tag() == Tag::BuiltinProxyRevokerFunction || a.handle() == b.handle()) return 0;
  return a.handle() < b.handle() ? -1 : 1;
}

// --- Result records of the try forms -------------------------------------------
// One word beside the kind: the value, the getter or the proxy met.
struct TryGetResult {
  enum class Kind : std::uint8_t { Unset, Value, Getter, Proxy };
  Kind kind = Kind::Unset;
  Value value;
  CallableValue getter() const { return CallableValue::unchecked(value); }
  Object proxy() const { return Object::make(value.tag(), value.handle()); }
};

// One word beside the kind: the setter to call or the proxy reached.
struct SetOutcome {
  enum class Kind : std::uint8_t { Done, Unwritable, Accessor, CallSetter, ProxyReached };
  Kind kind = Kind::Done;
  Value target;
  CallableValue setter() const { return CallableValue::unchecked(target); }
  Object proxy() const { return Object::make(target.tag(), target.handle()); }
};

// The slot of a found key: its storage position, the element index, 0 for a
// function's "length", an Error's "message", a String wrapper's own keys; 1
// for a function's "name" and an Error's "cause"; all ones for an Array's
// "length".
inline constexpr std::uint32_t kArrayLengthSlot = 0xFFFFFFFFu;
struct TryHasResult {
  enum class Kind : std::uint8_t { Absent, Found, ProxyMet };
  Kind kind = Kind::Absent;
  Object holder;  // Found: the object holding the key; ProxyMet: the proxy
  std::uint32_t slot = 0;
};

// --- The own property of a kind without user code ----------------------------------
// The descriptor (none when absent) and the slot of TryHasResult. Proxies
// never come here; a module namespace and the integer keys of typed arrays
// stop with "not yet implemented" until their kinds land.
struct OwnLookup {
  std::optional<PropertyDescriptor> descriptor;
  std::uint32_t slot = 0;
};
OwnLookup kind_get_own_property(Agent& agent, Object object, PropertyKey key, CacheHandle cache = CacheHandle());
// The ordinary own property of a storage record (the object itself or its
// backing object), with its slot when found.
OwnLookup storage_own(Agent& agent, Object asked, BaseIndex<ObjectRecord> record, PropertyKey key,
                      CacheHandle cache = CacheHandle());

// --- [[GetPrototypeOf]], [[SetPrototypeOf]], [[IsExtensible]] -----------------------
TryResult<Object> object_try_get_prototype_of(Agent& agent, Object object);
Completion<Object> object_internal_get_prototype_of(Agent& agent, Object object);
Completion<bool> object_internal_set_prototype_of(Agent& agent, Object object, Object prototype);
Completion<bool> object_internal_is_extensible(Agent& agent, Object object);
// OrdinarySetPrototypeOf over the [[Prototype]] and [[Extensible]] slots; the
// new prototype gets its own shape and the lookup caches that depended on
// the old chain are invalidated (builtins/ordinary/storage.cpp).
bool ordinary_set_prototype_of(Agent& agent, Object object, Object prototype);

// --- [[GetOwnProperty]] ---------------------------------------------------------------
TryResult<std::optional<PropertyDescriptor>> object_try_get_own_property(Agent& agent, Object object, PropertyKey key,
                                                                         CacheHandle cache = CacheHandle());
Completion<std::optional<PropertyDescriptor>> object_internal_get_own_property(Agent& agent, Object object,
                                                                               PropertyKey key);

// --- [[DefineOwnProperty]] --------------------------------------------------------------
TryResult<bool> object_try_define_own_property(Agent& agent, Object object, PropertyKey key,
                                               const PropertyDescriptor& descriptor);
Completion<bool> object_internal_define_own_property(Agent& agent, Object object, PropertyKey key,
                                                     const PropertyDescriptor& descriptor);
// OrdinaryDefineOwnProperty over the kind's own answer and its backing
// object (created when the define changes anything); never user code.
AllocResult<bool> ordinary_define_own_property(Agent& agent, Object object, PropertyKey key,
                                               const PropertyDescriptor& descriptor);

// --- [[HasProperty]] ----------------------------------------------------------------------
TryResult<TryHasResult> object_try_has_property(Agent& agent, Object object, PropertyKey key,
                                                CacheHandle cache = CacheHandle());
Completion<bool> object_internal_has_property(Agent& agent, Object object, PropertyKey key);
// The walk of the try form from any object: its own answer, then each
// prototype's, until a holder, the end of the chain or a proxy.
TryResult<TryHasResult> try_has_property_with_cache(Agent& agent, Object object, PropertyKey key, CacheHandle cache);

// --- [[Get]] -------------------------------------------------------------------------------
TryResult<TryGetResult> object_try_get(Agent& agent, Object object, PropertyKey key, CacheHandle cache = CacheHandle());
Completion<Value> object_internal_get(Agent& agent, Object object, PropertyKey key, Value receiver);
// The try form's walk without the lookup caches: each object's own answer,
// then its prototype's, to a holder, the end of the chain or a proxy.
TryResult<TryGetResult> ordinary_try_get(Agent& agent, Object object, PropertyKey key);

// --- [[Set]] -------------------------------------------------------------------------------
TryResult<SetOutcome> object_try_set(Agent& agent, Object object, PropertyKey key, Value value, Value receiver,
                                     CacheHandle cache = CacheHandle());
Completion<bool> object_internal_set(Agent& agent, Object object, PropertyKey key, Value value, Value receiver);
// OrdinarySet with user code allowed (setters, a proxy up the chain or as
// the receiver).
Completion<bool> ordinary_set(Agent& agent, Object object, PropertyKey key, Value value, Value receiver);
// A writable, enumerable, configurable data property through the try define:
// Done, Unwritable, or the define's break.
TryResult<SetOutcome> try_create_data_property(Agent& agent, Object object, PropertyKey key, Value value);
// The receiver steps of OrdinarySetWithOwnDescriptor once the holder's
// property allows the set: false for a primitive receiver, an accessor or a
// read-only property of its own, else a define on the receiver.
TryResult<SetOutcome> ordinary_set_on_receiver(Agent& agent, Value receiver, PropertyKey key, Value value);
// The try form's walk and OrdinarySetWithOwnDescriptor, without the
// receiver's fast paths.
TryResult<SetOutcome> ordinary_try_set(Agent& agent, Object object, PropertyKey key, Value value, Value receiver);
// A try define's answer as a set's: true Done, false Unwritable.
TryResult<SetOutcome> set_outcome_from_define(const TryResult<bool>& defined);

// --- [[Delete]] ----------------------------------------------------------------------------
TryResult<bool> object_try_delete(Agent& agent, Object object, PropertyKey key);
Completion<bool> object_internal_delete(Agent& agent, Object object, PropertyKey key);

// --- Cached slots -------------------------------------------------------------------------
// A slot a lookup cache named on its holder: the value, the getter to call,
// the proxy met, or a miss (a holder kind's own special property; the
// caller takes the general path).
struct CachedSlotAnswer {
  enum class Kind : std::uint8_t { Miss, Value, Getter, ProxyMet };
  Kind kind = Kind::Miss;
  Value value;
};
CachedSlotAnswer object_read_cached_slot(Agent& agent, Object holder, std::uint16_t flags);
// SetMutableBinding of an object environment without user code: the
// binding object's cached existence test and slot write, else its try
// [[Set]]; strict code throws for a missing or refused binding.
TryResult<SetOutcome> object_environment_set_mutable_binding(Agent& agent, BaseIndex<ObjectEnvironmentRecord> env,
                                                             Value name, Value value, CacheHandle cache, bool strict);

// --- Shared by the methods ------------------------------------------------------------
// Kinds whose own keys all live in their ordinary storage, so that a lookup
// cache keyed by their shape answers for them.
constexpr bool kind_answers_from_cache(Tag t) {
  switch (t) {
    case Tag::Object:
    case Tag::Arguments:
      return true;
    case Tag::Array:
    case Tag::Error:
    case Tag::PrimitiveObject:
    case Tag::RegExp:
    case Tag::Proxy:
    case Tag::Module:
    case Tag::BuiltinProxyRevokerFunction:
    case Tag::EmbedderObject:
      return false;
    default:
      return !is_function_tag(t) && !is_typed_array_tag(t);
  }
}
// The key of a text of at most seven bytes that is no integer key, made at
// compile time: the keys the kinds answer from their records are compared
// as whole key words.
constexpr PropertyKey small_key(std::string_view text) {
  return PropertyKey::from_value_unchecked(Value::small_string(*SmallString::from_text(text)));
}
inline constexpr PropertyKey kLengthKey = small_key("length");
inline constexpr PropertyKey kNameKey = small_key("name");
inline constexpr PropertyKey kMessageKey = small_key("message");
inline constexpr PropertyKey kCauseKey = small_key("cause");
// The index of an array-index key (an integer key 0 .. 2^32-2), or none.
constexpr std::optional<std::uint32_t> array_index_of(PropertyKey key) {
  if (!key.is_integer() || key.integer_value() < 0 || key.integer_value() >= 0xFFFFFFFFll) return std::nullopt;
  return static_cast<std::uint32_t>(key.integer_value());
}
// Stops with "not yet implemented" for the kinds no method serves.
void check_kind_implemented(Object object);

}  // namespace kelvo
