// The texts of the layout limit the widget document reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// The renderer's limit report for a layout that passed its box budget: the
// diagnostic (the budget is the count less one) and the widget's fatal text.
std::string layout_limit_diagnostic(std::uint64_t boxes);
inline constexpr std::string_view kLayoutLimitFatal = "Layout limit exceeded";

}  // namespace folia
