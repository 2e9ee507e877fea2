// The client's reading of the paint messages: a full paint 0x40 or a paint
// delta 0x49 rebuilt against the unit block it refers to, and the unit block
// turned back into paint units. Every count is checked against the bytes that
// are left, so a malformed or truncated message gives an error text, never a
// read past its end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/message.h"
#include "wire/paint.h"

namespace wire {

struct PaintMessage {
  std::uint8_t kind = 0;  // kFullPaint or kPaintDelta
  std::uint64_t number = 0;
  FrameState frame_state;
  std::uint64_t base_number = 0;  // a delta's base; 0 for a full paint
  bool has_units = false;
  std::string block;  // the unit block, rebuilt for a delta; empty without units
  std::optional<std::vector<Rect16>> rects;
};

// The unit block of an earlier paint by its number, or null when it is unknown.
using PaintBlockLookup = std::function<const std::string*(std::uint64_t number)>;

// Reads one 0x40 or 0x49 message whole (trailing bytes are an error). A delta's
// copies are taken from the block that `base` gives for its base number.
std::optional<PaintMessage> read_paint_message(std::string_view m, const PaintBlockLookup& base, std::string& error);

// The units of a unit block (1, 1, the count, then each unit); shared style
// records and run lists come back shared between the units that refer to them.
std::optional<std::vector<PaintUnit>> read_unit_block(std::string_view block, std::string& error);

}  // namespace wire
