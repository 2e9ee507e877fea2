// What the document's selectors depend on beyond the element they style,
// the checks built on it that decide whether an attribute change may be
// applied to one element alone, and the render-box reset of the light paths.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// The document's selector flags (see SelectorDependencySummary), computing
// the summary on first use. The summary is out of the document while it is
// computed.
std::int32_t selector_dependency_flags(Document& doc, StringIdTable& names);

// Whether the selector, or one nested in it, tests the style attribute.
bool selector_tests_style_attribute(const StringIdTable& names, const CssSelector& selector);
// The same for an attribute name given in lower case (names compare without
// ASCII case, and up to a NUL after the name).
bool selector_tests_attribute(const StringIdTable& names, const CssSelector& selector, std::string_view attribute);

// Whether giving the element `attributes` in place of its own affects no
// other element's style: a plain element kind, a tag the container still
// accepts, no counter or var() in a changed style attribute, and no changed
// attribute, id or class that a selector uses beyond its subject.
bool element_attribute_change_is_light(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::string tag_name,
                                       bool accept, const std::map<std::string, std::string>& attributes, bool skip);

// Whether changing the attribute from `old_value` to `new_value` (absent:
// not set) matters beyond the element, by the summary. `fold` compares ids
// and classes without ASCII case.
bool attribute_change_matters(const SelectorDependencySummary& summary, StringIdTable& names, bool fold,
                              std::string_view name, std::optional<std::string_view> old_value,
                              std::optional<std::string_view> new_value);

// Sets the laid-out boxes of render items to zero: the marked items (the
// list is emptied, stale entries skipped) or every item of the tree.
void render_items_reset_boxes(Document& doc, bool marked_only);

}  // namespace folia
