// Bringing styles up to date after a patch or a markup update changed
// elements in place: the fast refill of a style hole (only opacity,
// transform or background colour recomputed), the background refill, or the
// full restyle of an element and, unless it is shallow, its subtree.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "folia/document/document.h"
#include "folia/patch/style_scan.h"

namespace folia {

// `restyled` holds the elements whose attributes changed, `created` the
// elements the update made, `texted` the text elements whose text changed
// (duplicates are restyled twice). `light` lets the restyle keep the last
// layout and the render tree. `background` and `hole_changes` name the
// elements the background and the fast refills may serve; the elements of
// `shallow` are restyled without their children.
void restyle_after_patch(Document& doc, DocumentContainerHandle& ctx, const std::vector<ElementId>& restyled,
                         const std::vector<ElementId>& created, bool light, const std::vector<ElementId>& texted,
                         const std::set<ElementId>& background,
                         const std::map<ElementId, StyleHoleChange>& hole_changes, const std::set<ElementId>& shallow);

// Puts the declarations the element had before its style attribute was added
// back (when they were saved) and clears the saved flag.
void element_restore_base_declarations(Document& doc, ElementId id);

}  // namespace folia
