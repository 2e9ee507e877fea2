// Fuzzes the item batch reader and the batch senders' encoder. The input is
// read as one 0x47 message; when it reads, its items are sent again as the
// renderer end sends them, once under caps past anything the input holds and
// once under small caps that split the list over several batches and leave out
// what fits none: every batch must read back whole, hold only finite numbers
// and bring every finite item, in order.
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/fuzz/frame_check.h"
#include "wire/items.h"

namespace {

constexpr wire::CapList kCaps = [] {
  wire::CapList caps{};
  for (std::uint64_t& cap : caps) cap = 0xFFFFFFFFu;
  return caps;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<wire::ItemBatch> batch = wire::read_item_batch(input, error);
  if (!batch) {
    if (error.empty()) wire::fuzz::frame_failure("a refused batch without an error");
    return 0;
  }
  wire::fuzz::check_item_frames(batch->header, batch->items, kCaps);
  wire::CapList small = kCaps;
  small[wire::kCapItems] = 2;
  small[wire::kCapRunText] = 16;
  small[wire::kCapRunValues] = 4;
  small[wire::kCapPairs] = 2;
  small[wire::kCapOwnBytes] = 24;
  small[wire::kCapMaxMessageBytes] = 160;
  wire::fuzz::check_item_frames(batch->header, batch->items, small);
  return 0;
}
