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
// container), element_init on the root, then the pending pass.
void build_tree_document(Document& doc, DocumentContainerHandle& ctx, std::string_view html);

struct DumpOptions {
  bool calls = false;     // "# call" lines
  bool pending = false;   // "?" lines: queued declarations
  bool declared = false;  // "|" lines: declared values
  bool state = false;     // "@" lines: content state, pseudo classes, counters, flags
  bool stats = false;     // the closing "# stats" line
};

std::string dump_document(const Document& doc, StringIdTable& names, const RecordingContainer& container,
                          const DumpOptions& options);

}  // namespace folia::testing
