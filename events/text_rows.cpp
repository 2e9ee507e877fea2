/*
 * Turns the laid-out document's text runs into rows and maps a point to a byte position in a
 * node's text. refresh_text_rows compares a layout stamp and, when it differs, collects the rows
 * anew, carrying paint state and measured widths over from rows that match. caret_at_point picks
 * the nearest row through its transform, then searches prefix widths that text_row_prefix_width
 * measures and caches in the row, which is why both take the rows as mutable. It does not refresh
 * them itself, so a caller wanting current rows refreshes first.
 */
#include "events/text_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "folia/widget/item_queries.h"

namespace events {
namespace {

// In bytes. caret_at_point tests the same limit as text_row_prefix_width, so its search runs on
// measured widths and not on proportional estimates.
constexpr std::size_t kMeasuredTextLimit = 4096;

// UTF-8 bytes that continue a character; a caret offset must not point at one.
bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

void append_text_piece(OwnerCounters& counters, std::vector<TextPiece>& pieces, std::int64_t owner,
                       std::uint64_t style, std::string text, std::optional<std::array<float, 2>> position,
                       bool flag) {
  // Leaves without creating a counter; collect_text_rows notices the skipped piece by the
  // unchanged size of `pieces`.
  if (text.empty()) return;
  std::uint64_t& counter = counters[owner];
  TextPiece piece;
  piece.start = counter;
  // Must precede the move of `text`. Pieces "ab" and "cde" of one owner start at 0 and 2 and leave
  // the counter at 5.
  counter += text.size();
  piece.text = std::move(text);
  piece.owner = owner;
  if (position) {
    piece.x = (*position)[0];
    piece.y = (*position)[1];
  }
  piece.no_position = !position;
  piece.style = style;
  piece.flag = flag;
  pieces.push_back(std::move(piece));
}

std::vector<TextRow> collect_text_rows(InputServices& services) {
  std::vector<TextRow> rows;
  document::WidgetDocument* wd = services.layout();
  if (wd == nullptr || !wd->document) return rows;
  OwnerCounters counters;
  std::vector<TextPiece> pieces;
  // Position and size are part of the key, so the same word laid out twice in one node still gives
  // two rows.
  std::set<std::tuple<std::int64_t, float, float, float, float, std::string>> seen;
  folia::document_text_runs(&*wd->document, wd->handle, [&](const folia::TextRunPiece& run) {
    // The walk may hand the same run twice; an equal one is kept once.
    if (!seen.emplace(run.node, run.rect.x, run.rect.y, run.rect.width, run.rect.height, std::string(run.text)).second)
      return;
    const bool line_break = run.font == 0 && run.text == "\n";
    const std::size_t before = pieces.size();
    append_text_piece(counters, pieces, run.node, run.font, std::string(run.text),
                      std::array<float, 2>{run.rect.x, run.rect.y}, run.selectable);
    // Without this, back() would describe an earlier run, or read an empty vector.
    if (pieces.size() == before) return;
    const TextPiece& p = pieces.back();
    TextRow row;
    row.text = p.text;
    row.node_id = p.owner;
    row.start = p.start;
    row.x = run.rect.x;
    row.y = run.rect.y;
    row.width = run.rect.width;
    row.height = run.rect.height;
    row.font = p.style;
    row.block = static_cast<std::int32_t>(run.counter);
    row.selectable = p.flag;
    row.line_break = line_break;
    rows.push_back(std::move(row));
  });
  return rows;
}

RowStamp layout_row_stamp(InputServices& services) {
  const document::WidgetDocument* wd = services.layout();
  if (wd == nullptr || !wd->document) return {0, 0, 0, 0};
  return {wd->current_document, wd->document->layout_serial, wd->document->render_tree_builds, wd->document->revision};
}

void refresh_text_rows(EventsState& events, InputServices& services) {
  const RowStamp stamp = layout_row_stamp(services);
  // The stamp is unset before the first refresh, so that one builds the rows even when there is no
  // layout.
  if (events.rows_stamp && *events.rows_stamp == stamp) return;
  events.rows_stamp = stamp;
  std::vector<TextRow> old = std::move(events.rows);
  events.rows = collect_text_rows(services);
  // Rows are paired by index, so a different count drops all carried state.
  if (events.rows.size() != old.size()) return;
  for (std::size_t i = 0; i < old.size(); ++i) {
    TextRow& n = events.rows[i];
    TextRow& o = old[i];
    // y and height are left out, so a row that only moved down keeps its state. Font and text must
    // match, or the cached widths would belong to other glyphs.
    if (n.node_id == o.node_id && n.start == o.start && n.font == o.font && n.text == o.text && n.width == o.width &&
        n.x == o.x) {
      n.transform = o.transform;
      n.layer = o.layer;
      n.painted = o.painted;
      n.width_cache = std::move(o.width_cache);
    }
  }
}

float text_row_prefix_width(std::vector<TextRow>& rows, std::size_t index, InputServices& services, std::uint64_t n) {
  if (index >= rows.size()) std::abort();
  TextRow& row = rows[index];
  if (n == 0 || row.line_break) return 0;
  if (n >= row.text.size()) return row.width;
  // 2,048 bytes into a row of 8,192 bytes and width 800 gives 200.
  if (row.text.size() > kMeasuredTextLimit)
    return row.width * static_cast<float>(n) / static_cast<float>(row.text.size());
  if (const auto it = row.width_cache.find(n); it != row.width_cache.end()) return it->second;
  std::string_view prefix = std::string_view(row.text).substr(0, n);
  prefix = prefix.substr(0, prefix.find('\0'));
  const float w = services.text_width(prefix, row.font);
  row.width_cache.emplace(n, w);
  return w;
}

std::optional<TextPosition> caret_at_point(std::vector<TextRow>& rows, InputServices& services, double x, double y) {
  const double now_s = services.now_ms() / 1000;
  // Asks for each layer's transform once per call; an absent one is remembered too, and its rows
  // are skipped.
  std::map<std::uint64_t, std::optional<folia::Matrix2D>> layers;
  std::optional<std::size_t> best;
  double best_dv = 0, best_dh = 0, best_lx = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TextRow& row = rows[i];
    if (row.line_break) continue;
    const folia::Matrix2D own{row.transform.a, row.transform.b, row.transform.c,
                              row.transform.d, row.transform.e, row.transform.f};
    folia::Matrix2D t;
    if (row.painted && row.layer != 0) {
      auto it = layers.find(row.layer);
      if (it == layers.end()) it = layers.emplace(row.layer, services.layer_transform_at(row.layer, now_s)).first;
      if (!it->second) continue;
      t = folia::matrix_multiply(*it->second, own);
    } else if (row.painted) {
      t = own;
    }
    double lx = x, ly = y;
    if (!(t == folia::Matrix2D{})) {
      // Takes the point back into the row's own space; a matrix with no inverse skips the row.
      // With a = d = 2, b = c = 0, e = 10 and f = 0, point (30, 8) becomes (10, 4).
      const double det = t.a * t.d - t.b * t.c;
      if (det == 0 || !std::isfinite(det)) continue;
      lx = (t.d * (x - t.e) - t.c * (y - t.f)) / det;
      ly = (t.a * (y - t.f) - t.b * (x - t.e)) / det;
    }
    const double dv = ly < row.y ? row.y - ly : ly > row.y + row.height ? ly - (row.y + row.height) : 0;
    const double dh = lx < row.x ? row.x - lx : lx > row.x + row.width ? lx - (row.x + row.width) : 0;
    // Vertical distance decides first, horizontal breaks ties, and on a full tie the earlier row
    // stays.
    if (!best || dv < best_dv || (dv == best_dv && dh < best_dh)) {
      best = i;
      best_dv = dv;
      best_dh = dh;
      best_lx = lx;
    }
  }
  if (!best) return std::nullopt;
  TextRow& row = rows[*best];
  const double r = best_lx - row.x;
  const std::string& text = row.text;
  std::uint64_t offset = 0;
  if (text.size() <= kMeasuredTextLimit) {
    std::vector<std::uint64_t> candidates{0};
    // For "aé", bytes 61 C3 A9, the candidates are 0, 1 and 3.
    for (std::size_t k = 1; k < text.size(); ++k)
      if (!is_continuation(static_cast<unsigned char>(text[k]))) candidates.push_back(k);
    if (!text.empty()) candidates.push_back(text.size());
    std::size_t low = 0, high = candidates.size() - 1;
    // Finds the first candidate whose prefix reaches r, taking widths to grow with length. A point
    // past the row's end settles on the last candidate.
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      if (r > text_row_prefix_width(rows, *best, services, candidates[mid])) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    offset = candidates[low];
    if (low > 0) {
      const double found = text_row_prefix_width(rows, *best, services, candidates[low]);
      const double previous = text_row_prefix_width(rows, *best, services, candidates[low - 1]);
      // The nearer edge wins, the earlier on a tie: with edges at 10 and 18, r = 13 goes to 10.
      if (r - previous <= found - r) offset = candidates[low - 1];
    }
  } else {
    double fraction = row.width > 0 ? r / row.width : 0;
    if (!std::isfinite(fraction)) fraction = 0;  // through a layer lx can be NaN
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The rounded byte may fall inside a character, so the loop below steps back to its first
    // byte.
    offset = static_cast<std::uint64_t>(std::round(fraction * static_cast<double>(text.size())));
    while (offset < text.size() && is_continuation(static_cast<unsigned char>(text[offset]))) --offset;
  }
  return TextPosition{row.node_id, row.start + offset};
}

}  // namespace events
