/*
 * Turns a style snapshot into a JSON object that maps CSS property names to value text. A writer
 * object serves one call: it first works out the box figures, then appends the members in a fixed
 * order, with shorthands built from the longhand texts already made. Values come mostly from the
 * typed snapshot fields, some from the raw declaration text, and for the element itself overrides
 * can replace that text. A pseudo-element is written from its own nested snapshot, without
 * overrides.
 */
#include "computed_style/computed_style_text.h"

#include <array>
#include <cmath>
#include <optional>

#include "computed_style/value_text.h"
#include "cstd/cstd.h"
#include "css/color.h"
#include "css/declarations.h"
#include "css/format.h"
#include "css/transform.h"
#include "css/values.h"
#include "folia/element/computed_style.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace computed_style {

namespace {

using Overrides = std::span<const std::pair<std::string, std::string>>;

// The position in each of these tables is the number stored in the snapshot, so entries must not
// be reordered.
constexpr std::string_view kBackgroundSizeNames[] = {"auto", "cover", "contain"};
constexpr std::string_view kBackgroundRepeatNames[] = {"repeat", "repeat-x", "repeat-y", "no-repeat"};
constexpr std::string_view kFlexBasisNames[] = {"auto", "content", "fit-content", "min-content", "max-content"};

template <std::size_t N>
std::string_view keyword(const std::string_view (&table)[N], std::uint32_t index) {
  // A number beyond the table gives empty text instead of a read past its end.
  return index < N ? table[index] : std::string_view();
}

std::string px(double v) {
  std::string out = css::css_format_number(v, 3);
  out += "px";
  return out;
}

folia::WebColor unpack(std::uint32_t packed) {
  // The lowest byte is red and the highest alpha, so 0xFF0000FF is opaque red.
  return folia::WebColor::rgba(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, packed >> 24);
}

// The leading run of number characters of a length text as a number; 0 when
// the run is not one.
double leading_number(std::string_view text) {
  std::size_t n = 0;
  // For "12.5px" the run stops at the p and gives 12.5; for "auto" it is empty and the result is
  // 0.
  while (n < text.size() && (css::css_is_digit(text[n]) || text[n] == '+' || text[n] == '-' || text[n] == '.' ||
                             text[n] == 'e' || text[n] == 'E'))
    ++n;
  if (n == 0) return 0;
  cstd::FloatRead r = cstd::cstd_strtod(text.data(), n);
  // Requiring the whole run to be used rejects text like "1-2", where just a prefix is a number.
  // Infinity and NaN also become 0.
  return r.used == n && std::isfinite(r.value) ? r.value : 0;
}

// The bytes with every ill-formed UTF-8 sequence (each maximal subpart) as U+FFFD.
std::string utf8_replacing_invalid(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t valid = kelvo::utf8_valid_prefix(text);
    out.append(text.substr(0, valid));
    text.remove_prefix(valid);
    // Without this exit the read of text[0] below would run on an empty view once the rest was
    // valid.
    if (text.empty()) break;
    const auto b = static_cast<unsigned char>(text[0]);
    // The sequence length promised by the lead byte. Continuation bytes, C0, C1 and F5 upward
    // can't start a sequence and count as 1.
    std::size_t need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    // Starting at 1 means at least the lead byte is removed in each round, so the loop ends.
    std::size_t skip = 1;
    for (; skip < need && skip < text.size(); ++skip) {
      const auto c = static_cast<unsigned char>(text[skip]);
      unsigned char lo = 0x80, hi = 0xBF;
      // The second byte has tighter limits after four leads: E0 and F0 would otherwise allow
      // overlong forms, ED surrogates, and F4 values above U+10FFFF.
      if (skip == 1) {
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
      }
      // The offending byte is not consumed, since it may start a valid character. E2 82 41 gives
      // one U+FFFD and then A; E0 80 41 gives two, because 80 can't follow E0.
      if (c < lo || c > hi) break;
    }
    out += "\xEF\xBF\xBD";
    text.remove_prefix(skip);
  }
  return out;
}

// Keeps a reference to the snapshot and a span over the overrides, so both must outlive it. Meant
// for a single write() call, which moves the finished object out.
class Writer {
 public:
  Writer(const StyleSnapshot& s, bool own, Overrides overrides)
      : s_(s), own_(own), overrides_(overrides), font_size_(s.font_size) {}
  sandbox::JsonValue write();

 private:
  void add(std::string_view key, std::string value) {
    // Appends without looking for an existing name, so the order of calls is the order of members
    // and each name must be added once.
    object_.as_object().emplace_back(std::string(key), sandbox::JsonValue(std::move(value)));
  }
  std::string length(const SnapshotLength& l, std::string_view keyword) const {
    return length_text(l, keyword, font_size_);
  }
  std::optional<std::string> override_text(std::string_view name) const;
  std::optional<std::string_view> raw_text(std::string_view name) const;
  std::string declared(std::string_view name, std::string_view fallback) const {
    // An override replaces the raw declaration even when it trims to nothing; the fallback applies
    // just to the raw text.
    if (std::optional<std::string> o = override_text(name)) return std::move(*o);
    return trimmed_or_default(raw_text(name), fallback);
  }
  std::string inherited(std::string InheritedEntry::*field) const;
  std::string paint(std::string_view name, const std::optional<folia::WebColor>& own) const;
  void box_model();
  void backgrounds();

  const StyleSnapshot& s_;
  const bool own_;  // the element itself rather than a pseudo-element box
  const Overrides overrides_;
  const double font_size_;
  sandbox::JsonValue object_ = sandbox::JsonValue::object();
  // All three arrays run top, right, bottom, left.
  std::array<std::string, 4> margin_, padding_, border_width_;
  std::string width_, height_;
  double box_width_ = 0, box_height_ = 0;  // the transform's reference box
};

std::optional<std::string> Writer::override_text(std::string_view name) const {
  if (!own_) return std::nullopt;
  // Walks backwards so that the latest entry for a name wins: color red followed by color blue
  // gives blue.
  for (auto it = overrides_.rbegin(); it != overrides_.rend(); ++it)
    if (it->first == name) return css::css_trim_to_string(it->second);
  return std::nullopt;
}

std::optional<std::string_view> Writer::raw_text(std::string_view name) const {
  if (!s_.is_element) return std::nullopt;
  // The first matching declaration wins here, in contrast to the overrides. The view returned
  // points into the snapshot.
  for (const RawDeclaration& d : s_.raw)
    if (d.name == name) return std::string_view(d.value);
  return std::nullopt;
}

// Resolves an inherited property from the recorded chain of entries. The member pointer picks the
// property, so quotes and pointer-events share this walk.
std::string Writer::inherited(std::string InheritedEntry::*field) const {
  for (const InheritedEntry& entry : s_.inherited) {
    if (!entry.is_element) continue;
    std::string text = css::css_trim_to_string(entry.*field);
    // For an inherited property, unset means the same as inherit, so both pass the question on to
    // the next entry, as blank text does.
    if (text.empty() || text == "inherit" || text == "unset") continue;
    // This ends the walk: a value of initial must not pick up one from a later entry.
    if (text == "initial") return "auto";
    return text;
  }
  return "auto";
}

// Looks for the paint in the override, then the raw declaration, then the computed colour. Text
// that is neither a url() nor a colour falls through to the computed colour, or to "none" if there
// is none.
std::string Writer::paint(std::string_view name, const std::optional<folia::WebColor>& own) const {
  std::optional<std::string> v = override_text(name);
  if (!v) {
    std::optional<std::string_view> raw = raw_text(name);
    if (raw) {
      std::string trimmed = css::css_trim_to_string(*raw);
      // A blank declaration counts as absent.
      if (!trimmed.empty()) v = std::move(trimmed);
    }
  }
  if (v) {
    // Tested before the colour parse because a paint server reference has no colour form and must
    // be returned as written.
    if (v->find("url(") != std::string::npos) return std::move(*v);
    std::uint32_t packed = 0;
    if (css::parse_color(*v, packed)) return color_text(unpack(packed));
  }
  return own ? color_text(*own) : "none";
}

// Fills the margin, padding, border and size texts and the transform reference box. With layout
// done it uses the laid-out figures; without it, the declared lengths.
void Writer::box_model() {
  const StyleSnapshot& s = s_;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t style = s.borders[i].style;
    if (!s.laid_out) {
      margin_[i] = length(s.margins[i], "0px");
      padding_[i] = length(s.paddings[i], "0px");
      // Border styles 0 and 1 draw nothing, so their width is zero whatever was declared.
      border_width_[i] = style <= 1 ? "0px" : length(s.borders[i].width, "3px");
      continue;
    }
    // The used margin stands when the declaration is a keyword or a percentage (unit 1), which
    // take their size from layout.
    double m = s.used_margins[i];
    const SnapshotLength& declared = s.margins[i];
    // A fixed length is read back from its own text instead, so a text of "12.5px" gives 12.5
    // whatever margin layout arrived at.
    if (!(declared.predefined & 1) && declared.unit != 1) m = leading_number(length(declared, "0px"));
    margin_[i] = px(m);
    padding_[i] = px(s.used_paddings[i]);
    border_width_[i] = px(s.used_borders[i]);
  }
  // Sides: 0 top, 1 right, 2 bottom, 3 left.
  const double horizontal = double(s.used_paddings[3]) + s.used_paddings[1] + s.used_borders[3] + s.used_borders[1];
  // The cast on the first operand makes the whole sum run in double, not float.
  const double vertical = double(s.used_paddings[0]) + s.used_paddings[2] + s.used_borders[0] + s.used_borders[2];
  if (!s.laid_out) {
    width_ = length(s.width, "auto");
    height_ = length(s.height, "auto");
  } else if (s.display == 2 || s.display == 15) {
    // Width and height do not apply to inline boxes, so no laid-out size is printed for these
    // display values.
    width_ = height_ = "auto";
  } else if (s.box_sizing == 1) {
    // Here the declared size includes padding and border: content 100 with 10 of padding and 1 of
    // border on each side gives 122px.
    width_ = px(s.content_width + horizontal);
    height_ = px(s.content_height + vertical);
  } else {
    width_ = px(s.content_width);
    height_ = px(s.content_height);
  }
  // Percentages in transforms refer to the border box, so padding and border are added whatever
  // box-sizing says. Before layout just the content size counts.
  box_width_ = s.content_width + (s.laid_out ? horizontal : 0);
  box_height_ = s.content_height + (s.laid_out ? vertical : 0);
}

void Writer::backgrounds() {
  std::string image, size, position, repeat;
  const StyleSnapshot& s = s_;
  // The image list sets the number of layers. The other lists may be shorter and then stop
  // contributing, and surplus entries in them are ignored.
  for (std::size_t j = 0; j < s.background_images.size(); ++j) {
    const std::string_view sep = j == 0 ? "" : ", ";
    const SnapshotImage& layer = s.background_images[j];
    image += sep;
    if (layer.kind == 1) {
      image += "url(\"" + layer.url + "\")";
    } else if (layer.kind == 2) {
      // A gradient is cut down to its function name and a placeholder, so this text can't be
      // parsed back.
      image += layer.gradient + "(...)";
    } else {
      image += "none";
    }
    if (j < s.background_sizes.size()) {
      const SnapshotSize& z = s.background_sizes[j];
      std::string w = length(z.width, "auto"), h = length(z.height, "auto");
      size += sep;
      // Keyword 0, auto, is left to the length branches below so that it can pair with a length on
      // the other axis.
      if ((z.width.predefined & 1) && z.width.keyword != 0) {
        size += keyword(kBackgroundSizeNames, z.width.keyword);
      } else if (w == "auto" && h == "auto") {
        // Two autos shrink to one word, while a single auto keeps both parts, as in "auto 20px".
        size += "auto";
      } else {
        size += w + " " + h;
      }
    }
    // A position needs both axes; a layer with just one recorded adds nothing.
    if (j < s.background_x.size() && j < s.background_y.size())
      position += std::string(sep) + length(s.background_x[j], "0%") + " " + length(s.background_y[j], "0%");
    if (j < s.background_repeats.size()) {
      repeat += sep;
      repeat += keyword(kBackgroundRepeatNames, s.background_repeats[j]);
    }
  }
  // Empty text means no layer contributed, so each property prints its initial value.
  add("background-image", image.empty() ? "none" : image);
  add("background-size", size.empty() ? "auto" : size);
  add("background-position", position.empty() ? "0% 0%" : position);
  add("background-repeat", repeat.empty() ? "repeat" : repeat);
}

std::string join(std::string_view a, std::string_view b, std::string_view c) {
  std::string out(a);
  out += ' ';
  out += b;
  out += ' ';
  out += c;
  return out;
}

sandbox::JsonValue Writer::write() {
  const StyleSnapshot& s = s_;
  object_.as_object().reserve(kComputedStyleMembers);
  // Must come first: the size, margin, padding and border members below, and later the transform,
  // read what it stores.
  box_model();

  // Display 15 prints as plain inline instead of its table name.
  add("display", std::string(s.display == 15 ? "inline" : keyword(folia::kDisplayNames, s.display)));
  add("position", std::string(keyword(folia::kPositionNames, s.position)));
  add("float", std::string(keyword(folia::kFloatNames, s.float_)));
  add("clear", std::string(keyword(folia::kClearNames, s.clear)));
  add("box-sizing", std::string(keyword(folia::kBoxSizingNames, s.box_sizing)));
  add("visibility", std::string(keyword(folia::kVisibilityNames, s.visibility)));
  // The snapshot has no separate mark for auto, so a stored 0 prints as auto, and so does any
  // value on an element with position 0.
  add("z-index", s.position != 0 && s.z_index != 0 ? std::to_string(s.z_index) : "auto");
  add("direction", std::string(keyword(folia::kDirectionNames, s.direction)));
  add("unicode-bidi", "normal");
  add("width", width_);
  add("height", height_);

  static constexpr std::string_view kSides[] = {"top", "right", "bottom", "left"};
  std::array<std::string, 4> border_style, border_color;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string side(kSides[i]);
    border_style[i] = keyword(folia::kBorderStyleNames, s.borders[i].style);
    border_color[i] = color_text(s.borders[i].color);
    add("margin-" + side, margin_[i]);
    add("padding-" + side, padding_[i]);
    add("border-" + side + "-width", border_width_[i]);
    add("border-" + side + "-style", border_style[i]);
    add("border-" + side + "-color", border_color[i]);
  }
  // The order of the array is the order of CSS shorthands, so the sides are passed straight
  // through.
  auto four = [](const std::array<std::string, 4>& t) { return four_side_text(t[0], t[1], t[2], t[3]); };
  add("margin", four(margin_));
  add("padding", four(padding_));
  add("border-width", four(border_width_));
  add("border-style", four(border_style));
  add("border-color", four(border_color));
  auto all_equal = [](const std::array<std::string, 4>& t) { return t[0] == t[1] && t[0] == t[2] && t[0] == t[3]; };
  // One border value can describe just four identical sides. If width, style or colour differs on
  // any side, the text is empty.
  add("border", all_equal(border_width_) && all_equal(border_style) && all_equal(border_color)
                    ? join(border_width_[0], border_style[0], border_color[0])
                    : std::string());

  static constexpr std::string_view kCorners[] = {"border-top-left-radius", "border-top-right-radius",
                                                  "border-bottom-right-radius", "border-bottom-left-radius"};
  std::array<std::string, 4> radius;
  for (std::size_t i = 0; i < 4; ++i) {
    // Corners run clockwise from the top left, the order the border-radius shorthand expects.
    radius[i] = corner_radius_text(font_size_, s.radii[i].horizontal, s.radii[i].vertical);
    add(kCorners[i], radius[i]);
  }
  add("border-radius", four(radius));
  add("border-collapse", std::string(keyword(folia::kBorderCollapseNames, s.border_collapse)));
  add("border-spacing", length(s.border_spacing_x, "0px") + " " + length(s.border_spacing_y, "0px"));
  add("caption-side", std::string(keyword(folia::kCaptionSideNames, s.caption_side)));
  add("min-width", length(s.min_width, "auto"));
  add("min-height", length(s.min_height, "auto"));
  add("max-width", length(s.max_width, "none"));
  add("max-height", length(s.max_height, "none"));
  add("top", length(s.top, "auto"));
  add("right", length(s.right, "auto"));
  add("bottom", length(s.bottom, "auto"));
  add("left", length(s.left, "auto"));

  std::string overflow_x(keyword(folia::kOverflowNames, s.overflow_x));
  std::string overflow_y(keyword(folia::kOverflowNames, s.overflow_y));
  add("overflow-x", overflow_x);
  add("overflow-y", overflow_y);
  // Equal axes give one word, otherwise the horizontal value comes first.
  add("overflow", overflow_x == overflow_y ? overflow_x : overflow_x + " " + overflow_y);
  add("white-space", std::string(keyword(folia::kWhiteSpaceNames, s.white_space)));
  std::string overflow_wrap(keyword(folia::kOverflowWrapNames, s.overflow_wrap));
  add("overflow-wrap", overflow_wrap);
  // word-wrap is the older name of overflow-wrap, so both carry the same text.
  add("word-wrap", overflow_wrap);
  add("word-break", std::string(keyword(folia::kWordBreakNames, s.word_break)));
  // Kept for later: text decoration and outline fall back to the text colour when they have none
  // set.
  const std::string color = color_text(s.color);
  add("color", color);

  // The weight truncated to a 32-bit integer, range-tested before the cast.
  const double weight = std::trunc(double(s.font_weight));
  std::optional<std::int32_t> w;
  // NaN fails both comparisons and leaves w empty, as an out-of-range weight does; casting either
  // would be undefined behaviour.
  if (weight >= -2147483648.0 && weight <= 2147483647.0) w = static_cast<std::int32_t>(weight);
  const std::string font_size = px(s.font_size);
  const std::string font_style(keyword(folia::kFontStyleNames, s.font_style));
  const std::string line_height = s.line_height_normal ? "normal" : px(s.line_height);
  add("font-size", font_size);
  // The test follows truncation, so 0.5 becomes 0 and prints as 400.
  add("font-weight", !w || *w < 1 ? "400" : std::to_string(*w));
  add("font-style", font_style);
  add("font-family", s.font_family);
  add("line-height", line_height);
  std::string font;
  // The shorthand leaves out parts at their initial value. An italic bold text might read "italic
  // 700 16px / 24px serif", a plain one "16px serif".
  if (font_style != "normal") font += font_style + " ";
  if (w && *w >= 1 && *w != 400) font += std::to_string(*w) + " ";
  font += font_size;
  if (line_height != "normal") font += " / " + line_height;
  font += " " + s.font_family;
  add("font", std::move(font));
  add("font-variant-numeric", trimmed_or_default(raw_text("font-variant-numeric"), "normal"));
  add("text-align", std::string(keyword(folia::kTextAlignNames, s.text_align)));
  add("text-indent", length(s.text_indent, "0px"));
  add("text-transform", std::string(keyword(folia::kTextTransformNames, s.text_transform)));
  add("letter-spacing", s.letter_spacing == 0 ? "normal" : px(s.letter_spacing));
  add("word-spacing", px(s.word_spacing));
  add("vertical-align", std::string(keyword(folia::kVerticalAlignNames, s.vertical_align)));

  std::string line;
  static constexpr std::string_view kLines[] = {"underline", "overline", "line-through"};
  for (unsigned bit = 0; bit < 3; ++bit) {
    // Bits are tested from the lowest up, so the words keep a fixed order: 5 gives "underline
    // line-through".
    if (!(s.text_decoration_line & (1u << bit))) continue;
    if (!line.empty()) line += ' ';
    line += kLines[bit];
  }
  if (line.empty()) line = "none";
  const std::string decoration_style(keyword(folia::kDecorationStyleNames, s.text_decoration_style));
  const std::string decoration_color = s.text_decoration_color_set ? color_text(s.text_decoration_color) : color;
  add("text-decoration-line", line);
  add("text-decoration-style", decoration_style);
  add("text-decoration-color", decoration_color);
  add("text-decoration", join(line, decoration_style, decoration_color));
  const std::string user_select = s.user_select == 1 ? "text" : s.user_select == 2 ? "none" : "auto";
  add("user-select", user_select);
  add("-webkit-user-select", user_select);
  add("list-style-type", std::string(keyword(folia::kListStyleTypeNames, s.list_style_type)));
  add("quotes", inherited(&InheritedEntry::quotes));
  add("list-style-position", std::string(keyword(folia::kListStylePositionNames, s.list_style_position)));
  // The stored address may hold bytes that are not valid UTF-8, so it is repaired before it goes
  // into the JSON string.
  add("list-style-image",
      s.list_style_image.empty() ? "none" : "url(\"" + utf8_replacing_invalid(s.list_style_image) + "\")");
  add("background-color", color_text(s.background_color));
  backgrounds();
  add("opacity", css::css_format_number(s.opacity, 3));
  add("cursor", s.cursor.empty() ? "auto" : s.cursor);
  add("pointer-events", inherited(&InheritedEntry::pointer_events));
  add("touch-action", trimmed_or_default(raw_text("touch-action"), "auto"));
  // These properties are reported as declared, not computed: a relative unit stays as it was
  // written.
  for (std::string_view name : {"filter", "backdrop-filter", "box-shadow", "translate", "rotate", "scale"})
    add(name, declared(name, "none"));

  std::string transform = declared("transform", "none");
  if (transform != "none") {
    css::CssMatrix2D m;
    // If the text does not parse, transform keeps the declared text. Percentages resolve against
    // the reference box: translateX(50%) on a box 122 wide moves by 61.
    if (css::css_parse_transform(transform, static_cast<float>(box_width_), static_cast<float>(box_height_), m)) {
      transform = "matrix(";
      // The order of the CSS matrix() arguments, with the translation in the last two.
      const float values[] = {m.a, m.b, m.c, m.d, m.e, m.f};
      for (std::size_t i = 0; i < 6; ++i) {
        if (i) transform += ", ";
        css::css_format_number(values[i], 6, transform);
      }
      transform += ")";
    }
  }
  add("transform", std::move(transform));
  auto origin = [&](const SnapshotLength& l, double box) {
    // Unit 1 is a percentage of the reference box, so 50% of 122 gives 61px; anything else prints
    // as a length.
    return l.unit == 1 ? px(box * l.value / 100) : length(l, "0px");
  };
  add("transform-origin", origin(s.transform_origin_x, box_width_) + " " + origin(s.transform_origin_y, box_height_));

  add("outline-style", std::string(keyword(folia::kBorderStyleNames, s.outline_style)));
  // Same rule as for borders: styles 0 and 1 have no width.
  add("outline-width", s.outline_style <= 1 ? "0px" : length(s.outline_width, "3px"));
  add("outline-color", s.outline_color_set ? color_text(s.outline_color) : color);
  add("outline-offset", px(s.outline_offset));
  add("fill", paint("fill", s.fill));
  add("stroke", paint("stroke", s.stroke));
  add("flex-direction", std::string(keyword(folia::kFlexDirectionNames, s.flex_direction)));
  add("flex-wrap", std::string(keyword(folia::kFlexWrapNames, s.flex_wrap)));
  const auto content_keyword = [](const auto& names, std::uint32_t v) {
    // The low byte selects the keyword and a separate bit adds the "safe " prefix, so the mask is
    // needed before the table lookup.
    return std::string(v & folia::align::kSafeBit ? "safe " : "") + std::string(keyword(names, v & 0xff));
  };
  add("justify-content", content_keyword(folia::kJustifyContentNames, s.justify_content));
  // Just the low 16 bits carry the alignment that alignment_text expects; the cast drops nothing
  // further after the mask.
  add("align-items", alignment_text(static_cast<std::uint16_t>(s.align_items & 0xFFFF)));
  add("align-self", alignment_text(static_cast<std::uint16_t>(s.align_self & 0xFFFF)));
  add("align-content", content_keyword(folia::kAlignContentNames, s.align_content));
  add("flex-grow", css::css_format_number(s.flex_grow, 3));
  add("flex-shrink", css::css_format_number(s.flex_shrink, 3));
  // Keywords such as min-content have their own table, because the length fallback can say just
  // "auto".
  add("flex-basis", (s.flex_basis.predefined & 1) ? std::string(keyword(kFlexBasisNames, s.flex_basis.keyword))
                                                  : length(s.flex_basis, "auto"));
  add("order", std::to_string(s.order));
  const std::string row_gap = length(s.row_gap, "normal"), column_gap = length(s.column_gap, "normal");
  add("row-gap", row_gap);
  add("column-gap", column_gap);
  // The gap shorthand takes the row gap first, and one value when both agree.
  add("gap", row_gap == column_gap ? row_gap : row_gap + " " + column_gap);
  // The ratio is stored as one number, so 1.5 prints as "1.5 / 1". Zero, negative and NaN ratios
  // fail the test and print auto.
  add("aspect-ratio", s.aspect_ratio > 0 ? css::css_format_number(s.aspect_ratio, 4) + " / 1" : "auto");

  std::string content = "normal";
  // The content declaration is looked at just for pseudo-element boxes; the element itself reports
  // "normal".
  if (!own_) {
    std::string t = css::css_trim_to_string(s.content);
    // The size test stops a lone quote from matching as both the opening and the closing one.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) {
      // Single quotes become double ones, so 'x' prints as "x". The text between them is copied
      // unchanged.
      content = "\"" + t.substr(1, t.size() - 2) + "\"";
    } else {
      content = t.empty() ? "none" : t;
    }
  }
  add("content", std::move(content));
  // Leaves object_ moved from, so a second call on this writer would not start from an empty
  // object.
  return std::move(object_);
}

}  // namespace

// An empty pseudo name selects the element itself. An unknown name, a snapshot that is not an
// element, or a pseudo-element without a box gives a small object with just content and display.
sandbox::JsonValue computed_style_text(const StyleSnapshot& snapshot, std::string_view pseudo, Overrides overrides) {
  if (pseudo.empty()) return Writer(snapshot, true, overrides).write();
  const StyleSnapshot* box = nullptr;
  if (snapshot.is_element) {
    // The single-colon spelling is the older CSS form and is accepted alongside the double colon.
    if (pseudo == ":before" || pseudo == "::before") box = snapshot.before.get();
    if (pseudo == ":after" || pseudo == "::after") box = snapshot.after.get();
  }
  // Overrides belong to the element, so the pseudo-element box gets an empty list as well as own
  // set to false.
  if (box) return Writer(*box, false, {}).write();
  sandbox::JsonValue none = sandbox::JsonValue::object();
  none.as_object().emplace_back("content", sandbox::JsonValue("none"));
  none.as_object().emplace_back("display", sandbox::JsonValue("inline"));
  return none;
}

}  // namespace computed_style
