/*
 * Checks the paint reader against the encoders, then against damaged bytes. Units are encoded,
 * read and encoded again; full paints are read back into their parts; and a delta made from two
 * encoded paints is rebuilt with the help of a lookup that supplies the base block by number. The
 * reader returns an empty optional on failure and puts the reason in a string, and the tests pin
 * that wording, including the index of the unit at fault.
 */
#include "wire/paint_read.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "wire/paint_diff.h"
#include "wire/tests/hex.h"

namespace wire {
namespace {

using testing::unhex;

constexpr const CapList& kRoomy = testing::kRoomyCaps;

// Every field of a unit set, and a style record and run list shared by two units.
std::vector<PaintUnit> busy_units() {
  auto style = std::make_shared<StyleRecord>();
  style->bytes = "\x00\x01\x04";
  style->values_a = {1, 2, 3};
  style->flag2 = style->flag14 = true;
  style->colour_a = 0x11223344;
  style->values[7] = 9;
  style->pairs_a = {{1, 2}};
  style->colour_b = 0;
  style->float16 = 2.5f;
  style->value17 = 17;
  style->value18 = 18;
  style->float19 = 10;
  style->values_b = {4, 5};
  style->value21 = 1;
  style->value22 = 2;
  style->seven[6] = 7;
  style->pairs_b = {{3, 4}, {5, 6}};
  auto runs = std::make_shared<RunList>(RunList{{{9, {1, 2, 3, 4}}, {0, {5, 0, 0, 0}}}});
  PaintUnit a;
  a.kind = 11;
  a.rect_a = {1, 2, 3, 4};
  a.rects_b[5] = 6;
  a.rect_c = {0, 0, 0, 9};
  a.flag_a = a.flag_b = a.flag_c = true;
  // Zero is not the default here (that is 0xFF000000), so this colour still has to be written.
  a.colour = 0;
  a.value5 = 5;
  a.value6 = 6;
  a.bytes = "Hello";
  a.values[3] = 3;
  a.pairs = {{7, 8}};
  a.style = style;
  a.run_list = runs;
  a.scale = 0.5f;
  a.transform = {2, 0, 0, 2, 10, -4};
  a.value23 = 0x0102030405060708ull;
  PaintUnit b;
  b.kind = 4;
  b.style = style;
  b.run_list = runs;
  PaintUnit c;  // all defaults
  return {a, b, c};
}

std::string block_of(const std::vector<PaintUnit>& units) {
  std::string out;
  // The null boundary list with limit 0 asks for no unit offsets. A failed encode is reported by
  // EXPECT_TRUE, but the helper still returns whatever is in the string.
  EXPECT_TRUE(encode_unit_block({&out, 0, kRoomy[kCapMaxMessageBytes]}, kRoomy, units, nullptr, 0));
  return out;
}

PaintOutput paint_of(std::uint64_t number, std::vector<PaintUnit> units) {
  PaintOutput p;
  p.number = number;
  p.units = std::move(units);
  p.frame_state.width = 320;
  p.frame_state.height = 56;
  p.frame_state.frame_wanted = 1;
  p.frame_state.delay = 0.25;
  return p;
}

TEST(PaintRead, UnitsComeBackFieldForFieldWithSharedRecordsShared) {
  const std::vector<PaintUnit> units = busy_units();
  std::string error;
  const std::optional<std::vector<PaintUnit>> back = read_unit_block(block_of(units), error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->size(), 3u);
  // Re-encoding gives the same bytes: every present field was read into its member.
  EXPECT_EQ(block_of(*back), block_of(units));
  EXPECT_EQ((*back)[0].bytes, "Hello");
  EXPECT_EQ((*back)[0].transform[4], 10.0f);
  EXPECT_EQ((*back)[0].style->pairs_b.size(), 2u);
  // The pointers are compared, not the contents: the encoder recognises a shared record by
  // identity, so two equal copies would be written inline twice.
  EXPECT_EQ((*back)[0].style.get(), (*back)[1].style.get());
  EXPECT_EQ((*back)[0].run_list.get(), (*back)[1].run_list.get());
  EXPECT_EQ((*back)[2].colour, 0xFF000000u);
  EXPECT_EQ((*back)[2].scale, 1.0f);
  EXPECT_FALSE((*back)[2].style);
}

TEST(PaintRead, FullPaintsWithAndWithoutUnits) {
  PaintOutput p = paint_of(7, busy_units());
  p.rects = std::vector<Rect16>{{1, 2, 3, 4}};
  std::string m;
  ASSERT_TRUE(encode_full_paint(p, kRoomy, m));
  std::string error;
  std::optional<PaintMessage> got = read_paint_message(m, nullptr, error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(got->kind, kFullPaint);
  EXPECT_EQ(got->number, 7u);
  EXPECT_EQ(got->frame_state, p.frame_state);
  EXPECT_TRUE(got->has_units);
  EXPECT_EQ(got->block, block_of(p.units));
  EXPECT_EQ(got->rects, p.rects);

  std::string empty;
  // With neither units nor rectangles the message ends at a has-units flag of 0, so the reader has
  // no block and no rectangle list to return.
  ASSERT_TRUE(encode_full_paint(paint_of(8, {}), kRoomy, empty));
  got = read_paint_message(empty, nullptr, error);
  ASSERT_TRUE(got) << error;
  EXPECT_FALSE(got->has_units);
  EXPECT_TRUE(got->block.empty());
  EXPECT_FALSE(got->rects);
}

TEST(PaintRead, ADeltaIsRebuiltFromItsBase) {
  std::vector<PaintUnit> first = busy_units();
  // Adds units 3 to 8 as copies of the all-default unit. The last rectangle value runs from 1 to
  // 6, which keeps them distinct, so a changed unit cannot be matched with a neighbour. Pushing an
  // element of the same vector is allowed even when it has to grow.
  for (int i = 0; i < 6; ++i) first.push_back(first[2]), first.back().rect_a = {9, 9, 9, static_cast<std::uint32_t>(i + 1)};
  std::vector<PaintUnit> second = first;
  // Only one unit in the middle differs, so the long stretches before and after it can be copied.
  second[4].colour = 0x12345678;
  std::string full1, full2;
  UnitRegion r1, r2;
  ASSERT_TRUE(encode_full_paint_for_delta(paint_of(1, first), kRoomy, full1, 1 << 20, r1));
  ASSERT_TRUE(encode_full_paint_for_delta(paint_of(2, second), kRoomy, full2, 1 << 20, r2));
  // The start offset counts from the beginning of the string and the length covers the unit block
  // alone, which is the part a delta rebuilds.
  const std::string region1 = full1.substr(r1.start, r1.length), region2 = full2.substr(r2.start, r2.length);
  const std::vector<std::uint32_t> b1 = diff_boundaries(r1.boundaries), b2 = diff_boundaries(r2.boundaries);
  // The base must carry the number that the delta names, and each region must be hashed with the
  // same boundaries that are passed along with it.
  const PaintBase base = build_paint_base(region1, b1, unit_hashes(region1, b1), 1);
  const std::vector<PaintRun> runs = diff_paint_units(base, region2, b2, unit_hashes(region2, b2));
  ASSERT_FALSE(runs.empty());
  // An empty optional, passed by pointer below, makes the delta say that there are no rectangles.
  const std::optional<std::vector<Rect16>> rects;
  std::string delta;
  ASSERT_TRUE(encode_paint_delta({2, paint_of(2, {}).frame_state, 1, runs, &rects}, kRoomy, delta));

  std::map<std::uint64_t, std::string> blocks{{1, region1}};
  // The lookup answers null for a number it does not hold, which the reader must report as an
  // unknown base.
  const PaintBlockLookup lookup = [&](std::uint64_t n) -> const std::string* {
    const auto it = blocks.find(n);
    return it == blocks.end() ? nullptr : &it->second;
  };
  std::string error;
  const std::optional<PaintMessage> got = read_paint_message(delta, lookup, error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(got->kind, kPaintDelta);
  EXPECT_EQ(got->base_number, 1u);
  EXPECT_EQ(got->block, region2);
  EXPECT_FALSE(got->rects);

  blocks.clear();
  EXPECT_FALSE(read_paint_message(delta, lookup, error));
  EXPECT_EQ(error, "a delta whose base paint is unknown");
  // The base is now found but is only 10 bytes long, so a copy run reaches past its end and must
  // be refused before any bytes are taken.
  blocks[1] = region1.substr(0, 10);
  EXPECT_FALSE(read_paint_message(delta, lookup, error));
  EXPECT_EQ(error, "a copy run outside its base");
}

TEST(PaintRead, EveryTruncationIsAnErrorNeverARead) {
  PaintOutput p = paint_of(3, busy_units());
  p.rects = std::vector<Rect16>{{1, 2, 3, 4}};
  std::string m;
  ASSERT_TRUE(encode_full_paint(p, kRoomy, m));
  // Stops one short of the full size, because the whole message is the one prefix that must be
  // accepted. Each shorter prefix has to fail and also give a reason.
  for (std::size_t n = 0; n < m.size(); ++n) {
    std::string error;
    EXPECT_FALSE(read_paint_message(std::string_view(m).substr(0, n), nullptr, error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  std::string error;
  EXPECT_FALSE(read_paint_message(m + "x", nullptr, error));
  EXPECT_EQ(error, "bytes after the paint message");
}

TEST(PaintRead, MalformedBlocksAndMessagesNameTheirFault) {
  const std::string block = block_of(busy_units());
  // Unit 0 starts at 6: kind, then the presence word.
  std::string unknown_bit = block;
  // The kind is one byte at 6 and the presence word fills 7 to 10, low byte first. Setting the top
  // byte to 1 raises bit 24, one past the highest bit in use.
  unknown_bit[10] = '\x01';
  // Unit 1 refers to the style record as number 1; make it 2.
  PaintUnit lone;
  lone.style = std::make_shared<StyleRecord>();
  std::string bad_ref = block_of({lone, lone});
  // The last four bytes of the block are that reference, low byte first, so size - 4 is the byte
  // to change.
  bad_ref[bad_ref.size() - 4] = 2;
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case blocks[] = {
      {"header", unhex("02 01 00 00 00 00"), "a unit block that does not start with 1, 1"},
      {"count past the bytes", unhex("01 01 02 00 00 00 00 00 00 00 00"), "unit 0: truncated unit block"},
      {"trailing byte", block + "z", "unit 3: bytes after the last unit"},
      {"unknown presence bit", unknown_bit, "unit 0: a unit with unknown presence bits"},
      {"forward reference", bad_ref, "unit 1: a reference to style record 2 of 1"},
      {"huge text", unhex("01 01 01 00 00 00 04 80 00 00 00 ff ff ff ff"), "unit 0: truncated unit bytes"},
      {"huge pair list", unhex("01 01 01 00 00 00 04 00 00 01 00 ff ff ff 7f"), "unit 0: truncated unit pairs"},
  };
  // The count is held against the bytes left before a unit is read: two units need at least 10
  // bytes and 5 follow, so the fault is put on unit 0 although that unit is whole. Huge lengths
  // must likewise fail against the bytes left. Trailing bytes are reported under the index after
  // the last unit.
  for (const Case& c : blocks) {
    std::string error;
    EXPECT_FALSE(read_unit_block(c.bytes, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  std::string full;
  ASSERT_TRUE(encode_full_paint(paint_of(1, {lone}), kRoomy, full));
  std::string flag2 = full;
  // The flag follows the kind and version bytes, the 8-byte number and the 23-byte frame state: 2
  // + 8 + 23 = 33.
  flag2[33] = 2;
  std::string rect_presence = full;
  // Without rectangles the message ends in 02 01 00, so its last byte is the presence byte.
  rect_presence[rect_presence.size() - 1] = 3;
  const std::string fs = testing::kFs0;
  const Case messages[] = {
      {"frame state message", unhex("41 01" + fs), "not a paint message"},
      {"version 2", unhex("40 02 01 00 00 00 00 00 00 00" + fs + "00"), "not a paint message"},
      {"has-units flag 2", flag2, "a has-units flag that is not 0 or 1"},
      {"rectangle presence 3", rect_presence, "a rectangle block presence byte that is not 0 or 1"},
      {"delta run form 2", unhex("49 01 02 00 00 00 00 00 00 00" + fs + "01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 02"),
       "a delta run that is neither a copy nor literal bytes"},
      {"delta short of its total",
       unhex("49 01 02 00 00 00 00 00 00 00" + fs + "01 00 00 00 00 00 00 00 05 00 00 00 01 00 00 00 01 01 00 00 00 01 "
             "03 00 00 00 02 01 00"),
       "delta runs shorter than their total"},
  };
  // A null lookup is enough here: both deltas name base 1, but each stops at its own fault without
  // a copy run that would need the base's bytes.
  for (const Case& c : messages) {
    std::string error;
    EXPECT_FALSE(read_paint_message(c.bytes, nullptr, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace wire
