// The element tree of an HTML text as readable lines, for folia-doc-dump and
// the tests.
#pragma once

#include <string>
#include <string_view>

#include "folia/document/document.h"
#include "folia/testing/recording_container.h"

namespace folia::testing {

// Parses `html` and builds the unstyled tree: quirks from the parse, the
// element tree from the root element (node map recorded, text split by the
// container), element_init on the root, then the pending pass. With a sheet
// text, the sheet is parsed into master_sheet (origin 0), sorted by
// specificity then order, and applied from the root (which gets :root
// first) before element_init; its media lists are evaluated against the
// document's media.
void build_tree_document(Document& doc, DocumentContainerHandle& ctx, std::string_view html,
                         const std::string* sheet = nullptr);
// Sorts a sheet's rules by specificity, then order (stable).
void sort_sheet_rules(StyleSheet& sheet);

struct DumpOptions {
  bool calls = false;     // "# call" lines
  bool pending = false;   // "?" lines: queued declarations
  bool declared = false;  // "|" lines: declared values
  bool state = false;     // "@" lines: content state, pseudo classes, counters, flags
  bool stats = false;     // the closing "# stats" line
  bool matched = false;   // ">" lines: matched rules with their applied flags
  bool templ = false;     // "# template" and "# hole" lines after the tree
  bool computed = false;  // "=" lines: every computed field of each tag element
  bool layout = false;    // "^" lines: element boxes and scroll states of a laid-out document
};

std::string dump_document(const Document& doc, StringIdTable& names, const RecordingContainer& container,
                          const DumpOptions& options);

}  // namespace folia::testing
