// The built-in iterator objects whose state lives in their own records
// (String, Array, Map and Set iterators): their steps, the iterator result
// objects, an iterator record from an iterator method, and the remaining
// count the interpreter sizes a rest array by.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The next code point of a String iterator as a string of 1 to 4 WTF-8
// bytes (a surrogate pair is one string, a lone surrogate its own), or none
// at the end.
std::optional<Value> string_iterator_step(Agent& agent, Object iterator);
// The next value of an Array iterator (none: done). Typed arrays that are
// detached or shrunk below their view throw TypeError "TypedArray out of
// bounds"; other array-likes may run user code (their length and element
// reads). Once done, the iterator stays done.
Completion<std::optional<Value>> array_iterator_next(Agent& agent, Object iterator);
// The next entry of a Map or Set iterator (none: done). The entry count is
// read on every pass, so entries added while iterating are visited and
// deleted ones skipped.
std::optional<Value> map_iterator_step(Agent& agent, Object iterator);
std::optional<Value> set_iterator_step(Agent& agent, Object iterator);

// The shape create_iter_result_object gives its results over `prototype`
// when its memo is current (since the last collection), else the none
// shape.
[[gnu::always_inline]] inline ShapeWord iter_result_memo_shape(const Heap& heap, Object prototype) {
  const Heap::ArgumentsShapeMemo& memo = heap.iter_result_shape;
  if (memo.epoch != heap.collection_epoch || memo.prototype != prototype) return ShapeWord();
  return memo.shape;
}
// The shape of iterator results over `prototype` when the memo does not
// answer: found and remembered (the allocation RangeError when the storage
// cannot grow).
Completion<ShapeWord> iter_result_shape_remember(Agent& agent, Object prototype);
// The shape of iterator results over `realm`'s %Object.prototype% when the
// memo is not current for that realm: found, and the memo keyed by the realm.
Completion<ShapeWord> iter_result_shape_for_realm(Agent& agent, BaseIndex<RealmRecord> realm);
// CreateIterResultObject: {value, done} on the realm's %Object.prototype%;
// the allocation RangeError when the storage cannot grow. Every result has
// the same two keys, so its shape is found once per prototype (and
// collection). Inline: with the memo current for the realm the object is
// made in place (a generator's next makes one on every yield).
[[gnu::always_inline]] inline Completion<Value> create_iter_result_object(Agent& agent, BaseIndex<RealmRecord> realm,
                                                                          Value value, bool done) {
  const Heap& heap = agent.heap;
  ShapeWord shape = heap.iter_result_shape.shape;
  if (heap.iter_result_shape.epoch != heap.collection_epoch || heap.iter_result_realm != realm.raw()) [[unlikely]] {
    Completion<ShapeWord> made = iter_result_shape_for_realm(agent, realm);
    if (made.is_throw()) return made.error();
    shape = made.value();
  }
  // Both are plain data properties: no descriptors to gather.
  return Object::make(Tag::Object, ordinary_object_create_pair(agent, shape, value, Value::boolean(done)).raw()).value();
}
// The "value" and "done" of a result that create_iter_result_object made and
// whose shape nothing has changed since (both plain own data properties, so
// reading them runs no code and asks no prototype); none for any other value.
struct IterResultFields {
  Value value;
  Value done;
};
std::optional<IterResultFields> iter_result_fields(Heap& heap, Value result);
// GetIteratorFromMethod over a known method: calls it on `object`; a result
// that is no object is TypeError "Iterator is not an object". The record's
// next method is empty when "next" is not callable (refused only when it is
// called).
Completion<IteratorRecord> iterator_record_from_method(Agent& agent, Value object, Value method);

// The number of values an interpreter iterator still has, when it can tell
// without running code: none when it cannot (a generic iterator answers 0,
// which sizes nothing either).
std::optional<std::uint64_t> vm_iterator_remaining_hint(Agent& agent, const VmIteratorRecord& entry);

}  // namespace kelvo
