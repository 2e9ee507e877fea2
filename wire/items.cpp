/*
 * Turns lists of BatchItem into 0x47 messages and reads such messages back. Writing goes item by
 * item: encode_item_batch_part passes over items with non-finite numbers, makes room, lets
 * ItemWriter append the item, and cuts the output and both shared tables back when the item does
 * not fit. ItemWriter::item and read_item are two halves of one layout, a kind byte, a 64-bit
 * presence word and then the present fields in rising bit order, so a change to one needs the same
 * change in the other. Shared records are numbered per message, in the order their contents first
 * appear.
 */
#include "wire/items.h"

#include <algorithm>
#include <bit>

#include "wire/canvas_path.h"
#include "wire/finite.h"
#include "wire/le.h"
#include "wire/shared_table.h"
#include "wire/text_run.h"

namespace wire {
namespace {

// Writes the items of one message. The two tables must live exactly as long as that message, since
// a reference counts the records already in it. A false return may leave half an item in the
// output; the caller cuts it off.
struct ItemWriter {
  const MessageWriter& w;
  const CapList& caps;
  SharedTable groups;
  SharedTable strings;

  // A text run, checked against the room first since the run encoder has none.
  bool text_run(const std::string& text, const std::vector<std::uint32_t>& values) {
    // The 8 is the text length and the value count, 4 bytes each: 5 bytes of text with 3 values
    // need 8 + 5 + 12 = 25. The sum is widened to 64 bits so that large sizes do not wrap.
    const std::uint64_t n = 8 + std::uint64_t{text.size()} + 4 * std::uint64_t{values.size()};
    return w.fits(n) && encode_text_run(*w.out, text, values, caps[kCapRunText], caps[kCapRunValues]);
  }

  bool style_block(const BatchItem& it) {
    std::string& o = *w.out;
    put_u8(o, it.style_byte);
    const std::size_t sub = o.size();
    // Holds the place of the sub-part byte, which is known only once the parts are written. With
    // style_four as the one part that differs, the block is 6 bytes: style_byte, 1 and the four
    // bytes.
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

  // Appends the fields while collecting their bits in p, then patches p into the word reserved up
  // front. Nothing but the bit order tells the reader which field comes next, so the blocks below
  // cannot be reordered.
  bool item(const BatchItem& it) {
    std::string& o = *w.out;
    put_u8(o, it.kind);
    const std::size_t word = o.size();
    put_u64(o, 0);
    std::uint64_t p = 0;
    auto bit = [&p](unsigned b) { p |= std::uint64_t{1} << b; };
    auto put_float = [&](float v, float def, unsigned b) {
      // The test is on the bit pattern, so a value is dropped only when the reader's default
      // restores it exactly.
      if (same_bits(v, def)) return;
      bit(b);
      put_f32(o, v);
    };
    // Text and values share one bit, so either being non-empty writes both, the other with a zero
    // count.
    if (!it.text.empty() || !it.values.empty()) {
      bit(0);
      if (!text_run(it.text, it.values)) return false;
    }
    if (it.flag1) bit(1);
    const auto& f = it.style_four;
    // Must name every part style_block can write, with the same defaults; a part missing here
    // would be lost when it alone is set.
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
    // Each value has its own bit, counted from the last argument: value5 = 0 and value6 = 2 set
    // only bit 6 and write one 4-byte value.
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
      // True means the group is new to this message and its contents must follow; otherwise the
      // number just written is enough. The table goes by pointer, so equal groups held in two
      // objects are both written out.
      if (groups.put_reference(o, it.run_group.get())) {
        const auto& entries = it.run_group->entries;
        if (!count_fits(entries.size(), caps[kCapRunGroup])) return false;
        put_u32(o, static_cast<std::uint32_t>(entries.size()));
        for (const RunGroupEntry& e : entries) {
          if (!text_run(e.text, e.values)) return false;
          put_u8(o, e.byte);
          // text_run checks room for itself but not for the byte after it; testing per entry also
          // stops a long group soon after the room runs out.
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
    // Inverted: the bit stands for a clear flag. An item with every field at its default therefore
    // has the word 1 << 34 and takes 9 bytes, not an empty word.
    if (!it.flag34) bit(34);
    if (it.shared_bytes) {
      bit(35);
      if (strings.put_reference(o, it.shared_bytes.get()) &&
          !encode_text_field(w, it.shared_bytes->bytes, caps[kCapSharedBytes]))
        return false;
    }
    put_nonzero_values(o, std::array<std::uint32_t, 2>{it.value36, it.value37}, p, 36);
    patch_u64(o, word, p);
    // The fixed-size fields above are appended without a check of their own, so this last test is
    // what holds the item to the message's room.
    return w.fits(0);
  }
};

}  // namespace

bool batch_item_finite(const BatchItem& it) {
  // The integer fields listed here carry float bits. The first of values12 and the first two of
  // values24 are skipped, as are value5, value6, value17, value36 and value37: any bits pass
  // there.
  if (!all_finite_bits(it.style_six) || !all_finite_bits(it.list8) ||
      !all_finite_bits(std::span(it.values12).subspan(1)) || !all_finite_bits(std::span(it.values24).subspan(2)) ||
      !all_finite_bits(it.values30) ||
      !all_finite_bits(std::array{it.value9, it.value19, it.value20, it.value22}) ||
      !all_finite(it.transform) ||
      !all_finite(std::array{it.float4, it.float7, it.float10, it.float21, it.float28, it.float29})) {
    return false;
  }
  // Only the first of each pair is tested as a float; the second may hold any bits.
  for (const U32Pair& stop : it.style_pairs)
    if (!finite_bits(stop.first)) return false;
  if (!canvas_path_finite(it.bytes)) return false;
  // The text of a group's entries is tested as path bytes, like the item's own bytes field; the
  // entries' values are not looked at.
  if (it.run_group) {
    for (const RunGroupEntry& e : it.run_group->entries)
      if (!canvas_path_finite(e.text)) return false;
  }
  return true;
}

bool same_batch_item(const BatchItem& a, const BatchItem& b) {
  // Compares bit patterns, so 0.0 and -0.0 differ while a NaN equals its own copy. The length
  // comes from x alone, so both spans must be equally long.
  auto same_floats = [](std::span<const float> x, std::span<const float> y) {
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!same_bits(x[i], y[i])) return false;
    return true;
  };
  // run_group and shared_bytes compare as pointers: two records with equal contents count as
  // different.
  return a.kind == b.kind && a.text == b.text && a.values == b.values && a.flag1 == b.flag1 &&
         a.style_byte == b.style_byte && a.style_four == b.style_four && a.style_six == b.style_six &&
         a.style_pairs == b.style_pairs && same_floats(a.transform, b.transform) &&
         same_floats(std::array{a.float4, a.float7, a.float10, a.float21, a.float28, a.float29},
                     std::array{b.float4, b.float7, b.float10, b.float21, b.float28, b.float29}) &&
         a.value5 == b.value5 && a.value6 == b.value6 && a.list8 == b.list8 && a.value9 == b.value9 &&
         a.byte11 == b.byte11 && a.values12 == b.values12 && a.run_group == b.run_group && a.value17 == b.value17 &&
         a.bytes == b.bytes && a.value19 == b.value19 && a.value20 == b.value20 && a.value22 == b.value22 &&
         a.flag23 == b.flag23 && a.values24 == b.values24 && a.values30 == b.values30 && a.flag34 == b.flag34 &&
         a.shared_bytes == b.shared_bytes && a.value36 == b.value36 && a.value37 == b.value37;
}

namespace {

// The most bytes an item may take (its fixed fields with room to spare, and
// its lists and strings).
std::uint64_t item_size_bound(const BatchItem& it) {
  // Counts a shared record in full even where a reference would do, since too much room is
  // harmless here. 100 bytes of text with 10 values give 512 + 100 + 40 = 652.
  std::uint64_t n = 512 + it.text.size() + 4 * it.values.size() + 8 * it.style_pairs.size() + 4 * it.list8.size() +
                    it.bytes.size();
  if (it.run_group) {
    for (const RunGroupEntry& e : it.run_group->entries) n += 16 + e.text.size() + 4 * e.values.size();
  }
  if (it.shared_bytes) n += it.shared_bytes->bytes.size();
  return n;
}

// Makes room for n more bytes. A message grows by doubling, and past an eighth
// of its cap straight to the cap (with a little slack), each growth one exact
// allocation, so that a full message is never held twice while it grows.
void make_room(const MessageWriter& w, std::uint64_t n) {
  std::string& o = *w.out;
  if (o.capacity() - o.size() >= n) return;
  // With start 0 and a room of 64512 the limit is 65536. A full 4096-byte buffer then wants 8192,
  // which reaches an eighth of the limit, so it goes straight to 65536.
  const std::uint64_t limit = w.start + w.room + 1024;
  std::uint64_t want = std::max<std::uint64_t>(2 * o.capacity(), o.size() + n);
  // A message past an eighth of its cap takes the whole cap at once.
  if (want >= limit / 8) want = limit;
  // The jump to the limit can land below the bytes already held; this keeps the request past them
  // so the copy below fits.
  want = std::max<std::uint64_t>(want, o.size() + 64);
  if (want <= o.capacity()) return;
  // A fresh string is reserved and swapped in because reserving on the full one may round up by
  // the library's own growth rule.
  std::string grown;
  grown.reserve(static_cast<std::size_t>(want));
  grown.append(o);
  o.swap(grown);
}

}  // namespace

ItemBatchPart encode_item_batch_part(std::string& out, const std::array<std::uint32_t, 3>& header,
                                     std::span<const BatchItem> items, std::size_t first, const CapList& caps) {
  // The lambda's return type must stay spelled out: a deduced one would return a copy, and the
  // reference handed on would dangle.
  return encode_item_batch_part(out, header, items.size(), [&](std::size_t i) -> const BatchItem& { return items[i]; },
                                first, caps);
}

// Writes the 24 bytes up to the item count with zeros for length and count, appends items until
// one is refused or the list ends, then patches both. Bytes already in `out` stay untouched, as
// the room is counted from its size on entry.
ItemBatchPart encode_item_batch_part(std::string& out, const std::array<std::uint32_t, 3>& header, std::size_t count,
                                     const BatchItemAt& item_at, std::size_t first, const CapList& caps) {
  const MessageWriter w{&out, out.size(), caps[kCapMaxMessageBytes]};
  ItemBatchPart part{first, 0};
  put_u8(out, kItemBatch);
  put_u8(out, kLinkVersion);
  put_values(out, header);
  const std::size_t length = out.size();
  put_u32(out, 0);
  put_u8(out, 3);
  put_u8(out, 1);
  const std::size_t count_at = out.size();
  put_u32(out, 0);
  ItemWriter writer{w, caps, {}, {}};
  for (; part.next < count; ++part.next) {
    const BatchItem& it = item_at(part.next);
    // Moves next on without counting the item as written, so a caller resuming at next does not
    // meet it again.
    if (!batch_item_finite(it)) continue;
    // Leaving by break keeps next on the item not taken, which is where the following message
    // starts.
    if (!count_fits(std::uint64_t{part.written} + 1, caps[kCapItems])) break;
    make_room(w, item_size_bound(it));
    const std::size_t before = out.size();
    const std::size_t groups = writer.groups.size();
    const std::size_t strings = writer.strings.size();
    if (!writer.item(it)) {
      // The tables are cut back together with the bytes, so that they list only records whose
      // contents are still in the message.
      out.resize(before);
      writer.groups.truncate(groups);
      writer.strings.truncate(strings);
      break;
    }
    ++part.written;
  }
  // The length covers what follows its own 4 bytes: 3, 1, the count and the items. One 9-byte item
  // gives 6 + 9 = 15 in a message of 33 bytes.
  const std::uint64_t block = out.size() - length - 4;
  // A message without items is taken back, header included. next may still have moved: a
  // non-finite item followed by one too large, from first = 0, gives next 1 and written 0.
  if (part.written == 0 || block > 0xFFFFFFFFu || !w.fits(0)) {
    w.roll_back();
    part.written = 0;
    return part;
  }
  patch_u32(out, length, static_cast<std::uint32_t>(block));
  patch_u32(out, count_at, part.written);
  return part;
}

bool encode_item_batch(std::string& out, const std::array<std::uint32_t, 3>& header,
                       const std::vector<BatchItem>& items, const CapList& caps) {
  // Counts the whole list, so items that would be left out as non-finite also use up the cap.
  if (!count_fits(items.size(), caps[kCapItems])) return false;
  const std::size_t start = out.size();
  const ItemBatchPart part = encode_item_batch_part(out, header, items, 0, caps);
  if (part.next == items.size()) {
    if (part.written == 0) {
      // Nothing to write, or every item left out: a batch of no items.
      put_u8(out, kItemBatch);
      put_u8(out, kLinkVersion);
      put_values(out, header);
      // The 6 is the block without items: 3, 1 and a 4-byte count of zero. No MessageWriter guards
      // these 24 bytes, hence the check against the cap by hand.
      put_u32(out, 6);
      put_u8(out, 3);
      put_u8(out, 1);
      put_u32(out, 0);
      if (out.size() - start > caps[kCapMaxMessageBytes]) {
        out.resize(start);
        return false;
      }
    }
    return true;
  }
  // The part took only some of the items; its message is removed so that the caller gets all or
  // nothing.
  out.resize(start);
  return false;
}

namespace {

// A bounded little-endian reader over one message; the first error sticks.
struct Reader {
  // Keeps a view, so the message must outlive the reader. After an error every read gives zero or
  // empty and moves no further, which lets callers read several fields in a row and test once.
  explicit Reader(std::string_view bytes) : s(bytes) {}
  std::string_view s;
  std::size_t at = 0;
  std::string error;
  bool need(std::uint64_t n, const char* what) {
    if (!error.empty()) return false;
    // `at` never passes the end, so the subtraction cannot wrap; comparing with the rest, not
    // adding to `at`, keeps a huge n from overflowing.
    if (s.size() - at < n) error = std::string("the message ends inside ") + what;
    return error.empty();
  }
  std::uint64_t le(int n, const char* what) {
    if (!need(static_cast<std::size_t>(n), what)) return 0;
    std::uint64_t v = 0;
    // Goes from the highest byte down: 34 12 in hex gives 0x12 first, then 0x1234.
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    at += static_cast<std::size_t>(n);
    return v;
  }
  std::uint32_t u32(const char* what) { return static_cast<std::uint32_t>(le(4, what)); }
  float f32(const char* what) { return std::bit_cast<float>(u32(what)); }
  std::string text(const char* what) {
    const std::uint32_t n = u32(what);
    if (!need(n, what)) return {};
    at += n;
    return std::string(s.substr(at - n, n));
  }
  std::vector<std::uint32_t> values(const char* what) {
    const std::uint32_t n = u32(what);
    std::vector<std::uint32_t> out;
    // Checks all the values before storing the first, so a huge count in a short message fails
    // without allocating. The product is 64-bit: in 32 bits a count of 0x40000001 would wrap to 4.
    if (!need(4ull * n, what)) return out;
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(u32(what));
    return out;
  }
};

// A shared record: its number in the table (from 1), or 0 and the record inline,
// which then joins the table.
template <typename T, typename ReadInline>
std::shared_ptr<const T> shared(Reader& r, const char* what, std::vector<std::shared_ptr<const T>>& table,
                                ReadInline read_inline) {
  const std::uint32_t ref = r.u32(what);
  // A failed read returns 0, which would otherwise pass for an inline record.
  if (!r.error.empty()) return nullptr;
  if (ref == 0) {
    auto record = std::make_shared<T>();
    read_inline(*record);
    table.push_back(record);
    return record;
  }
  // After two inline records, 2 gives the second one and 3 is refused: a reference can only point
  // back.
  if (ref <= table.size()) return table[ref - 1];
  r.error = std::string("a reference to ") + what + " " + std::to_string(ref) + " of " + std::to_string(table.size());
  return nullptr;
}

// Fills a fresh BatchItem in rising bit order. Absent fields keep their initial values, so those
// initial values are part of the format and must match the defaults the writer leaves out. Numbers
// are taken as they come, finite or not.
bool read_item(Reader& r, BatchItem& it, std::vector<std::shared_ptr<const RunGroup>>& groups,
               std::vector<std::shared_ptr<const SharedBytes>>& strings) {
  it.kind = static_cast<std::uint8_t>(r.le(1, "an item"));
  const std::uint64_t p = r.le(8, "an item's presence word");
  auto has = [p](unsigned b) { return (p >> b & 1) != 0; };
  // A bit past 37 would announce a field of unknown size, and nothing after it could be placed.
  if (p >> 38 != 0 && r.error.empty()) r.error = "an item with presence bits past 37";
  if (has(0)) {
    it.text = r.text("a text run");
    it.values = r.values("a text run");
  }
  it.flag1 = has(1);
  if (has(2)) {
    it.style_byte = static_cast<std::uint8_t>(r.le(1, "a style block"));
    const auto sub = r.le(1, "a style block");
    if (sub & 1)
      for (std::uint8_t& b : it.style_four) b = static_cast<std::uint8_t>(r.le(1, "a style block"));
    if (sub & 2)
      for (std::uint32_t& v : it.style_six) v = r.u32("a style block");
    if (sub & 4) {
      const std::uint32_t n = r.u32("a pair list");
      if (r.need(8ull * n, "a pair list"))
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint32_t a = r.u32("a pair list");
          it.style_pairs.push_back({a, r.u32("a pair list")});
        }
    }
  }
  if (has(3))
    for (float& v : it.transform) v = r.f32("a transform");
  if (has(4)) it.float4 = r.f32("a line width");
  if (has(5)) it.value5 = r.u32("a line cap");
  if (has(6)) it.value6 = r.u32("a line join");
  if (has(7)) it.float7 = r.f32("a miter limit");
  if (has(8)) it.list8 = r.values("a dash list");
  if (has(9)) it.value9 = r.u32("a dash offset");
  if (has(10)) it.float10 = r.f32("a global alpha");
  if (has(11)) it.byte11 = static_cast<std::uint8_t>(r.le(1, "a composite operation"));
  for (unsigned b = 12; b < 16; ++b)
    if (has(b)) it.values12[b - 12] = r.u32("a shadow");
  if (has(16))
    it.run_group = shared<RunGroup>(r, "a run group", groups, [&r](RunGroup& group) {
      const std::uint32_t n = r.u32("a run group");
      // 9 bytes is the smallest entry: two 4-byte counts and its byte. Testing each round ends the
      // loop at the end of the message, whatever n claims.
      for (std::uint32_t i = 0; i < n && r.need(9, "a run group"); ++i) {
        RunGroupEntry e;
        e.text = r.text("a run group");
        e.values = r.values("a run group");
        e.byte = static_cast<std::uint8_t>(r.le(1, "a run group"));
        group.entries.push_back(std::move(e));
      }
    });
  if (has(17)) it.value17 = r.u32("a font");
  if (has(18)) it.bytes = r.text("a path");
  if (has(19)) it.value19 = r.u32("a text position");
  if (has(20)) it.value20 = r.u32("a text position");
  if (has(21)) it.float21 = r.f32("a text scale");
  if (has(22)) it.value22 = r.u32("a text offset");
  it.flag23 = has(23);
  for (unsigned b = 24; b < 28; ++b)
    if (has(b)) it.values24[b - 24] = r.u32("an image source");
  if (has(28)) it.float28 = r.f32("an image source");
  if (has(29)) it.float29 = r.f32("an image source");
  for (unsigned b = 30; b < 34; ++b)
    if (has(b)) it.values30[b - 30] = r.u32("an image destination");
  // The reverse of the other flags, as in the writer: a clear bit gives true.
  it.flag34 = !has(34);
  if (has(35))
    it.shared_bytes = shared<SharedBytes>(r, "shared bytes", strings,
                                          [&r](SharedBytes& bytes) { bytes.bytes = r.text("shared bytes"); });
  if (has(36)) it.value36 = r.u32("a put width");
  if (has(37)) it.value37 = r.u32("a put height");
  return r.error.empty();
}

}  // namespace

// Accepts a message only when it is used up exactly; no caps apply here, the message's own size
// bounds what is read.
std::optional<ItemBatch> read_item_batch(std::string_view message, std::string& error) {
  Reader r(message);
  if (r.le(1, "the kind") != kItemBatch || r.le(1, "the version") != kLinkVersion) {
    error = "not an item batch";
    return std::nullopt;
  }
  ItemBatch batch;
  for (std::uint32_t& v : batch.header) v = r.u32("the header");
  const std::uint32_t length = r.u32("the batch length");
  // Ties the length to the message's real size, so both a cut message and one with bytes added are
  // refused before any item is read.
  if (r.error.empty() && length != message.size() - r.at) r.error = "a batch length that is not the rest of the message";
  if (r.le(1, "the batch block") != 3 || r.le(1, "the batch block") != 1) {
    if (r.error.empty()) r.error = "a batch block that does not start with 3, 1";
  }
  const std::uint32_t count = r.u32("the item count");
  std::vector<std::shared_ptr<const RunGroup>> groups;
  std::vector<std::shared_ptr<const SharedBytes>> strings;
  for (std::uint32_t i = 0; i < count && r.error.empty(); ++i) {
    // Every item takes at least its kind and presence word.
    if (!r.need(9, "an item")) break;
    // The result can be ignored because the loop condition tests the same error; a half-read item
    // goes away with the batch.
    read_item(r, batch.items.emplace_back(), groups, strings);
  }
  // Catches a count smaller than the items present, which the length check cannot see.
  if (r.error.empty() && r.at != message.size()) r.error = "bytes after the last item";
  if (!r.error.empty()) {
    error = r.error;
    return std::nullopt;
  }
  return batch;
}

}  // namespace wire
