// Class holes: a class change refills the element's attributes, or restores
// the style state the element had under that class value from a small cache
// kept in the element.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "folia/document/document.h"

namespace folia {

ClassStyleRecord class_style_record_default();
// Whether the element's attributes other than "class" equal `map`.
bool attributes_equal_except_class(const Document& doc, ElementId id, const std::map<std::string, std::string>& map);
// Whether a repaint of the element and its text children shows its new text
// colour: it holds only text children and is no list item. Then appends the
// element and its word runs to `list`.
bool collect_text_repaint(const Document& doc, bool enabled, std::optional<ElementId> id, std::vector<ElementId>& list);

}  // namespace folia
