/*
 * Formats the box-limit diagnostic: 1001 reports 1000, and 0 stays 0.
 */
#include "folia/widget/patch_standins.h"

namespace folia {

std::string layout_limit_diagnostic(std::uint64_t boxes) {
  return "layout limit: more than " + std::to_string(boxes == 0 ? 0 : boxes - 1) + " boxes in one layout";
}

}  // namespace folia
