/*
 * Answers the keyframes refresh by passing each query to the shadow library, with the document
 * given at construction; nothing is cached between calls.
 */
#include "animations/shadow_style_source.h"

#include "shadow/markup.h"
#include "shadow/tree_walks.h"

namespace animations {

bool ShadowStyleSource::dark() const { return document_.dark_scheme(); }

void ShadowStyleSource::collect_style_elements(std::vector<std::uint32_t>& elements, std::string& key) const {
  // With no live root slot, `elements` and `key` stay exactly as the caller passed them.
  if (!shadow::shadow_slot_is_live(document_, shadow::kRootSlot)) return;
  shadow::collect_style_elements(document_, shadow::kRootSlot, elements, key);
}

std::string_view ShadowStyleSource::style_text(std::uint32_t element) const {
  return shadow::shadow_node_at(document_, element).text;
}

std::string ShadowStyleSource::rewrite_color_scheme(std::string_view text, bool dark) const {
  return shadow::rewrite_color_scheme_queries(text, dark);
}

}  // namespace animations
