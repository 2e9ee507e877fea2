#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/source_positions.h"

#include <algorithm>
#include <cstring>

namespace kelvo {

namespace {

// The width of the UTF-8 sequence led by `byte` (a stray continuation: 1).
std::uint32_t sequence_width(unsigned char byte) {
  if (byte < 0xC0) return 1;
  return byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// Low seven bits go first, and the high bit marks that more follow: 300 becomes 0xAC 0x02.
void put_number(std::vector<std::uint8_t>& out, std::uint32_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(n));
}

// Advances `at` past the bytes it reads, even when it fails. It fails when the input ends inside a
// number or a fifth byte still asks for more.
bool take_number(const std::vector<std::uint8_t>& in, std::size_t& at, std::uint32_t& n) {
  n = 0;
  for (unsigned shift = 0; at < in.size() && shift < 35; shift += 7) {
    const std::uint8_t byte = in[at++];
    n |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

// Only a view is held, so the text must outlive this object.
SourceLines::SourceLines(std::string_view text) : text_(text) { scan(0, static_cast<std::uint32_t>(text.size())); }

// The text is cut at its end but not at its front, so offsets keep counting from the start of the
// whole text.
SourceLines::SourceLines(std::string_view text, std::uint32_t from, LineColumn first, std::uint32_t to)
    : text_(text.substr(0, std::min<std::size_t>(to, text.size()))), first_line_(first.line - 1), first_column_(first.column) {
  scan(std::min<std::uint32_t>(from, static_cast<std::uint32_t>(text_.size())), static_cast<std::uint32_t>(text_.size()));
}

void SourceLines::scan(std::uint32_t from, std::uint32_t to) {
  std::string_view text = text_;
  starts_.push_back(from);
  bool ascii = true;
  for (std::size_t i = from; i < to; ++i) {
    // Eight ASCII bytes with no line end between them at a time.
    while (i + 8 <= to) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
      auto has_byte = [&](std::uint64_t b) {
        const std::uint64_t v = word ^ (b * kOnes);
        // Nonzero exactly when some byte of `v` is zero, that is, when some byte of `word` equals
        // `b`.
        return ((v - kOnes) & ~v & kHigh) != 0;
      };
      if ((word & kHigh) != 0 || has_byte('\n') || has_byte('\r')) break;
      i += 8;
    }
    if (i >= to) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    // The CR of a CR LF is passed over here, so the pair ends one line, at its LF.
    if (byte == '\n' || (byte == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) {
      ascii_.push_back(ascii);
      ascii = true;
      starts_.push_back(static_cast<std::uint32_t>(i + 1));
    } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      ascii_.push_back(false);
      ascii = true;
      starts_.push_back(static_cast<std::uint32_t>(i + 3));
      i += 2;
    } else if (byte >= 0x80) {
      ascii = false;
    }
  }
  // The last line has no terminator to record its flag, so this keeps `ascii_` as long as
  // `starts_`.
  ascii_.push_back(ascii);
  // The table lives as long as the compile: it gives back its growth room.
  starts_.shrink_to_fit();
  ascii_.shrink_to_fit();
}

LineColumn SourceLines::at(std::uint32_t offset) {
  offset = std::clamp<std::uint32_t>(offset, starts_[0], static_cast<std::uint32_t>(text_.size()));
  // The last start at or below the offset: with starts 0, 5 and 9, offset 5 gives index 1. The
  // clamp above keeps the search from returning the first element, which would make the
  // subtraction wrap.
  const std::size_t line = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  const std::uint32_t number = static_cast<std::uint32_t>(line + 1) + first_line_;
  // The first line held may start inside a line of the text.
  const std::uint32_t base = line == 0 ? first_column_ : 1;
  std::uint32_t from = starts_[line], column = base;
  if (ascii_[line]) {
    // One column a byte; the only CR an ASCII line holds is its CR LF's,
    // which counts for none.
    column = offset - from + base;
    // In "ab\r\n", offset 3 (the LF) gets column 3, the same as the CR at offset 2.
    if (offset > from && text_[offset - 1] == '\r') --column;
    return LineColumn{number, column};
  }
  if (line == last_line_ && last_offset_ <= offset && last_offset_ >= from) {
    from = last_offset_;
    column = last_column_;
  }
  for (std::uint32_t i = from; i < offset;) {
    const auto byte = static_cast<unsigned char>(text_[i]);
    const std::uint32_t width = sequence_width(byte);
    // A four-byte sequence is a surrogate pair in UTF-16, hence two columns.
    if (byte != '\r') column += width == 4 ? 2 : 1;
    i += width;
  }
  last_line_ = line;
  last_offset_ = offset;
  last_column_ = column;
  return LineColumn{number, column};
}

std::optional<LineColumn> SourcePositions::at(std::uint32_t end) const {
  std::size_t i = 0;
  std::uint32_t offset = 0;
  LineColumn place{0, 0};
  while (i < bytes.size()) {
    std::uint32_t rise = 0, change = 0, column = 0;
    if (!take_number(bytes, i, rise) || !take_number(bytes, i, change) || !take_number(bytes, i, column)) break;
    offset += rise;
    // Undoes the zigzag: 14 is +7, and 3 is -2.
    const std::int64_t delta = (change & 1) != 0 ? -static_cast<std::int64_t>(change >> 1) - 1 : change >> 1;
    place.line = static_cast<std::uint32_t>(place.line + delta);
    place.column = column;
    // Ends rise, so the first entry reaching `end` is the one whose range covers it. Past the last
    // entry, or in an empty or cut-off table, there is no place.
    if (offset >= end) return place;
  }
  return std::nullopt;
}

std::shared_ptr<const SourcePositions> encode_source_positions(std::uint32_t script, const std::vector<PositionMark>& marks) {
  std::vector<PositionMark> kept;
  kept.reserve(marks.size());
  // `kept` works as a stack with strictly rising ends: after 4, 9 and 12, a mark at 7 drops 12 and
  // 9 and leaves 4 and 7. The unsigned subtraction of offsets below relies on this order.
  for (const PositionMark& m : marks) {
    while (!kept.empty() && kept.back().end > m.end) kept.pop_back();
    // Of marks at one end the first (the innermost expression) stays.
    if (!kept.empty() && kept.back().end == m.end) continue;
    kept.push_back(m);
  }
  auto table = std::make_shared<SourcePositions>();
  table->script = script;
  std::uint32_t offset = 0, line = 0;
  for (const PositionMark& m : kept) {
    put_number(table->bytes, m.end - offset);
    const std::int64_t delta = static_cast<std::int64_t>(m.place.line) - line;
    put_number(table->bytes, delta >= 0 ? static_cast<std::uint32_t>(delta << 1)
                                        : static_cast<std::uint32_t>(((-delta - 1) << 1) | 1));
    put_number(table->bytes, m.place.column);
    offset = m.end;
    line = m.place.line;
  }
  table->bytes.shrink_to_fit();
  return table;
}

}  // namespace kelvo
