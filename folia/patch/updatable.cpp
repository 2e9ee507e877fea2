/*
 * Brackets nested updates with a depth counter, hands out the kept parse tree and steps the rule
 * cache key, ending fatally where a counter or the tree cannot serve.
 */
#include "folia/patch/updatable.h"

#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

UpdateScope::UpdateScope(Document& doc) : doc_(doc) {
  if (doc.patch_depth == std::numeric_limits<std::int32_t>::max()) kelvo::fatal("update depth overflow");
  if (doc.patch_depth == 0 && doc.sheet_apply_depth == 0 && doc.restyle_depth == 0) {
    doc.match_steps = 0;
    doc.sibling_index.forget();
  }
  // Raised after the outermost test above, which needs the depth from before this scope.
  ++doc.patch_depth;
}

UpdateScope::~UpdateScope() noexcept(false) {
  if (doc_.patch_depth <= 0) kelvo::fatal("update depth underflow");
  --doc_.patch_depth;
}

tansy::HtmlParseOutput document_take_parse_tree(Document& doc) {
  if (!doc.parse_tree) kelvo::fatal("an updatable document keeps its tree");
  tansy::HtmlParseOutput tree = std::move(*doc.parse_tree);
  // The move alone leaves the holder non-empty; the reset makes a second take fatal.
  doc.parse_tree.reset();
  return tree;
}

void advance_rule_cache_generation(Document& doc) {
  if (doc.rule_cache_generation == std::numeric_limits<std::uint64_t>::max()) {
    kelvo::fatal("rule cache generation overflow");
  }
  ++doc.rule_cache_generation;
}

}  // namespace folia
