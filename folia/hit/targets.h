// The document's hover and active targets, the holds they take on counted
// elements, and whether elements are still in the document tree.
#pragma once

#include <optional>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// Gives up one hold on a counted element; at no holds left its record is
// reset and its id queued in `released_elements` for reuse. Elements that
// take no holds are left alone.
void element_release(Document& doc, ElementId element);

// Store the target; a counted new target gains a hold first and the
// previous one is released after, so setting the same element again
// changes no count.
void document_set_hover_target(Document& doc, std::optional<ElementId> element);
void document_set_active_target(Document& doc, std::optional<ElementId> element);

// Whether any of the elements reaches the root through its parents; with
// no root, whether the list is non-empty.
bool elements_attached(const Document& doc, const std::vector<ElementId>& elements);

}  // namespace folia
