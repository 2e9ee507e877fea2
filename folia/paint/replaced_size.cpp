/*
 * Gives the size of an element's content by its kind, and says whether that size carries an aspect
 * ratio. Text goes to the measuring code and images to the container, while an svg root is worked
 * out here from its attributes. The ratio test reads the same attributes, because a size alone
 * does not show whether it came from them or from a default.
 */
#include "folia/paint/replaced_size.h"

#include <vector>

#include "folia/el_svg/svg_number.h"
#include "folia/layout/text_element.h"

namespace folia {

namespace {

// The numbers of an attribute, units and percent signs skipped; empty when
// the attribute is missing.
std::vector<float> attribute_numbers(const Document& doc, ElementId element, std::string_view name) {
  const std::optional<std::string_view> value = element_attribute_value(doc, element, name);
  return value ? svg_read_number_list(*value) : std::vector<float>{};
}

// An svg root: its width and height attributes, the viewBox ratio for the
// one missing, 300 x 150 without either.
std::array<float, 2> svg_root_size(const Document& doc, ElementId element, float offered) {
  const std::vector<float> box = attribute_numbers(doc, element, "viewbox");
  const std::vector<float> width = attribute_numbers(doc, element, "width");
  const std::vector<float> height = attribute_numbers(doc, element, "height");
  const bool has_w = !width.empty(), has_h = !height.empty();
  // A viewBox counts only with four numbers and a positive width and height, which also keeps the
  // divisions off zero. With "0 0 200 100" the ratio is 0.5: width 80 alone gives 80 x 40, height
  // 40 alone gives 80 x 40, and neither at 600 offered gives 600 x 300.
  if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
    const float ratio = box[3] / box[2];
    if (has_w) return {width[0], has_h ? height[0] : width[0] * ratio};
    if (has_h) return {height[0] / ratio, height[0]};
    return {offered, offered * ratio};
  }
  // Without a usable viewBox each side falls back alone, so a width of 50 gives 50 x 150.
  return {has_w ? width[0] : 300, has_h ? height[0] : 150};
}

}  // namespace

bool replaced_has_natural_ratio(const Document& doc, ElementId element, const std::array<float, 2>& size) {
  // Written as negated comparisons so that a NaN side is refused along with zero and negative
  // ones.
  if (!(size[0] > 0) || !(size[1] > 0)) return false;
  if (document_element(doc, element).kind != ElementKind::kSvg) return true;
  const std::vector<float> box = attribute_numbers(doc, element, "viewbox");
  if (box.size() == 4 && box[2] > 0 && box[3] > 0) return true;
  return !attribute_numbers(doc, element, "width").empty() && !attribute_numbers(doc, element, "height").empty();
}

std::array<float, 2> replaced_intrinsic_size(Document& doc, DocumentContainer& container,
                                             ElementId element, float w) {
  const ElementKind kind = document_element(doc, element).kind;
  if (kind == ElementKind::kText || kind == ElementKind::kSpace) return measured_text_size(doc, container, element);
  const Element& e = document_element(doc, element);
  if (kind == ElementKind::kImage) {
    const bool image = e.content_state.holds<ImageSource>();
    return container.image_size(image ? element_image_source(doc, element) : std::string_view(), "");
  }
  if (kind == ElementKind::kSvg) return svg_root_size(doc, element, w);
  if (!e.is_tag()) return {0, 0};
  return {e.computed.read().display == Display::kBlock ? w : 0, 0};
}

}  // namespace folia
