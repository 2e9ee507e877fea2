// The collector over the built-in object kinds: Maps, Sets and their
// position indexes, finalization registries, buffers, data views, typed
// arrays, RegExps, dates, iterators and embedder objects.
#include <gtest/gtest.h>

#include <memory>

#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::ObjectsTest;

// Records are held through root words, since gc_collect may move them and change their handles. A
// Value, index or record reference taken before a collection must not be used after it; the
// helpers therefore start from the root word and look the record up again at each call.
class GcKindsTest : public ObjectsTest {
 protected:
  // The member hooks is already constructed when this body runs, so the pointer is good from the
  // first collection on. The tests read its cleanup_jobs count, and one test sets the pointer back
  // to null.
  GcKindsTest() { a.host_hooks = &hooks; }
  // Reads the root as it stands now, so the answer after a collection carries the new handle. Keep
  // a copy from before the collection only to compare the two.
  Value now(RootWord w) { return scoped_value_get(a, w); }
  RootWord root(Value v) { return scoped_root_value_word(a, v); }
  RootWord new_set() { return root(Value::heap(Tag::Set, heap.push(SetRecord{}).raw())); }
  BaseIndex<SetRecord> set_of(RootWord w) { return BaseIndex<SetRecord>::from_raw(now(w).handle()); }
  // The cleanup callback is a builtin function that the realm already owns, so a registry adds no
  // function object of its own to the heap counts.
  RootWord new_registry() {
    FinalizationRegistryRecord r;
    r.cleanup.realm = realm.realm;
    r.cleanup.cleanup_callback = FunctionValue::unchecked(Value::heap(Tag::BuiltinFunction, realm.builtin_functions_base));
    return root(Value::heap(Tag::FinalizationRegistry, heap.push(std::move(r)).raw()));
  }
  FinalizationRegistryRecordRef registry(RootWord w) {
    return heap.get(BaseIndex<FinalizationRegistryRecord>::from_raw(now(w).handle()));
  }
  // Writes the two weak tables directly. The cells map a target to its held value, while the
  // tokens map a token to the target and not to the held value. Each table has its own hasher, and
  // a lookup must use the one its entry was set with. Registering a target again leaves it with a
  // single cell.
  void register_cell(RootWord g, Value target, Value held, std::optional<Value> token = std::nullopt) {
    FinalizationRegistryCells& c = registry(g).cells;
    weak_entries_set(c.cells, c.cells_hasher, WeakKey::of(target), held);
    if (token) weak_entries_set(c.tokens, c.tokens_hasher, WeakKey::of(*token), target);
  }
  // Looks a token up under its present handle, so a match after a collection shows that the entry
  // was keyed anew when the token moved.
  std::optional<Value> token_target(RootWord g, Value token) {
    FinalizationRegistryCells& c = registry(g).cells;
    return weak_entries_get(c.tokens, c.tokens_hasher, WeakKey::of(token));
  }
  testkit::TestHostHooks hooks;
  // Each call pushes a new record, so two calls with the same number give different handles. A
  // lookup with a second heap_number(0.1) can succeed only by comparing contents.
  Value heap_number(double d) { return Value::heap(Tag::Number, heap.push(NumberHeapData{d}).raw()); }
};

// Objects and symbols are hashed by handle, so moving one makes its place in the set's index
// stale. The collector only raises needs_rehash; the next lookup rebuilds the index and lowers the
// flag again.
TEST_F(GcKindsTest, AMovedObjectOrSymbolMemberRaisesTheRehashFlag) {
  struct Case {
    const char* name;
    bool symbol;
  };
  for (Case c : {Case{"object", false}, Case{"symbol", true}}) {
    SCOPED_TRACE(c.name);
    auto make_member = [&] { return c.symbol ? heap.create_symbol(Value()) : obj(make()).value(); };
    make_member();  // dies, so the member below moves down
    RootWord member = root(make_member());
    RootWord s = new_set();
    testkit::set_add_member(heap, set_of(s), now(member));
    // An integer has no handle to move, but it shares the index with the member that does, so it
    // must still be found once the index is rebuilt.
    testkit::set_add_member(heap, set_of(s), Value::integer(4));
    Value before = now(member);
    gc_collect(a);
    // Guards the rest of the case: had the member stayed where it was, a raised flag would prove
    // nothing about moves.
    ASSERT_NE(now(member).bits(), before.bits());
    // The flag has to be read before set_has_member, because that lookup lowers it. heap_verify is
    // also run in between, and must accept a set that is still waiting for its rebuild.
    EXPECT_EQ(heap.get(set_of(s)).needs_rehash, 1);
    EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
    EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), now(member)));
    EXPECT_EQ(heap.get(set_of(s)).needs_rehash, 0);
    EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), Value::integer(4)));
    // Both roots go, so that the set and member of the object case are garbage by the time the
    // symbol case collects.
    scoped_value_take(a, s);
    scoped_value_take(a, member);
  }
}

// Strings and heap numbers are hashed by content. Their handles change when the dead string and
// number in front of them go, but their hashes do not, so the index stays right without a rebuild.
TEST_F(GcKindsTest, StringAndNumberMembersMoveWithoutRaisingTheFlag) {
  string_from_text(heap, "a string that dies");
  heap_number(2.5);
  RootWord s = new_set();
  Value text = string_from_text(heap, "a member text");
  Value number = heap_number(0.1);
  testkit::set_add_member(heap, set_of(s), text);
  testkit::set_add_member(heap, set_of(s), number);
  gc_collect(a);
  // Taken after the collection, as the locals text and number still carry the old handles. The
  // moved values are read from the set itself.
  SetRecordRef r = heap.get(set_of(s));
  EXPECT_EQ(r.needs_rehash, 0);
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(string_bytes(heap, r.values[0]), "a member text");
  EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), r.values[0]));
  // A fresh number record with another handle but the same content must match the stored member.
  EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), heap_number(0.1)));
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}

TEST_F(GcKindsTest, DeletedMembersStayEmptyAndDeadSetsLeaveNoColumns) {
  RootWord s = new_set();
  Value member = obj(make()).value();
  testkit::set_add_member(heap, set_of(s), member);
  // An empty Value is what a deleted member leaves in the list. It is pushed by hand here, and the
  // collector must neither follow it nor close the gap, so the size stays 2.
  heap.get(set_of(s)).values.push_back(Value());
  gc_collect(a);
  SetRecordRef r = heap.get(set_of(s));
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(r.values[1].tag(), Tag::Empty);
  EXPECT_EQ(r.values[0].tag(), Tag::Object);  // a member keeps its object alive
  scoped_value_take(a, s);
  // With the set released just above, four sets are now dead and none is live.
  for (int i = 0; i < 3; ++i) heap.push(SetRecord{});
  gc_collect(a);
  EXPECT_EQ(heap.sets.size(), 0u);
  // The record is split over four columns. Adding up their sizes catches a column that was not cut
  // down along with the others.
  EXPECT_EQ(heap.sets.column<0>().size() + heap.sets.column<1>().size() + heap.sets.column<2>().size() +
                heap.sets.column<3>().size(),
            0u);
}

// Two targets are registered and one has no root. Its cell leaves the table and its held text
// moves to pending_held_values, so the count of cells falls from 2 to 1. The text has no other
// holder, so the registry must keep it alive through the same collection that clears the cell.
TEST_F(GcKindsTest, ADeadTargetsHeldValueIsClearedAndOneJobIsQueued) {
  RootWord g = new_registry();
  RootWord kept = root(obj(make()).value());
  Value held_text = string_from_text(heap, "held by the registry alone");
  register_cell(g, now(kept), Value::integer(1));
  register_cell(g, obj(make()).value(), held_text);
  // Slots in use are all slots less the free ones. The difference is compared, since the slot list
  // may grow for the job and keep its new length after the globals are given back.
  std::size_t globals = heap.globals.slots.size() - heap.globals.free_list.size();
  gc_collect(a);
  FinalizationRegistryRecordRef r = registry(g);
  ASSERT_EQ(r.cleanup.pending_held_values.size(), 1u);
  EXPECT_EQ(string_bytes(heap, r.cleanup.pending_held_values.back()), "held by the registry alone");
  EXPECT_EQ(r.cells.cells.count(), 1u);
  // The surviving cell is looked up with the target's present handle, so its key must have
  // followed the object and the table must still be searchable.
  EXPECT_EQ(weak_entries_get(r.cells.cells, r.cells.cells_hasher, WeakKey::of(now(kept))), Value::integer(1));
  EXPECT_EQ(r.cleanup.cleanup_pending, 1);
  EXPECT_EQ(hooks.cleanup_jobs, 1);
  // The host ran no job and gave both globals back.
  EXPECT_EQ(heap.globals.slots.size() - heap.globals.free_list.size(), globals);

  // More deaths, more collections: still one job.
  scoped_value_take(a, kept);
  // The first collection adds the held value 1 of the released target, making two pending values.
  // The second finds nothing new. With cleanup_pending still set from the earlier death, neither
  // queues another job.
  gc_collect(a);
  gc_collect(a);
  EXPECT_EQ(registry(g).cleanup.pending_held_values.size(), 2u);
  EXPECT_EQ(registry(g).cleanup.pending_held_values.back(), Value::integer(1));
  EXPECT_EQ(hooks.cleanup_jobs, 1);
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});

  // An unreachable registry is collected, cleared values and all.
  scoped_value_take(a, g);
  gc_collect(a);
  EXPECT_EQ(heap.finalization_registries.size(), 0u);
}

// A token entry needs both its token and its target alive. The three stages break this in turn:
// first a token dies, then a target whose token lives, then the last target.
TEST_F(GcKindsTest, TokensAreWeakAndLeaveWithTheirCellsOrThemselves) {
  RootWord g = new_registry();
  RootWord t1 = root(obj(make()).value());
  RootWord t2 = root(obj(make()).value());
  RootWord live_token = root(heap.create_symbol(Value()));
  register_cell(g, now(t1), Value::integer(1), now(live_token));
  register_cell(g, now(t2), Value::integer(2), obj(make()).value());  // a token nobody holds
  gc_collect(a);
  EXPECT_EQ(registry(g).cells.tokens.count(), 1u);
  // Both sides of the entry are checked: the token as key and the target as value must carry their
  // new handles.
  EXPECT_EQ(token_target(g, now(live_token)), now(t1));
  // Losing a token does not end the registration: the cell of t2 stays although its token is gone.
  EXPECT_EQ(registry(g).cells.cells.count(), 2u);

  // Its target dead, the live token's unregistration goes too.
  scoped_value_take(a, t1);
  gc_collect(a);
  EXPECT_EQ(registry(g).cells.tokens.count(), 0u);
  EXPECT_EQ(registry(g).cells.cells.count(), 1u);

  // The last cell dying empties the token table though the token lives.
  register_cell(g, now(t2), Value::integer(2), now(live_token));
  scoped_value_take(a, t2);
  gc_collect(a);
  EXPECT_EQ(registry(g).cells.cells.count(), 0u);
  EXPECT_EQ(registry(g).cells.tokens.count(), 0u);
  // One held value came from t1 and one from t2. A second cell for t2 would have made it three.
  EXPECT_EQ(registry(g).cleanup.pending_held_values.size(), 2u);
}

// With no host to take the job, the registry is still marked as pending and the globals made for
// the job must not stay in use.
TEST_F(GcKindsTest, WithoutHostHooksTheJobsGlobalsAreGivenBack) {
  a.host_hooks = nullptr;
  RootWord g = new_registry();
  register_cell(g, obj(make()).value(), Value::integer(7));
  std::size_t globals = heap.globals.slots.size() - heap.globals.free_list.size();
  gc_collect(a);
  EXPECT_EQ(registry(g).cleanup.cleanup_pending, 1);
  EXPECT_EQ(heap.globals.slots.size() - heap.globals.free_list.size(), globals);
}

TEST_F(GcKindsTest, DataViewSideEntriesFollowTheirViewsAndLeaveWithThem) {
  // This is 4294967301, which does not fit in 32 bits. Offsets and lengths of that size live in
  // side tables keyed by the view's handle, and the record holds only a marker.
  constexpr std::uint64_t kFar = (std::uint64_t(1) << 32) + 5;
  heap.push(ArrayBufferRecord{});  // dies, so the viewed buffer moves
  RootWord buffer = root(Value::heap(Tag::ArrayBuffer, heap.push(ArrayBufferRecord{}).raw()));
  // The side entries can be set only after the push, since the new handle is their key. The length
  // is one more than the offset, so that swapped tables would show.
  auto view = [&](std::uint32_t buf) {
    BaseIndex<DataViewRecord> h = heap.push(DataViewRecord{buf, BackingSlot(), 8, DataViewRecord::kInSideTable});
    heap.data_view_byte_offsets.set(h.raw(), kFar);
    heap.data_view_byte_lengths.set(h.raw(), kFar + 1);
    return h;
  };
  view(now(buffer).handle());  // dies
  RootWord of_buffer = root(Value::heap(Tag::DataView, view(now(buffer).handle()).raw()));
  // kNoBuffer is a marker and not a handle. The collector must leave it as it is, where a real
  // buffer handle is shifted.
  RootWord unviewed = root(Value::heap(Tag::DataView, view(DataViewRecord::kNoBuffer).raw()));
  gc_collect(a);
  for (RootWord w : {of_buffer, unviewed}) {
    EXPECT_EQ(heap.data_view_byte_offsets.get(now(w).handle()), kFar);
    EXPECT_EQ(heap.data_view_byte_lengths.get(now(w).handle()), kFar + 1);
  }
  // Three views were made and one died. A count of 3 would mean that the dead view's entry stayed
  // behind, where a later view with that handle could pick it up.
  EXPECT_EQ(heap.data_view_byte_offsets.count(), 2u);
  EXPECT_EQ(heap.get(BaseIndex<DataViewRecord>::from_raw(now(of_buffer).handle())).buffer, now(buffer).handle());
  EXPECT_EQ(heap.get(BaseIndex<DataViewRecord>::from_raw(now(unviewed).handle())).buffer, DataViewRecord::kNoBuffer);
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});

  // The view keeps its buffer; once both views die their entries go.
  scoped_value_take(a, buffer);
  gc_collect(a);
  EXPECT_EQ(heap.array_buffers.size(), 1u);
  scoped_value_take(a, of_buffer);
  scoped_value_take(a, unviewed);
  gc_collect(a);
  EXPECT_EQ(heap.data_view_byte_offsets.count(), 0u);
  EXPECT_EQ(heap.data_view_byte_lengths.count(), 0u);
  EXPECT_EQ(heap.array_buffers.size(), 0u);
}

// The date is the only holder of its backing object, and the iterator the only holder of its text
// and its RegExp. The time value -1 is plain data and must come through unchanged.
TEST_F(GcKindsTest, DatesAndRegExpStringIteratorsKeepTheirFields) {
  heap.push(DateRecord{});  // dies
  BaseIndex<ObjectRecord> backing = make();
  RootWord date = root(Value::heap(Tag::Date, heap.push(DateRecord{-1, backing}).raw()));
  Value text = string_from_text(heap, "the iterated subject text");
  RootWord iterator = root(Value::heap(
      Tag::RegExpStringIterator,
      heap.push(RegExpStringIteratorRecord{text, Object::make(Tag::RegExp, heap.push(RegExpRecord{}).raw()), BackingSlot()}).raw()));
  gc_collect(a);
  DateRecord& d = heap.get(BaseIndex<DateRecord>::from_raw(now(date).handle()));
  EXPECT_EQ(d.time_value, -1);
  EXPECT_FALSE(d.backing.is_none());
  RegExpStringIteratorRecord& it = heap.get(BaseIndex<RegExpStringIteratorRecord>::from_raw(now(iterator).handle()));
  EXPECT_EQ(string_bytes(heap, it.string), "the iterated subject text");
  EXPECT_EQ(heap.regexps.size(), 1u);
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}


// --- Maps, buffers, typed arrays, RegExps and iterators ----------------------------

class GcKindRecordsTest : public GcKindsTest {
 protected:
  RootWord new_map() { return root(Value::heap(Tag::Map, heap.push(MapRecord{}).raw())); }
  BaseIndex<MapRecord> map_of(RootWord w) { return BaseIndex<MapRecord>::from_raw(now(w).handle()); }
  // R must be the record type of the value that w roots: only the handle number is passed on, and
  // the tag that tells the kinds apart is dropped. The reference is good only until the next
  // collection.
  template <class R>
  R& record(RootWord w) {
    return heap.get(BaseIndex<R>::from_raw(now(w).handle()));
  }
};

// The flag follows the same course as for a set, but here the pair is at stake too: after the
// rebuild the moved key must still lead to 7, and the integer key 2 to 8.
TEST_F(GcKindRecordsTest, AMovedObjectOrSymbolKeyRaisesTheFlagAndIsFoundAfterTheRebuild) {
  struct Case {
    const char* name;
    bool symbol;
  };
  for (Case c : {Case{"object", false}, Case{"symbol", true}}) {
    SCOPED_TRACE(c.name);
    auto make_key = [&] { return c.symbol ? heap.create_symbol(Value()) : obj(make()).value(); };
    make_key();  // dies, so the key below moves down
    RootWord key = root(make_key());
    RootWord m = new_map();
    testkit::map_set_entry(heap, map_of(m), now(key), Value::integer(7));
    testkit::map_set_entry(heap, map_of(m), Value::integer(2), Value::integer(8));
    Value before = now(key);
    gc_collect(a);
    ASSERT_NE(now(key).bits(), before.bits());
    EXPECT_EQ(heap.get(map_of(m)).needs_rehash, 1);
    EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
    EXPECT_EQ(testkit::map_get_entry(heap, map_of(m), now(key)), Value::integer(7));
    EXPECT_EQ(heap.get(map_of(m)).needs_rehash, 0);
    EXPECT_EQ(testkit::map_get_entry(heap, map_of(m), Value::integer(2)), Value::integer(8));
    scoped_value_take(a, m);
    scoped_value_take(a, key);
  }
}

// The flag goes up only for a key hashed by handle that did move. The string and number keys move
// but hash by content, and the object key hashes by handle but stays in place.
TEST_F(GcKindRecordsTest, KeysThatHashByContentOrDidNotMoveLeaveTheFlag) {
  // A plain collection: a stress one would move the object key too.
  agent_set_gc_stress(a, GcStressOptions{0, 0, false});
  string_from_text(heap, "a string that dies");
  heap_number(2.5);
  RootWord m = new_map();
  RootWord unmoved = root(obj(make()).value());  // no object dies after the realm's
  Value text = string_from_text(heap, "a key text of the map");
  testkit::map_set_entry(heap, map_of(m), text, string_from_text(heap, "its value text"));
  testkit::map_set_entry(heap, map_of(m), heap_number(0.1), Value::integer(1));
  testkit::map_set_entry(heap, map_of(m), now(unmoved), Value::integer(2));
  // A deleted pair is empty in both columns. Keys and values are matched by position, so the
  // collector must keep the gap in each of them.
  heap.get(map_of(m)).keys.push_back(Value());  // a deleted pair
  heap.get(map_of(m)).values.push_back(Value());
  gc_collect(a);
  MapRecordRef r = heap.get(map_of(m));
  EXPECT_EQ(r.needs_rehash, 0);
  EXPECT_EQ(string_bytes(heap, r.keys[0]), "a key text of the map");
  EXPECT_EQ(string_bytes(heap, r.values[0]), "its value text");
  EXPECT_EQ(r.keys.back().tag(), Tag::Empty);
  EXPECT_EQ(r.values.back().tag(), Tag::Empty);
  EXPECT_EQ(testkit::map_get_entry(heap, map_of(m), heap_number(0.1)), Value::integer(1));
  EXPECT_EQ(testkit::map_get_entry(heap, map_of(m), now(unmoved)), Value::integer(2));
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
  scoped_value_take(a, unmoved);
}

// Each key object is held by its dead map alone, so the maps must go without first marking what
// they contain.
TEST_F(GcKindRecordsTest, EveryMapDeadLeavesAllFiveColumnsEmpty) {
  for (int i = 0; i < 3; ++i) {
    MapRecord r;
    r.keys.push_back(obj(make()).value());
    r.values.push_back(Value::integer(i));
    heap.push(std::move(r));
  }
  gc_collect(a);
  EXPECT_EQ(heap.maps.size(), 0u);
  EXPECT_EQ(heap.maps.column<0>().size() + heap.maps.column<1>().size() + heap.maps.column<2>().size() +
                heap.maps.column<3>().size() + heap.maps.column<4>().size(),
            0u);
}

// The meter counter shows whether a dead buffer's memory really went back, which the number of
// records alone would not tell.
TEST_F(GcKindRecordsTest, ADeadBufferReturnsItsBlockAndLeavesTheHandleSet) {
  MeterSlotRef slot = meter_acquire_slot();
  auto buffer_with_block = [&] {
    ArrayBufferRecord r;
    {
      // The scope covers the block's allocation alone. It closes before the push, so growth of the
      // heap's own storage is not charged to this slot.
      MeterSlotScope scope(slot.slot());
      r.block = DataBlock::allocate_zeroed(4096);
    }
    BaseIndex<ArrayBufferRecord> h = heap.push(std::move(r));
    // The set is keyed by handle, so the entry of the kept buffer has to move with it while that
    // of the dead one is dropped.
    heap.array_buffer_set.set(h.raw(), 0);
    return Value::heap(Tag::ArrayBuffer, h.raw());
  };
  buffer_with_block();  // dies
  RootWord kept = root(buffer_with_block());
  heap.push(ArrayBufferRecord{});  // dies without a block
  std::int64_t two_blocks = meter_counter(slot.slot());
  gc_collect(a);
  // Both blocks have the same size, so half of the earlier count is exactly one block. Comparing
  // with 4096 would assume that a block is charged for its bytes and nothing more.
  EXPECT_EQ(meter_counter(slot.slot()), two_blocks / 2);
  EXPECT_EQ(heap.array_buffer_set.count(), 1u);
  EXPECT_TRUE(heap.array_buffer_set.get(now(kept).handle()).has_value());
  EXPECT_EQ(record<ArrayBufferRecord>(kept).byte_length(), 4096u);
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
  scoped_value_take(a, kept);
  gc_collect(a);
  EXPECT_EQ(meter_counter(slot.slot()), 0);
  EXPECT_EQ(heap.array_buffer_set.count(), 0u);
}

// The three fields hold markers, and the real numbers sit in three tables under the array's
// handle. Each table gets a different number, kFar, four times kFar and kFar + 1, so an entry that
// ends up in the wrong table is noticed.
TEST_F(GcKindRecordsTest, TypedArraySideEntriesFollowTheirArraysAndLeaveWithThem) {
  constexpr std::uint64_t kFar = (std::uint64_t(1) << 32) + 9;
  heap.push(ArrayBufferRecord{});  // dies, so the viewed buffer moves
  RootWord buffer = root(Value::heap(Tag::ArrayBuffer, heap.push(ArrayBufferRecord{}).raw()));
  auto typed_array = [&] {
    TypedArrayRecord r;
    r.buffer = Object::make(Tag::ArrayBuffer, now(buffer).handle());
    r.array_length = kTypedArrayLengthInTable;
    r.byte_length = kTypedArrayLengthInTable;
    r.byte_offset = kTypedArrayOffsetInTable;
    BaseIndex<TypedArrayRecord> h = heap.push(r);
    heap.typed_array_lengths.set(h.raw(), kFar);
    heap.typed_array_byte_lengths.set(h.raw(), kFar * 4);
    heap.typed_array_byte_offsets.set(h.raw(), kFar + 1);
    return Value::heap(Tag::Uint32Array, h.raw());
  };
  typed_array();  // dies
  RootWord kept = root(typed_array());
  Value before = now(kept);
  gc_collect(a);
  // Without a move the entries would be found under their old key, and the checks below would pass
  // for nothing.
  ASSERT_NE(now(kept).bits(), before.bits());
  std::uint32_t h = now(kept).handle();
  EXPECT_EQ(heap.typed_array_lengths.get(h), kFar);
  EXPECT_EQ(heap.typed_array_byte_lengths.get(h), kFar * 4);
  EXPECT_EQ(heap.typed_array_byte_offsets.get(h), kFar + 1);
  EXPECT_EQ(heap.typed_array_lengths.count(), 1u);
  EXPECT_EQ(record<TypedArrayRecord>(kept).buffer.handle(), now(buffer).handle());
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
  // The array keeps its buffer; once it dies its entries go.
  scoped_value_take(a, buffer);
  gc_collect(a);
  EXPECT_EQ(heap.array_buffers.size(), 1u);
  scoped_value_take(a, kept);
  gc_collect(a);
  // Each table is cleared on its own, so each is checked on its own.
  for (const HandleSideTable* t : {&heap.typed_array_lengths, &heap.typed_array_byte_lengths, &heap.typed_array_byte_offsets}) {
    EXPECT_EQ(t->count(), 0u);
  }
}

// A RegExp owns its compiled program through a shared pointer, which the collector releases only
// by destroying the record. Weak pointers watch the programs here without keeping them alive.
TEST_F(GcKindRecordsTest, ARegExpKeepsItsSourceAndADeadOneDropsItsProgram) {
  string_from_text(heap, "a string that dies first");
  auto regexp = [&](const char* pattern) {
    RegExpRecord r;
    r.source = string_from_text(heap, pattern);
    compile_regexp(heap, r);
    return r;
  };
  RegExpRecord kept_record = regexp("(a+)b{2,}c held by the RegExp alone");
  // std::get throws if the matcher holds something other than a compiled program, so the test
  // cannot go on with a pattern that has none.
  std::weak_ptr<const rexil::RegexProgram> kept_program = std::get<std::shared_ptr<const rexil::RegexProgram>>(kept_record.matcher);
  // The record is moved into the heap, not copied. A copy left in this local would share the
  // program and keep it from expiring at the end.
  RootWord kept = root(Value::heap(Tag::RegExp, heap.push(std::move(kept_record)).raw()));
  RegExpRecord dead_record = regexp("x|y|z and a pattern nobody keeps");
  std::weak_ptr<const rexil::RegexProgram> dead_program = std::get<std::shared_ptr<const rexil::RegexProgram>>(dead_record.matcher);
  heap.push(std::move(dead_record));
  gc_collect(a);
  EXPECT_TRUE(dead_program.expired());
  EXPECT_FALSE(kept_program.expired());
  EXPECT_EQ(string_bytes(heap, record<RegExpRecord>(kept).source), "(a+)b{2,}c held by the RegExp alone");
  EXPECT_EQ(heap.regexps.size(), 1u);
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
  scoped_value_take(a, kept);
  gc_collect(a);
  EXPECT_TRUE(kept_program.expired());
}

// Each iterator keeps what it iterates and follows it when it moves; an
// exhausted one holds nothing.
TEST_F(GcKindRecordsTest, IteratorsKeepAndFollowWhatTheyIterate) {
  heap.push(MapRecord{});  // each dies, so the iterated records move
  heap.push(SetRecord{});
  string_from_text(heap, "a string that dies");
  // The map is made inside the iterator's own initialiser, so nothing but the iterator can keep
  // it. The set, array and string iterators below are built the same way.
  RootWord map_it = root(Value::heap(
      Tag::MapIterator, heap.push(MapIteratorRecord{0, BackingSlot(), Object::make(Tag::Map, heap.push(MapRecord{}).raw())}).raw()));
  RootWord set_it = root(Value::heap(
      Tag::SetIterator, heap.push(SetIteratorRecord{0, BackingSlot(), Object::make(Tag::Set, heap.push(SetRecord{}).raw())}).raw()));
  RootWord array_it = root(Value::heap(Tag::ArrayIterator, heap.push(ArrayIteratorRecord{obj(make()), 3, BackingSlot()}).raw()));
  RootWord string_it = root(Value::heap(
      Tag::StringIterator, heap.push(StringIteratorRecord{string_from_text(heap, "the iterated string text"), 2, BackingSlot()}).raw()));
  RootWord done = root(Value::heap(Tag::MapIterator, heap.push(MapIteratorRecord{}).raw()));
  gc_collect(a);
  EXPECT_EQ(heap.maps.size(), 1u);
  EXPECT_EQ(heap.sets.size(), 1u);
  // The one map left must sit in the first slot. Its handle is asked of the heap and not written
  // as a number, since stress options can change where handles start.
  EXPECT_EQ(record<MapIteratorRecord>(map_it).collection.handle(), heap.handle_of(HeapKind::Maps, 0));
  EXPECT_EQ(record<SetIteratorRecord>(set_it).collection.handle(), heap.handle_of(HeapKind::Sets, 0));
  // The position is a plain number beside a handle, and must not be shifted along with it.
  EXPECT_EQ(record<ArrayIteratorRecord>(array_it).next_index, 3u);
  EXPECT_EQ(record<ArrayIteratorRecord>(array_it).iterated.tag(), Tag::Object);
  EXPECT_EQ(string_bytes(heap, record<StringIteratorRecord>(string_it).string), "the iterated string text");
  EXPECT_TRUE(record<MapIteratorRecord>(done).collection.is_none());
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}

// A proxy keeps its target and handler; a revoked one (both none) holds
// nothing and survives as it is.
TEST_F(GcKindRecordsTest, AProxyKeepsItsTargetAndHandlerAndARevokedOneNothing) {
  make();  // dies, so the target and handler move
  RootWord live = root(Value::heap(Tag::Proxy, heap.push(ProxyRecord{obj(make()), obj(make())}).raw()));
  RootWord revoked = root(Value::heap(Tag::Proxy, heap.push(ProxyRecord{}).raw()));
  // The count takes in the dead object, the target, the handler and whatever the realm holds.
  // Exactly one may go, so a lost target or handler would show as a larger drop.
  std::size_t objects = heap.objects.size();
  gc_collect(a);
  EXPECT_EQ(heap.objects.size(), objects - 1);
  EXPECT_EQ(record<ProxyRecord>(live).target.tag(), Tag::Object);
  // The two objects were made apart, so equal handles would mean that one field was shifted
  // wrongly onto the other's object.
  EXPECT_NE(record<ProxyRecord>(live).target.handle(), record<ProxyRecord>(live).handler.handle());
  EXPECT_TRUE(record<ProxyRecord>(revoked).target.is_none());
  EXPECT_TRUE(record<ProxyRecord>(revoked).handler.is_none());
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}

// --- end of Maps, buffers, typed arrays, RegExps and iterators ---------------------

}  // namespace
}  // namespace kelvo
