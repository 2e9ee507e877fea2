/*
 * Parses paint messages and unit blocks with a cursor that keeps its first error, so the parsing
 * code can read on and check at the points that matter. read_paint_message checks the frame around
 * the units and yields the unit block as bytes, taken from a full paint or rebuilt by rebuild from
 * an earlier block. read_unit_block is a separate step that turns such a block into units, with
 * tables of shared records that live for one call. Fields are read in wire order, so the order of
 * the read statements is the format.
 */
#include "wire/paint_read.h"

#include <bit>
#include <memory>

#include "wire/le.h"

namespace wire {
namespace {

// Reads fields front to back; the first shortfall or bad value is kept as the
// error and every later read yields zeros.
struct Reader {
  // The reader does not own these bytes. Since at moves only after need has passed, it stays
  // within in.size() and the subtractions from that size cannot wrap.
  std::string_view in;
  std::size_t at = 0;
  std::string error;

  bool ok() const { return error.empty(); }
  // The false result lets need return the failure directly. A later failure does not replace the
  // text, so the message names the first cause.
  bool fail(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }
  bool need(std::size_t n, const char* what) {
    if (!ok()) return false;
    // Comparing with what is left, not at + n with the size, keeps a huge n from overflowing the
    // sum.
    if (in.size() - at < n) return fail(std::string("truncated ") + what);
    return true;
  }
  std::uint8_t u8(const char* what) {
    if (!need(1, what)) return 0;
    return get_u8(in, at++);
  }
  std::uint32_t u32(const char* what) {
    if (!need(4, what)) return 0;
    const std::uint32_t v = get_u32(in, at);
    at += 4;
    return v;
  }
  std::uint64_t u64(const char* what) {
    if (!need(8, what)) return 0;
    const std::uint64_t v = get_u64(in, at);
    at += 8;
    return v;
  }
  float f32(const char* what) { return std::bit_cast<float>(u32(what)); }
  double f64(const char* what) { return std::bit_cast<double>(u64(what)); }
  // The result points into the input, so a caller that keeps it longer than the message must copy
  // it, as text does.
  std::string_view bytes(std::size_t n, const char* what) {
    if (!need(n, what)) return {};
    const std::string_view v = in.substr(at, n);
    at += n;
    return v;
  }
  std::string text(const char* what) {
    const std::uint32_t n = u32(what);
    return std::string(bytes(n, what));
  }
  // A count of items of `each` bytes, refused when they cannot all be there.
  std::uint32_t count(std::size_t each, const char* what) {
    const std::uint32_t n = u32(what);
    // Dividing avoids an overflowing product: with 10 bytes left and 4 bytes an item, a count of 2
    // passes and 3 fails. As the callers size their vectors from this count, it also bounds their
    // allocation by the input that is really there.
    if (ok() && n > (in.size() - at) / each) {
      fail(std::string("truncated ") + what);
      return 0;
    }
    return n;
  }
  std::vector<std::uint32_t> values(const char* what) {
    std::vector<std::uint32_t> out(count(4, what));
    for (std::uint32_t& v : out) v = u32(what);
    return out;
  }
  std::vector<U32Pair> pairs(const char* what) {
    std::vector<U32Pair> out(count(8, what));
    for (U32Pair& p : out) {
      p.first = u32(what);
      p.second = u32(what);
    }
    return out;
  }
  template <std::size_t N>
  void array(std::array<std::uint32_t, N>& out, const char* what) {
    for (std::uint32_t& v : out) v = u32(what);
  }
};

bool has(std::uint32_t word, unsigned bit) { return (word >> bit) & 1u; }

FrameState frame_state(Reader& r) {
  FrameState s;
  s.width = r.f64("frame state");
  s.height = static_cast<std::int32_t>(r.u32("frame state"));
  s.first_byte = r.u8("frame state");
  s.frame_wanted = r.u8("frame state");
  s.delay = r.f64("frame state");
  s.second_byte = r.u8("frame state");
  return s;
}

std::optional<std::vector<Rect16>> rect_block(Reader& r) {
  const std::uint32_t length = r.u32("rectangle block length");
  if (!r.need(length, "rectangle block")) return std::nullopt;
  // The nested reader sees only the block's own bytes, so a wrong count inside cannot run into the
  // fields that follow. The outer reader steps over the whole block at once.
  Reader b{r.in.substr(r.at, length), 0, {}};
  r.at += length;
  if (b.u8("rectangle block") != 2 || b.u8("rectangle block") != 1) {
    r.fail(b.ok() ? "a rectangle block that does not start with 2, 1" : b.error);
    return std::nullopt;
  }
  const std::uint8_t present = b.u8("rectangle block");
  std::optional<std::vector<Rect16>> rects;
  if (present == 1) {
    // A present list with a count of 0 gives an empty vector, while an absent list leaves the
    // optional empty; callers can tell the two apart.
    rects.emplace(b.count(16, "rectangle list"));
    for (Rect16& rect : *rects) b.array(rect, "rectangle list");
  } else if (b.ok() && present != 0) {
    b.fail("a rectangle block presence byte that is not 0 or 1");
  }
  if (b.ok() && b.at != b.in.size()) b.fail("bytes after the rectangle list");
  // The nested error must be passed on, because callers look only at the outer reader. The
  // returned list means nothing unless that reader is still ok.
  if (!b.ok()) r.fail(b.error);
  return rects;
}

// The two shared tables of one unit block, records numbered from 1.
struct SharedRecords {
  // Record number n is at index n - 1. Styles and run lists are numbered separately, so number 1
  // can exist in both tables.
  std::vector<std::shared_ptr<const StyleRecord>> styles;
  std::vector<std::shared_ptr<const RunList>> run_lists;
};

std::shared_ptr<const StyleRecord> style_record(Reader& r) {
  auto s = std::make_shared<StyleRecord>();
  const std::uint32_t p = r.u32("style record");
  // Bits 0 to 24 are known. An unknown bit could announce a field of unknown length and put every
  // later read out of step, so the record is refused.
  if (p >> 25) {
    r.fail("a style record with unknown presence bits");
    return nullptr;
  }
  if (has(p, 0)) s->bytes = r.text("style record bytes");
  if (has(p, 1)) s->values_a = r.values("style record values");
  // A flag is carried by its presence bit alone and takes no bytes of its own.
  s->flag2 = has(p, 2);
  s->flag3 = has(p, 3);
  if (has(p, 4)) s->colour_a = r.u32("style record");
  // Bits 5 to 12 stand for values[0] to values[7], so bit 7 alone fills values[2] and the other
  // entries keep their defaults.
  for (unsigned i = 0; i < 8; ++i)
    if (has(p, 5 + i)) s->values[i] = r.u32("style record");
  if (has(p, 13)) s->pairs_a = r.pairs("style record pairs");
  s->flag14 = has(p, 14);
  if (has(p, 15)) s->colour_b = r.u32("style record");
  if (has(p, 16)) s->float16 = r.f32("style record");
  if (has(p, 17)) s->value17 = r.u32("style record");
  if (has(p, 18)) s->value18 = r.u32("style record");
  if (has(p, 19)) s->float19 = r.f32("style record");
  if (has(p, 20)) s->values_b = r.values("style record values");
  if (has(p, 21)) s->value21 = r.u32("style record");
  if (has(p, 22)) s->value22 = r.u32("style record");
  if (has(p, 23)) r.array(s->seven, "style record");
  if (has(p, 24)) s->pairs_b = r.pairs("style record pairs");
  return s;
}

std::shared_ptr<const RunList> run_list(Reader& r) {
  auto list = std::make_shared<RunList>();
  list->entries.resize(r.count(17, "run list"));
  for (RunListEntry& e : list->entries) {
    e.kind = r.u8("run list");
    r.array(e.values, "run list");
  }
  return list;
}

// A reference to a shared record: its number, or 0 and the record inline.
template <typename T, typename Read>
std::shared_ptr<const T> shared(Reader& r, std::vector<std::shared_ptr<const T>>& table, Read read,
                                const char* what) {
  const std::uint32_t number = r.u32(what);
  if (!r.ok()) return nullptr;
  if (number == 0) {
    std::shared_ptr<const T> record = read(r);
    // A record gets its number by its place in the table, so it is added once it has been read
    // whole. After two inline records, number 2 gives the second and number 3 is refused: a
    // reference can only point backwards.
    if (r.ok()) table.push_back(record);
    return record;
  }
  if (number > table.size()) {
    r.fail(std::string("a reference to ") + what + " " + std::to_string(number) + " of " +
           std::to_string(table.size()));
    return nullptr;
  }
  return table[number - 1];
}

PaintUnit unit(Reader& r, SharedRecords& records) {
  PaintUnit u;
  u.kind = r.u8("unit");
  const std::uint32_t p = r.u32("unit");
  if (p >> 24) {
    r.fail("a unit with unknown presence bits");
    return u;
  }
  if (has(p, 0)) r.array(u.rect_a, "unit");
  if (has(p, 1)) r.array(u.rects_b, "unit");
  if (has(p, 2)) r.array(u.rect_c, "unit");
  u.flag_a = has(p, 3);
  if (has(p, 4)) u.colour = r.u32("unit");
  if (has(p, 5)) u.value5 = r.u32("unit");
  if (has(p, 6)) u.value6 = r.u32("unit");
  if (has(p, 7)) u.bytes = r.text("unit bytes");
  for (unsigned i = 0; i < 8; ++i)
    if (has(p, 8 + i)) u.values[i] = r.u32("unit");
  if (has(p, 16)) u.pairs = r.pairs("unit pairs");
  // The record may be inline here, in the middle of the unit, and the unit's remaining fields
  // follow it.
  if (has(p, 17)) u.style = shared<StyleRecord>(r, records.styles, style_record, "style record");
  if (has(p, 18)) u.run_list = shared<RunList>(r, records.run_lists, run_list, "run list");
  if (has(p, 19)) u.scale = r.f32("unit");
  if (has(p, 20))
    for (float& f : u.transform) f = r.f32("unit");
  u.flag_b = has(p, 21);
  u.flag_c = has(p, 22);
  if (has(p, 23)) u.value23 = r.u64("unit");
  return u;
}

// The unit region of a delta: literal bytes and copies of the base block.
std::optional<std::string> rebuild(Reader& r, const std::string* base) {
  // The announced total is only compared with the result; no memory is reserved from it.
  const std::uint32_t total = r.u32("delta");
  const std::uint32_t runs = r.count(1, "delta runs");
  std::string block;
  for (std::uint32_t i = 0; i < runs && r.ok(); ++i) {
    const std::uint8_t form = r.u8("delta run");
    if (form == 1) {
      const std::uint32_t n = r.u32("literal run");
      block.append(r.bytes(n, "literal run"));
    } else if (form == 0) {
      const std::uint32_t offset = r.u32("copy run"), length = r.u32("copy run");
      // A truncated offset or length reads as 0, so leave before the range checks look at it.
      if (!r.ok()) break;
      // The base is needed only when a copy run turns up, so a delta made of literal runs alone
      // can be read without one.
      if (!base) {
        r.fail("a delta whose base paint is unknown");
      } else if (length == 0 || offset > base->size() || base->size() - offset < length) {
        r.fail("a copy run outside its base");
      } else {
        block.append(*base, offset, length);
      }
    } else if (r.ok()) {
      r.fail("a delta run that is neither a copy nor literal bytes");
    }
    // Testing after each run stops a block of many repeated copies soon after it passes the total,
    // not when all runs are done.
    if (block.size() > total) r.fail("delta runs longer than their total");
  }
  if (r.ok() && block.size() != total) r.fail("delta runs shorter than their total");
  if (!r.ok()) return std::nullopt;
  return block;
}

}  // namespace

std::optional<std::vector<PaintUnit>> read_unit_block(std::string_view block, std::string& error) {
  Reader r{block, 0, {}};
  if (r.u8("unit block") != 1 || r.u8("unit block") != 1) {
    error = r.ok() ? "a unit block that does not start with 1, 1" : r.error;
    return std::nullopt;
  }
  // A unit takes at least its kind byte and presence word.
  std::vector<PaintUnit> units;
  const std::uint32_t n = r.count(5, "unit block");
  units.reserve(n);
  SharedRecords records;
  for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
    PaintUnit u = unit(r, records);
    // Only whole units are kept, so on failure the size of the list is the index of the unit that
    // failed: "unit 3" means units 0 to 2 were read.
    if (r.ok()) units.push_back(std::move(u));
  }
  if (r.ok() && r.at != block.size()) r.fail("bytes after the last unit");
  if (!r.ok()) {
    error = "unit " + std::to_string(units.size()) + ": " + r.error;
    return std::nullopt;
  }
  return units;
}

std::optional<PaintMessage> read_paint_message(std::string_view m, const PaintBlockLookup& base, std::string& error) {
  Reader r{m, 0, {}};
  PaintMessage out;
  out.kind = r.u8("message");
  const std::uint8_t version = r.u8("message");
  // Past this check a reader that is still ok holds one of the two kinds, so the branch below that
  // is not a full paint must be a delta.
  if (r.ok() && (version != kLinkVersion || (out.kind != kFullPaint && out.kind != kPaintDelta)))
    r.fail("not a paint message");
  out.number = r.u64("paint number");
  out.frame_state = frame_state(r);
  if (out.kind == kFullPaint) {
    const std::uint8_t flag = r.u8("has-units flag");
    if (r.ok() && flag > 1) r.fail("a has-units flag that is not 0 or 1");
    // A flag of 0 ends the message here: neither a unit block nor a rectangle block follows.
    out.has_units = flag == 1;
    if (out.has_units) {
      const std::uint32_t n = r.u32("unit block length");
      out.block = std::string(r.bytes(n, "unit block"));
      out.rects = rect_block(r);
    }
  } else if (r.ok()) {
    out.base_number = r.u64("base number");
    // The lookup is called only with a base number that was really read. An empty lookup counts as
    // an unknown base, which rebuild reports if a copy run needs it.
    const std::string* block = r.ok() && base ? base(out.base_number) : nullptr;
    // When rebuilding fails the reader already holds the error, so the steps below read nothing
    // and the final check returns it.
    if (std::optional<std::string> rebuilt = rebuild(r, block)) out.block = std::move(*rebuilt);
    out.has_units = true;
    out.rects = rect_block(r);
  }
  if (r.ok() && r.at != m.size()) r.fail("bytes after the paint message");
  if (!r.ok()) {
    error = r.error;
    return std::nullopt;
  }
  return out;
}

}  // namespace wire
