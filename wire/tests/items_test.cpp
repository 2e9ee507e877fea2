/*
 * Pins the byte layout of an item batch and the rules for what goes into one. The tests move from
 * a whole message to single presence bits, shared records, caps, items left out and lists split
 * over several messages. Helpers compare spaced hex, so a failure shows the bytes that differ. The
 * last two tests read the encoder's output back with read_item_batch, so they check that both
 * sides agree, not only the written bytes.
 */
#include "wire/items.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "wire/canvas_path.h"

#include "wire/le.h"
#include "wire/tests/hex.h"

namespace wire {
namespace {

using testing::hex;

constexpr const CapList& kRoomy = testing::kRoomyCaps;
// This bit is inverted: it is set while flag34 is false, so a default item already carries it and
// nearly every expected mask below includes it.
constexpr std::uint64_t kBit34 = std::uint64_t{1} << 34;

// The presence word is written as eight bytes, lowest first: bit 0 with bit 34 gives 01 00 00 00
// 04 00 00 00.
std::string presence_hex(std::uint64_t p) {
  std::string s;
  put_u64(s, p);
  return hex(s);
}

// The bytes of the items after the batch block's header.
std::string item_bytes(const std::vector<BatchItem>& items, const CapList& caps = kRoomy) {
  std::string out;
  EXPECT_TRUE(encode_item_batch(out, {0, 0, 0}, items, caps));
  // The first 24 bytes are 2 for kind and version, 12 for the three leading numbers, 4 for the
  // block length, 2 for the block's own start and 4 for the item count.
  return hex(out.substr(24));
}

TEST(ItemBatch, Layout) {
  BatchItem it;
  it.kind = 1;
  it.text = "ab";
  it.values = {1};
  std::string out;
  ASSERT_TRUE(encode_item_batch(out, {1, 2, 3}, {it}, kRoomy));
  // The length 1d is 29: 6 bytes of block start and count, then the item's 23, which are its kind,
  // 8 presence bytes, 4 + 2 for the text and 4 + 4 for the single value.
  EXPECT_EQ(hex(out),
            "47 01 01 00 00 00 02 00 00 00 03 00 00 00 1d 00 00 00 03 01 01 00 00 00 01 01 00 00 00 04 00 00 00"
            " 02 00 00 00 61 62 01 00 00 00 01 00 00 00");
}

TEST(ItemBatch, EachPresenceBitAlone) {
  struct Case {
    const char* name;
    std::function<void(BatchItem&)> set;
    std::uint64_t presence;
    const char* fields;
  };
  // Bit 0 covers text and values together, so setting one also writes the other's count of 0.
  // Under bit 2 the style byte is followed by a byte of its own bits: 1 for the four bytes, 2 for
  // the six values, 4 for the pairs. A float4 of 0.0 and four zero style bytes are still written,
  // because being set is what counts there, not being non-zero.
  const Case cases[] = {
      {"defaults", [](BatchItem&) {}, kBit34, ""},
      {"bit 0 text", [](BatchItem& i) { i.text = "ab"; }, 1 | kBit34, "02 00 00 00 61 62 00 00 00 00"},
      {"bit 0 values", [](BatchItem& i) { i.values = {5}; }, 1 | kBit34, "00 00 00 00 01 00 00 00 05 00 00 00"},
      {"bit 1", [](BatchItem& i) { i.flag1 = true; }, 2 | kBit34, ""},
      {"bit 2 byte", [](BatchItem& i) { i.style_byte = 7; }, 4 | kBit34, "07 00"},
      {"bit 2 four", [](BatchItem& i) { i.style_four = {1, 0, 0, 255}; }, 4 | kBit34, "00 01 01 00 00 ff"},
      {"bit 2 fourth byte 0", [](BatchItem& i) { i.style_four = {0, 0, 0, 0}; }, 4 | kBit34, "00 01 00 00 00 00"},
      {"bit 2 six", [](BatchItem& i) { i.style_six[5] = 3; }, 4 | kBit34,
       "00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00"},
      {"bit 2 pairs", [](BatchItem& i) { i.style_pairs = {{1, 2}}; }, 4 | kBit34,
       "00 04 01 00 00 00 01 00 00 00 02 00 00 00"},
      {"bit 3", [](BatchItem& i) { i.transform[5] = 5.0f; }, 8 | kBit34,
       "00 00 80 3f 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00 00 00 a0 40"},
      {"bit 4", [](BatchItem& i) { i.float4 = 0.0f; }, 1 << 4 | kBit34, "00 00 00 00"},
      {"bit 5", [](BatchItem& i) { i.value5 = 1; }, 1 << 5 | kBit34, "01 00 00 00"},
      {"bit 6", [](BatchItem& i) { i.value6 = 2; }, 1 << 6 | kBit34, "02 00 00 00"},
      {"bit 7", [](BatchItem& i) { i.float7 = 1.0f; }, 1 << 7 | kBit34, "00 00 80 3f"},
      {"bit 8", [](BatchItem& i) { i.list8 = {1}; }, 1 << 8 | kBit34, "01 00 00 00 01 00 00 00"},
      {"bit 9", [](BatchItem& i) { i.value9 = 2; }, 1 << 9 | kBit34, "02 00 00 00"},
      {"bit 10", [](BatchItem& i) { i.float10 = -0.0f; }, 1 << 10 | kBit34, "00 00 00 80"},
      {"bit 11", [](BatchItem& i) { i.byte11 = 9; }, 1 << 11 | kBit34, "09"},
      {"bit 12", [](BatchItem& i) { i.values12[0] = 1; }, 1 << 12 | kBit34, "01 00 00 00"},
      {"bit 15", [](BatchItem& i) { i.values12[3] = 1; }, 1 << 15 | kBit34, "01 00 00 00"},
      {"bit 16", [](BatchItem& i) { i.run_group = std::make_shared<RunGroup>(RunGroup{{{"x", {}, 4}}}); },
       1 << 16 | kBit34, "00 00 00 00 01 00 00 00 01 00 00 00 78 00 00 00 00 04"},
      {"bit 17", [](BatchItem& i) { i.value17 = 1; }, 1 << 17 | kBit34, "01 00 00 00"},
      {"bit 18", [](BatchItem& i) { i.bytes = "z"; }, 1 << 18 | kBit34, "01 00 00 00 7a"},
      {"bit 19", [](BatchItem& i) { i.value19 = 1; }, 1 << 19 | kBit34, "01 00 00 00"},
      {"bit 20", [](BatchItem& i) { i.value20 = 1; }, 1 << 20 | kBit34, "01 00 00 00"},
      {"bit 21", [](BatchItem& i) { i.float21 = 2.0f; }, 1 << 21 | kBit34, "00 00 00 40"},
      {"bit 22", [](BatchItem& i) { i.value22 = 1; }, 1 << 22 | kBit34, "01 00 00 00"},
      {"bit 23", [](BatchItem& i) { i.flag23 = true; }, 1 << 23 | kBit34, ""},
      {"bit 24", [](BatchItem& i) { i.values24[0] = 1; }, 1 << 24 | kBit34, "01 00 00 00"},
      {"bit 27", [](BatchItem& i) { i.values24[3] = 1; }, 1 << 27 | kBit34, "01 00 00 00"},
      {"bit 28", [](BatchItem& i) { i.float28 = 0.0f; }, 1 << 28 | kBit34, "00 00 00 00"},
      {"bit 29", [](BatchItem& i) { i.float29 = 1.0f; }, 1u << 29 | kBit34, "00 00 80 3f"},
      {"bit 30", [](BatchItem& i) { i.values30[0] = 1; }, 1u << 30 | kBit34, "01 00 00 00"},
      {"bit 33", [](BatchItem& i) { i.values30[3] = 1; }, std::uint64_t{1} << 33 | kBit34, "01 00 00 00"},
      {"bit 34 clear when the third flag is set", [](BatchItem& i) { i.flag34 = true; }, 0, ""},
      {"bit 35", [](BatchItem& i) { i.shared_bytes = std::make_shared<SharedBytes>(SharedBytes{"q"}); },
       std::uint64_t{1} << 35 | kBit34, "00 00 00 00 01 00 00 00 71"},
      {"bit 36", [](BatchItem& i) { i.value36 = 1; }, std::uint64_t{1} << 36 | kBit34, "01 00 00 00"},
      {"bit 37", [](BatchItem& i) { i.value37 = 1; }, std::uint64_t{1} << 37 | kBit34, "01 00 00 00"},
  };
  for (const Case& c : cases) {
    BatchItem it;
    it.kind = 2;
    c.set(it);
    std::string expected = "02 " + presence_hex(c.presence);
    // Cases without field bytes must not add a space, or the comparison with the hex text would
    // fail.
    if (*c.fields) expected += std::string(" ") + c.fields;
    EXPECT_EQ(item_bytes({it}), expected) << c.name;
  }
}

TEST(ItemBatch, SharedGroupsAndStringsByNumber) {
  auto g = std::make_shared<RunGroup>();
  // s1 and s2 hold equal bytes but are different objects, so they get the numbers 1 and 2; sharing
  // goes by identity.
  auto s1 = std::make_shared<SharedBytes>(SharedBytes{"a"});
  auto s2 = std::make_shared<SharedBytes>(SharedBytes{"a"});
  std::vector<BatchItem> items(3);
  for (auto& it : items) {
    // Setting the flag clears bit 34, which leaves only bits 16 and 35 in the mask.
    it.flag34 = true;
    it.run_group = g;
  }
  items[0].shared_bytes = s1;
  items[1].shared_bytes = s2;
  items[2].shared_bytes = s1;
  const std::string p = presence_hex(std::uint64_t{1} << 16 | std::uint64_t{1} << 35);
  // The group and the shared bytes have separate numbering. The first item writes 0 and an empty
  // group, then 0 and the string; the second refers to group 1 but writes its string inline; the
  // third needs only the two numbers, 1 and 1.
  EXPECT_EQ(item_bytes(items), "00 " + p + " 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 61 " +  // inline both
                                   "00 " + p + " 01 00 00 00 00 00 00 00 01 00 00 00 61 " +          // s2 is new
                                   "00 " + p + " 01 00 00 00 01 00 00 00");
}

TEST(ItemBatch, EachCapAtItsValueAndOnePast) {
  struct Case {
    const char* name;
    std::size_t index;
    std::uint64_t cap;
    // The argument is the size to build, called once with the cap and once with the cap plus one.
    std::function<std::vector<BatchItem>(std::uint64_t)> make;
  };
  // Turns a setter for a single item into a function that makes a batch holding just that item.
  auto one = [](std::function<void(BatchItem&, std::uint64_t)> f) {
    return [f](std::uint64_t n) {
      BatchItem it;
      f(it, n);
      return std::vector<BatchItem>{it};
    };
  };
  const std::vector<Case> cases = {
      {"items", kCapItems, 2, [](std::uint64_t n) { return std::vector<BatchItem>(n); }},
      {"text", kCapRunText, 3, one([](BatchItem& i, std::uint64_t n) { i.text.assign(n, 'a'); })},
      {"values", kCapRunValues, 2, one([](BatchItem& i, std::uint64_t n) { i.values.assign(n, 1); })},
      {"value list", kCapRunValues, 2, one([](BatchItem& i, std::uint64_t n) { i.list8.assign(n, 1); })},
      {"style pairs", kCapPairs, 1, one([](BatchItem& i, std::uint64_t n) { i.style_pairs.assign(n, {}); })},
      {"run group", kCapRunGroup, 2,
       one([](BatchItem& i, std::uint64_t n) {
         i.run_group = std::make_shared<RunGroup>(RunGroup{std::vector<RunGroupEntry>(n)});
       })},
      {"run group text", kCapRunText, 2,
       one([](BatchItem& i, std::uint64_t n) {
         i.run_group = std::make_shared<RunGroup>(RunGroup{{{std::string(n, 'g'), {}, 0}}});
       })},
      {"own bytes", kCapOwnBytes, 3, one([](BatchItem& i, std::uint64_t n) { i.bytes.assign(n, 'b'); })},
      {"shared bytes", kCapSharedBytes, 3,
       one([](BatchItem& i, std::uint64_t n) {
         i.shared_bytes = std::make_shared<SharedBytes>(SharedBytes{std::string(n, 's')});
       })},
      // One item with a k-byte string: 24 + 9 + 4 + k bytes.
      {"message bytes", kCapMaxMessageBytes, 60,
       one([](BatchItem& i, std::uint64_t n) { i.bytes.assign(n - 37, 'm'); })},
  };
  for (const Case& c : cases) {
    CapList caps = kRoomy;
    // Only the cap under test is lowered; the others stay roomy so that they cannot cause the
    // refusal.
    caps[c.index] = c.cap;
    // The text already in the string has two uses. A refused call must leave exactly these three
    // bytes, and in the message bytes case the string ends at 63 bytes under a cap of 60, which
    // shows that only the appended message is counted.
    std::string out = "pre";
    EXPECT_TRUE(encode_item_batch(out, {0, 0, 0}, c.make(c.cap), caps)) << c.name;
    out = "pre";
    EXPECT_FALSE(encode_item_batch(out, {0, 0, 0}, c.make(c.cap + 1), caps)) << c.name;
    EXPECT_EQ(out, "pre") << c.name;
  }
}

// An item holding a number that is not finite, in any field that carries
// one, is left out; the count written is that of the items written.
TEST(ItemBatch, ItemsWithANumberThatIsNotFiniteAreLeftOut) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::uint32_t nan_bits = 0x7FC00000u;
  std::string bad_path;
  // The path has one command and the coordinates 1 and infinity. Its encoding is used below as
  // plain bytes and as run group text, so the finiteness check has to look inside such strings.
  encode_canvas_path(bad_path, CanvasPath{{0}, {1, inf}}, 16, 16);
  // Each entry spoils one field of an otherwise default item, so a field that the check overlooks
  // fails on its own.
  const std::vector<std::function<void(BatchItem&)>> spoil = {
      [&](BatchItem& i) { i.transform[4] = inf; },
      [&](BatchItem& i) { i.float4 = -inf; },
      [&](BatchItem& i) { i.float28 = std::numeric_limits<float>::quiet_NaN(); },
      [&](BatchItem& i) { i.style_six[2] = nan_bits; },
      [&](BatchItem& i) { i.style_pairs = {{nan_bits, 1}}; },
      [&](BatchItem& i) { i.list8 = {0, nan_bits}; },
      [&](BatchItem& i) { i.values12[3] = nan_bits; },
      [&](BatchItem& i) { i.value20 = nan_bits; },
      [&](BatchItem& i) { i.values24[3] = nan_bits; },
      [&](BatchItem& i) { i.values30[0] = nan_bits; },
      [&](BatchItem& i) { i.bytes = bad_path; },
      [&](BatchItem& i) { i.run_group = std::make_shared<RunGroup>(RunGroup{{{bad_path, {}, 0}}}); },
  };
  BatchItem kept;
  kept.kind = 3;
  // The same bits in values12[3] spoil an item above: entries of one array are not all treated
  // alike.
  kept.values12[0] = nan_bits;  // a colour, not a number: passes as it is
  kept.value17 = nan_bits;      // a font id
  std::vector<BatchItem> items = {kept};
  for (const auto& f : spoil) {
    BatchItem it;
    f(it);
    EXPECT_FALSE(batch_item_finite(it));
    items.push_back(it);
  }
  // A good item after the spoilt ones shows that encoding goes on past them. Of the 14 items
  // given, the 2 kept ones must come back.
  items.push_back(kept);
  std::string out;
  ASSERT_TRUE(encode_item_batch(out, {1, 2, 3}, items, kRoomy));
  std::string error;
  const auto read = read_item_batch(out, error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->items.size(), 2u);
  EXPECT_EQ(read->items[1].value17, nan_bits);
}

// A list past the item cap or the message cap is split into messages that
// each read whole; an item too long for any message is skipped over.
TEST(ItemBatch, PartsSplitAListInOrder) {
  CapList caps = kRoomy;
  caps[kCapItems] = 3;
  caps[kCapMaxMessageBytes] = 100;
  std::vector<BatchItem> items(8);
  // Numbering from 1 gives each item its own mark, so the values read back show both order and
  // losses.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].value9 = static_cast<std::uint32_t>(i + 1);
  // With its text this item takes 121 bytes, and the message header adds 24, against a cap of 100.
  // A plain item takes 13, so three of them make 63 bytes and the item cap is what ends their
  // message.
  items[5].text.assign(100, 't');  // fits no message
  std::vector<std::uint32_t> seen;
  std::size_t at = 0, messages = 0, skipped = 0;
  while (at < items.size()) {
    std::string out;
    const ItemBatchPart part = encode_item_batch_part(out, {0, 0, 0}, items, at, caps);
    // A part that makes no progress leaves next at the start index. The caller must then step over
    // that item itself, or this loop would not end.
    if (part.next == at) {
      EXPECT_TRUE(out.empty());
      ++skipped;
      ++at;
      continue;
    }
    EXPECT_LE(out.size(), 100u);
    std::string error;
    const auto read = read_item_batch(out, error);
    ASSERT_TRUE(read) << error;
    // The count returned as written has to equal what a reader finds, since the message carries
    // its own item count.
    EXPECT_EQ(read->items.size(), part.written);
    for (const BatchItem& it : read->items) seen.push_back(it.value9);
    ++messages;
    at = part.next;
  }
  // Value 6 is missing because its item was skipped. The rest arrive in order, for example as 1 to
  // 3, then 4 and 5, then 7 and 8, which makes three messages.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 7, 8}));
  EXPECT_EQ(skipped, 1u);
  EXPECT_GE(messages, 3u);
}

}  // namespace
}  // namespace wire
