// The selection highlight: matches a display list's text items to the text
// rows, records on each row the transform it is drawn with, and inserts a
// translucent rectangle after every text item inside the selection.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "events/input_services.h"
#include "events/input_state.h"
#include "folia/paint/paint_records.h"

namespace events {

void paint_selection(InputState&, InputServices&, std::span<const std::pair<std::string, std::string>> root_vars,
                     folia::DisplayList& list, std::uint64_t layer, bool highlight);

}  // namespace events
