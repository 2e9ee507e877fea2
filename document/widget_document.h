// The renderer's record of one widget document: the layout document, its
// container and the two passes over it, layout at a width and paint into a
// display list; releasing a document and destroying the whole record.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/widget_container.h"
#include "folia/document/document.h"
#include "folia/widget/declared_values.h"
#include "folia/widget/document_settings.h"
#include "folia/widget/item_queries.h"

namespace document {

struct LayoutOutcome {
  bool over_budget = false;
  std::uint64_t boxes = 0;
};

struct WidgetDocument {
  explicit WidgetDocument(std::shared_ptr<remote::RendererEnd> remote);
  WidgetDocument(const WidgetDocument&) = delete;
  WidgetDocument& operator=(const WidgetDocument&) = delete;

  std::optional<folia::Document> document;
  std::map<std::uint64_t, std::uint64_t> side_map;  // the renderer's entries; emptied at release
  std::vector<folia::ElementId> remeasure_texts, visible_texts;
  std::shared_ptr<folia::StringIdTable> names;  // with `container`: the layout call context
  WidgetContainer container;
  folia::DocumentContainerHandle handle;  // over *names and container
  std::uint64_t current_document = 0;     // set by the document code when it builds one
  std::uint64_t layout_count = 0;

  // The renderer's side of the document: its settings, the node map, the
  // document identifiers and the caches of the element queries.
  folia::DocumentSettings settings;                   // read from `handle` at construction, refills on
  std::map<std::int64_t, folia::ElementId> node_map;  // rebuilt by widget_document_index_nodes
  std::deque<std::uint64_t> free_ids;                 // document identifiers to reuse first
  std::uint64_t rebuilds = 0, ids_issued = 0;
  std::vector<folia::RenderItemRef> paint_order;  // the layer builder's overlap list
  // Roots of the subtrees pointer input restyled since the layers were last
  // painted (emptied there).
  std::vector<folia::ElementId> restyled_elements;
  folia::OverlapCache overlap_cache;
  folia::DeclaredValueCache declared_cache;
  // The widget container's sheet parsing reads only the text and the mode:
  // each rebuild takes the default sheet parsed by the one before.
  folia::DefaultSheetCache default_sheet;
};

std::unique_ptr<WidgetDocument> new_widget_document(std::shared_ptr<remote::RendererEnd> remote);
// Measures every missing width in one request, then lays the document out at
// `width` under the layout budget.
LayoutOutcome container_layout_document(WidgetDocument& wd, float width);
void container_take_diagnostics(WidgetDocument& wd, std::vector<std::string>& out);
// Paints the laid-out document; the display list leaves the container.
folia::DisplayList container_paint_document(WidgetDocument& wd);
void paint_state_reset(WidgetContainer& c);
// Rebuilds the effect colours and, while effects are degraded, the disabled
// buttons whose layers stay translucent (`names` finds the button tag).
void container_prepare_paint(WidgetContainer& c, const folia::Document& doc,
                             const folia::StringIdTable* names = nullptr);
// Frees the document and gives its font handles back.
void container_release_document(WidgetDocument& wd);
// Releases the document, closes every face in the client (in face-key
// order) and frees the record.
void widget_document_destroy(std::unique_ptr<WidgetDocument> wd);
void container_clear_lookup_cache(WidgetContainer& c);

// Moves the document's paint stamp on, never to 0.
void advance_paint_stamp(folia::Document& doc);

}  // namespace document
