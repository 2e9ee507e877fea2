// Applying one matched sheet rule to an element, or to the element's
// generated ::before or ::after box, creating or removing that box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "folia/css/selector.h"
#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

// Rules recorded per element; later matches are ignored.
inline constexpr std::size_t kMaxMatchedRules = 256;

// Whether the rule's subject is ruled out by its tag or first class alone;
// element_apply_sheet_rule does nothing for such a rule and charges no steps.
bool element_rule_quick_reject(const Element& e, const CssSelector& rule);

// Gives the generated-content charge of a ::before or ::after box back to
// the document (the box is already unlinked).
void generated_box_return_charge(Document& doc, ElementId box);

// Matches the rule and, when its media list holds and its pseudo-classes
// match now, applies its declarations; records the rule in the element's
// matched_rules either way.
void element_apply_sheet_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                              const std::shared_ptr<CssSelector>& rule);
// The ::before (kForBefore) or ::after (kForAfter) part of a rule; with both
// only ::after is handled. Returns whether the rule counts as applied.
bool element_apply_generated_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                  const std::shared_ptr<CssSelector>& rule, std::uint32_t flags);

}  // namespace folia
