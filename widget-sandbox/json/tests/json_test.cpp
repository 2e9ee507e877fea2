/*
 * Checks the JSON reader, skimmer, writer, value type and field reader. Many groups run a table of
 * cases through one call and print the failing input. The skim and kept-list groups use a full
 * parse as their reference, so those paths must agree with it on errors as well as on results. The
 * string groups compare the writer with a small separate escaper, so a change to the escaping
 * rules has to be made in both places.
 */
#include "widget-sandbox/json/json.h"
#include "widget-sandbox/json/json_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

namespace sandbox {
namespace {

// The innermost of the n arrays lies at depth n - 1: 1 gives [] and 3 gives [[[]]].
std::string nested_arrays(int n) { return std::string(n, '[') + std::string(n, ']'); }

TEST(JsonRead, AcceptsAndRejects) {
  struct Case { const char* text; bool ok; };
  // JSON whitespace is space, tab, line feed and carriage return, so \v before a value fails
  // although isspace would take it. A raw tab inside a string fails too, since control bytes there
  // must be escaped.
  const Case cases[] = {
      {"[]", true}, {" [ ] ", true}, {"{}", true}, {"\t{ \r\n}\n", true},
      {"[1,2]", true}, {"{\"a\":[true,false,null]}", true}, {"\"x\"", true}, {"-0", true},
      {"0.5e+3", true}, {"1E-2", true},
      {"[1,]", false}, {"{\"a\":1,}", false}, {"01", false}, {"+1", false}, {"1.", false},
      {"1e", false}, {".5", false}, {"-", false}, {"tru", false}, {"nul", false}, {"[1 2]", false},
      {"{1:2}", false}, {"{\"a\" 1}", false}, {"", false}, {"  ", false}, {"[", false}, {"\"abc", false},
      {"\"a\tb\"", false}, {"\"\\x\"", false}, {"\"\\u12\"", false}, {"\"\\u12G4\"", false},
      {"[1] x", false}, {"\v[]", false}, {"[,1]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_parse(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(json_skim(c.text, "a").has_value(), c.ok) << c.text;
  }
}

TEST(JsonRead, DepthLimit) {
  // The top level is depth 0: 129 nested arrays put the innermost at depth 128.
  EXPECT_TRUE(json_parse(nested_arrays(129), 128).has_value());
  EXPECT_FALSE(json_parse(nested_arrays(130), 128).has_value());
  // Objects count like arrays: the root is at depth 0, the value of a at 1 and the value of b at
  // 2, so limit 1 refuses this text and limit 2 accepts it.
  EXPECT_FALSE(json_parse("{\"a\":{\"b\":{}}}", 1).has_value());
  EXPECT_TRUE(json_parse("{\"a\":{\"b\":{}}}", 2).has_value());
  // Deep input far past the limit fails without exhausting the stack.
  EXPECT_FALSE(json_parse(nested_arrays(1'000'000), 128).has_value());
  // Skimming keeps the same limit.
  EXPECT_TRUE(json_skim(nested_arrays(129), "a", 128).has_value());
  EXPECT_FALSE(json_skim(nested_arrays(130), "a", 128).has_value());
  EXPECT_FALSE(json_skim("{\"a\":{\"b\":{}}}", "a", 1).has_value());
  EXPECT_FALSE(json_skim(nested_arrays(1'000'000), "a", 128).has_value());
}

// A skim gives what the parsed value gives: the first "type" member of the
// top-level object when it is a text, and the length of the first member
// asked for when it is an array; members of nested values do not count.
TEST(JsonRead, SkimReadsTheTypeAndOneArrayLength) {
  // Entries 0 and 10 are also read by index at the end of this test, so new texts belong after the
  // last one.
  const char* const texts[] = {
      R"({"type":"ops","ops":[1,[2,3],{"ops":[]},"x"]})",
      R"({"ops":[],"type":"ops"})",
      R"({"ops":{"a":[1]},"type":7})",
      R"({"ops":[1],"ops":[1,2],"type":"a","type":"b"})",
      R"({"ops":[1,2,3],"type":"ops"})",
      R"({"type":["ops"],"ops":"[1,2]"})",
      R"({"x":{"type":"ops","ops":[1]}})",
      R"([{"type":"ops","ops":[1]}])",
      R"({"type":{"type":"ops"},"ops":[[[]],[]]})",
      R"("ops")",
      R"({"ops":[{"c":[1,[2,3,4,5]],"d":[1,2,3]},[[1,2,3,4]],{"e":{"f":[1,2,3,4]}},{"c":[]}],"x":[{"c":[1,2,3,4]}]})",
      R"({"ops":[{"c":[1,2]}],"ops":[{"c":[1,2,3]}]})",
      R"({"ops":[{"c":[1,2],"c":[1,2,3]},{"d":[1,2,3],"c":7},{"x":{"c":[1,2,3]},"c":[[1,2,3]]},[{"c":[1,2]}],{"c":{}}]})",
  };
  for (const char* text : texts) {
    const std::optional<JsonValue> parsed = json_parse(text);
    const std::optional<JsonShape> shape = json_skim(text, "ops", kJsonDepthLimit, "c");
    ASSERT_TRUE(parsed && shape) << text;
    const JsonValue* type = json_object_get(*parsed, "type");
    const JsonValue* ops = json_object_get(*parsed, "ops");
    EXPECT_EQ(shape->type, type && type->is_string() ? std::optional<std::string>(type->as_string()) : std::nullopt)
        << text;
    // An empty list gives 0, while a missing or non-array member gives no length. With the lists
    // [1] and [1,2] under the same key, the first counts and the result is 1.
    EXPECT_EQ(shape->watched_length,
              ops && ops->is_array() ? std::optional<std::size_t>(ops->as_array().size()) : std::nullopt)
        << text;
    // Takes in each array member of an object item, repeated keys included, but nothing deeper. In
    // entry 10 the lists c and d have lengths 2 and 3, and the arrays of four lie deeper or
    // outside ops, so the result is 3.
    std::size_t longest = 0;
    if (ops && ops->is_array())
      for (const JsonValue& item : ops->as_array())
        if (item.is_object())
          for (const auto& member : item.as_object())
            if (member.value.is_array()) longest = std::max(longest, member.value.as_array().size());
    EXPECT_EQ(shape->longest_item_list, longest) << text;
    // Each item weighs 1, or the length of its first non-empty "c" list.
    std::size_t weight = 0;
    if (ops && ops->is_array())
      for (const JsonValue& item : ops->as_array()) {
        // An item that is not an object has no c and weighs 1. In the last text the first item has
        // c lists of 2 and 3 and weighs 2 by the first of them; the other four weigh 1 each, 6 in
        // total.
        const JsonValue* c = json_object_get(item, "c");
        weight += c && c->is_array() && !c->as_array().empty() ? c->as_array().size() : 1;
      }
    EXPECT_EQ(shape->item_weight, weight) << text;
    // The batch alone, skimmed with no name, weighs the same.
    if (ops && ops->is_array()) {
      // With an empty name and an array at the root, the root itself is the watched list. The type
      // is not compared, as a bare list has none.
      const std::optional<JsonShape> alone = json_skim(json_to_string(*ops), "", kJsonDepthLimit, "c");
      ASSERT_TRUE(alone) << text;
      EXPECT_EQ(alone->watched_length, shape->watched_length) << text;
      EXPECT_EQ(alone->longest_item_list, shape->longest_item_list) << text;
      EXPECT_EQ(alone->item_weight, shape->item_weight) << text;
    }
  }
  // No name watches no member, not even one named "".
  EXPECT_EQ(json_skim(R"({"":[1,2]})", "")->watched_length, std::nullopt);
  EXPECT_EQ(json_skim(texts[0], "ops")->watched_length, 4u);
  EXPECT_EQ(json_skim(texts[10], "ops")->longest_item_list, 3u);
}

// A parse that keeps the command lists of a batch as their text reads the
// same texts, fails on the same ones, writes the same value back and gives
// the same items, one at a time, at no more than the list's own bytes.
TEST(JsonRead, KeptListsAreTheirArraysAtTheCostOfTheirText) {
  // The first name is the top-level list, the second the member of its object items whose arrays
  // stay as text.
  const JsonKeptLists kept{"ops", "cmds"};
  // These are 123 arrays. Placed as cmds they start at depth 3, below the root, ops and the item,
  // and reach depth 125, so nesting inside a kept list has to be counted from where the list
  // stands.
  const std::string deep = "[" + nested_arrays(122) + "]";
  const std::string texts[] = {
      R"({"type":"ops","ops":[{"op":"canvas","id":1,"cmds":[["c","rect",1,2.5e3,-0,4],["s","font","a\"b\u00e9\ud83d\ude00"],[],{"x":[1]},7]}]})",
      R"({"ops":[{"cmds":[]},{"cmds":[1],"cmds":[2,3]},{"cmds":{"cmds":[1]}},{"x":{"cmds":[1]}},[{"cmds":[1]}],{"cmds":"[1]"}],"x":{"ops":[{"cmds":[1]}]}})",
      R"({"ops":[{"cmds":)" + deep + R"(}]})",
      R"({"ops":[{"cmds":[)" + deep + R"(]}]})",  // one level past the limit
      R"({"ops":[{"cmds":[1,]}]})",
      R"({"ops":[{"cmds":[1 2]}]})",
      R"({"ops":[{"cmds":[ 1 , [ 2 ] ]} ] , "type" : "ops"})",
      R"([{"ops":[{"cmds":[1]}]}])",
      R"({"ops":[{"cmds":[1]}],"ops":[{"cmds":[2]}]})",
  };
  for (const std::string& text : texts) {
    const std::optional<JsonValue> built = json_parse(text);
    const std::optional<JsonValue> read = json_parse(text, kJsonDepthLimit, kept);
    ASSERT_EQ(read.has_value(), built.has_value()) << text;
    if (!built) continue;
    // Kept text may hold spaces and exponents, yet must be written as the plain value is: [ 1 , [
    // 2 ] ] comes out as [1,[2]] and 2.5e3 as 2500.
    EXPECT_EQ(json_to_string(*read), json_to_string(*built)) << text;
    const JsonValue* ops = json_object_get(*read, "ops");
    const JsonValue* built_ops = json_object_get(*built, "ops");
    if (!ops || !ops->is_array()) continue;
    for (std::size_t i = 0; i < ops->as_array().size(); ++i) {
      const JsonValue& op = ops->as_array()[i];
      if (!op.is_object()) continue;
      // Going by position instead of by key reaches both lists of an item that has cmds twice.
      for (std::size_t m = 0; m < op.as_object().size(); ++m) {
        const JsonValue& list = op.as_object()[m].value;
        const JsonValue& built_list = built_ops->as_array()[i].as_object()[m].value;
        EXPECT_EQ(json_list_size(list), json_list_size(built_list)) << text;
        if (!built_list.is_array()) {
          EXPECT_EQ(list, built_list) << text;
          continue;
        }
        EXPECT_EQ(list.kind(), op.as_object()[m].key == "cmds" ? JsonKind::KeptList : JsonKind::Array) << text;
        std::vector<JsonValue> items;
        json_for_each_item(list, [&](const JsonValue& item) { items.push_back(item); });
        EXPECT_EQ(items, built_list.as_array()) << text;
        // The kept form: the list's own text and a fixed header.
        if (const std::string* form = list.if_kept_list()) {
          EXPECT_LE(form->size(), 17 + text.size()) << text;
        }
        const JsonValue copy = list;
        EXPECT_EQ(copy, list);
      }
    }
  }
}

// Overflow is no parse error: 1e400 reads as infinity and 1e-400 as zero. Code that needs a finite
// number has to test for it, as json_read_fields does.
TEST(JsonRead, Numbers) {
  struct Case { const char* text; double value; };
  const Case cases[] = {
      {"0", 0.0}, {"-3", -3.0}, {"0.1", 0.1}, {"1e300", 1e300}, {"123.456", 123.456},
      {"9007199254740993", 9007199254740992.0},  // correctly rounded to even
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()}, {"1e-400", 0.0},
  };
  for (const Case& c : cases) {
    auto v = json_parse(c.text);
    ASSERT_TRUE(v && v->is_number()) << c.text;
    EXPECT_EQ(v->as_number(), c.value) << c.text;
  }
  // -0.0 compares equal to 0.0, so the sign has to be read with signbit. Writing drops it again:
  // -0.0 becomes 0.
  auto neg_zero = json_parse("-0");
  EXPECT_TRUE(std::signbit(neg_zero->as_number()));
  EXPECT_TRUE(std::signbit(json_parse("-1e-400")->as_number()));
}

// The keep flag settles what a surrogate without its partner becomes: U+FFFD (EF BF BD) when off,
// its own three-byte encoding when on, so D83D gives ED A0 BD. A proper pair joins into one
// four-byte sequence.
TEST(JsonRead, StringEscapes) {
  struct Case { const char* text; std::string bytes; bool keep; };
  // A high surrogate followed by something else must leave that text to be read, so the A survives
  // in both spellings. The expected bytes are split into separate literals before the A because a
  // hex escape would take it as a further digit.
  const Case cases[] = {
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", false},
      {R"("\uD83D")", "\xEF\xBF\xBD", false},
      {R"("\uD83D")", "\xED\xA0\xBD", true},
      {R"("\ude00x")", "\xEF\xBF\xBDx", false},
      {R"("\ud83dA\ude00")", "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD", false},
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A", false},
      {R"("\u00e9")", "\xC3\xA9", false},
      {R"("\u0000")", std::string(1, '\0'), false},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t", false},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    auto v = json_parse(c.text, kJsonDepthLimit, c.keep);
    ASSERT_TRUE(v && v->is_string()) << c.text;
    EXPECT_EQ(v->as_string(), c.bytes) << c.text;
  }
}

// Reading one value stops at its end: in 01 the 1 is left at position 1, and it is json_parse that
// turns such a remainder into a failure. The hex reader likewise takes four digits and leaves the
// z.
TEST(JsonRead, ValueReaderLeavesTheRest) {
  const std::string text = "01";
  JsonReader r{text.data(), text.size(), 0, kJsonDepthLimit, false};
  auto v = json_parse_value(r, 0);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_number(), 0.0);
  EXPECT_EQ(r.position, 1u);
  const std::string hex = "00e9z";
  JsonReader h{hex.data(), hex.size(), 0, kJsonDepthLimit, false};
  EXPECT_EQ(json_parse_hex4(h), 0x00E9);
  EXPECT_EQ(h.position, 4u);
}

// A fraction takes the shorter of two forms, a tie going to plain decimals: 0.001 is as long as
// 1e-03 and stays, while 0.0001 loses to 1e-04. NaN and the infinities have no JSON form and
// become null, so an infinity read from 1e400 does not survive a round trip.
TEST(JsonWrite, Numbers) {
  struct Case { double x; const char* text; };
  const Case cases[] = {
      {1, "1"}, {-3, "-3"}, {-0.0, "0"}, {0.5, "0.5"}, {1e-7, "1e-07"}, {1.5e-7, "1.5e-07"},
      {1e300, "1e+300"}, {1e20, "1e+20"}, {0.1, "0.1"}, {0.001, "0.001"}, {0.0001, "1e-04"},
      {1e15, "1e+15"}, {999999999999999, "999999999999999"}, {-999999999999999, "-999999999999999"},
      {9007199254740992.0, "9007199254740992"}, {1152921504606846976.0, "1152921504606846976"},
      {1e23, "1e+23"}, {123.456, "123.456"}, {-123.456, "-123.456"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"}, {100.5, "100.5"}, {1234567.125, "1234567.125"},
      // Few decimals, many decimals, and just past where a scaled value stays exact.
      {370.37, "370.37"}, {-0.0001001, "-0.0001001"}, {0.1 + 0.2, "0.30000000000000004"},
      {3 * 1e-7, "3e-07"}, {1e-12, "1e-12"}, {1.5e-13, "1.5e-13"}, {0.07, "0.07"}, {4.35, "4.35"},
      {-12.000001, "-12.000001"}, {0.30000000000001, "0.30000000000001"}, {1234.5e-9, "1.2345e-06"},
      {1125899906842.62, "1125899906842.62"}, {112589990684.2623, "112589990684.2623"},
      {4503599627370495.5, "4503599627370495.5"},
      {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_write_number(c.x), c.text) << c.x;
}

// This form gives up to 17 significant digits with trailing zeros cut, not the shortest text that
// reads back the same. 1e16 has 17 digits and is written in full; 1e17 would need 18 and takes an
// exponent.
TEST(JsonWrite, PreciseNumbers) {
  struct Case { double x; const char* text; };
  const Case cases[] = {
      {0.1, "0.10000000000000001"}, {100, "100"}, {std::ldexp(1.0, -20), "9.5367431640625e-07"},
      {0, "0"}, {-2.5, "-2.5"}, {1e17, "1e+17"}, {1e16, "10000000000000000"}, {0.0001, "0.0001"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number_precise(c.x), c.text) << c.x;
}

TEST(JsonWrite, Strings) {
  std::string out;
  // The explicit length keeps the zero byte; construction from the pointer alone would stop after
  // the a.
  json_write_string(std::string("a\0b", 3), out);
  EXPECT_EQ(out, R"("a\u0000b")");
  EXPECT_EQ(json_to_string(JsonValue("/\x7F\x1F\"\\\b\t\n\f\r\xC3\xA9")),
            "\"/\x7F\\u001f\\\"\\\\\\b\\t\\n\\f\\r\xC3\xA9\"");
}

// What each byte is written as: the two-character escapes, \u00xx for the
// other bytes below 0x20, and every other byte as it is.
std::string escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string q = "\"";
  for (char ch : bytes) {
    // Where char is signed, a byte such as 0xC3 is negative; without the cast it would count as
    // below 0x20 and be escaped.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\b': q += "\\b"; break;
      case '\t': q += "\\t"; break;
      case '\n': q += "\\n"; break;
      case '\f': q += "\\f"; break;
      case '\r': q += "\\r"; break;
      default:
        if (c < 0x20) q += {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        else q += ch;
    }
  }
  return q + "\"";
}

TEST(JsonWrite, EveryByteInKeysAndValuesAtEveryPlace) {
  // The writer scans 16 and 8 bytes at a time: lengths and places around
  // those blocks, the string's first and last byte, and two bytes in a row.
  for (int c = 0; c < 256; ++c) {
    for (std::size_t len : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40}) {
      for (std::size_t pos : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{15},
                              std::size_t{16}, std::size_t{17}, len - 2, len - 1}) {
        // For length 1, len - 2 wraps round to the largest size_t; this test drops it together
        // with the fixed places past the end.
        if (pos >= len) continue;
        std::string s(len, 'a');
        s[pos] = static_cast<char>(c);
        if (pos + 1 < len && c % 3 == 0) s[pos + 1] = static_cast<char>(c ^ 0x1F);
        JsonValue object = JsonValue::object();
        json_set_text(object, s, s);
        ASSERT_EQ(json_to_string(object), "{" + escaped(s) + ":" + escaped(s) + "}") << c << " " << len << " " << pos;
        std::string appended = "ab";
        json_write_string(s, appended);
        ASSERT_EQ(appended, "ab" + escaped(s)) << c << " " << len << " " << pos;
      }
    }
  }
  // Escapes that outgrow the room made for the plain bytes, and the empty string.
  std::string controls;
  // The bytes run from 0x00 to 0x22, the double quote. Each full run of 35 is written as 176: five
  // controls take 2 bytes, 27 take 6, the quote takes 2, and space and ! stay single.
  for (int i = 0; i < 20000; ++i) controls += static_cast<char>(i % 0x23);
  EXPECT_EQ(json_to_string(JsonValue(controls)), escaped(controls));
  EXPECT_EQ(json_to_string(JsonValue("")), "\"\"");
}

TEST(JsonWrite, LargeDocumentsThenSmallOnesAppend) {
  // A document far past the first block, written twice, then a small one
  // appended to text already there: the kept block holds nothing over.
  JsonValue big = JsonValue::array();
  std::string expected = "[";
  for (int i = 0; i < 50000; ++i) {
    // A line feed ends each text whose number divides by 7, so escapes are spread through the
    // whole document and not just its first block.
    const std::string text = "item " + std::to_string(i) + (i % 7 ? "" : "\n");
    json_array_push(big, JsonValue(text));
    json_array_push(big, JsonValue(double(i)));
    expected += (i ? "," : "") + escaped(text) + "," + std::to_string(i);
  }
  expected += "]";
  EXPECT_EQ(json_to_string(big), expected);
  EXPECT_EQ(json_to_string(big), expected);
  std::string out = "x=";
  json_write_value(JsonValue(1.5), out);
  EXPECT_EQ(out, "x=1.5");
}

TEST(JsonWrite, NumberDigitsAndDecimals) {
  // Digit counts around powers of ten, fractions with leading zeros, odd and
  // even decimal counts, and the exponent form with one or more digits.
  struct Case { double x; const char* text; };
  // Whole numbers below 1e15 are written out even where an exponent would be shorter, so 1e14
  // takes 15 digits. From 1e15 on the shorter form wins: 1e+15, but 9007199254740992 in full.
  const Case cases[] = {
      {9, "9"}, {10, "10"}, {99, "99"}, {100, "100"}, {-100, "-100"}, {1e14, "100000000000000"},
      {123456789012345, "123456789012345"}, {1.05, "1.05"}, {3.007, "3.007"}, {0.05, "0.05"},
      {-0.5, "-0.5"}, {10.001, "10.001"}, {0.0012, "0.0012"}, {99.99, "99.99"}, {1e-5, "1e-05"},
      {2.5e-9, "2.5e-09"}, {1.25e-11, "1.25e-11"}, {-4.5e-10, "-4.5e-10"}, {0.000123, "0.000123"},
      {123456789.125, "123456789.125"}, {0.123456789012, "0.123456789012"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_write_number(c.x), c.text) << c.x;
}

// The text is already in the writer's form, without spaces and with its numbers at their shortest,
// so it must come back byte for byte with its members in order.
TEST(JsonWrite, CompactRoundTrip) {
  const char* text = R"({"type":"ops","list":[1,-2.5,true,null,"x",{},[]],"nested":{"a":{"b":[0.1]}}})";
  auto v = json_parse(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(json_to_string(*v), text);
  EXPECT_EQ(json_to_string(*json_parse(" [ 1 , { \"k\" : \"v\" } ] ")), R"([1,{"k":"v"}])");
}

TEST(JsonValue, CopiesMovesAndKinds) {
  JsonValue v = *json_parse(R"({"a":[1,"a long string that is not stored inline",{"b":null}],"c":true})");
  const JsonValue copy = v;
  // A member moved into the value holding it.
  v = std::move(json_object_get(v, "a")->as_array()[2]);
  // The source lay inside the tree that the assignment replaced, so it must be taken out before
  // that tree is destroyed. The copying assignment from v's own first member further down needs
  // the same order.
  EXPECT_EQ(json_to_string(v), R"({"b":null})");
  v = copy;
  EXPECT_EQ(v, copy);
  v = v.as_object()[0].value;
  EXPECT_EQ(json_to_string(v), R"([1,"a long string that is not stored inline",{"b":null}])");
  EXPECT_NE(v, copy);
  EXPECT_NE(JsonValue(1.0), JsonValue(true));
  EXPECT_EQ(JsonValue(), JsonValue(nullptr));
  // The as_ accessors throw on the wrong kind, while the if_ accessors return a null pointer for
  // it.
  EXPECT_THROW((void)v.as_string(), std::bad_variant_access);
  EXPECT_THROW((void)JsonValue().as_bool(), std::bad_variant_access);
  EXPECT_EQ(v.if_object(), nullptr);
  ASSERT_NE(v.if_array(), nullptr);
  EXPECT_EQ(*v.as_array()[0].if_number(), 1);
}

// Parsing keeps both entries of a repeated key, but lookup and setting work on the first: setting
// a to 3 replaces the 1 and leaves the 2. A key not yet present is added at the end.
TEST(JsonObject, DuplicateKeysAndTheSetFamily) {
  auto v = json_parse(R"({"a":1,"a":2})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json_to_string(*v), R"({"a":1,"a":2})");
  EXPECT_EQ(json_object_get(*v, "a")->as_number(), 1);
  json_set_number(*v, "a", 3);
  EXPECT_EQ(json_to_string(*v), R"({"a":3,"a":2})");
  json_set_bool(*v, "b", true);
  json_put_int(*v, "c", -7);
  json_set_type(*v, "query");
  EXPECT_EQ(json_to_string(*v), R"({"a":3,"a":2,"b":true,"c":-7,"type":"query"})");

  // Setting a member on a value that is no object turns it into one and loses its former text;
  // pushing onto the number below makes it an array in the same way.
  JsonValue s("text");
  json_set_text(s, "k", "v");
  EXPECT_EQ(json_to_string(s), R"({"k":"v"})");

  JsonValue n(1.0);
  json_array_push(n, JsonValue(true));
  json_array_push(n, JsonValue());
  EXPECT_EQ(json_to_string(n), "[true,null]");

  EXPECT_EQ(json_object_get(n, "k"), nullptr);
  // Gives a null value where json_object_get gives a null pointer, so the result can be used
  // without a test, even when the value asked is an array.
  EXPECT_TRUE(json_object_get_or_null(n, "k").is_null());
  EXPECT_TRUE(json_object_get_or_null(s, "missing").is_null());
  EXPECT_EQ(json_object_get_or_null(s, "k").as_string(), "v");
}

TEST(JsonFields, FillOnlyFieldsOfTheirOwnType) {
  std::optional<std::string> text;
  std::optional<double> number, missing, infinite;
  // Both targets are cleared first because the field reader leaves a target alone when nothing
  // fits, and a result of the previous read would pass for a new one.
  const auto read = [&](std::string_view json) {
    text.reset();
    number.reset();
    json_read_fields(*json_parse(json), {{"t", &text}, {"n", &number}, {"m", &missing}});
  };
  read(R"({"t":"a","n":2,"t":"b","n":3})");  // the first entry of a key
  EXPECT_EQ(text, "a");
  EXPECT_EQ(number, 2);
  EXPECT_FALSE(missing);
  read(R"({"t":12,"n":"12"})");
  EXPECT_FALSE(text);
  EXPECT_FALSE(number);
  read(R"([{"t":"a"}])");
  EXPECT_FALSE(text);
  read("null");
  EXPECT_FALSE(text);
  // The infinity has the right kind for its target, so it is the finiteness test in the field
  // reader that keeps it out.
  JsonValue big = JsonValue::object();
  json_set_number(big, "i", std::numeric_limits<double>::infinity());
  json_read_fields(big, {{"i", &infinite}});
  EXPECT_FALSE(infinite);
}

}  // namespace
}  // namespace sandbox
