// Compiles and runs patterns for the tests, with the answer as compact text.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "kelvo-safe/rexil/classicalbacktrack.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo::rexil::testing {

inline std::uint8_t flag_bits(const std::string& flags) {
  std::uint8_t bits = 0;
  // Flag text that is refused becomes 0xFF, every bit set, and compile hands that value to the
  // parser like any other.
  if (!regexp_flags_from_text(flags, bits)) return 0xFF;
  return bits;
}

// The program, or the refusal as "SyntaxError: <message>".
inline std::variant<RegexProgram, std::string> compile(const std::string& pattern, const std::string& flags,
                                                       bool optimise = true) {
  // Compiling takes two steps, and either can refuse. Both refusals get the same prefix, so a test
  // can't tell from the text which step said no. The optimise switch reaches only the first step.
  auto ir = regexp_parse_to_ir(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(),
                               flag_bits(flags), optimise);
  if (auto* e = std::get_if<ParseError>(&ir)) return "SyntaxError: " + e->message;
  auto p = regexp_compile_ir(std::move(std::get<RegexIr>(ir)));
  if (auto* e = std::get_if<ParseError>(&p)) return "SyntaxError: " + e->message;
  return std::move(std::get<RegexProgram>(p));
}

inline std::string dump(const std::string& pattern, const std::string& flags = "") {
  auto p = compile(pattern, flags);
  if (auto* e = std::get_if<std::string>(&p)) return *e;
  return program_debug_text(std::get<RegexProgram>(p));
}

// A match from 1 to 3 whose single group took no part reads "[[1,3],null]". Stops are sorted out
// first, because the match fields are read only for a search that ended with a match.
inline std::string result_text(const SearchResult& r) {
  if (r.status == SearchStatus::Stopped) {
    switch (r.stop) {
      case BudgetStatus::Exhausted: return "Exhausted";
      case BudgetStatus::TooDeep: return "TooDeep";
      case BudgetStatus::Interrupted: return "Interrupted";
      // A stopped search that still reports Running contradicts itself; the odd text makes that
      // show up in a comparison.
      case BudgetStatus::Running: return "Running?";
    }
  }
  if (r.status == SearchStatus::NoMatch) return "null";
  auto pair = [](std::uint64_t a, std::uint64_t b) { return "[" + std::to_string(a) + "," + std::to_string(b) + "]"; };
  std::string s = "[" + pair(r.match.range.first, r.match.range.second);
  for (const auto& c : r.match.captures) s += "," + (c ? pair(c->first, c->second) : std::string("null"));
  return s + "]";
}

// Runs as the exec operation would: sticky (y) is one attempt, g and y start at last_index.
inline std::string exec_program(const RegexProgram& program, const std::string& flags, const std::u16string& subject,
                                std::uint64_t last_index = 0, RegexStepBudget* budget = nullptr) {
  RegexStepBudget local;
  // A caller's budget is used by reference, so what is left of it can be read after the run.
  // Without one, a default budget lives for this call only.
  RegexStepBudget& b = budget ? *budget : local;
  bool sticky = flags.find('y') != std::string::npos;
  bool from_last = sticky || flags.find('g') != std::string::npos;
  // An empty subject counts as ASCII, since all_of is true for an empty range.
  bool ascii = std::all_of(subject.begin(), subject.end(), [](char16_t u) { return u < 0x80; });
  // Without g or y the last_index argument is ignored and the search starts at 0.
  return result_text(
      regex_exec_utf16(program, subject.data(), subject.size(), from_last ? last_index : 0, sticky, b, ascii));
}

inline std::string exec(const std::string& pattern, const std::string& flags, const std::u16string& subject,
                        std::uint64_t last_index = 0) {
  auto p = compile(pattern, flags);
  if (auto* e = std::get_if<std::string>(&p)) return *e;
  return exec_program(std::get<RegexProgram>(p), flags, subject, last_index);
}

// One subject kind chosen by the caller (the byte kind needs an all-ASCII subject).
inline std::string exec_kind(const RegexProgram& program, SubjectKind kind, const std::u16string& subject,
                             std::uint64_t start, bool one_attempt) {
  // Narrowing keeps one byte for each unit, so lengths and offsets agree between both kinds only
  // for ASCII text. The copy must outlive the search, because the subject holds a bare pointer
  // into it.
  std::string bytes(subject.begin(), subject.end());
  RegexSubject s;
  s.length = subject.size();
  s.unicode = (program.flags.unicode || program.flags.unicode_sets) ? 1 : 0;
  // Just one of the two pointers is set, and it has to fit the kind passed to regex_search.
  if (kind == SubjectKind::Bytes) s.bytes = reinterpret_cast<const std::uint8_t*>(bytes.data());
  else s.units = subject.data();
  RegexStepBudget budget;
  return result_text(regex_search(program, s, kind, start, one_attempt, budget));
}

}  // namespace kelvo::rexil::testing
