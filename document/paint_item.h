// Copies of display-list records: new text and point buffers, the shared
// path and filter list counted up.
#pragma once

#include <span>

#include "folia/paint/paint_records.h"

namespace document {

using folia::Affine;
using folia::DisplayList;
using folia::PaintItem;
using folia::PaintKind;

PaintItem clone_paint_item(const PaintItem& item);
DisplayList clone_paint_items(std::span<const PaintItem> items);

}  // namespace document
