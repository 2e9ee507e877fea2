#include "folia/widget/layout_limit_text.h"

namespace folia {

std::string layout_limit_diagnostic(std::uint64_t boxes) {
  // A count of 0 reports 0 rather than wrapping.
  return "layout limit: more than " + std::to_string(boxes == 0 ? 0 : boxes - 1) + " boxes in one layout";
}

}  // namespace folia
