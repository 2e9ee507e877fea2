// Layout at a width, the paint pass and the document lifecycle end to end
// through the dump's layout modes over the fake client.
#include "document/testing/layout_dump.h"

#include <gtest/gtest.h>
#include "testing/scratch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace document::testing {
namespace {

const std::string kDir = QM_DOCUMENT_TEST_DIR "/layout/";
const std::string kUa = QM_SOURCE_DIR "/folia/tests/layout-corpus/ua.css";

// Runs the dump with the given arguments and checks its exit code. The views point into args,
// which outlives the call. A wrong code is recorded without stopping the test, and the output is
// returned either way.
std::string dump(std::vector<std::string> args, int expected_code = 0) {
  std::vector<std::string_view> views(args.begin(), args.end());
  std::string out, err;
  EXPECT_EQ(run_layout_dump(views, out, err), expected_code) << err << out;
  return out;
}

// Returns the lines between one "== name" header and the next, with their final newline. A missing
// section gives a marker text, so it cannot be mistaken for an empty one.
std::string section(const std::string& out, const std::string& name) {
  const std::string head = "== " + name + "\n";
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return "(no section " + name + ")";
  const std::size_t from = at + head.size();
  // The search starts at the newline that ends the header itself, so an empty section is
  // recognised. In "== a\n== b\n" the body of a starts at 5, the match is at 4, and the length is
  // 4 + 1 - 5 = 0.
  const std::size_t next = out.find("\n== ", from - 1);
  return out.substr(from, next == std::string::npos ? std::string::npos : next + 1 - from);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t b = 0;
  while (b < text.size()) {
    const std::size_t e = text.find('\n', b);
    lines.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return lines;
}

// Callers put the trailing space in the prefix, so that "62 " cannot match a longer number that
// begins with the same digits.
std::size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.starts_with(prefix) ? 1 : 0;
  return n;
}

// A script in the test's temporary folder.
std::string write_script(const std::string& name, const std::string& text) {
  const std::string p = qm_testing::scratch_path(name);
  // Binary mode keeps the newlines as written. The temporary stream closes at the end of this
  // statement, so the script is complete on disk before the dump opens it.
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

TEST(LayoutDump, LaysOutMeasuresInOneBatchAndPaints) {
  const std::string out =
      dump({"--ua", kUa, "--width", "320", "--requests", "--boxes", "--display-list", kDir + "s1.script"});
  EXPECT_TRUE(section(out, "layout").starts_with("layout 1 over_budget=false boxes=")) << out;
  const std::string boxes = section(out, "boxes");
  // The first box is 20 high and starts at 8, so the next one starts at 28. Its width of 304 is
  // the 320 given less 8 on each side.
  EXPECT_NE(boxes.find("#3 8 8 100 20\n"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("#4 8 28 304 "), std::string::npos) << boxes;
  const std::vector<std::string> requests = lines_of(section(out, "requests"));
  // A request line does not carry the id its font receives. Ids follow the order of opening, from
  // 1, so counting the "60 " lines gives the id of the sans-serif face.
  std::size_t font = 0, sans = 0, opened = 0;
  for (const std::string& l : requests) {
    if (!l.starts_with("60 ")) continue;
    ++opened;
    if (l == "60 form=0 family=\"sans-serif\" size=16 weight=400 italic=0 features=\"\"") {
      ++sans;
      font = opened;
    }
  }
  ASSERT_EQ(sans, 1u) << out;
  const std::string f = std::to_string(font);
  // The text must appear in a batch request under that font id, and no single-width request may
  // ask for it as well.
  bool batched = false;
  for (const std::string& l : requests) {
    batched = batched || (l.starts_with("64 ") && l.find(f + ":\"ab\"") != std::string::npos);
    EXPECT_FALSE(l.starts_with("61 ") && l.find("\"ab\"") != std::string::npos) << l;
  }
  EXPECT_TRUE(batched) << out;
  const std::string list = section(out, "display-list");
  EXPECT_NE(list.find("0 rect=8,8,100,20 rect2=8,8,100,20 color=ff0000ff flag_a=1\n"), std::string::npos) << list;
  std::size_t texts = 0;
  for (const std::string& l : lines_of(list)) {
    if (!l.starts_with("4 text=\"ab\" rect=8,")) continue;
    ++texts;
    EXPECT_NE(l.find(",20,"), std::string::npos) << l;
    // The painted text has to name the same font that was measured, which ties the display list
    // back to the request log.
    EXPECT_NE(l.find("value_b=" + f), std::string::npos) << l;
  }
  EXPECT_EQ(texts, 1u) << list;
}

TEST(LayoutDump, SecondLayoutsAndRebuildsAskTheClientNothing) {
  for (const char* mode : {"--twice", "--rebuild"}) {
    const std::string out = dump({"--ua", kUa, "--width", "320", "--requests", mode, kDir + "s1.script"});
    const std::string requests = section(out, "requests");
    const std::string marker = std::string(mode) == "--twice" ? "-- layout 2\n" : "-- rebuild\n";
    ASSERT_NE(requests.find(marker), std::string::npos) << out;
    // Ending with the marker means nothing was logged after it, so the second pass got by on what
    // the first had already asked.
    EXPECT_TRUE(requests.ends_with(marker)) << mode << "\n" << requests;
    EXPECT_EQ(count_prefix(lines_of(section(out, "layout")), "layout "), 2u);
  }
}

TEST(LayoutDump, DestroyClosesEveryFaceInKeyOrder) {
  const std::string out = dump({"--ua", kUa, "--width", "320", "--requests", "--destroy", kDir + "s1.script"});
  const std::vector<std::string> requests = lines_of(section(out, "requests"));
  // Ids are taken from the order of opening, then the list is sorted into the order the closes are
  // expected in.
  std::vector<std::pair<std::string, std::size_t>> opened;  // key text, font id
  std::vector<std::string> closes;
  bool after = false;
  for (const std::string& l : requests) {
    if (l == "-- destroy") after = true;
    // The size is read before the new entry goes in, so adding one gives the first face id 1.
    if (!after && l.starts_with("60 ")) opened.emplace_back(l.substr(l.find("family=")), opened.size() + 1);
    if (after && l.starts_with("46 ")) closes.push_back(l);
    if (after) {
      EXPECT_TRUE(l == "-- destroy" || l.starts_with("46 ")) << l;
    }
  }
  ASSERT_FALSE(opened.empty());
  // Face-key order: family bytewise first; the fixture's faces differ in
  // family and size only.
  std::sort(opened.begin(), opened.end(), [](const auto& a, const auto& b) {
    const std::string fa = a.first.substr(0, a.first.find(" size=")), fb = b.first.substr(0, b.first.find(" size="));
    if (fa != fb) return fa < fb;
    // Sizes are compared as numbers, since as text "16" would sort before "9". The conversion
    // stops at the blank after the number.
    return std::stof(a.first.substr(a.first.find("size=") + 5)) < std::stof(b.first.substr(b.first.find("size=") + 5));
  });
  ASSERT_EQ(closes.size(), opened.size()) << out;
  for (std::size_t i = 0; i < closes.size(); ++i) EXPECT_EQ(closes[i], "46 id=" + std::to_string(opened[i].second));
}

TEST(LayoutDump, ClientWithoutAnswerLeavesTheLayoutWhole) {
  const std::string out =
      dump({"--ua", kUa, "--width", "320", "--requests", "--display-list", kDir + "no_answer.script"});
  EXPECT_EQ(section(out, "remote"), "failure \"a request got no answer\"\n");
  const std::vector<std::string> requests = lines_of(section(out, "requests"));
  ASSERT_FALSE(requests.empty());
  // The unanswered font request is the last line in the log: once the failure is set, nothing more
  // is sent. The layout still completes, but without text items.
  EXPECT_TRUE(requests.back().starts_with("60 form=0 family=\"no-answer\"")) << requests.back();
  EXPECT_TRUE(section(out, "layout").starts_with("layout 1 over_budget=false")) << out;
  EXPECT_EQ(section(out, "display-list").find("4 text="), std::string::npos) << out;
}

TEST(LayoutDump, ImagePastTheLimitIsReportedOnce) {
  std::string ops = R"({"type":"ops","ops":[{"op":"el","id":2,"adopt":"body"})";
  // The number inside each source makes it distinct, so no two images share a record and the
  // 4097th is the first past the limit.
  for (int i = 1; i <= 4097; ++i) {
    const std::string id = std::to_string(100 + i);
    ops += R"(,{"op":"el","id":)" + id + R"(,"tag":"img","attrs":[["src","data:image/png;base64,)" +
           std::to_string(i) + R"(,1x1"]]},{"op":"ins","id":)" + id + R"(,"parent":2})";
  }
  const std::string out = dump({"--width", "320", "--requests", write_script("images.script", ops + "]}\n")});
  // Each source is 26 bytes plus its digits. For 1 to 4096 that is 4096 * 26 = 106496 and 9 + 180
  // + 2700 + 12388 = 15277 digits, 121773 together.
  EXPECT_EQ(section(out, "diagnostics"), "diagnostic \"image limit: 4096 sources, 121773 bytes\"\n");
  EXPECT_EQ(count_prefix(lines_of(section(out, "requests")), "62 "), 4096u);
}

TEST(LayoutDump, DeepNestingLaysOutWithinTheBudget) {
  std::string ops = R"({"type":"ops","ops":[{"op":"el","id":2,"adopt":"body"})";
  // The parent is set from i before i is increased, so each div goes into the one just made: 11
  // into 2, 12 into 11, and so on to 1032.
  for (int i = 1, parent = 2; i <= 1022; parent = 10 + i, ++i) {
    const std::string id = std::to_string(10 + i);
    ops += R"(,{"op":"el","id":)" + id + R"(,"tag":"div"},{"op":"ins","id":)" + id + R"(,"parent":)" +
           std::to_string(parent) + "}";
    // The text goes into div 1031, ahead of the innermost div. Its id, 5000, lies clear of the ids
    // the loop hands out.
    if (i == 1021) ops += R"(,{"op":"text","id":5000,"data":"deep"},{"op":"ins","id":5000,"parent":)" + id + "}";
  }
  const std::string out = dump({"--width", "320", "--check", write_script("deep.script", ops + "]}\n")});
  EXPECT_TRUE(section(out, "layout").starts_with("layout 1 over_budget=false")) << out;
}

TEST(LayoutDump, TheNodeMapHoldsEachNodeOnceInAscendingOrder) {
  const std::string out = dump({"--ua", kUa, "--width", "320", "--node-map", kDir + "s1.script"});
  const std::vector<std::string> map = lines_of(section(out, "node-map"));
  ASSERT_EQ(map.size(), 3u) << out;
  std::vector<std::string> elements;
  for (std::size_t i = 0; i < map.size(); ++i) {
    // Node numbers start at 2 and rise by one per line, so this check covers both order and gaps.
    EXPECT_TRUE(map[i].starts_with("node " + std::to_string(i + 2) + " #")) << map[i];
    elements.push_back(map[i].substr(map[i].find('#')));
  }
  std::sort(elements.begin(), elements.end());
  // On sorted text, unique returns the end only when no two entries are equal, so an element
  // listed under two nodes fails here.
  EXPECT_EQ(std::unique(elements.begin(), elements.end()), elements.end());
  EXPECT_TRUE(section(out, "layout").starts_with("layout 1 over_budget=false boxes=")) << out;
}

TEST(LayoutDump, UsageErrors) {
  // Exit code 2 covers a width that is not a number, a call without a script and a script that
  // cannot be found.
  dump({"--width", "x", kDir + "s1.script"}, 2);
  dump({"--width", "320"}, 2);
  dump({"--width", "320", kDir + "missing.script"}, 2);
}

}  // namespace
}  // namespace document::testing
