/*
 * Searches the raw page text, without parsing CSS, and stops at the first matching "@media"
 * prelude.
 */
#include "renderer/container/page_scan.h"

namespace renderer::container {

bool page_has_height_media_rule(std::string_view page) {
  std::size_t at = 0;
  while ((at = page.find("@media", at)) != std::string_view::npos) {
    const std::size_t brace = page.find('{', at);
    // Without a "{" the prelude runs to the end of the page.
    const std::string_view prelude = page.substr(at, brace == std::string_view::npos ? page.npos : brace - at);
    // These are substring matches, so "min-height" counts too.
    if (prelude.find("height") != prelude.npos || prelude.find("aspect") != prelude.npos ||
        prelude.find("orientation") != prelude.npos)
      return true;
    at += 6;
  }
  return false;
}

}  // namespace renderer::container
