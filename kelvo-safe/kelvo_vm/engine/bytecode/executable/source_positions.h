// Where compiled code came from: a compact table from instruction offsets to
// the line and column of the source that made them, filled by the compiler
// at statements and at the expressions that call or read properties, and
// read only when a thrown error is reported, never while code runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvo {

// A 1-based line and column; columns count UTF-16 units, lines end at LF,
// CR, CR LF, U+2028 and U+2029.
struct LineColumn {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  friend bool operator==(LineColumn, LineColumn) = default;
};

// Line and column of byte offsets into one UTF-8 source. The line starts are
// found once; a column of an ASCII line is its byte's distance from the
// start, and one of another line is counted from its line's start, or from
// the last offset asked for when it lies earlier on the same line (the
// compiler asks in mostly rising order, so a long line is walked about once).
class SourceLines {
 public:
  explicit SourceLines(std::string_view text);
  // The lines of `text` from `from`, which is at `first`, to `to`: the
  // offsets asked for lie between them.
  SourceLines(std::string_view text, std::uint32_t from, LineColumn first, std::uint32_t to);
  // An offset past the end is the end.
  LineColumn at(std::uint32_t offset);

 private:
  void scan(std::uint32_t from, std::uint32_t to);

  std::string_view text_;
  // The number of the first line held, less one, and the column its first
  // offset is at.
  std::uint32_t first_line_ = 0, first_column_ = 1;
  std::vector<std::uint32_t> starts_;  // the byte offset of each line's start
  std::vector<bool> ascii_;            // whether each line's bytes are all ASCII
  std::uint32_t last_offset_ = 0, last_column_ = 1;
  std::size_t last_line_ = 0;
};

// The table of one executable. Each entry ends a range: the instructions
// ending after the previous entry's offset and at or before its own came
// from its place. Entries are stored as unsigned LEB128 numbers: the offset's
// rise, the line's change (zigzag) and the column.
class SourcePositions {
 public:
  // The embedder's number of the source (0: none given).
  std::uint32_t script = 0;
  std::vector<std::uint8_t> bytes;

  // The place of the instruction that ends at `end` (an `ip` past it).
  std::optional<LineColumn> at(std::uint32_t end) const;
};

// A throw's source: the embedder's number of it and the place.
struct ThrowPlace {
  std::uint32_t script = 0;
  LineColumn place;
};

struct PositionMark {
  std::uint32_t end = 0;
  LineColumn place;
};

// Encodes marks whose ends rise (a mark at an end below an earlier one
// replaces the ones after it: those instructions were rewritten).
std::shared_ptr<const SourcePositions> encode_source_positions(std::uint32_t script, const std::vector<PositionMark>& marks);

}  // namespace kelvo
