/*
 * Turns one element's HTML attributes and text into queued declarations, form control state,
 * generated parts inside controls, or calls on the container. element_init picks the work by kind;
 * the helpers above it read attributes through one copying accessor and queue their results under
 * interned property names. Sheets from link and style elements go to the document, while a base
 * address, a title and other links go to the container. Controls remove their earlier parts before
 * adding new ones, so a repeated run does not stack them up.
 */
#include "folia/element/element_init.h"

#include <cmath>
#include <string>

#include "cstd/cstd.h"
#include "folia/css/color.h"
#include "folia/css/component.h"
#include "folia/document/document.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/element/tree_ops.h"
#include "folia/names/text_split.h"

namespace folia {

namespace {

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
constexpr std::string_view kBullet = "\xE2\x80\xA2";
// Starts with a semicolon because it is appended to a style text whose last declaration ends
// without one.
constexpr std::string_view kPlaceholderColour = ";color:#a9a9a9";

// An absent attribute gives nullopt, a present but empty one an empty string. Callers depend on
// the difference: border="" on a table still sets a width. The result is a copy, since the view
// from element_attribute_value points into the element's own map.
std::optional<std::string> attribute(const Document& doc, ElementId id, std::string_view name) {
  std::optional<std::string_view> v = element_attribute_value(doc, id, name);
  if (!v) return std::nullopt;
  return std::string(cut_at_nul(*v));
}

// The colour attributes (color and bgcolor) pass `container_check` as true; the other text
// declarations leave it false.
void queue_text(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::string_view property,
                std::string value, bool container_check = false) {
  element_queue_declaration(doc, id, ctx.names.intern(property), std::move(value), container_check);
}

// The attribute as a text declaration, when present.
void attribute_to_text(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::string_view name,
                       std::string_view property, bool container_check = false) {
  if (auto v = attribute(doc, id, name)) queue_text(doc, ctx, id, property, std::move(*v), container_check);
}

// The attribute as one length (px or a percentage), when it reads as one;
// with `non_zero` only when its magnitude reaches 0.0001.
void attribute_to_length(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::string_view name,
                         std::string_view property, bool non_zero) {
  auto v = attribute(doc, id, name);
  if (!v) return;
  DimensionValue d = parse_dimension_value(*v);
  if (d.kind == DimensionValue::kInvalid) return;
  // The negated comparison also drops a NaN, which a plain "less than" test would let through.
  if (non_zero && !(std::fabs(d.number) >= 0.0001f)) return;
  bool percent = d.kind == DimensionValue::kPercentage;
  // A percentage token carries no unit text, and every other valid kind is queued as px: "120"
  // gives 120px, "50%" gives 50%.
  element_queue_token_declaration(doc, id, ctx.names.intern(property), percent ? tok::kPercentage : tok::kDimension,
                                  1, percent ? "" : "px", d.number);
}

// An image's or svg's width and height, zero included.
void size_attributes(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  attribute_to_length(doc, ctx, id, "width", "width", false);
  attribute_to_length(doc, ctx, id, "height", "height", false);
}

void init_font(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  attribute_to_text(doc, ctx, id, "color", "color", true);
  attribute_to_text(doc, ctx, id, "face", "font-family");
  if (auto size = attribute(doc, id, "size")) {
    std::int32_t n = cstd::cstd_atoi(size->data(), size->size()).value;
    // A leading sign makes the size relative to 3: "+1" gives 4 (large) and "-1" gives 2 (small).
    // Values beyond 6 either way are pinned to 10 or -4 before the addition, so a huge number
    // cannot overflow and still lands on the end keywords.
    if (!size->empty() && ((*size)[0] == '+' || (*size)[0] == '-')) n = n < -6 ? -4 : n > 6 ? 10 : n + 3;
    const char* keyword = n < 2    ? "x-small"
                          : n == 2 ? "small"
                          : n == 3 ? "medium"
                          : n == 4 ? "large"
                          : n == 5 ? "x-large"
                                   : "xx-large";
    queue_text(doc, ctx, id, "font-size", keyword);
  }
}

// A zero width is ignored, but a zero height is queued. The two integer attributes differ on bad
// input: an unreadable or negative cellspacing queues nothing, while such a border falls back to
// 1px.
void init_table(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  attribute_to_length(doc, ctx, id, "width", "width", true);
  attribute_to_length(doc, ctx, id, "height", "height", false);
  if (auto spacing = attribute(doc, id, "cellspacing")) {
    cstd::IntRead r = cstd::cstd_atoi(spacing->data(), spacing->size());
    if (r.used > 0 && r.value >= 0) {
      element_queue_token_declaration(doc, id, ctx.names.intern("border-spacing"), tok::kDimension, 0, "px",
                                      static_cast<float>(r.value));
    }
  }
  if (auto border = attribute(doc, id, "border")) {
    cstd::IntRead r = cstd::cstd_atoi(border->data(), border->size());
    // The attribute's mere presence asks for a border, so border="" or border="yes" gives 1px,
    // while border="0" reads as a number and gives 0px.
    float px = r.used > 0 && r.value >= 0 ? static_cast<float>(r.value) : 1.0f;
    element_queue_token_declaration(doc, id, ctx.names.intern("border-width"), tok::kDimension, 0, "px", px);
  }
  attribute_to_text(doc, ctx, id, "bgcolor", "background-color", true);
}

// Unlike a table or a row, a cell drops a zero height as well as a zero width.
void init_cell(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  attribute_to_length(doc, ctx, id, "width", "width", true);
  attribute_to_length(doc, ctx, id, "height", "height", true);
  if (auto bg = attribute(doc, id, "background")) queue_text(doc, ctx, id, "background-image", "url('" + *bg + "')");
  attribute_to_text(doc, ctx, id, "bgcolor", "background-color", true);
  attribute_to_text(doc, ctx, id, "align", "text-align");
  attribute_to_text(doc, ctx, id, "valign", "vertical-align");
}

void init_row(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  attribute_to_length(doc, ctx, id, "height", "height", false);
  attribute_to_text(doc, ctx, id, "align", "text-align");
  attribute_to_text(doc, ctx, id, "valign", "vertical-align");
  attribute_to_text(doc, ctx, id, "bgcolor", "background-color", true);
}

// A link whose `rel` is exactly "stylesheet" and whose import yields text becomes a sheet of the
// document. In all other cases, an empty import included, the element is handed to the container
// instead, so just one of the two happens.
void init_link(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  auto rel = attribute(doc, id, "rel");
  auto href = attribute(doc, id, "href");
  if (rel == "stylesheet" && href && !href->empty()) {
    std::string base;
    std::string text = ctx.container.import_css(*href, base);
    // Text that begins with a NUL counts as empty here and takes the fallback below.
    if (!cut_at_nul(text).empty()) {
      document_add_css_source(doc, text, base, attribute(doc, id, "media").value_or(""));
      return;
    }
  }
  ctx.container.link_element(id);
}

// "yyyy-mm-dd" shown as "mm/dd/yyyy"; none when the value is no such date.
std::optional<std::string> date_text(std::string_view value) {
  if (value.size() != 10) return std::nullopt;
  std::size_t cursor = 0;
  std::optional<std::int32_t> year = read_bounded_integer(value, cursor, 4);
  // The "-" separators are read as the signs of month and day.
  std::optional<std::int32_t> month = read_bounded_integer(value, cursor, 3);
  // For "2024-03-09" the reads take "2024", "-03" and "-09", leaving the cursor at 10 with month
  // -3 and day -9. Negating them gives 3 and 9, shown as "03/09/2024". A part without its "-"
  // comes out negative after the negation and fails the range test.
  std::optional<std::int32_t> day = read_bounded_integer(value, cursor, 3);
  if (!year || !month || !day || cursor != 10) return std::nullopt;
  std::int32_t m = -*month, d = -*day;
  if (*year < 1 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  auto pad = [](std::int32_t v, std::size_t width) {
    std::string s = std::to_string(v);
    return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
  };
  return pad(m, 2) + "/" + pad(d, 2) + "/" + pad(*year, 4);
}

// Empty text is replaced by a zero-width space, so a part made through here always holds some
// text. Parts meant to stay empty, such as the range track and the number spinner, call
// element_add_anonymous_part directly.
ElementId add_part(Document& doc, DocumentContainerHandle& ctx, ElementId parent, std::string_view tag,
                   std::string_view style, std::string_view text) {
  return element_add_anonymous_part(doc, ctx.names, parent, tag, style, text.empty() ? kZeroWidthSpace : text);
}

// Rebuilds a control from its current attributes: old parts go first, then the type decides which
// parts are added, and the new state is stored last. Types without a branch, such as a checkbox,
// get no part and record just their type and checked flag.
void init_input(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  svg_font_attributes_then_children(doc, ctx, id);
  element_remove_anonymous_parts(doc, ctx.names, id);
  std::string type = css_ascii_lower(attribute(doc, id, "type").value_or("text"));
  bool checked = element_attribute_value(doc, id, "checked").has_value();
  std::optional<std::string> value = attribute(doc, id, "value");
  FormControl state;
  // Colour and fraction carry over from an earlier run, since only the color and range branches
  // set them; checked and type are read afresh each time.
  if (const auto* old = document_element(doc, id).content_state.get_if<FormControl>()) {
    state.colour = old->colour;
    state.fraction = old->fraction;
  }
  constexpr std::string_view kPlainStyle = "display:block;white-space:pre";
  if (input_type_is_text_entry(type)) {
    std::string shown;
    bool placeholder = false;
    if (type == "date") {
      std::optional<std::string> date = value ? date_text(*value) : std::nullopt;
      // A missing or malformed date shows the format hint in placeholder colour; the placeholder
      // attribute is not consulted for this type.
      placeholder = !date;
      shown = date.value_or("mm/dd/yyyy");
    } else if (value && !value->empty()) {
      shown = *value;
    } else if (auto ph = attribute(doc, id, "placeholder"); ph && !ph->empty()) {
      shown = *ph;
      placeholder = true;
    }
    // A placeholder stays readable in a password field; only a real value is masked.
    if (type == "password" && !placeholder) {
      std::string bullets;
      for (char c : shown) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so each code point gives one bullet: a
        // two-byte letter shows one, not two.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) bullets += kBullet;
      }
      shown = bullets;
    }
    float size = element_attribute_number(doc, id, "size", 20);
    // Catches a NaN as well as sizes outside 1 to 1000. The default of 20 gives 20 * 0.636 + 0.182
    // = 12.902em, or 11.992em for a number field.
    if (!(size >= 1 && size <= 1000)) size = 20;
    float scaled = size * 0.636f;
    float width = scaled + 0.182f;
    if (type == "number") width -= 0.91f;
    std::string style = "display:block;flex:1 1 auto;min-width:0;overflow:hidden;white-space:pre;width:" +
                        cstd::cstd_format_fixed(width, 6) + "em";
    if (placeholder) style += kPlaceholderColour;
    add_part(doc, ctx, id, "fo-input-text", style, shown);
    if (type == "number") {
      element_add_anonymous_part(doc, ctx.names, id, "fo-input-spin",
                                 "display:block;flex:none;width:10px;align-self:stretch", "");
    }
  } else if (type == "reset") {
    // The default label stands in only for an absent attribute; value="" keeps an empty label.
    add_part(doc, ctx, id, "fo-input-text", kPlainStyle, value.value_or("Reset"));
  } else if (type == "button" || type == "submit") {
    add_part(doc, ctx, id, "fo-input-text", kPlainStyle, value.value_or(type == "submit" ? "Submit" : ""));
  } else if (type == "range") {
    float min = element_attribute_number(doc, id, "min", 0);
    float max = element_attribute_number(doc, id, "max", 100);
    // Without a value the thumb sits midway between the bounds.
    float v = element_attribute_number(doc, id, "value", min + (max - min) * 0.5f);
    float fraction = 0;
    // When min is not below max the fraction stays 0, which also avoids dividing by zero. With
    // bounds 0 and 100, a value of 75 gives 0.75 and one of 150 is clamped to 1.
    if (min < max) fraction = std::min(1.0f, std::max(0.0f, (v - min) / (max - min)));
    state.fraction = fraction;
    float percent = fraction * 100;
    std::string p = cstd::cstd_format_g(percent) + "%";
    ElementId track = element_add_anonymous_part(doc, ctx.names, id, "fo-range-track",
                                                 "display:block;flex:1 1 auto;position:relative;min-width:0", "");
    // The thumb is moved right by a share of the track and back by the same share of its own
    // width. At 0% its left edge meets the track's start and at 100% its right edge meets the
    // track's end, so it never sticks out.
    element_add_anonymous_part(doc, ctx.names, track, "fo-range-thumb",
                               "display:block;position:absolute;top:0;left:" + p + ";transform:translateX(-" + p + ")",
                               "");
    document_element(doc, track).needs_style = true;
  } else if (type == "color") {
    // Resets the carried-over colour first, so that an empty value, one that does not parse or one
    // with several components ends as black rather than the previous colour.
    state.colour = WebColor::rgba(0, 0, 0, 255);
    if (value && !value->empty()) {
      CssTokens values = css_parse_component_values(*value, parse_mode::kNestedNoWhitespace);
      if (values.size() == 1) {
        if (auto c = web_color_parse(values[0], &ctx.container)) state.colour = *c;
      }
    }
  }
  state.checked = checked;
  state.type = std::move(type);
  document_element(doc, id).content_state = std::move(state);
}

void init_select(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  svg_font_attributes_then_children(doc, ctx, id);
  element_remove_anonymous_parts(doc, ctx.names, id);
  std::string text;
  bool done = false;
  select_selected_option_text(doc, id, false, text, done);
  // The second pass, with the flag set, runs only when the first found no option. If the text is
  // still empty, add_part supplies its zero-width space.
  if (!done) select_selected_option_text(doc, id, true, text, done);
  add_part(doc, ctx, id, "fo-select-value", "display:block;flex:1 1 auto;min-width:0;overflow:hidden;white-space:pre",
           html_trim_chars(text, kHtmlWhitespace));
}

void init_text_area(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  svg_font_attributes_then_children(doc, ctx, id);
  element_remove_anonymous_parts(doc, ctx.names, id);
  auto placeholder = attribute(doc, id, "placeholder");
  // The text is measured without generated parts, so a placeholder never counts as the area's own
  // content.
  if (placeholder && !placeholder->empty() && element_text_without_parts(doc, ctx.names, id).empty()) {
    ElementId part = element_add_anonymous_part(doc, ctx.names, id, "fo-placeholder", "display:inline", *placeholder);
    document_element(doc, part).needs_style = true;
  }
}

}  // namespace

// Kinds that break out of the switch share the final call at the end. Svg and the form controls
// return because they have already made that call themselves; base, link, title and style return
// without it.
void element_init(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  const ElementKind kind = document_element(doc, id).kind;
  if (!element_kind_initialises(kind)) return;
  switch (kind) {
    case ElementKind::kBase: {
      auto href = attribute(doc, id, "href");
      // A base without href passes nullopt, which keeps it distinct from an empty href.
      ctx.container.set_base_url(href ? std::optional<std::string_view>(*href) : std::nullopt);
      return;
    }
    case ElementKind::kDivision:
    case ElementKind::kParagraph: attribute_to_text(doc, ctx, id, "align", "text-align"); break;
    case ElementKind::kFont: init_font(doc, ctx, id); break;
    case ElementKind::kImage:
      document_element(doc, id).content_state = ImageSource{false};
      size_attributes(doc, ctx, id);
      break;
    case ElementKind::kLink: init_link(doc, ctx, id); return;
    case ElementKind::kTable: init_table(doc, ctx, id); break;
    case ElementKind::kTableCell: init_cell(doc, ctx, id); break;
    case ElementKind::kTitle: {
      std::string text;
      element_append_text_content(doc, id, text);
      ctx.container.set_caption(cut_at_nul(text));
      return;
    }
    case ElementKind::kTableRow: init_row(doc, ctx, id); break;
    case ElementKind::kSvg:
      svg_font_attributes_then_children(doc, ctx, id);
      size_attributes(doc, ctx, id);
      return;
    case ElementKind::kInput: init_input(doc, ctx, id); return;
    case ElementKind::kSelect: init_select(doc, ctx, id); return;
    case ElementKind::kTextArea: init_text_area(doc, ctx, id); return;
    case ElementKind::kStyle: {
      std::string text;
      const std::vector<ElementId> texts = document_element(doc, id).side.read().style_texts;
      for (ElementId t : texts) element_append_text_content(doc, t, text);
      // Read straight from the map because element_attribute_value returns nothing for a style
      // element, which is not a tag kind.
      const auto& attributes = document_element(doc, id).attributes;
      const auto media = attributes.find("media");
      document_add_css_source(doc, text, "", media == attributes.end() ? std::string_view() : media->second);
      return;
    }
    default: break;
  }
  svg_font_attributes_then_children(doc, ctx, id);
}

}  // namespace folia
