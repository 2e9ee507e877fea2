/*
 * Turns the declared grid properties of an element into the grid fields of its computed style:
 * track lists, named areas, auto flow and item placements. The two compute functions at the end
 * fetch token lists from the element's declarations through raw and hand them to the parsers,
 * which keep no state between calls. Track sizes are built up from parse_breadth through
 * parse_track_size to the list walk, and every placement goes through parse_grid_line. The font
 * metrics of the style must be set before compute_grid_templates runs, because track lengths are
 * resolved against them.
 */
#include "folia/element/grid_template.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "folia/css/component.h"
#include "folia/document/document.h"

namespace folia {

using namespace names;

namespace {

bool is_function(const CssToken& t, std::string_view name) {
  return t.kind == tok::kFunction && css_ascii_lower(t.name) == name;
}

// Dropping the commas makes the list flat: minmax(10px, 1fr) gives two tokens, and repeat(2, 10px
// 1fr) gives three, the count first and the tracks after it.
CssTokens arguments(const CssToken& function) {
  CssTokens out;
  for (const CssToken& t : function.children) {
    if (t.kind != tok::kWhitespace && !t.is_delim(',')) out.push_back(t);
  }
  return out;
}

// Writes `length` only for a length or percentage and `flex` only for an fr value. For the
// keywords both keep what the caller had in them.
bool parse_breadth(const CssToken& t, TrackKind& kind, CssLength& length, float& flex) {
  std::string ident = t.kind == tok::kIdent ? css_token_ident_text(t) : std::string();
  if (ident == "min-content") return kind = TrackKind::kMinContent, true;
  if (ident == "max-content") return kind = TrackKind::kMaxContent, true;
  if (ident == "auto") return kind = TrackKind::kAuto, true;
  if (t.kind == tok::kDimension && css_ascii_lower(t.name) == "fr" && t.value >= 0) {
    kind = TrackKind::kFlex;
    flex = t.value;
    return true;
  }
  CssLength l;
  if (!css_value_from_tokens(l, t, value_flag::kLength | value_flag::kPercentage | value_flag::kNonNegative)) {
    return false;
  }
  kind = TrackKind::kLength;
  length = l;
  return true;
}

const Style& declared(StyleContext& c) { return document_element(c.doc, c.element).declarations; }

// The name is looked up, not added: one the table does not know cannot have been declared, so it
// answers null like an absent property.
const CssTokens* raw(StyleContext& c, std::string_view name) {
  const std::optional<StringId> id = c.handle.names.find(name);
  if (!id) return nullptr;
  const PropertyValue* v = declared(c).find(*id);
  // Only a token list counts as a value. An `inherit` declaration also answers null here, so
  // callers that support it ask inherits() as well.
  return v && v->kind == ValueKind::Tokens ? &v->get<CssTokens>() : nullptr;
}

const CssTokens* raw(StyleContext& c, StringId id) {
  const PropertyValue* v = declared(c).find(id);
  return v && v->kind == ValueKind::Tokens ? &v->get<CssTokens>() : nullptr;
}

// Whether the property is declared `inherit` and there is a parent to take it from.
bool inherits(StyleContext& c, StringId id) {
  const PropertyValue* v = declared(c).find(id);
  // Without a parent this is false even for a declared `inherit`, so callers may read c.parent
  // once it answers true.
  return c.parent && v && v->kind == ValueKind::Inherit;
}

bool inherits(StyleContext& c, std::string_view name) {
  const std::optional<StringId> id = c.handle.names.find(name);
  return id && inherits(c, *id);
}

// A placement written as one name and nothing after it ends at that name too
// (a name with a number is not one name).
void end_at_lone_name(GridPlacement& p) {
  if (!p.start_name.empty() && p.start == 0 && p.end == 0 && p.end_name.empty() && p.span == 0) {
    p.end_name = p.start_name;
  }
}

// Applies three layers, each over the last: what `out` already holds, the shorthand, then the two
// longhands. With grid-column: 1 / 3 and grid-column-end: 5 the result starts at 1 and ends at 5.
void placement(StyleContext& c, StringId shorthand, StringId start, StringId end, GridPlacement& out) {
  GridPlacement tmp;
  // A value that does not parse leaves what grid-area placed.
  if (const CssTokens* t = raw(c, shorthand); t && parse_grid_line(*t, tmp)) {
    end_at_lone_name(tmp);
    // Replaced as a whole, so a name or span left by grid-area does not mix with the shorthand's
    // lines.
    out = tmp;
  }
  tmp = {};
  if (const CssTokens* t = raw(c, start); t && parse_grid_line(*t, tmp)) {
    out.start = tmp.start;
    out.start_name = tmp.start_name;
    // Both sides share one span field, so a longhand without a span must not clear it: after
    // grid-column: 1 / span 2, a grid-column-start of 2 keeps the span of 2.
    if (tmp.span != 0) out.span = tmp.span;
    if (!tmp.span_name.empty()) out.span_name = tmp.span_name;
  }
  tmp = {};
  if (const CssTokens* t = raw(c, end); t && parse_grid_line(*t, tmp)) {
    // A longhand holds a single line, which parse_grid_line stores in its start fields; here it is
    // moved to the end side.
    out.end = tmp.start;
    out.end_name = tmp.start_name;
    if (tmp.span != 0) out.span = tmp.span;
    if (!tmp.span_name.empty()) out.span_name = tmp.span_name;
  }
}

// grid-area: row start / column start / row end / column end. A part left
// out takes the name of its opposite start when that is a name, else auto.
void area_placement(const CssTokens& values, GridPlacement& row, GridPlacement& column) {
  // Nothing is written to `row` or `column` until all parts have parsed, so a fifth part, an empty
  // one or a bad one leaves both as they were.
  std::vector<CssTokens> parts(1);
  for (const CssToken& v : values) {
    if (v.is_delim('/')) {
      if (parts.size() == 4) return;
      parts.emplace_back();
    } else if (v.kind != tok::kWhitespace) {
      parts.back().push_back(v);
    }
  }
  GridPlacement lines[4];
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty() || !parse_grid_line(parts[i], lines[i])) return;
  }
  // The missing parts are filled in rising order because the last may copy a part filled just
  // before. For `a`, parts 1 and 2 copy part 0 and part 3 copies part 1, so all four are `a`; for
  // `a / b` the ends become `a` and `b`.
  for (std::size_t i = parts.size(); i < 4; ++i) {
    const GridPlacement& opposite = lines[i == 1 ? 0 : i - 2];
    if (opposite.start == 0 && opposite.span == 0) lines[i].start_name = opposite.start_name;
  }
  const auto set = [](GridPlacement& out, const GridPlacement& from, const GridPlacement& to) {
    out = {};
    out.start = from.start;
    out.start_name = from.start_name;
    out.end = to.start;
    out.end_name = to.start_name;
    // Start and end share one span, and the start's wins: a row from `span 2` to `span 3` spans 2.
    out.span = from.span != 0 ? from.span : to.span;
    out.span_name = !from.span_name.empty() ? from.span_name : to.span_name;
  };
  set(row, lines[0], lines[2]);
  set(column, lines[1], lines[3]);
}

// The rows of grid-template-areas, one string each; a cell is a name or a
// run of "." (no area). Every name must cover a rectangle and every row the
// same number of cells, else the template is none.
GridTemplateAreas parse_template_areas(const CssTokens& values) {
  GridTemplateAreas out;
  std::vector<std::vector<std::string>> rows;
  for (const CssToken& v : values) {
    if (v.kind == tok::kWhitespace) continue;
    // Anything but a string, the word `none` included, gives the empty template.
    if (v.kind != tok::kString || rows.size() >= kMaxGridTracks) return {};
    std::vector<std::string> cells;
    const std::string& text = v.name;
    // The loop has no step of its own: each branch must move `i` forward or return.
    for (std::size_t i = 0; i < text.size();) {
      const char ch = text[i];
      if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f') {
        ++i;
        continue;
      }
      std::size_t j = i;
      if (ch == '.') {
        while (j < text.size() && text[j] == '.') ++j;
        // An empty string marks a cell without an area. A whole run of dots is one cell, so "a a
        // ..." has three.
        cells.emplace_back();
      } else {
        // Takes an unsigned char so that bytes from 0x80 up, the parts of UTF-8 letters, compare
        // as large values and are accepted in names.
        const auto name_char = [](unsigned char k) {
          return k >= 0x80 || k == '-' || k == '_' || (k >= '0' && k <= '9') || (k >= 'a' && k <= 'z') ||
                 (k >= 'A' && k <= 'Z');
        };
        while (j < text.size() && name_char(static_cast<unsigned char>(text[j]))) ++j;
        if (j == i) return {};  // a character that belongs to no name
        cells.push_back(text.substr(i, j - i));
      }
      i = j;
    }
    if (cells.empty() || cells.size() > kMaxGridTracks || (!rows.empty() && cells.size() != rows[0].size())) return {};
    rows.push_back(std::move(cells));
  }
  if (rows.empty()) return {};
  out.rows = static_cast<std::int32_t>(rows.size());
  out.columns = static_cast<std::int32_t>(rows[0].size());
  // The keys are views into the strings of `rows`, which must not be changed or moved while the
  // index is in use.
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::int32_t r = 0; r < out.rows; ++r) {
    for (std::int32_t col = 0; col < out.columns; ++col) {
      const std::string& name = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
      if (name.empty()) continue;
      // The size before the push is the index the new area will get. Cells are visited row by row,
      // so the first one found fixes the area's start and later ones only extend its ends.
      auto [it, fresh] = index.emplace(name, out.areas.size());
      if (fresh) {
        out.areas.push_back({name, r, r + 1, col, col + 1});
      } else {
        GridArea& a = out.areas[it->second];
        a.row_end = std::max(a.row_end, r + 1);
        a.column_end = std::max(a.column_end, col + 1);
      }
    }
  }
  // Each area's rectangle holds its name alone, and the name is nowhere else.
  std::size_t cells = 0;
  // This catches holes and foreign cells inside a rectangle; the count below catches cells outside
  // it. For the rows ". a" and "a a", the area starts at column 1 and covers 2 cells, but 3 are
  // named, so the template is refused.
  for (const GridArea& a : out.areas) {
    for (std::int32_t r = a.row_start; r < a.row_end; ++r) {
      for (std::int32_t col = a.column_start; col < a.column_end; ++col) {
        if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] != a.name) return {};
      }
    }
    cells += static_cast<std::size_t>(a.row_end - a.row_start) *
             static_cast<std::size_t>(a.column_end - a.column_start);
  }
  std::size_t named = 0;
  for (const auto& row : rows) {
    for (const std::string& n : row) named += n.empty() ? 0 : 1;
  }
  if (named != cells) return {};
  return out;
}

}  // namespace

// The words may come in either order, but a repeated or unknown one drops the whole value and
// gives the default flow.
GridAutoFlow parse_grid_auto_flow(const CssTokens& values) {
  GridAutoFlow out;
  bool axis = false;
  for (const CssToken& v : values) {
    if (v.kind == tok::kWhitespace) continue;
    const std::string ident = v.kind == tok::kIdent ? css_token_ident_text(v) : std::string();
    if ((ident == "row" || ident == "column") && !axis) {
      axis = true;
      out.column = ident == "column";
    } else if (ident == "dense" && !out.dense) {
      out.dense = true;
    } else {
      return {};
    }
  }
  return out;
}

// May have written part of `out` when it answers false, so the caller must discard the track then.
bool parse_track_size(const CssToken& t, GridTrack& out) {
  if (is_function(t, "minmax")) {
    CssTokens args = arguments(t);
    if (args.size() != 2) return false;
    // An fr value is refused as a minimum; `flex` is passed only because parse_breadth needs a
    // place for it. minmax(100px, 1fr) gives a minimum of 100px and a flexible maximum with factor
    // 1.
    if (!parse_breadth(args[0], out.min_kind, out.min, out.flex) || out.min_kind == TrackKind::kFlex) return false;
    return parse_breadth(args[1], out.max_kind, out.max, out.flex);
  }
  if (is_function(t, "fit-content")) {
    CssTokens args = arguments(t);
    CssLength l;
    if (args.size() != 1 || !css_value_from_tokens(l, args[0], value_flag::kLength | value_flag::kPercentage)) {
      return false;
    }
    out.max = l;
    out.min_kind = TrackKind::kAuto;
    out.max_kind = TrackKind::kFitContent;
    return true;
  }
  if (!parse_breadth(t, out.max_kind, out.max, out.flex)) return false;
  // A lone fr size gets an automatic minimum, since a minimum is never flexible. Any other lone
  // size is both minimum and maximum.
  if (out.max_kind == TrackKind::kFlex) {
    out.min_kind = TrackKind::kAuto;
  } else {
    out.min = out.max;
    out.min_kind = out.max_kind;
  }
  return true;
}

namespace {

// The names of a bracket block appended to `names`.
void add_line_names(const CssToken& block, std::vector<std::string>& names) {
  for (const CssToken& t : block.children) {
    if (t.kind == tok::kIdent) names.push_back(t.name);
  }
}

// Whether any line of the list is named.
bool any_named(const GridTrackList& list) {
  const auto named = [](const std::vector<std::vector<std::string>>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const auto& n) { return !n.empty(); });
  };
  return named(list.line_names) || named(list.auto_repeat_line_names) || !list.names_before_repeat.empty();
}

// The walk of parse_grid_template, which keeps one names entry per line.
void read_track_list(const CssTokens& values, GridTrackList& out) {
  // The caller must have put one entry in out.line_names. From then on there is one more entry
  // than tracks, and the last one collects names for the line after the last track: `[a] 10px [b]
  // 20px` gives {a}, {b}, {}. A token that cannot be read ends the walk and keeps the tracks
  // before it.
  for (const CssToken& v : values) {
    if (v.kind == tok::kWhitespace) continue;
    if (v.kind == tok::kBracketBlock) {
      add_line_names(v, out.line_names.back());
      continue;
    }
    if (is_function(v, "repeat")) {
      CssTokens args = arguments(v);
      if (args.size() < 2) return;
      // The repeated part is collected apart, again with one more names entry than tracks, so a
      // repeat() that fails to parse adds nothing to `out`.
      std::vector<GridTrack> list;
      std::vector<std::vector<std::string>> names(1);
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].kind == tok::kBracketBlock) {
          add_line_names(args[i], names.back());
          continue;
        }
        GridTrack track;
        if (!parse_track_size(args[i], track)) return;
        list.push_back(track);
        names.emplace_back();
      }
      if (list.empty()) return;
      const CssToken& count = args[0];
      std::string ident = count.kind == tok::kIdent ? css_token_ident_text(count) : std::string();
      if (ident == "auto-fill" || ident == "auto-fit") {
        // A list holds one automatic repeat at most; a second ends the walk.
        if (out.auto_repeat_at >= 0 || list.size() > kMaxGridTracks) return;
        // The automatic repeat is not expanded here; its place is the number of tracks before it.
        // `100px [a] repeat(auto-fill, 50px) [b] 1fr` gives place 1, {a} as the names before the
        // repeat, and {}, {b}, {} as the line names.
        out.auto_repeat_at = static_cast<std::int32_t>(out.tracks.size());
        out.auto_fit = ident == "auto-fit";
        out.auto_repeat_tracks = std::move(list);
        out.auto_repeat_line_names = std::move(names);
        out.names_before_repeat = std::move(out.line_names.back());
        // A moved-from vector has no specified content, so it is cleared before it collects the
        // names after the repeat.
        out.line_names.back().clear();
      } else if (count.kind == tok::kNumber && count.number_type == 0 && count.value > 0) {
        // Capped before the cast, as converting a float too large for the integer type is
        // undefined.
        auto n = static_cast<std::size_t>(std::min(count.value, 1000.0f));
        // Only whole repetitions are added: the loop stops before one that would pass the track
        // limit.
        for (std::size_t k = 0; k < n && out.tracks.size() + list.size() <= kMaxGridTracks; ++k) {
          // The last line of one repetition is the first of the next, so their names are joined:
          // repeat(2, [a] 10px [b]) gives {a}, {b a}, {b}. The reference must be used before the
          // insertion into line_names below, which may invalidate it.
          std::vector<std::string>& joined = out.line_names.back();
          joined.insert(joined.end(), names.front().begin(), names.front().end());
          out.tracks.insert(out.tracks.end(), list.begin(), list.end());
          out.line_names.insert(out.line_names.end(), names.begin() + 1, names.end());
        }
      } else {
        return;
      }
      continue;
    }
    GridTrack track;
    if (!parse_track_size(v, track)) return;
    // Past the limit neither the track nor its line is added, which keeps the two lists in step.
    if (out.tracks.size() < kMaxGridTracks) {
      out.tracks.push_back(track);
      out.line_names.emplace_back();
    }
  }
}

}  // namespace

void parse_grid_template(const CssTokens& values, GridTrackList& out) {
  out = GridTrackList{};
  if (values.size() == 1 && values[0].kind == tok::kIdent && css_token_ident_text(values[0]) == "none") return;
  // The entry for the first line must exist before the walk, which writes to back() at once.
  out.line_names.emplace_back();
  read_track_list(values, out);
  // A list whose lines have no names keeps none.
  if (!any_named(out)) {
    // Readers thus find either no line names at all or one entry per line, and must check for the
    // empty case before indexing.
    out.line_names.clear();
    out.auto_repeat_line_names.clear();
  }
}

// Zero and empty names mean "not given", which is why a literal 0 is refused below. `2 / span 3`
// gives start 2 and span 3, and `span 2 / 5` gives span 2 and end 5. On false `out` may be half
// filled, so callers parse into a temporary.
bool parse_grid_line(const CssTokens& values, GridPlacement& out) {
  out = GridPlacement{};
  bool span = false;
  bool second = false;
  for (const CssToken& v : values) {
    if (v.kind == tok::kWhitespace) continue;
    if (v.is_delim('/')) {
      if (second) return false;
      second = true;
      span = false;
      continue;
    }
    if (v.kind == tok::kIdent) {
      std::string ident = css_token_ident_text(v);
      // Span mode lasts until the slash, so `span 2 a` sets both the span count and the name of
      // the spanned lines.
      if (ident == "span") {
        span = true;
        continue;
      }
      if (ident == "auto") continue;  // leaves span mode, which then has nothing to read
      // Any other name is a named line, or in span mode the name of the lines spanned.
      if (ident == "inherit" || ident == "initial" || ident == "unset" || ident == "default") return false;
      if (span) {
        // The name is shared by both sides, so `span a / span b` is refused.
        if (!out.span_name.empty()) return false;
        out.span_name = v.name;
      } else {
        (second ? out.end_name : out.start_name) = v.name;
      }
      continue;
    }
    if (v.kind == tok::kNumber && v.number_type == 0 && v.value != 0) {
      // Clamped before the cast, so any integer, however large, converts within range.
      auto n = static_cast<std::int32_t>(std::clamp(v.value, -1000.0f, 1000.0f));
      if (span) {
        if (n < 0) return false;
        out.span = n;
      } else if (second) {
        out.end = n;
      } else {
        out.start = n;
      }
      continue;
    }
    return false;
  }
  return true;
}

void compute_grid_templates(ComputedStyle& s, StyleContext& c) {
  // `inherit` takes the parent's computed value, which every element keeps,
  // a grid container or not.
  const auto read = [&](auto name, GridTrackList& list, GridTrackList ComputedStyle::*field) {
    // Clearing first means an undeclared property ends as an empty list.
    list = {};
    if (inherits(c, name)) {
      // The parent's list was computed by this same function, so its lengths are not resolved a
      // second time.
      list = c.parent->*field;
      return;
    }
    const CssTokens* v = raw(c, name);
    if (v) parse_grid_template(*v, list);
    // The tracks of an automatic repeat are kept in a list of their own and need resolving too.
    for (auto* tracks : {&list.tracks, &list.auto_repeat_tracks}) {
      for (GridTrack& track : *tracks) {
        css_length_resolve_px(c.units, track.min, s.font.metrics);
        css_length_resolve_px(c.units, track.max, s.font.metrics);
      }
    }
  };
  read(kGridTemplateColumns, s.grid_template_columns, &ComputedStyle::grid_template_columns);
  read(kGridTemplateRows, s.grid_template_rows, &ComputedStyle::grid_template_rows);
  read(kGridAutoRows, s.grid_auto_rows, &ComputedStyle::grid_auto_rows);
  read(std::string_view("grid-auto-columns"), s.grid_auto_columns, &ComputedStyle::grid_auto_columns);
  // Implicit columns take plain sizes only: repeat() is not one.
  if (s.grid_auto_columns.auto_repeat_at >= 0) s.grid_auto_columns = {};
  if (inherits(c, "grid-template-areas")) {
    s.grid_template_areas = c.parent->grid_template_areas;
  } else if (const CssTokens* v = raw(c, "grid-template-areas")) {
    s.grid_template_areas = parse_template_areas(*v);
  }
  if (inherits(c, "grid-auto-flow")) {
    s.grid_auto_flow = c.parent->grid_auto_flow;
  } else if (const CssTokens* v = raw(c, "grid-auto-flow")) {
    s.grid_auto_flow = parse_grid_auto_flow(*v);
  }
}

void compute_grid_placements(ComputedStyle& s, StyleContext& c) {
  if (const CssTokens* t = raw(c, "grid-area")) area_placement(*t, s.grid_row, s.grid_column);
  placement(c, kGridColumn, kGridColumnStart, kGridColumnEnd, s.grid_column);
  placement(c, kGridRow, kGridRowStart, kGridRowEnd, s.grid_row);
}

}  // namespace folia
