// Prints a parse tree in the html5lib tree-construction "#document" format:
// one line per node, "| " followed by two spaces per level.
#pragma once

#include <cstddef>
#include <string>

#include "folia/tansy/html_parse.h"

namespace folia::tansy {

// The whole document, the DOCTYPE line included; `text` is the parsed input.
// With `merge_text`, adjacent text siblings print as one text node.
std::string dump_document(const HtmlParseOutput& out, const char* text, std::size_t length, bool merge_text = false);

}  // namespace folia::tansy
