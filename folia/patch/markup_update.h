// New markup for a document built from markup, applied in place: as hole
// values through the template when only they changed, else through a diff
// of the parse trees; false when neither may run and the caller rebuilds.
#pragma once

#include <string_view>

#include "cstd/shared_text.h"
#include "folia/document/document.h"

namespace folia {

// The caller holds an UpdateScope around the call and clears `changed`.
// True: the document now shows the markup (`changed` set when anything was
// updated, and then a layout is due unless no_layout_needed is set). False:
// nothing was changed that the caller must undo; it rebuilds the document.
bool update_document_markup(Document& doc, DocumentContainerHandle& ctx, const cstd::SharedText& markup, bool& changed);

}  // namespace folia
