// The paint messages: full paint 0x40 with its unit block, and the paint
// delta 0x49 that rebuilds a unit region from literal bytes and copies of the
// previous one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wire/message.h"

namespace wire {

// A style record that units share; its identity (the pointer) decides sharing.
// Fields are named by their presence bit; each is written only when it differs
// from its default.
struct StyleRecord {
  std::string bytes;                       // bit 0, at most cap 2 bytes
  std::vector<std::uint32_t> values_a;     // bit 1, at most cap 3 values
  bool flag2 = false;                      // bit 2
  bool flag3 = false;                      // bit 3
  std::uint32_t colour_a = 0xFF000000u;    // bit 4
  std::array<std::uint32_t, 8> values{};   // bits 5 to 12
  std::vector<U32Pair> pairs_a;            // bit 13
  bool flag14 = false;                     // bit 14
  std::uint32_t colour_b = 0xFF000000u;    // bit 15
  float float16 = 1.0f;                    // bit 16
  std::uint32_t value17 = 0;               // bit 17
  std::uint32_t value18 = 0;               // bit 18
  float float19 = 4.0f;                    // bit 19
  std::vector<std::uint32_t> values_b;     // bit 20
  std::uint32_t value21 = 0;               // bit 21
  std::uint32_t value22 = 0;               // bit 22
  std::array<std::uint32_t, 7> seven{};    // bit 23, when any is non-zero
  std::vector<U32Pair> pairs_b;            // bit 24
};

struct RunListEntry {
  std::uint8_t kind = 0;
  std::array<std::uint32_t, 4> values{};
};

// A run list that units share by identity; at most cap 5 entries.
struct RunList {
  std::vector<RunListEntry> entries;
};

inline constexpr std::array<float, 6> kIdentityTransform = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// One drawing unit of a full paint; fields named by their presence bit.
struct PaintUnit {
  std::uint8_t kind = 0;
  Rect16 rect_a{};                          // bit 0, when any value is non-zero
  std::array<std::uint32_t, 8> rects_b{};   // bit 1, two rectangles
  Rect16 rect_c{};                          // bit 2
  bool flag_a = false;                      // bit 3
  std::uint32_t colour = 0xFF000000u;       // bit 4
  std::uint32_t value5 = 0;                 // bit 5
  std::uint32_t value6 = 0;                 // bit 6
  std::string bytes;                        // bit 7, at most cap 7 bytes
  std::array<std::uint32_t, 8> values{};    // bits 8 to 15, one bit each
  std::vector<U32Pair> pairs;               // bit 16, at most cap 4 pairs
  std::shared_ptr<const StyleRecord> style; // bit 17
  std::shared_ptr<const RunList> run_list;  // bit 18
  float scale = 1.0f;                       // bit 19
  std::array<float, 6> transform = kIdentityTransform;  // bit 20
  bool flag_b = false;                      // bit 21
  bool flag_c = false;                      // bit 22
  std::uint64_t value23 = 0;                // bit 23
};

// What a drawn frame produced. The flush writes the frame state before encoding.
struct PaintOutput {
  std::uint64_t number = 0;
  std::vector<PaintUnit> units;
  std::optional<std::vector<Rect16>> rects;
  bool delta_eligible = false;
  FrameState frame_state;
};

// Appends the unit block: 1, 1, the unit count (at most cap 0), then each unit.
// A unit with a coordinate, size, transform or path number that is not finite
// (it or its style or run list) is left out and counted; the count written is
// that of the units written.
// With a boundary list, also records the offset from the block's first byte
// before each unit and after the last (N + 1 offsets); once an offset passes
// boundary_limit the list is emptied and no more are kept. The writer's room
// bounds the whole message. Nothing is appended on failure.
// With left_out, a unit past the unit count cap, a field cap or the room is
// left out and counted there instead of failing the block.
bool encode_unit_block(const MessageWriter& w, const CapList& caps, const std::vector<PaintUnit>& units,
                       std::vector<std::uint32_t>* boundaries, std::uint64_t boundary_limit,
                       std::uint64_t* left_out = nullptr);

// Whether every number the unit (and its style and run list) carries is finite.
bool paint_unit_finite(const PaintUnit& u);

// The units left out for a number that is not finite since the process began.
std::uint64_t non_finite_units_dropped();

// Appends a 0x40 message within caps 10 and 16. Nothing is appended on failure.
// With left_out, units that cannot fit are left out and counted there (see
// encode_unit_block), so only the fixed fields and the rectangles can fail.
bool encode_full_paint(const PaintOutput& paint, const CapList& caps, std::string& out,
                       std::uint64_t* left_out = nullptr);

// Where the unit block of a full paint lies, and its unit boundaries (empty
// when they were not kept).
struct UnitRegion {
  std::vector<std::uint32_t> boundaries;
  std::size_t start = 0;
  std::size_t length = 0;
};

// As encode_full_paint, also reporting the unit region and its boundaries.
bool encode_full_paint_for_delta(const PaintOutput& paint, const CapList& caps, std::string& out,
                                 std::uint64_t boundary_limit, UnitRegion& region,
                                 std::uint64_t* left_out = nullptr);

// One run of a paint delta: literal bytes, or a copy of length bytes at offset
// of the base's unit region.
struct PaintRun {
  bool copy = false;
  std::string literal;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct PaintDelta {
  std::uint64_t number = 0;
  FrameState frame_state;
  std::uint64_t base_number = 0;
  std::span<const PaintRun> runs;
  const std::optional<std::vector<Rect16>>* rects = nullptr;  // none when null
};

// Appends a 0x49 message within the caps. Nothing is appended on failure.
bool encode_paint_delta(const PaintDelta& delta, const CapList& caps, std::string& out);

}  // namespace wire
