// libFuzzer target for document creation: the input up to its first NUL is
// the HTML, the rest the default sheet. Any input must give a styled
// document without a crash, a hang or a sanitizer report, and must survive a
// media change, a hover restyle and a full dump; laid out, it must paint
// with every layer, clip, filter group and picture it opens closed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "folia/document/document_from_html.h"
#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/doc_dump.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/paint_driver.h"
#include "folia/testing/paint_recorder.h"
#include "folia/testing/recording_container.h"
#include "folia/testing/style_driver.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view html = bytes.substr(0, nul);
  const std::string_view sheet = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);

  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::testing::RecordingContainer container;
  folia::DocumentContainerHandle ctx{names, container};
  folia::Document doc = folia::document_from_html(html, sheet, names, ctx);
  check(!container.default_sheet_mode);

  container.width = 300;
  container.height = 200;
  folia::document_media_changed(doc, ctx);

  // Hover one element chosen by the input, with its ancestors.
  if (doc.root && !doc.elements.empty()) {
    const auto target = static_cast<folia::ElementId>(size % doc.elements.size());
    folia::testing::add_pseudo_class_chain(doc, target, names.intern("hover"));
    folia::restyle_subtree(doc, ctx, *doc.root, {});
  }
  check(doc.restyle_depth == 0 && doc.sheet_apply_depth == 0);
  // The sharing cache never holds more entries than the document has elements.
  check(doc.style_cache.size() <= std::max<std::size_t>(doc.elements.size(), 1));

  folia::testing::DumpOptions options;
  options.computed = options.state = options.declared = options.matched = options.stats = true;
  (void)folia::testing::dump_document(doc, names, container, options);

  // The same input laid out and painted through the recording container.
  folia::testing::PaintRecordingContainer painter;
  painter.viewport_width = 300;
  painter.viewport_height = 200;
  folia::DocumentContainerHandle paint_ctx{names, painter};
  folia::Document laid = folia::document_from_html(html, sheet, names, paint_ctx);
  folia::build_render_tree(laid, paint_ctx);
  if (folia::testing::layout_document(laid, paint_ctx, 300, 200)) {
    folia::testing::advance_paint_stamp(laid);
    folia::testing::paint_document(laid, paint_ctx, nullptr, folia::RenderRect{0, 0, 300, 200});
    check(painter.finish());
  }
  return 0;
}
