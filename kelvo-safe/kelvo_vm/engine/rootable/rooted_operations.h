// Operations that span calls into script code: each roots what it holds
// across those calls and reads it back afterwards, trying the no-side-effect
// forms first.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// An iterator result's keys, made at compile time.
inline constexpr PropertyKey kIterResultDoneKey = small_key("done");
inline constexpr PropertyKey kIterResultValueKey = small_key("value");

// Get(O, P) through the try form (with the key's cache when given), the
// full [[Get]] with O as receiver for a getter, a proxy or a refusal. A
// caller that needs O afterwards roots it first.
Completion<Value> get_try_first(Agent& agent, Object object, PropertyKey key, CacheHandle cache = CacheHandle());
// The same through the key's lookup cache (made on first use): for the
// fixed keys the engine reads itself, such as an iterator result's "done"
// and "value".
Completion<Value> get_through_key_cache(Agent& agent, Object object, PropertyKey key);
// Get(O, P) through the key's lookup cache when no script code runs for it
// (a data property, or none: undefined); nothing when a getter, a proxy or
// a refusal would need the full form. Never collects.
std::optional<Value> get_without_user_code(Agent& agent, Object object, PropertyKey key);

// Whether `target` is on the prototype chain of `start` (start itself is
// not compared). Unrooted over the try form while it answers; rooted over
// the full form once a proxy or the limits check is met.
Completion<bool> prototype_chain_contains(Agent& agent, Object target, Object start);

// IteratorComplete: ToBoolean of the result's "done".
Completion<bool> iterator_complete(Agent& agent, Object result);
// Calls `next` on the iterator and refuses a result that is not an object
// ("The iterator result was not an object").
Completion<Object> require_iterator_result_object(Agent& agent, Value iterator, Value next);
// IteratorToList: the position of a rooted value vector with every value.
Completion<std::uint32_t> iterator_to_list(Agent& agent, Object iterator, Value next);

// EnumerableOwnProperties(O, key) restricted to string and integer keys.
Completion<KeyVector> enumerable_own_string_keys(Agent& agent, ScopedIndex object);

// SetMutableBinding of an object environment, full form: a name the binding
// object lost since it was resolved is a ReferenceError in strict code and
// is set again otherwise.
Completion<void> object_environment_set_mutable_binding_full(Agent& agent, Object bindings, PropertyKey name,
                                                             Value value, bool strict);

// PromiseResolve(%Promise%, x) (promise_resolve). AsyncFromSyncIterator-
// Continuation: `promise` (pending) settles with {value, done} of the sync
// result once its value is resolved; with `close_on_rejection` and not done,
// a rejection closes the sync iterator first. A step that throws rejects the
// promise. Answers the promise.
Completion<Value> promise_resolve_intrinsic(Agent& agent, Value x);
Completion<Value> async_from_sync_iterator_continuation(Agent& agent, Object result, Value promise, Object iterator,
                                                        bool close_on_rejection);

}  // namespace kelvo
