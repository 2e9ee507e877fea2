// The cursor target index (widget node ids to the cursor document's
// elements, from their data-qwid attributes) and the measuring container the
// cursor document is laid out through: it answers the layout engine's
// embedder questions without measuring text or loading images.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "folia/css/document_container.h"
#include "folia/css/selector.h"
#include "folia/names/string_id.h"
#include "folia/widget/measuring_container.h"

namespace helper {

inline constexpr std::string_view kNodeIdAttribute = "data-qwid";
inline constexpr std::string_view kNodeIdSelector = "[data-qwid]";
inline constexpr std::uint32_t kFirstNonElementKind = 23;

// A data-qwid value as a node id: blanks, one sign, decimal digits up to the
// first other byte (or NUL), saturated at the signed 64-bit limits.
std::int64_t parse_node_id(std::string_view value);

// One element the selector matched, as the index rebuild reads it.
struct MatchedElement {
  std::uint32_t index = 0;
  std::uint32_t kind = 0;                // kFirstNonElementKind and above are not elements
  bool has_attributes = false;
  std::optional<std::string> node_id;    // the data-qwid value, when present
};

using CursorTargetIndex = std::unordered_map<std::int64_t, std::uint32_t>;
using ElementMatcher = std::function<std::vector<MatchedElement>(const folia::CssSelector&)>;

// Empties the index and, when the document has a layout and the selector
// parses, refills it; a repeated id keeps the later element.
void rebuild_cursor_targets(CursorTargetIndex& index, bool has_layout, folia::StringIdTable& names, int quirks,
                            const ElementMatcher& match);

using FontRecord = folia::MeasuringFontRecord;
using MeasuringContainer = folia::MeasuringContainer;

}  // namespace helper
