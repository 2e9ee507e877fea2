// Text, src, attribute and style holes: applying an accepted entry and
// keeping the patch's working flags and lists up to date.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// Whether a text hole's elements can take the new text word for word (same
// pieces, same kinds, equal white space); fills `words` then.
bool text_hole_words_match(Document& doc, DocumentContainerHandle& ctx, const std::vector<ElementId>& elements,
                           std::string_view text, std::vector<std::string>& words);
// Whether the element's children keep their own background colour: none of
// them inherits it explicitly (false for a counted element).
bool element_children_keep_background(const Document& doc, ElementId id);
// The repaint level a style text change needs, from the changed names.
std::uint32_t style_change_level(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after);
// Whether changing the element's style text from `before` to `after` keeps
// its boxes (only properties a restyle without a new render tree takes).
bool style_change_keeps_boxes(const Document& doc, ElementId id, std::string_view before, std::string_view after);
bool declarations_need_substitution(const Style& style);
bool declarations_name_custom_property(const Style& style, const StringIdTable& names);

}  // namespace folia
