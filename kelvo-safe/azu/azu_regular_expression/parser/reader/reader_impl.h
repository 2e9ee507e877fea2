// The reader of a pattern or flags text: one item per character (per UTF-16
// code unit outside unicode mode), an index and the offset after the last
// item consumed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_regular_expression/ast.h"

namespace kelvo::azu::regexp {

struct ReaderItem {
  std::uint32_t start = 0;  // byte offsets of the character in the text
  std::uint32_t end = 0;
  std::uint32_t value = 0;  // code point, or code unit outside unicode mode
  CharacterForm form = CharacterForm::plain_character;
};

struct ReaderCheckpoint {
  std::uint32_t index = 0;
  std::uint32_t offset = 0;
};

// The value `current` and `second` give past the end.
inline constexpr std::uint32_t kReaderEnd = 0xFFFFFFFF;

class PatternReader {
 public:
  PatternReader(std::string_view text, std::vector<ReaderItem> items) : text_(text), items_(std::move(items)) {}

  bool at_end() const { return index_ >= items_.size(); }
  const ReaderItem* peek() const { return at_end() ? nullptr : &items_[index_]; }
  // Value of the current item, or kReaderEnd.
  std::uint32_t current() const { return at_end() ? kReaderEnd : items_[index_].value; }
  // Value of the item after the current one, or kReaderEnd.
  std::uint32_t second() const { return ahead(1); }
  // Value of the item k places after the current one, or kReaderEnd.
  std::uint32_t ahead(std::uint32_t k) const {
    return index_ + k < items_.size() ? items_[index_ + k].value : kReaderEnd;
  }

  void advance() {
    offset_ = items_[index_].end;
    ++index_;
  }
  bool eat(std::uint32_t value) {
    if (current() != value) return false;
    advance();
    return true;
  }
  ReaderCheckpoint checkpoint() const { return {index_, offset_}; }
  void rewind(ReaderCheckpoint c) {
    index_ = c.index;
    offset_ = c.offset;
  }

  std::uint32_t index() const { return index_; }
  std::uint32_t offset() const { return offset_; }
  // Start offset of the current item; the text length at the end.
  std::uint32_t current_start() const {
    return at_end() ? static_cast<std::uint32_t>(text_.size()) : items_[index_].start;
  }
  std::string_view text() const { return text_; }
  std::string_view slice(std::uint32_t start, std::uint32_t end) const { return text_.substr(start, end - start); }
  const std::vector<ReaderItem>& items() const { return items_; }

 private:
  std::string_view text_;
  std::vector<ReaderItem> items_;
  std::uint32_t index_ = 0;
  std::uint32_t offset_ = 0;
};

}  // namespace kelvo::azu::regexp
