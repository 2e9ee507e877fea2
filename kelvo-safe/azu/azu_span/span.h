// Byte ranges of the UTF-8 source text and the labels diagnostics put on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::azu {

// Byte range [start, end) of the source; start never exceeds end.
struct Span {
  uint32_t start = 0;
  uint32_t end = 0;

  constexpr uint32_t size() const { return end - start; }
  constexpr bool empty() const { return start == end; }
  friend constexpr bool operator==(Span, Span) = default;
};

// Debug form: "Span { start: 0, end: 3 }"; `pretty` puts each field on its own
// line, `hex` writes the values in hexadecimal.
std::string span_debug(Span span, bool pretty = false, bool hex = false);

// The source bytes the span covers; nothing when the span is reversed, runs
// past the text or cuts a multi-byte character.
std::optional<std::string_view> span_text(Span span, std::string_view source);

// One labelled source range of a diagnostic.
struct DiagnosticLabel {
  std::optional<std::string> text;
  uint64_t offset = 0;
  uint64_t length = 0;
  bool primary = false;
};

inline DiagnosticLabel label_at(Span span) { return {std::nullopt, span.start, span.end - span.start, false}; }
inline DiagnosticLabel label_at(Span span, std::string text, bool primary = false) {
  return {std::move(text), span.start, span.end - span.start, primary};
}

}  // namespace kelvo::azu
