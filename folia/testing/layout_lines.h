// The layout oracle's lines: per element of the walk its border box, the
// first-line fragments of an inline box, the boxes of its own words, or
// that it has no box, in document coordinates, keyed by `layout_element_keys`.
#pragma once

#include <map>
#include <string>

#include "folia/document/document.h"

namespace folia::testing {

// The key of each element for the layout lines: its path of "tag:index"
// steps from the root, then "#id" when it has an id. Only the element's
// own id is written, so a box keeps its key whatever ids its ancestors
// carry.
std::map<ElementId, std::string> layout_element_keys(const Document& doc, const StringIdTable& names);

// "# viewport WxH", then the lines of every element reached from the root.
std::string layout_lines(const Document& doc, StringIdTable& names, const DocumentContainer& container,
                         float viewport_width, float viewport_height);

// The line boxes of every block with inline content: "KEY line I top T left
// L right R height H descent D" per line, "KEY mark X Y W H" per ellipsis
// mark, and "KEY visible wordN B" per text cut by the ellipsis, keyed by
// the text's parent as the word boxes are.
void inline_context_lines(const Document& doc, const StringIdTable& names, std::string& out);
// "KEY grid cols P0 P1 ... rows Q0 Q1 ..." per recorded grid layout.
void grid_record_lines(const Document& doc, const StringIdTable& names, std::string& out);

}  // namespace folia::testing
