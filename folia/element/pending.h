// The pending-declaration pass: parses every entry queued since the last
// pass into its element's declarations, and gives elements created after the
// first styling (`needs_style`) their styling from the document's sheets.
#pragma once

#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

// Visits the elements the arena holds when the pass starts, in id order;
// elements appended meanwhile wait for the next pass.
void apply_pending_declarations(Document& doc, DocumentContainerHandle& ctx);
// Parses one queued declaration into the element's declarations (offered to
// the container's filter first when the entry asks for it).
void pending_declaration_parse(Document& doc, DocumentContainerHandle& ctx, ElementId id, PendingDeclaration entry);

}  // namespace folia
