#include "helper/cursor_targets.h"

#include "folia/widget/node_index.h"

namespace helper {

std::int64_t parse_node_id(std::string_view value) { return folia::node_id_of_value(value); }

void rebuild_cursor_targets(CursorTargetIndex& index, bool has_layout, const folia::Document& document,
                            const folia::DocumentContainerHandle& handle) {
  index.clear();
  if (!has_layout) return;
  folia::for_each_node_id(document, handle,
                          [&](std::int64_t node, folia::ElementId element) { index.insert_or_assign(node, element); });
}

}  // namespace helper
