/*
 * Runs the folia-style-dump program as a child process and checks its exit status, its dump on
 * standard output and its counters on standard error. Each tool test hands options and a page to
 * style_dump, which writes the page to a temporary file, runs the command through the shell and
 * returns a ToolResult; stat then picks one counter out of the error text. The last test starts no
 * process: it parses selectors in this process and asks whether they depend on an element's id.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "folia/element/id_dependence.h"
#include "folia/css/stylesheet.h"
#include "folia/tests/style_fixture.h"

namespace {

// A status of -1 means no normal exit: the pipe could not be opened, or the child ended by a
// signal.
struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs folia-style-dump with `args` on a page holding `html`.
ToolResult style_dump(const std::string& args, const std::string& html) {
  const std::string dir = ::testing::TempDir();
  // The process id keeps test processes that share the temporary directory apart. Calls within one
  // process reuse the name, so they must not overlap.
  const std::string page = dir + "/folia_style_dump_" + std::to_string(::getpid()) + ".html";
  const std::string error = page + ".err";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // page before the tool opens it.
  std::ofstream(page, std::ios::binary) << html;
  // The shell splits args into words, while the page text travels by file, so quotes in the HTML
  // need no escaping.
  std::string command = std::string(QM_BIN_DIR) + "/folia-style-dump " + args + " " + page + " 2> " + error;
  ToolResult r;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    // pclose waits for the child to end, so the error file read below is complete.
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream in(error, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(page.c_str());
  std::remove(error.c_str());
  return r;
}

std::uint64_t stat(const std::string& err, const std::string& name) {
  std::smatch m;
  // The search is not anchored: the first place where the name is followed by a space and digits
  // wins. A counter that is absent gives the largest 64-bit value, which no expected count here
  // equals.
  if (!std::regex_search(err, m, std::regex(name + " (\\d+)"))) return ~0ull;
  return std::stoull(m[1]);
}

const char kPrelude[] =
    "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0} body{font:16px/normal FoliaTest}</style>"
    "</head><body>";

TEST(StyleDumpTool, FontKeysAndStats) {
  ToolResult r = style_dump("--font-keys --stats",
                     std::string(kPrelude) + "<div style='font-family:Arial'>a</div><p style='font-size:16.5px'>b</p>");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("font Arial:sz=16.000000:st=0:w=400:dl=0:dt=def(0):ds=0:dc=000000FF:ephs=:ephc=000000FF:ephp=0 "
                       "handle "),
            std::string::npos)
      << r.out;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("# viewport 360x640\nhtml:0 display=block", 0), 0u) << r.out;
  EXPECT_EQ(stat(r.err, "font_keys"), 3u);  // the FoliaTest 16 px, Arial and 16.5 px fonts
  // Two absent counters would also compare equal; the check for 3 above rules that out.
  EXPECT_EQ(stat(r.err, "font_creates"), stat(r.err, "font_keys"));
}

TEST(StyleDumpTool, DeclarationCacheEmptiesOnceOverAPage) {
  std::string html = kPrelude;
  int n = 0;
  for (int e = 0; e < 5001; ++e) {
    html += "<i style='";
    // n runs on across elements, so no declaration text repeats: 5001 elements times 10 give the
    // widths 0 to 50009, hence 50010 misses.
    for (int d = 0; d < 10; ++d) html += "width:" + std::to_string(n++) + "px;";
    html += "'></i>";
  }
  ToolResult r = style_dump("--stats", html);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stat(r.err, "decl_cache_clears"), 1u) << r.err;
  EXPECT_LT(stat(r.err, "decl_cache_entries"), 50001u);
  EXPECT_EQ(stat(r.err, "decl_cache_misses"), 50010u);
}

TEST(StyleDumpTool, Fields) {
  ToolResult r = style_dump("--fields display,border_left,grid_column,color",
                            std::string(kPrelude) + "<div id=g style='display:grid'><span id=i style='grid-column:2 / "
                                                    "span 3;border-left:1.3px solid red'>x</span></div>");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("html:0/body:1/div:0#g/span:0#i display=block border_left={1px,solid,#FF0000FF} "
                       "grid_column={2,0,3} color=#000000FF\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(style_dump("--fields display,nope", "x").status, 2);
}

// Records shared between siblings and text runs keep the benchmark page at
// most two records per tag element.
TEST(StyleDumpTool, BenchmarkPageSharesRecords) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/folia/bench/widget-board.html", std::ios::binary);
  ASSERT_TRUE(in) << "folia/bench/widget-board.html under QM_SOURCE_DIR";
  std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ToolResult r = style_dump("--ua " + std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css --stats", html);
  ASSERT_EQ(r.status, 0) << r.err;
  // Makes sure the page is large enough for the ratio below to mean something.
  EXPECT_GT(stat(r.err, "elements"), 2000u);
  EXPECT_LE(stat(r.err, "computed_styles"), 2 * stat(r.err, "elements"));
}

TEST(StyleDumpTool, UsageAndFileErrors) {
  EXPECT_EQ(style_dump("--bogus", "x").status, 2);
  EXPECT_EQ(style_dump("--ua /nonexistent/ua.css", "x").status, 2);
  EXPECT_EQ(style_dump("--viewport 0x5", "x").status, 2);
}

TEST(IdDependence, SelectorUsesId) {
  folia::StringIdTable names;
  folia::seed_name_table(names);
  struct Case {
    const char* selector;
    bool uses;
  } cases[] = {{"#a > p", true},         {"div #a span", true},   {"[ID=x]", true},    {"[idx]", false},
               {"[data-id]", false},     {":not(#a)", true},      {":is(p, #b)", true}, {"div.c:hover p", false}};
  for (const Case& c : cases) {
    // A new sheet for each case keeps selectors[0] the case's own.
    folia::StyleSheet sheet{{}, 0, 1};
    folia::SheetContext context(names, nullptr);
    folia::css_parse_stylesheet(sheet, std::string(c.selector) + "{color:red}", "", context, nullptr, true);
    // The comma inside :is(p, #b) must not split the rule into two selectors.
    ASSERT_EQ(sheet.selectors.size(), 1u) << c.selector;
    EXPECT_EQ(folia::selector_uses_id(names, *sheet.selectors[0]), c.uses) << c.selector;
  }
}

}  // namespace
