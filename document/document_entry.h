// Keeping the renderer's layout document in step with the widget: build or
// refill it from the widget's HTML at the viewport size, apply batches of
// hole patches, keep the node map, and the renderer-side forms of the
// document operations the input side calls.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cstd/shared_text.h"
#include "document/widget_document.h"
#include "folia/widget/patch_request.h"

namespace document {

struct DocumentBuildState {
  std::string base_sheet;  // the renderer clears `built` when it replaces it
  std::uint64_t layouts = 0, cache_baseline = 0;
  std::int32_t height = 0;
  float width = 0;
  bool built = false, viewport_units = false, changed = false;
};

// Told the box count of a layout that passed its box budget.
using LayoutLimitFn = std::function<void(std::uint64_t boxes)>;

// Refills the document in place when it can, else rebuilds it, and lays it
// out. False only when a refill at an unchanged viewport changed nothing.
// The document holds the text it is given (shared, not copied).
bool widget_document_sync(DocumentBuildState& state, WidgetDocument& wd, const cstd::SharedText& html, std::int32_t height,
                          const LayoutLimitFn& on_limit, double width);
// Applies the batch in place; false when the caller must rebuild from the
// full HTML (nothing of the batch was applied then).
bool widget_document_patch(DocumentBuildState& state, WidgetDocument& wd,
                           std::span<const folia::PatchRequest> requests, const LayoutLimitFn& on_limit);
void widget_document_index_nodes(WidgetDocument& wd);
// Lays the built document out again at its last width when a restyle left
// its boxes waiting for a layout (a pointer state changed a size, a display
// or a generated box); false, doing nothing, when none is due.
bool widget_document_restyle_layout(DocumentBuildState& state, WidgetDocument& wd, const LayoutLimitFn& on_limit);

// A press (0), move (1), release (2) or leave (other kinds) on the document;
// answers whether a redraw is needed.
bool document_pointer_event(WidgetDocument& wd, int kind, bool keeps_hovering, double x, double y);

// The element of a node id, when the document has one.
std::optional<folia::ElementId> widget_document_element(const WidgetDocument& wd, std::int64_t node);

}  // namespace document
