// Runs the check and writes its verdict as one line: "ok", or the message,
// the label spans and the help separated by " | ".
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/azu/azu_regular_expression/parser/pattern_parser/pattern_parser_impl.h"

namespace kelvo::azu::regexp::testing {

inline std::string verdict(std::string_view pattern, std::optional<std::string_view> flags = std::nullopt,
                           std::uint32_t base = 0, std::uint32_t flags_base = 0) {
  auto result = regexp_literal_parse_pattern({pattern, flags, base, flags_base});
  auto* d = std::get_if<DiagPtr>(&result);
  if (!d) return "ok";
  std::string out((*d)->text());
  out += " |";
  if ((*d)->labels)
    for (const DiagnosticLabel& l : *(*d)->labels)
      out += " " + std::to_string(l.offset) + ".." + std::to_string(l.offset + l.length);
  out += " | ";
  if ((*d)->help) out += (*d)->help->view();
  return out;
}

// The message after the common prefix, or "ok".
inline std::string message(std::string_view pattern, std::optional<std::string_view> flags = std::nullopt) {
  std::string v = verdict(pattern, flags);
  if (v == "ok") return v;
  constexpr std::string_view prefix = "Invalid regular expression: ";
  std::string m = v.substr(0, v.find(" |"));
  return m.rfind(prefix, 0) == 0 ? m.substr(prefix.size()) : "unprefixed: " + m;
}

// Message and label spans without the help.
inline std::string located(std::string_view pattern, std::optional<std::string_view> flags = std::nullopt,
                           std::uint32_t base = 0, std::uint32_t flags_base = 0) {
  std::string v = verdict(pattern, flags, base, flags_base);
  if (v == "ok") return v;
  constexpr std::string_view prefix = "Invalid regular expression: ";
  std::string m = v.substr(0, v.rfind(" | "));
  return m.rfind(prefix, 0) == 0 ? m.substr(prefix.size()) : "unprefixed: " + m;
}

struct Case {
  const char* pattern;
  std::optional<std::string_view> flags;
  const char* want;  // "ok", or the message after the prefix and the label spans
};

inline void check_table(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(located(c.pattern, c.flags), c.want) << "/" << c.pattern << "/" << c.flags.value_or("<none>");
  }
}

inline PatternTree tree(std::string_view pattern, std::optional<std::string_view> flags = std::nullopt) {
  auto result = regexp_literal_parse_pattern({pattern, flags, 0, 0});
  return std::move(std::get<PatternTree>(result));
}

}  // namespace kelvo::azu::regexp::testing
