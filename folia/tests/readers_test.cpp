/*
 * Pins down how the text readers treat well-formed, truncated and malformed input: dimension
 * values, bounded integers, counter lists, numeric attributes, style sources and raw property
 * text. The first two tests run tables of cases through stateless calls, while the others build a
 * fresh DocFixture and pass its document or name table to the functions under test. Expected
 * values record edge behaviour such as clamping, cut-off at an embedded NUL and fallback to a
 * default.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "folia/element/html_microsyntaxes.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

TEST(Readers, DimensionValue) {
  // Trailing text does not invalidate a leading number, so "1e3" reads as 1 and "7abc" as 7. The
  // "4\0%" row needs its explicit length of 3 to keep the NUL in the view; the percent sign behind
  // it is not seen, so the kind stays a length.
  struct Case {
    std::string_view text;
    DimensionValue::Kind kind;
    float number;
  } cases[] = {
      {"  50%", DimensionValue::kPercentage, 50}, {"50.%", DimensionValue::kPercentage, 50},
      {"0.5", DimensionValue::kLength, 0.5f},     {"", DimensionValue::kInvalid, 0},
      {"abc", DimensionValue::kInvalid, 0},       {"1e3", DimensionValue::kLength, 1},
      {"12.5px", DimensionValue::kLength, 12.5f}, {"7abc", DimensionValue::kLength, 7},
      {"%5", DimensionValue::kInvalid, 0},        {"-5", DimensionValue::kInvalid, 0},
      {"\t\n120", DimensionValue::kLength, 120},  {"5.", DimensionValue::kLength, 5},
      {"2.25%", DimensionValue::kPercentage, 2.25f},
      {std::string_view("4\0%", 3), DimensionValue::kLength, 4},
      {"99999999999", DimensionValue::kLength, 2147483647.0f},
  };
  for (const Case& c : cases) {
    DimensionValue d = parse_dimension_value(c.text);
    EXPECT_EQ(d.kind, c.kind) << c.text;
    // Rows expecting kInvalid carry 0 only as filler, since the number is compared just for valid
    // kinds.
    if (c.kind != DimensionValue::kInvalid) {
      EXPECT_FLOAT_EQ(d.number, c.number) << c.text;
    }
  }
}

TEST(Readers, BoundedInteger) {
  // A sign uses up part of max: from cursor 4 with max 3, "-10" gives -10 and leaves the cursor at
  // 7, while "-123456789" with max 2 gives only -1.
  struct Case {
    std::string_view field;
    std::size_t cursor;
    int max;
    std::optional<std::int32_t> value;
    std::size_t cursor_after;
  } cases[] = {
      {"2026-10-17", 0, 4, 2026, 4}, {"2026-10-17", 4, 3, -10, 7}, {"2026-10-17", 7, 3, -17, 10},
      {"2026-10-17", 10, 4, std::nullopt, 10}, {"  12345678", 0, 9, 12345, 7}, {"+-12345678", 0, 4, std::nullopt, 0},
      {"        ab", 0, 4, std::nullopt, 8},   {"          ", 0, 4, std::nullopt, 10}, {"-123456789", 0, 2, -1, 2},
      {"1", 0, 4, 1, 1},
  };
  for (const Case& c : cases) {
    // The reader advances its cursor argument, so each row works on a copy.
    std::size_t cursor = c.cursor;
    EXPECT_EQ(read_bounded_integer(c.field, cursor, c.max), c.value) << c.field << " at " << c.cursor;
    if (c.value) {
      EXPECT_EQ(cursor, c.cursor_after) << c.field << " at " << c.cursor;
    }
  }
}

TEST(Readers, CounterList) {
  DocFixture f;
  using Pairs = std::vector<std::pair<StringId, std::int32_t>>;
  // Expected pairs hold ids, so the names must be interned in the same table the parser uses.
  StringId a = f.names.intern("a"), b = f.names.intern("b"), x2 = f.names.intern("x2"), sign = f.names.intern("-");
  EXPECT_EQ(parse_counter_list(f.names, {"a", "2", "b"}, 1), (Pairs{{a, 2}, {b, 1}}));
  EXPECT_EQ(parse_counter_list(f.names, {"a", "x2"}, 1), (Pairs{{a, 1}, {x2, 1}}));
  // A signed integer is the counter's value; a sign alone is not one.
  EXPECT_EQ(parse_counter_list(f.names, {"a", "-1", "b", "+10"}, 0), (Pairs{{a, -1}, {b, 10}}));
  EXPECT_EQ(parse_counter_list(f.names, {"a", "-"}, 0), (Pairs{{a, 0}, {sign, 0}}));
  // An empty string after a name counts as the value 0, neither the default of 1 nor a second
  // counter.
  EXPECT_EQ(parse_counter_list(f.names, {"a", ""}, 1), (Pairs{{a, 0}}));
  EXPECT_EQ(parse_counter_list(f.names, {"a", "99999999999"}, 1), (Pairs{{a, 2147483647}}));
  // Twenty distinct names show the cap: the list stops at 16 entries.
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("c" + std::to_string(i));
  EXPECT_EQ(parse_counter_list(f.names, twenty, 0).size(), 16u);
}

TEST(Readers, AttributeNumberAndSources) {
  DocFixture f;
  ElementId e = f.tag("input", ElementKind::kInput);
  element_set_attribute(f.doc, f.names, e, "a", " 2.5x");
  element_set_attribute(f.doc, f.names, e, "b", "");
  // 1e39 is beyond the float range of about 3.4e38, so the fallback 7 is returned.
  element_set_attribute(f.doc, f.names, e, "c", "1e39");
  element_set_attribute(f.doc, f.names, e, "d", "x");
  EXPECT_EQ(element_attribute_number(f.doc, e, "a", 7), 2.5f);
  EXPECT_EQ(element_attribute_number(f.doc, e, "b", 7), 7);
  EXPECT_EQ(element_attribute_number(f.doc, e, "c", 7), 7);
  EXPECT_EQ(element_attribute_number(f.doc, e, "d", 7), 7);
  EXPECT_EQ(element_attribute_number(f.doc, e, "none", 7), 7);

  // Text that is empty, or starts with a NUL, adds no source.
  document_add_css_source(f.doc, "", "b", "m");
  document_add_css_source(f.doc, std::string_view("\0x", 2), "b", "m");
  EXPECT_TRUE(f.doc.css_sources.empty());
  // Text and base URL both end at their first NUL.
  document_add_css_source(f.doc, std::string_view("p{}\0q", 5), std::string_view("u\0v", 3), "screen");
  ASSERT_EQ(f.doc.css_sources.size(), 1u);
  EXPECT_EQ(f.doc.css_sources[0].text, "p{}");
  EXPECT_EQ(f.doc.css_sources[0].base_url, "u");
  EXPECT_EQ(f.doc.css_sources[0].media, "screen");
}

TEST(Readers, RawPropertyText) {
  DocFixture f;
  ElementId e = f.tag("div", ElementKind::kDivision);
  f.el(e).declarations = f.style("quotes: '<' '>'; width: 5px");
  EXPECT_EQ(element_raw_property_text(f.doc, f.names, e, "quotes"), "'<' '>'");
  EXPECT_EQ(element_raw_property_text(f.doc, f.names, e, "width"), "5px");
  EXPECT_EQ(element_raw_property_text(f.doc, f.names, e, "no-such-property"), "");
  EXPECT_EQ(element_raw_property_text(f.doc, f.names, document_create_text_element(f.doc, "t", false), "quotes"), "");
}

}  // namespace
}  // namespace folia
