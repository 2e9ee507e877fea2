// The Array methods' storage paths where a script cannot see them: the
// allocation charge of fill, and the string-length limit of join and
// toLocaleString reached through an injected buffer length.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

class ArrayMethodsTest : public testing_support::FullRealmTest {
 public:
  // Runs a script; "ok" or "<error kind number>:<message>".
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  }
  // The message a script throws, or "ok".
  std::string message(const std::string& source) {
    std::string t = run(source);
    std::size_t colon = t.find(':');
    return colon == std::string::npos ? t : t.substr(colon + 1);
  }
  Value global(const std::string& name) { return get_value(heap.get(realm).global_object, name); }
};

// The storage a fill writes into was counted where it was made (the array's
// block): filling holes counts nothing again.
TEST_F(ArrayMethodsTest, FillCountsNoStorageTwice) {
  ASSERT_EQ(run("var holes = new Array(10); holes[3] = 1; var dense = [1, 2, 3];"), "ok");
  Value zero[1] = {Value::integer(0)};
  std::uint64_t before = heap.allocation_counter;
  ASSERT_FALSE(behaviours::Array_prototype_fill(a, global("holes"), zero).is_throw());
  EXPECT_EQ(heap.allocation_counter - before, 0u);
  before = heap.allocation_counter;
  ASSERT_FALSE(behaviours::Array_prototype_fill(a, global("dense"), zero).is_throw());
  EXPECT_EQ(heap.allocation_counter - before, 0u);
  EXPECT_EQ(run("if (holes.join('') !== '0000000000' || dense.join('') !== '000') throw new Error(holes.join());"), "ok");
}

// A buffer taken to start one 4096-byte step below 2^30 bytes: a result
// that stays inside the step is built, one that crosses into 2^30 throws,
// on the dense walk and on the generic walk alike.
TEST_F(ArrayMethodsTest, JoinAndToLocaleStringStopAtTheStringLengthLimit) {
  ASSERT_EQ(run("var s = 'x'.repeat(2000); var like = {length: 3, 0: s, 1: s, 2: s};"), "ok");
  a.string_buffer_length_offset = (1ull << 30) - 4096;
  for (bool generic : {false, true}) {
    a.array_direct_paths_disabled = generic;
    SCOPED_TRACE(generic ? "generic paths" : "direct paths");
    EXPECT_EQ(run("if ([s, s].join('').length !== 4000) throw new Error('short');"), "ok");
    EXPECT_EQ(message("[s, s, s].join()"), "Invalid string length");
    EXPECT_EQ(message("Array.prototype.join.call(like)"), "Invalid string length");
    EXPECT_EQ(run("try { [s, s, s].join(); } catch (e) { if (!(e instanceof RangeError)) throw e; }"), "ok");
    EXPECT_EQ(run("if ([s].toLocaleString() !== s) throw new Error('changed');"), "ok");
    EXPECT_EQ(message("[s, s, s].toLocaleString()"), "Invalid string length");
  }
  a.string_buffer_length_offset = 0;
  EXPECT_EQ(run("if ([s, s, s].join().length !== 6002) throw new Error('short');"), "ok");
}

}  // namespace
}  // namespace kelvo
