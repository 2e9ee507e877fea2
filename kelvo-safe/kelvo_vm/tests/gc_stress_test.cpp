// The collector's stress mode and heap verifier.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using testing_support::ObjectsTest;

// What the callee saw: its receiver and first argument.
Value seen_this;
Value seen_arg;
Completion<Value> record_call(Agent&, Value this_value, ArgumentsList args) {
  seen_this = this_value;
  seen_arg = args.empty() ? Value::undefined() : args[0];
  return seen_arg;
}

class GcStressTest : public ObjectsTest {
 protected:
  GcStressTest() { agent_set_gc_stress(a, GcStressOptions{1, 0, true}); }
  std::optional<Value> get(Object o, const std::string& k) { return ordinary_small_get_own(heap, o, key(k)); }
  FunctionValue native() { return create_native_function(a, record_call, realm.realm); }
};

TEST_F(GcStressTest, CheckedCallRootsCalleeThisAndArgumentsAcrossItsCollection) {
  make();  // garbage below both, so the collection moves them
  make();
  BaseIndex<ObjectRecord> receiver = make();
  put(receiver, "r", Value::integer(1));
  BaseIndex<ObjectRecord> arg = make();
  put(arg, "x", string_from_text(heap, "a text the argument keeps"));
  std::size_t objects = heap.objects.size();
  std::uint64_t before = a.gc_stress.collections;

  Value arg_value = obj(arg).value();
  auto r = call_function_checked(a, native(), obj(receiver).value(), ArgumentsList(&arg_value, 1));
  ASSERT_FALSE(r.is_throw());
  EXPECT_EQ(a.gc_stress.collections, before + 1);
  EXPECT_EQ(heap.objects.size(), objects - 2);
  // The callee got the moved handles, and what it returns is the record.
  EXPECT_NE(seen_arg.handle(), arg.raw());
  EXPECT_NE(seen_this.handle(), receiver.raw());
  Object moved_arg = Object::make(Tag::Object, seen_arg.handle());
  EXPECT_EQ(string_bytes(heap, *get(moved_arg, "x")), "a text the argument keeps");
  EXPECT_EQ(get(Object::make(Tag::Object, seen_this.handle()), "r"), Value::integer(1));
  EXPECT_TRUE(heap_verify(a).empty());
}

TEST_F(GcStressTest, PeriodAndSeedChooseTheDuePoints) {
  struct Case {
    std::uint32_t period;
    std::uint64_t seed;
    std::vector<bool> due;
  };
  const Case cases[] = {
      {1, 0, {true, true, true}},
      {3, 0, {true, false, false, true, false, false}},
      {3, 2, {false, false, true, false, false, true}},
      {0, 0, {false, false}},
  };
  for (const Case& c : cases) {
    agent_set_gc_stress(a, GcStressOptions{c.period, c.seed, false});
    for (std::size_t i = 0; i < c.due.size(); ++i) {
      std::uint64_t epoch = heap.collection_epoch;
      std::uint64_t collections = a.gc_stress.collections;
      QW_GC_STRESS_POINT(a);
      EXPECT_EQ(a.gc_stress.collections != collections, c.due[i]) << c.period << "/" << c.seed << " point " << i;
      EXPECT_EQ(heap.collection_epoch != epoch, c.due[i]) << c.period << "/" << c.seed << " point " << i;
    }
  }
}

TEST_F(GcStressTest, AStressPointInsideANoCollectionRegionStops) {
  agent_set_gc_stress(a, GcStressOptions{5, 0, false});  // not due: the region is still caught
  FunctionValue f = native();
  EXPECT_EQ(fatal_message([&] {
              NoGcGuard guard(heap);
              QW_GC_STRESS_POINT(a);
            }),
            "garbage collection inside a no-collection region");
  EXPECT_EQ(fatal_message([&] {
              NoGcGuard guard(heap);
              (void)call_function_checked(a, f, Value::undefined(), {});
            }),
            "garbage collection inside a no-collection region");
}

TEST_F(GcStressTest, VerifierNamesTheHolderOfABadHandle) {
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
  BaseIndex<ObjectRecord> o = make();
  put(o, "bad", Value::heap(Tag::Object, 99999));
  std::vector<std::string> problems = heap_verify(a);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("handle out of range: OrdinaryObject 99999 of " + std::to_string(heap.objects.size())),
            std::string::npos)
      << problems[0];
  // The holder is the property-values array.
  EXPECT_EQ(problems[0].rfind("ValueE1(", 0), 0u) << problems[0];

  // A rooted bad handle is named under the roots.
  scoped_root_object(a, Object::make(Tag::Object, 77777));
  problems = heap_verify(a);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1].rfind("roots: handle out of range: OrdinaryObject 77777", 0), 0u) << problems[1];
}

TEST_F(GcStressTest, VerifiedCollectionStopsOnTheFirstProblem) {
  BaseIndex<ObjectRecord> o = make();
  scoped_root_object(a, obj(o));
  // An intern entry whose text no longer hashes to its slot.
  std::uint32_t s = string_from_text(heap, "a text that is interned").handle();
  scoped_root_value_word(a, Value::heap(Tag::String, s));
  heap.string_record(s) = StringRecord::owned("changed behind the table's back");
  std::string m = fatal_message([&] { gc_collect(a); });
  EXPECT_EQ(m.rfind("heap verify after collection ", 0), 0u) << m;
  EXPECT_NE(m.find("not found by its text"), std::string::npos) << m;
}

#if defined(__SANITIZE_ADDRESS__)
// A record reference kept across a stress collection points into the
// released buffer: AddressSanitizer reports it where it is read.
using GcStressDeathTest = GcStressTest;
TEST_F(GcStressDeathTest, ARecordReferenceKeptAcrossACollectionIsAUseAfterFree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Value text = string_from_text(heap, "a text whose record is referenced");
  scoped_root_value_word(a, text);
  EXPECT_DEATH(
      {
        StringRecord& r = heap.string_record(text.handle());
        QW_GC_STRESS_POINT(a);
        std::printf("%zu\n", r.bytes().size());
      },
      "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace kelvo
