/*
 * Keeps the hold counts of counted elements in step with the document's hover and active targets,
 * and recycles an element's record once its last hold is gone. Both setters share one routine that
 * swaps the stored target and gives up the old hold through the public release function.
 */
#include "folia/hit/targets.h"

#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

void set_target(Document& doc, std::optional<ElementId>& target, std::optional<ElementId> element) {
  if (element) {
    Element& e = document_element(doc, *element);
    if (e.counted) {
      if (e.holder_count == std::numeric_limits<std::uint32_t>::max()) kelvo::fatal("element holder count overflow");
      // With one hold, setting the same element again goes 1, 2, 1; releasing first would reach 0
      // and reset a record still in use.
      ++e.holder_count;
    }
  }
  const std::optional<ElementId> previous = std::exchange(target, element);
  if (previous) element_release(doc, *previous);
}

}  // namespace

void element_release(Document& doc, ElementId element) {
  Element& e = document_element(doc, element);
  if (!e.counted) return;
  if (e.holder_count > 0) --e.holder_count;
  if (e.holder_count > 0) return;
  element_record_reset(doc, element, e.kind);
  doc.released_elements.push_back(element);
}

void document_set_hover_target(Document& doc, std::optional<ElementId> element) {
  set_target(doc, doc.hover_target, element);
}

void document_set_active_target(Document& doc, std::optional<ElementId> element) {
  set_target(doc, doc.active_target, element);
}

bool elements_attached(const Document& doc, const std::vector<ElementId>& elements) {
  if (!doc.root) return !elements.empty();
  for (ElementId id : elements) {
    for (std::optional<ElementId> at = id; at; at = document_element(doc, *at).parent) {
      if (*at == *doc.root) return true;
    }
  }
  return false;
}

}  // namespace folia
