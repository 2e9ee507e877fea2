// Development tool of the regular-expression engine.
//   rexil_cli compile PATTERN FLAGS      the program's instructions, one a line
//   rexil_cli exec PATTERN FLAGS [--last-index N]
//                                        subject on standard input (WTF-8); prints the
//                                        first match as {"index":N,"captures":[...]} in
//                                        UTF-16 units, or null
//   rexil_cli oracle FILE.jsonl          compares recorded answers; "N passed, M failed"
// Exit codes: 0 done, 1 pattern refused (or oracle mismatches), 2 usage, 3 budget stop,
// 4 interrupted.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "kelvo-safe/rexil/classicalbacktrack.h"
#include "kelvo-safe/rexil/parse.h"
#include "widget-sandbox/json/json.h"

using namespace kelvo::rexil;

namespace {

// One message for both stops that end with code 3, whether the budget ran out or the search went
// too deep.
const char* kTooComplex = "regular expression is too complex to match";

int usage() {
  std::cerr << "usage: rexil_cli compile PATTERN FLAGS | exec PATTERN FLAGS [--last-index N] | oracle FILE\n";
  return 2;
}

// Splits code points above 0xFFFF into surrogate pairs: U+1F600 less 0x10000 is 0xF600, which
// gives 0xD83D and 0xDE00. Smaller values pass unchanged, including lone surrogates, so a subject
// may hold unpaired halves.
std::u16string to_utf16(const std::u32string& cps) {
  std::u16string out;
  for (char32_t c : cps) {
    if (c > 0xFFFF) {
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// The whole match comes first, then one entry per group, null for a group that took no part. The
// oracle compares this text character by character, so spacing matters.
std::string captures_json(const RegexMatch& m) {
  std::string s = "[[" + std::to_string(m.range.first) + "," + std::to_string(m.range.second) + "]";
  for (const auto& c : m.captures) {
    s += ",";
    s += c ? "[" + std::to_string(c->first) + "," + std::to_string(c->second) + "]" : "null";
  }
  return s + "]";
}

// What one run gave, in a form both exec and the oracle can use. Code 0 covers a match and no
// match alike; an empty captures text tells them apart.
struct Outcome {
  int code = 0;           // 0 ran, 1 refused, 3 budget stop, 4 interrupted
  std::string text;       // message, or the match JSON / "null"
  std::string captures;   // captures JSON when matched
};

Outcome run(const std::string& pattern, const std::string& flag_text, const std::u16string& subject,
            std::uint64_t last_index) {
  Outcome out;
  std::uint8_t flags = 0;
  if (!regexp_flags_from_text(flag_text, flags)) {
    out.code = 1;
    out.text = "SyntaxError: Invalid flags";
    return out;
  }
  auto parsed = regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(), flags);
  if (auto* e = std::get_if<ParseError>(&parsed)) {
    out.code = 1;
    out.text = "SyntaxError: " + e->message;
    return out;
  }
  // Refers into parsed, which must therefore stay alive until the search is over.
  const RegexProgram& program = std::get<RegexProgram>(parsed);
  bool sticky = flags & kFlagSticky;
  // Without g or y the given index is ignored, so --last-index 5 with the flags "i" still searches
  // from 0.
  bool uses_last_index = flags & (kFlagSticky | kFlagGlobal);
  RegexStepBudget budget;
  bool ascii = std::all_of(subject.begin(), subject.end(), [](char16_t u) { return u < 0x80; });
  SearchResult r = regex_exec_utf16(program, subject.data(), subject.size(), uses_last_index ? last_index : 0,
                                    sticky, budget, ascii);
  if (r.status == SearchStatus::Stopped) {
    out.code = r.stop == BudgetStatus::Interrupted ? 4 : 3;
    out.text = r.stop == BudgetStatus::Interrupted ? "Interrupted" : std::string("RangeError: ") + kTooComplex;
    return out;
  }
  if (r.status == SearchStatus::NoMatch) {
    out.text = "null";
    return out;
  }
  out.captures = captures_json(r.match);
  out.text = "{\"index\":" + std::to_string(r.match.range.first) + ",\"captures\":" + out.captures + "}";
  return out;
}

int oracle(const char* path) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "cannot read " << path << "\n";
    return 2;
  }
  std::string line;
  std::size_t passed = 0, failed = 0, lineno = 0;
  while (std::getline(file, line)) {
    ++lineno;
    // Blank lines are skipped but still numbered, so a reported line number agrees with the file.
    if (line.empty()) continue;
    auto v = sandbox::json_parse(line, sandbox::kJsonDepthLimit, true);
    // Text that isn't JSON, or isn't an object, leaves obj null. Every member lookup then gives
    // null, and the line is counted as malformed along with those lacking a required key.
    const sandbox::JsonValue::Object* obj = v ? v->if_object() : nullptr;
    auto member = [&](const char* key) -> const sandbox::JsonValue* {
      if (!obj) return nullptr;
      for (const auto& e : *obj)
        if (e.key == key) return &e.value;
      return nullptr;
    };
    const auto *p = member("p"), *f = member("f"), *s = member("s"), *li = member("li"), *want = member("r");
    // The key "li" is not required; without it the run starts at 0.
    if (!p || !p->is_string() || !f || !f->is_string() || !s || !s->is_array() || !want) {
      std::cerr << "line " << lineno << ": malformed\n";
      ++failed;
      continue;
    }
    std::u16string subject;
    // The subject is recorded as numbers, one per UTF-16 unit, so unpaired surrogates survive the
    // trip through JSON.
    for (const auto& u : s->as_array()) subject.push_back(char16_t(u.as_number()));
    std::uint64_t last = li && li->is_number() ? std::uint64_t(li->as_number()) : 0;
    Outcome got = run(p->as_string(), f->as_string(), subject, last);
    // A string is taken as it stands, which suits a recorded "SyntaxError". Other values are
    // written out again, so the spacing used in the file doesn't matter.
    std::string expected;
    if (want->is_string()) expected = want->as_string();
    else expected = sandbox::json_to_string(*want);
    // Any refusal becomes the bare word "SyntaxError", so the wording of messages is not compared.
    // A budget stop or an interruption shows its own text and won't equal a recorded match.
    std::string actual = got.code == 1 ? "SyntaxError" : got.code != 0 ? got.text : got.captures.empty() ? "null" : got.captures;
    if (actual == expected) {
      ++passed;
    } else {
      // Printing ends after 200 failures, malformed lines included, but counting goes on so the
      // totals stay complete.
      if (failed < 200)
        std::cout << "mismatch line " << lineno << ": /" << p->as_string() << "/" << f->as_string()
                  << " expected " << expected << " got " << actual << (got.code == 1 ? " (" + got.text + ")" : "")
                  << "\n";
      ++failed;
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  // A known command with the wrong number of arguments matches none of the branches and ends at
  // the usage text.
  if (cmd == "oracle" && argc == 3) return oracle(argv[2]);
  if (cmd == "compile" && argc == 4) {
    std::uint8_t flags = 0;
    if (!regexp_flags_from_text(argv[3], flags)) {
      std::cout << "SyntaxError: Invalid flags\n";
      return 1;
    }
    std::string pattern = argv[2];
    auto parsed = regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(), flags);
    if (auto* e = std::get_if<ParseError>(&parsed)) {
      std::cout << "SyntaxError: " << e->message << "\n";
      return 1;
    }
    std::cout << program_debug_text(std::get<RegexProgram>(parsed));
    return 0;
  }
  // argv counts the program name, so 4 means pattern and flags alone and 6 adds the option with
  // its value.
  if (cmd == "exec" && (argc == 4 || argc == 6)) {
    std::uint64_t last_index = 0;
    if (argc == 6) {
      if (std::string(argv[4]) != "--last-index") return usage();
      last_index = std::stoull(argv[5]);
    }
    // Reads standard input to its end without trimming, so a trailing newline is part of the
    // subject. The extra parentheses keep this from being parsed as a function declaration.
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::u16string subject =
        to_utf16(wtf8_decode(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
    Outcome o = run(argv[2], argv[3], subject, last_index);
    std::cout << o.text << "\n";
    return o.code;
  }
  return usage();
}
