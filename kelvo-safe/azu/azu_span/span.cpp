/*
 * Prints a span as text, and cuts its text out of a source only if both ends fall on UTF-8
 * character boundaries.
 */
#include "kelvo-safe/azu/azu_span/span.h"

#include <cstdio>

namespace kelvo::azu {

namespace {
std::string number(uint32_t v, bool hex) {
  char buf[16];
  std::snprintf(buf, sizeof buf, hex ? "0x%x" : "%u", v);
  return buf;
}
bool on_boundary(std::string_view s, uint32_t off) {
  // The size test comes before the index, so the end offset is never read. A byte of the form
  // 10xxxxxx lies inside a character.
  return off == 0 || off == s.size() || (static_cast<unsigned char>(s[off]) & 0xC0) != 0x80;
}
}  // namespace

std::string span_debug(Span span, bool pretty, bool hex) {
  if (pretty) {
    return "Span {\n    start: " + number(span.start, hex) + ",\n    end: " + number(span.end, hex) + ",\n}";
  }
  return "Span { start: " + number(span.start, hex) + ", end: " + number(span.end, hex) + " }";
}

std::optional<std::string_view> span_text(Span span, std::string_view source) {
  if (span.end < span.start || span.end > source.size()) return std::nullopt;
  if (!on_boundary(source, span.start) || !on_boundary(source, span.end)) return std::nullopt;
  return source.substr(span.start, span.end - span.start);
}

}  // namespace kelvo::azu
