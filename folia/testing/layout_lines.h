// The layout oracle's lines: per element of the walk its border box, the
// first-line fragments of an inline box, the boxes of its own words, or
// that it has no box, in document coordinates, keyed as the style lines.
#pragma once

#include <string>

#include "folia/document/document.h"

namespace folia::testing {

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
