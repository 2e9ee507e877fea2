#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/argument_count.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

class EngineTest : public ::testing::Test {
 protected:
  testing_support::SeededHashKeys seeded_;
  Value str(std::string_view t) { return string_from_text(agent.heap, t); }
  std::string text(Value v) { return std::string(string_bytes(agent.heap, v)); }
  Agent agent;
  Heap& heap = agent.heap;
};

TEST_F(EngineTest, ValueWords) {
  EXPECT_EQ(kTrue.bits(), 0x103u);
  EXPECT_EQ(kFalse.bits(), 0x003u);
  EXPECT_EQ(Value::integer(0).bits(), 0x8u);
  EXPECT_EQ(Value::integer(1).bits(), 0x108u);
  EXPECT_EQ(kEmptyString.bits(), 0xFFFFFFFFFFFFFF05ull);
  for (std::uint64_t t = 1; t <= 11; ++t) EXPECT_TRUE(object_try_from_value(Value::from_bits(t)).is_none());
  Object revoker = object_try_from_value(Value::from_bits((7ull << 32) | 19));
  EXPECT_EQ(revoker.tag(), Tag::BuiltinProxyRevokerFunction);
  EXPECT_EQ(revoker.handle(), 0u);
  EXPECT_EQ(value_into_root_repr(Value::heap(Tag::Symbol, 13)), (RootRepr{true, 6, 12}));
  EXPECT_EQ(value_into_root_repr(Value::heap(Tag::Symbol, 14)), (RootRepr{false, 6, 14}));
  EXPECT_TRUE(object_try_from_heap_value(135, 3).is_none());
  EXPECT_EQ(object_try_from_heap_value(22, 3), Object::make(Tag::Array, 3));
}

TEST_F(EngineTest, PropertyKeys) {
  struct Case { const char* text; bool integer; std::int64_t value; } cases[] = {
      {"0", true, 0}, {"42", true, 42}, {"-42", true, -42}, {"-1", true, -1}, {"9007199254740991", true, 9007199254740991},
      {"-9007199254740991", true, -9007199254740991}, {"9007199254740992", false, 0}, {"-0", false, 0}, {"007", false, 0},
      {"00", false, 0}, {"-01", false, 0}, {"+1", false, 0}, {"1e3", false, 0}, {" 1", false, 0}, {"1.0", false, 0},
      {"", false, 0}, {"1\xC3\xA9", false, 0}, {"12\xED\xA0\x80", false, 0}, {"-3\xFF", false, 0}, {"7\x80", false, 0},
      {"-", false, 0}, {"4294967295", true, 4294967295}, {"12345678901234567890123", false, 0}};
  for (const Case& c : cases) {
    PropertyKey k = canonical_index_from_string(c.text);
    EXPECT_EQ(k.is_integer(), c.integer) << c.text;
    if (c.integer) {
      EXPECT_EQ(k.integer_value(), c.value) << c.text;
    }
    PropertyKey t = property_key_from_text(heap, c.text);
    EXPECT_EQ(t.is_integer(), c.integer) << c.text;
  }
  EXPECT_EQ(property_key_from_text(heap, "9007199254740992").tag_byte(), 4);
  EXPECT_EQ(property_key_from_text(heap, "length").tag_byte(), 5);
  EXPECT_EQ(value_to_property_key(heap, Value::undefined()).handle(), kStrUndefined);
  EXPECT_EQ(value_to_property_key(heap, kNegativeZero), PropertyKey::integer(0));
  EXPECT_TRUE(value_to_property_key(heap, Value::small_f64(0.5)).is_no_key());
  EXPECT_EQ(text(value_to_property_key(heap, kFalse).as_value()), "false");
  EXPECT_EQ(value_to_property_key(heap, str("-5")), PropertyKey::integer(-5));
  EXPECT_EQ(property_key_into_value(heap, PropertyKey::integer(1234567)).tag(), Tag::SmallString);
  Value a = property_key_into_value(heap, PropertyKey::integer(12345678));
  EXPECT_EQ(a.tag(), Tag::String);
  EXPECT_EQ(property_key_into_value(heap, PropertyKey::integer(12345678)), a);
  EXPECT_EQ(fatal_message([&] { property_key_into_value(heap, PropertyKey::private_name(3)); }),
            "internal error: entered unreachable code: a private name or no key turned into a value");
}

TEST_F(EngineTest, WeakKeyHashes) {
  KeyedHasher h{0x1234, 0x9E3779B97F4A7C15ull};
  auto fold = [&](std::uint64_t x) { return fold_multiply(x, h.multiplier); };
  EXPECT_EQ(value_hash(h, 19, 0), fold(h.seed ^ 19));
  EXPECT_EQ(value_hash(h, 12, 1), fold(fold(h.seed ^ 12) ^ 1));
  EXPECT_EQ(value_hash(h, 6, 4), fold(fold(h.seed ^ 6) ^ 3));
  EXPECT_EQ(fatal_message([&] { value_hash(h, 4, 1); }),
            "internal error: entered unreachable code: weak key of a kind other than symbol or object");
}

TEST_F(EngineTest, DebugText) {
  EXPECT_EQ(handle_debug_format(HeapKind::Symbols, 5), "Symbol(4)");
  EXPECT_EQ(handle_debug_format(HeapKind::Symbols, 5, true), "Symbol(\n    4,\n)");
  EXPECT_EQ(handle_debug_format(HeapKind::Symbols, 0xFFFFFFFFu), "Symbol(4294967294)");
  EXPECT_EQ(value_debug_format(Value::heap(Tag::Arguments, 8)), "Arguments(UnmappedArguments(OrdinaryObject(7)))");
  EXPECT_EQ(value_debug_format(Value::heap(Tag::Float64Array, 2)), "Float64Array(Float64Array(1))");
  EXPECT_EQ(value_debug_format(Value::heap(Tag::String, 4)), "String(HeapString(3))");
  EXPECT_EQ(value_debug_format(Value::small_string(*SmallString::from_text("ab"))), "SmallString(\"ab\")");
  EXPECT_EQ(value_debug_format(Value::small_string(*SmallString::from_text("\xED\xA0\x80"))), "SmallString(\"\xEF\xBF\xBD\")");
  EXPECT_EQ(value_debug_format(Value::undefined()), "Undefined");
  EXPECT_EQ(value_debug_format(Value::from_bits(19)), "BuiltinProxyRevokerFunction");
  EXPECT_EQ(value_debug_format(Value::small_f64(1.5)), "SmallF64(1.5)");
  EXPECT_EQ(value_debug_format(Value::small_bigint(-3)), "SmallBigInt(-3)");
  EXPECT_EQ(error_value_debug_format(JsError{kTrue}), "JsError(Boolean(true))");
  EXPECT_EQ(small_string_debug_format(*SmallString::from_text("a\"b")), "\"a\\\"b\"");
  EXPECT_EQ(number_payload_debug_format(Value::integer(-12)), "-12");
  EXPECT_EQ(fatal_message([] { function_debug_format(Value::from_bits(19)); }), "not yet implemented");
  EXPECT_EQ(element_array_class_debug_format(ElementArrayClass::E24), std::string("E24"));
  EXPECT_EQ(property_key_display(heap, PropertyKey::integer(-7)), "-7");
  EXPECT_EQ(property_key_display(heap, PropertyKey::private_name(3)), "##3");
  Value sym = heap.create_symbol(Value::small_string(*SmallString::from_text("x")));
  EXPECT_EQ(property_key_display(heap, PropertyKey::from_value_unchecked(sym)), "Symbol(\"x\")");
  EXPECT_EQ(property_key_display(heap, PropertyKey::from_value_unchecked(heap.create_symbol(Value()))), "Symbol()");
}

TEST_F(EngineTest, InterningAndCharges) {
  std::uint64_t before = heap.allocation_counter;
  Value a = str("abcdefgh");
  EXPECT_EQ(a.tag(), Tag::String);
  EXPECT_EQ(heap.allocation_counter - before, 68u);
  EXPECT_EQ(heap.external_bytes, 8u);
  EXPECT_EQ(string_from_owned(heap, std::string("abcdefgh")), a);
  EXPECT_EQ(heap.strings.size(), 261u);
  EXPECT_EQ(str("toString"), Value::heap(Tag::String, kStrToString));
  EXPECT_EQ(str("abcdefg").tag(), Tag::SmallString);
  EXPECT_EQ(str(""), kEmptyString);
}

TEST_F(EngineTest, InternCopy) {
  std::uint64_t before = heap.allocation_counter;
  std::uint64_t external = heap.external_bytes;
  Value a = heap.intern_copy("ninebytes");
  EXPECT_EQ(heap.allocation_counter - before, 68u);
  EXPECT_EQ(heap.external_bytes - external, 9u);
  EXPECT_EQ(heap.intern_copy("ninebytes"), a);
  EXPECT_EQ(str("ninebytes"), a);
  std::uint64_t raw;
  EXPECT_EQ(heap.find_string("ninebytes", raw), a.handle());
  EXPECT_EQ(heap.record_raw_hash(heap.string_record(a.handle())), raw);
  EXPECT_EQ(heap.intern_copy("toString"), Value::heap(Tag::String, kStrToString));
  // A slice of a short record's own text (kept inside the record) taken
  // while the record vector is full: the push that grows the vector moves
  // the record, and the new string must still hold the slice's text.
  Value holder = str("0123456789abcde");
  for (int k = 0; heap.strings.size() < heap.strings.capacity(); ++k) str("filler-" + std::to_string(k));
  std::size_t full = heap.strings.capacity();
  Value cut = heap.intern_copy(string_bytes(heap, holder).substr(2, 10));
  EXPECT_GT(heap.strings.capacity(), full);
  EXPECT_EQ(text(cut), "23456789ab");
  EXPECT_EQ(text(holder), "0123456789abcde");
}

TEST_F(EngineTest, Utf16View) {
  Value s = str("a\xF0\x9F\x98\x80" "b" + std::string(60, 'x'));  // heap, 67 bytes, non-ASCII
  StringRecord& r = heap.string_record(s.handle());
  EXPECT_EQ(heap_string_utf16_len(r), 64u);
  ASSERT_TRUE(r.cell.table);
  EXPECT_EQ((std::vector<std::uint64_t>{r.cell.entry(0), r.cell.entry(1), r.cell.entry(2), r.cell.entry(3)}),
            (std::vector<std::uint64_t>{0, 1, 0, 5}));
  EXPECT_EQ(heap_string_code_unit_at(r, 1), 0xD83D);
  EXPECT_EQ(heap_string_code_unit_at(r, 2), 0xDE00);
  EXPECT_FALSE(heap_string_utf8_index(r, 2));
  EXPECT_EQ(heap_string_utf16_index(r, 5), 3u);
  Value lead = string_utf16_substring(heap, s, 0, 2);
  EXPECT_EQ(text(lead), "a\xED\xA0\xBD");
  EXPECT_EQ(text(string_utf16_substring(heap, s, 2, 4)), "\xED\xB8\x80" "b");
  EXPECT_EQ(string_index_of(heap, s, Value::small_string(*SmallString::from_text("\xED\xA0\xBD")), 0), 1u);
  EXPECT_EQ(string_index_of(heap, s, Value::small_string(*SmallString::from_text("b")), 2), 3u);
  EXPECT_EQ(string_index_of(heap, s, kEmptyString, 64), 64u);
  EXPECT_FALSE(string_index_of(heap, s, kEmptyString, 65));
  EXPECT_TRUE(string_matches_at(heap, s, Value::small_string(*SmallString::from_text("\xED\xB8\x80")), 2));
  // Short non-ASCII strings answer their length without a table; longer get one.
  Value s64 = str("\xC3\xA9" + std::string(62, 'y'));
  EXPECT_EQ(string_utf16_len(heap, s64), 63u);
  EXPECT_FALSE(heap.string_record(s64.handle()).cell.set);
  Value s65 = str("\xC3\xA9" + std::string(63, 'y'));
  EXPECT_EQ(string_utf16_len(heap, s65), 64u);
  EXPECT_TRUE(heap.string_record(s65.handle()).cell.set);
  // The ASCII run before the first non-ASCII character is longer than a word.
  Value late = str(std::string(13, 'a') + "\xC3\xA9" + std::string(60, 'b'));
  EXPECT_EQ(string_utf16_len(heap, late), 74u);
  const StringRecord& lr = heap.string_record(late.handle());
  ASSERT_TRUE(lr.cell.table);
  EXPECT_EQ((std::vector<std::uint64_t>{lr.cell.entry(11), lr.cell.entry(12), lr.cell.entry(13), lr.cell.entry(14)}),
            (std::vector<std::uint64_t>{11, 12, 13, 15}));
  // Own properties of a string primitive.
  Value emoji = Value::small_string(*SmallString::from_text("\xF0\x9F\x98\x80"));
  EXPECT_EQ(text(*string_get_own_value(heap, emoji, PropertyKey::integer(0))), "\xED\xA0\xBD");
  EXPECT_EQ(text(*string_get_own_value(heap, emoji, PropertyKey::integer(1))), "\xED\xB8\x80");
  EXPECT_EQ(string_get_own_value(heap, emoji, PropertyKey::from_value_unchecked(str("length"))), Value::integer(2));
  EXPECT_FALSE(string_get_own_value(heap, emoji, PropertyKey::integer(-1)));
  auto units = string_to_utf16_units(heap, emoji);
  EXPECT_EQ(units, (std::vector<std::uint16_t>{0xD83D, 0xDE00}));
}

// The one-read unit access against the record's own access, over inline and
// heap texts, with and without their index built; one-unit strings against
// their text built byte by byte.
TEST_F(EngineTest, CodeUnitOrEndMatchesUnitAccess) {
  const std::string lone = "\xED\xA0\xBD", trail = "\xED\xB8\x80", pair = "\xF0\x9F\x98\x80";
  const std::vector<std::string> texts = {
      "", "a", "abcdefg", "\xC3\xA9", "a\xE6\x97\xA5" "b", pair, lone, trail + "x", "abcdefgh",
      std::string(70, 'a'), "\xC3\xA9" + std::string(70, 'b') + pair + lone + "\xEF\xBF\xBF" + trail,
      pair + std::string(66, 'c'), "\xC3\xA9" + std::string(20, 'd') + pair};
  for (const std::string& t : texts) {
    for (int pass = 0; pass < 2; ++pass) {
      Value s = str(t);
      const std::uint64_t n = string_utf16_len(heap, s);
      for (std::uint64_t i = 0; i < n + 2; ++i) {
        const std::int32_t got = string_code_unit_or_end(heap, s, i);
        if (i >= n) {
          EXPECT_EQ(got, -1) << t << " at " << i;
        } else {
          EXPECT_EQ(got, string_code_unit_at(heap, s, i)) << t << " at " << i << " pass " << pass;
        }
      }
      if (s.tag() == Tag::String && pass == 0) (void)string_utf16_index_table(heap.string_record(s.handle()));
    }
  }
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    std::string b;
    wtf8_push_code_point(b, u);
    ASSERT_EQ(string_from_code_unit(static_cast<std::uint16_t>(u)), Value::small_string(*SmallString::from_text(b))) << u;
  }
}

TEST_F(EngineTest, ConcatenationSharesBuffers) {
  Value s = str(std::string(300, 'q'));
  Value one = Value::small_string(*SmallString::from_text("!"));
  Value c301 = string_concat(heap, s, one);
  EXPECT_EQ(heap.string_record(c301.handle()).kind(), StringRecord::Text::Concatenated);
  Value c302 = string_concat(heap, c301, one);
  StringRecord& r302 = heap.string_record(c302.handle());
  ASSERT_EQ(r302.kind(), StringRecord::Text::Shared);
  SharedStringBuffer* buffer = r302.slice()->buffer.get();
  EXPECT_EQ(buffer->live()->queue.capacity(), 302u);
  Value c303 = string_concat(heap, c302, one);
  EXPECT_EQ(heap.string_record(c303.handle()).slice()->buffer.get(), buffer);
  EXPECT_EQ(buffer->live()->queue.capacity(), 377u);
  EXPECT_EQ(text(c302), std::string(300, 'q') + "!!");
  // Joining c302 with the same byte again shares the byte already written;
  // the two records of one text meet in one interned record once keys.
  Value again = string_concat(heap, c302, one);
  EXPECT_EQ(heap.string_record(again.handle()).slice()->buffer.get(), buffer);
  EXPECT_EQ(text(again), text(c303));
  EXPECT_TRUE(is_strictly_equal(heap, again, c303));
  const std::uint32_t key = heap.interned_string(c303.handle());
  EXPECT_EQ(key, c303.handle());
  EXPECT_EQ(heap.interned_string(again.handle()), key);
  EXPECT_EQ(text(c303), std::string(300, 'q') + "!!!");
  // Prepending and the seam rule.
  Value pre = string_concat(heap, Value::small_string(*SmallString::from_text(">")), c303);
  EXPECT_EQ(text(pre), ">" + std::string(300, 'q') + "!!!");
  EXPECT_EQ(string_concat(heap, kEmptyString, s), s);
  Value joined = string_concat(heap, Value::small_string(*SmallString::from_text("a\xED\xA0\xBD")),
                               Value::small_string(*SmallString::from_text("\xED\xB8\x80" "b")));
  EXPECT_EQ(text(joined), "a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(string_utf16_len(heap, joined), 4u);
}

// A piece that lies in the growing buffer itself (s += s, or an earlier
// window of the same buffer) and a heap piece read in place: the texts and
// hashes are those of the bytes joined afresh.
TEST_F(EngineTest, AppendingFromTheGrowingBuffer) {
  Value one = Value::small_string(*SmallString::from_text("!"));
  Value grown = string_concat(heap, string_concat(heap, str(std::string(300, 'q')), one), one);
  ASSERT_EQ(heap.string_record(grown.handle()).kind(), StringRecord::Text::Shared);
  std::string expected = std::string(300, 'q') + "!!";
  Value earlier = grown;
  Value piece = str("a heap piece of 26 bytes..");
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    Value next = string_concat(heap, grown, piece);
    std::string next_text = expected + "a heap piece of 26 bytes..";
    ASSERT_EQ(text(next), next_text);
    Value self = string_concat(heap, next, next);
    ASSERT_EQ(text(self), next_text + next_text);
    Value back = string_concat(heap, next, earlier);
    ASSERT_EQ(text(back), next_text + std::string(300, 'q') + "!!");
    for (Value v : {next, self, back}) {
      StringRecord& r = heap.string_record(v.handle());
      ASSERT_EQ(heap.record_raw_hash(r), heap.hasher.hash_bytes(0, text(v)));
    }
    grown = next;
    expected = next_text;
  }
}

// s = s + s + "c" joins into the buffer that the left already grows: the
// check before the join reads the pieces without freezing it, the doubled
// window is copied from the grown buffer itself and the byte after it fits
// the room that growth left, so every step keeps one buffer, and every text
// made on the way reads, hashes and counts as built afresh.
TEST_F(EngineTest, DoublingGrowsOneBufferInPlace) {
  const std::string seed = "\xC3\xA9\xF0\x9F\x98\x80" + std::string(300, 'q');
  Value c = Value::small_string(*SmallString::from_text("c"));
  Value s = string_concat(heap, string_concat(heap, str(seed), c), c);
  SharedStringBuffer* buffer = heap.string_record(s.handle()).slice()->buffer.get();
  std::vector<std::pair<Value, std::string>> made = {{s, seed + "cc"}};
  for (int step = 0; step < 8; ++step) {
    SCOPED_TRACE(step);
    EXPECT_FALSE(string_concat_check_length(agent, s, s));
    Value doubled = string_concat(heap, s, s);
    ASSERT_EQ(heap.string_record(doubled.handle()).slice()->buffer.get(), buffer);
    const std::size_t room = buffer->live()->queue.capacity();
    EXPECT_FALSE(string_concat_check_length(agent, doubled, c));
    s = string_concat(heap, doubled, c);
    ASSERT_EQ(heap.string_record(s.handle()).slice()->buffer.get(), buffer);
    ASSERT_FALSE(buffer->is_frozen());
    EXPECT_EQ(buffer->live()->queue.capacity(), room);
    const std::string before = made.back().second;  // a copy: the pushes below move the vector
    made.push_back({doubled, before + before});
    made.push_back({s, before + before + "c"});
  }
  for (const auto& [v, expected] : made) {
    StringRecord& r = heap.string_record(v.handle());
    ASSERT_EQ(heap.record_raw_hash(r), heap.hasher.hash_bytes(0, expected));
    if (r.slice()->power != 0) {
      ASSERT_EQ(r.slice()->power, heap.hasher.power(expected.size()));
    }
    ASSERT_EQ(string_utf16_len(heap, v), wtf8_utf16_length(expected));
    ASSERT_EQ(text(v), expected);
  }
}

TEST_F(EngineTest, JoinedHashesMatchRecomputedHashes) {
  std::mt19937 rng(5);
  Value acc = str(std::string(280, 'a'));
  std::string expected(280, 'a');
  for (int i = 0; i < 200; ++i) {
    std::string piece(1 + rng() % 20, static_cast<char>('a' + rng() % 26));
    Value p = string_from_text(heap, piece);
    if (rng() % 2) {
      acc = string_concat(heap, acc, p);
      expected += piece;
    } else {
      acc = string_concat(heap, p, acc);
      expected = piece + expected;
    }
    StringRecord& r = heap.string_record(acc.handle());
    ASSERT_EQ(heap.record_raw_hash(r), heap.hasher.hash_bytes(0, expected)) << i;
    if (r.kind() == StringRecord::Text::Shared && r.slice()->power != 0) {
      ASSERT_EQ(r.slice()->power, heap.hasher.power(expected.size()));
    }
  }
  EXPECT_EQ(text(acc), expected);
  // The built text is in the intern table only once it is a key.
  std::uint64_t raw;
  EXPECT_FALSE(heap.find_string(expected, raw).has_value());
  EXPECT_EQ(heap.interned_string(acc.handle()), acc.handle());
  EXPECT_EQ(heap.find_string(expected, raw), acc.handle());
  EXPECT_EQ(heap.interned_string(string_from_owned(heap, expected).handle()), acc.handle());
}

// Random UTF-16 ranges of parts of parts of a text with ASCII, two-, three-
// and four-byte characters and lone surrogates: every long part shares the
// text it was cut from (never a part), carries the hash of its bytes, is
// the interned string of its text and reads the units of an equal copy.
TEST_F(EngineTest, PartsShareTheirTextAndHash) {
  std::mt19937 rng(11);
  const char* pieces[] = {"ab", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xED\xA0\x80x", "\xED\xB0\x80y", " 12"};
  std::string all;
  while (all.size() < 3000) all += pieces[rng() % 7];
  Value whole = string_from_owned(heap, all);
  for (int i = 0; i < 300; ++i) {
    Value s = whole;
    for (int depth = 0; depth < 3; ++depth) {
      const std::uint64_t n = string_utf16_len(heap, s);
      const std::uint64_t from = rng() % (n / 3 + 1), to = n - rng() % (n / 3 + 1);
      const std::vector<std::uint16_t> units = string_to_utf16_units(heap, s);
      s = string_utf16_substring(heap, s, from, to);
      const std::string bytes(string_bytes(heap, s));
      if (s.tag() != Tag::String) break;
      StringRecord& r = heap.string_record(s.handle());
      if (const SubstringText* w = r.substring_text()) {
        EXPECT_EQ(heap.string_record(w->parent).substring_text(), nullptr);
      }
      ASSERT_EQ(heap.record_raw_hash(r), heap.hasher.hash_bytes(0, bytes)) << i;
      std::uint64_t raw;
      ASSERT_EQ(heap.find_string(bytes, raw), s.handle()) << i;
      const std::vector<std::uint16_t> want(units.begin() + static_cast<std::ptrdiff_t>(from),
                                            units.begin() + static_cast<std::ptrdiff_t>(to));
      ASSERT_EQ(string_to_utf16_units(heap, s), want) << i;
      ASSERT_EQ(string_utf16_len(heap, s), want.size()) << i;
      for (std::uint64_t k = 0; k < want.size(); k += 1 + rng() % 9) {
        ASSERT_EQ(string_code_unit_at(heap, s, k), want[k]) << i << " " << k;
        ASSERT_EQ(string_code_unit_or_end(heap, s, k), want[k]) << i << " " << k;
        if (auto b = string_utf8_index(heap, s, k)) {
          ASSERT_EQ(string_utf16_index(heap, s, *b), k);
        }
      }
    }
  }
  EXPECT_GT(heap.substring_records, 0u);
}

// indexOf over a text with ASCII, two-, three- and four-byte characters and
// lone surrogates, whole and cut into parts: from every kind of start (the
// second unit of a pair among them), near and far matches give the unit a
// plain search over the units gives.
TEST_F(EngineTest, IndexOfGivesTheUnitOfEachMatch) {
  std::mt19937 rng(5);
  const char* pieces[] = {"ab", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xED\xA0\x80x", ",", " 12", "\n"};
  std::string all;
  while (all.size() < 6000) all += pieces[rng() % 8];
  const Value whole = string_from_owned(heap, all);
  const std::uint64_t whole_len = string_utf16_len(heap, whole);
  for (int i = 0; i < 400; ++i) {
    Value hay = whole;
    if (i % 2) {
      const std::uint64_t from = rng() % (whole_len / 2);
      hay = string_utf16_substring(heap, whole, from, from + 200 + rng() % (whole_len / 2 - 200));
    }
    const std::vector<std::uint16_t> units = string_to_utf16_units(heap, hay);
    const std::u16string hu(units.begin(), units.end());
    // One to three pieces: the rarer needles are found further on.
    std::string needle_text;
    for (int p = 0; p <= i % 3; ++p) needle_text += pieces[rng() % 8];
    const Value needle = str(needle_text);
    const std::vector<std::uint16_t> nunits = string_to_utf16_units(heap, needle);
    const std::u16string nu(nunits.begin(), nunits.end());
    for (int k = 0; k < 8; ++k) {
      const std::uint64_t start = rng() % (units.size() + 1);
      const std::size_t plain = hu.find(nu, start);
      const std::optional<std::uint64_t> found = string_index_of(heap, hay, needle, start);
      ASSERT_EQ(found.has_value(), plain != std::u16string::npos) << i << " " << start;
      if (found) {
        ASSERT_EQ(*found, plain) << i << " " << start;
      }
    }
  }
}

// Whether an inline string is ASCII, with a non-ASCII byte at each place of
// texts of every inline length.
TEST_F(EngineTest, InlineStringsKnowWhetherTheyAreAscii) {
  const char* texts[] = {"", "a", "abcdefg", "\xC3\xA9", "abcde\xC3\xA9", "\xC3\xA9" "abcde", "\xF0\x9F\x98\x80",
                         "abc\xE4\xB8\xAD", "\x7F\x7F\x7F\x7F\x7F\x7F\x7F"};
  for (const char* t : texts) {
    const Value v = str(t);
    ASSERT_EQ(v.tag(), Tag::SmallString) << t;
    bool plain = true;
    for (const char* c = t; *c != 0; ++c) plain = plain && static_cast<unsigned char>(*c) < 0x80;
    EXPECT_EQ(string_is_ascii(heap, v), plain) << t;
  }
}

TEST_F(EngineTest, ConcatStringsAndChecks) {
  std::vector<Value> parts(2, str(std::string(2048, 'z')));
  EXPECT_FALSE(string_concat_check_lengths(agent, parts));
  parts.push_back(Value::small_string(*SmallString::from_text("z")));
  EXPECT_EQ(concat_strings(agent, parts, false).kind, ConcatOutcome::Kind::NotDone);
  ConcatOutcome done = concat_strings(agent, parts, true);
  ASSERT_EQ(done.kind, ConcatOutcome::Kind::Done);
  EXPECT_EQ(string_byte_len(heap, done.value), 4097u);
  Value small[] = {Value::small_string(*SmallString::from_text("ab")), Value::small_string(*SmallString::from_text("cdefgh"))};
  EXPECT_EQ(text(concat_strings(agent, small, false).value), "abcdefgh");
  Value error = *string_check_length(agent, 1ull << 30);
  ASSERT_EQ(error.tag(), Tag::Error);
  EXPECT_EQ(text(heap.get(BaseIndex<ErrorRecord>::from_raw(error.handle())).message), "Invalid string length");
  EXPECT_FALSE(string_check_length(agent, (1ull << 30) - 1));
  agent.heap_limit = 5000;
  Value big[] = {str(std::string(3000, 'a')), str(std::string(3000, 'b'))};
  Value over = *string_concat_check_length(agent, big[0], big[1]);
  EXPECT_EQ(text(heap.get(BaseIndex<ErrorRecord>::from_raw(over.handle())).message), "Out of memory: allocation over the heap limit");
}

TEST_F(EngineTest, ArgumentCountBoundIsInclusive) {
  for (std::uint64_t n : {0ull, 1ull, 65534ull, 65535ull}) EXPECT_FALSE(check_argument_count(agent, n)) << n;
  for (std::uint64_t n : {65536ull, 1ull << 32, ~0ull}) {
    std::optional<Value> e = check_argument_count(agent, n);
    ASSERT_TRUE(e) << n;
    const ErrorRecord& r = heap.get(BaseIndex<ErrorRecord>::from_raw(e->handle()));
    EXPECT_EQ(r.kind, ErrorKind::RangeError);
    EXPECT_EQ(text(r.message), "Too many arguments in function call (only 65535 allowed)");
  }
}

TEST_F(EngineTest, ThrowRoutinesReuseInternedMessages) {
  Value a = throw_too_many_arguments_error(agent);
  Value b = throw_too_many_arguments_error(agent);
  EXPECT_NE(a, b);
  const ErrorRecord& ra = heap.get(BaseIndex<ErrorRecord>::from_raw(a.handle()));
  EXPECT_EQ(ra.kind, ErrorKind::RangeError);
  EXPECT_EQ(ra.message, heap.get(BaseIndex<ErrorRecord>::from_raw(b.handle())).message);
  EXPECT_EQ(text(ra.message), "Too many arguments in function call (only 65535 allowed)");
  EXPECT_EQ(heap.get(BaseIndex<ErrorRecord>::from_raw(throw_not_a_function_error(agent).handle())).kind, ErrorKind::TypeError);
  EXPECT_EQ(fatal_message([] { panic_agent_corrupted(); }), "Agent is corrupted");
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

std::string unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The index keeps blocks of 64 units: a pair split across a block's end, a
// block of three-byte characters (the widest steps), ASCII blocks between
// others, a short last block and parts cut from any of them all answer what a
// unit-by-unit decoding does, and mostly-ASCII text holds about a byte per
// five units.
TEST_F(EngineTest, Utf16IndexBlocks) {
  const std::string pair = "\xF0\x9F\x98\x80", wide = "\xE2\x82\xAC", lone = "\xED\xA0\xBD";
  const std::vector<std::string> texts = {
      std::string(63, 'a') + pair + "b",
      std::string(62, 'a') + pair + pair + std::string(70, 'c'),
      [&] { std::string w; for (int k = 0; k < 70; ++k) w += wide; return w; }(),
      [&] { std::string w = pair; for (int k = 0; k < 64; ++k) w += wide; return w + "z"; }(),
      std::string(200, 'x') + "\xC3\xA9" + std::string(300, 'y') + lone + std::string(64, 'q'),
      "\xC3\xA9" + std::string(127, 'n'),
  };
  for (const std::string& bytes : texts) {
    // The reference: each unit's byte start, 0 past unit 0 for a pair's second.
    std::vector<std::uint64_t> starts;
    std::vector<std::uint16_t> units;
    for (std::size_t off = 0; off < bytes.size();) {
      const auto c = static_cast<std::uint8_t>(bytes[off]);
      const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
      for (std::size_t j = 1; j < len; ++j) cp = (cp << 6) | (static_cast<std::uint8_t>(bytes[off + j]) & 0x3F);
      starts.push_back(off);
      if (cp >= 0x10000) {
        units.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        units.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        starts.push_back(0);
      } else {
        units.push_back(static_cast<std::uint16_t>(cp));
      }
      off += len;
    }
    Value s = str(bytes);
    StringRecord& r = heap.string_record(s.handle());
    ASSERT_EQ(heap_string_utf16_len(r), units.size());
    ASSERT_TRUE(r.cell.entries);
    for (std::uint64_t k = 0; k < units.size(); ++k) {
      ASSERT_EQ(r.cell.entry(k), starts[k]) << k;
      ASSERT_EQ(heap_string_code_unit_at(r, k), units[k]) << k;
      if (starts[k] != 0 || k == 0) {
        ASSERT_EQ(heap_string_utf16_index(r, starts[k]), k) << k;
      }
    }
    // A part starting and ending anywhere reads the parent's index in place.
    for (std::uint64_t from : {std::uint64_t{1}, std::uint64_t{60}, std::uint64_t{64}, std::uint64_t{65}}) {
      if (from + 130 > units.size()) continue;
      Value part = string_utf16_substring(heap, s, from, units.size());
      for (std::uint64_t k = 0; k < units.size() - from; ++k)
        ASSERT_EQ(string_code_unit_at(heap, part, k), units[from + k]) << from << " " << k;
    }
  }
  // One non-ASCII character in 64 KB of ASCII: far below a word per unit.
  Value big = str(std::string(32768, 'm') + "\xC3\xA9" + std::string(32768, 'm'));
  StringRecord& br = heap.string_record(big.handle());
  EXPECT_EQ(heap_string_utf16_len(br), 65537u);
  ASSERT_TRUE(br.cell.table);
  EXPECT_LT(br.cell.table->memory_bytes(), 65537u / 5);
  EXPECT_EQ(heap_string_code_unit_at(br, 32768), 0xE9);
  EXPECT_EQ(heap_string_code_unit_at(br, 32769), 'm');
}

TEST_F(EngineTest, Utf16ViewMatchesPythonCodecs) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/kelvo_vm/tests/utf16_golden.txt");
  ASSERT_TRUE(in);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    while (true) {
      std::size_t sp = line.find(' ', start);
      f.push_back(line.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
      if (sp == std::string::npos) break;
      start = sp + 1;
    }
    Value s = str(unhex(f[1]));
    if (f[0] == "U") {
      Value sub = string_utf16_substring(heap, s, std::stoull(f[2]), std::stoull(f[3]));
      ASSERT_EQ(text(sub), unhex(f[4])) << line;
      ASSERT_EQ(sub, str(unhex(f[4]))) << line;  // one canonical value per text
    } else {
      Value needle = str(unhex(f[2]));
      auto found = string_index_of(heap, s, needle, std::stoull(f[3]));
      long long expected = std::stoll(f[4]);
      ASSERT_EQ(found ? static_cast<long long>(*found) : -1, expected) << line;
      if (expected >= 0) {
        ASSERT_TRUE(string_matches_at(heap, s, needle, static_cast<std::uint64_t>(expected))) << line;
      }
    }
    ++n;
  }
  EXPECT_EQ(n, 1193);
}

// Counting and widening go a block of ASCII at a time: one character of
// each WTF-8 length (and a lone surrogate) at every offset of a 40-byte
// ASCII run, so that it lands at the start, inside and at the end of a
// block, and runs of such characters filling whole blocks.
TEST_F(EngineTest, Utf16CountAndWideningAtEveryBlockOffset) {
  struct Piece {
    std::string bytes;
    std::vector<std::uint16_t> units;
  };
  const std::vector<Piece> pieces = {{"\xC3\xA9", {0xE9}},
                                     {"\xE2\x82\xAC", {0x20AC}},
                                     {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
                                     {"\xED\xA0\xBD", {0xD83D}}};
  auto check = [](const std::string& t, const std::vector<std::uint16_t>& expected) {
    ASSERT_EQ(wtf8_utf16_length(t), expected.size()) << t;
    std::vector<std::uint16_t> got(expected.size() + 1, 0x5A5A);
    wtf8_write_utf16(t, got.data());
    EXPECT_EQ(got.back(), 0x5A5A) << t;  // nothing written past the units
    got.pop_back();
    EXPECT_EQ(got, expected) << t;
  };
  for (const Piece& piece : pieces) {
    for (std::size_t at = 0; at <= 40; ++at) {
      std::string t = std::string(at, 'a') + piece.bytes + std::string(40 - at, 'b');
      std::vector<std::uint16_t> expected(at, 'a');
      expected.insert(expected.end(), piece.units.begin(), piece.units.end());
      expected.insert(expected.end(), 40 - at, 'b');
      check(t, expected);
    }
    std::string run;
    std::vector<std::uint16_t> expected;
    for (int i = 0; i < 12; ++i) {
      run += piece.bytes;
      expected.insert(expected.end(), piece.units.begin(), piece.units.end());
    }
    check(run, expected);
  }
}

// Inline strings compare inside their words; the byte-order shortcut must
// give the code-unit order of the full comparison everywhere: at the end of
// the shorter text, at NUL bytes, and at bytes from 0xED on (U+D000 and up,
// lone surrogates, pairs).
TEST_F(EngineTest, InlineStringsCompareInCodeUnitOrder) {
  const std::string pieces[] = {"", "a", "b", std::string(1, '\0'), "\x7F", "\xC3\xA9", "\xEC\x9F\xBF",
                                "\xED\x9F\xBF", "\xED\xA0\x80", "\xED\xB0\x80", "\xEE\x80\x80", "\xEF\xBF\xBF",
                                "\xF0\x90\x80\x80"};
  std::vector<std::string> texts;
  for (const std::string& a : pieces) {
    for (const std::string& b : pieces) {
      // A lead and a trail surrogate side by side are no WTF-8: skip them.
      bool pair = a.ends_with("\xED\xA0\x80") && b.starts_with("\xED\xB0\x80");
      if (a.size() + b.size() <= 7 && !pair) texts.push_back(a + b);
    }
  }
  texts.push_back("abcdefg");
  texts.push_back("abcdefgh");  // a heap string against inline ones
  for (const std::string& x : texts) {
    for (const std::string& y : texts) {
      Value vx = str(x), vy = str(y);
      EXPECT_EQ(string_compare_code_units(heap, vx, vy), wtf8_compare_utf16(x, y))
          << testing::PrintToString(x) << " vs " << testing::PrintToString(y);
    }
  }
}

TEST_F(EngineTest, PoisonedSharedBufferStops) {
  Value s = str(std::string(300, 'p'));
  Value one = Value::small_string(*SmallString::from_text("."));
  Value shared = string_concat(heap, string_concat(heap, s, one), one);
  SharedStringSlice& slice = *heap.string_record(shared.handle()).slice();
  EXPECT_EQ(fatal_message([&] {
              SharedStringBuffer::Guard guard(*slice.buffer.get());
              engine_fatal("stop while the buffer is held");
            }),
            "stop while the buffer is held");
  EXPECT_EQ(fatal_message([&] { shared_slice_eq_bytes(slice, std::string(302, 'p')); }),
            "PoisonError: the shared string buffer's lock is poisoned");
  EXPECT_EQ(fatal_message([&] {
              SharedStringBuffer& b = *slice.buffer.get();
              b.freeze();
            }),
            "PoisonError: the shared string buffer's lock is poisoned");
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(ByteDequeTest, WrapsAtBothEnds) {
  ByteDeque q(8);
  q.push_back("cde");
  q.push_front("ab");   // wraps to the end of the ring
  q.push_back("fgh");
  EXPECT_EQ(q.capacity(), 8u);
  q.make_contiguous();
  EXPECT_EQ(q.contiguous(), "abcdefgh");
  q.push_front("0123");  // grows
  q.push_back("ij");
  q.make_contiguous();
  EXPECT_EQ(q.contiguous(), "0123abcdefghij");
}

// A ring of capacity 6 holding `back` bytes pushed at its end and then
// `front` bytes pushed at its start; answers the bytes in order.
std::string fill_ring(ByteDeque& q, std::size_t front, std::size_t back) {
  std::string expected;
  for (std::size_t k = 0; k < back; ++k) {
    q.push_back(std::string(1, static_cast<char>('a' + k)));
    expected += static_cast<char>('a' + k);
  }
  for (std::size_t k = 0; k < front; ++k) {
    q.push_front(std::string(1, static_cast<char>('A' + k)));
    expected.insert(expected.begin(), static_cast<char>('A' + k));
  }
  return expected;
}

TEST(ByteDequeTest, GrowsFromEveryRingPosition) {
  // The ring's start at each offset, full or not, then grown by an append
  // or a prepend: the bytes keep their order.
  for (std::size_t front = 0; front <= 6; ++front) {
    for (std::size_t back = 0; back + front <= 6; ++back) {
      for (bool prepend : {false, true}) {
        ByteDeque q(6);
        std::string expected = fill_ring(q, front, back);
        if (prepend) {
          q.push_front("0123456");
          expected = "0123456" + expected;
        } else {
          q.push_back("0123456");
          expected += "0123456";
        }
        q.make_contiguous();
        EXPECT_EQ(q.contiguous(), expected) << front << " " << back << " " << prepend;
      }
    }
  }
}

TEST(ByteDequeTest, AppendsItsOwnBytesFromEveryRingPosition) {
  // Every range of the ring's own bytes appended, from every ring position,
  // with room to spare or past the capacity: the bytes read are those
  // before the append, whether the ring wrapped or moved.
  for (std::size_t front = 0; front <= 6; ++front) {
    for (std::size_t back = 0; back + front <= 6; ++back) {
      const std::size_t len = front + back;
      for (std::size_t from = 0; from <= len; ++from) {
        for (std::size_t n = 0; from + n <= len; ++n) {
          ByteDeque q(6);
          std::string expected = fill_ring(q, front, back);
          q.push_back_own(from, n);
          expected += expected.substr(from, n);
          std::string read;
          for (std::size_t i = 0; i < q.size(); ++i) read += static_cast<char>(q.at(i));
          q.make_contiguous();
          EXPECT_EQ(q.contiguous(), expected) << front << " " << back << " " << from << " " << n;
          EXPECT_EQ(read, expected) << front << " " << back << " " << from << " " << n;
        }
      }
    }
  }
  ByteDeque q(4);
  q.push_back("abc");
  EXPECT_EQ(testing_support::fatal_message([&] { q.push_back_own(2, 2); }),
            "a byte deque's own range lies past its bytes");
}

}  // namespace
}  // namespace kelvo
