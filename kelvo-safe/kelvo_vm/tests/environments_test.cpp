/*
 * Exercises the table that holds a declarative environment's bindings, mostly by calling its
 * functions on bare tables. A name becomes a key, inserts append an entry for it, and lookups
 * return the entry's position. Small tables have no hash index; the seventeenth insert builds one,
 * and from then on inserts, deletes and moves have to keep entries and index in step. Reads and
 * writes report problems as fault values, whose texts are checked separately. The last test goes
 * through heap records and the handles that select them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// The hash key seeding is declared before the heap, so it is in force before the heap is built and
// until after it is destroyed.
class BindingTableTest : public ::testing::Test {
 protected:
  testing_support::SeededHashKeys seeded_;
  Heap heap;

  // Short names are inline strings, long ones heap strings.
  Value name(std::string_view text) { return string_from_text(heap, text); }
  // Even positions get long heap strings and odd ones short inline strings, so a table of two or
  // more names mixes both kinds of key. Names 0 to 2 are "a long binding name 0", "b1" and "a long
  // binding name 2".
  std::vector<Value> names(int n) {
    std::vector<Value> out;
    for (int i = 0; i < n; ++i) out.push_back(name(i % 2 ? "b" + std::to_string(i) : "a long binding name " + std::to_string(i)));
    return out;
  }
  // The flags are strict, mutable and deletable, in that order.
  static constexpr BindingFlags kDeletable{false, true, true};
};

TEST_F(BindingTableTest, NameKeysTurnBackIntoTheirStrings) {
  // Covers one byte, exactly seven bytes, and a name too long to be stored inline.
  for (Value v : {name("x"), name("seven77"), name("a name longer than seven bytes")}) {
    // Comparing bits demands the very same string value back, not just one with equal text.
    EXPECT_EQ(name_key_string(name_key_of(v)).bits(), v.bits());
  }
}

TEST_F(BindingTableTest, TheSeventeenthBindingBuildsTheIndex) {
  BindingTable table;
  std::vector<Value> all = names(40);
  // Sixteen entries are the most that inserts leave without an index.
  for (int i = 0; i < 16; ++i) declarative_env_insert_binding(table, all[i], Value::integer(i), kDeletable);
  EXPECT_FALSE(table.index.has_value());
  // Without an index, positions still follow the order of insertion.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(name_list_find(table, all[i]), std::uint32_t(i));
  // The index built here has to cover the sixteen earlier entries as well as the new one.
  declarative_env_insert_binding(table, all[16], Value::integer(16), kDeletable);
  ASSERT_TRUE(table.index.has_value());
  // These inserts meet an existing index and must each add themselves to it, or the lookups below
  // would miss them.
  for (int i = 17; i < 40; ++i) declarative_env_insert_binding(table, all[i], Value::integer(i), kDeletable);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(name_list_find(table, all[i]), std::uint32_t(i)) << i;
    EXPECT_EQ(declarative_env_get_binding_value(table, all[i]).value.bits(), Value::integer(i).bits());
  }
  // One absent name of each key kind, inline and heap.
  EXPECT_FALSE(declarative_env_has_binding(table, name("absent")));
  EXPECT_FALSE(declarative_env_has_binding(table, name("an absent long binding name")));
  // Inserting a bound name replaces value and flags in place.
  EXPECT_EQ(declarative_env_insert_binding(table, all[3], Value::integer(-3), {true, false, false}), 3u);
  EXPECT_EQ(table.entries.size(), 40u);
  EXPECT_TRUE(binding_flags(table.entries[3]).strict);
}

// Tables at and around the room held in place (and the index's threshold)
// keep every binding through growth into a block, copies, moves and
// deletes, and an emptied table fills again.
TEST_F(BindingTableTest, BindingsInPlaceAndInABlockSurviveMovesAndCopies) {
  for (int n : {1, 3, 4, 5, 8, 16, 17, 33}) {
    SCOPED_TRACE(n);
    std::vector<Value> all = names(n);
    BindingTable grown;
    for (int i = 0; i < n; ++i) declarative_env_insert_binding(grown, all[i], Value::integer(i), kDeletable);
    // Entries move to an allocated block only once there are more than kInline of them.
    EXPECT_EQ(grown.entries.allocated(), n > static_cast<int>(NameEntries::kInline));
    BindingTable copy = grown;
    BindingTable moved = std::move(grown);
    // A table that was moved from is left empty, not with entries it no longer owns.
    EXPECT_TRUE(grown.entries.empty());
    BindingTable assigned;
    // Gives the target something to lose: assignment must replace its contents, so stale may not
    // be found afterwards.
    declarative_env_insert_binding(assigned, name("stale"), Value::integer(-1), kDeletable);
    assigned = copy;
    for (BindingTable* t : {&copy, &moved, &assigned}) {
      ASSERT_EQ(t->entries.size(), std::size_t(n));
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(name_list_find(*t, all[i]), std::uint32_t(i)) << i;
        EXPECT_EQ(binding_value(t->entries[i]).bits(), Value::integer(i).bits());
      }
      EXPECT_FALSE(declarative_env_has_binding(*t, name("stale")));
    }
    // The copy is its own: writing it leaves the moved table alone.
    binding_set_value(copy.entries[0], Value::integer(99));
    EXPECT_EQ(binding_value(moved.entries[0]).bits(), Value::integer(0).bits());
    // Deleting from the front makes the last entry change place on nearly every step, so
    // positions, and the index at 17 and 33, have to follow until nothing is left.
    for (int i = 0; i < n; ++i) EXPECT_TRUE(declarative_env_delete_binding(moved, all[i]));
    EXPECT_TRUE(moved.entries.empty());
    // The callback runs once for each new entry and must fill it in. The counter i lives inside
    // the lambda, which is why it is mutable.
    declarative_env_append_new_bindings(moved, std::size_t(n), [&, i = 0](NameEntry& e) mutable {
      set_mutable_binding_entry(e, name_key_of(all[i]), Value::integer(i));
      ++i;
    });
    for (int i = 0; i < n; ++i) EXPECT_EQ(name_list_find(moved, all[i]), std::uint32_t(i));
  }
}

TEST_F(BindingTableTest, IndexLayoutFollowsTheHasherKeys) {
  BindingTable a, b;
  std::vector<Value> all = names(20);
  for (Value v : all) {
    // Entries are pushed directly, bypassing the insert function, so that no index exists until
    // one is built with a chosen hasher.
    a.entries.push_back(make_binding(v, Value::integer(0), kDeletable));
    b.entries.push_back(make_binding(v, Value::integer(0), kDeletable));
  }
  auto layout = [](const BindingTable& t) {
    std::vector<std::uint32_t> out;
    // Used slots are shown as position plus one, which keeps position 0 apart from an unused slot,
    // shown as 0.
    for (const auto& s : t.index->slots) out.push_back(s.state == NameListIndex::SlotState::Used ? s.position + 1 : 0);
    return out;
  };
  // Equal keys over equal entries must give the same slots; nothing else may influence the layout.
  declarative_env_build_index(a, KeyedHasher{0x1234, 0x9E3779B97F4A7C15ull});
  declarative_env_build_index(b, KeyedHasher{0x1234, 0x9E3779B97F4A7C15ull});
  EXPECT_EQ(layout(a), layout(b));
  // Building again replaces the index of b. The slots change with the keys, while the entries and
  // the positions found for them do not.
  declarative_env_build_index(b, KeyedHasher{0x4321, 0xC2B2AE3D27D4EB4Full});
  EXPECT_NE(layout(a), layout(b));
  for (std::uint32_t i = 0; i < all.size(); ++i) EXPECT_EQ(name_list_find(b, all[i]), i);
}

// A hasher sending every name to one slot: lookups and deletes must follow
// the whole probe chain across erased slots.
TEST_F(BindingTableTest, CollidingNamesSurviveDeletesInTheIndex) {
  BindingTable table;
  std::vector<Value> all = names(24);
  // Each value is the name itself, so an entry that a delete has moved can still be matched to its
  // name.
  for (Value v : all) table.entries.push_back(make_binding(v, v, kDeletable));
  declarative_env_build_index(table, KeyedHasher{0, 0});
  // Removes positions 0, 3 and so on up to 21: eight of 24, which leaves 16.
  for (int i = 0; i < 24; i += 3) EXPECT_TRUE(declarative_env_delete_binding(table, all[i]));
  EXPECT_EQ(table.entries.size(), 16u);
  for (int i = 0; i < 24; ++i) {
    std::optional<std::uint32_t> at = name_list_find(table, all[i]);
    // A lookup that stopped at the first erased slot would lose names placed later in the chain.
    ASSERT_EQ(at.has_value(), i % 3 != 0) << i;
    if (at) {
      EXPECT_EQ(binding_value(table.entries[*at]).bits(), all[i].bits());
    }
  }
  // A deleted name can come back; many erase/insert rounds keep the table sound.
  for (int round = 0; round < 100; ++round) {
    declarative_env_insert_binding(table, all[0], Value::integer(round), kDeletable);
    EXPECT_TRUE(declarative_env_delete_binding(table, all[0]));
  }
  EXPECT_FALSE(declarative_env_has_binding(table, all[0]));
  EXPECT_TRUE(declarative_env_has_binding(table, all[23]));
}

// Runs the same steps on a table of 3 without an index and on one of 20 with an index, as both
// must stay dense after a delete.
TEST_F(BindingTableTest, DeleteMovesTheLastBindingIntoTheFreedPlace) {
  for (bool indexed : {false, true}) {
    BindingTable table;
    std::vector<Value> all = names(indexed ? 20 : 3);
    for (Value v : all) declarative_env_insert_binding(table, v, v, kDeletable);
    ASSERT_EQ(table.index.has_value(), indexed);
    // Done right before the delete on purpose: a position remembered from this lookup, 2 or 19, is
    // out of date once the name moves to 0.
    EXPECT_EQ(name_list_find(table, all.back()), std::uint32_t(all.size() - 1));  // last hit at the end
    EXPECT_TRUE(declarative_env_delete_binding(table, all[0]));
    EXPECT_EQ(table.entries[0].key, name_key_of(all.back()));
    EXPECT_EQ(name_list_find(table, all.back()), 0u);
    EXPECT_FALSE(declarative_env_has_binding(table, all[0]));
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_TRUE(declarative_env_has_binding(table, all[i]));
    // Deleting the last entry moves nothing.
    EXPECT_TRUE(declarative_env_delete_binding(table, all[all.size() - 2]));
    EXPECT_EQ(table.entries.size(), all.size() - 2);
    EXPECT_EQ(name_list_find(table, all.back()), 0u);
    EXPECT_FALSE(declarative_env_has_binding(table, all[all.size() - 2]));
  }
  BindingTable table;
  Value fixed = name("fixed");
  // The last argument makes the binding non-deletable: deleting it returns false and leaves it in
  // place.
  declarative_env_create_mutable_binding(table, fixed, false);
  EXPECT_FALSE(declarative_env_delete_binding(table, fixed));
  EXPECT_TRUE(declarative_env_has_binding(table, fixed));
  // The name must be bound before a delete; an unbound one is a fatal assertion and not a false
  // result.
  EXPECT_EQ(fatal_message([&] { declarative_env_delete_binding(table, name("unbound")); }),
            "assertion failed: binding is present");
}

TEST_F(BindingTableTest, AssignmentAndReadOutcomes) {
  // One write of 2 to x, from a given state of the binding and kind of calling code, with the
  // outcome expected.
  struct Case {
    const char* what;
    bool create;       // bind the name first
    bool immutable;
    bool initialized;
    // Strictness of the code doing the write, as opposed to the strict flag kept on the binding.
    bool strict_code;
    // Changes only which fault a strict write of a missing name reports.
    bool function_record;
    BindingFault fault;
    // When true, x is read back and must be 2; for the faults the value is not read.
    bool stored;
  };
  // The dead zone is checked before mutability, so an uninitialized const reports NotInitialized,
  // not AssignToConst.
  const Case cases[] = {
      {"sloppy write of a missing name creates it", false, false, false, false, false, BindingFault::None, true},
      {"strict write of a missing name", false, false, false, true, false, BindingFault::NonexistingBinding, false},
      {"strict write of a missing name in a function record", false, false, false, true, true,
       BindingFault::CouldNotSetMutable, false},
      {"write in the dead zone", true, false, false, false, false, BindingFault::NotInitialized, false},
      {"const write in its dead zone", true, true, false, false, false, BindingFault::NotInitialized, false},
      {"mutable write", true, false, true, true, false, BindingFault::None, true},
      {"const write from sloppy code, strict binding", true, true, true, false, false, BindingFault::AssignToConst,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BindingTable table;
    Value x = name("x");
    if (c.create) {
      if (c.immutable) {
        declarative_env_create_immutable_binding(table, x);
      } else {
        declarative_env_create_mutable_binding(table, x, false);
      }
      // Skipping this leaves the binding in its dead zone. The value 1 differs from the 2 written
      // later, so a lost write is noticed.
      if (c.initialized) declarative_env_initialize_binding(table, x, Value::integer(1));
    }
    EXPECT_EQ(declarative_env_set_mutable_binding(table, x, Value::integer(2), c.strict_code, c.function_record),
              c.fault);
    if (c.stored) {
      EXPECT_EQ(declarative_env_get_binding_value(table, x).value.bits(), Value::integer(2).bits());
    }
  }
  // A sloppy-created binding is mutable and deletable, not strict.
  BindingTable table;
  Value y = name("y");
  // A sloppy write to an empty table, so the binding it creates is entry 0.
  declarative_env_set_mutable_binding(table, y, Value::integer(5), false);
  BindingFlags f = binding_flags(table.entries[0]);
  EXPECT_TRUE(f.mutable_ && f.deletable && !f.strict);
  // A non-strict immutable binding ignores a sloppy write.
  Value z = name("z");
  declarative_env_insert_binding(table, z, Value::integer(1), {false, false, false});
  // No fault does not mean the value was stored: the write is dropped and z still reads 1.
  EXPECT_EQ(declarative_env_set_mutable_binding(table, z, Value::integer(9), false), BindingFault::None);
  EXPECT_EQ(declarative_env_get_binding_value(table, z).value.bits(), Value::integer(1).bits());
  // Strict code gets the fault even though the binding itself is not strict. Either of the two
  // being strict is enough.
  EXPECT_EQ(declarative_env_set_mutable_binding(table, z, Value::integer(9), true), BindingFault::AssignToConst);
  // The dead zone read.
  Value w = name("w");
  declarative_env_create_mutable_binding(table, w, false);
  // A read in the dead zone has its own fault, distinct from the NotInitialized that a write
  // gives.
  EXPECT_EQ(declarative_env_get_binding_value(table, w).fault, BindingFault::UninitializedRead);
  // Creating a name twice breaks a precondition and is fatal, unlike the insert function, which
  // replaces.
  EXPECT_EQ(fatal_message([&] { declarative_env_create_mutable_binding(table, w, true); }),
            "assertion failed: !self.has_binding(name)");
}

// Fixes the exact text of every fault listed and its error class: assigning to a const is the
// single type error among them.
TEST(BindingFaultTest, Messages) {
  struct {
    BindingFault fault;
    const char* text;
    bool type_error;
  } const cases[] = {
      {BindingFault::NonexistingBinding, "Cannot assign to nonexisting binding 'x'.", false},
      {BindingFault::CouldNotSetMutable, "Could not set mutable binding 'x'.", false},
      {BindingFault::NotInitialized, "Identifier 'x' has not been initialized.", false},
      {BindingFault::AssignToConst, "invalid assignment to const 'x'", true},
      {BindingFault::UninitializedRead, "Could not get value of binding 'x': binding is uninitialized.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(binding_fault_message(c.fault, "x"), c.text);
    EXPECT_EQ(binding_fault_is_type_error(c.fault), c.type_error);
  }
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(DeclarativeRecordTest, CreationChargesAndHandlesAreChecked) {
  testing_support::SeededHashKeys seeded;
  Heap heap;
  std::uint64_t before = heap.allocation_counter;
  EnvironmentHandle outer = new_declarative_environment(heap, EnvironmentHandle{});
  EnvironmentHandle inner = new_declarative_environment(heap, outer);
  // The charge for two records together, 112, taken as a difference because the heap may have
  // counted allocations already.
  EXPECT_EQ(heap.allocation_counter - before, 112u);
  EXPECT_EQ(inner.kind, 1u);
  // Handles count from one, so record n sits at index n minus 1 and 0 is free to mean no
  // environment.
  EXPECT_EQ(heap.declarative_environments[inner.handle - 1].outer, outer);
  Value x = string_from_text(heap, "x");
  declarative_env_create_mutable_binding(declarative_env_bindings(heap, inner), x, false);
  EXPECT_TRUE(declarative_env_has_binding(declarative_env_bindings(heap, inner), x));
  // The table functions look at one record only and do not follow the outer link in either
  // direction.
  EXPECT_FALSE(declarative_env_has_binding(declarative_env_bindings(heap, outer), x));
  // The null handle, kind 1 with number 3 when only two records exist, and a handle of kind 2,
  // which is not declarative. All three must stop before any record is read.
  for (EnvironmentHandle bad : {EnvironmentHandle{}, EnvironmentHandle{1, 3}, EnvironmentHandle{2, 1}}) {
    EXPECT_EQ(testing_support::fatal_message([&] { declarative_env_bindings(heap, bad); }),
              "DeclarativeEnvironment did not match to any vector index");
  }
}

}  // namespace
}  // namespace kelvo
