// libFuzzer target for SVG content: the input up to its first NUL is path
// data, the next piece a transform attribute, both read straight by their
// parsers; then the whole input, placed inside an svg root, is laid out and
// painted. Nothing may crash, hang or leave a layer, clip or picture open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "folia/document/document_from_html.h"
#include "folia/el_svg/svg_path.h"
#include "folia/el_svg/svg_transform.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/paint_driver.h"
#include "folia/testing/paint_recorder.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view d = bytes.substr(0, nul);
  const std::string_view transform = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);

  folia::SvgPath path;
  folia::path_parse_data(path, d);
  std::size_t points = 0;
  for (folia::PathVerb v : path.verbs) {
    static constexpr std::size_t kPoints[] = {2, 2, 4, 6, 0};
    points += kPoints[static_cast<int>(v)];
  }
  check(points == path.points.size());
  (void)folia::svg_parse_transform_attribute(transform);

  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::testing::PaintRecordingContainer painter;
  painter.viewport_width = 300;
  painter.viewport_height = 200;
  folia::DocumentContainerHandle ctx{names, painter};
  const std::string html = "<svg width=200 height=100 viewBox='0 0 50 50'>" + std::string(d) +
                           "<path d='" + std::string(d) + "' transform='" + std::string(transform) + "'/></svg>";
  folia::Document doc = folia::document_from_html(html, {}, names, ctx);
  folia::build_render_tree(doc, ctx);
  if (folia::testing::layout_document(doc, ctx, 300, 200)) {
    for (int paint = 0; paint < 2; ++paint) {
      folia::testing::advance_paint_stamp(doc);
      painter.reset();
      folia::testing::paint_document(doc, ctx, nullptr, folia::RenderRect{0, 0, 300, 200});
      check(painter.finish());
    }
  }
  return 0;
}
