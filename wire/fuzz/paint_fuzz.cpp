// Fuzzes the client's reading of paint messages and the encoders behind them.
// The input is a list of messages, each after a 2-byte little-endian length.
// Each is read as a paint message against the unit blocks of the messages
// read before it (a message that is not one is read as a bare unit block).
// Whatever reads is encoded again and read back: the encoding of decoded
// units must read, encode to the same bytes, keep the frame state, number
// and rectangles, and a delta from the previous paint must rebuild it. Every
// encoded paint must hold only finite numbers, and under small caps the units
// that cannot fit are left out while the rest still make a paint that reads.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/fuzz/frame_check.h"
#include "wire/le.h"
#include "wire/paint.h"
#include "wire/paint_diff.h"
#include "wire/paint_read.h"

namespace {

// Caps past anything a fuzz input can hold, so only the data decides.
constexpr wire::CapList kCaps = [] {
  wire::CapList caps{};
  for (std::uint64_t& cap : caps) cap = 0xFFFFFFFFu;
  return caps;
}();

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "paint fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

std::string encode_block(const std::vector<wire::PaintUnit>& units) {
  std::string out;
  const wire::MessageWriter w{&out, 0, kCaps[wire::kCapPaintBytes]};
  if (!wire::encode_unit_block(w, kCaps, units, nullptr, 0)) fail("decoded units do not encode");
  return out;
}

// The units of a block that read, encoded again: the result reads and is its
// own encoding.
std::string round_trip(const std::vector<wire::PaintUnit>& units) {
  const std::string once = encode_block(units);
  std::string error;
  const std::optional<std::vector<wire::PaintUnit>> again = wire::read_unit_block(once, error);
  if (!again) fail("an encoded block does not read:", error);
  if (encode_block(*again) != once) fail("a block encodes differently after one round");
  return once;
}

struct Previous {
  std::string block;  // the region of the paint as encoded again
  wire::PaintBase base;
  bool has_base = false;
};

void replay(const wire::PaintMessage& read, const std::vector<wire::PaintUnit>& units, Previous& previous) {
  wire::PaintOutput paint;
  paint.number = read.number;
  paint.units = units;
  paint.rects = read.rects;
  paint.frame_state = read.frame_state;
  std::string full;
  wire::UnitRegion region;
  if (!wire::encode_full_paint_for_delta(paint, kCaps, full, 0xFFFFFFFFu, region)) fail("a read paint does not encode");
  wire::fuzz::check_paint_frame(full, nullptr, kCaps);
  // Small caps: what cannot fit is left out, the rest still reads.
  wire::CapList small = kCaps;
  small[wire::kCapUnits] = 3;
  small[wire::kCapPairs] = 2;
  small[wire::kCapOwnBytes] = 8;
  // Room for the fixed fields, the unit block's header, the rectangles and 160 bytes of units.
  const std::uint64_t rects = read.rects ? 4 + 16 * std::uint64_t{read.rects->size()} : 0;
  small[wire::kCapPaintBytes] = 38 + 6 + 4 + 3 + rects + 160;
  std::string cut;
  std::uint64_t left_out = 0;
  if (!wire::encode_full_paint(paint, small, cut, &left_out)) fail("a paint with units left out does not encode");
  wire::fuzz::check_paint_frame(cut, nullptr, small);
  std::string error;
  const std::optional<wire::PaintMessage> back = wire::read_paint_message(full, nullptr, error);
  if (!back) fail("an encoded paint does not read:", error);
  if (back->number != read.number || !(back->frame_state == read.frame_state) || back->rects != read.rects ||
      !back->has_units)
    fail("an encoded paint reads back different");
  if (back->block != round_trip(units)) fail("a paint's block differs from its units' encoding");
  if (region.start > full.size() || region.length > full.size() - region.start) fail("a unit region out of its message");
  const std::string_view region_bytes = std::string_view(full).substr(region.start, region.length);
  if (region_bytes != back->block) fail("the unit region is not the unit block");
  if (region.boundaries.empty()) {
    previous.has_base = false;
    return;
  }
  const std::vector<std::uint32_t> bounds = wire::diff_boundaries(region.boundaries);
  const std::vector<std::uint64_t> hashes = wire::unit_hashes(region_bytes, bounds);
  if (previous.has_base) {
    const std::vector<wire::PaintRun> runs = wire::diff_paint_units(previous.base, region_bytes, bounds, hashes);
    if (!runs.empty()) {
      const wire::PaintDelta delta{read.number, read.frame_state, previous.base.number, runs, &read.rects};
      std::string d;
      if (!wire::encode_paint_delta(delta, kCaps, d)) fail("a delta does not encode");
      {
        const std::string& block = previous.block;
        const std::uint64_t number = previous.base.number;
        wire::fuzz::check_paint_frame(d, [&](std::uint64_t n) { return n == number ? &block : nullptr; }, kCaps);
      }
      const std::string& base_block = previous.block;
      const std::uint64_t base_number = previous.base.number;
      const wire::PaintBlockLookup lookup = [&](std::uint64_t n) { return n == base_number ? &base_block : nullptr; };
      const std::optional<wire::PaintMessage> rebuilt = wire::read_paint_message(d, lookup, error);
      if (!rebuilt) fail("an encoded delta does not read:", error);
      if (rebuilt->block != region_bytes || rebuilt->rects != read.rects) fail("a delta rebuilds a different paint");
    }
  }
  previous.base = wire::build_paint_base(region_bytes, bounds, hashes, read.number);
  previous.block = std::string(region_bytes);
  previous.has_base = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The blocks of the messages read so far, by paint number (a few kept).
  std::map<std::uint64_t, std::string> blocks;
  Previous previous;
  std::size_t at = 0;
  while (at + 2 <= input.size()) {
    std::size_t n = wire::get_u8(input, at) | std::size_t{wire::get_u8(input, at + 1)} << 8;
    at += 2;
    n = std::min(n, input.size() - at);
    const std::string_view m = input.substr(at, n);
    at += n;
    std::string error;
    const wire::PaintBlockLookup lookup = [&](std::uint64_t number) -> const std::string* {
      const auto it = blocks.find(number);
      return it == blocks.end() ? nullptr : &it->second;
    };
    const std::optional<wire::PaintMessage> paint = wire::read_paint_message(m, lookup, error);
    if (!paint) {
      if (error.empty()) fail("a refused message without an error");
      if (const std::optional<std::vector<wire::PaintUnit>> units = wire::read_unit_block(m, error)) round_trip(*units);
      continue;
    }
    if (blocks.size() >= 8) blocks.erase(blocks.begin());
    blocks[paint->number] = paint->block;
    if (!paint->has_units) continue;
    const std::optional<std::vector<wire::PaintUnit>> units = wire::read_unit_block(paint->block, error);
    if (units) replay(*paint, *units, previous);
  }
  return 0;
}
