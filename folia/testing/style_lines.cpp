/*
 * Prints computed styles as text, for a whole document or for a single record. One recursive walk
 * gives each element it visits a key telling where it sits in the tree and hands both to a writer:
 * style_lines writes a fixed set of properties, style_field_lines the fields asked for by name,
 * and element_keys only collects the keys. A table of printers by field name, built on first use,
 * serves both style_field_lines and computed_style_dump. A change to how numbers, colours or keys
 * are written shows up in each dump that uses them.
 */
#include "folia/testing/style_lines.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "folia/css/dump.h"
#include "folia/element/tree_ops.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia::testing {

namespace {

// Decides whether a child takes a number among its siblings in walk. A child refused here shifts
// none of the numbers after it, and its subtree is not walked.
bool counted(const Element& e, const std::string& tag) {
  auto k = static_cast<int>(e.kind);
  if (!(k <= 20 || k == 23 || k == 24)) return false;
  return !tag.starts_with("fo-");  // form-control parts
}

// As children, these tags take a number among their siblings but get no line, and walk does not go
// into them.
bool silent(const std::string& tag) {
  return tag == "head" || tag == "script" || tag == "style" || tag == "br" || tag == "template" || tag == "link" ||
         tag == "meta" || tag == "title";
}


std::string color_text(const WebColor& c) {
  if (c.a == 255) return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
  // The alpha with the fewest decimals (two or three) that reads back as the same byte.
  std::string alpha;
  // Alpha 128 is 0.50196: two decimals give 0.50, and 0.5 * 255 = 127.5 rounds back to 128, so two
  // are enough. Alpha 1 gives 0.00, which reads back as 0, so a third decimal is tried and 0.004
  // is kept.
  for (int digits = 2; digits <= 3; ++digits) {
    char a[32];
    std::snprintf(a, sizeof a, "%.*f", digits, c.a / 255.0);
    alpha = a;
    if (std::lround(std::strtod(a, nullptr) * 255) == c.a) break;
  }
  while (alpha.back() == '0') alpha.pop_back();
  if (alpha.back() == '.') alpha.pop_back();
  return "rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + alpha + ")";
}

template <class E, std::size_t N>
std::string name_of(E value, const std::string_view (&names)[N]) {
  // A value outside the name array gives a question mark; a negative one becomes a huge index and
  // ends up there too.
  auto i = static_cast<std::size_t>(value);
  return i < N ? std::string(names[i]) : "?";
}

// The keyword flag is looked at first, and the number is then not printed. A value of 50 with the
// percent unit gives 50%, and other units end as pixels.
std::string length_text(const CssLength& l) {
  if (l.is_keyword) return "auto";
  if (l.unit == unit::kPercent) return number_text(l.value) + "%";
  return css_px_text(css_length_plain_px(l));
}

// Writes one line of the style_lines dump. The order of the properties and their spelling are
// fixed here, and some values are given a word instead of a number: a line height held as a
// keyword gives normal, as does a letter spacing of 0.
void line(const Document& doc, const Element& e, const std::string& key, std::string& out) {
  const ComputedStyle& s = e.computed.read();
  out += key;
  out += " display=" + name_of(s.display, kDisplayNames);
  out += " position=" + name_of(s.position, kPositionNames);
  out += " float=" + name_of(s.float_, kFloatNames);
  out += " font-size=" + css_px_text(css_length_plain_px(s.font_size));
  out += " font-weight=" + number_text(css_length_plain_px(s.font_weight));
  out += " line-height=" + (s.line_height.is_keyword ? std::string("normal") : css_px_text(s.line_height_px));
  out += " color=" + color_text(s.color);
  out += " text-align=" + name_of(s.text_align, kTextAlignNames);
  out += " border-left-width=" + length_text(s.border_left.width);
  out += " margin-top=" + length_text(s.margin_top);
  float ls = css_length_plain_px(s.letter_spacing);
  out += " letter-spacing=" + (ls == 0 ? std::string("normal") : css_px_text(ls));
  std::string lines;
  // Each kind of line is one bit, so 1 gives underline, 4 gives line-through and 0 falls through
  // to none.
  if (s.text_decoration_line & 1) lines += "underline";
  if (s.text_decoration_line & 2) lines += "overline";
  if (s.text_decoration_line & 4) lines += "line-through";
  out += " text-decoration-line=" + (lines.empty() ? std::string("none") : lines);
  out += " direction=" + name_of(s.direction, kDirectionNames);
  out += '\n';
  (void)doc;
}

using LineWriter = std::function<void(const Element&, const std::string& key, std::string& out)>;

// Writes the element before its children, so parents come first and siblings keep their tree
// order. The caller passes the finished key of id, and the child keys are built on it.
void walk(const Document& doc, const StringIdTable& names, ElementId id, const std::string& key, std::string& out,
          const LineWriter& write) {
  write(document_element(doc, id), key, out);
  std::size_t index = 0;
  for (ElementId child : document_element(doc, id).children) {
    const Element& c = document_element(doc, child);
    // Children that are neither tags nor script or style elements are passed over without a
    // number, so adding one does not change the keys of its siblings.
    if (!c.is_tag() && c.kind != ElementKind::kScript && c.kind != ElementKind::kStyle) continue;
    std::string tag = element_tag_name(doc, names, child);
    if (!counted(c, tag)) continue;
    // The number is taken before the silent check: with a head and a body under html, the head
    // uses 0 without a line and the body becomes html:0/body:1. Generated before and after
    // children that get this far use up a number in the same way.
    std::size_t at = index++;
    if (silent(tag) || c.kind == ElementKind::kBefore || c.kind == ElementKind::kAfter) continue;
    std::string child_key = key + "/" + tag + ":" + std::to_string(at);
    // The id is added as written after the number, giving keys such as html:0/body:1/div:0#main.
    // It also becomes part of the keys of the descendants.
    if (auto it = c.attributes.find("id"); it != c.attributes.end()) child_key += "#" + it->second;
    walk(doc, names, child, child_key, out, write);
  }
}

}  // namespace

// Reads a page's own size from an HTML comment at the very start of its first line; the text
// viewport: 400x300 in it sets width 400 and height 300. Without such a comment, or with a zero in
// the size, both are left as the caller set them.
void page_viewport(std::string_view html, float& width, float& height) {
  std::string_view first = html.substr(0, html.find('\n'));
  std::size_t at = first.find("viewport:");
  if (first.find("<!--") != 0 || at == std::string_view::npos) return;
  unsigned w = 0, h = 0;
  if (std::sscanf(std::string(first.substr(at + 9)).c_str(), " %ux%u", &w, &h) == 2 && w > 0 && h > 0) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
  }
}

// A viewport given by the caller wins over the page's own; with neither, the container keeps the
// size it had. Call it before styling, so that the styles are made for this size.
void open_page(OracleContainer& container, const std::string& path, std::string_view html,
               const std::optional<std::pair<float, float>>& viewport) {
  container.page_dir = std::filesystem::path(path).parent_path().string();
  if (viewport) {
    container.viewport_width = viewport->first;
    container.viewport_height = viewport->second;
  } else {
    page_viewport(html, container.viewport_width, container.viewport_height);
  }
}

// At most four decimals, without trailing zeros: 12.5 is formatted as 12.5000 and cut to 12.5, and
// 100 goes from 100.0000 to 100 once the zeros and the point are gone.
std::string number_text(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A small negative value such as -0.00001 is formatted as -0.0000 and stripped to -0, which
  // would differ in text from a plain 0.
  if (s == "-0") s = "0";
  return s;
}

std::string css_px_text(float px) { return number_text(px) + "px"; }

namespace {

// A document without a root writes nothing. The root's key has no parent part and its number is
// fixed at 0, and the root is written without the checks walk makes on children.
void walk_document(const Document& doc, const StringIdTable& names, std::string& out, const LineWriter& write) {
  if (!doc.root) return;
  const Element& root = document_element(doc, *doc.root);
  std::string key = element_tag_name(doc, names, *doc.root) + ":0";
  if (auto it = root.attributes.find("id"); it != root.attributes.end()) key += "#" + it->second;
  walk(doc, names, *doc.root, key, out, write);
}

}  // namespace

// Gives the keys that the dump lines begin with, by element id. Elements that walk leaves out have
// no entry.
std::map<ElementId, std::string> element_keys(const Document& doc, const StringIdTable& names) {
  std::map<ElementId, std::string> keys;
  std::map<const Element*, ElementId> ids;
  // The writer is handed an element without its id, so the id is found again from the address.
  // This relies on document_element answering with references into doc.elements, and on that
  // container not changing during the walk.
  for (ElementId i = 0; i < doc.elements.size(); ++i) ids[&doc.elements[i]] = i;
  std::string unused;
  walk_document(doc, names, unused, [&](const Element& e, const std::string& key, std::string&) {
    keys[ids[&e]] = key;
  });
  return keys;
}

std::string hex_color(const WebColor& c) {
  // The flag is tested before the channels, which are then not shown. Opaque red gives #FF0000FF,
  // with the alpha last.
  if (c.is_current_color) return "currentcolor";
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}

namespace {

// Items are joined by commas inside square brackets: two items give [a,b] and an empty list gives
// [], so an empty list still has a visible value.
template <class List, class F>
std::string list_text(const List& list, F item) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + item(list[i]);
  return out + "]";
}

std::string side_text(const BorderSide& b) {
  return "{" + css_dump_length(b.width) + "," + std::string(kBorderStyleNames[static_cast<std::size_t>(b.style)]) +
         "," + hex_color(b.color) + "}";
}

std::string track_text(const GridTrack& t) {
  return "{" + css_dump_length(t.min) + "," + css_dump_length(t.max) + "," + number_text(t.flex) + "," +
         std::to_string(static_cast<int>(t.min_kind)) + "," + std::to_string(static_cast<int>(t.max_kind)) + "}";
}

std::string tracks_text(const GridTrackList& l) {
  // Both track lists are printed even when empty, which keeps the parts in place: without any
  // tracks the text starts with {[],[], and goes on with the repeat position and the 0 or 1 of
  // auto_fit.
  return "{" + list_text(l.tracks, track_text) + "," + list_text(l.auto_repeat_tracks, track_text) + "," +
         std::to_string(l.auto_repeat_at) + "," + (l.auto_fit ? "1" : "0") + "}";
}

using FieldText = std::function<std::string(const ComputedStyle&)>;

// Maps a field name to the function that prints it. The table is built on the first call and not
// changed afterwards, so pointers to its entries stay valid, as style_field_lines needs. Its
// comparator lets a string_view be looked up without making a string.
const std::map<std::string, FieldText, std::less<>>& field_table() {
  static const std::map<std::string, FieldText, std::less<>> table = [] {
    std::map<std::string, FieldText, std::less<>> t;
// Each macro makes the field's own name the key, so KW(clear, kClearNames) adds the entry clear.
// The choice of macro picks the form: a name, a length, a colour, the text itself or a number.
#define KW(f, names) t[#f] = [](const ComputedStyle& s) { return name_of(s.f, names); };
#define LEN(f) t[#f] = [](const ComputedStyle& s) { return css_dump_length(s.f); };
#define COL(f) t[#f] = [](const ComputedStyle& s) { return hex_color(s.f); };
#define TXT(f) t[#f] = [](const ComputedStyle& s) { return s.f; };
#define NUM(f) t[#f] = [](const ComputedStyle& s) { return number_text(static_cast<float>(s.f)); };
    KW(display, kDisplayNames) KW(position, kPositionNames) KW(clear, kClearNames)
    KW(visibility, kVisibilityNames) KW(box_sizing, kBoxSizingNames) KW(overflow_x, kOverflowNames)
    KW(overflow_y, kOverflowNames) KW(overflow, kOverflowNames) KW(vertical_align, kVerticalAlignNames)
    KW(appearance, kAppearanceNames) KW(resize, kResizeNames) KW(user_select, kUserSelectNames)
    KW(table_layout, kTableLayoutNames) KW(border_collapse, kBorderCollapseNames)
    KW(caption_side, kCaptionSideNames) KW(direction, kDirectionNames) KW(text_align, kTextAlignNames)
    KW(text_transform, kTextTransformNames) KW(white_space, kWhiteSpaceNames)
    KW(overflow_wrap, kOverflowWrapNames) KW(word_break, kWordBreakNames) KW(font_smoothing, kFontSmoothingNames)
    KW(font_style, kFontStyleNames) KW(text_decoration_style, kDecorationStyleNames)
    KW(list_style_type, kListStyleTypeNames) KW(list_style_position, kListStylePositionNames)
    KW(flex_direction, kFlexDirectionNames) KW(flex_wrap, kFlexWrapNames)
    KW(justify_content, kJustifyContentNames) KW(align_content, kAlignContentNames)
    t["float"] = [](const ComputedStyle& s) { return name_of(s.float_, kFloatNames); };
    LEN(z_index) LEN(width) LEN(specified_width) LEN(height) LEN(min_width) LEN(min_height) LEN(max_width)
    LEN(max_height) LEN(margin_left) LEN(margin_right) LEN(margin_top) LEN(margin_bottom) LEN(padding_left)
    LEN(padding_right) LEN(padding_top) LEN(padding_bottom) LEN(left) LEN(right) LEN(top) LEN(bottom)
    LEN(border_spacing_x) LEN(border_spacing_y) LEN(text_indent) LEN(line_height) LEN(font_size) LEN(font_weight)
    LEN(text_decoration_thickness) LEN(letter_spacing) LEN(word_spacing) LEN(flex_basis) LEN(row_gap)
    LEN(column_gap) LEN(outline_width) LEN(outline_offset) LEN(vertical_align_length)
    COL(color) COL(text_decoration_color) COL(text_emphasis_color) COL(background_color) COL(accent_color)
    COL(outline_color) NUM(aspect_ratio) NUM(backface_visibility) NUM(contain) NUM(color_scheme) NUM(outline_style)
    TXT(font_family) TXT(text_emphasis_style) TXT(font_variant_numeric) TXT(font_feature_settings)
    TXT(list_style_image) TXT(list_style_image_baseurl) TXT(content) TXT(cursor) TXT(background_image_baseurl)
    NUM(line_height_px) NUM(font_size_from_keyword) NUM(font_is_monospace) NUM(text_decoration_line)
    NUM(text_emphasis_position) NUM(align_items) NUM(align_self) NUM(justify_items) NUM(justify_self)
    NUM(flex_grow) NUM(flex_shrink) NUM(order) NUM(opacity) NUM(center_content) NUM(style_serial)
#undef KW
#undef LEN
#undef COL
#undef TXT
#undef NUM
    for (auto [name, member] : {std::pair{"border_left", &ComputedStyle::border_left},
                                std::pair{"border_top", &ComputedStyle::border_top},
                                std::pair{"border_right", &ComputedStyle::border_right},
                                std::pair{"border_bottom", &ComputedStyle::border_bottom}}) {
      BorderSide ComputedStyle::*field = member;  // a binding cannot be captured
      t[name] = [field](const ComputedStyle& s) { return side_text(s.*field); };
    }
    t["border_radius"] = [](const ComputedStyle& s) {
      return list_text(std::vector<CssLength>(s.border_radius.r.begin(), s.border_radius.r.end()), css_dump_length);
    };
    t["font"] = [](const ComputedStyle& s) {
      // The handle comes first and the metrics follow in their own braces, so the handle can be
      // cut out without touching them.
      const FontMetrics& m = s.font.metrics;
      return "{" + std::to_string(s.font.handle) + ",{" + number_text(m.size) + "," + number_text(m.height) + "," +
             number_text(m.ascent) + "," + number_text(m.descent) + "," + number_text(m.x_height) + "," +
             number_text(m.ch_width) + "," + number_text(m.sub_shift) + "," + number_text(m.super_shift) + "," +
             std::to_string(m.status) + "}}";
    };
    // Shared by text_shadow and box_shadow, so a shadow prints the same in both, spread and inset
    // included.
    auto shadows = [](const std::vector<Shadow>& list) {
      return list_text(list, [](const Shadow& sh) {
        return "{" + css_dump_length(sh.offset_x) + "," + css_dump_length(sh.offset_y) + "," +
               css_dump_length(sh.blur) + "," + css_dump_length(sh.spread) + "," + hex_color(sh.color) + "," +
               (sh.inset ? "1" : "0") + "}";
      });
    };
    t["text_shadow"] = [shadows](const ComputedStyle& s) { return shadows(s.text_shadow); };
    t["box_shadow"] = [shadows](const ComputedStyle& s) { return shadows(s.box_shadow); };
    auto filters = [](const std::vector<FilterFunction>& list) {
      return list_text(list, [](const FilterFunction& f) {
        return "{" + std::to_string(static_cast<int>(f.kind)) + "," + number_text(f.amount) + "," +
               css_dump_length(f.offset_x) + "," + css_dump_length(f.offset_y) + "," + css_dump_length(f.blur) + "," +
               hex_color(f.color) + "}";
      });
    };
    t["filter"] = [filters](const ComputedStyle& s) { return filters(s.filter); };
    t["backdrop_filter"] = [filters](const ComputedStyle& s) { return filters(s.backdrop_filter); };
    t["clip_path"] = [](const ComputedStyle& s) { return list_text(s.clip_path, css_dump_length); };
    t["clip_path_kind"] = [](const ComputedStyle& s) { return std::to_string(static_cast<int>(s.clip_path_kind)); };
    t["clip_path_fill_rule"] = [](const ComputedStyle& s) { return std::to_string(s.clip_path_fill_rule); };
    t["transform"] = [](const ComputedStyle& s) {
      return list_text(s.transform, [](const TransformFunction& f) {
        std::string text = "{" + std::to_string(static_cast<int>(f.kind)) + "," + css_dump_length(f.translate_x) + "," +
                           css_dump_length(f.translate_y);
        for (float v : f.values) text += "," + number_text(v);
        return text + "}";
      });
    };
    t["transform_origin_x"] = [](const ComputedStyle& s) { return css_dump_length(s.transform_origin_x); };
    t["transform_origin_y"] = [](const ComputedStyle& s) { return css_dump_length(s.transform_origin_y); };
    t["transform_box"] = [](const ComputedStyle& s) { return std::to_string(s.transform_box); };
    t["background_position_x"] = [](const ComputedStyle& s) { return list_text(s.background_position_x, css_dump_length); };
    t["background_position_y"] = [](const ComputedStyle& s) { return list_text(s.background_position_y, css_dump_length); };
    t["background_size"] = [](const ComputedStyle& s) {
      return list_text(s.background_size, [](const BackgroundSize& z) {
        return "{" + css_dump_length(z.width) + "," + css_dump_length(z.height) + "}";
      });
    };
    auto ints = [](const LayerList<std::uint32_t>& v) {
      return list_text(v, [](std::uint32_t x) { return std::to_string(x); });
    };
    t["background_repeat"] = [ints](const ComputedStyle& s) { return ints(s.background_repeat); };
    t["background_attachment"] = [ints](const ComputedStyle& s) { return ints(s.background_attachment); };
    t["background_clip"] = [ints](const ComputedStyle& s) { return ints(s.background_clip); };
    t["background_origin"] = [ints](const ComputedStyle& s) { return ints(s.background_origin); };
    t["background_image"] = [](const ComputedStyle& s) {
      return list_text(s.background_image, [](const BackgroundImage& i) {
        // Kind 1 is printed with its url; any kind other than 0 and 1 is just gradient, so two
        // different gradients give the same text.
        return i.kind == 0 ? std::string("none") : i.kind == 1 ? "url(" + i.url + ")" : std::string("gradient");
      });
    };
    t["grid_template_columns"] = [](const ComputedStyle& s) { return tracks_text(s.grid_template_columns); };
    t["grid_template_rows"] = [](const ComputedStyle& s) { return tracks_text(s.grid_template_rows); };
    t["grid_auto_rows"] = [](const ComputedStyle& s) { return tracks_text(s.grid_auto_rows); };
    auto placement = [](const GridPlacement& p) {
      return "{" + std::to_string(p.start) + "," + std::to_string(p.end) + "," + std::to_string(p.span) + "}";
    };
    t["grid_column"] = [placement](const ComputedStyle& s) { return placement(s.grid_column); };
    t["grid_row"] = [placement](const ComputedStyle& s) { return placement(s.grid_row); };
    return t;
  }();
  return table;
}

// The record's fields in their declared order: box behaviour, geometry, text,
// fonts and decorations, lists, backgrounds, flex and grid, effects.
constexpr std::string_view kFieldOrder[] = {
    "display", "position", "float", "clear", "visibility", "box_sizing", "overflow_x", "overflow_y", "overflow",
    "vertical_align", "appearance", "resize", "user_select", "z_index", "table_layout", "border_collapse",
    "caption_side", "width", "specified_width", "height", "min_width", "min_height", "max_width", "max_height",
    "margin_left", "margin_right", "margin_top", "margin_bottom", "padding_left", "padding_right", "padding_top",
    "padding_bottom", "left", "right", "top", "bottom", "border_left", "border_top", "border_right",
    "border_bottom", "border_radius", "border_spacing_x", "border_spacing_y", "color", "direction", "text_align",
    "text_indent", "text_transform", "white_space", "overflow_wrap", "word_break", "font_smoothing", "line_height",
    "line_height_px", "font_family", "font_size", "font_weight", "font_style", "font_size_from_keyword",
    "font_is_monospace", "text_decoration_line", "text_decoration_style", "text_decoration_color",
    "text_decoration_thickness", "text_emphasis_style", "text_emphasis_position", "text_emphasis_color",
    "letter_spacing", "word_spacing", "font_variant_numeric", "font_feature_settings", "text_shadow", "font",
    "list_style_type", "list_style_position", "list_style_image", "list_style_image_baseurl", "content", "cursor",
    "background_color", "background_image", "background_image_baseurl", "background_position_x",
    "background_position_y", "background_size", "background_repeat", "background_attachment", "background_clip",
    "background_origin", "flex_direction", "flex_wrap", "justify_content", "align_items", "align_self",
    "align_content", "justify_items", "justify_self", "flex_grow", "flex_shrink", "flex_basis", "order",
    "grid_template_columns", "grid_template_rows", "grid_auto_rows", "grid_column", "grid_row", "row_gap",
    "column_gap", "opacity", "aspect_ratio", "backface_visibility", "contain", "accent_color", "color_scheme",
    "outline_width", "outline_style", "outline_color", "outline_offset", "box_shadow", "filter", "backdrop_filter",
    "clip_path", "clip_path_kind", "clip_path_fill_rule", "transform", "transform_origin_x", "transform_origin_y",
    "transform_box", "center_content"};

}  // namespace

// Prints one field on each line in the order of kFieldOrder, not in the table's sorted order. A
// table entry missing from that list, such as style_serial, stays out of this dump but can still
// be asked for through style_field_lines.
std::string computed_style_dump(const ComputedStyle& style, const StringIdTable&) {
  std::string out;
  for (std::string_view field : kFieldOrder) {
    auto it = field_table().find(field);
    // Reached when kFieldOrder names a field the table lacks, so a new name in the list needs a
    // printer too. The reverse is not checked.
    if (it == field_table().end()) kelvo::fatal("no printer for the computed field " + std::string(field));
    const std::string value = it->second(style);
    // An empty value leaves the colon without a space behind it, so such a line does not end in a
    // blank.
    out.append(field).append(value.empty() ? ":" : ": ").append(value).append("\n");
  }
  return out;
}

// The names are all resolved before the walk, so an unknown one is reported with out untouched. An
// empty list of fields writes the keys alone.
bool style_field_lines(const Document& doc, const StringIdTable& names, const std::vector<std::string>& fields,
                       std::string& out, std::string& unknown) {
  std::vector<const FieldText*> printers;
  for (const std::string& f : fields) {
    auto it = field_table().find(f);
    if (it == field_table().end()) {
      unknown = f;
      return false;
    }
    printers.push_back(&it->second);
  }
  walk_document(doc, names, out, [&](const Element& e, const std::string& key, std::string& o) {
    o += key;
    for (std::size_t i = 0; i < fields.size(); ++i) o += " " + fields[i] + "=" + (*printers[i])(e.computed.read());
    o += '\n';
  });
  return true;
}

// The width and height only go into the heading, 800 and 600 giving # viewport 800x600; the styles
// are taken as they stand in doc.
std::string style_lines(const Document& doc, const StringIdTable& names, float width, float height) {
  std::string out = "# viewport " + number_text(width) + "x" + number_text(height) + "\n";
  walk_document(doc, names, out, [&doc](const Element& e, const std::string& key, std::string& o) { line(doc, e, key, o); });
  return out;
}

}  // namespace folia::testing
