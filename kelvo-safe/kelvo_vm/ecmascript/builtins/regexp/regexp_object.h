// RegExp objects beyond their records: lastIndex between the record and the
// backing object, and the UTF-16 buffer of the last subject.
#pragma once

#include <cstdint>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"

namespace kelvo {

// Whether a key is "lastIndex": the predefined heap string's handle, as
// interning gives every "lastIndex" that one handle.
inline bool is_last_index_key(PropertyKey key) { return key == kLastIndexKey; }
// The record's form of a lastIndex value: an Integer 0 .. 2^32 - 2 itself,
// anything else the marker (undefined, or the value is the backing
// object's).
std::uint32_t regexp_last_index_stored_form(Value value);
// The record's lastIndex as a value: the Integer, undefined for the marker.
Value regexp_record_last_index(const Heap& heap, Object regexp);
// The direct slot path of "lastIndex" on a RegExp, which is its own data
// property: the read answers the record's Integer, or undefined while the
// RegExp has no backing object; empty when only the backing object holds the
// value. The write (the RegExp its own receiver) stores an Integer
// 0 .. 2^32 - 2 or undefined in the record of a RegExp without a backing
// object, where lastIndex is writable; false with nothing stored otherwise
// (a read-only lastIndex, another value), which the general [[Set]] answers.
Value regexp_last_index_direct_read(const Heap& heap, Object regexp);
bool regexp_last_index_direct_write(Heap& heap, Object regexp, Value value);

// [[Set]] of "lastIndex" with the RegExp itself as receiver. Without a
// backing object the record takes an Integer 0 .. 2^32 - 2 or undefined;
// any other value makes the backing object (its "lastIndex" starts as
// undefined) and is written there. With one, the backing object's
// "lastIndex" is written as an ordinary data property (a read-only one
// refuses) and the record follows it.
TryResult<SetOutcome> regexp_try_set_last_index(Agent& agent, Object regexp, Value value);
Completion<bool> regexp_set_last_index(Agent& agent, Object regexp, Value value);
// After a successful definition of "lastIndex" with a value: the record
// follows the new value.
void regexp_last_index_defined(Heap& heap, Object regexp, Value value);

// The UTF-16 code units of `subject` for a match: the record's buffer is
// reused while the subject is the last one (the same heap string, or the
// same inline bytes), refilled otherwise (the growth of its capacity
// counted in the external bytes). Valid until the next call for this
// RegExp or a collection.
std::span<const std::uint16_t> regexp_subject_utf16(Agent& agent, Object regexp, Value subject);
// The record's copy when it is of `subject`, else empty: never converts.
std::span<const std::uint16_t> regexp_subject_utf16_kept(Heap& heap, Object regexp, Value subject);

}  // namespace kelvo
