// Operations of the patch code the widget document calls that are not in
// the engine yet, under their own names, each with the answer that makes its
// caller take the safe road.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// Whether an element may be a layer root for the patch code: always.
bool layer_element_check(const Document& doc, ElementId element);

}  // namespace folia

namespace folia {

// The renderer's limit report for a layout that passed its box budget: the
// diagnostic (the budget is the count less one) and the widget's fatal text.
std::string layout_limit_diagnostic(std::uint64_t boxes);
inline constexpr std::string_view kLayoutLimitFatal = "Layout limit exceeded";

}  // namespace folia
