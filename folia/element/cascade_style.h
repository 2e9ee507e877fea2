// An element's computed style: the style attribute, the cascade and the
// value computation, skipped through the document's style-sharing cache for
// elements whose style can only depend on their parent and matched rules.
#pragma once

#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// Computes the style of `id` (a tag element or the root) into its `computed`.
void element_cascade_style(Document& doc, DocumentContainerHandle& handle, ElementId id);

// Whether any sheet rule may select by id. Without `scan` the answer is
// true; with it, the sheets are scanned once per document.
bool document_rules_use_ids(Document& doc, StringIdTable& names, bool scan);

// The cached entry under `key`, or null.
const StyleShareEntry* style_cache_lookup(const StyleShareCache& cache, std::string_view key);

// The sharing key of `id`, in bytes: the parent's style serial (eight), then
// per matched rule either one four-byte word, top bit clear, holding the
// origin (below 8), the order (below 2^27) and whether it applied (bit 0),
// or, for larger values, a word with the top bit set and the applied bit
// followed by the full origin/order key (eight). Each rule's bytes are read
// back without knowing their length, so two keys are equal exactly when the
// parent serials and the lists of (applied, origin, order) are.
std::string style_cache_key(const Document& doc, ElementId id);
// The same key written over `key` (whose storage is reused).
void style_cache_key_into(const Document& doc, ElementId id, std::string& key);

}  // namespace folia
