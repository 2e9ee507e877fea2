// Node ids of data-qwid values and the measuring container the cursor
// document is laid out through: it answers the layout engine's embedder
// questions without measuring text or loading images.
#pragma once

#include <cstdint>
#include <string_view>

#include "folia/document/document.h"
#include "folia/widget/measuring_container.h"

namespace helper {

// A data-qwid value as a node id: blanks, one sign, decimal digits up to the
// first other byte (or NUL), saturated at the signed 64-bit limits.
std::int64_t parse_node_id(std::string_view value);

using FontRecord = folia::MeasuringFontRecord;
using MeasuringContainer = folia::MeasuringContainer;

}  // namespace helper
