#include "document/paint_item.h"

namespace document {

PaintItem clone_paint_item(const PaintItem& item) {
  PaintItem copy = item;  // the buffers are allocated at their used length
  return copy;
}

DisplayList clone_paint_items(std::span<const PaintItem> items) {
  DisplayList out;
  out.reserve(items.size());
  for (const PaintItem& item : items) out.push_back(clone_paint_item(item));
  return out;
}

}  // namespace document
