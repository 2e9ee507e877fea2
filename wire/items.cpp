#include "wire/items.h"

#include "wire/le.h"
#include "wire/shared_table.h"
#include "wire/text_run.h"

namespace wire {
namespace {

struct ItemWriter {
  const MessageWriter& w;
  const CapList& caps;
  SharedTable groups;
  SharedTable strings;

  // A text run, checked against the room first since the run encoder has none.
  bool text_run(const std::string& text, const std::vector<std::uint32_t>& values) {
    const std::uint64_t n = 8 + std::uint64_t{text.size()} + 4 * std::uint64_t{values.size()};
    return w.fits(n) && encode_text_run(*w.out, text, values, caps[kCapRunText], caps[kCapRunValues]);
  }

  bool style_block(const BatchItem& it) {
    std::string& o = *w.out;
    put_u8(o, it.style_byte);
    const std::size_t sub = o.size();
    put_u8(o, 0);
    std::uint8_t p = 0;
    const auto& f = it.style_four;
    if (f[0] != 0 || f[1] != 0 || f[2] != 0 || f[3] != 255) {
      p |= 1;
      for (std::uint8_t b : f) put_u8(o, b);
    }
    if (any_nonzero(it.style_six)) {
      p |= 2;
      put_values(o, it.style_six);
    }
    if (!it.style_pairs.empty()) {
      p |= 4;
      if (!encode_pair_list(o, it.style_pairs, caps[kCapPairs])) return false;
    }
    o[sub] = static_cast<char>(p);
    return true;
  }

  bool item(const BatchItem& it) {
    std::string& o = *w.out;
    put_u8(o, it.kind);
    const std::size_t word = o.size();
    put_u64(o, 0);
    std::uint64_t p = 0;
    auto bit = [&p](unsigned b) { p |= std::uint64_t{1} << b; };
    auto put_float = [&](float v, float def, unsigned b) {
      if (same_bits(v, def)) return;
      bit(b);
      put_f32(o, v);
    };
    if (!it.text.empty() || !it.values.empty()) {
      bit(0);
      if (!text_run(it.text, it.values)) return false;
    }
    if (it.flag1) bit(1);
    const auto& f = it.style_four;
    if (it.style_byte != 0 || f[0] != 0 || f[1] != 0 || f[2] != 0 || f[3] != 255 || any_nonzero(it.style_six) ||
        !it.style_pairs.empty()) {
      bit(2);
      if (!style_block(it)) return false;
    }
    if (!same_bits(it.transform, kIdentityTransform)) {
      bit(3);
      for (float v : it.transform) put_f32(o, v);
    }
    put_float(it.float4, 1.0f, 4);
    put_nonzero_values(o, std::array<std::uint32_t, 2>{it.value5, it.value6}, p, 5);
    put_float(it.float7, 10.0f, 7);
    if (!it.list8.empty()) {
      bit(8);
      if (!encode_value_list(o, it.list8, caps[kCapRunValues])) return false;
    }
    put_nonzero_values(o, std::array<std::uint32_t, 1>{it.value9}, p, 9);
    put_float(it.float10, 1.0f, 10);
    if (it.byte11 != 0) {
      bit(11);
      put_u8(o, it.byte11);
    }
    put_nonzero_values(o, it.values12, p, 12);
    if (it.run_group) {
      bit(16);
      if (groups.put_reference(o, it.run_group.get())) {
        const auto& entries = it.run_group->entries;
        if (!count_fits(entries.size(), caps[kCapRunGroup])) return false;
        put_u32(o, static_cast<std::uint32_t>(entries.size()));
        for (const RunGroupEntry& e : entries) {
          if (!text_run(e.text, e.values)) return false;
          put_u8(o, e.byte);
          if (!w.fits(0)) return false;
        }
      }
    }
    put_nonzero_values(o, std::array<std::uint32_t, 1>{it.value17}, p, 17);
    if (!it.bytes.empty()) {
      bit(18);
      if (!encode_text_field(w, it.bytes, caps[kCapOwnBytes])) return false;
    }
    put_nonzero_values(o, std::array<std::uint32_t, 2>{it.value19, it.value20}, p, 19);
    put_float(it.float21, 1.0f, 21);
    put_nonzero_values(o, std::array<std::uint32_t, 1>{it.value22}, p, 22);
    if (it.flag23) bit(23);
    put_nonzero_values(o, it.values24, p, 24);
    put_float(it.float28, -1.0f, 28);
    put_float(it.float29, -1.0f, 29);
    put_nonzero_values(o, it.values30, p, 30);
    if (!it.flag34) bit(34);
    if (it.shared_bytes) {
      bit(35);
      if (strings.put_reference(o, it.shared_bytes.get()) &&
          !encode_text_field(w, it.shared_bytes->bytes, caps[kCapSharedBytes]))
        return false;
    }
    put_nonzero_values(o, std::array<std::uint32_t, 2>{it.value36, it.value37}, p, 36);
    patch_u64(o, word, p);
    return w.fits(0);
  }
};

}  // namespace

bool encode_item_batch(std::string& out, const std::array<std::uint32_t, 3>& header,
                       const std::vector<BatchItem>& items, const CapList& caps) {
  const MessageWriter w{&out, out.size(), caps[kCapMaxMessageBytes]};
  auto fail = [&] {
    w.roll_back();
    return false;
  };
  if (!count_fits(items.size(), caps[kCapItems])) return false;
  put_u8(out, kItemBatch);
  put_u8(out, kLinkVersion);
  put_values(out, header);
  const std::size_t length = out.size();
  put_u32(out, 0);
  put_u8(out, 3);
  put_u8(out, 1);
  put_u32(out, static_cast<std::uint32_t>(items.size()));
  ItemWriter writer{w, caps, {}, {}};
  for (const BatchItem& it : items)
    if (!writer.item(it)) return fail();
  const std::uint64_t block = out.size() - length - 4;
  if (block > 0xFFFFFFFFu || !w.fits(0)) return fail();
  patch_u32(out, length, static_cast<std::uint32_t>(block));
  return true;
}

}  // namespace wire
