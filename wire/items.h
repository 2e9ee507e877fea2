// The item batch message 0x47.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/message.h"
#include "wire/paint.h"

namespace wire {

// One entry of a shared run group: a text run and a byte of its own.
struct RunGroupEntry {
  std::string text;
  std::vector<std::uint32_t> values;
  std::uint8_t byte = 0;
};

// A run group that items share by identity; at most cap 6 entries.
struct RunGroup {
  std::vector<RunGroupEntry> entries;
};

// A byte string that items share by identity; at most cap 8 bytes.
struct SharedBytes {
  std::string bytes;
};

// One item of a batch; fields named by their presence bit, each written only
// when it differs from its default.
struct BatchItem {
  std::uint8_t kind = 0;
  std::string text;                           // bit 0 with values: a text run
  std::vector<std::uint32_t> values;
  bool flag1 = false;                         // bit 1
  // bit 2, the style block: a byte and three sub-parts
  std::uint8_t style_byte = 0;
  std::array<std::uint8_t, 4> style_four = {0, 0, 0, 255};  // sub-bit 0
  std::array<std::uint32_t, 6> style_six{};                 // sub-bit 1
  std::vector<U32Pair> style_pairs;                         // sub-bit 2
  std::array<float, 6> transform = kIdentityTransform;      // bit 3
  float float4 = 1.0f;                        // bit 4
  std::uint32_t value5 = 0;                   // bit 5
  std::uint32_t value6 = 0;                   // bit 6
  float float7 = 10.0f;                       // bit 7
  std::vector<std::uint32_t> list8;           // bit 8
  std::uint32_t value9 = 0;                   // bit 9
  float float10 = 1.0f;                       // bit 10
  std::uint8_t byte11 = 0;                    // bit 11
  std::array<std::uint32_t, 4> values12{};    // bits 12 to 15
  std::shared_ptr<const RunGroup> run_group;  // bit 16
  std::uint32_t value17 = 0;                  // bit 17
  std::string bytes;                          // bit 18, at most cap 7 bytes
  std::uint32_t value19 = 0;                  // bit 19
  std::uint32_t value20 = 0;                  // bit 20
  float float21 = 1.0f;                       // bit 21
  std::uint32_t value22 = 0;                  // bit 22
  bool flag23 = false;                        // bit 23
  std::array<std::uint32_t, 4> values24{};    // bits 24 to 27
  float float28 = -1.0f;                      // bit 28
  float float29 = -1.0f;                      // bit 29
  std::array<std::uint32_t, 4> values30{};    // bits 30 to 33
  bool flag34 = false;                        // bit 34 is written when this flag is clear
  std::shared_ptr<const SharedBytes> shared_bytes;  // bit 35
  std::uint32_t value36 = 0;                  // bit 36
  std::uint32_t value37 = 0;                  // bit 37
};

// Whether two items write the same bytes: every field alike, floats by bit
// pattern, shared run groups and byte strings by identity.
bool same_batch_item(const BatchItem& a, const BatchItem& b);

// Whether every number the item carries is finite: its float fields, the
// fields that carry float bits (paint geometry and stop offsets, dash list and
// offset, shadow, text position and offset, image rectangles) and the points of
// its path and of its clip's paths.
bool batch_item_finite(const BatchItem& item);

// Appends a whole 0x47 message: the three header values, the batch block
// length and the batch block (3, 1, the item count, each item), within the caps
// (the whole message at most cap 10). Items holding a number that is not
// finite are left out. Nothing is appended on failure.
bool encode_item_batch(std::string& out, const std::array<std::uint32_t, 3>& header,
                       const std::vector<BatchItem>& items, const CapList& caps);

// One 0x47 message of a list too long for one: the index after the last item
// it took (items left out as not finite count as taken) and how many it holds.
struct ItemBatchPart {
  std::size_t next = 0;
  std::uint32_t written = 0;
};

// Appends a 0x47 message with as many of the items from `first` on, in order,
// as the caps allow. Nothing is appended when no item was written: then next is
// `first` when the item there cannot fit a message even alone.
ItemBatchPart encode_item_batch_part(std::string& out, const std::array<std::uint32_t, 3>& header,
                                     std::span<const BatchItem> items, std::size_t first, const CapList& caps);
// The same over `count` items that `item_at` gives one at a time (a list held
// in a compact form of its own); the item given is read before the next call.
using BatchItemAt = std::function<const BatchItem&(std::size_t)>;
ItemBatchPart encode_item_batch_part(std::string& out, const std::array<std::uint32_t, 3>& header, std::size_t count,
                                     const BatchItemAt& item_at, std::size_t first, const CapList& caps);

// A 0x47 message as the client reads it: the three header values and the items,
// shared run groups and byte strings coming back shared.
struct ItemBatch {
  std::array<std::uint32_t, 3> header{};
  std::vector<BatchItem> items;
};
// None, with the reason, when the message does not read whole.
std::optional<ItemBatch> read_item_batch(std::string_view message, std::string& error);

}  // namespace wire
