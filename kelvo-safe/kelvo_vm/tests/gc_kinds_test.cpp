// The collector over the built-in object kinds: Sets and their position
// index, finalization registries, data views, dates and embedder objects.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::ObjectsTest;

class GcKindsTest : public ObjectsTest {
 protected:
  GcKindsTest() { a.host_hooks = &hooks; }
  Value now(RootWord w) { return scoped_value_get(a, w); }
  RootWord root(Value v) { return scoped_root_value_word(a, v); }
  RootWord new_set() { return root(Value::heap(Tag::Set, heap.push(SetRecord{}).raw())); }
  BaseIndex<SetRecord> set_of(RootWord w) { return BaseIndex<SetRecord>::from_raw(now(w).handle()); }
  RootWord new_registry() {
    FinalizationRegistryRecord r;
    r.cleanup.realm = realm.realm;
    r.cleanup.cleanup_callback = FunctionValue::unchecked(Value::heap(Tag::BuiltinFunction, realm.builtin_functions_base));
    return root(Value::heap(Tag::FinalizationRegistry, heap.push(std::move(r)).raw()));
  }
  FinalizationRegistryRecordRef registry(RootWord w) {
    return heap.get(BaseIndex<FinalizationRegistryRecord>::from_raw(now(w).handle()));
  }
  void register_cell(RootWord g, Value target, Value held, std::optional<Value> token = std::nullopt) {
    FinalizationRegistryCells& c = registry(g).cells;
    weak_entries_set(c.cells, c.cells_hasher, WeakKey::of(target), held);
    if (token) weak_entries_set(c.tokens, c.tokens_hasher, WeakKey::of(*token), target);
  }
  std::optional<Value> token_target(RootWord g, Value token) {
    FinalizationRegistryCells& c = registry(g).cells;
    return weak_entries_get(c.tokens, c.tokens_hasher, WeakKey::of(token));
  }
  testkit::TestHostHooks hooks;
  Value heap_number(double d) { return Value::heap(Tag::Number, heap.push(NumberHeapData{d}).raw()); }
};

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
    testkit::set_add_member(heap, set_of(s), Value::integer(4));
    Value before = now(member);
    gc_collect(a);
    ASSERT_NE(now(member).bits(), before.bits());
    EXPECT_EQ(heap.get(set_of(s)).needs_rehash, 1);
    EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
    EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), now(member)));
    EXPECT_EQ(heap.get(set_of(s)).needs_rehash, 0);
    EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), Value::integer(4)));
    scoped_value_take(a, s);
    scoped_value_take(a, member);
  }
}

TEST_F(GcKindsTest, StringAndNumberMembersMoveWithoutRaisingTheFlag) {
  string_from_text(heap, "a string that dies");
  heap_number(2.5);
  RootWord s = new_set();
  Value text = string_from_text(heap, "a member text");
  Value number = heap_number(0.1);
  testkit::set_add_member(heap, set_of(s), text);
  testkit::set_add_member(heap, set_of(s), number);
  gc_collect(a);
  SetRecordRef r = heap.get(set_of(s));
  EXPECT_EQ(r.needs_rehash, 0);
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(string_bytes(heap, r.values[0]), "a member text");
  EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), r.values[0]));
  EXPECT_TRUE(testkit::set_has_member(heap, set_of(s), heap_number(0.1)));
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}

TEST_F(GcKindsTest, DeletedMembersStayEmptyAndDeadSetsLeaveNoColumns) {
  RootWord s = new_set();
  Value member = obj(make()).value();
  testkit::set_add_member(heap, set_of(s), member);
  heap.get(set_of(s)).values.push_back(Value());
  gc_collect(a);
  SetRecordRef r = heap.get(set_of(s));
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(r.values[1].tag(), Tag::Empty);
  EXPECT_EQ(r.values[0].tag(), Tag::Object);  // a member keeps its object alive
  scoped_value_take(a, s);
  for (int i = 0; i < 3; ++i) heap.push(SetRecord{});
  gc_collect(a);
  EXPECT_EQ(heap.sets.size(), 0u);
  EXPECT_EQ(heap.sets.column<0>().size() + heap.sets.column<1>().size() + heap.sets.column<2>().size() +
                heap.sets.column<3>().size(),
            0u);
}

TEST_F(GcKindsTest, ADeadTargetsHeldValueIsClearedAndOneJobIsQueued) {
  RootWord g = new_registry();
  RootWord kept = root(obj(make()).value());
  Value held_text = string_from_text(heap, "held by the registry alone");
  register_cell(g, now(kept), Value::integer(1));
  register_cell(g, obj(make()).value(), held_text);
  std::size_t globals = heap.globals.slots.size() - heap.globals.free_list.size();
  gc_collect(a);
  FinalizationRegistryRecordRef r = registry(g);
  ASSERT_EQ(r.cleanup.pending_held_values.size(), 1u);
  EXPECT_EQ(string_bytes(heap, r.cleanup.pending_held_values.back()), "held by the registry alone");
  EXPECT_EQ(r.cells.cells.count(), 1u);
  EXPECT_EQ(weak_entries_get(r.cells.cells, r.cells.cells_hasher, WeakKey::of(now(kept))), Value::integer(1));
  EXPECT_EQ(r.cleanup.cleanup_pending, 1);
  EXPECT_EQ(hooks.cleanup_jobs, 1);
  // The host ran no job and gave both globals back.
  EXPECT_EQ(heap.globals.slots.size() - heap.globals.free_list.size(), globals);

  // More deaths, more collections: still one job.
  scoped_value_take(a, kept);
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

TEST_F(GcKindsTest, TokensAreWeakAndLeaveWithTheirCellsOrThemselves) {
  RootWord g = new_registry();
  RootWord t1 = root(obj(make()).value());
  RootWord t2 = root(obj(make()).value());
  RootWord live_token = root(heap.create_symbol(Value()));
  register_cell(g, now(t1), Value::integer(1), now(live_token));
  register_cell(g, now(t2), Value::integer(2), obj(make()).value());  // a token nobody holds
  gc_collect(a);
  EXPECT_EQ(registry(g).cells.tokens.count(), 1u);
  EXPECT_EQ(token_target(g, now(live_token)), now(t1));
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
  EXPECT_EQ(registry(g).cleanup.pending_held_values.size(), 2u);
}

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
  constexpr std::uint64_t kFar = (std::uint64_t(1) << 32) + 5;
  heap.push(ArrayBufferRecord{});  // dies, so the viewed buffer moves
  RootWord buffer = root(Value::heap(Tag::ArrayBuffer, heap.push(ArrayBufferRecord{}).raw()));
  auto view = [&](std::uint32_t buf) {
    BaseIndex<DataViewRecord> h = heap.push(DataViewRecord{buf, BackingSlot(), 8, DataViewRecord::kInSideTable});
    heap.data_view_byte_offsets.set(h.raw(), kFar);
    heap.data_view_byte_lengths.set(h.raw(), kFar + 1);
    return h;
  };
  view(now(buffer).handle());  // dies
  RootWord of_buffer = root(Value::heap(Tag::DataView, view(now(buffer).handle()).raw()));
  RootWord unviewed = root(Value::heap(Tag::DataView, view(DataViewRecord::kNoBuffer).raw()));
  gc_collect(a);
  for (RootWord w : {of_buffer, unviewed}) {
    EXPECT_EQ(heap.data_view_byte_offsets.get(now(w).handle()), kFar);
    EXPECT_EQ(heap.data_view_byte_lengths.get(now(w).handle()), kFar + 1);
  }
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

}  // namespace
}  // namespace kelvo
