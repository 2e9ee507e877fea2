/*
 * Resolves the decoration, emphasis, spacing, feature and shadow fields of a ComputedStyle, then
 * flattens them into the FontDescription that describes the element's font. Each compute function
 * reads the element's declarations and the parent's computed style through the StyleContext and
 * writes its results into the style. They rely on fields set earlier: display, float and position
 * for decoration, colour for decoration and emphasis, font size for spacing and shadows.
 * font_description_from_style only reads the style, so it has to run after all of them.
 */
#include "folia/css_properties/text_properties.h"

#include <cmath>
#include <map>

#include "folia/css_properties/shadows.h"
#include "folia/document/document.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

namespace {

bool inline_level_box(Display d) {
  return d == Display::kInlineBlock || d == Display::kInlineTable || d == Display::kInlineFlex ||
         d == Display::kInlineGrid;
}

// A colour whose currentcolor flag is set becomes the element's colour.
WebColor own_color(WebColor v, const WebColor& color) { return v.is_current_color ? color : v; }

// Pixels of a spacing or shadow length: em and ex are the font size, ch 0.
CssLength spacing_px(const StyleContext& c, const ComputedStyle& s, const CssLength& l) {
  // A keyword carries no length to resolve, so the keyword_at(0) that the spacing properties start
  // from comes out as 0 px.
  if (l.is_keyword) return CssLength::px(0);
  FontMetrics font;
  font.size = css_length_plain_px(s.font_size);
  font.x_height = font.size;
  font.ch_width = 0;
  font.status = 1;
  return CssLength::px(layout_resolve_length_clamped(c.units, l, font, 0));
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0; }

}  // namespace

// Inline-level boxes, floats and absolutely or fixed positioned boxes cut the inheritance of
// decorations. Elsewhere the parent's line bits are OR-ed in: with 1 on the parent and 2 declared
// here, the result is 3. Display, float, position and colour must therefore be final before this
// runs.
void compute_text_decoration(ComputedStyle& s, StyleContext& c) {
  bool inherits;
  if (inline_level_box(s.display) || s.float_ != Float::kNone) {
    inherits = false;
  } else {
    inherits = s.position != Position::kAbsolute && s.position != Position::kFixed;
  }
  s.text_decoration_line = resolve_property(c, kTextDecorationLine, ValueKind::Integer, inherits, std::uint32_t{0},
                                            &ComputedStyle::text_decoration_line, [](const PropertyValue& v) {
                                              return static_cast<std::uint32_t>(v.get<std::int32_t>());
                                            });
  // Lines propagate to in-flow descendants even when they declare their own.
  if (inherits && c.parent) s.text_decoration_line |= c.parent->text_decoration_line;
  // With no line to draw, thickness and colour go back to their initial values and the decoration
  // style is left as it was. This test has to follow the OR above, since a line may come from the
  // parent alone.
  if (s.text_decoration_line == 0) {
    s.text_decoration_thickness = CssLength::keyword_at(0);
    s.text_decoration_color = WebColor::current();
    return;
  }
  s.text_decoration_thickness = resolve_length(c, kTextDecorationThickness, inherits, CssLength::keyword_at(0),
                                               &ComputedStyle::text_decoration_thickness);
  s.text_decoration_style = resolve_keyword(c, kTextDecorationStyle, inherits, DecorationStyle::kSolid,
                                            &ComputedStyle::text_decoration_style, kDecorationStyleCount);
  WebColor color = resolve_property(c, kTextDecorationColor, ValueKind::Color, inherits, WebColor::current(),
                                    &ComputedStyle::text_decoration_color,
                                    [](const PropertyValue& v) { return v.get<WebColor>(); });
  // currentcolor is settled here against this element's colour, so what descendants read from this
  // field is the colour of the element that declared it, not their own.
  s.text_decoration_color = own_color(color, s.color);
}

void compute_text_emphasis(ComputedStyle& s, StyleContext& c) {
  s.text_emphasis_style = resolve_property(c, kTextEmphasisStyle, ValueKind::Text, true, std::string(),
                                           &ComputedStyle::text_emphasis_style,
                                           [](const PropertyValue& v) { return v.get<std::string>(); });
  s.text_emphasis_position = resolve_property(c, kTextEmphasisPosition, ValueKind::Integer, true, std::uint32_t{0},
                                              &ComputedStyle::text_emphasis_position, [](const PropertyValue& v) {
                                                return static_cast<std::uint32_t>(v.get<std::int32_t>());
                                              });
  WebColor color = resolve_property(c, kTextEmphasisColor, ValueKind::Color, true, WebColor::current(),
                                    &ComputedStyle::text_emphasis_color,
                                    [](const PropertyValue& v) { return v.get<WebColor>(); });
  s.text_emphasis_color = own_color(color, s.color);
  // The root has no parent to fall back on and keeps the values resolved above.
  if (c.parent) {
    const std::string& e = s.text_emphasis_style;
    if (e.empty() || e == "unset" || e == "initial") s.text_emphasis_style = c.parent->text_emphasis_style;
    const WebColor& k = s.text_emphasis_color;
    if (k.r == 0 && k.g == 0 && k.b == 0 && k.a == 255) s.text_emphasis_color = c.parent->text_emphasis_color;
    s.text_emphasis_position |= c.parent->text_emphasis_position;
  }
}

// Spacing is stored in pixels, so the font size must be known first: 0.5em at a font size of 20 px
// gives 10 px.
void compute_spacing_and_features(ComputedStyle& s, StyleContext& c) {
  s.letter_spacing = spacing_px(
      c, s, resolve_length(c, kLetterSpacing, true, CssLength::keyword_at(0), &ComputedStyle::letter_spacing));
  s.word_spacing =
      spacing_px(c, s, resolve_length(c, kWordSpacing, true, CssLength::keyword_at(0), &ComputedStyle::word_spacing));
  // Both feature texts are stored separately and unmerged, so each inherits on its own;
  // merge_feature_text joins them when the font description is built.
  auto text = [&](StringId id, std::string ComputedStyle::*field) {
    return resolve_property(c, id, ValueKind::Text, true, std::string(), field,
                            [](const PropertyValue& v) { return v.get<std::string>(); });
  };
  s.font_variant_numeric = text(kFontVariantNumeric, &ComputedStyle::font_variant_numeric);
  s.font_feature_settings = text(kFontFeatureSettings, &ComputedStyle::font_feature_settings);
}

// A declared token list replaces the parent's shadows outright, and a malformed one leaves none
// instead of inheriting. Colours keep their currentcolor flag here, unlike the decoration colour,
// so an inherited shadow takes the colour of the element that finally draws it.
void compute_text_shadow(ComputedStyle& s, StyleContext& c) {
  s.text_shadow.clear();
  const PropertyValue* v = document_element(c.doc, c.element).declarations.find(kTextShadow);
  if (v && v->kind == ValueKind::Tokens) {
    if (parse_shadow_list(v->get<CssTokens>(), s.text_shadow, &c.handle.container)) {
      for (Shadow& sh : s.text_shadow) {
        sh.offset_x = spacing_px(c, s, sh.offset_x);
        sh.offset_y = spacing_px(c, s, sh.offset_y);
        sh.blur = spacing_px(c, s, sh.blur);
      }
    }
  } else if (c.parent) {
    // The parent's offsets and blur were already turned into pixels against its own font size, so
    // they are copied without another conversion.
    s.text_shadow = c.parent->text_shadow;
  }
}

// When both texts have content, items are keyed by name and come out in name order: tnum=1,zero=1
// merged with tnum=0 gives tnum=0,zero=1. If either text is empty the other is returned untouched,
// without sorting or dropping items.
std::string merge_feature_text(const std::string& numeric, const std::string& settings) {
  if (numeric.empty()) return settings;
  if (settings.empty()) return numeric;
  std::map<std::string, std::string> items;
  for (const std::string* text : {&numeric, &settings}) {
    std::size_t start = 0;
    // Equality is allowed so that a trailing comma yields one last empty item, which has no equals
    // sign and is dropped; start then passes the size and the loop ends.
    while (start <= text->size()) {
      std::size_t comma = text->find(',', start);
      if (comma == std::string::npos) comma = text->size();
      std::string_view item(text->data() + start, comma - start);
      if (std::size_t eq = item.find('='); eq != std::string_view::npos) {
        // The settings text is read second, so its value overwrites a numeric item of the same
        // name. Names are compared exactly as written, spaces included.
        items[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
      }
      start = comma + 1;
    }
  }
  std::string out;
  for (const auto& [name, value] : items) {
    if (!out.empty()) out += ',';
    out += name + "=" + value;
  }
  return out;
}

// Lengths are passed on as plain pixel numbers, which is why spacing and shadows must have been
// converted beforehand. The decoration thickness alone keeps its CssLength form.
FontDescription font_description_from_style(const ComputedStyle& s) {
  FontDescription d;
  d.family = s.font_family;
  d.emphasis_style = s.text_emphasis_style;
  d.features = merge_feature_text(s.font_variant_numeric, s.font_feature_settings);
  d.decoration_thickness = s.text_decoration_thickness;
  d.size = css_length_plain_px(s.font_size);
  d.style = static_cast<std::int32_t>(s.font_style);
  // The fraction is cut off, not rounded: a weight of 450.7 becomes 450.
  d.weight = static_cast<std::int32_t>(std::trunc(css_length_plain_px(s.font_weight)));
  d.decoration_line = s.text_decoration_line;
  d.decoration_style = static_cast<std::uint32_t>(s.text_decoration_style);
  d.emphasis_position = s.text_emphasis_position;
  d.letter_spacing = css_length_plain_px(s.letter_spacing);
  d.word_spacing = css_length_plain_px(s.word_spacing);
  d.font_smoothing = static_cast<std::uint32_t>(s.font_smoothing);
  d.decoration_color = s.text_decoration_color;
  d.emphasis_color = s.text_emphasis_color;
  if (!s.text_shadow.empty() && !s.text_shadow.front().inset) {
    bool first = true;
    for (const Shadow& sh : s.text_shadow) {
      if (sh.inset) continue;
      // Non-finite numbers become 0 and a negative blur is raised to 0, so the font never receives
      // either. The spread is not carried over.
      FontShadow f{finite_or_zero(css_length_plain_px(sh.offset_x)), finite_or_zero(css_length_plain_px(sh.offset_y)),
                   std::max(0.0f, finite_or_zero(css_length_plain_px(sh.blur))), own_color(sh.color, s.color)};
      // The first outer shadow goes into the description's own shadow fields and later ones into
      // extra_shadows in list order, so three outer shadows leave two extras.
      if (first) {
        d.shadow_x = f.offset_x;
        d.shadow_y = f.offset_y;
        d.shadow_blur = f.blur;
        d.shadow_color = f.color;
        first = false;
      } else {
        d.extra_shadows.push_back(f);
      }
    }
  }
  return d;
}

}  // namespace folia
