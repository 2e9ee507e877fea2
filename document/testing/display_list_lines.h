// Display-list records as text lines: the kind's code, then every field that
// differs from the default record, in record order, as name=value. Numbers
// are the shortest text of the 32-bit float; a gradient stop's colour in
// `points` (packed with red in the low byte) is written RRGGBBAA.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "folia/paint/paint_records.h"

namespace document::testing {

std::string paint_item_line(const folia::PaintItem& item);
std::vector<std::string> display_list_lines(std::span<const folia::PaintItem> items);

// "M0 0L10 0Z": each verb's letter, its numbers space-separated.
std::string path_text(const folia::VectorPath& path);
// Eight lowercase hex digits, RRGGBBAA.
std::string color_text(const std::array<std::uint8_t, 4>& rgba);

}  // namespace document::testing
