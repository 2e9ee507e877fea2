#include "folia/element/lists_backgrounds.h"

#include "folia/document/document.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

namespace {

std::string resolve_text(StyleContext& c, StringId id, bool inherited, std::string initial,
                         std::string ComputedStyle::*field) {
  return resolve_property(c, id, ValueKind::Text, inherited, std::move(initial), field,
                          [](const PropertyValue& v) { return v.get<std::string>(); });
}

template <class T>
std::vector<T> resolve_list(StyleContext& c, StringId id, ValueKind kind, std::vector<T> initial,
                            std::vector<T> ComputedStyle::*field) {
  return resolve_property(c, id, kind, false, std::move(initial), field,
                          [](const PropertyValue& v) { return v.get<std::vector<T>>(); });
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
  c.handle.container.load_image(cut_at_nul(s.list_style_image), cut_at_nul(s.list_style_image_baseurl), true);
}

void compute_background_layers(ComputedStyle& s, StyleContext& c) {
  s.background_position_x = resolve_list(c, kBackgroundPositionX, ValueKind::LengthList,
                                         {CssLength::make(unit::kPercent, 0)}, &ComputedStyle::background_position_x);
  s.background_position_y = resolve_list(c, kBackgroundPositionY, ValueKind::LengthList,
                                         {CssLength::make(unit::kPercent, 0)}, &ComputedStyle::background_position_y);
  s.background_size = resolve_list(c, kBackgroundSize, ValueKind::SizeList,
                                   {BackgroundSize{CssLength::keyword_at(0), CssLength::keyword_at(0)}},
                                   &ComputedStyle::background_size);
  s.background_attachment =
      resolve_list<std::uint32_t>(c, kBackgroundAttachment, ValueKind::IntegerList, {0}, &ComputedStyle::background_attachment);
  s.background_repeat =
      resolve_list<std::uint32_t>(c, kBackgroundRepeat, ValueKind::IntegerList, {0}, &ComputedStyle::background_repeat);
  s.background_clip =
      resolve_list<std::uint32_t>(c, kBackgroundClip, ValueKind::IntegerList, {0}, &ComputedStyle::background_clip);
  s.background_origin =
      resolve_list<std::uint32_t>(c, kBackgroundOrigin, ValueKind::IntegerList, {1}, &ComputedStyle::background_origin);
  s.background_image =
      resolve_list(c, kBackgroundImage, ValueKind::ImageList, {BackgroundImage{}}, &ComputedStyle::background_image);
  s.background_image_baseurl = resolve_text(c, kBackgroundImageBaseurl, false, "", &ComputedStyle::background_image_baseurl);
  for (BackgroundImage& image : s.background_image) {
    if (image.kind == 1) {
      if (!image.url.empty()) {
        c.handle.container.load_image(cut_at_nul(image.url), cut_at_nul(s.background_image_baseurl), true);
      }
    } else if (image.kind != 0) {
      for (ColorStop& stop : image.gradient.stops) {
        if (stop.position.is_absent() || stop.position.is_keyword || stop.position.unit == unit::kPercent) continue;
        css_length_resolve_px(c.units, stop.position, s.font.metrics);
      }
    }
  }
}

}  // namespace folia
