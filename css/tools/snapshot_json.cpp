/*
 * Builds a style snapshot by walking the members of a JSON object in order and storing each value
 * under its key. read_member first looks the key up in four tables that pair a name with a member
 * pointer, then in a chain of cases for fields that have a shape of their own. A value of the
 * wrong JSON type turns into 0, an empty text or a default length instead of an error, and an
 * unknown key is skipped. Members are applied one after another, so a later one can overwrite what
 * an earlier one set. The before and after members call snapshot_from_json again, so snapshots
 * nest.
 */
#include "css/tools/snapshot_json.h"

#include <cstdint>
#include <string_view>

#include "cstd/cstd.h"
#include "css/values.h"

namespace css_tool {

namespace {

using computed_style::SnapshotLength;
using computed_style::StyleSnapshot;
using sandbox::JsonValue;

// An entry's index is the unit code stored in the length, so the order must not change: "" is 0,
// "%" is 1, "px" is 9. The entries take codes 0 to 15 and read_length uses 16 for calc values, so
// a unit appended here would share that code.
constexpr std::string_view kUnits[] = {"",   "%",  "in", "cm",   "mm",   "em",  "ex", "pt",
                                       "pc", "px", "vw", "vh", "vmin", "vmax", "rem", "ch"};

// A JSON number sets the value and leaves the unit at its default; null, a bool, an array or an
// object gives a wholly default length.
SnapshotLength read_length(const JsonValue& v) {
  SnapshotLength l;
  if (const double* n = v.if_number()) {
    l.value = static_cast<float>(*n);
    return l;
  }
  const std::string* text = v.if_string();
  if (!text) return l;
  std::string_view t = *text;
  if (t == "kw" || t.starts_with("kw:")) {
    l.predefined = 1;
    // The size check keeps "kw" (2 characters) from wrapping size() - 3 around and "kw:" from
    // being read as a number; both leave keyword at its default. "kw:2" reads the one character
    // after the colon and stores 2.
    if (t.size() > 3) l.keyword = static_cast<std::uint32_t>(cstd::cstd_atoi(t.data() + 3, t.size() - 3).value);
    return l;
  }
  if (t.starts_with("calc:")) {
    // One past the last kUnits index, so a calc value can't be confused with a parsed unit:
    // "calc:12" gives unit 16, value 12.
    l.unit = 16;
    l.value = static_cast<float>(cstd::cstd_parse_number_prefix(t.substr(5)).value);
    return l;
  }
  cstd::NumberRead r = cstd::cstd_parse_number_prefix(t);
  l.value = static_cast<float>(r.value);
  // The characters the number didn't use are the unit. "10px" uses 2, leaving "px", which the loop
  // finds at index 9; "3" leaves "", index 0. A unit that isn't in the table keeps the default
  // code.
  std::string unit = css::css_lower(t.substr(r.used));
  for (std::size_t i = 0; i < std::size(kUnits); ++i)
    if (unit == kUnits[i]) l.unit = static_cast<std::uint32_t>(i);
  return l;
}

// Anything but a nine-character text starting with '#' falls back to opaque black.
folia::WebColor read_color(const JsonValue& v) {
  folia::WebColor c = folia::WebColor::rgba(0, 0, 0, 255);
  const std::string* text = v.if_string();
  if (!text || text->size() != 9 || (*text)[0] != '#') return c;
  // Digit pairs start at offsets 1, 3, 5 and 7: "#ff000080" gives 255, 0, 0 and 8 * 16 + 0 = 128.
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<std::uint8_t>(css::css_hex_value((*text)[1 + 2 * i]) * 16 +
                                         css::css_hex_value((*text)[2 + 2 * i]));
  return folia::WebColor::rgba(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Lets flags be written as true or 1 alike; a text, null or array counts as 0.
double number(const JsonValue& v) { return v.is_number() ? v.as_number() : v.is_bool() && v.as_bool() ? 1 : 0; }
std::string text(const JsonValue& v) { return v.is_string() ? v.as_string() : std::string(); }
// Returns a reference, so the value that isn't an array needs an empty array that outlives the
// call, hence the static.
const JsonValue::Array& items(const JsonValue& v) {
  static const JsonValue::Array none;
  return v.is_array() ? v.as_array() : none;
}
// An index past the end, or a v that isn't an array, reads as null. Callers can therefore take
// entries without checking the length, and the reader they use supplies its own fallback.
const JsonValue& item(const JsonValue& v, std::size_t i) {
  static const JsonValue null;
  const JsonValue::Array& a = items(v);
  return i < a.size() ? a[i] : null;
}
// Entries the JSON leaves out keep what the snapshot already holds, and those beyond N are
// ignored. A value that isn't an array changes nothing.
template <class T, std::size_t N, class Read>
void read_four(const JsonValue& v, std::array<T, N>& out, Read read) {
  for (std::size_t i = 0; i < N && i < items(v).size(); ++i) out[i] = read(item(v, i));
}

// A name paired with a pointer to member, so one loop can assign whichever field matches; the
// three structs below do the same for other field types.
struct U32Field {
  const char* name;
  std::uint32_t StyleSnapshot::*field;
};
// A plain keyword field needs nothing but a row here. The JSON name "float" maps to float_, since
// float is reserved in C++.
constexpr U32Field kKeywords[] = {
    {"display", &StyleSnapshot::display}, {"position", &StyleSnapshot::position}, {"float", &StyleSnapshot::float_},
    {"clear", &StyleSnapshot::clear}, {"box_sizing", &StyleSnapshot::box_sizing},
    {"visibility", &StyleSnapshot::visibility}, {"direction", &StyleSnapshot::direction},
    {"border_collapse", &StyleSnapshot::border_collapse}, {"caption_side", &StyleSnapshot::caption_side},
    {"overflow_x", &StyleSnapshot::overflow_x}, {"overflow_y", &StyleSnapshot::overflow_y},
    {"white_space", &StyleSnapshot::white_space}, {"overflow_wrap", &StyleSnapshot::overflow_wrap},
    {"word_break", &StyleSnapshot::word_break}, {"font_style", &StyleSnapshot::font_style},
    {"text_align", &StyleSnapshot::text_align}, {"text_transform", &StyleSnapshot::text_transform},
    {"vertical_align", &StyleSnapshot::vertical_align},
    {"text_decoration_line", &StyleSnapshot::text_decoration_line},
    {"text_decoration_style", &StyleSnapshot::text_decoration_style}, {"user_select", &StyleSnapshot::user_select},
    {"list_style_type", &StyleSnapshot::list_style_type},
    {"list_style_position", &StyleSnapshot::list_style_position}, {"outline_style", &StyleSnapshot::outline_style},
    {"flex_direction", &StyleSnapshot::flex_direction}, {"flex_wrap", &StyleSnapshot::flex_wrap},
    {"justify_content", &StyleSnapshot::justify_content}, {"align_items", &StyleSnapshot::align_items},
    {"align_self", &StyleSnapshot::align_self}, {"align_content", &StyleSnapshot::align_content},
};
struct FloatField {
  const char* name;
  float StyleSnapshot::*field;
};
// line_height is handled in read_member instead, because setting it also changes
// line_height_normal.
constexpr FloatField kNumbers[] = {
    {"font_size", &StyleSnapshot::font_size}, {"font_weight", &StyleSnapshot::font_weight},
    {"letter_spacing", &StyleSnapshot::letter_spacing}, {"word_spacing", &StyleSnapshot::word_spacing},
    {"outline_offset", &StyleSnapshot::outline_offset}, {"opacity", &StyleSnapshot::opacity},
    {"aspect_ratio", &StyleSnapshot::aspect_ratio}, {"flex_grow", &StyleSnapshot::flex_grow},
    {"flex_shrink", &StyleSnapshot::flex_shrink},
};
struct LengthField {
  const char* name;
  SnapshotLength StyleSnapshot::*field;
};
constexpr LengthField kLengths[] = {
    {"width", &StyleSnapshot::width}, {"height", &StyleSnapshot::height}, {"min_width", &StyleSnapshot::min_width},
    {"min_height", &StyleSnapshot::min_height}, {"max_width", &StyleSnapshot::max_width},
    {"max_height", &StyleSnapshot::max_height}, {"top", &StyleSnapshot::top}, {"right", &StyleSnapshot::right},
    {"bottom", &StyleSnapshot::bottom}, {"left", &StyleSnapshot::left}, {"text_indent", &StyleSnapshot::text_indent},
    {"flex_basis", &StyleSnapshot::flex_basis}, {"row_gap", &StyleSnapshot::row_gap},
    {"column_gap", &StyleSnapshot::column_gap}, {"outline_width", &StyleSnapshot::outline_width},
};
struct TextField {
  const char* name;
  std::string StyleSnapshot::*field;
};
constexpr TextField kTexts[] = {{"font_family", &StyleSnapshot::font_family},
                                {"list_style_image", &StyleSnapshot::list_style_image},
                                {"cursor", &StyleSnapshot::cursor},
                                {"content", &StyleSnapshot::content}};

// The tables are tried before the named cases, and the first match returns, so a key listed in a
// table never reaches the chain below. `overrides` may be null.
void read_member(StyleSnapshot& s, std::string_view key, const JsonValue& v,
                 std::vector<std::pair<std::string, std::string>>* overrides) {
  for (const U32Field& f : kKeywords)
    if (key == f.name) return void(s.*f.field = static_cast<std::uint32_t>(number(v)));
  for (const FloatField& f : kNumbers)
    if (key == f.name) return void(s.*f.field = static_cast<float>(number(v)));
  for (const LengthField& f : kLengths)
    if (key == f.name) return void(s.*f.field = read_length(v));
  for (const TextField& f : kTexts)
    if (key == f.name) return void(s.*f.field = text(v));
  if (key == "is_element") {
    s.is_element = number(v) != 0;
  } else if (key == "laid_out") {
    s.laid_out = number(v) != 0;
  } else if (key == "z_index") {
    s.z_index = static_cast<std::int32_t>(number(v));
  } else if (key == "order") {
    s.order = static_cast<std::int32_t>(number(v));
  } else if (key == "line_height") {
    s.line_height = static_cast<float>(number(v));
    // Giving a number switches off "normal", so member order matters: line_height_normal true
    // followed by line_height 20 ends as false, while the reverse order ends as true with 20 still
    // stored.
    s.line_height_normal = false;
  } else if (key == "line_height_normal") {
    s.line_height_normal = number(v) != 0;
  } else if (key == "content_size") {
    // Unlike read_four, a missing entry here is written as 0 rather than left alone.
    s.content_width = static_cast<float>(number(item(v, 0)));
    s.content_height = static_cast<float>(number(item(v, 1)));
  } else if (key == "used_margins" || key == "used_paddings" || key == "used_borders") {
    auto& out = key == "used_margins" ? s.used_margins : key == "used_paddings" ? s.used_paddings : s.used_borders;
    read_four(v, out, [](const JsonValue& x) { return static_cast<float>(number(x)); });
  } else if (key == "margins" || key == "paddings") {
    read_four(v, key == "margins" ? s.margins : s.paddings, read_length);
  } else if (key == "border_spacing" || key == "transform_origin") {
    bool spacing = key == "border_spacing";
    (spacing ? s.border_spacing_x : s.transform_origin_x) = read_length(item(v, 0));
    (spacing ? s.border_spacing_y : s.transform_origin_y) = read_length(item(v, 1));
  } else if (key == "borders") {
    // Four [width, style, colour] sides, top, right, bottom, left.
    read_four(v, s.borders, [](const JsonValue& x) {
      // A side with entries missing gets a default width, style 0 and opaque black.
      return computed_style::SnapshotBorder{read_length(item(x, 0)), static_cast<std::uint32_t>(number(item(x, 1))),
                                            read_color(item(x, 2))};
    });
  } else if (key == "radii") {
    // A corner needs its own pair: a plain "4px" isn't an array, so both of its lengths become
    // defaults.
    read_four(v, s.radii, [](const JsonValue& x) {
      return computed_style::SnapshotCorner{read_length(item(x, 0)), read_length(item(x, 1))};
    });
  } else if (key == "color" || key == "background_color") {
    (key == "color" ? s.color : s.background_color) = read_color(v);
  } else if (key == "text_decoration_color" || key == "outline_color") {
    // null: currentcolor, the text colour.
    bool set = !v.is_null();
    (key == "outline_color" ? s.outline_color_set : s.text_decoration_color_set) = set;
    // null clears the flag but leaves the stored colour as it was; a malformed text still sets the
    // flag and stores opaque black.
    if (set) (key == "outline_color" ? s.outline_color : s.text_decoration_color) = read_color(v);
  } else if (key == "fill" || key == "stroke") {
    auto& paint = key == "fill" ? s.fill : s.stroke;
    // An empty paint is distinct from black: null leaves it empty, while malformed text stores
    // opaque black.
    paint.reset();
    if (!v.is_null()) paint = read_color(v);
  } else if (key == "background_images") {
    // [kind, url or gradient name] per layer.
    s.background_images.clear();
    for (const JsonValue& x : items(v)) {
      auto kind = static_cast<std::uint8_t>(number(item(x, 0)));
      // The second entry goes to the url for kind 1 and to the gradient name for kind 2, so [1,
      // "a.png"] leaves the gradient name empty. Other kinds leave both empty.
      s.background_images.push_back({kind, kind == 1 ? text(item(x, 1)) : "", kind == 2 ? text(item(x, 1)) : ""});
    }
  } else if (key == "background_sizes") {
    s.background_sizes.clear();
    for (const JsonValue& x : items(v)) s.background_sizes.push_back({read_length(item(x, 0)), read_length(item(x, 1))});
  } else if (key == "background_x" || key == "background_y") {
    auto& list = key == "background_x" ? s.background_x : s.background_y;
    // List members replace the old list, so repeating a key doesn't append.
    list.clear();
    for (const JsonValue& x : items(v)) list.push_back(read_length(x));
  } else if (key == "background_repeats") {
    s.background_repeats.clear();
    for (const JsonValue& x : items(v)) s.background_repeats.push_back(static_cast<std::uint32_t>(number(x)));
  } else if (key == "raw") {
    // {name: declared text}: a kept name gets its text, another is added.
    if (const JsonValue::Object* o = v.if_object()) {
      for (const sandbox::JsonEntry& e : *o) {
        bool found = false;
        // There is no early exit, so every entry already stored under this name gets the text.
        for (computed_style::RawDeclaration& d : s.raw)
          if (d.name == e.key) found = true, d.value = text(e.value);
        if (!found) s.raw.push_back({e.key, text(e.value)});
      }
    }
  } else if (key == "inherited") {
    // [pointer-events, quotes, is_element] from the element up.
    s.inherited.clear();
    for (const JsonValue& x : items(v))
      s.inherited.push_back({text(item(x, 0)), text(item(x, 1)),
                             static_cast<std::uint8_t>(item(x, 2).is_null() || number(item(x, 2)) != 0)});
  } else if (key == "before" || key == "after") {
    auto& box = key == "before" ? s.before : s.after;
    // Passing null means an "overrides" member inside a pseudo-element's snapshot is ignored; the
    // outermost object alone can fill the list.
    box = std::make_unique<StyleSnapshot>(snapshot_from_json(v, nullptr));
  } else if (key == "overrides" && overrides) {
    for (const JsonValue& x : items(v)) overrides->emplace_back(text(item(x, 0)), text(item(x, 1)));
  }
}

}  // namespace

// A value that isn't an object gives a default snapshot. Entries are appended to `overrides`,
// which is not cleared first.
StyleSnapshot snapshot_from_json(const JsonValue& json, std::vector<std::pair<std::string, std::string>>* overrides) {
  StyleSnapshot s;
  if (const JsonValue::Object* o = json.if_object())
    for (const sandbox::JsonEntry& e : *o) read_member(s, e.key, e.value, overrides);
  return s;
}

}  // namespace css_tool
