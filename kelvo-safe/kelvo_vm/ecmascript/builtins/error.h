// Error objects: the one record push, the throw-site constructors, the
// backing object made on first need, the per-kind internal-method members the
// object model dispatches to, and the error constructors' shared routine.
//
// An engine-made error is one small record: "message" and "cause" live in it
// until something needs the full object model (a new property, a definition,
// a changed prototype, a non-string message written through [[Set]]); from
// then on the backing object holds every own property.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"

namespace kelvo {

// Appends the record, charges its size and answers the error value (tag 27).
Value create_error_object(Heap& heap, ErrorRecord record);
// A record of the kind and message (a string or empty) that keeps the
// running realm, whose prototypes the error then has.
ErrorRecord error_record_in_running_realm(const Agent& agent, ErrorKind kind, Value message);
// Defines a writable, configurable, not enumerable data property on an
// error (its backing object made on first need); it cannot be refused.
void error_define_hidden_property(Agent& agent, Object error, std::string_view name, Value value);

// The backing object, made on first use with the record's message, then its
// cause, as hidden writable configurable data properties.
BaseIndex<ObjectRecord> error_get_or_create_backing_object(Agent& agent, Object error);

// [[GetOwnProperty]] of an error: the backing object's answer, else the
// record's "message" (slot 0) and "cause" (slot 1).
OwnLookup error_get_own_property(Agent& agent, Object error, PropertyKey key, CacheHandle cache);
// [[OwnPropertyKeys]] of an error.
KeyVector error_own_property_keys(Agent& agent, Object error);

// The record paths of [[Set]] on an error without a backing object, with the
// error itself as receiver: a string "message" or any "cause" is stored in
// the record when it holds the key already or nothing up the prototype chain
// (a setter, a read-only property) must be honoured. NotTaken: the caller
// takes the ordinary path (for "message" and "cause" the backing object was
// made first, so the record's keys move with it); Unknown: a proxy on the
// chain, the try form cannot tell.
enum class ErrorRecordStore : std::uint8_t { Stored, NotTaken, Unknown };
ErrorRecordStore error_record_set(Agent& agent, Object error, PropertyKey key, Value value, Value receiver);

// The error constructors' shared steps: the record, the prototype from the
// new target (the active function when called without new), then the
// message and the options' cause on the backing object.
Completion<Value> error_constructor_common(Agent& agent, ErrorKind kind, ArgumentsList arguments,
                                           OptionalObject new_target);

}  // namespace kelvo
