/*
 * Draws an element's box and then its picture, sized and placed within the content box. The fit
 * comes from object-fit or, when that is empty or "fill", from a hint the container gives for the
 * image address. A hint also replaces object-position; without one the picture fills the box. The
 * result goes to the container as one paint record holding the clip, image and border boxes.
 */
#include "folia/element/replaced_image.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cstd/cstd.h"
#include "folia/background/borders.h"
#include "folia/background/list_markers.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/element/replaced_geometry.h"
#include "folia/layout/formatting_context.h"
#include "folia/layout/layout.h"
#include "folia/names/text_split.h"

namespace folia {

namespace {

// Folds ASCII letters only, so other bytes of the text pass through unchanged.
void fold_lower(std::string& s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The offset one position token gives in `free` space. A token that reads
// as no number, or as a number that is not finite, gives 0.
float position_offset(std::string_view token, float free) {
  // `free` is negative when the image is larger than the box, and the same formulas then shift it
  // outwards: "right" with -100 gives -100, which lines up the right edges.
  if (token.empty() || token == "center") return free * 0.5f;
  if (token == "left" || token == "top") return 0;
  if (token == "right" || token == "bottom") return free;
  token = cut_at_nul(token);
  const cstd::FloatRead read = cstd::cstd_strtod(token.data(), token.size());
  if (read.used == 0 || !std::isfinite(read.value)) return 0;
  // A percentage is a share of the free space, so "25%" of 80 gives 20. Any other number is taken
  // as an offset as it stands, whatever unit follows it.
  if (!token.empty() && token.back() == '%') return read.value * free / 100;
  return read.value;
}

// object-position as the alignment of a fit hint ("xMinYMid slice" and the
// like); the search is for the lower-case words only.
std::string hint_position(std::string_view hint) {
  const char* x = holds(hint, "xmin") ? "left" : holds(hint, "xmax") ? "right" : "center";
  const char* y = holds(hint, "ymin") ? "top" : holds(hint, "ymax") ? "bottom" : "center";
  return std::string(x) + " " + y;
}

}  // namespace

RenderRect place_replaced_image(const RenderRect& box, float iw, float ih, std::string_view fit,
                                std::string_view position) {
  if (length_is_empty(iw) || length_is_empty(ih) || !std::isfinite(iw) || !std::isfinite(ih)) return box;
  const float sx = box.width / iw, sy = box.height / ih;
  float k = 1;
  // For a 100 x 100 image in a 200 x 100 box the scales are 2 and 1. "cover" takes 2, giving 200 x
  // 200 and, centred, a y offset of -50; "contain" takes 1, giving 100 x 100 and an x offset of
  // 50. Other fits keep scale 1.
  if (fit == "cover") {
    k = std::max(sx, sy);
  } else if (fit == "contain") {
    k = std::min(sx, sy);
  } else if (fit == "scale-down") {
    k = std::fmin(std::fmin(sx, sy), 1.0f);
  }
  const float w = iw * k, h = ih * k;
  std::string p(position);
  fold_lower(p);
  std::vector<std::string> tokens = html_split_string(p, " ", "\"");
  if (tokens.empty()) tokens = {"center", "center"};
  if (tokens.size() == 1) tokens.push_back(tokens[0] == "top" || tokens[0] == "bottom" ? tokens[0] : "center");
  // The first token is read as horizontal, so "top right" is swapped into "right top".
  if (tokens[0] == "top" || tokens[0] == "bottom") std::swap(tokens[0], tokens[1]);
  return {box.x + position_offset(tokens[0], box.width - w), box.y + position_offset(tokens[1], box.height - h), w,
          h};
}

void draw_replaced_image(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                         const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y) {
  DocumentContainer& c = handle.container;
  draw_element_box(doc, c, element, target, clip, item, x, y);
  const RenderItem& it = layout_item(doc, item);
  const RenderRect box = snap_box(replaced_content_box(it, x, y), doc.pixel_ratio);
  if (clip && !rect_overlaps(LayoutRect{box.x, box.y, box.width, box.height},
                             LayoutRect{clip->x, clip->y, clip->width, clip->height}, false)) {
    return;
  }
  if (box_is_empty(box)) return;
  const Element& e = document_element(doc, element);
  const std::string_view address =
      e.content_state.holds<ImageSource>() ? element_image_source(doc, element) : std::string_view();
  std::string fit = html_trim_chars(element_raw_property_text(doc, handle.names, element, "object-fit"),
                                    kHtmlWhitespace);
  fold_lower(fit);
  std::string hint;
  RenderRect image = box;
  bool stretched = false;
  // Both cases ask for the hint, because only a missing hint means stretching. A hint turns the
  // fit into "cover" or "contain" for the placement below.
  if (fit.empty() || fit == "fill") {
    hint = c.replaced_fit_hint(address);
    if (hint.empty()) {
      stretched = true;
    } else {
      fit = holds(hint, "slice") ? "cover" : "contain";
    }
  }
  if (!stretched) {
    const std::array<float, 2> size = c.image_size(address, "");
    const std::string position = hint.empty()
                                     ? element_raw_property_text(doc, handle.names, element, "object-position")
                                     : hint_position(hint);
    image = place_replaced_image(box, size[0], size[1], fit, position);
  }
  LayerPaintRecord record;
  // The border box grows from the snapped content box, so borders, radii and picture agree on the
  // same edges.
  record.border_box = grow_to_border_box(box, it);
  record.radii = border_radii_for_box(e.computed.read().border_radius, record.border_box.width,
                                      record.border_box.height);
  record.clip_box = box;
  record.image_box = image;
  record.repeat = 3;
  c.draw_image(target, record, address, "");
}

}  // namespace folia
