// The renderer link's message layout: kinds, the link's limits, the text
// field, the frame state, pair lists and rectangle blocks.
//
// A message is a kind byte, a version byte (1) and the kind's fields back to
// back, little-endian, with no padding. No encoder here ever cuts a message: a
// message that would pass a limit is not produced, and the output is rolled
// back to where the message began.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

inline constexpr std::uint8_t kLinkVersion = 1;

// Kinds in use on the link.
enum MessageKind : std::uint8_t {
  kAnswerRequest = 0x20,   // answer to 0x60
  kAnswerTextWidth = 0x21,
  kAnswerImage = 0x22,
  kAnswerCanvasPixels = 0x23,
  kAnswerMeasure = 0x24,   // answer to 0x64
  kFullPaint = 0x40,
  kFrameStateMessage = 0x41,
  kEventBatch = 0x42,
  kPointerState = 0x43,
  kSelectionText = 0x44,
  kClaimAnswer = 0x45,
  kIdMessage = 0x46,
  kItemBatch = 0x47,
  kSecondIdMessage = 0x48,
  kPaintDelta = 0x49,
  kRequest = 0x60,               // open a font
  kTextWidthRequest = 0x61,
  kImageRequest = 0x62,
  kCanvasPixelsRequest = 0x63,
  kMeasureRequest = 0x64,
};

// The kind of an incoming message: its kind byte when it has at least two
// bytes, version 1 and a kind in 1-8, 32-36, 64-73 or 96-100; otherwise 0.
std::uint8_t message_kind(std::string_view message);

// The link's eighteen limits, by index (the renderer end's caps).
using CapList = std::array<std::uint64_t, 18>;
inline constexpr std::size_t kCapUnits = 0;          // units in a full paint; runs in a delta, plus one
inline constexpr std::size_t kCapItems = 1;          // items in an item batch
inline constexpr std::size_t kCapRunText = 2;        // text run text; style record byte string
inline constexpr std::size_t kCapRunValues = 3;      // text run values; style record value lists
inline constexpr std::size_t kCapPairs = 4;          // pairs in any pair list
inline constexpr std::size_t kCapRunList = 5;        // entries in a run list
inline constexpr std::size_t kCapRunGroup = 6;       // entries in a shared run group
inline constexpr std::size_t kCapOwnBytes = 7;       // a unit's or an item's own byte string
inline constexpr std::size_t kCapSharedBytes = 8;    // an item's shared byte string
inline constexpr std::size_t kCapRects = 9;          // rectangles in a rectangle block
inline constexpr std::size_t kCapMaxMessageBytes = 10;
inline constexpr std::size_t kCapMaxTextBytes = 11;
inline constexpr std::size_t kCapMaxEvents = 13;
inline constexpr std::size_t kCapMaxMeasureItems = 14;
inline constexpr std::size_t kCapMaxMeasureTextBytes = 15;
inline constexpr std::size_t kCapPaintBytes = 16;    // the whole paint message
inline constexpr std::size_t kCapPaintRegion = 17;   // a paint base region; delta runs and totals

// Where a message is being built: the output, the offset its first byte has in
// it, and the most bytes the whole message may take.
struct MessageWriter {
  std::string* out;
  std::size_t start;
  std::uint64_t room;

  std::uint64_t used() const { return out->size() - start; }
  // Whether n more bytes still fit the message.
  bool fits(std::uint64_t n) const { return used() <= room && n <= room - used(); }
  void roll_back() const { out->resize(start); }
};

// Appends a text field (32-bit length, then the bytes) when the bytes are at
// most text_cap and the field fits the writer's room; otherwise appends nothing.
bool encode_text_field(const MessageWriter& w, std::string_view bytes, std::uint64_t text_cap);

// The frame state that tells the client when to drive the next frame. Two
// states are equal when every field is, floats by bit pattern.
struct FrameState {
  double width = 0;
  double delay = 0;         // next-wake delay, seconds; +infinity for none
  std::int32_t height = 0;  // whole pixels
  std::uint8_t first_byte = 0;
  std::uint8_t frame_wanted = 0;
  std::uint8_t second_byte = 0;

  friend bool operator==(const FrameState& a, const FrameState& b);
};
inline constexpr std::size_t kFrameStateBytes = 23;

// Appends the 23 bytes in wire order: width, height, first byte, frame-wanted,
// delay, second byte.
void encode_frame_state(std::string& out, const FrameState& state);

using U32Pair = std::pair<std::uint32_t, std::uint32_t>;
// A rectangle: four 4-byte values in their stored order.
using Rect16 = std::array<std::uint32_t, 4>;

// Appends a value list (count, then 4-byte values) when it holds at most value_cap values.
bool encode_value_list(std::string& out, const std::vector<std::uint32_t>& values, std::uint64_t value_cap);

// Appends a pair list (count, then the pairs) when it holds at most pair_cap pairs.
bool encode_pair_list(std::string& out, const std::vector<U32Pair>& pairs, std::uint64_t pair_cap);

// Appends a rectangle block: 2, 1, a presence byte, and when a list is given
// its count (at most rect_cap) and rectangles. Nothing is appended on failure.
bool encode_rect_block(const std::optional<std::vector<Rect16>>& rects, std::uint64_t rect_cap,
                       std::string& out);

}  // namespace wire
