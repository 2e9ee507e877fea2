// The cursor target index (widget node ids to the cursor document's
// elements, from their data-qwid attributes) and the measuring container the
// cursor document is laid out through: it answers the layout engine's
// embedder questions without measuring text or loading images.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "folia/document/document.h"
#include "folia/widget/measuring_container.h"

namespace helper {

// A data-qwid value as a node id: blanks, one sign, decimal digits up to the
// first other byte (or NUL), saturated at the signed 64-bit limits.
std::int64_t parse_node_id(std::string_view value);

using CursorTargetIndex = std::unordered_map<std::int64_t, std::uint32_t>;

// Empties the index and, when the document has a layout, refills it with
// every element under the root that the layout engine's matcher finds for
// "[data-qwid]" (the walk the renderer's node map uses); a repeated id keeps
// the later element.
void rebuild_cursor_targets(CursorTargetIndex& index, bool has_layout, const folia::Document& document,
                            const folia::DocumentContainerHandle& handle);

using FontRecord = folia::MeasuringFontRecord;
using MeasuringContainer = folia::MeasuringContainer;

}  // namespace helper
