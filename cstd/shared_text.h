// An immutable text that several owners hold at once without copies: the
// page a renderer writes and the documents built from it keep the same
// bytes. A copy shares the bytes; the bytes never change once made, so a
// view of them lasts as long as any holder does.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace cstd {

class SharedText {
 public:
  SharedText() = default;
  // Takes the string's bytes (moved in, or copied from an lvalue).
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  // Copies the viewed bytes: a text of its own for a caller that has only a view.
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string_view(text)) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  const std::string& str() const { return text_ ? *text_ : empty_string(); }
  // Whether both hold the very same bytes (not merely equal ones).
  bool same_bytes(const SharedText& other) const { return text_ == other.text_; }
  void clear() { text_.reset(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

 private:
  static const std::string& empty_string() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> text_;
};

}  // namespace cstd
