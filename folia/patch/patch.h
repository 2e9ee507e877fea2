// Patches: new values for holes of a document's template, refilled in place
// in the live element tree. A patch is checked whole first; only when every
// entry can be applied in place does it change the document.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "folia/document/document.h"

namespace folia {

// One hole's new value: the attribute value without its quotes, or the text.
struct PatchEntry {
  std::uint64_t key = 0;  // index into template_holes
  std::string text;
};

// Outcomes of apply_patch: applied (also when nothing changed); unsuitable
// (take the slower update path); rebuild the document.
inline constexpr std::int32_t kPatchApplied = 1, kPatchUnsuitable = -1, kPatchRebuild = -2;

// Applies the entries (ascending keys) inside an UpdateScope the caller
// holds; `changed` (cleared by the caller) is set once an entry is
// accepted. The caller runs patch_finish afterwards in every case and lays
// the document out again after a change unless no_layout_needed is set.
std::int32_t apply_patch(Document& doc, DocumentContainerHandle& ctx, std::span<const PatchEntry> entries,
                         bool& changed);

// Whether the element may take a new value of the attribute (a lower-case
// name) without a restyle: no selector of the document's sheets tests it,
// the element has no ::before or ::after part (whose content may read it)
// and the document holds no SVG.
bool attribute_change_is_unread(Document& doc, StringIdTable& names, ElementId id, std::string_view name);

// Records where every render item is (absolute position and size) before a
// patch, and marks the snapshot as describing the layout.
void render_box_snapshot(Document& doc);

// Gives back the generated-content budget of the elements no longer
// reachable from the document, and counts them.
void patch_finish(Document& doc);

}  // namespace folia
