/*
 * Runs the folia-doc-dump program as a child process and checks the text it prints, its exit code
 * and its error messages. A test passes options and HTML to run_tool, then compares the captured
 * output whole, by substring, or cut down by renderer_lines or element_block. Expected element
 * numbers such as #3 follow creation order and count text pieces as well as elements, so a change
 * to a test's markup shifts the numbers after it. Temporary files are named by process id:
 * separate test processes do not collide, but runs inside one process reuse the same names and
 * must follow one another.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
  // Stays -1 when the command could not be started or did not exit normally, so it matches neither
  // the 0 nor the 1 that the tests expect.
  int status = -1;
  std::string out;
};

// Runs folia-doc-dump with `args`, `html` on standard input; standard error
// goes to a file beside the input.
ToolRun run_tool(const std::string& args, const std::string& html, std::string* err = nullptr) {
  // The process id keeps test processes running side by side apart; within one process each call
  // overwrites and then removes the same two files.
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/folia_doc_dump_in_" + std::to_string(::getpid()) + ".html";
  const std::string error = input + ".err";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command opens the file.
  std::ofstream(input, std::ios::binary) << html;
  // The text goes through a shell and args is not quoted here. A caller must quote what the shell
  // would change, as the query '[data-qwid]' does, and an empty argument has to be written as ''.
  std::string command = std::string(QM_BIN_DIR) + "/folia-doc-dump " + args + " < " + input + " 2> " + error;
  ToolRun r;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // Reads up to end of file before pclose, so the child cannot stall on a full pipe. Appending
    // by length keeps zero bytes in the output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = ::pclose(p);
    // Only a normal exit carries an exit code; any other ending is reported as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (err) {
    // Must come before the removals below. The assign replaces the old content, so one string can
    // serve several runs in a row.
    std::ifstream in(error, std::ios::binary);
    err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(input.c_str());
  std::remove(error.c_str());
  return r;
}

// The renderer lines of a run: "# node", "# query", "# cursor" and the like.
std::string renderer_lines(const std::string& out) {
  // Lines of other kinds, such as "# quirks", "# root" and "# stats", are dropped, so the expected
  // text of a query does not depend on them. A new kind of renderer line has to be added here
  // before a test can see it.
  static const std::set<std::string> kinds{"node",     "query",  "cursor",   "pointer-events", "layer-flags",
                                           "declared", "touch-action", "property", "run", "pointer",
                                           "viewport-units", "limit"};
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("# ")) continue;
    // The word after "# ", up to the next space. For "# cursor 2 1 0 0" the space is at 8, so 6
    // characters from index 2 give "cursor". With no second space the count is huge and substr
    // takes the rest of the line.
    const std::string kind = line.substr(2, line.find(' ', 2) - 2);
    if (kinds.contains(kind)) lines += line + "\n";
  }
  return lines;
}

// One run per row. The cursor, touch-action and node-property options name an element by its
// data-qwid value, while pointer-events and layer-flags take the element number: in the first row
// data-qwid 7 is #3. Where two elements share a data-qwid, the node map gives the later one (8 is
// #6, not #4) while the query lists both. In the pointer row, #3 stays pressed after the hover is
// gone, until the event of kind 3.
TEST(DocDumpTool, RendererQueries) {
  const struct {
    const char* sheet;
    const char* html;
    const char* args;
    // The exact renderer lines expected, in output order, or null for the row that is checked by
    // parts.
    const char* lines;
  } cases[] = {
      {"", "<div data-qwid=7><span data-qwid=8>a</span></div><p data-qwid=8>b</p>", "--query '[data-qwid]' --node-map",
       "# node 7 #3\n# node 8 #6\n# query \"[data-qwid]\" #3 #4 #6\n"},
      {"span:hover{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>",
       "--cursor 2 2 0 --cursor 2 1 0 --cursor 2 0 0", "# cursor 2 2 0 1\n# cursor 2 1 0 0\n# cursor 2 0 0 0\n"},
      {"div:hover{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", "--cursor 2 1 0",
       "# cursor 2 1 0 1\n"},
      {"div{cursor:Pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", "--cursor 1 0 0",
       "# cursor 1 0 0 0\n"},
      {"div{cursor:pointer}", "<div><span>x</span></div>", "--cursor 0 0 0", "# cursor 0 0 0 0\n"},
      {"div{pointer-events: none }", "<div data-qwid=1><p data-qwid=2 style=\"pointer-events:inherit\">t</p></div>",
       "--pointer-events 4", "# pointer-events #4 \"none\"\n"},
      {"div{pointer-events: none }", "<div data-qwid=1><p data-qwid=2 style=\"pointer-events:Inherit\">t</p></div>",
       "--pointer-events 4", "# pointer-events #4 \"Inherit\"\n"},
      {"div{pointer-events: none }", "<div data-qwid=1><p data-qwid=2 style=\"pointer-events:initial\">t</p></div>",
       "--pointer-events 4", "# pointer-events #4 \"auto\"\n"},
      {"", "<button data-qwid=1 disabled style=\"opacity:.5\">b</button>", "--layer-flags 3",
       "# layer-flags #3 0x010000003f000000\n"},
      {"", "<button data-qwid=1 style=\"opacity:.5\">b</button>", "--layer-flags 3",
       "# layer-flags #3 0x000000003f000000\n"},
      {"p{transition:opacity 1s;opacity:.5;touch-action:  pan-y  }", "<p data-qwid=5>t</p>",
       "--declared-values opacity,transition transition '' --declared-values opacity,transition transition '' "
       "--touch-action 5 --touch-action 9 --node-property 5 opacity --node-property 5 nosuchname",
       "# declared serial 1\n# declared 5 opacity \".5\"\n# declared 5 transition \"opacity 1s\"\n"
       "# declared serial 1\n# declared 5 opacity \".5\"\n# declared 5 transition \"opacity 1s\"\n"
       "# touch-action 5 \"pan-y\"\n# touch-action 9 none\n# property 5 opacity \".5\"\n"
       "# property 5 nosuchname \"\"\n"},
      {"", "a{height:10vh}", "--viewport-units", "# viewport-units 1\n"},
      {"", "10vhx", "--viewport-units", "# viewport-units 0\n"},
      {"div{display:block}", "<div><div><div><div><div><div><div><div><div><div>x</div></div></div></div></div></div>"
       "</div></div></div></div>", "--box-limit 5",
       "# limit \"layout limit: more than 5 boxes in one layout\" \"Layout limit exceeded\"\n"},
      {"div{display:block} div:hover{cursor:pointer}", "<div data-qwid=1 style=\"width:100px;height:100px\">x</div>",
       "--pointer 0,50,50,1 --pointer 2,50,50,0 --pointer 3,50,50,0",
       "# pointer 0 50,50 hover #3 pressed #3 cursor \"pointer\"\n# pointer 2 50,50 hover none pressed #3 cursor \"\"\n"
       "# pointer 3 50,50 hover none pressed none cursor \"\"\n"},
      {"", "<details open><summary data-qwid=1>s</summary><p data-qwid=2 style=\"user-select:text\">ab</p></details>",
       "--text-runs", nullptr},
  };
  // This name differs from the input file of run_tool, so both can exist at once. Each row
  // truncates and rewrites it.
  const std::string sheet = ::testing::TempDir() + "/folia_doc_dump_sheet_" + std::to_string(::getpid()) + ".css";
  for (const auto& c : cases) {
    std::ofstream(sheet, std::ios::binary) << c.sheet;
    const ToolRun r = run_tool(std::string("--sheet ") + sheet + " " + c.args, c.html);
    EXPECT_EQ(r.status, 0) << c.args;
    if (c.lines) {
      EXPECT_EQ(renderer_lines(r.out), c.lines) << c.args;
    } else {
      // The text-run row is checked at both ends of its lines only, leaving the middle fields
      // open. The number before the text is 0 for the summary and 1 for the paragraph with
      // user-select:text.
      const std::string runs = renderer_lines(r.out);
      EXPECT_NE(runs.find("# run 1 "), std::string::npos) << runs;
      EXPECT_NE(runs.find(" 0 \"s\"\n"), std::string::npos) << runs;
      EXPECT_NE(runs.find("# run 2 "), std::string::npos) << runs;
      EXPECT_NE(runs.find(" 1 \"ab\"\n"), std::string::npos) << runs;
    }
  }
  std::remove(sheet.c_str());
  std::string err;
  // Bad arguments must give exit code 1 and exactly one message. The number is checked for form,
  // and the count of values is checked per option.
  EXPECT_EQ(run_tool("--box-limit x", "", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: bad number for --box-limit: x\n");
  EXPECT_EQ(run_tool("--cursor 1 2", "", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: --cursor needs 3 values\n");
}

TEST(DocDumpTool, Snapshot) {
#ifndef FOLIA_DOC_DUMP_SNAPSHOTS
  // Without the macro the test body is just this skip, so the test is reported as skipped and not
  // as passed.
  GTEST_SKIP() << "this build leaves the computed-style snapshot out of folia-doc-dump";
#else
  const std::string sheet = ::testing::TempDir() + "/folia_doc_dump_snapshot_" + std::to_string(::getpid()) + ".css";
  std::ofstream(sheet, std::ios::binary) << "div::before{content:'x'} div{pointer-events: none }";
  // #3 the div, #4 the p, #5 its text, #7 the div's ::before.
  const ToolRun r = run_tool("--sheet " + sheet + " --snapshot 4 --snapshot 3 --snapshot 5 --snapshot 99",
                             "<div data-qwid=1 style=\"width:50%;border-radius:4px/2px;color:red\"><p style=\""
                             "pointer-events:inherit;touch-action:pan-y;stroke:blue;fill:none;"
                             "background-image:linear-gradient(red,blue)\">t</p></div>");
  std::remove(sheet.c_str());
  ASSERT_EQ(r.status, 0);
  // The lines of each snapshot, split at its "# snapshot" line.
  std::vector<std::string> snapshots;
  // A "# snapshot" line opens a new entry and the "% " lines after it join that entry. A "% " line
  // before the first header is ignored, since there is no entry to add it to.
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("# snapshot ")) snapshots.push_back(line + "\n");
    if (line.starts_with("% ") && !snapshots.empty()) snapshots.back() += line + "\n";
  }
  // One entry per --snapshot option, in the order of the options, the unknown #99 included. This
  // has to stop the test on failure because the checks below index the vector.
  ASSERT_EQ(snapshots.size(), 4u);
  // Matches a whole line by putting a newline on both sides, so "% fill none" cannot match a
  // longer line that begins the same way. The header of an entry has no newline before it and
  // cannot be found this way.
  const auto has = [&](std::size_t i, const std::string& line) {
    EXPECT_NE(snapshots[i].find("\n" + line + "\n"), std::string::npos) << line << "\n" << snapshots[i];
  };
  // Index 0 is the p and index 1 the div, because the options ask for 4 before 3.
  EXPECT_TRUE(snapshots[0].starts_with("# snapshot #4\n% is-element 1\n% display 2\n"));
  for (const char* line : {"% width 0/0/0/1", "% color #FF0000FF", "% fill none", "% stroke #0000FFFF",
                           "% background-image 2/\"linear-gradient\"", "% raw.touch-action \"pan-y\"",
                           "% raw.stroke \"blue\"", "% inherited \"inherit\"/\"\"/1 \"none\"/\"\"/1 \"\"/\"\"/1 \"\"/\"\"/1",
                           "% before none", "% after none", "% box-present 0"}) {
    has(0, line);
  }
  // The 4px/2px radius arrives as a horizontal 4 and a vertical 2 in the top-left corner, and the
  // width keeps its percentage, 50, unresolved.
  for (const char* line : {"% width 1/0/50/0", "% border-top-left-radius 9/0/4/0 9/0/2/0", "% fill #000000FF",
                           "% stroke none", "% before.is-element 1", "% before.content \"'x'\"",
                           "% before.before none", "% after none"}) {
    has(1, line);
  }
  // The pseudo-element's lines sit between the element's declarations and its geometry.
  EXPECT_LT(snapshots[1].find("% inherited "), snapshots[1].find("% before.is-element"));
  // A missing line gives npos, the largest position, so a lost left side fails the comparison. The
  // right sides of these two checks were already shown to exist by has().
  EXPECT_LT(snapshots[1].find("% before.used-borders"), snapshots[1].find("\n% after none"));
  for (const char* line : {"% is-element 0", "% raw.touch-action \"\"", "% before none"}) has(2, line);
  // An unknown number here prints "none" and the run still exits with 0, unlike --pseudo, which
  // fails for a missing element.
  EXPECT_EQ(snapshots[3], "# snapshot #99 none\n");
  std::string err;
  EXPECT_EQ(run_tool("--snapshot", "", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: --snapshot needs 1 value\n");
#endif
}

TEST(DocDumpTool, ExampleAndModes) {
  // Text is split into pieces that each take a number: "well-known" breaks after its hyphen, and
  // the space is a piece of its own.
  ToolRun r = run_tool("--tree", "<p>well-known fact</p>");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "# quirks 1\n# root #0\n# limit_hit 0\n#0 <html> k0\n  #1 <head> k0\n  #2 <body> k3\n"
            "    #3 <p> k9\n      #4 text \"well-\"\n      #5 text \"known\"\n      #6 space \" \"\n"
            "      #7 text \"fact\"\n");

  // The title's text takes #3 to #5 (T, tab, x), which makes the style element #6. The body is
  // created only after the head's content, so it comes later in the numbering than in the run
  // above.
  ToolRun full = run_tool("--tree --calls --state --stats --width 320 --dpr 2",
                      "<!DOCTYPE html><title>T\tx</title><style>a{}</style><a href=x>\"q\"</a>");
  EXPECT_EQ(full.status, 0);
  EXPECT_NE(full.out.find("# quirks 0\n"), std::string::npos) << full.out;
  // Tabs and quotes are escaped in the dump, so one call or text piece stays on one line.
  EXPECT_NE(full.out.find("# call caption \"T\\tx\"\n"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("    #6 <style> k24\n      @ content none\n      ~#7 text \"a{}\"\n"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("text \"\\\"q\\\"\""), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("@ content none\n"), std::string::npos) << full.out;
  // The six built elements are html, head, title, style, body and a; the five pieces are the three
  // of the title, the sheet's text and the quoted q. The style counters are 0 because --tree does
  // not compute styles.
  EXPECT_NE(full.out.find("# stats build_count 6 piece_count 5 generated 0 0 match_steps 0 style_computations 0 "
                          "style_serial 0 style_cache 0 share_hits 0\n"),
            std::string::npos)
      << full.out;

  // With html and body, the 127 divs make 129 nested levels, enough to trip the depth limit. The
  // report is expected before the first tree line.
  ToolRun depth = run_tool("--tree --calls", "<html><body>" + [] {
    std::string s;
    for (int i = 0; i < 127; ++i) s += "<div>";
    return s;
  }());
  EXPECT_NE(depth.out.find("# limit_hit 1\n# call report_limit depth\n#0"), std::string::npos);

  std::string err;
  EXPECT_EQ(run_tool("--bogus", "", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: unknown argument --bogus\n");
  EXPECT_EQ(run_tool("--tree --width", "", &err).status, 1);
  EXPECT_EQ(run_tool("--tree --dpr x", "", &err).status, 1);
  EXPECT_EQ(run_tool("--tree --sheet /nonexistent/sheet.css", "", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: cannot read /nonexistent/sheet.css\n");
  // --tree stops short of the styled document, so options that read or change computed styles are
  // refused together with it.
  EXPECT_EQ(run_tool("--tree --computed", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: --computed, --resize and --pseudo need the styled document, not --tree\n");
  EXPECT_EQ(run_tool("--resize 10", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: --resize needs a width and a height\n");
  EXPECT_EQ(run_tool("--resize 10 x", "<p>", &err).status, 1);
  // 1.5 is refused as a number, while 99 below is well formed and fails later, when the document
  // has no such element. The two cases have different messages.
  EXPECT_EQ(run_tool("--pseudo 1.5 hover", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: bad element number for --pseudo: 1.5\n");
  EXPECT_EQ(run_tool("--pseudo 99 hover", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: no element #99\n");
}

// Writes a sheet file for one run.
std::string sheet_file(const std::string& text) {
  // The caller removes the file. A second call in the same process overwrites the first sheet, so
  // only one can be in use at a time.
  const std::string path = ::testing::TempDir() + "/folia_doc_dump_sheet_" + std::to_string(::getpid()) + ".css";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(DocDumpTool, SheetAndMatchedRules) {
  // The rules are numbered from 0 in source order, the one inside @media included: p::after is 0,
  // p is 1, the print rule 2, p:hover 3, ::after 4, p::before 5 and :root 6. These are the numbers
  // after "o0:" in the expected text.
  const std::string sheet = sheet_file(
      "p::after { color: red } p { color: blue } @media print { p { color: green } } p:hover { color: red }"
      " ::after { color: blue } p::before { content: 'x' } :root { color: black }");
  ToolRun r = run_tool("--tree --matched --stats --sheet " + sheet, "<!doctype html><p>hi</p>");
  std::remove(sheet.c_str());
  EXPECT_EQ(r.status, 0);
  // :root is assumed at first, so every element records it, applied only
  // where it holds.
  EXPECT_EQ(r.out,
            "# quirks 0\n# root #0\n# limit_hit 0\n"
            "#0 <html> k0\n"
            "  > *:root o0:6 applied\n"
            "  #1 <head> k0\n"
            "    > *:root o0:6 not-applied\n"
            "  #2 <body> k3\n"
            "    > *:root o0:6 not-applied\n"
            "    #3 <p> k9\n"
            "      > p o0:1 applied\n"
            "      > p o0:2 not-applied\n"
            "      > *:root o0:6 not-applied\n"
            "      > p::after o0:0 applied\n"
            "      > p:hover o0:3 not-applied\n"
            "      > p::before o0:5 applied\n"
            "      #6 <-tag-before> k21\n"
            "        > *:root o0:6 not-applied\n"
            "        #7 text \"x\"\n"
            "      #4 text \"hi\"\n"
            "      #5 <-tag-after> k22\n"
            "        > *::after o0:4 applied\n"
            "        > *:root o0:6 not-applied\n"
            "# stats build_count 4 piece_count 1 generated 1 1 match_steps 24 style_computations 0 style_serial 0 "
            "style_cache 0 share_hits 0\n");
}

TEST(DocDumpTool, TemplateIndex) {
  ToolRun r = run_tool("--tree --template", "<!doctype html><p class=\"a\" style='color:red'>hi <b>there</b></p>");
  EXPECT_EQ(r.status, 0);
  // The two numbers of a hole are byte offsets into the source, the end exclusive. The doctype
  // takes 0 to 14, so the class value "a" is at 25 and ends at 26. The literals are the stretches
  // around the holes, hence one more than the holes. "hi " lists two elements because its word and
  // its space are separate pieces.
  EXPECT_NE(r.out.find("# template ready 1 literals 5 holes 4 sharing 0\n"
                       "# hole 0 25 26 attr \"class\" \"a\" #3\n"
                       "# hole 1 35 44 attr \"style\" \"color:red\" #3\n"
                       "# hole 2 46 49 text \"\" \"hi \" #4 #5\n"
                       "# hole 3 52 57 text \"\" \"there\" #7\n"),
            std::string::npos)
      << r.out;
  ToolRun none = run_tool("--tree --template", "<!doctype html>");
  // Markup with nothing to fill in is a single literal.
  EXPECT_NE(none.out.find("# template ready 1 literals 1 holes 0 sharing 0\n"), std::string::npos) << none.out;
}

TEST(DocDumpTool, UpdateQueries) {
  // Holes hold the source text with its entities undecoded, which keeps the offsets true: the
  // class value is 7 characters long in the source and spans 10 to 17.
  ToolRun holes = run_tool("--template", "<p class=\"a&amp;b\" style=\"color:red\">x &lt; y</p>");
  EXPECT_NE(holes.out.find("# template ready 1 literals 4 holes 3 sharing 0\n"
                           "# hole 0 10 17 attr \"class\" \"a&amp;b\" #3\n"
                           "# hole 1 26 35 attr \"style\" \"color:red\" #3\n"
                           "# hole 2 37 45 text \"\" \"x &lt; y\""),
            std::string::npos)
      << holes.out;
  // The class a stands left of a combinator and x sets a custom property, and both are listed. The
  // class b, which only selects the element it styles, is not. :checked appears as the two
  // attributes checked and selected.
  ToolRun deps = run_tool("--deps",
                          "<style>.a .b{color:red}.x{--c:1}li:nth-child(2)~li{color:blue}:checked+span{color:green}"
                          "</style><p class=b>t</p>");
  EXPECT_NE(deps.out.find("\n# deps flags 3 classes [a x] ids [] attributes [checked selected]\n"), std::string::npos)
      << deps.out;
  // #5 is the div (the sheet's text is one element): background to
  // background, then text colour, opacity and a margin.
  ToolRun refill = run_tool("--refill-class 5 b --refill-class 5 c --refill-class 5 d --refill-class 5 e",
                            "<style>.a{background-color:red}.b{background-color:blue}.c{color:red}.d{opacity:.5}"
                            ".e{margin:1px}</style><div class=\"a\">t</div>");
  // The refill lines come before the dump, so the text up to "# quirks" is exactly those lines.
  EXPECT_EQ(refill.out.substr(0, refill.out.find("# quirks")),
            "# refill #5 light 1 level 1\n# refill #5 light 1 level 3\n# refill #5 light 1 level 0\n"
            "# refill #5 light 0 level 0\n");
  EXPECT_NE(refill.out.find("#5 <div> k5 class=\"e\""), std::string::npos) << refill.out;
  EXPECT_EQ(run_tool("--tree --deps", "").status, 1);
  EXPECT_EQ(run_tool("--refill-class x b", "").status, 1);
}

// The lines of element `#n`: its own line and its detail lines, up to the
// next element line.
std::string element_block(const std::string& out, int n) {
  // The space at the end keeps "#1 " from matching the line of #10.
  const std::string head = "#" + std::to_string(n) + " ";
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + at, end - at);
    std::size_t first = line.find_first_not_of(' ');
    // The number must be the first thing after the indentation, so a mention of it later in a
    // line, as in the template output, does not count.
    if (first != std::string_view::npos && line.substr(first).starts_with(head)) break;
    at = end + 1;
  }
  // No such element gives an empty string. The position may lie one past the end when the last
  // line has no newline, hence >= and not ==.
  if (at >= out.size()) return {};
  std::size_t end = out.find('\n', at);
  while (end != std::string::npos && end + 1 < out.size()) {
    std::size_t next = out.find('\n', end + 1);
    std::string_view line(out.data() + end + 1, (next == std::string::npos ? out.size() : next) - end - 1);
    std::size_t first = line.find_first_not_of(' ');
    // A child's line also starts with '#', so the block stops at the first child and holds no
    // details of descendants. A "~#" line does not stop it and is kept as a detail.
    if (first != std::string_view::npos && line[first] == '#') break;
    end = next;
  }
  // The newline of the last line is left out, so a search string that ends in a newline matches
  // only when another detail line follows.
  return out.substr(at, (end == std::string::npos ? out.size() : end) - at);
}

// The user-agent markers the control finishing recognises.
constexpr const char* kControlSheet =
    "html,body,div,p,table{display:block} head,style,script{display:none} table{display:table}"
    " fieldset,legend{display:block}"
    " input,select,textarea,button{display:inline-block;appearance:auto;border:2px inset rgba(1,2,3,0.004);"
    "background-color:rgba(3,2,1,0.004);color:rgba(2,3,1,0.004)}"
    " input,textarea,select{padding:1.01px 2.01px}"
    " button,input[type=button],input[type=submit]{padding:0.01px 6.01px 1.01px 6.01px}";

TEST(DocDumpTool, ComputedFormControlsAndLegend) {
  const std::string sheet = sheet_file(kControlSheet);
  // The numbers used in the rows count the text pieces: inputs #3 to #5, buttons #6 and #8 with
  // their text at #7 and #9, the fieldset #10 and the legend #11.
  ToolRun r = run_tool("--computed --state --sheet " + sheet,
                       "<!DOCTYPE html><input style='font-size:13.333px'>"
                       "<input style='font-size:13.333px;border:1px solid red'>"
                       "<input type=number style='font-size:13.333px'><button disabled>b</button><button>b</button>"
                       "<fieldset style='border-top:2px solid;padding-top:4px'><legend>L</legend></fieldset>");
  std::remove(sheet.c_str());
  ASSERT_EQ(r.status, 0);
  struct Row {
    int element;
    std::vector<const char*> lines;  // each found in the element's block, in field order
  };
  // The plain input keeps its native look and gets 6px and 3px padding in place of the sheet's
  // values; an author border turns native off and leaves 1px padding. The legend's -6px equals the
  // fieldset's 2px border plus its 4px padding, negated.
  const Row rows[] = {
      {3, {"@ control dark=0 disabled=0 native=1", "= display: inline-flex",
           "= padding_left: 6px\n      = padding_right: 6px\n      = padding_top: 3px\n      = padding_bottom: 3px",
           "= border_top: {2px,inset,#00000000}", "= background_color: #00000000"}},
      {4, {"native=0", "= padding_left: 1px\n      = padding_right: 1px\n      = padding_top: 1px\n"
                       "      = padding_bottom: 1px",
           "= border_top: {1px,solid,#FF0000FF}", "= background_color: #FFFFFFFF"}},
      {5, {"native=1", "= padding_left: 6px\n      = padding_right: 2px\n      = padding_top: 3px"}},
      {6, {"disabled=1", "= color: #00000040", "= center_content: 1"}},
      {8, {"disabled=0", "= color: #000000D8", "= center_content: 1"}},
      {11, {"= margin_top: -6px"}},  // the legend
  };
  for (const Row& row : rows) {
    const std::string block = element_block(r.out, row.element);
    SCOPED_TRACE(block);
    ASSERT_FALSE(block.empty()) << r.out;
    // The search resumes where the last line was found, so lines in the wrong order fail. After a
    // miss the position stays put, and the remaining lines are still checked.
    std::size_t at = 0;
    for (const char* line : row.lines) {
      const std::size_t found = block.find(line, at);
      EXPECT_NE(found, std::string::npos) << line;
      if (found != std::string::npos) at = found;
    }
  }
}

TEST(DocDumpTool, ComputedQuirksTableRule) {
  const std::string sheet = sheet_file(kControlSheet);
  for (const char* doctype : {"", "<!DOCTYPE html>"}) {
    SCOPED_TRACE(doctype);
    ToolRun r = run_tool("--computed --sheet " + sheet,
                         std::string(doctype) + "<body style='font-size:30px;font-weight:bold'><table><tr><td>x");
    const std::string block = element_block(r.out, 3);
    EXPECT_NE(block.find("<table> k"), std::string::npos) << r.out;
    // In quirks mode the table does not inherit the body's font size and weight and falls back to
    // 16px and 400. In standards mode it takes over the 30px and the bold 700.
    const bool quirks = *doctype == 0;
    EXPECT_NE(block.find(quirks ? "= font_size: 16px\n" : "= font_size: 30px\n"), std::string::npos) << block;
    EXPECT_NE(block.find(quirks ? "= font_weight: 400px\n" : "= font_weight: 700px\n"), std::string::npos) << block;
  }
  std::remove(sheet.c_str());
}

TEST(DocDumpTool, ResizeKeepsAttributeHintsAndPseudoRestyles) {
  const std::string page =
      "<!DOCTYPE html><style>@media (min-width: 300px){p{color:red}} a:hover{color:blue}</style>"
      "<p>x <a href=y>l</a></p><img width=100>";
  // The paragraph is red before the resize because the default viewport satisfies min-width:
  // 300px. At a width of 200 the query stops matching and the colour returns to black.
  ToolRun before = run_tool("--computed", page);
  ToolRun r = run_tool("--computed --stats --resize 200 600", page);
  ASSERT_EQ(r.status, 0);
  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("# media_changed 1\n# quirks 0\n", 0), 0u) << r.out;
  EXPECT_NE(element_block(before.out, 5).find("= color: #FF0000FF"), std::string::npos) << before.out;
  EXPECT_NE(element_block(r.out, 5).find("= color: #000000FF"), std::string::npos) << r.out;
  // The img's width attribute survives the rules applied again.
  EXPECT_NE(element_block(r.out, 10).find("<img>"), std::string::npos) << r.out;
  EXPECT_NE(element_block(r.out, 10).find("= width: 100px\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" style_computations "), std::string::npos);
  // A width of 800 leaves the outcome of the media query as it was, so no media change is
  // reported.
  EXPECT_EQ(run_tool("--resize 800 600", page).out.rfind("# media_changed 0\n", 0), 0u);

  ToolRun hover = run_tool("--computed --state --pseudo 8 hover", page);
  ASSERT_EQ(hover.status, 0);
  EXPECT_EQ(hover.out.rfind("# restyled 1\n", 0), 0u) << hover.out;
  EXPECT_NE(element_block(hover.out, 8).find("@ pseudo link hover\n"), std::string::npos) << hover.out;
  EXPECT_NE(element_block(hover.out, 8).find("= color: #0000FFFF"), std::string::npos) << hover.out;
  // Hovering the link #8 also marks its ancestor, the paragraph #5, as hovered.
  EXPECT_NE(element_block(hover.out, 5).find("@ pseudo hover\n"), std::string::npos) << hover.out;
  // No rule in the sheet uses :focus, so setting it restyles nothing.
  EXPECT_EQ(run_tool("--pseudo 5 focus", page).out.rfind("# restyled 0\n", 0), 0u);
}

}  // namespace
