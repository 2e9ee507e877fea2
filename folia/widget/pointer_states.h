// The hover and active states of element chains: the renderer's document
// follows the widget's real pointer, the cursor document follows the node
// ids the helper gives it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// A node id's element, from whichever node map the caller keeps.
using NodeLookup = std::function<std::optional<ElementId>(std::int64_t)>;

// The element and each of its ancestors up to the root, nearest first;
// empty when `present` is false.
std::vector<ElementId> element_ancestor_chain(const Document& doc, bool present, ElementId element);

// When the key's element chain is no longer `recorded`, sets the key to 0
// and removes the state from every element of the recorded chain; answers
// whether a state list changed.
bool element_state_chain_clear(Document& doc, const NodeLookup& lookup, const std::vector<ElementId>& recorded,
                               std::int64_t& key, StringId state);

// Moves the state from the key's chain to the new node's chain and stores
// the new id; answers whether a state list changed. With an empty map
// (`map_empty`) only the key moves.
bool element_state_target_set(Document& doc, const NodeLookup& lookup, bool map_empty, std::int64_t& key,
                              std::int64_t node, StringId state);

// A press (0), move (1), release (2) or leave (other kinds) at (x, y):
// the hovered and pressed elements, their :hover and :active chains, the
// container's state notices and cursor. Answers whether a redraw is needed.
bool document_pointer_event(Document& doc, DocumentContainerHandle& handle, int kind, bool keeps_hovering, double x,
                            double y);

// The pointer's states set again after the document was built or refilled
// from markup: `hover` becomes the hover target with :hover along its chain
// (and :active while `pressed`), every other element loses both, `active`
// becomes the active target, and a changed document is restyled. Answers
// whether a state list changed.
bool document_restore_pointer_states(Document& doc, DocumentContainerHandle& handle, std::optional<ElementId> hover,
                                     bool pressed, std::optional<ElementId> active);

}  // namespace folia
