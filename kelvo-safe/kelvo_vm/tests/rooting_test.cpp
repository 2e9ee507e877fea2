/*
 * Checks how values are kept reachable by the collector through the agent's root stacks and the
 * heap's global slots. Rooting yields a word that either holds the value itself or names a slot
 * with a kind and a handle. A get leaves the slot filled, a take empties it, and both check the
 * kind. Scopes cut the stacks back on exit, and borrow flags stop conflicting access. Globals live
 * outside the stacks and reuse freed slots.
 */
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using testing_support::make_test_agent;

class RootingTest : public ::testing::Test {
 protected:
  std::unique_ptr<Agent> agent_ = make_test_agent();
  Agent& a = *agent_;
  // The texts passed here are longer than the eight bytes of a word, so they cannot be held inline
  // and need a slot.
  Value heap_string(std::string_view text) { return string_from_text(a.heap, text); }
  // Counts emptied slots too, as long as a filled one lies above them.
  std::size_t height() const { return a.scoped_roots.height(); }
};

TEST_F(RootingTest, InlineValuesNeverTouchTheStack) {
  for (Value v : {Value::undefined(), Value::null(), kTrue, Value::integer(-7), Value::small_bigint(5),
                  Value::small_f64(0.5), Value::small_string(*SmallString::from_text("ab"))}) {
    RootWord w = scoped_root_value_word(a, v);
    EXPECT_EQ(w.bits, v.bits());
    EXPECT_EQ(scoped_value_get(a, w), v);
  }
  // Well-known symbol 4: tag 6, byte 1 = 3.
  RootWord sym = scoped_root_value_word(a, Value::heap(Tag::Symbol, 4));
  // The handle is stored less one: 4 gives 3 in the second byte, above tag 6 in the lowest.
  EXPECT_EQ(sym.bits, 0x0306u);
  EXPECT_EQ(scoped_value_get(a, sym), Value::heap(Tag::Symbol, 4));
  EXPECT_EQ(scoped_key_read(a, scoped_root_single_property_key(a, PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, 11)))),
            PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, 11)));
  RootWord priv = scoped_root_single_property_key(a, PropertyKey::private_name(9));
  // The private name's number 9 fills the upper 32 bits and 0x86 marks the low byte, so this key
  // needs no slot either.
  EXPECT_EQ(priv.bits, 0x0000000900000086ull);
  EXPECT_EQ(scoped_key_take(a, priv), PropertyKey::private_name(9));
  EXPECT_EQ(height(), 0u);
  // Symbol 14 is pushed.
  Value s14 = a.heap.create_symbol(Value());
  EXPECT_TRUE(scoped_root_value_word(a, s14).is_slot());
  // The first push of this test; the height was still 0 after all the inline words and keys.
  EXPECT_EQ(height(), 1u);
}

TEST_F(RootingTest, WordFormAndMismatches) {
  Value s = heap_string("a heap string");
  for (int i = 0; i < 5; ++i) scoped_root_ordinary_object(a, 1);
  RootWord w = scoped_root_value_word(a, s);
  // Five earlier roots put the string at position 5, which shows in the upper half; the low byte
  // 0x80 marks a slot.
  EXPECT_EQ(w.bits, 0x0000000500000080ull);
  EXPECT_EQ(scoped_value_get(a, w), s);
  EXPECT_EQ(scoped_string_text(a, w), "a heap string");
  EXPECT_EQ(fatal_message([&] { scoped_object_get(a, ScopedIndex{5}); }), "Attempted to convert mismatched Scoped");
  // Positions 0 to 5 are filled, so 6 lies past the end and gives the other message than a wrong
  // kind does.
  EXPECT_EQ(fatal_message([&] { scoped_value_get(a, RootWord::slot(6)); }), "Attempted to access dropped Scoped");
  // Kind 19 keeps handle 0 and reads back as a function.
  ScopedIndex revoker = scoped_root_value(a, 19, 77);
  // The handle 77 passed in is discarded: only the kind is needed to rebuild the value, whose bits
  // are then just 19.
  EXPECT_EQ(a.scoped_roots.at(revoker.position), (RootEntry{19, 0}));
  EXPECT_EQ(scoped_any_function_take(a, revoker).value().bits(), 19u);
  ScopedIndex f18 = scoped_root_value(a, 18, 3);
  EXPECT_EQ(fatal_message([&] { scoped_function_get(a, f18); }), "Attempted to convert mismatched Scoped");
  // An executable taken as a promise: mismatch, and the slot is emptied.
  ScopedIndex exe = scoped_root_heap_record(a, 2);
  // A take empties the slot before it checks the kind. This one is the top slot, so it is also
  // trimmed, and the next take finds its position past the end.
  EXPECT_EQ(fatal_message([&] { scoped_promise_take(a, exe); }), "Attempted to convert mismatched Scoped");
  EXPECT_EQ(fatal_message([&] { scoped_heap_record_take(a, exe); }), "Attempted to access dropped Scoped");
  // Environments round-trip through 136-140.
  ScopedIndex env = scoped_root_environment(a, EnvironmentHandle{3, 9});
  EXPECT_EQ(a.scoped_roots.at(env.position).kind, 138);
  EXPECT_EQ(scoped_environment_take(a, env), (EnvironmentHandle{3, 9}));
}

TEST_F(RootingTest, KindChecksOfTheTypedMembers) {
  // Numbers and BigInts: inline words pass, slots hold 7 or 10.
  EXPECT_EQ(scoped_numeric_take(a, scoped_numeric_push(a, Value::small_bigint(3))), Value::small_bigint(3));
  Value heap_number = Value::heap(Tag::Number, 2);
  // The inline BigInt before this passed without a slot, while this number goes through one; both
  // must come back unchanged.
  EXPECT_EQ(scoped_numeric_take(a, scoped_numeric_push(a, heap_number)), heap_number);
  RootWord str = scoped_root_value_word(a, heap_string("not a number here"));
  EXPECT_EQ(fatal_message([&] { scoped_numeric_take(a, str); }), "Attempted to convert mismatched Scoped");
  // Typed arrays of any of the eleven kinds.
  ScopedIndex ta = scoped_root_typed_array_tag52(a, 4);
  // The general getter accepts the kind and rebuilds the object with its own tag, whereas the take
  // for kind 41 below refuses the same slot.
  EXPECT_EQ(scoped_typed_array_get(a, ta), Object::make(Tag::Float64Array, 4));
  EXPECT_EQ(fatal_message([&] { scoped_take_typed_array_tag41(a, ta); }), "Attempted to convert mismatched Scoped");
  ScopedIndex arr = scoped_root_array(a, 6);
  EXPECT_EQ(fatal_message([&] { scoped_typed_array_take(a, arr); }), "Attempted to convert mismatched Scoped");
  // A single kind needs a non-zero handle; the module take checks the kind only.
  EXPECT_EQ(fatal_message([&] { scoped_take_array(a, scoped_root_array(a, 0)); }), "Attempted to convert mismatched Scoped");
  // Handle 0 passes here, though the array take above refuses it, so a caller of this take cannot
  // rely on a nonzero result.
  EXPECT_EQ(scoped_source_text_module_take(a, scoped_root_source_text_module(a, 0)), 0u);
  EXPECT_EQ(fatal_message([&] { scoped_environment_get(a, scoped_root_promise(a, 1)); }),
            "Attempted to convert mismatched Scoped");
  EXPECT_EQ(scoped_primitive_take(a, scoped_root_value_word(a, heap_string("a primitive string"))).tag(), Tag::String);
  RootWord obj = scoped_root_value_word(a, Value::heap(Tag::Array, 1));
  // A get that fails leaves the slot as it was, which is why the take after it still returns the
  // array.
  EXPECT_EQ(fatal_message([&] { scoped_primitive_get(a, obj); }), "Attempted to convert mismatched Scoped");
  EXPECT_EQ(scoped_value_take(a, obj), Value::heap(Tag::Array, 1));
}

TEST_F(RootingTest, TakeTrimsOnlyAtTheTop) {
  ScopedIndex p[5];
  for (auto& x : p) x = scoped_root_ordinary_object(a, 4);
  // Slots 2 and 3 become holes under the filled slot 4. They cannot be removed yet, since roots
  // above are addressed by position.
  scoped_ordinary_object_take(a, p[2]);
  scoped_ordinary_object_take(a, p[3]);
  EXPECT_EQ(height(), 5u);
  // Taking the top removes it together with the holes directly below, 4, 3 and 2, so the height
  // drops from 5 to 2.
  scoped_ordinary_object_take(a, p[4]);
  EXPECT_EQ(height(), 2u);
  scoped_ordinary_object_take(a, p[0]);
  EXPECT_EQ(height(), 2u);
  // Slot 0 is empty but still inside the stack, because slot 1 above it is filled. That reads as a
  // wrong kind, not as a dropped root.
  EXPECT_EQ(fatal_message([&] { scoped_ordinary_object_take(a, p[0]); }), "Attempted to convert mismatched Scoped");
  scoped_ordinary_object_take(a, p[1]);
  EXPECT_EQ(height(), 0u);
  // Now the position itself is gone, so the same mistake gives the other message.
  EXPECT_EQ(fatal_message([&] { scoped_ordinary_object_take(a, p[1]); }), "Attempted to access dropped Scoped");
}

TEST_F(RootingTest, StringReplace) {
  RootWord w = scoped_root_value_word(a, heap_string("first long text"));
  // A heap string overwrites the slot in place, so the old word stays valid and is returned again.
  RootWord same = scoped_string_replace(a, w, StringValue::unchecked(heap_string("second long text")));
  EXPECT_EQ(same, w);
  EXPECT_EQ(scoped_string_text(a, w), "second long text");
  // A short string fits in the word, so the slot is given up and the stack shrinks to 0. From here
  // on only the returned word may be used; w names a position that no longer exists.
  RootWord small = scoped_string_replace(a, w, StringValue::unchecked(Value::small_string(*SmallString::from_text("x"))));
  EXPECT_FALSE(small.is_slot());
  EXPECT_EQ(height(), 0u);
}

TEST_F(RootingTest, ScopesCutBackOnExitAndOnFatalUnwinding) {
  scoped_root_ordinary_object(a, 1);
  ScopedIndex inner;
  {
    // The scope covers both stacks: the root and the collection pushed inside it disappear at the
    // closing brace, while the root made before it stays.
    RootScope scope(a);
    inner = scoped_root_ordinary_object(a, 2);
    scoped_collection_push(a, MeterVec<Value>());
  }
  EXPECT_EQ(height(), 1u);
  EXPECT_EQ(a.scoped_collections.height(), 0u);
  // inner was position 1 and the height is 1 again, so the index now points past the end.
  EXPECT_EQ(fatal_message([&] { scoped_object_get(a, inner); }), "Attempted to access dropped Scoped");
  // The fatal error unwinds through the lambda, so the scope's destructor still runs and root 3
  // does not remain.
  std::string m = fatal_message([&] {
    RootScope scope(a);
    scoped_root_ordinary_object(a, 3);
    engine_fatal("boom");
  });
  EXPECT_EQ(m, "boom");
  EXPECT_EQ(height(), 1u);
  // A cut to a height above the current one changes nothing.
  RootScope outer(a);
  // outer began at height 1, and this take lowers the stack to 0, so its exit will ask for a cut
  // above the current height.
  scoped_ordinary_object_take(a, ScopedIndex{0});
  EXPECT_EQ(height(), 0u);
}

TEST_F(RootingTest, BorrowConflictsAreFatal) {
  {
    // A push needs the stack exclusively, so even one reader makes it fatal.
    SharedBorrow reading(a.scoped_roots.flag);
    EXPECT_EQ(fatal_message([&] { scoped_root_ordinary_object(a, 1); }), "already borrowed: BorrowMutError");
  }
  {
    ExclusiveBorrow writing(a.scoped_roots.flag);
    // Reading needs only a shared borrow, but an exclusive holder rules that out too.
    EXPECT_EQ(fatal_message([&] { a.scoped_roots.read(0); }), "already mutably borrowed: BorrowError");
    // The memory estimate counts an exclusively held stack as 0.
    a.scoped_collections.push(std::monostate{});
    // The flag belongs to the root stack alone, so the collections can still be pushed and
    // counted, at 40 bytes per slot of capacity.
    EXPECT_EQ(agent_root_stacks_memory_bytes(a), 40 * a.scoped_collections.capacity());
  }
  // The borrow has ended with its block; reserving gives the root stack a capacity, so its share
  // of 8 bytes per entry shows in the sum.
  a.scoped_roots.reserve_exact(10);
  EXPECT_EQ(agent_root_stacks_memory_bytes(a), 8 * a.scoped_roots.capacity() + 40 * a.scoped_collections.capacity());
}

TEST_F(RootingTest, CollectionsPushTakeAndValueVectors) {
  std::uint32_t p0 = scoped_collection_push(a, MeterVec<Value>());
  std::uint32_t p1 = scoped_collection_push(a, MeterVec<Value>());
  EXPECT_EQ(p0, 0u);
  EXPECT_EQ(p1, 1u);
  // p1 above is still filled, so the height stays 2 until p1 is taken, which then removes both
  // slots.
  scoped_collection_take(a, p0);
  EXPECT_EQ(a.scoped_collections.height(), 2u);
  scoped_collection_take(a, p1);
  EXPECT_EQ(a.scoped_collections.height(), 0u);

  std::uint32_t v = scoped_collection_push(a, MeterVec<Value>());
  EXPECT_EQ(value_vec_len(a, v), 0u);
  EXPECT_FALSE(value_vec_last(a, v));
  // Popping an empty vector is allowed and does nothing.
  value_vec_pop(a, v);
  value_vec_push(a, v, kTrue);
  value_vec_push(a, v, Value::integer(2));
  EXPECT_EQ(value_vec_last(a, v), Value::integer(2));
  // The iterator is handed the agent at each step. It yields values in push order and comes back
  // empty after the last.
  ValueVecIter it = value_vec_iter(a, v);
  EXPECT_EQ(it.advance(a), kTrue);
  EXPECT_EQ(it.advance(a), Value::integer(2));
  EXPECT_FALSE(it.advance(a));
  // The wrong kind is fatal, yet the slot has already been emptied, which brings the height to 0.
  EXPECT_EQ(fatal_message([&] { scoped_collection_take_key_set(a, v); }), "internal error: entered unreachable code");
  EXPECT_EQ(a.scoped_collections.height(), 0u);
  std::uint32_t keys = scoped_root_property_key(a, MeterVec<PropertyKey>());
  EXPECT_EQ(fatal_message([&] { value_vec_push(a, keys, kTrue); }), "internal error: entered unreachable code");
  MeterVec<Value> list;
  list.push_back(kFalse);
  std::uint32_t args = scoped_collection_push_arguments(a, std::move(list));
  EXPECT_EQ(scoped_arguments_next(a, args), kFalse);
  // Past the last argument the result is undefined, as for a missing argument in a script call.
  EXPECT_EQ(scoped_arguments_next(a, args), Value::undefined());
  EXPECT_EQ(fatal_message([&] { scoped_arguments_next(a, keys); }), "ScopedArgumentsList used outside of its with_scoped call");
  EXPECT_EQ(fatal_message([&] { scoped_collection_take_arguments(a, keys); }),
            "ArgumentsList::with_scoped: the arguments slot was replaced");
}

TEST_F(RootingTest, GlobalsReuseFreedSlots) {
  EXPECT_EQ(global_root_value(a, Value::undefined()).bits, Value::undefined().bits());
  EXPECT_EQ(global_take_value(a, RootWord{Value::undefined().bits()}), Value::undefined());
  // An inline value is its own word, so no global slot was made for it.
  EXPECT_TRUE(a.heap.globals.slots.empty());
  Value s = string_from_text(a.heap, "a global string");
  RootWord g0 = global_root_value(a, s);
  // Rooting the same string again makes a second slot, so each root can be taken without ending
  // the other.
  RootWord g1 = global_root_value(a, s);
  EXPECT_EQ(g0.position(), 0u);
  EXPECT_EQ(g1.position(), 1u);
  EXPECT_EQ(global_take_value(a, g0), s);
  // Slot 0 was just freed and is used again before the list grows.
  EXPECT_EQ(global_root_value(a, s).position(), 0u);
  // A realm slot taken as a promise: type error, slot given back.
  ScopedIndex realm = global_root_realm(a, 1);
  EXPECT_EQ(fatal_message([&] { global_take_promise(a, realm); }), "Invalid Global returned different type than expected");
  EXPECT_TRUE(a.heap.globals.slots[realm.position].is_empty());
  // A freed global slot reports the same type error as a wrong kind; there is no separate message
  // for a dropped one.
  EXPECT_EQ(fatal_message([&] { global_take_value(a, RootWord::slot(realm.position)); }),
            "Invalid Global returned different type than expected");
}

TEST_F(RootingTest, GlobalsTrimAfterMarkAndCleanupJob) {
  ScopedIndex first = global_root_promise(a, 1);
  ScopedIndex second = global_root_promise(a, 2);
  EXPECT_EQ(global_take_promise(a, second), 2u);
  // Slot 1 is empty and last, so it is cut off. The free list must forget it as well, or a later
  // root would be sent past the end.
  globals_trim_after_mark(a.heap);
  EXPECT_EQ(a.heap.globals.slots.size(), 1u);
  EXPECT_TRUE(a.heap.globals.free_list.empty());
  // With no free slot left, the new root is appended at position 1; the first root keeps position
  // 0 throughout.
  EXPECT_EQ(global_root_promise(a, 3).position, 1u);
  EXPECT_EQ(first.position, 0u);
  // These fill positions 2 and 3, so the next global root goes to position 4.
  for (int i = 0; i < 2; ++i) global_root_promise(a, 5);
  FinalizationRegistryRecord registry;
  registry.cleanup.realm = BaseIndex<RealmRecord>::from_raw(1);
  a.heap.push(std::move(registry));
  EXPECT_EQ(finalization_cleanup_job_new(a, 1), (FinalizationCleanupJob{1, 4, 3, 5}));
  // Handles count from one and the message from zero: handle 2 is reported as 1, and only one
  // registry was pushed.
  EXPECT_EQ(fatal_message([&] { finalization_cleanup_job_new(a, 2); }), "Invalid handle FinalizationRegistry(1)");
}

TEST_F(RootingTest, NoCollectionRegionsAreEnforced) {
  // Outside a region the check passes; the guard below makes the same call fatal for as long as it
  // lives.
  heap_collection_entry_check(a.heap);
  NoGcGuard guard(a.heap);
  EXPECT_EQ(fatal_message([&] { heap_collection_entry_check(a.heap); }),
            "garbage collection inside a no-collection region");
}

}  // namespace
}  // namespace kelvo
