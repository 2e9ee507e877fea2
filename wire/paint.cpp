/*
 * Encodes full paints and paint deltas by appending to the caller's string and cutting it back to
 * its old length on failure. A full paint writes its fixed fields, then the unit block within the
 * room that the finished rectangle block leaves, then that rectangle block. Inside a unit block,
 * styles and run lists go through two tables that live as long as the block, so units can share
 * them. A delta checks all its runs before the first byte is written, and at the end also checks
 * the size of the full paint it stands for.
 */
#include "wire/paint.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

#include "wire/finite.h"
#include "wire/le.h"
#include "wire/shared_table.h"

namespace wire {
namespace {

// A plain tally for the whole process. Relaxed order is enough, since no other data is published
// through it.
std::atomic<std::uint64_t> non_finite_dropped{0};

bool finite_style(const StyleRecord& s) {
  // The first of values is skipped, and value18, value21 and value22 are not tested at all, so any
  // bit pattern passes in those.
  return all_finite_bits(s.values_a) && all_finite_bits(std::span(s.values).subspan(1)) &&
         all_finite(std::array{s.float16, s.float19}) && finite_bits(s.value17) && all_finite_bits(s.values_b) &&
         all_finite_bits(s.seven);
}

}  // namespace

bool paint_unit_finite(const PaintUnit& u) {
  // The first four of values are not tested, nor are value5, value6 and value23.
  if (!all_finite_bits(u.rect_a) || !all_finite_bits(u.rects_b) || !all_finite_bits(u.rect_c) ||
      !all_finite_bits(std::span(u.values).subspan(4)) || !all_finite(std::array{u.scale}) ||
      !all_finite(u.transform)) {
    return false;
  }
  if (u.style && !finite_style(*u.style)) return false;
  if (u.run_list) {
    for (const RunListEntry& e : u.run_list->entries) {
      // Only the first three of an entry's four values are tested.
      if (!all_finite_bits(std::span(e.values).first(3))) return false;
    }
  }
  return true;
}

namespace {

// The state of one unit block: its writer, caps and two shared tables.
struct UnitBlockWriter {
  // encode_unit_block fills these members by position, so their order matters. Both references
  // must outlive the block.
  const MessageWriter& w;
  const CapList& caps;
  SharedTable styles;
  SharedTable run_lists;

  std::string& out() { return *w.out; }

  // Writes the presence word as 0, appends the fields in rising bit order while p collects their
  // bits, then patches the word. On false the partial bytes stay in the output, and
  // encode_unit_block cuts them off.
  bool style(const StyleRecord& s) {
    std::string& o = out();
    const std::size_t word = o.size();
    put_u32(o, 0);
    std::uint32_t p = 0;
    auto bit = [&p](unsigned b) { p |= std::uint32_t{1} << b; };
    if (!s.bytes.empty()) {
      bit(0);
      if (!encode_text_field(w, s.bytes, caps[kCapRunText])) return false;
    }
    if (!s.values_a.empty()) {
      bit(1);
      if (!encode_value_list(o, s.values_a, caps[kCapRunValues])) return false;
    }
    if (s.flag2) bit(2);
    if (s.flag3) bit(3);
    if (s.colour_a != 0xFF000000u) {
      bit(4);
      put_u32(o, s.colour_a);
    }
    put_nonzero_values(o, s.values, p, 5);
    if (!s.pairs_a.empty()) {
      bit(13);
      if (!encode_pair_list(o, s.pairs_a, caps[kCapPairs])) return false;
    }
    if (s.flag14) bit(14);
    if (s.colour_b != 0xFF000000u) {
      bit(15);
      put_u32(o, s.colour_b);
    }
    if (!same_bits(s.float16, 1.0f)) {
      bit(16);
      put_f32(o, s.float16);
    }
    put_nonzero_values(o, std::array<std::uint32_t, 2>{s.value17, s.value18}, p, 17);
    if (!same_bits(s.float19, 4.0f)) {
      bit(19);
      put_f32(o, s.float19);
    }
    if (!s.values_b.empty()) {
      bit(20);
      if (!encode_value_list(o, s.values_b, caps[kCapRunValues])) return false;
    }
    put_nonzero_values(o, std::array<std::uint32_t, 2>{s.value21, s.value22}, p, 21);
    // These seven share one bit, so a single non-zero value sends the whole group, unlike values
    // above, where each has its own bit.
    if (any_nonzero(s.seven)) {
      bit(23);
      put_values(o, s.seven);
    }
    if (!s.pairs_b.empty()) {
      bit(24);
      if (!encode_pair_list(o, s.pairs_b, caps[kCapPairs])) return false;
    }
    patch_u32(o, word, p);
    // The fixed-size fields and the lists were appended without a look at the room, so the total
    // is tested once here.
    return w.fits(0);
  }

  bool run_list(const RunList& r) {
    std::string& o = out();
    if (!count_fits(r.entries.size(), caps[kCapRunList])) return false;
    put_u32(o, static_cast<std::uint32_t>(r.entries.size()));
    for (const RunListEntry& e : r.entries) {
      put_u8(o, e.kind);
      put_values(o, e.values);
    }
    return w.fits(0);
  }

  // Works like style, with a kind byte before the presence word. A unit with all defaults takes 5
  // bytes; one with only its colour changed has the word 0x10 and takes 9.
  bool unit(const PaintUnit& u) {
    std::string& o = out();
    put_u8(o, u.kind);
    const std::size_t word = o.size();
    put_u32(o, 0);
    std::uint32_t p = 0;
    auto bit = [&p](unsigned b) { p |= std::uint32_t{1} << b; };
    if (any_nonzero(u.rect_a)) {
      bit(0);
      put_values(o, u.rect_a);
    }
    if (any_nonzero(u.rects_b)) {
      bit(1);
      put_values(o, u.rects_b);
    }
    if (any_nonzero(u.rect_c)) {
      bit(2);
      put_values(o, u.rect_c);
    }
    if (u.flag_a) bit(3);
    if (u.colour != 0xFF000000u) {
      bit(4);
      put_u32(o, u.colour);
    }
    put_nonzero_values(o, std::array<std::uint32_t, 2>{u.value5, u.value6}, p, 5);
    if (!u.bytes.empty()) {
      bit(7);
      if (!encode_text_field(w, u.bytes, caps[kCapOwnBytes])) return false;
    }
    put_nonzero_values(o, u.values, p, 8);
    if (!u.pairs.empty()) {
      bit(16);
      if (!encode_pair_list(o, u.pairs, caps[kCapPairs])) return false;
    }
    if (u.style) {
      bit(17);
      // put_reference runs first, and the body follows only when it returns true. The table is
      // keyed by the pointer, so two equal styles in separate objects are not shared.
      if (styles.put_reference(o, u.style.get()) && !style(*u.style)) return false;
    }
    if (u.run_list) {
      bit(18);
      if (run_lists.put_reference(o, u.run_list.get()) && !run_list(*u.run_list)) return false;
    }
    if (!same_bits(u.scale, 1.0f)) {
      bit(19);
      put_f32(o, u.scale);
    }
    if (!same_bits(u.transform, kIdentityTransform)) {
      bit(20);
      for (float f : u.transform) put_f32(o, f);
    }
    if (u.flag_b) bit(21);
    if (u.flag_c) bit(22);
    if (u.value23 != 0) {
      bit(23);
      put_u64(o, u.value23);
    }
    patch_u32(o, word, p);
    return w.fits(0);
  }
};

// Writes a 32-bit length word to be filled in by close_length.
std::size_t open_length(std::string& out) {
  const std::size_t at = out.size();
  put_u32(out, 0);
  return at;
}

// Fills in the bytes written since the length word; false when they pass 32 bits.
bool close_length(std::string& out, std::size_t at) {
  // The length word itself is not counted: with the word at offset 10 and 34 bytes in the output,
  // n is 20.
  const std::uint64_t n = out.size() - at - 4;
  if (n > 0xFFFFFFFFu) return false;
  patch_u32(out, at, static_cast<std::uint32_t>(n));
  return true;
}

std::uint64_t paint_room(const CapList& caps) { return std::min(caps[kCapMaxMessageBytes], caps[kCapPaintBytes]); }

bool fail(const MessageWriter& w) {
  w.roll_back();
  return false;
}

// Does the work of both public full paint encoders. The region is filled only when a unit block
// was written and everything fitted, so the caller has to reset it beforehand. A paint without
// units or rectangles ends after 34 bytes: 2 + 8 + 23 + 1.
bool full_paint(const PaintOutput& paint, const CapList& caps, std::string& out, std::uint64_t boundary_limit,
                UnitRegion* region, std::uint64_t* left_out) {
  const MessageWriter w{&out, out.size(), paint_room(caps)};
  put_u8(out, kFullPaint);
  put_u8(out, kLinkVersion);
  put_u64(out, paint.number);
  encode_frame_state(out, paint.frame_state);
  // Flag 0 allows neither units nor a rectangle list, so either one sets it.
  const bool has_units = !paint.units.empty() || paint.rects.has_value();
  put_u8(out, has_units ? 1 : 0);
  if (!has_units) return w.fits(0) ? true : fail(w);

  // The rectangle block is built first so that the units leave room for it.
  std::string rects;
  if (!encode_rect_block(paint.rects, caps[kCapRects], rects) || rects.size() > 0xFFFFFFFFu) return fail(w);
  const std::uint64_t tail = 4 + std::uint64_t{rects.size()};
  // The same start is kept, so the bytes already written count against the reduced room. With no
  // rectangle list the block is 3 bytes and the tail 7. A tail larger than the room gives 0, which
  // makes the unit block fail.
  const MessageWriter units_room{&out, w.start, w.room >= tail ? w.room - tail : 0};

  const std::size_t block_length = open_length(out);
  const std::size_t block_start = out.size();
  const std::uint64_t n = paint.units.size();
  std::vector<std::uint32_t> boundaries;
  // The block has 6 leading bytes and each unit takes at least 5, so with more units the last
  // offset would pass the limit and the list would be emptied anyway. A limit of 100 allows 18
  // units (6 + 90 = 96), while 19 would need 101. Testing for 6 first keeps the subtraction from
  // wrapping.
  const bool keep = region && boundary_limit >= 6 && n <= (boundary_limit - 6) / 5 && n <= caps[kCapUnits];
  if (keep) boundaries.reserve(n + 1);
  if (!encode_unit_block(units_room, caps, paint.units, keep ? &boundaries : nullptr, boundary_limit, left_out))
    return fail(w);
  if (!close_length(out, block_length)) return fail(w);
  const std::size_t block_end = out.size();

  put_u32(out, static_cast<std::uint32_t>(rects.size()));
  out += rects;
  if (!w.fits(0)) return fail(w);
  // start is an offset in the whole output string, while the boundaries count from the block's
  // first byte.
  if (region) {
    region->boundaries = std::move(boundaries);
    region->start = block_start;
    region->length = block_end - block_start;
  }
  return true;
}

}  // namespace

bool encode_unit_block(const MessageWriter& w, const CapList& caps, const std::vector<PaintUnit>& units,
                       std::vector<std::uint32_t>* boundaries, std::uint64_t boundary_limit,
                       std::uint64_t* left_out) {
  std::string& out = *w.out;
  const std::size_t before = out.size();
  // Cuts back the block alone; the caller removes the message bytes before it. The boundaries are
  // cleared too, so they never describe a block that is gone.
  auto fail_block = [&] {
    out.resize(before);
    if (boundaries) boundaries->clear();
    return false;
  };
  put_u8(out, 1);
  put_u8(out, 1);
  // Without left_out the cap applies to the units given, including those later dropped as not
  // finite. With it, the cap applies to the units written.
  if (!left_out && !count_fits(units.size(), caps[kCapUnits])) return fail_block();
  const std::size_t count_at = out.size();
  // The count is patched in at the end, because units may still be dropped along the way.
  put_u32(out, 0);
  std::uint32_t written = 0;
  bool keeping = boundaries != nullptr;
  auto mark = [&] {
    if (!keeping) return;
    // The first mark is 6, just after the two leading bytes and the count.
    const std::uint64_t offset = out.size() - before;
    if (offset > boundary_limit) {
      boundaries->clear();
      keeping = false;
    } else {
      boundaries->push_back(static_cast<std::uint32_t>(offset));
    }
  };
  UnitBlockWriter block{w, caps, {}, {}};
  for (const PaintUnit& u : units) {
    // Tested before mark and the tables are touched, so a dropped unit leaves no trace in either.
    // It is not added to left_out.
    if (!paint_unit_finite(u)) {
      non_finite_dropped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    if (left_out && !count_fits(std::uint64_t{written} + 1, caps[kCapUnits])) {
      ++*left_out;
      continue;
    }
    if (!left_out) {
      mark();
      if (!block.unit(u)) return fail_block();
      ++written;
      continue;
    }
    // Remembers the output, the boundaries and both tables as they are before the unit, so that a
    // failed unit can be undone completely.
    const std::size_t unit_start = out.size();
    const std::size_t marks = keeping ? boundaries->size() : 0;
    const std::size_t styles = block.styles.size();
    const std::size_t run_lists = block.run_lists.size();
    mark();
    if (!block.unit(u)) {
      // A unit that passes a cap or the room is left out; the rest go on.
      ++*left_out;
      out.resize(unit_start);
      // If mark has just emptied the list, keeping is false and the resize must not run: it would
      // fill the list with zeros.
      if (keeping) boundaries->resize(marks);
      // Without this, a later unit could refer to a style or run list whose body was cut off with
      // this unit.
      block.styles.truncate(styles);
      block.run_lists.truncate(run_lists);
      continue;
    }
    ++written;
  }
  // The closing offset, so that the last unit has an end as well as a start.
  mark();
  patch_u32(out, count_at, written);
  // Catches the case where the block's own 6 bytes already pass the room, even with no unit
  // written.
  return w.fits(0) ? true : fail_block();
}

std::uint64_t non_finite_units_dropped() { return non_finite_dropped.load(std::memory_order_relaxed); }

bool encode_full_paint(const PaintOutput& paint, const CapList& caps, std::string& out, std::uint64_t* left_out) {
  return full_paint(paint, caps, out, 0, nullptr, left_out);
}

bool encode_full_paint_for_delta(const PaintOutput& paint, const CapList& caps, std::string& out,
                                 std::uint64_t boundary_limit, UnitRegion& region, std::uint64_t* left_out) {
  // Reset first, because full_paint leaves the region alone on failure and when there is no unit
  // block.
  region = UnitRegion{};
  return full_paint(paint, caps, out, boundary_limit, &region, left_out);
}

bool encode_paint_delta(const PaintDelta& delta, const CapList& caps, std::string& out) {
  const std::uint64_t region_cap = caps[kCapPaintRegion];
  std::uint64_t total = 0;
  std::uint64_t copied = 0;
  for (const PaintRun& r : delta.runs) {
    // A copy run must have a length and no literal bytes; a literal run must have offset and
    // length 0, though its bytes may be empty.
    if (r.copy) {
      if (r.length == 0 || !r.literal.empty()) return false;
      // Added in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass.
      if (std::uint64_t{r.offset} + r.length > region_cap) return false;
      copied += r.length;
      total += r.length;
    } else {
      if (r.offset != 0 || r.length != 0) return false;
      total += r.literal.size();
    }
    // Each step adds at most 2^32 - 1, so the sums stay exact once bounded here.
    if (total > 0xFFFFFFFFu || total > region_cap) return false;
  }
  const std::uint64_t runs = delta.runs.size();
  // One run more than the cap is allowed: a cap of 100 passes 101 runs. The test for 0 keeps runs
  // - 1 from wrapping.
  if (runs > 0xFFFFFFFFu || (runs > 0 && runs - 1 > caps[kCapUnits])) return false;
  if (copied > 0xFFFFFFFFu || copied > region_cap) return false;

  const MessageWriter w{&out, out.size(), paint_room(caps)};
  // Literals are held to the message cap alone here; the smaller paint room is applied by the fits
  // test after each run.
  const MessageWriter literal_room{&out, out.size(), caps[kCapMaxMessageBytes]};
  put_u8(out, kPaintDelta);
  put_u8(out, kLinkVersion);
  put_u64(out, delta.number);
  encode_frame_state(out, delta.frame_state);
  put_u64(out, delta.base_number);
  // The length of the region that the runs rebuild, not the number of bytes they take here. A copy
  // run takes 9 bytes and a literal run 5 plus its bytes.
  put_u32(out, static_cast<std::uint32_t>(total));
  put_u32(out, static_cast<std::uint32_t>(runs));
  for (const PaintRun& r : delta.runs) {
    if (r.copy) {
      put_u8(out, 0);
      put_u32(out, r.offset);
      put_u32(out, r.length);
    } else {
      put_u8(out, 1);
      if (!encode_text_field(literal_room, r.literal, region_cap)) return fail(w);
    }
    if (!w.fits(0)) return fail(w);
  }
  // An object to refer to when rects is null. Both sides of the choice below are then lvalues of
  // one type, so the caller's list is not copied.
  static const std::optional<std::vector<Rect16>> kNoRects;
  const std::size_t rect_length = open_length(out);
  const std::size_t rect_start = out.size();
  if (!encode_rect_block(delta.rects ? *delta.rects : kNoRects, caps[kCapRects], out) ||
      !close_length(out, rect_length))
    return fail(w);
  // The region the runs rebuild must also fit a full paint of the same frame.
  const std::uint64_t as_full = total + (out.size() - rect_start) + 4 + 38;
  // The 38 is the full paint's 34 fixed bytes plus the unit block's length word, and the 4 is the
  // rectangle block's length word. A region of 1000 bytes with no rectangle list gives 1000 + 3 +
  // 4 + 38 = 1045.
  if (!w.fits(0) || as_full > paint_room(caps)) return fail(w);
  return true;
}

}  // namespace wire
