// Text rows and the caret from a point: one row per laid-out run of text,
// rebuilt when the layout changes, with prefix widths measured on demand,
// and the text position nearest to a point through the rows' transforms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"
#include "events/input_services.h"
#include "events/input_state.h"

namespace events {

// One piece of text as the run collector appends it.
struct TextPiece {
  std::string text;
  cstd::KeyedMap<std::string, std::string> attributes;
  std::uint64_t start = 0;  // within the owner's text
  std::int64_t owner = 0;
  float x = 0, y = 0;
  RowTransform transform;
  std::uint64_t style = 0;
  bool flag = false;
  bool no_position = true;
  std::uint8_t trailing = 0;
};
// Maps keyed by what the widget chooses (node ids, row positions) hash with
// keys drawn from the process's seeded source, so no chosen set of keys can
// pile into one bucket.
using OwnerCounters = std::unordered_map<std::int64_t, std::uint64_t, cstd::KeyedHash>;
using RowsByY = std::unordered_map<std::int64_t, std::vector<std::size_t>, cstd::KeyedHash>;

// Appends a non-empty piece at its owner's running offset.
void append_text_piece(OwnerCounters&, std::vector<TextPiece>&, std::int64_t owner, std::uint64_t style,
                       std::string text, std::optional<std::array<float, 2>> position, bool flag);

// The rows of the laid-out document, in the walk's order.
std::vector<TextRow> collect_text_rows(InputServices&);
// The stamp the rows were built for (all 0 without a layout).
RowStamp layout_row_stamp(InputServices&);
void refresh_text_rows(EventsState&, InputServices&);
float text_row_prefix_width(std::vector<TextRow>& rows, std::size_t index, InputServices&, std::uint64_t n);
std::optional<TextPosition> caret_at_point(std::vector<TextRow>& rows, InputServices&, double x, double y);

}  // namespace events
