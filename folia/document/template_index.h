// The template index of a document: its HTML source cut into literal pieces
// and holes, in source order, with the holes of each parse node.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// Rebuilds the index from the document's parse tree. The index stays not
// ready when the tree has a hole it cannot place in the source or two holes
// overlap.
void document_build_template_index(Document& doc);
// Empties the index (it is not ready then), as before the source changes:
// the holes' texts are views of it.
void document_drop_template_index(Document& doc);

// The names that follow a "[" in the source: after each "[", the longest run
// of ASCII letters, digits, "-", ":" and "_" (empty runs are skipped).
std::set<std::string> template_selector_names(std::string_view html);

}  // namespace folia
