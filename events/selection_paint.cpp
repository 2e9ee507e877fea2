/*
 * Links the text items of a display list to the text rows of the layout and draws the selection
 * over them. One pass over the list tracks the nested layer transforms, finds the row for each
 * text item by position, and stores the transform and layer on that row. Rows inside the selection
 * also yield a highlight rectangle, and a second pass merges these into the list. The transforms
 * are recorded even when there is nothing to highlight.
 */
#include "events/selection_paint.h"

#include <algorithm>
#include <cmath>

#include "css/color.h"
#include "events/text_rows.h"
#include "folia/widget/item_queries.h"

namespace events {
namespace {

constexpr float kMatchTolerance = 0.05f;
// Keeps the floored value well inside the 64-bit range, so the cast in y_key is defined for huge
// coordinates.
constexpr double kKeyLimit = 1e9;
constexpr std::string_view kLinkColour = "--qm-theme-link-color";

// floor(y) within the key range; 0 for a y that is not finite.
std::int64_t y_key(double y) {
  if (!std::isfinite(y)) return 0;
  return static_cast<std::int64_t>(std::floor(std::clamp(y, -kKeyLimit, kKeyLimit)));
}

// Position counts from the start of the row, not of the node. The default comparison looks at the
// row first, so endpoints sort in row order.
struct Endpoint {
  std::size_t row = 0;
  std::uint64_t position = 0;
  auto operator<=>(const Endpoint&) const = default;
};

std::optional<Endpoint> locate(const std::vector<TextRow>& rows, const TextPosition& p) {
  // An offset on the border of two rows belongs to the row that starts there. With "abc" at 0 and
  // "def" at 3, offset 3 is row 1 position 0. Offset 6 starts no row, so the end of the last
  // matching row is used, row 1 position 3.
  std::optional<std::size_t> at_end;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TextRow& r = rows[i];
    if (r.node_id != p.node || r.line_break) continue;
    if (r.start <= p.offset && p.offset < r.start + r.text.size()) return Endpoint{i, p.offset - r.start};
    if (p.offset == r.start + r.text.size()) at_end = i;
  }
  if (at_end) return Endpoint{*at_end, p.offset - rows[*at_end].start};
  return std::nullopt;
}

// The result applies q first and then p. A shift by 10 as p and a scale by 2 as q take x 3 to 16.
folia::Affine multiply(const folia::Affine& p, const folia::Affine& q) {
  return {p[0] * q[0] + p[2] * q[1], p[1] * q[0] + p[3] * q[1], p[0] * q[2] + p[2] * q[3],
          p[1] * q[2] + p[3] * q[3], p[0] * q[4] + p[2] * q[5] + p[4], p[1] * q[4] + p[3] * q[5] + p[5]};
}

std::array<std::uint64_t, 2> selectable_stamp(InputServices& services) {
  const RowStamp s = layout_row_stamp(services);
  return {s[0], s[1]};
}

}  // namespace

void paint_selection(InputState& input, InputServices& services,
                     std::span<const std::pair<std::string, std::string>> root_vars, folia::DisplayList& list,
                     std::uint64_t layer, bool highlight) {
  EventsState& events = input.events;
  const std::array<std::uint64_t, 2> stamp = selectable_stamp(services);
  // The layout tree is visited again only when the stamp changes, and the answer is kept in
  // between.
  if (!events.selectable_stamp || *events.selectable_stamp != stamp) {
    events.selectable_stamp = stamp;
    const document::WidgetDocument* wd = services.layout();
    events.selectable = wd != nullptr && wd->document && folia::layout_tree_visit(&*wd->document);
  }
  if (!events.selectable) return;
  refresh_text_rows(events, services);
  std::vector<TextRow>& rows = events.rows;
  RowsByY index;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].selectable && !rows[i].line_break) index[y_key(rows[i].y)].push_back(i);
  if (index.empty()) return;

  std::optional<Endpoint> first, last;
  if (!(events.anchor == events.focus) && !rows.empty()) {
    first = locate(rows, events.anchor);
    last = locate(rows, events.focus);
    // If either end has no row any more, both are dropped and nothing is highlighted. A selection
    // made backwards is swapped so that first comes before last.
    if (!first || !last) {
      first.reset();
      last.reset();
    } else if (*last < *first) {
      std::swap(first, last);
    }
  }
  const bool drawing = highlight && first.has_value();
  std::array<std::uint8_t, 4> colour{51, 144, 236, 255};
  if (drawing) {
    for (const auto& [name, value] : root_vars) {
      std::uint32_t packed = 0;
      // The lowest byte of the packed colour is red. The last entry that parses wins, and a value
      // that does not parse leaves the colour as it was.
      if (name == kLinkColour && css::parse_color(value, packed)) {
        colour = {static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                  static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
      }
    }
    // Scales the alpha of the colour, so 200 becomes 60.
    colour[3] = static_cast<std::uint8_t>(std::round(colour[3] * 0.3));
  }

  std::vector<folia::Affine> stack{{1, 0, 0, 1, 0, 0}};
  std::vector<bool> matched(rows.size(), false);
  std::vector<std::pair<std::size_t, folia::PaintItem>> made;  // keyed by the 1-based item position
  for (std::size_t k = 0; k < list.size(); ++k) {
    const folia::PaintItem& item = list[k];
    if (item.kind == folia::PaintKind::kLayerBegin) {
      stack.push_back(multiply(stack.back(), item.transform));
      continue;
    }
    if (item.kind == folia::PaintKind::kLayerEnd) {
      // The identity at the bottom is never popped, so stack.back() stays valid even with a
      // surplus layer end.
      if (stack.size() >= 2) stack.pop_back();
      continue;
    }
    if (item.kind != folia::PaintKind::kText) continue;
    const float x = item.rect[0], y = item.rect[1];
    const double lower_y = static_cast<double>(y) - kMatchTolerance, upper_y = static_cast<double>(y) + kMatchTolerance;
    // The tolerance can cross a whole number, so neighbouring keys are searched. For y 20.02 the
    // keys are 19 and 20, which finds a row at 19.98. A y that is not finite matches no row.
    const std::int64_t lower = std::isfinite(lower_y) ? y_key(lower_y) : 0;
    std::int64_t upper = 0;
    if (std::isfinite(upper_y)) {
      upper = y_key(upper_y);
    } else if (lower > 0) {
      continue;
    }
    std::optional<std::size_t> hit;
    for (std::int64_t key = lower; key <= upper && !hit; ++key) {
      const auto it = index.find(key);
      if (it == index.end()) continue;
      for (std::size_t i : it->second) {
        if (std::fabs(rows[i].x - x) < kMatchTolerance && std::fabs(rows[i].y - y) < kMatchTolerance) {
          hit = i;
          break;
        }
      }
    }
    // A row takes the first text item that matches it. A second item at the same place changes
    // nothing.
    if (!hit || matched[*hit]) continue;
    matched[*hit] = true;
    TextRow& row = rows[*hit];
    const folia::Affine& top = stack.back();
    row.transform = {top[0], top[1], top[2], top[3], top[4], top[5]};
    row.layer = layer;
    row.painted = true;
    if (!drawing || *hit < first->row || *hit > last->row) continue;
    // Only the first and last rows are cut. From row 2 position 4 to row 4 position 1, row 2 is
    // covered from 4 on, row 3 fully, and row 4 up to 1.
    const std::uint64_t from = *hit == first->row ? first->position : 0;
    const std::uint64_t to = *hit == last->row ? last->position : row.text.size();
    if (from >= to) continue;
    const float x0 = text_row_prefix_width(rows, *hit, services, from);
    const float x1 = text_row_prefix_width(rows, *hit, services, to);
    // Written as a negation so that a NaN width is skipped too.
    if (!(x0 < x1)) continue;
    folia::PaintItem h;
    h.kind = folia::PaintKind::kFillRect;
    h.rect = {row.x + x0, row.y, x1 - x0, row.height};
    h.color = colour;
    // The key k + 1 puts the rectangle right after its text and inside the same layer, so it gets
    // the same transform.
    made.emplace_back(k + 1, std::move(h));
  }
  if (made.empty()) return;
  // Keys rise with k, so one pass is enough. A text at index 2 has key 3 and its rectangle goes in
  // before item 3. A key equal to the list size is added after the loop.
  folia::DisplayList merged;
  merged.reserve(list.size() + made.size());
  std::size_t next = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    while (next < made.size() && made[next].first == k) merged.push_back(std::move(made[next++].second));
    merged.push_back(std::move(list[k]));
  }
  while (next < made.size()) merged.push_back(std::move(made[next++].second));
  list = std::move(merged);
}

}  // namespace events
