// The records of the built-in kinds: their pushes, counted sizes and
// handles, and the allocation of array-buffer blocks.
#include <functional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/map_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"
#include "kelvo-safe/rexil/program.h"

namespace kelvo::testing_support {
namespace {

class KindRecordsTest : public FullRealmTest {};

// Each push charges its kind's counted size; the first record of a kind
// gets handle 1 and the next handle 2, with the kind's tag.
TEST_F(KindRecordsTest, PushesChargeTheirSizeAndNumberFromOne) {
  struct Case {
    const char* name;
    std::uint64_t counted;
    Tag tag;
    std::function<Object(Heap&)> push;
  };
  const Case cases[] = {
      {"Map", 96, Tag::Map, [](Heap& h) { return heap_create_map(h, MapRecord{}); }},
      {"RegExp", 88, Tag::RegExp, [](Heap& h) { return heap_create_regexp(h, RegExpRecord{}); }},
      {"ArrayBuffer", 32, Tag::ArrayBuffer, [](Heap& h) { return heap_create_array_buffer(h, ArrayBufferRecord{}); }},
      {"Float64Array", 20, Tag::Float64Array, [](Heap& h) { return heap_create_typed_array(h, Tag::Float64Array); }},
      {"ArrayIterator", 24, Tag::ArrayIterator,
       [](Heap& h) { return heap_create_array_iterator(h, Object::none(), IterationKind::Keys); }},
      {"SetIterator", 24, Tag::SetIterator,
       [](Heap& h) { return heap_create_set_iterator(h, Object::none(), IterationKind::Entries); }},
      {"MapIterator", 24, Tag::MapIterator,
       [](Heap& h) { return heap_create_map_iterator(h, Object::none(), IterationKind::Values); }},
      {"StringIterator", 24, Tag::StringIterator,
       [](Heap& h) { return heap_create_string_iterator(h, Value::undefined()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t expected = 1; expected <= 2; ++expected) {
      std::uint64_t before = heap.allocation_counter;
      Object o = c.push(heap);
      EXPECT_EQ(heap.allocation_counter - before, c.counted);
      EXPECT_EQ(o.tag(), c.tag);
      EXPECT_EQ(o.handle(), expected);
    }
  }
}

// The pushed fields are the creators' values: a typed array starts unset
// and length-tracking, an iterator at index 0 with its kind and source.
TEST_F(KindRecordsTest, PushedRecordsHoldTheCreatorsFields) {
  Object ta = heap_create_typed_array(heap, Tag::Int16Array);
  auto& t = heap.get(BaseIndex<TypedArrayRecord>::from_raw(ta.handle()));
  EXPECT_TRUE(t.buffer.is_none());
  EXPECT_EQ(t.byte_length, kTypedArrayAuto);
  EXPECT_EQ(t.array_length, kTypedArrayAuto);
  EXPECT_EQ(t.byte_offset, 0u);

  Object map = heap_create_map(heap, MapRecord{});
  Object it = heap_create_map_iterator(heap, map, IterationKind::Entries);
  auto& m = heap.get(BaseIndex<MapIteratorRecord>::from_raw(it.handle()));
  EXPECT_EQ(m.collection, map);
  EXPECT_EQ(m.next_index, 0u);
  EXPECT_EQ(m.kind, IterationKind::Entries);
  EXPECT_TRUE(m.backing.is_none());
}

// A zero length gives an empty block that is not the detached state; a
// block is zero-filled; a length past the heap limit's allocation test is
// RangeError "Failed to allocate ArrayBuffer".
TEST_F(KindRecordsTest, ArrayBufferAllocationIsZeroFilledOrRefused) {
  auto empty = array_buffer_allocate(a, 0);
  ASSERT_FALSE(empty.is_throw());
  ArrayBufferRecord r{std::move(empty).value(), kArrayBufferFixedLength, BackingSlot()};
  EXPECT_FALSE(r.detached());

  auto block = array_buffer_allocate(a, 64);
  ASSERT_FALSE(block.is_throw());
  auto bytes = std::move(block).value();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes.data()[i], 0) << i;

  // The heap-limit test's own error comes through unchanged.
  auto refused = array_buffer_allocate(a, std::uint64_t(1) << 40);
  EXPECT_EQ(thrown(refused), "3:Allocation too large");
}

// Evaluations of one literal share its compiled program but not lastIndex;
// literal creation charges 64 external bytes per source byte, once: an
// evaluation charges its record alone.
TEST_F(KindRecordsTest, RegExpClonesShareTheProgram) {
  std::uint64_t external = heap.external_bytes;
  Object literal = regexp_record_from_literal(a, str("a+b"), kRegExpGlobal);
  EXPECT_EQ(heap.external_bytes - external, 3u * 64);
  Object first = regexp_clone_from_template(a, literal);
  Object second = regexp_clone_from_template(a, literal);
  auto& r1 = heap.get(BaseIndex<RegExpRecord>::from_raw(first.handle()));
  auto& r2 = heap.get(BaseIndex<RegExpRecord>::from_raw(second.handle()));
  const auto* p1 = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&r1.matcher);
  const auto* p2 = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&r2.matcher);
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(p1->get(), p2->get());
  EXPECT_EQ(p1->use_count(), 3);  // the literal's record and both clones
  r1.last_index = 5;
  EXPECT_EQ(r2.last_index, 0u);
  EXPECT_EQ(r2.flags, kRegExpGlobal);
  EXPECT_EQ(heap.external_bytes - external, 3u * 64);
}

// The RegExp constructor shares the program of each of the last sixteen
// patterns it compiled (text and flags alike): patterns built in turn find
// theirs, and a seventeenth new pattern takes the place of the one used
// longest ago. A pattern with a big program is compiled each time.
TEST_F(KindRecordsTest, TheConstructorSharesTheProgramsOfRecentPatterns) {
  auto program = [&](const std::string& pattern, const std::string& flags) {
    Object o = ordinary_create_from_constructor(a, PrototypeIntrinsicId::RegExpPrototype, Object::none());
    auto r = regexp_initialize(a, o, str(pattern), str(flags));
    EXPECT_FALSE(r.is_throw()) << pattern;
    const auto& m = heap.get(BaseIndex<RegExpRecord>::from_raw(r.value().handle())).matcher;
    return std::get<std::shared_ptr<const rexil::RegexProgram>>(m);
  };
  auto pattern = [](int i) { return "^ {0," + std::to_string(i) + "}(?:[*+-]|\\d{1,9}[.)])"; };
  // The programs are held here, so that a collection freeing one leaves no
  // address for another to take.
  std::vector<std::shared_ptr<const rexil::RegexProgram>> first;
  for (int i = 0; i < 16; ++i) first.push_back(program(pattern(i), ""));
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(program(pattern(i), ""), first[i]) << i;
  }
  // Other flags: another program, which takes the place of pattern(0)'s.
  EXPECT_NE(program(pattern(3), "i"), first[3]);
  EXPECT_EQ(program(pattern(15), ""), first[15]);
  EXPECT_NE(program(pattern(0), ""), first[0]);
  // 241 characters of alternatives make more than 256 instructions.
  std::string big = "x";
  for (int i = 0; i < 120; ++i) big += "|x";
  const std::shared_ptr<const rexil::RegexProgram> once = program(big, "");
  EXPECT_GT(once->insns.size(), 256u);
  EXPECT_NE(program(big, ""), once);
}

// A pattern that does not compile is stored as written and its message kept
// for the first use; nesting counts groups and classes but not parentheses
// inside a class or escaped ones: 256 levels compile, 257 are refused.
TEST_F(KindRecordsTest, RegExpCompileErrorsAreStoredUntilUse) {
  std::string escaped;
  for (int i = 0; i < 300; ++i) escaped += "\\(";
  struct Case {
    std::string pattern;
    bool refused_as_nested;
  };
  const Case cases[] = {
      {std::string(256, '(') + std::string(256, ')'), false},
      {std::string(257, '(') + std::string(257, ')'), true},
      {"[" + std::string(300, '(') + "]", false},
      {escaped, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 20));
    Object literal = regexp_record_from_literal(a, str(c.pattern), 0);
    auto& r = heap.get(BaseIndex<RegExpRecord>::from_raw(literal.handle()));
    EXPECT_TRUE(std::holds_alternative<RegExpNotCompiled>(r.matcher));
    const RegExpMatcher& m = compile_regexp(heap, r);
    EXPECT_FALSE(std::holds_alternative<RegExpNotCompiled>(m));
    const MeterString* error = std::get_if<MeterString>(&m);
    if (c.refused_as_nested) EXPECT_TRUE(error && error->view() == "regular expression is nested too deeply");
    else EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const rexil::RegexProgram>>(m));
  }
  for (const char* pattern : {"[(]", "\\(\\(x"}) {
    Object literal = regexp_record_from_literal(a, str(pattern), 0);
    auto& r = heap.get(BaseIndex<RegExpRecord>::from_raw(literal.handle()));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const rexil::RegexProgram>>(compile_regexp(heap, r))) << pattern;
  }
  Object bad = regexp_record_from_literal(a, str("a)"), 0);
  Object clone = regexp_clone_from_template(a, bad);
  auto& r = heap.get(BaseIndex<RegExpRecord>::from_raw(clone.handle()));
  ASSERT_TRUE(std::holds_alternative<MeterString>(r.matcher));
  EXPECT_FALSE(std::get<MeterString>(r.matcher).view().empty());
}

// Tag 50 names no element kind.
TEST_F(KindRecordsTest, TypedArrayOfAnAbsentKindStops) {
  EXPECT_NE(fatal_message([&] { (void)heap_create_typed_array(heap, static_cast<Tag>(50)); }), "<no fatal stop>");
}

}  // namespace
}  // namespace kelvo::testing_support
