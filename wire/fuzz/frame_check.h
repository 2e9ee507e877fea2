// The check of the fuzz targets whose output reaches the renderer link: every
// message the link's encoders write reads back whole and holds only finite
// numbers. A broken check prints what broke and aborts. Fuzz builds only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "wire/items.h"
#include "wire/paint.h"
#include "wire/paint_read.h"

namespace wire::fuzz {

[[noreturn]] inline void frame_failure(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "renderer link frame: %s %s\n", what, detail.c_str());
  std::abort();
}

// Encodes the items as the renderer end sends them, in as many batches as the
// caps need, and checks each batch; every finite item must arrive, in order,
// unless it fits no message alone.
inline void check_item_frames(const std::array<std::uint32_t, 3>& header, std::span<const BatchItem> items,
                              const CapList& caps) {
  std::size_t finite = 0;
  for (const BatchItem& it : items) finite += batch_item_finite(it);
  std::size_t at = 0, arrived = 0, left_out = 0;
  while (at < items.size()) {
    std::string m;
    const ItemBatchPart part = encode_item_batch_part(m, header, items, at, caps);
    if (part.next == at) {
      ++left_out;
      ++at;
      continue;
    }
    if (part.next < at || part.next > items.size()) frame_failure("an item batch part out of its list");
    at = part.next;
    if (part.written == 0) {
      if (!m.empty()) frame_failure("an empty item batch part wrote bytes");
      continue;
    }
    if (m.size() > caps[kCapMaxMessageBytes]) frame_failure("an item batch past the message cap");
    std::string error;
    const std::optional<ItemBatch> batch = read_item_batch(m, error);
    if (!batch) frame_failure("an encoded item batch does not read:", error);
    if (batch->header != header || batch->items.size() != part.written) frame_failure("an item batch reads back different");
    for (const BatchItem& it : batch->items)
      if (!batch_item_finite(it)) frame_failure("an item batch holds a number that is not finite");
    arrived += part.written;
  }
  if (arrived + left_out != finite) frame_failure("items lost between the batches");
}

// A 0x40 or 0x49 message as the client reads it: it must read whole and every
// unit's numbers must be finite. (The frame state is copied from the renderer
// as it is; its next-wake delay is +infinity for none.)
inline void check_paint_frame(std::string_view m, const PaintBlockLookup& base, const CapList& caps) {
  if (m.size() > caps[kCapMaxMessageBytes] || m.size() > caps[kCapPaintBytes]) frame_failure("a paint past its caps");
  std::string error;
  const std::optional<PaintMessage> paint = read_paint_message(m, base, error);
  if (!paint) frame_failure("an encoded paint does not read:", error);
  if (!paint->has_units) return;
  const std::optional<std::vector<PaintUnit>> units = read_unit_block(paint->block, error);
  if (!units) frame_failure("an encoded unit block does not read:", error);
  for (const PaintUnit& u : *units)
    if (!paint_unit_finite(u)) frame_failure("a paint holds a number that is not finite");
}

}  // namespace wire::fuzz
