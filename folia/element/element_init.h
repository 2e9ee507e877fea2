// Initialising elements from their attributes: presentational hints become
// pending declarations, base, title, link and style elements reach the
// document and its container, and form controls get their "fo-" parts.
#pragma once

#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

// Initialises the element by its kind; most kinds then initialise their
// children, so one call on the root covers the tree. May run again on the
// same element (earlier form-control parts are replaced).
void element_init(Document& doc, DocumentContainerHandle& ctx, ElementId id);

// Whether element_init does anything for an element of the kind: scripts,
// texts, spaces, comments and CDATA have nothing to initialise.
constexpr bool element_kind_initialises(ElementKind kind) {
  return kind != ElementKind::kScript && kind != ElementKind::kText && kind != ElementKind::kSpace &&
         kind != ElementKind::kComment && kind != ElementKind::kCdata;
}

}  // namespace folia
