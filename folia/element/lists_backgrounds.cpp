/*
 * Fills the content, cursor, list and background fields of one computed style from the declared,
 * parent or initial values that the style context yields. Single values go through the resolve
 * helpers, while the per-layer background lists go through assign_list. Lengths are then turned
 * into px against the element's own font, so s.font has to be resolved before
 * compute_background_layers runs. Image requests go to the container as soon as the url and its
 * base url are known.
 */
#include "folia/element/lists_backgrounds.h"

#include <functional>

#include "folia/document/document.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

namespace {

// The field pointer says which member to read from the parent record when the value is inherited.
// The getter pulls a std::string out of a declared value.
std::string resolve_text(StyleContext& c, StringId id, bool inherited, std::string initial,
                         std::string ComputedStyle::*field) {
  return resolve_property(c, id, ValueKind::Text, inherited, std::move(initial), field,
                          [](const PropertyValue& v) { return v.get<std::string>(); });
}

// Resolves a layer list into the record's own list: copy-assigning keeps
// the list's storage, where building a fresh one would allocate per list.
template <class T>
void assign_list(StyleContext& c, StringId id, ValueKind kind, const std::vector<T>& initial,
                 LayerList<T> ComputedStyle::*field, LayerList<T>& out) {
  const Resolved r = resolve_declared(c, id, kind, false);
  // The own value wins, then the parent's field, then the initial list. A kParent pick needs
  // c.parent to be set, since it is dereferenced here.
  if (r.pick == Pick::kOwn) {
    out = r.value->get<std::vector<T>>();
  } else if (r.pick == Pick::kParent) {
    out = std::invoke(field, *c.parent);
  } else {
    out = initial;
  }
}

}  // namespace

void compute_content_and_cursor(ComputedStyle& s, StyleContext& c) {
  s.content = resolve_text(c, kContent, false, "", &ComputedStyle::content);
  s.cursor = resolve_text(c, kCursor, true, "auto", &ComputedStyle::cursor);
}

void compute_list_style(ComputedStyle& s, StyleContext& c) {
  s.list_style_type = resolve_keyword(c, kListStyleType, true, ListStyleType::kDisc, &ComputedStyle::list_style_type,
                                      kListStyleTypeCount);
  s.list_style_position = resolve_keyword(c, kListStylePosition, true, ListStylePosition::kOutside,
                                          &ComputedStyle::list_style_position, kListStylePositionCount);
  s.list_style_image = resolve_text(c, kListStyleImage, true, "", &ComputedStyle::list_style_image);
  s.list_style_image_baseurl = resolve_text(c, kListStyleImageBaseurl, true, "", &ComputedStyle::list_style_image_baseurl);
  // Both texts must be resolved before this request. It is made even when the image is the empty
  // initial value, unlike the background images below, where an empty url is skipped.
  c.handle.container.load_image(cut_at_nul(s.list_style_image), cut_at_nul(s.list_style_image_baseurl), true);
}

void compute_background_layers(ComputedStyle& s, StyleContext& c) {
  // The initial lists hold one layer each and are built once, on the first call. They are copied
  // into the style, so resolving lengths in the style's lists leaves these shared ones unchanged.
  static const std::vector<CssLength> kPosition{CssLength::make(unit::kPercent, 0)};
  static const std::vector<BackgroundSize> kSize{BackgroundSize{CssLength::keyword_at(0), CssLength::keyword_at(0)}};
  static const std::vector<std::uint32_t> kZero{0};
  static const std::vector<std::uint32_t> kOne{1};
  static const std::vector<BackgroundImage> kImage{BackgroundImage{}};
  assign_list(c, kBackgroundPositionX, ValueKind::LengthList, kPosition, &ComputedStyle::background_position_x,
              s.background_position_x);
  assign_list(c, kBackgroundPositionY, ValueKind::LengthList, kPosition, &ComputedStyle::background_position_y,
              s.background_position_y);
  assign_list(c, kBackgroundSize, ValueKind::SizeList, kSize, &ComputedStyle::background_size, s.background_size);
  // Font- and viewport-relative lengths become px against this element's
  // font; percentages and keywords stay.
  for (LayerList<CssLength>* list : {&s.background_position_x, &s.background_position_y}) {
    // With a 16px font, a position of 2em is stored as 32px, while 50% stays 50%.
    for (CssLength& l : *list) css_length_resolve_px(c.units, l, s.font.metrics);
  }
  for (BackgroundSize& size : s.background_size) {
    css_length_resolve_px(c.units, size.width, s.font.metrics);
    css_length_resolve_px(c.units, size.height, s.font.metrics);
  }
  assign_list(c, kBackgroundAttachment, ValueKind::IntegerList, kZero, &ComputedStyle::background_attachment,
              s.background_attachment);
  assign_list(c, kBackgroundRepeat, ValueKind::IntegerList, kZero, &ComputedStyle::background_repeat,
              s.background_repeat);
  assign_list(c, kBackgroundClip, ValueKind::IntegerList, kZero, &ComputedStyle::background_clip, s.background_clip);
  // Origin starts from 1, where attachment, repeat and clip start from 0.
  assign_list(c, kBackgroundOrigin, ValueKind::IntegerList, kOne, &ComputedStyle::background_origin,
              s.background_origin);
  assign_list(c, kBackgroundImage, ValueKind::ImageList, kImage, &ComputedStyle::background_image, s.background_image);
  // Positions and sizes compute to px and percentages: a child that
  // inherits them takes the lengths of this element's font.
  for (LayerList<CssLength>* list : {&s.background_position_x, &s.background_position_y}) {
    for (CssLength& l : *list) css_length_resolve_px(c.units, l, s.font.metrics);
  }
  for (BackgroundSize& size : s.background_size) {
    css_length_resolve_px(c.units, size.width, s.font.metrics);
    css_length_resolve_px(c.units, size.height, s.font.metrics);
  }
  // Resolved before the image loop because each request below passes it along.
  s.background_image_baseurl = resolve_text(c, kBackgroundImageBaseurl, false, "", &ComputedStyle::background_image_baseurl);
  for (BackgroundImage& image : s.background_image) {
    // Kind 1 is an image with a url to fetch, and kind 0 has nothing to prepare. The other kinds
    // carry a gradient, whose stops may hold lengths.
    if (image.kind == 1) {
      if (!image.url.empty()) {
        c.handle.container.load_image(cut_at_nul(image.url), cut_at_nul(s.background_image_baseurl), true);
      }
    } else if (image.kind != 0) {
      for (ColorStop& stop : image.gradient.stops) {
        // A stop without a position, with a keyword or with a percentage is kept as declared. Of
        // the stops "none, 2em, 50%", just the middle one is converted to px.
        if (stop.position.is_absent() || stop.position.is_keyword || stop.position.unit == unit::kPercent) continue;
        css_length_resolve_px(c.units, stop.position, s.font.metrics);
      }
    }
  }
}

}  // namespace folia
