/*
 * Steps the String, Array, Map and Set iterators from a position kept in each one's heap record,
 * and makes and recognises the {value, done} objects that next methods return. A step reads the
 * position, checks it against the source's present size and stores the new position before it
 * hands a value out. Array, Map and Set iterators also clear their source when they finish, and
 * later calls test that first. Iterator results share one remembered shape, held on the heap and
 * stamped with the collection epoch, which iter_result_shape_remember writes and both the maker
 * and the reader of results consult.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"

#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

// The byte count of the WTF-8 sequence a lead byte starts.
std::size_t sequence_length(unsigned char lead) {
  // The ranges are tested from low to high, so each test needs only an upper bound: 0x41 gives 1,
  // 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. Continuation bytes are not told apart (0x80 would
  // give 2), so the caller must stand on the first byte of a sequence.
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

Value typed_array_out_of_bounds(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "TypedArray out of bounds");
}

Value pair_array(Agent& agent, Value first, Value second) {
  Value pair[2] = {first, second};
  return create_array_from_list(agent, pair);
}

}  // namespace

std::optional<Value> string_iterator_step(Agent& agent, Object iterator) {
  Heap& heap = agent.heap;
  // The handle is taken as a StringIteratorRecord index without a tag check here, so the caller
  // must have tested the tag.
  StringIteratorRecord& r = heap.get(BaseIndex<StringIteratorRecord>::from_raw(iterator.handle()));
  Value string = r.string;
  std::string_view text = string_bytes(heap, string);
  // The position is a byte offset, not a count of characters. At the end it stays equal to the
  // size, so every later call also answers none; an empty string ends at the first call.
  if (r.position >= text.size()) return std::nullopt;
  std::size_t n = sequence_length(static_cast<unsigned char>(text[r.position]));
  // A sequence cut off by the end of the text stops the engine, since a shorter piece would not be
  // a whole code point.
  if (r.position + n > text.size()) engine_fatal("Unexpected end of StringIterator data");
  std::string_view code_point = text.substr(r.position, n);
  // Moves by the whole sequence to keep the position on a lead byte: in a text of bytes 61 C3 A9
  // it goes 0, 1, 3, and 3 is the end.
  r.position += n;
  // At most 4 bytes: always an inline string, so no record is made.
  return string_from_text(heap, code_point);
}

Completion<std::optional<Value>> array_iterator_next(Agent& agent, Object iterator) {
  Heap& heap = agent.heap;
  auto handle = BaseIndex<ArrayIteratorRecord>::from_raw(iterator.handle());
  Object iterated = heap.get(handle).iterated;
  // A source of none is the mark of a finished iterator, set below when the index reaches the
  // length.
  if (iterated.is_none()) return std::optional<Value>();

  std::uint64_t length = 0;
  if (iterated.tag() == Tag::Array) {
    // The length is read afresh on every step, so elements appended during the iteration are
    // visited and a shortened array ends it early.
    length = array_elements(heap, iterated).vector.length;
  } else if (is_typed_array_tag(iterated.tag())) {
    // The buffer's present byte length decides both whether the view still fits and how many
    // elements it has, so one reading serves both calls.
    std::uint64_t bytes = array_buffer_byte_length(heap, typed_array_buffer(heap, iterated));
    if (is_typed_array_out_of_bounds(heap, iterated, bytes)) return Thrown{typed_array_out_of_bounds(agent)};
    length = typed_array_length(heap, iterated, bytes);
  } else {
    // Reading the length of another kind of object can run user code and so a collection. The
    // iterator is rooted across it, and the iterator, its record handle and the source are all
    // fetched again afterwards; the earlier copies must not be used past this point.
    RootScope scope(agent);
    ScopedIndex root = scoped_root_object(agent, iterator);
    QW_TRY(l, length_of_array_like(agent, iterated));
    length = l;
    iterator = scoped_object_get(agent, root);
    handle = BaseIndex<ArrayIteratorRecord>::from_raw(iterator.handle());
    // The length getter may have stepped this iterator to its end.
    iterated = heap.get(handle).iterated;
    if (iterated.is_none()) return std::optional<Value>();
  }

  // This reference is taken only now, after the length read that may run user code.
  ArrayIteratorRecord& r = heap.get(handle);
  // Dropping the source makes the end permanent: with length 2 the calls give indexes 0 and 1, the
  // third finds 2 >= 2 and clears it, and a later push does not revive the iterator.
  if (r.next_index >= length) {
    r.iterated = Object::none();
    return std::optional<Value>();
  }
  // The index moves on before the element is read. If a getter below throws, the next call goes on
  // with the following element, and a getter that steps this same iterator does not get the same
  // index again.
  std::uint64_t index = r.next_index++;
  // Copied out because the element read below may run user code, after which the record is not
  // touched again.
  IterationKind kind = r.kind;
  Value key = Value::integer(static_cast<std::int64_t>(index));
  // Keys end here without reading the element, so no getter runs and holes are reported like other
  // indexes.
  if (kind == IterationKind::Keys) return std::optional<Value>(key);

  Value element;
  if (iterated.tag() == Tag::Array) {
    ArrayElements elements = array_elements(heap, iterated);
    // Slots are read directly only within their bounds; otherwise the element stays empty and
    // takes the general read below, as a hole does.
    if (index < elements.slots.size()) element = elements.slots[index];
  }
  if (element.is_empty()) {
    // A hole (or an accessor element), a typed array or another object:
    // the full [[Get]] after its no-user-code form.
    QW_TRY(got, get_try_first(agent, iterated, PropertyKey::integer(static_cast<std::int64_t>(index))));
    element = got;
  }
  // Only entries are left after this. The key was built from the index alone, without the heap, so
  // it is still good after a read that ran user code.
  if (kind == IterationKind::Values) return std::optional<Value>(element);
  return std::optional<Value>(pair_array(agent, key, element));
}

std::optional<Value> map_iterator_step(Agent& agent, Object iterator) {
  Heap& heap = agent.heap;
  MapIteratorRecord& r = heap.get(BaseIndex<MapIteratorRecord>::from_raw(iterator.handle()));
  if (r.collection.is_none()) return std::nullopt;
  for (;;) {
    // The entry arrays are looked up again on every pass instead of being kept between steps,
    // because the map can change between two calls.
    auto map = heap.get(BaseIndex<MapRecord>::from_raw(r.collection.handle()));
    std::uint64_t i = r.next_index;
    if (i >= map.keys.size()) {
      // Clearing the collection keeps the iterator finished even if entries are added later.
      r.collection = Object::none();
      return std::nullopt;
    }
    r.next_index = i + 1;
    Value key = map.keys[i];
    // An empty key marks a deleted entry. With keys a, (empty), c the step after a reads index 1,
    // skips it, returns c from index 2 and leaves the position at 3.
    if (key.is_empty()) continue;
    Value value = map.values[i];
    switch (r.kind) {
      case IterationKind::Keys:
        return key;
      case IterationKind::Values:
        return value;
      case IterationKind::Entries:
        return pair_array(agent, key, value);
    }
    // Reached only if the record holds a kind outside the three above; each of those returns.
    fatal_unreachable();
  }
}

std::optional<Value> set_iterator_step(Agent& agent, Object iterator) {
  Heap& heap = agent.heap;
  SetIteratorRecord& r = heap.get(BaseIndex<SetIteratorRecord>::from_raw(iterator.handle()));
  if (r.collection.is_none()) return std::nullopt;
  // A live Set iterator must be of kind Values or Entries; Keys stops the engine. The finished
  // test comes first, so an exhausted iterator never gets here.
  if (r.kind == IterationKind::Keys) fatal_unreachable();
  for (;;) {
    auto set = heap.get(BaseIndex<SetRecord>::from_raw(r.collection.handle()));
    std::uint64_t i = r.next_index;
    if (i >= set.values.size()) {
      r.collection = Object::none();
      return std::nullopt;
    }
    r.next_index = i + 1;
    Value value = set.values[i];
    if (value.is_empty()) continue;
    if (r.kind == IterationKind::Values) return value;
    // A Set has no separate keys, so its entries repeat the value: 7 gives [7, 7].
    return pair_array(agent, value, value);
  }
}

Completion<ShapeWord> iter_result_shape_remember(Agent& agent, Object prototype) {
  Heap& heap = agent.heap;
  PropertyEntry entries[2];
  // The order of the two keys fixes the slots: value in 0 and done in 1. iter_result_fields reads
  // by these numbers and create_iter_result_object passes its pair in this order, so the three
  // must change together.
  entries[0].key = kIterResultValueKey;
  entries[1].key = kIterResultDoneKey;
  AllocResult<ShapeWord> made = shape_of_property_list(agent, prototype, entries);
  if (!made.ok()) return Thrown{storage_failure_error(agent, made.error())};
  const ObjectShape& s = heap_shape(heap, made.value());
  // Results are made as a bare pair of values, so a shape with another key count or another slot
  // capacity would not match the storage they get.
  if (s.key_count != 2 || kElementArrayCapacity[static_cast<std::uint8_t>(s.values_class)] != 2) {
    engine_fatal("assertion failed: an iterator result's shape holds two values");
  }
  // Stamped with the epoch read after the shape was made, so the memo counts as current until the
  // epoch next changes.
  heap.iter_result_shape = Heap::ArgumentsShapeMemo{heap.collection_epoch, prototype, made.value()};
  // The memo may now be for another prototype than the realm noted earlier, so that note is
  // dropped. iter_result_shape_for_realm writes its realm after this call; the other order would
  // lose it.
  heap.iter_result_realm = 0;
  return made.value();
}

Completion<ShapeWord> iter_result_shape_for_realm(Agent& agent, BaseIndex<RealmRecord> realm) {
  const Object prototype = realm_intrinsic_object_prototype(agent.heap.get(realm).intrinsics);
  // The memo can still be good for this prototype when only the realm note differs, in which case
  // no shape has to be looked up.
  ShapeWord shape = iter_result_memo_shape(agent.heap, prototype);
  if (shape.is_none()) {
    Completion<ShapeWord> made = iter_result_shape_remember(agent, prototype);
    if (made.is_throw()) return made.error();
    shape = made.value();
  }
  // A realm's intrinsics never change, and the memo's epoch ends with the
  // next collection, before the realm's index can be reused.
  agent.heap.iter_result_realm = realm.raw();
  return shape;
}

std::optional<IterResultFields> iter_result_fields(Heap& heap, Value result) {
  if (result.tag() != Tag::Object) return std::nullopt;
  const Heap::ArgumentsShapeMemo& memo = heap.iter_result_shape;
  // After a collection the remembered word may no longer name the same shape, so it must not be
  // compared. One shape is remembered at a time: none means not recognised here, not that the
  // object lacks the two properties.
  if (memo.shape.is_none() || memo.epoch != heap.collection_epoch) return std::nullopt;
  std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, result.handle());
  if (at >= heap.objects.size()) return std::nullopt;
  const ObjectRecord& r = heap.objects[at];
  // Any added, deleted or redefined property or a change of extensibility
  // gives the object another shape word.
  if (r.shape.bits() != memo.shape.bits()) return std::nullopt;
  const ElementArrayClass cls = heap_shape(heap, memo.shape).values_class;
  IterResultFields fields{elements_try_get(heap.elements, cls, r.values, 0), elements_try_get(heap.elements, cls, r.values, 1)};
  // An empty slot is no readable value, so the object is left to the caller's ordinary property
  // reads.
  if (fields.value.is_empty() || fields.done.is_empty()) return std::nullopt;
  return fields;
}

Completion<IteratorRecord> iterator_record_from_method(Agent& agent, Value object, Value method) {
  std::optional<CallableValue> f = value_to_callable(agent, method);
  QW_TRY(iterator, f ? call_function_checked(agent, *f, object, {}) : call_function(agent, method, object, {}));
  if (!iterator.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Iterator is not an object")};
  }
  // Reading next may run a getter, so the iterator is rooted and the record gets the object as it
  // stands after the read. The method is read once, here; replacing next on the iterator later has
  // no effect on the record.
  RootScope scope(agent);
  ScopedIndex iterator_root = scoped_root_object(agent, Object::make(iterator.tag(), iterator.handle()));
  QW_TRY(next, get_try_first(agent, Object::make(iterator.tag(), iterator.handle()), small_key("next")));
  return IteratorRecord{scoped_object_get(agent, iterator_root), iterator_next_method_of(agent, next)};
}

std::optional<std::uint64_t> vm_iterator_remaining_hint(Agent& agent, const VmIteratorRecord& entry) {
  // Guards the unsigned subtraction: length 5 at index 2 leaves 3, while an array cut to length 1
  // at index 2 leaves 0 instead of wrapping round to a huge count.
  auto remaining = [](std::uint64_t length, std::uint64_t next) { return length > next ? length - next : 0; };
  switch (entry.kind) {
    case VmIteratorRecord::ObjectProperties:
      return object_properties_remaining_count(agent.heap, entry);
    case VmIteratorRecord::ArrayValues: {
      Object array = Object::make(entry.iterator.tag(), entry.iterator.handle());
      return remaining(array_elements(agent.heap, array).vector.length, entry.index);
    }
    case VmIteratorRecord::SliceIterator: {
      ScopedCollections& sc = agent.scoped_collections;
      ScopedArgumentsList* list = nullptr;
      // For this kind the entry's index names a place in the agent's scoped collections, not an
      // element; the element position is the list's own cursor. An index past the height, or a
      // place holding something else, stops the engine.
      if (entry.index < sc.height()) list = std::get_if<ScopedArgumentsList>(&sc.at_mut(entry.index));
      if (list == nullptr) engine_fatal("ScopedArgumentsList used outside of its with_scoped call");
      return remaining(list->values.size(), list->cursor);
    }
    // An async-from-sync wrapper gives no hint, as a generic iterator does.
    case VmIteratorRecord::AsyncFromSyncGenericIterator:
    case VmIteratorRecord::GenericIterator:
      return std::nullopt;
    default:
      return 0;
  }
}

namespace behaviours {

Completion<Value> StringIteratorPrototype_next(Agent& agent, Value this_value, ArgumentsList) {
  // This test has to come first, because string_iterator_step reads the handle as a String
  // iterator record whatever the object is.
  if (this_value.tag() != Tag::StringIterator) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "not a string iterator")};
  }
  std::optional<Value> step = string_iterator_step(agent, Object::make(Tag::StringIterator, this_value.handle()));
  BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  if (!step) return create_iter_result_object(agent, realm, Value::undefined(), true);
  return create_iter_result_object(agent, realm, *step, false);
}

}  // namespace behaviours

}  // namespace kelvo
