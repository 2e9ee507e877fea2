// The recorded answers of an independent ECMAScript engine for a seeded corpus,
// and two internal oracles over the same cases: every subject kind agrees on
// all-ASCII subjects, and neither the optimiser nor the start filter ever
// changes a result.
#include <gtest/gtest.h>

#include <fstream>

#include "kelvo-safe/rexil/tests/test_support.h"
#include "widget-sandbox/json/json.h"

namespace kelvo::rexil {
namespace {

// One corpus line. The subject is held as UTF-16 code units, so an unpaired surrogate such as
// 0xD800 can be a test input.
struct Case {
  std::string pattern, flags;
  std::u16string subject;
  std::uint64_t last = 0;
  std::string want;
};

std::vector<Case> load_corpus() {
  std::vector<Case> out;
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/rexil/tests/data/oracle_corpus.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    auto v = sandbox::json_parse(line, sandbox::kJsonDepthLimit, true);
    // A line that does not parse to an object is dropped without a message; only the size check in
    // the test notices if many go missing.
    if (!v || !v->is_object()) continue;
    Case c;
    for (const auto& e : v->as_object()) {
      if (e.key == "p") c.pattern = e.value.as_string();
      else if (e.key == "f") c.flags = e.value.as_string();
      else if (e.key == "li") c.last = std::uint64_t(e.value.as_number());
      else if (e.key == "s")
        for (const auto& u : e.value.as_array()) c.subject.push_back(char16_t(u.as_number()));
      else if (e.key == "r") c.want = e.value.is_string() ? e.value.as_string() : sandbox::json_to_string(e.value);
    }
    out.push_back(std::move(c));
  }
  return out;
}

TEST(Oracle, CorpusMatchesTheRecordedAnswers) {
  std::vector<Case> corpus = load_corpus();
  // A corpus file that cannot be opened yields an empty vector, and the loop below would then pass
  // without testing anything.
  ASSERT_GT(corpus.size(), 20000u);
  std::size_t failed = 0, kinds = 0;
  for (const Case& c : corpus) {
    auto compiled = testing::compile(c.pattern, c.flags);
    std::string got;
    if (std::holds_alternative<std::string>(compiled)) {
      got = "SyntaxError";
    } else {
      const RegexProgram& p = std::get<RegexProgram>(compiled);
      got = testing::exec_program(p, c.flags, c.subject, c.last);
      // Compiled again with the third argument false, for the optimiser comparison. std::get
      // throws if this build is rejected where the first was accepted.
      auto plain = testing::compile(c.pattern, c.flags, false);
      EXPECT_EQ(testing::exec_program(std::get<RegexProgram>(plain), c.flags, c.subject, c.last), got)
          << "optimiser changed /" << c.pattern << "/" << c.flags;
      // The filter is reset on a copy because p is run again below with its own filter.
      RegexProgram unfiltered = p;
      unfiltered.start = StartFilter{};
      EXPECT_EQ(testing::exec_program(unfiltered, c.flags, c.subject, c.last), got)
          << "start filter changed /" << c.pattern << "/" << c.flags;
      bool ascii = std::all_of(c.subject.begin(), c.subject.end(), [](char16_t u) { return u < 0x80; });
      bool sticky = c.flags.find('y') != std::string::npos;
      // The start index counts only under g or y: with flags "i" and last 5, matching starts at 0.
      std::uint64_t start = sticky || c.flags.find('g') != std::string::npos ? c.last : 0;
      // A start equal to the length is still run, as an empty match is possible there; for a
      // three-unit subject, 3 runs and 4 is skipped.
      if (ascii && start <= c.subject.size()) {
        ++kinds;
        std::string bytes = testing::exec_kind(p, SubjectKind::Bytes, c.subject, start, sticky);
        EXPECT_EQ(testing::exec_kind(p, SubjectKind::Ucs2, c.subject, start, sticky), bytes) << c.pattern;
        EXPECT_EQ(testing::exec_kind(p, SubjectKind::Utf16, c.subject, start, sticky), bytes) << c.pattern;
      }
    }
    if (got != c.want) {
      ++failed;
      ADD_FAILURE() << "/" << c.pattern << "/" << c.flags << " expected " << c.want << " got " << got;
      // Stops at the 21st mismatch to keep the log readable.
      if (failed > 20) break;
    }
  }
  // Guards against the ASCII condition quietly skipping the subject kind comparison.
  EXPECT_GT(kinds, 10000u);
  std::printf("%zu passed, %zu failed\n", corpus.size() - failed, failed);
}

}  // namespace
}  // namespace kelvo::rexil
