// Grid layout in eight steps over one GridLayout record: columns, items,
// placement, column contributions and sizes, item layout at the column
// width, row sizes, then item positions.
#include "folia/layout/render_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "folia/layout/box_extras.h"
#include "folia/layout/layout.h"
#include "folia/layout/render_flex.h"
#include "folia/layout/tolerance.h"
#include "folia/paint/replaced_size.h"
#include "folia/render_item/geometry.h"

namespace folia {

namespace {

std::int32_t checked_add(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a + b;
  if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min()) {
    kelvo::fatal("grid line overflow");
  }
  return static_cast<std::int32_t>(r);
}

SizedTrack sized(const GridTrack& t) {
  SizedTrack s;
  s.min = t.min;
  s.max = t.max;
  s.flex = t.flex;
  s.min_kind = t.min_kind;
  s.max_kind = t.max_kind;
  return s;
}

// The sizing function of track `i` past the `first` tracks a template sizes:
// the auto tracks in turn, else auto.
SizedTrack implicit_track(const GridTrackList& autos, std::size_t i, std::size_t first) {
  if (autos.tracks.empty() || i < first) return SizedTrack{};
  return sized(autos.tracks[(i - first) % autos.tracks.size()]);
}

// The sizing function of the implicit track `j` places before the explicit
// grid (0 the nearest): the auto tracks counted back from the last.
SizedTrack leading_track(const GridTrackList& autos, std::size_t j) {
  if (autos.tracks.empty()) return SizedTrack{};
  const std::size_t n = autos.tracks.size();
  return sized(autos.tracks[n - 1 - j % n]);
}

// Row i's track as the container's style sizes it: an explicit row keeps the
// template track (repeats expanded) that placement gave it, `current`; a
// later row is implicit.
SizedTrack row_track(const ComputedStyle& cs, const GridLayout& g, std::size_t i, const SizedTrack& current) {
  const std::size_t end = g.leading_rows + g.explicit_rows;
  if (i < g.leading_rows) return leading_track(cs.grid_auto_rows, g.leading_rows - 1 - i);
  if (i >= end) return implicit_track(cs.grid_auto_rows, i, end);
  return current;
}

// A bound of length kind against a base; a keyword gives 0.
float bound(const CssLength& l, float base) { return l.is_keyword ? 0 : flex_resolve_length(l, base); }

float gap_against(const CssLength& g, float base) {
  if (g.is_keyword) return 0;
  if (g.unit == unit::kPercent) return exceeds(base, 0) ? clamp25(base * g.value / 100.0f) : 0;
  // A calc() of a length and a percentage takes the percentage of the base.
  return std::max(0.0f, flex_resolve_length(g, g.unit == unit::kCalc && exceeds(base, 0) ? base : 0));
}

std::uint32_t keyword_of(std::uint32_t self, std::uint32_t items) { return grid_self_alignment(self, items) & 0xff; }
bool stretches(std::uint32_t k) { return k == 0 || k == 1 || k == 2; }
bool at_end(std::uint32_t k) { return k == 6 || k == 8 || k == 10; }
constexpr std::uint32_t kAlignBaseline = 3;

// The offset an item's auto margins give it in `free` room along one axis;
// nothing when neither margin is auto.
std::optional<float> auto_margin_offset(const CssLength& start, const CssLength& end, float free) {
  if (!start.is_keyword && !end.is_keyword) return std::nullopt;
  const float room = std::max(free, 0.0f);
  if (start.is_keyword && end.is_keyword) return room / 2;
  return start.is_keyword ? room : 0;
}

// The free space handed out by the sizes of flexible tracks: fr per factor.
void resolve_flexible_tracks(std::vector<SizedTrack>& tracks, float room, bool skip_collapsed) {
  std::vector<std::uint8_t> frozen(tracks.size(), 0);
  const auto flexible = [&](const SizedTrack& t) {
    return t.max_kind == TrackKind::kFlex && !(skip_collapsed && t.collapsed);
  };
  float fr = 0;
  for (int pass = 0; pass < 16; ++pass) {
    float r = room, s = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const SizedTrack& t = tracks[i];
      if (skip_collapsed && t.collapsed) continue;
      if (!flexible(t) || frozen[i]) {
        r -= t.base_size;
      } else {
        s += t.flex;
      }
    }
    fr = exceeds(s, 1) ? r / s : r;
    bool froze = false;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      if (flexible(tracks[i]) && !frozen[i] && below(fr * tracks[i].flex, tracks[i].base_size)) {
        frozen[i] = 1;
        froze = true;
      }
    }
    if (!froze) break;
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (flexible(tracks[i]) && !frozen[i]) raise_to(tracks[i].base_size, fr * tracks[i].flex);
  }
}

// The cell check of an area; charges the budget per row tested.
bool cells_free(OccupancyGrid& g, std::int32_t r, std::int32_t c, std::int32_t rs, std::int32_t cs) {
  for (std::int32_t row = r; row < r + rs; ++row) {
    if (row >= static_cast<std::int32_t>(g.rows.size())) return true;
    g.budget -= cs;
    const std::vector<std::uint8_t>& flags = g.rows[static_cast<std::size_t>(row)];
    for (std::int32_t col = c; col < c + cs && col < g.columns; ++col) {
      if (flags[static_cast<std::size_t>(col)]) return false;
    }
  }
  return true;
}

}  // namespace

std::uint32_t grid_self_alignment(std::uint32_t self, std::uint32_t items) { return (self & 0xff) != 0 ? self : items; }

float grid_self_offset(std::uint32_t value, float free, bool rtl, bool self_rtl) {
  constexpr std::uint32_t kCenter = 4, kEnd = 6, kSelfStart = 7, kSelfEnd = 8, kFlexEnd = 10, kLeft = 11, kRight = 12;
  constexpr std::uint32_t kLast = 2, kSafe = 2048;
  const std::uint32_t k = value & 0xff;
  // A safe alignment that would overflow the start falls back to the start.
  if ((value & kSafe) && free < 0) return rtl ? free : 0;
  if (k == kLeft) return 0;
  if (k == kRight) return free;
  float logical = 0;
  if (k == kCenter) {
    logical = free / 2;
  } else if (k == kEnd || k == kFlexEnd || (k == kAlignBaseline && ((value >> 8) & 0xf) == kLast)) {
    logical = free;
  } else if (k == kSelfStart || k == kSelfEnd) {
    logical = (k == kSelfEnd) != (self_rtl != rtl) ? free : 0;
  }
  return rtl ? free - logical : logical;
}

float track_definite_size(const SizedTrack& t, float available_width) {
  float v = 0;
  if ((t.max_kind == TrackKind::kLength || t.max_kind == TrackKind::kFitContent) && !t.max.is_keyword) {
    v = flex_resolve_length(t.max, available_width);
  } else if (t.min_kind == TrackKind::kLength && !t.min.is_keyword) {
    v = flex_resolve_length(t.min, available_width);
  }
  return std::min(v, kLayoutClamp);
}

namespace {

// The tracks of a template, its auto repeat expanded to as many repetitions
// as fit in `available` (at least one), or with `fill` as few as fill it,
// and the names of their lines (none when the template names no line).
void expand_track_list(const GridTrackList& list, float available, float gap, std::vector<SizedTrack>& out,
                       LineNameList& names, bool fill = false) {
  const std::size_t plain = list.tracks.size();
  std::size_t repeats = 0;
  if (list.auto_repeat_at >= 0 && !list.auto_repeat_tracks.empty()) {
    float fixed = 0, per = 0;
    for (const GridTrack& t : list.tracks) fixed += track_definite_size(sized(t), available);
    for (const GridTrack& t : list.auto_repeat_tracks) per += track_definite_size(sized(t), available) + gap;
    const float room = gap + available - fixed - gap * static_cast<float>(plain);
    std::size_t fit = 0;
    if (per >= kLayoutTolerance && room >= kLayoutTolerance) {
      const float n = fill ? std::ceil(room / per - kLayoutTolerance) : std::floor(room / per);
      fit = static_cast<std::size_t>(std::min(1000.0f, n));
    }
    repeats = std::max<std::size_t>(1, std::min(1000 / list.auto_repeat_tracks.size(), fit));
  }
  const bool named = list.line_names.size() == plain + 1;
  const bool repeat_named = list.auto_repeat_line_names.size() == list.auto_repeat_tracks.size() + 1;
  names.clear();
  if (named) names.emplace_back();
  const auto add = [&](const std::vector<std::string>& to) {
    if (named) names.back().insert(names.back().end(), to.begin(), to.end());
  };
  for (std::size_t i = 0; i <= plain; ++i) {
    if (repeats > 0 && i == static_cast<std::size_t>(list.auto_repeat_at)) {
      add(list.names_before_repeat);
      for (std::size_t r = 0; r < repeats; ++r) {
        if (repeat_named) add(list.auto_repeat_line_names.front());
        for (std::size_t k = 0; k < list.auto_repeat_tracks.size(); ++k) {
          out.push_back(sized(list.auto_repeat_tracks[k]));
          out.back().from_auto_repeat = 1;
          if (named) names.emplace_back();
          if (repeat_named) add(list.auto_repeat_line_names[k + 1]);
        }
      }
    }
    if (named) add(list.line_names[i]);
    if (i < plain) {
      out.push_back(sized(list.tracks[i]));
      if (named) names.emplace_back();
    }
  }
}

}  // namespace

GridLayout grid_layout_new(Document& doc, RenderItemRef container, const ContainingBlock& cb) {
  const ComputedStyle& s = item_style(doc, container);
  const RenderItem& it = layout_item(doc, container);
  GridLayout g;
  g.container = container;
  g.available_width = exceeds(cb.used_width.value, 0) ? cb.used_width.value : 0;
  g.column_gap = gap_against(s.column_gap, g.available_width);
  // A fixed or percentage height is the box's height: the rows share it. A
  // minimum (from min-height or aspect-ratio) is room the rows share when
  // their content leaves some.
  if ((cb.height.kind == SizeKind::kAbsolute || cb.height.kind == SizeKind::kPercent) &&
      cb.height.value >= kLayoutTolerance) {
    g.available_height = cb.height.value - (s.box_sizing == BoxSizing::kBorderBox ? v_pb(it) : 0);
    g.height_definite = 1;
  } else if (cb.min_height.kind != SizeKind::kNone && cb.min_height.value >= kLayoutTolerance) {
    g.min_height = cb.min_height.value;
  }
  g.row_gap = gap_against(s.row_gap, g.available_height);

  // A container that shrinks to fit (an inline grid, a float, a positioned
  // box without both insets, one measured for such a width) has no definite
  // width of its own: a definite maximum bounds the repeats, else a definite
  // minimum (given, or through the aspect ratio from a minimum height) is
  // filled, else the repeat is made once.
  const bool positioned = s.position == Position::kAbsolute || s.position == Position::kFixed;
  const bool shrinks = s.display == Display::kInlineGrid || s.float_ != Float::kNone ||
                       (positioned && (s.left.is_keyword || s.right.is_keyword));
  if ((cb.flags & cb_flag::kIndefiniteWidth) ||
      (shrinks && s.width.is_keyword && cb.width.kind == SizeKind::kAuto)) {
    const float bw = s.box_sizing == BoxSizing::kBorderBox ? h_pb(it) : 0;
    const float bh = s.box_sizing == BoxSizing::kBorderBox ? v_pb(it) : 0;
    float minimum = 0;
    if (cb.min_width.kind == SizeKind::kAbsolute) {
      minimum = cb.min_width.value;
    } else if (s.aspect_ratio > 0 && cb.min_height.kind == SizeKind::kAbsolute) {
      minimum = std::max(0.0f, clamp25((cb.min_height.value + bh) * s.aspect_ratio - bw));
    }
    if (cb.max_width.kind == SizeKind::kAbsolute) {
      expand_track_list(s.grid_template_columns, cb.max_width.value, g.column_gap, g.columns, g.column_names);
    } else {
      expand_track_list(s.grid_template_columns, minimum, g.column_gap, g.columns, g.column_names, true);
    }
  } else {
    expand_track_list(s.grid_template_columns, g.available_width, g.column_gap, g.columns, g.column_names);
  }
  // Without a height, a maximum height bounds the rows an auto repeat makes.
  float repeat_room = g.height_definite ? g.available_height : 0;
  if (!g.height_definite && cb.max_height.kind == SizeKind::kAbsolute && cb.max_height.value >= kLayoutTolerance) {
    repeat_room = cb.max_height.value;
  }
  expand_track_list(s.grid_template_rows, repeat_room, g.row_gap, g.row_templates, g.row_names);
  // Named areas make the explicit grid at least as large as their template;
  // the tracks no template sizes take the implicit sizes.
  const GridTemplateAreas& areas = s.grid_template_areas;
  const std::size_t templated = g.columns.size();
  while (g.columns.size() < static_cast<std::size_t>(areas.columns)) {
    g.columns.push_back(implicit_track(s.grid_auto_columns, g.columns.size(), templated));
  }
  g.explicit_columns = static_cast<std::uint32_t>(g.columns.size());
  const std::size_t templated_rows = g.row_templates.size();
  while (g.row_templates.size() < static_cast<std::size_t>(areas.rows)) {
    g.row_templates.push_back(implicit_track(s.grid_auto_rows, g.row_templates.size(), templated_rows));
  }
  g.explicit_rows = static_cast<std::uint32_t>(g.row_templates.size());
  return g;
}

std::pair<std::int32_t, std::int32_t> resolve_grid_placement(const GridPlacement& p, std::int32_t n,
                                                             std::int32_t leading) {
  const auto line = [n, leading](std::int32_t v) -> std::int32_t {
    if (v > 0) return checked_add(v - 1, leading);
    if (v == 0) return -1;
    return std::max(0, checked_add(checked_add(checked_add(n, 1), v), leading));
  };
  std::int32_t start = line(p.start);
  std::int32_t span = std::max(1, p.span);
  if (p.end == 0) return {start, span};
  const std::int32_t end = line(p.end);
  if (start < 0) return {std::max(0, end - span), span};
  span = std::max(1, std::abs(end - start));
  return {std::min(start, end), span};
}

namespace {

using AreaIndex = std::unordered_map<std::string_view, const GridArea*>;

// What names the lines of one axis: the template's names of its explicit
// lines and the areas, whose edges are the lines NAME-start and NAME-end.
struct AxisNames {
  const AreaIndex& areas;
  const LineNameList& names;
  bool rows;
  std::int32_t tracks;  // the explicit tracks
};

// The 0-based explicit lines named `name`, in order.
std::vector<std::int32_t> lines_named(const AxisNames& a, std::string_view name) {
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < a.names.size(); ++i) {
    if (std::find(a.names[i].begin(), a.names[i].end(), name) != a.names[i].end()) {
      out.push_back(static_cast<std::int32_t>(i));
    }
  }
  const bool start = name.ends_with("-start"), end = name.ends_with("-end");
  if (start || end) {
    if (auto it = a.areas.find(name.substr(0, name.size() - (start ? 6 : 4))); it != a.areas.end()) {
      const GridArea& g = *it->second;
      out.push_back(a.rows ? (start ? g.row_start : g.row_end) : (start ? g.column_start : g.column_end));
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
  }
  return out;
}

// The 1-based line number of a named line. `nth` counts the lines of that
// name (from the end when negative); past the named ones, every implicit line
// after the explicit grid bears the name. A name alone (`nth` 0) is first
// NAME-start (NAME-end on the end side), else the first line of that name.
std::int32_t named_line(const AxisNames& a, const std::string& name, std::int32_t nth, bool end) {
  if (nth == 0) {
    const std::vector<std::int32_t> edge = lines_named(a, name + (end ? "-end" : "-start"));
    if (!edge.empty()) return edge.front() + 1;
    nth = 1;
  }
  const std::vector<std::int32_t> lines = lines_named(a, name);
  const auto count = static_cast<std::int32_t>(lines.size());
  if (nth > 0) return nth <= count ? lines[static_cast<std::size_t>(nth - 1)] + 1 : checked_add(a.tracks + 1, nth - count);
  // Lines before the explicit grid are not kept: the first line stands for them.
  return -nth <= count ? lines[static_cast<std::size_t>(count + nth)] + 1 : 1;
}

// The span of `span NAME` from the definite line at 0-based `from`: to the
// `count`th line of that name after it (before it when `backwards`); past the
// named ones, every implicit line beyond the explicit grid bears the name.
std::int32_t named_span(const AxisNames& a, const std::string& name, std::int32_t count, std::int32_t from,
                        bool backwards) {
  const std::vector<std::int32_t> lines = lines_named(a, name);
  std::int32_t found = 0;
  if (backwards) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (*it < from && ++found == count) return from - *it;
    }
    return checked_add(from, count - found);  // from line 0 back into the implicit lines before it
  }
  for (const std::int32_t line : lines) {
    if (line > from && ++found == count) return line - from;
  }
  return checked_add(std::max(a.tracks, from), count - found) - from;
}

GridPlacement numbered(const AxisNames& a, const GridPlacement& p) {
  GridPlacement out{p.start, p.end, p.span, {}, {}};
  if (!p.start_name.empty()) out.start = named_line(a, p.start_name, p.start, false);
  if (!p.end_name.empty()) out.end = named_line(a, p.end_name, p.end, true);
  if (!p.span_name.empty()) {
    // A named span against an automatic position spans one track.
    const std::int32_t count = std::max(1, p.span);
    const auto index = [&a](std::int32_t v) { return v > 0 ? v - 1 : checked_add(a.tracks + 1, v); };
    out.span = 1;
    if (out.start != 0 && out.end == 0) out.span = std::max(1, named_span(a, p.span_name, count, index(out.start), false));
    if (out.start == 0 && out.end != 0) out.span = std::max(1, named_span(a, p.span_name, count, index(out.end), true));
  }
  return out;
}

}  // namespace

void collect_grid_items(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, GridLayout& g,
                        const ContainingBlock& cb, FormattingContext& fc) {
  AreaIndex areas;
  for (const GridArea& a : item_style(doc, container).grid_template_areas.areas) areas.emplace(a.name, &a);
  std::vector<std::pair<std::int32_t, GridItem>> found;
  const std::vector<RenderItemRef> children = layout_item(doc, container).children;
  const auto columns = static_cast<std::int32_t>(g.explicit_columns);
  const auto rows = static_cast<std::int32_t>(g.explicit_rows);
  // Lines before the first explicit one add implicit tracks at the start: the
  // placements are read once past the farthest line they name (lines are at
  // most 1000 from the ends) to count them.
  constexpr std::int32_t kReach = 2000;
  std::int32_t lead_columns = 0, lead_rows = 0;
  for (RenderItemRef c : children) {
    const ComputedStyle& s = item_style(doc, c);
    if (s.position == Position::kAbsolute || s.position == Position::kFixed) continue;
    const auto [cs, cspan] =
        resolve_grid_placement(numbered({areas, g.column_names, false, columns}, s.grid_column), columns, kReach);
    const auto [rs, rspan] =
        resolve_grid_placement(numbered({areas, g.row_names, true, rows}, s.grid_row), rows, kReach);
    if (cs >= 0) lead_columns = std::max(lead_columns, kReach - cs);
    if (rs >= 0) lead_rows = std::max(lead_rows, kReach - rs);
  }
  g.leading_columns = static_cast<std::uint32_t>(lead_columns);
  g.leading_rows = static_cast<std::uint32_t>(lead_rows);
  const ComputedStyle& cs = item_style(doc, container);
  for (std::int32_t j = 0; j < lead_columns; ++j) {
    g.columns.insert(g.columns.begin(), leading_track(cs.grid_auto_columns, static_cast<std::size_t>(j)));
  }
  for (std::int32_t j = 0; j < lead_rows; ++j) {
    g.row_templates.insert(g.row_templates.begin(), leading_track(cs.grid_auto_rows, static_cast<std::size_t>(j)));
  }
  for (RenderItemRef c : children) {
    const ComputedStyle& s = item_style(doc, c);
    if (s.position == Position::kAbsolute || s.position == Position::kFixed) {
      if (s.display != Display::kNone) layout_positioned_child(doc, handle, c, cb, fc, 0);
      continue;
    }
    GridItem gi;
    gi.item = c;
    std::tie(gi.column_start, gi.column_span) = resolve_grid_placement(
        numbered({areas, g.column_names, false, columns}, s.grid_column), columns, lead_columns);
    std::tie(gi.row_start, gi.row_span) =
        resolve_grid_placement(numbered({areas, g.row_names, true, rows}, s.grid_row), rows, lead_rows);
    found.emplace_back(s.order, gi);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  g.items.clear();
  for (auto& [order, gi] : found) g.items.push_back(gi);
}

std::optional<std::array<float, 4>> positioned_grid_area(const Document& doc, RenderItemRef container,
                                                         const ComputedStyle& s) {
  const RenderItem& c = layout_item(doc, container);
  if (!c.box_records.read().grid_lines) return std::nullopt;
  const RenderItem::GridLines& g = *c.box_records.read().grid_lines;
  AreaIndex areas;
  for (const GridArea& a : item_style(doc, container).grid_template_areas.areas) areas.emplace(a.name, &a);
  // One axis: (start, end) in the content box; an auto line is the padding edge.
  const auto axis = [&](const GridPlacement& p, bool rows, const std::vector<float>& starts,
                        const std::vector<float>& ends, std::int32_t n, std::int32_t leading, float before,
                        float after) {
    const GridPlacement q = numbered({areas, rows ? g.row_names : g.column_names, rows, n}, p);
    const auto count = static_cast<std::int64_t>(starts.size());
    // A line's 0-based index, or -1 for auto and for a line the grid lacks.
    const auto line = [&](std::int32_t v) -> std::int64_t {
      if (v == 0) return -1;
      const std::int64_t i = leading + (v > 0 ? std::int64_t{v} - 1 : std::int64_t{n} + 1 + v);
      return i < 0 || i > count ? -1 : i;
    };
    std::int64_t a = line(q.start), b = line(q.end);
    // A span counts from the definite line on the other side; against auto it is auto.
    if (q.span > 0 && q.start == 0 && b >= 0) a = b - q.span >= 0 ? b - q.span : -1;
    if (q.span > 0 && q.end == 0 && a >= 0) b = a + q.span <= count ? a + q.span : -1;
    if (a >= 0 && b >= 0 && b < a) std::swap(a, b);
    if (a >= 0 && a == b) b = a + 1 <= count ? a + 1 : -1;
    const auto at = [&](std::int64_t i, bool end) -> float {
      if (i < 0) return end ? (rows ? c.height : c.width) + after : -before;
      if (count == 0) return 0;
      if (end) return i == 0 ? starts[0] : ends[static_cast<std::size_t>(i - 1)];
      return i < count ? starts[static_cast<std::size_t>(i)] : ends[static_cast<std::size_t>(count - 1)];
    };
    const float from = at(a, false), to = at(b, true);
    return std::array<float, 2>{from, std::max(from, to)};
  };
  // Right-to-left, columns run from the right: the start's padding is the right one.
  const bool rtl = item_style(doc, container).direction == Direction::kRtl;
  const auto [x0, x1] = axis(s.grid_column, false, g.column_starts, g.column_ends, g.explicit_columns,
                             g.leading_columns, rtl ? c.padding_right : c.padding_left,
                             rtl ? c.padding_left : c.padding_right);
  const auto [y0, y1] = axis(s.grid_row, true, g.row_starts, g.row_ends, g.explicit_rows, g.leading_rows,
                             c.padding_top, c.padding_bottom);
  // The lines are kept left to right; a right-to-left grid numbers them from the right.
  const float left = rtl ? c.padding_left + c.width - x1 : c.padding_left + x0;
  return std::array<float, 4>{left, c.padding_top + y0, x1 - x0, y1 - y0};
}

void occupancy_mark(OccupancyGrid& g, std::int32_t row, std::int32_t column, std::int32_t row_span,
                    std::int32_t column_span) {
  g.budget -= static_cast<std::int64_t>(row_span) * column_span;
  if (g.budget <= 0) return;
  while (g.rows.size() < static_cast<std::size_t>(row) + static_cast<std::size_t>(row_span)) {
    g.rows.emplace_back(static_cast<std::size_t>(g.columns), 0);
  }
  for (std::int32_t r = row; r < row + row_span; ++r) {
    for (std::int32_t c = column; c < column + column_span && c < g.columns; ++c) {
      g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = 1;
    }
  }
}

namespace {

// Auto-placement along the flow axis: "rows" are the flow's lines and
// "columns" the cells of one line, so column flow runs it on the items with
// both axes swapped. `n` is the cell count of a line, fixed here.
void place_items(std::vector<GridItem>& items, std::int32_t n, bool dense) {
  OccupancyGrid occ;
  occ.columns = n;
  std::int32_t R = 0;
  const auto grow_rows = [&](const GridItem& gi) { R = std::max(R, checked_add(gi.row_start, gi.row_span)); };
  for (GridItem& gi : items) {
    if (gi.row_start >= 0 && gi.column_start >= 0) {
      grow_rows(gi);
      occupancy_mark(occ, gi.row_start, gi.column_start, gi.row_span, gi.column_span);
    }
  }
  for (GridItem& gi : items) {
    if (gi.row_start < 0 || gi.column_start >= 0) continue;
    grow_rows(gi);
    std::int32_t col = 0;
    if (occ.budget > 0) {
      std::int32_t c = 0;
      bool found = false;
      for (; c + gi.column_span <= n && occ.budget > 0; ++c) {
        if (cells_free(occ, gi.row_start, c, gi.row_span, gi.column_span)) {
          found = true;
          break;
        }
      }
      col = found || (occ.budget <= 0 && c + gi.column_span <= n) ? c : 0;
    }
    gi.column_start = col;
    occupancy_mark(occ, gi.row_start, gi.column_start, gi.row_span, gi.column_span);
  }
  std::int32_t cr = 0, cc = 0;
  bool exhausted = false;
  for (GridItem& gi : items) {
    if (gi.row_start >= 0) continue;
    if (exhausted || occ.budget <= 0) {
      exhausted = true;
      gi.row_start = R;
      gi.row_span = 1;
      gi.column_start = std::max(0, gi.column_start);
      R = checked_add(R, 1);
      continue;
    }
    // Dense placement looks for room from the start for every item.
    if (dense) cr = cc = 0;
    if (gi.column_start >= 0) {
      const std::int32_t c = gi.column_start;
      if (c < cc && !dense) cr = checked_add(cr, 1);
      cc = checked_add(c, gi.column_span);
      std::int32_t r = cr;
      while (occ.budget > 0 && !cells_free(occ, r, c, gi.row_span, gi.column_span)) r = checked_add(r, 1);
      gi.row_start = r;
      cr = r;
    } else {
      for (;;) {
        if (cc + gi.column_span > n) {
          cr = checked_add(cr, 1);
          cc = 0;
          if (occ.budget <= 0) break;
          continue;
        }
        if (occ.budget <= 0 || cells_free(occ, cr, cc, gi.row_span, gi.column_span)) break;
        cc = checked_add(cc, 1);
      }
      gi.row_start = cr;
      gi.column_start = cc;
      cc = checked_add(cc, gi.column_span);
    }
    occupancy_mark(occ, gi.row_start, gi.column_start, gi.row_span, gi.column_span);
    grow_rows(gi);
  }
}

void swap_axes(std::vector<GridItem>& items) {
  for (GridItem& gi : items) {
    std::swap(gi.row_start, gi.column_start);
    std::swap(gi.row_span, gi.column_span);
  }
}

}  // namespace

void grid_auto_place(Document& doc, RenderItemRef container, GridLayout& g) {
  const ComputedStyle& s = item_style(doc, container);
  const bool column_flow = s.grid_auto_flow.column;
  // The line length of the flow: the explicit tracks across it, or more for
  // items placed past them.
  std::int32_t n = std::max<std::int32_t>(1, static_cast<std::int32_t>(column_flow ? g.leading_rows + g.explicit_rows
                                                                                    : g.columns.size()));
  for (const GridItem& gi : g.items) {
    n = std::max(n, column_flow ? checked_add(std::max(0, gi.row_start), gi.row_span)
                                : checked_add(std::max(0, gi.column_start), gi.column_span));
  }
  if (column_flow) swap_axes(g.items);
  place_items(g.items, n, s.grid_auto_flow.dense);
  if (column_flow) swap_axes(g.items);
  const std::size_t column_end = g.columns.size();
  std::int32_t columns = std::max<std::int32_t>(1, static_cast<std::int32_t>(column_end));
  std::int32_t rows = static_cast<std::int32_t>(g.row_templates.size());
  for (const GridItem& gi : g.items) {
    columns = std::max(columns, checked_add(gi.column_start, gi.column_span));
    rows = std::max(rows, checked_add(gi.row_start, gi.row_span));
  }
  while (g.columns.size() < static_cast<std::size_t>(columns)) {
    g.columns.push_back(implicit_track(s.grid_auto_columns, g.columns.size(), column_end));
  }
  for (const GridItem& gi : g.items) {
    for (std::int32_t c = gi.column_start; c < gi.column_start + gi.column_span; ++c) {
      g.columns[static_cast<std::size_t>(c)].occupied = 1;
    }
  }
  g.rows.assign(static_cast<std::size_t>(rows), SizedTrack{});
  std::copy_n(g.row_templates.begin(), std::min(g.row_templates.size(), g.rows.size()), g.rows.begin());
  for (const GridItem& gi : g.items) {
    for (std::int32_t r = gi.row_start; r < gi.row_start + gi.row_span; ++r) g.rows[static_cast<std::size_t>(r)].occupied = 1;
  }
  // Empty tracks of an auto-fit repeat collapse: no size, no gaps, no share of free space.
  const auto collapse = [](std::vector<SizedTrack>& tracks) {
    for (SizedTrack& t : tracks) t.collapsed = t.from_auto_repeat && !t.occupied ? 1 : 0;
  };
  if (s.grid_template_columns.auto_fit) collapse(g.columns);
  if (s.grid_template_rows.auto_fit) collapse(g.rows);
}

namespace {

// The height of an item's grid area when its rows are all of fixed length,
// known before the rows are sized.
std::optional<float> fixed_area_height(const ComputedStyle& cs, const GridLayout& g, const GridItem& gi) {
  if (gi.row_start < 0) return std::nullopt;
  const std::size_t r0 = static_cast<std::size_t>(gi.row_start);
  float sum = 0;
  for (std::size_t r = r0; r < r0 + static_cast<std::size_t>(gi.row_span); ++r) {
    if (r >= g.rows.size()) return std::nullopt;
    const SizedTrack t = row_track(cs, g, r, g.rows[r]);
    if (t.min_kind != TrackKind::kLength || t.max_kind != TrackKind::kLength || css_length_has_percentage(t.min) ||
        css_length_has_percentage(t.max)) {
      return std::nullopt;
    }
    sum += track_definite_size(t, 0) + (r > r0 ? g.row_gap : 0);
  }
  return sum;
}

// An item with an aspect ratio and a percentage height over rows of fixed
// length alone resolves the percentage against them already while the
// columns are sized: its width follows from that height.
void give_fixed_row_height(const ComputedStyle& cs, const GridLayout& g, const GridItem& gi, const ComputedStyle& s,
                           ContainingBlock& c) {
  if (!(s.aspect_ratio > 0) || !css_length_has_percentage(s.height)) return;
  if (const std::optional<float> sum = fixed_area_height(cs, g, gi)) {
    c.height = {*sum, SizeKind::kAbsolute};
    c.height_inset = 0;
  }
}

// While the rows are sized, an item's percentage height resolves against its
// grid area: known when the area's rows are of fixed length, else indefinite,
// so that the item contributes its content height.
void give_area_height(const ComputedStyle& cs, const GridLayout& g, const GridItem& gi, const ComputedStyle& s,
                      ContainingBlock& c) {
  if (!css_length_has_percentage(s.height)) return;
  const std::optional<float> sum = fixed_area_height(cs, g, gi);
  c.height = {sum.value_or(0), sum ? SizeKind::kAbsolute : SizeKind::kAuto};
  c.height_inset = 0;
}

// Whether the item is an image, which has a natural size.
bool natural_image(const Document& doc, RenderItemRef item) {
  const RenderItem& it = layout_item(doc, item);
  return it.kind == RenderItemKind::kReplaced && document_element(doc, it.element).kind == ElementKind::kImage;
}

// Whether the item is replaced content without any ratio (an svg root with
// neither a viewBox nor both sizes): each axis is stretched on its own, and
// only by an explicit stretch (`normal` sits at the start, as a replaced
// item does).
bool replaced_without_ratio(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                            const ComputedStyle& s) {
  const RenderItem& it = layout_item(doc, item);
  if (it.kind != RenderItemKind::kReplaced || s.aspect_ratio > 0) return false;
  const ElementId e = it.element;
  return !replaced_has_natural_ratio(doc, e, replaced_intrinsic_size(doc, handle.container, e, 0));
}

// An item with an aspect ratio and an automatic size is stretched on the
// block axis only by an explicit align-self: stretch (a `normal` one sits
// at the start); over rows of fixed length alone, that height is known while
// the columns are sized, and the item's width follows from it.
bool stretched_by_ratio(const Document& doc, RenderItemRef item, const ComputedStyle& s, std::uint32_t align_items) {
  return (s.aspect_ratio > 0 || natural_image(doc, item)) && s.width.is_keyword && s.height.is_keyword &&
         keyword_of(s.align_self, align_items) == align::kStretch && !s.margin_top.is_keyword &&
         !s.margin_bottom.is_keyword;
}

void give_stretched_height(Document& doc, const ComputedStyle& cs, const GridLayout& g, const GridItem& gi,
                           const ComputedStyle& s, ContainingBlock& c) {
  if (!stretched_by_ratio(doc, gi.item, s, cs.align_items)) return;
  const std::optional<float> sum = fixed_area_height(cs, g, gi);
  if (!sum) return;
  const RenderItem& it = layout_item(doc, gi.item);
  c.flags |= cb_flag::kStretchHeight;
  c.height = {*sum - v_full(it) + (s.box_sizing == BoxSizing::kBorderBox ? v_pb(it) : 0), SizeKind::kAbsolute};
  c.height_inset = 0;
}

}  // namespace

void grid_item_width_contributions(Document& doc, DocumentContainerHandle& handle, GridLayout& g,
                                   const ContainingBlock& cb, FormattingContext& fc) {
  const float A = g.available_width;
  const float gap = cb.width.value - cb.used_width.value;
  for (GridItem& gi : g.items) {
    const Element& e = document_element(doc, layout_item(doc, gi.item).element);
    const ComputedStyle& s = e.computed.read();
    ContainingBlock c = cb;
    c.width.value = A;
    c.used_width.value = A - gap;
    give_fixed_row_height(item_style(doc, g.container), g, gi, s, c);
    const bool relative = s.width.is_keyword || s.width.unit == unit::kPercent || s.width.unit == unit::kCalc;
    if (relative) {
      c.flags = cb_flag::kMeasure;
      give_stretched_height(doc, item_style(doc, g.container), g, gi, s, c);
      const LayoutWidths w = layout_render_item(doc, handle, gi.item, c, &fc, false, 0, 0);
      gi.max_content_width = w.preferred;
      const bool image = e.kind == ElementKind::kImage || e.kind == ElementKind::kSvg;
      gi.min_content_width = image && !s.width.is_keyword ? 0 : w.minimum;
    } else {
      c.flags = 0;
      layout_render_item(doc, handle, gi.item, c, &fc, false, 0, 0);
      const RenderItem& it = layout_item(doc, gi.item);
      gi.max_content_width = gi.min_content_width = it.width + h_full(it);
    }
    gi.min_width_auto = s.min_width.is_keyword ? 1 : 0;
    if (!s.min_width.is_keyword) {
      const RenderItem& it = layout_item(doc, gi.item);
      float m = flex_resolve_length(s.min_width, A) - (s.box_sizing == BoxSizing::kBorderBox ? h_pb(it) : 0);
      if (!exceeds(m, 0)) m = 0;
      gi.min_content_width = m + h_full(it);
    }
  }
}

std::pair<float, float> size_grid_columns(Document& doc, RenderItemRef container, GridLayout& g) {
  const float A = g.available_width, G = g.column_gap;
  std::vector<SizedTrack>& cols = g.columns;
  for (SizedTrack& t : cols) {
    t.base_size = t.growth_limit = 0;
    t.limit_unset = 1;
    if (t.min_kind == TrackKind::kLength) t.base_size = bound(t.min, A);
    if (t.max_kind == TrackKind::kLength) {
      t.growth_limit = std::max(t.base_size, bound(t.max, A));
      t.limit_unset = 0;
    }
  }
  for (const GridItem& gi : g.items) {
    if (gi.column_span != 1) continue;
    SizedTrack& t = cols[static_cast<std::size_t>(gi.column_start)];
    raise_to(t.max_content_contribution, gi.max_content_width);
    raise_to(t.min_content_contribution, gi.min_content_width);
    if (t.min_kind == TrackKind::kAuto && t.max_kind == TrackKind::kLength && gi.min_width_auto) {
      // The automatic minimum of an item in a track of fixed maximum is
      // clamped to that maximum.
      raise_to(t.base_size, std::min(gi.min_content_width, bound(t.max, A)));
    } else if (t.min_kind == TrackKind::kAuto || t.min_kind == TrackKind::kMinContent) {
      raise_to(t.base_size, gi.min_content_width);
    }
    if (t.min_kind == TrackKind::kMaxContent) raise_to(t.base_size, gi.max_content_width);
    if (t.max_kind == TrackKind::kAuto || t.max_kind == TrackKind::kMaxContent) raise_to(t.growth_limit, gi.max_content_width);
    if (t.max_kind == TrackKind::kMinContent) raise_to(t.growth_limit, gi.min_content_width);
    // fit-content(L): max-content, but never past L.
    if (t.max_kind == TrackKind::kFitContent) raise_to(t.growth_limit, std::min(gi.max_content_width, bound(t.max, A)));
  }
  for (const GridItem& gi : g.items) {
    if (gi.column_span < 2) continue;
    const std::size_t first = static_cast<std::size_t>(gi.column_start);
    const std::size_t last = first + static_cast<std::size_t>(gi.column_span);
    float current = G * static_cast<float>(gi.column_span - 1);
    bool spans_flex = false;
    for (std::size_t i = first; i < last; ++i) {
      current += cols[i].base_size;
      if (!cols[i].collapsed && cols[i].max_kind == TrackKind::kFlex) spans_flex = true;
    }
    if (spans_flex && gi.min_width_auto) continue;
    std::vector<std::size_t> eligible;
    for (std::size_t i = first; i < last; ++i) {
      const SizedTrack& t = cols[i];
      if (t.min_kind != TrackKind::kLength && !t.collapsed && (!spans_flex || t.max_kind == TrackKind::kFlex)) {
        eligible.push_back(i);
      }
    }
    if (!eligible.empty() && exceeds(gi.min_content_width, current)) {
      const float share = (gi.min_content_width - current) / static_cast<float>(eligible.size());
      for (std::size_t i : eligible) cols[i].base_size += share;
    }
  }
  std::size_t k = 0;
  bool any_flex = false;
  for (SizedTrack& t : cols) {
    if (t.collapsed) {
      t.base_size = t.growth_limit = 0;
      continue;
    }
    ++k;
    if (static_cast<int>(t.max_kind) >= 2) t.limit_unset = 0;
    raise_to(t.growth_limit, t.base_size);
    if (t.max_kind == TrackKind::kFlex) any_flex = true;
  }
  const float gaps = k >= 2 ? G * static_cast<float>(k - 1) : 0;
  const auto free_space = [&] {
    float f = A - gaps;
    for (const SizedTrack& t : cols) {
      if (!t.collapsed) f -= t.base_size;
    }
    return f;
  };
  for (int pass = 0; pass < 8; ++pass) {
    const float free = free_space();
    if (!exceeds(free, 0.5f)) break;
    std::size_t growable = 0;
    for (const SizedTrack& t : cols) {
      if (!t.collapsed && t.max_kind != TrackKind::kFlex && below(t.base_size, t.growth_limit)) ++growable;
    }
    if (growable == 0) break;
    for (SizedTrack& t : cols) {
      if (!t.collapsed && t.max_kind != TrackKind::kFlex && below(t.base_size, t.growth_limit)) {
        t.base_size = std::min(t.growth_limit, t.base_size + free / static_cast<float>(growable));
      }
    }
  }
  const ComputedStyle& s = item_style(doc, container);
  const JustifyContent jc = s.justify_content;
  if (any_flex) {
    resolve_flexible_tracks(cols, A - gaps, true);
  } else if (jc == JustifyContent::kNormal || jc == JustifyContent::kFlexStart || jc == JustifyContent::kStretch) {
    const float free = free_space();
    std::size_t autos = 0;
    for (const SizedTrack& t : cols) {
      if (!t.collapsed && t.max_kind == TrackKind::kAuto) ++autos;
    }
    if (exceeds(free, 0) && autos > 0) {
      for (SizedTrack& t : cols) {
        if (!t.collapsed && t.max_kind == TrackKind::kAuto) t.base_size += free / static_cast<float>(autos);
      }
    }
  }
  // A percentage gap counts as 0 in the grid's intrinsic widths.
  const float intrinsic_gaps = css_length_has_percentage(s.column_gap) ? 0 : gaps;
  float preferred = intrinsic_gaps, minimum = intrinsic_gaps;
  // At its max-content width the flexible columns share one fr, the largest
  // a column's content asks of its factor (a factor below 1 counting as 1).
  float fr = 0;
  for (const SizedTrack& t : cols) {
    if (!t.collapsed && t.max_kind == TrackKind::kFlex) {
      const float lo = t.min_kind == TrackKind::kLength ? bound(t.min, A) : 0;
      raise_to(fr, std::max(lo, t.max_content_contribution) / std::max(t.flex, 1.0f));
    }
  }
  // Each column at the grid's max-content and min-content widths.
  std::vector<float> widest(cols.size(), 0), narrowest(cols.size(), 0);
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const SizedTrack& t = cols[i];
    if (t.collapsed) continue;
    const float lo = t.min_kind == TrackKind::kLength ? bound(t.min, A) : 0;
    float hi = t.max_kind == TrackKind::kFlex ? fr * t.flex : t.max_content_contribution;
    if (t.max_kind == TrackKind::kLength) hi = bound(t.max, A);
    if (t.max_kind == TrackKind::kFitContent) hi = std::min(hi, bound(t.max, A));
    widest[i] = std::max(lo, hi);
    narrowest[i] = std::max(lo, t.min_content_contribution);
  }
  // An item spanning several columns widens those that take content by what
  // it needs past them, shared evenly.
  for (const GridItem& gi : g.items) {
    if (gi.column_span < 2) continue;
    const std::size_t first = static_cast<std::size_t>(gi.column_start);
    const std::size_t last = first + static_cast<std::size_t>(gi.column_span);
    std::vector<std::size_t> growing;
    float have_max = intrinsic_gaps > 0 ? G * static_cast<float>(gi.column_span - 1) : 0, have_min = have_max;
    for (std::size_t i = first; i < last; ++i) {
      have_max += widest[i];
      have_min += narrowest[i];
      if (!cols[i].collapsed && cols[i].max_kind != TrackKind::kLength) growing.push_back(i);
    }
    if (growing.empty()) continue;
    const float n = static_cast<float>(growing.size());
    const float more_max = std::max(0.0f, gi.max_content_width - have_max) / n;
    const float more_min = std::max(0.0f, gi.min_content_width - have_min) / n;
    for (std::size_t i : growing) {
      widest[i] += more_max;
      narrowest[i] += more_min;
    }
  }
  for (std::size_t i = 0; i < cols.size(); ++i) {
    preferred += widest[i];
    minimum += narrowest[i];
  }
  const float free = free_space();
  float offset = 0, spacing = 0;
  if (!cols.empty() && exceeds(free, 0)) {
    const float kf = static_cast<float>(k);
    switch (jc) {
      case JustifyContent::kFlexEnd:
      case JustifyContent::kEnd:
      case JustifyContent::kRight: offset = free; break;
      case JustifyContent::kCenter: offset = free / 2; break;
      case JustifyContent::kSpaceBetween: spacing = k > 1 ? free / (kf - 1) : 0; break;
      case JustifyContent::kSpaceAround:
        spacing = k > 0 ? free / kf : 0;
        offset = spacing / 2;
        break;
      case JustifyContent::kSpaceEvenly: spacing = offset = free / (kf + 1); break;
      default: break;
    }
  }
  g.column_positions.clear();
  float p = offset;
  bool earlier = false;
  for (const SizedTrack& t : cols) {
    if (!t.collapsed && earlier) p += G + spacing;
    if (!t.collapsed) earlier = true;
    g.column_positions.push_back(p);
    p += t.base_size;
  }
  g.column_positions.push_back(p);
  return {preferred, minimum};
}

std::pair<float, float> grid_span_size(const GridLayout& g, std::int32_t first, std::int32_t span) {
  const std::size_t f = static_cast<std::size_t>(first);
  const std::size_t last = f + static_cast<std::size_t>(span) - 1;
  if (span < 1 || last >= g.columns.size() || last >= g.column_positions.size()) kelvo::fatal("grid span in range");
  return {g.column_positions[last] + g.columns[last].base_size - g.column_positions[f], g.column_positions[f]};
}

namespace {

// An item's horizontal margins, and its paddings and borders unless it sizes
// its border box, with their percentages of its grid area's width `area`.
float horizontal_extras(const RenderItem& it, const ComputedStyle& s, float area) {
  const auto side = [area](const CssLength& l, float laid_out) {
    return css_length_has_percentage(l) ? flex_resolve_length(l, area) : laid_out;
  };
  float extras = side(s.margin_left, it.margin_left) + side(s.margin_right, it.margin_right);
  if (s.box_sizing != BoxSizing::kBorderBox) {
    extras += side(s.padding_left, it.padding_left) + side(s.padding_right, it.padding_right) + it.border_left +
              it.border_right;
  }
  return extras;
}

}  // namespace

void layout_grid_items_in_columns(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                  GridLayout& g, const ContainingBlock& cb, FormattingContext& fc) {
  const ComputedStyle& cs = item_style(doc, container);
  const std::uint32_t justify_items = cs.justify_items, align_items = cs.align_items;
  const float gap = cb.width.value - cb.used_width.value;
  for (GridItem& gi : g.items) {
    float W = grid_span_size(g, gi.column_start, gi.column_span).first;
    const ComputedStyle& s = item_style(doc, gi.item);
    ContainingBlock c = cb;
    // Percentage margins and paddings are of the grid area's width.
    c.side_base = {W, SizeKind::kAbsolute};
    give_area_height(item_style(doc, g.container), g, gi, s, c);
    const std::uint32_t J = keyword_of(s.justify_self, justify_items);
    if (s.width.is_keyword && s.aspect_ratio > 0 && J != 2 && !s.height.is_keyword) {
      // With an aspect ratio and a height, a `normal` item takes its width
      // from the ratio and sits at the start, as a replaced item does.
      c.flags = 0;
      c.width.value = W;
    } else if (s.width.is_keyword && J != align::kStretch && natural_image(doc, gi.item)) {
      // An image of natural size is stretched only when told to: `normal`
      // sizes it as a block-level image is.
      c.flags = 0;
      c.width.value = W;
    } else if (J != align::kStretch && stretched_by_ratio(doc, gi.item, s, align_items) && fixed_area_height(cs, g, gi)) {
      c.flags = 0;
      c.width.value = W;
      give_stretched_height(doc, cs, g, gi, s, c);
    } else if (s.width.is_keyword && J != align::kStretch && replaced_without_ratio(doc, handle, gi.item, s)) {
      c.flags = 0;
      c.width.value = W;
    } else if (s.width.is_keyword) {
      if (!stretches(J) || s.margin_left.is_keyword || s.margin_right.is_keyword) {
        W = std::min(W, gi.max_content_width);
      }
      c.flags = cb_flag::kStretchWidth;
      c.width.value = W - horizontal_extras(layout_item(doc, gi.item), s, c.side_base.value);
    } else {
      c.flags = 0;
      c.width.value = W;
    }
    c.used_width.value = c.width.value - gap;
    layout_render_item(doc, handle, gi.item, c, &fc, false, 0, 0);
    const RenderItem& it = layout_item(doc, gi.item);
    gi.outer_width = it.width + h_full(it);
    gi.outer_height = it.height + v_full(it);
  }
}

namespace {

// Whether the item sits in one row and is aligned on its baseline.
bool baseline_aligned(const Document& doc, std::uint32_t align_items, const GridItem& gi) {
  return gi.row_span == 1 && keyword_of(item_style(doc, gi.item).align_self, align_items) == kAlignBaseline;
}

// Per row, the largest distance from a baseline-aligned item's margin-box
// top to its first baseline: the items of the row share that baseline.
std::vector<std::optional<float>> grid_row_baselines(const Document& doc, RenderItemRef container,
                                                     const GridLayout& g) {
  const std::uint32_t align_items = item_style(doc, container).align_items;
  std::vector<std::optional<float>> out(g.rows.size());
  for (const GridItem& gi : g.items) {
    if (!baseline_aligned(doc, align_items, gi)) continue;
    std::optional<float>& b = out.at(static_cast<std::size_t>(gi.row_start));
    const float own = render_item_first_baseline(doc, gi.item);
    b = b ? std::max(*b, own) : own;
  }
  return out;
}

}  // namespace

namespace {

// Whether an item spans a flexible row: its rows then take it through their fr.
bool spans_flexible_row(const GridLayout& g, const GridItem& gi) {
  for (std::int32_t r = gi.row_start; r < gi.row_start + gi.row_span; ++r) {
    const SizedTrack& t = g.rows[static_cast<std::size_t>(r)];
    if (!t.collapsed && t.max_kind == TrackKind::kFlex) return true;
  }
  return false;
}

// Flexible rows of a grid of indefinite height: its height is what one fr
// gives them, the largest an item asks of its row's factor (a factor below 1
// counting as 1), and the rows then share that height as a definite one.
// Gives that height, or 0 without flexible rows.
float size_flexible_rows_to_content(GridLayout& g, float gap, std::size_t k) {
  float fr = 0;
  bool any = false;
  for (const SizedTrack& t : g.rows) {
    if (t.collapsed || t.max_kind != TrackKind::kFlex) continue;
    any = true;
    raise_to(fr, t.base_size / std::max(t.flex, 1.0f));
  }
  if (!any) return 0;
  for (const GridItem& gi : g.items) {
    if (!spans_flexible_row(g, gi)) continue;
    // The fr that fits the item in its rows: what the other rows and the gaps
    // leave, over the rows' factors.
    float rest = gi.outer_height - gap * static_cast<float>(gi.row_span - 1), factors = 0;
    for (std::size_t r = static_cast<std::size_t>(gi.row_start); r < static_cast<std::size_t>(gi.row_start + gi.row_span); ++r) {
      const SizedTrack& t = g.rows[r];
      if (t.collapsed) continue;
      if (t.max_kind == TrackKind::kFlex) {
        factors += t.flex;
      } else {
        rest -= t.base_size;
      }
    }
    raise_to(fr, rest / std::max(factors, 1.0f));
  }
  float height = k > 0 ? gap * static_cast<float>(k - 1) : 0;
  for (const SizedTrack& t : g.rows) {
    if (!t.collapsed) height += t.max_kind == TrackKind::kFlex ? std::max(t.base_size, fr * t.flex) : t.base_size;
  }
  resolve_flexible_tracks(g.rows, height - (k > 0 ? gap * static_cast<float>(k - 1) : 0), true);
  return height;
}

}  // namespace

void size_grid_rows(Document& doc, RenderItemRef container, GridLayout& g) {
  const ComputedStyle& s = item_style(doc, container);
  const float K = g.available_height;
  float M = g.row_gap;
  const std::size_t n = g.rows.size();
  for (std::size_t i = 0; i < n; ++i) {
    SizedTrack& t = g.rows[i];
    t = row_track(s, g, i, t);
    t.base_size = 0;
    if (t.collapsed) continue;
    if (t.min_kind == TrackKind::kLength) t.base_size = bound(t.min, K);
    if (t.max_kind == TrackKind::kLength && (t.min_kind == TrackKind::kLength || !g.height_definite)) {
      t.base_size = std::max(t.base_size, bound(t.max, K));
    }
  }
  // A row of content minimum and fixed maximum in a grid of definite height
  // takes its content (an automatic minimum clamped to the maximum), then
  // grows toward its maximum with the height the rows leave.
  const auto content_then_fixed = [&](const SizedTrack& t) {
    return g.height_definite && !t.collapsed && t.max_kind == TrackKind::kLength && t.min_kind != TrackKind::kLength;
  };
  // A baseline-aligned item needs room for its shift down to the row's baseline too.
  const std::vector<std::optional<float>> baselines = grid_row_baselines(doc, container, g);
  for (const GridItem& gi : g.items) {
    if (gi.row_span != 1) continue;
    const std::size_t r = static_cast<std::size_t>(gi.row_start);
    SizedTrack& t = g.rows[r];
    float need = gi.outer_height;
    if (baseline_aligned(doc, s.align_items, gi)) {
      need += baselines[r].value_or(0) - render_item_first_baseline(doc, gi.item);
    }
    // A flexible row of fixed minimum takes its content through its fr below.
    if (t.max_kind == TrackKind::kFlex && t.min_kind == TrackKind::kLength) continue;
    if (content_then_fixed(t)) {
      const bool clamped = t.min_kind == TrackKind::kAuto && item_style(doc, gi.item).min_height.is_keyword;
      raise_to(t.base_size, clamped ? std::min(need, bound(t.max, K)) : need);
    } else if (t.max_kind != TrackKind::kLength) {
      raise_to(t.base_size, need);
    }
  }
  {
    float free = K - (n > 1 ? M * static_cast<float>(n - 1) : 0);
    std::size_t growable = 0;
    for (const SizedTrack& t : g.rows) {
      if (t.collapsed) continue;
      free -= t.base_size;
      if (content_then_fixed(t) && below(t.base_size, bound(t.max, K))) ++growable;
    }
    // Shared equally, a row that reaches its maximum handing the rest on.
    while (growable > 0 && exceeds(free, 0)) {
      const float share = free / static_cast<float>(growable);
      growable = 0;
      for (SizedTrack& t : g.rows) {
        if (!content_then_fixed(t) || !below(t.base_size, bound(t.max, K))) continue;
        const float grown = std::min(t.base_size + share, bound(t.max, K));
        free -= grown - t.base_size;
        t.base_size = grown;
        if (below(t.base_size, bound(t.max, K))) ++growable;
      }
    }
  }
  for (const GridItem& gi : g.items) {
    // Without a height, the fr of the rows takes an item over flexible ones.
    if (gi.row_span == 1 || (!g.height_definite && !exceeds(g.min_height, 0) && spans_flexible_row(g, gi))) continue;
    const std::size_t first = static_cast<std::size_t>(gi.row_start);
    const std::size_t last = first + static_cast<std::size_t>(gi.row_span);
    float current = M * static_cast<float>(gi.row_span - 1);
    std::size_t eligible = 0;
    for (std::size_t i = first; i < last; ++i) {
      current += g.rows[i].base_size;
      if (g.rows[i].max_kind != TrackKind::kLength) ++eligible;
    }
    // Rows of fixed size keep it: the item overflows them when none may grow.
    if (eligible == 0 || !below(current, gi.outer_height)) continue;
    const float diff = gi.outer_height - current;
    for (std::size_t i = first; i < last; ++i) {
      if (g.rows[i].max_kind != TrackKind::kLength) g.rows[i].base_size += diff / static_cast<float>(eligible);
    }
  }
  float offset = 0, spacing = 0;
  std::size_t k = 0;  // the rows that have not collapsed
  for (const SizedTrack& t : g.rows) k += t.collapsed ? 0 : 1;
  const float flex_height =
      !g.height_definite && !exceeds(g.min_height, 0) ? size_flexible_rows_to_content(g, M, k) : 0;
  // A percentage gap is 0 while the height is indefinite: the rows make the
  // height (or the minimum height they do not fill does), and the gap then
  // resolves against it, the rows overflowing by the gaps.
  std::optional<float> intrinsic_height;
  if (!g.height_definite && css_length_has_percentage(s.row_gap)) {
    float content = 0;
    for (const SizedTrack& t : g.rows) content += t.base_size;
    intrinsic_height = std::max(content, g.min_height);
    M = g.row_gap = gap_against(s.row_gap, *intrinsic_height);
  }
  const float gaps = k > 0 ? M * static_cast<float>(k - 1) : 0;
  // The room the rows share: the definite height, or the minimum height
  // when the rows' content is smaller.
  float room = K;
  bool shared = k > 0 && g.height_definite;
  if (k > 0 && !g.height_definite && exceeds(g.min_height, 0)) {
    float content = gaps;
    for (const SizedTrack& t : g.rows) content += t.base_size;
    shared = below(content, g.min_height);
    room = g.min_height;
  }
  if (shared) {
    resolve_flexible_tracks(g.rows, room - gaps, true);
    float free = room - gaps;
    for (const SizedTrack& t : g.rows) free -= t.base_size;
    if (exceeds(free, 0)) {
      const float kf = static_cast<float>(k);
      switch (s.align_content) {
        case AlignContent::kStretch: {
          std::size_t count = 0;
          for (const SizedTrack& t : g.rows) count += !t.collapsed && t.max_kind == TrackKind::kAuto ? 1 : 0;
          for (SizedTrack& t : g.rows) {
            if (count > 0 && !t.collapsed && t.max_kind == TrackKind::kAuto) {
              t.base_size += free / static_cast<float>(count);
            }
          }
          break;
        }
        case AlignContent::kSpaceBetween: spacing = k >= 2 ? free / (kf - 1) : 0; break;
        case AlignContent::kSpaceAround:
          spacing = free / kf;
          offset = spacing / 2;
          break;
        case AlignContent::kSpaceEvenly: spacing = offset = free / (kf + 1); break;
        case AlignContent::kCenter: offset = free / 2; break;
        case AlignContent::kFlexEnd:
        case AlignContent::kEnd: offset = free; break;
        default: break;
      }
    }
  }
  g.align_offset = offset;
  g.align_spacing = spacing;
  g.row_positions.clear();
  float p = offset;
  bool earlier = false;
  for (const SizedTrack& t : g.rows) {
    if (!t.collapsed && earlier) p += M + spacing;
    if (!t.collapsed) earlier = true;
    g.row_positions.push_back(p);
    p += t.base_size;
  }
  g.row_positions.push_back(k > 0 ? p : 0);
  g.height = intrinsic_height ? std::min(*intrinsic_height, g.row_positions.back()) : g.row_positions.back();
  raise_to(g.height, flex_height);
}

void position_grid_items(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, GridLayout& g,
                         const ContainingBlock& cb, FormattingContext& fc) {
  const ComputedStyle& cs = item_style(doc, container);
  const std::uint32_t justify_items = cs.justify_items, align_items = cs.align_items;
  const bool rtl = cs.direction == Direction::kRtl;
  const float gap = cb.width.value - cb.used_width.value;
  const std::vector<std::optional<float>> row_baselines = grid_row_baselines(doc, container, g);
  for (GridItem& gi : g.items) {
    const ComputedStyle& s = item_style(doc, gi.item);
    const std::uint32_t V = keyword_of(s.align_self, align_items);
    const float W = grid_span_size(g, gi.column_start, gi.column_span).first;
    const std::size_t r0 = static_cast<std::size_t>(gi.row_start);
    const std::size_t last = r0 + static_cast<std::size_t>(gi.row_span) - 1;
    if (last >= g.rows.size() || last + 1 >= g.row_positions.size()) kelvo::fatal("grid span in range");
    const float H = g.row_positions[last] + g.rows[last].base_size - g.row_positions[r0];
    const bool border_box = s.box_sizing == BoxSizing::kBorderBox;
    const bool auto_vertical = s.margin_top.is_keyword || s.margin_bottom.is_keyword;
    // Over rows of fixed size alone the item has no content minimum: it is
    // stretched to the area even when its content is taller.
    bool fixed_rows = true;
    for (std::size_t r = r0; r <= last; ++r) fixed_rows = fixed_rows && g.rows[r].min_kind == TrackKind::kLength;
    // An item with an aspect ratio, or an image not stretched across,
    // keeps the height of its ratio unless align-self: stretch is given.
    const bool replaced_item = layout_item(doc, gi.item).kind == RenderItemKind::kReplaced;
    const bool across = keyword_of(s.justify_self, justify_items) == align::kStretch;
    const bool ratio_kept = V != align::kStretch && ((s.aspect_ratio > 0 && !replaced_item) ||
                                                     (natural_image(doc, gi.item) && !across));
    const bool free_axes = replaced_item && replaced_without_ratio(doc, handle, gi.item, s);
    const bool stretch = (free_axes ? V == align::kStretch : stretches(V)) && !auto_vertical && s.height.is_keyword &&
                         !ratio_kept &&
                         (exceeds(H, gi.outer_height) || (fixed_rows && below(H, gi.outer_height)) ||
                          (approx_eq(H, gi.outer_height) &&
                           children_take_percentage_heights(doc, layout_item(doc, gi.item))));
    // Percentage heights resolve against the grid area, known once the rows are sized.
    const bool percentage = css_length_has_percentage(s.height) || css_length_has_percentage(s.min_height) ||
                            css_length_has_percentage(s.max_height);
    if (stretch || percentage) {
      const RenderItem& it = layout_item(doc, gi.item);
      ContainingBlock c = cb;
      // A stretched replaced item keeps its ratio: its width follows the
      // stretched height.
      const bool replaced = it.kind == RenderItemKind::kReplaced;
      // Without a ratio, the width it was given stays.
      c.flags = (replaced && stretch && !free_axes ? 0 : cb_flag::kStretchWidth) |
                (stretch ? cb_flag::kStretchHeight : 0);
      c.side_base = {W, SizeKind::kAbsolute};
      c.width.value = it.width + (border_box ? h_pb(it) : 0);
      c.used_width.value = c.width.value - gap;
      c.height = {stretch ? H - v_full(it) + (border_box ? v_pb(it) : 0) : H, SizeKind::kAbsolute};
      c.height_inset = 0;
      layout_render_item(doc, handle, gi.item, c, &fc, false, 0, 0);
    }
    RenderItem& it = layout_item(doc, gi.item);
    float dx = W - (it.width + h_full(it));
    if (std::optional<float> m = auto_margin_offset(s.margin_left, s.margin_right, dx)) {
      dx = *m;
    } else {
      // Placed as in a left-to-right grid: a right-to-left one is mirrored after.
      const float o = grid_self_offset(grid_self_alignment(s.justify_self, justify_items), dx, rtl,
                                       s.direction == Direction::kRtl);
      dx = rtl ? dx - o : o;
    }
    float dy = 0;
    const float free_y = H - (it.height + v_full(it));
    if (std::optional<float> m = auto_margin_offset(s.margin_top, s.margin_bottom, free_y)) {
      dy = *m;
    } else if (V == kAlignBaseline && gi.row_span == 1) {
      dy = row_baselines.at(r0).value_or(0) - render_item_first_baseline(doc, gi.item);
    } else if (!stretches(V)) {
      dy = V == 4 ? free_y / 2 : (at_end(V) ? free_y : 0);
    }
    it.x = g.column_positions[static_cast<std::size_t>(gi.column_start)] + dx + it.margin_left + it.padding_left +
           it.border_left;
    it.y = g.row_positions[r0] + dy + it.margin_top + it.padding_top + it.border_top;
  }
  if (!rtl) return;
  // Columns run from the right in a right-to-left grid: every margin box mirrors.
  for (GridItem& gi : g.items) {
    RenderItem& it = layout_item(doc, gi.item);
    const float lead = it.margin_left + it.padding_left + it.border_left;
    const float left = it.x - lead;
    it.x = g.available_width - (left + it.width + h_full(it)) + lead;
  }
}

namespace {

// The static positions of the grid's absolutely positioned children: each
// aligned by its justify-self and align-self in the content box.
void place_positioned_children(Document& doc, RenderItemRef container, const GridLayout& g) {
  const ComputedStyle& cs = item_style(doc, container);
  const float width = g.available_width, height = g.height_definite ? g.available_height : g.height;
  const std::vector<RenderItemRef> children = layout_item(doc, container).children;
  for (RenderItemRef c : children) {
    const ComputedStyle& s = item_style(doc, c);
    if ((s.position != Position::kAbsolute && s.position != Position::kFixed) || s.display == Display::kNone) continue;
    RenderItem& it = layout_item(doc, c);
    const float lead_x = it.margin_left + it.padding_left + it.border_left;
    const float lead_y = it.margin_top + it.padding_top + it.border_top;
    it.x = lead_x + grid_self_offset(grid_self_alignment(s.justify_self, cs.justify_items),
                                     width - (it.width + h_full(it)), cs.direction == Direction::kRtl,
                                     s.direction == Direction::kRtl);
    it.y = lead_y + grid_self_offset(grid_self_alignment(s.align_self, cs.align_items),
                                     height - (it.height + v_full(it)), false, false);
  }
}

}  // namespace

namespace {

// The first baseline below the container's margin-box top: that of the first
// row holding items, shared by its baseline-aligned items when it has some,
// else its first item's (its first column's, then the earliest in order).
std::optional<float> grid_first_baseline(const Document& doc, RenderItemRef container, const GridLayout& g) {
  const GridItem* first = nullptr;
  for (const GridItem& gi : g.items) {
    if (!first || gi.row_start < first->row_start ||
        (gi.row_start == first->row_start && gi.column_start < first->column_start)) {
      first = &gi;
    }
  }
  if (!first) return std::nullopt;
  const RenderItem& c = layout_item(doc, container);
  const float top = c.margin_top + c.padding_top + c.border_top;
  const std::size_t row = static_cast<std::size_t>(first->row_start);
  if (std::optional<float> shared = grid_row_baselines(doc, container, g).at(row)) {
    return top + g.row_positions[row] + *shared;
  }
  const RenderItem& child = layout_item(doc, first->item);
  return top + child.y - (child.margin_top + child.padding_top + child.border_top) +
         render_item_first_baseline(doc, first->item);
}

}  // namespace

std::pair<float, float> layout_grid_container(Document& doc, DocumentContainerHandle& handle,
                                              RenderItemRef container, const ContainingBlock& given,
                                              FormattingContext& fc) {
  GridLayout g = grid_layout_new(doc, container, given);
  // Only the track list reads the measuring flag; the items never see it.
  ContainingBlock cb = given;
  cb.flags &= ~cb_flag::kIndefiniteWidth;
  ContainingBlock width_cb = cb;
  if (width_cb.height.kind == SizeKind::kAuto) width_cb.height.value = 0;
  collect_grid_items(doc, handle, container, g, cb, fc);
  grid_auto_place(doc, container, g);
  grid_item_width_contributions(doc, handle, g, width_cb, fc);
  const std::pair<float, float> widths = size_grid_columns(doc, container, g);
  layout_grid_items_in_columns(doc, handle, container, g, width_cb, fc);
  size_grid_rows(doc, container, g);
  position_grid_items(doc, handle, container, g, cb, fc);
  place_positioned_children(doc, container, g);
  if (g.row_positions.size() != g.rows.size() + 1) kelvo::fatal("grid row positions in range");
  layout_item(doc, container).height = g.height;
  layout_item(doc, container).box_records.write().grid_baseline = grid_first_baseline(doc, container, g);
  auto lines = std::make_unique<RenderItem::GridLines>();
  for (std::size_t i = 0; i < g.columns.size() && i < g.column_positions.size(); ++i) {
    lines->column_starts.push_back(g.column_positions[i]);
    lines->column_ends.push_back(g.column_positions[i] + g.columns[i].base_size);
  }
  for (std::size_t i = 0; i < g.rows.size() && i < g.row_positions.size(); ++i) {
    lines->row_starts.push_back(g.row_positions[i]);
    lines->row_ends.push_back(g.row_positions[i] + g.rows[i].base_size);
  }
  lines->column_names = g.column_names;
  lines->row_names = g.row_names;
  lines->explicit_columns = static_cast<std::int32_t>(g.explicit_columns);
  lines->explicit_rows = static_cast<std::int32_t>(g.explicit_rows);
  lines->leading_columns = static_cast<std::int32_t>(g.leading_columns);
  lines->leading_rows = static_cast<std::int32_t>(g.leading_rows);
  layout_item(doc, container).box_records.write().grid_lines = std::move(lines);
  g.max_content_width = widths.first;
  g.min_content_width = widths.second;
  if (doc.grid_records) doc.grid_records->push_back(std::move(g));
  return widths;
}

}  // namespace folia
