/*
 * Cuts the style sheet out of an embedded C++ header text and keeps the result for the life of the
 * process. The extraction looks for its markers strictly in order, each search starting behind the
 * previous find.
 */
#include "renderer/default_sheet.h"

#include <cstddef>
#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace renderer {

extern const char kMasterCssBytes[];
extern const std::size_t kMasterCssSize;

std::string_view embedded_master_text() { return {kMasterCssBytes, kMasterCssSize}; }

std::string concat3(std::string_view a, std::string_view b, std::string_view c) {
  constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
  // Compares by subtraction so that the check itself cannot wrap; the first half proves that a + b
  // fits before the second half adds them.
  if (a.size() > max - b.size() || a.size() + b.size() > max - c.size()) kelvo::fatal("string length overflow");
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out += a;
  out += b;
  out += c;
  return out;
}

std::string extract_default_sheet(std::string_view text) {
  const std::size_t name = text.find("master_css");
  if (name == std::string_view::npos) return {};
  const std::size_t r = text.find("R\"", name);
  if (r == std::string_view::npos) return {};
  const std::size_t open = text.find('(', r + 2);
  if (open == std::string_view::npos) return {};
  // A raw string ends only with its own delimiter: one opened by R"css( ends at )css", so a plain
  // )" inside the sheet does not cut it short.
  const std::string terminator = concat3(")", text.substr(r + 2, open - (r + 2)), "\"");
  const std::size_t end = text.find(terminator, open + 1);
  if (end == std::string_view::npos) return {};
  const std::string_view content = text.substr(open + 1, end - (open + 1));
  std::string out;
  out.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    // Drops only a CR directly before an LF; a lone CR is kept.
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    out += content[i];
  }
  return out;
}

const std::string& default_style_sheet_text() {
  static const std::string sheet = extract_default_sheet(embedded_master_text());
  return sheet;
}

}  // namespace renderer
