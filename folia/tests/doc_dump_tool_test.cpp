#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs folia-doc-dump with `args`, `html` on standard input; standard error
// goes to a file beside the input.
ToolRun run_tool(const std::string& args, const std::string& html, std::string* err = nullptr) {
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/folia_doc_dump_in_" + std::to_string(::getpid()) + ".html";
  const std::string error = input + ".err";
  std::ofstream(input, std::ios::binary) << html;
  std::string command = std::string(QM_BIN_DIR) + "/folia-doc-dump " + args + " < " + input + " 2> " + error;
  ToolRun r;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (err) {
    std::ifstream in(error, std::ios::binary);
    err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(input.c_str());
  std::remove(error.c_str());
  return r;
}

TEST(DocDumpTool, ExampleAndModes) {
  ToolRun r = run_tool("--tree", "<p>well-known fact</p>");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "# quirks 1\n# root #0\n# limit_hit 0\n#0 <html> k0\n  #1 <head> k0\n  #2 <body> k3\n"
            "    #3 <p> k9\n      #4 text \"well-\"\n      #5 text \"known\"\n      #6 space \" \"\n"
            "      #7 text \"fact\"\n");

  ToolRun full = run_tool("--tree --calls --state --stats --width 320 --dpr 2",
                      "<!DOCTYPE html><title>T\tx</title><style>a{}</style><a href=x>\"q\"</a>");
  EXPECT_EQ(full.status, 0);
  EXPECT_NE(full.out.find("# quirks 0\n"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("# call caption \"T\\tx\"\n"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("    #6 <style> k24\n      @ content none\n      ~#7 text \"a{}\"\n"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("text \"\\\"q\\\"\""), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("@ content none\n"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("# stats build_count 6 piece_count 5 generated 0 0 match_steps 0 style_computations 0 "
                          "style_serial 0 style_cache 0 share_hits 0\n"),
            std::string::npos)
      << full.out;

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
  EXPECT_EQ(run_tool("--tree --computed", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: --computed, --resize and --pseudo need the styled document, not --tree\n");
  EXPECT_EQ(run_tool("--resize 10", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: --resize needs a width and a height\n");
  EXPECT_EQ(run_tool("--resize 10 x", "<p>", &err).status, 1);
  EXPECT_EQ(run_tool("--pseudo 1.5 hover", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: bad element number for --pseudo: 1.5\n");
  EXPECT_EQ(run_tool("--pseudo 99 hover", "<p>", &err).status, 1);
  EXPECT_EQ(err, "folia-doc-dump: no element #99\n");
}

// Writes a sheet file for one run.
std::string sheet_file(const std::string& text) {
  const std::string path = ::testing::TempDir() + "/folia_doc_dump_sheet_" + std::to_string(::getpid()) + ".css";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(DocDumpTool, SheetAndMatchedRules) {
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
  EXPECT_NE(r.out.find("# template ready 1 literals 5 holes 4 sharing 0\n"
                       "# hole 0 25 26 attr \"class\" \"a\" #3\n"
                       "# hole 1 35 44 attr \"style\" \"color:red\" #3\n"
                       "# hole 2 46 49 text \"\" \"hi \" #4 #5\n"
                       "# hole 3 52 57 text \"\" \"there\" #7\n"),
            std::string::npos)
      << r.out;
  ToolRun none = run_tool("--tree --template", "<!doctype html>");
  EXPECT_NE(none.out.find("# template ready 1 literals 1 holes 0 sharing 0\n"), std::string::npos) << none.out;
}

// The lines of element `#n`: its own line and its detail lines, up to the
// next element line.
std::string element_block(const std::string& out, int n) {
  const std::string head = "#" + std::to_string(n) + " ";
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + at, end - at);
    std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos && line.substr(first).starts_with(head)) break;
    at = end + 1;
  }
  if (at >= out.size()) return {};
  std::size_t end = out.find('\n', at);
  while (end != std::string::npos && end + 1 < out.size()) {
    std::size_t next = out.find('\n', end + 1);
    std::string_view line(out.data() + end + 1, (next == std::string::npos ? out.size() : next) - end - 1);
    std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos && line[first] == '#') break;
    end = next;
  }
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
  ToolRun before = run_tool("--computed", page);
  ToolRun r = run_tool("--computed --stats --resize 200 600", page);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("# media_changed 1\n# quirks 0\n", 0), 0u) << r.out;
  EXPECT_NE(element_block(before.out, 12).find("= color: #FF0000FF"), std::string::npos) << before.out;
  EXPECT_NE(element_block(r.out, 12).find("= color: #000000FF"), std::string::npos) << r.out;
  // The img's width attribute survives the rules applied again.
  EXPECT_NE(element_block(r.out, 17).find("<img>"), std::string::npos) << r.out;
  EXPECT_NE(element_block(r.out, 17).find("= width: 100px\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" style_computations "), std::string::npos);
  EXPECT_EQ(run_tool("--resize 800 600", page).out.rfind("# media_changed 0\n", 0), 0u);

  ToolRun hover = run_tool("--computed --state --pseudo 15 hover", page);
  ASSERT_EQ(hover.status, 0);
  EXPECT_EQ(hover.out.rfind("# restyled 1\n", 0), 0u) << hover.out;
  EXPECT_NE(element_block(hover.out, 15).find("@ pseudo link hover\n"), std::string::npos) << hover.out;
  EXPECT_NE(element_block(hover.out, 15).find("= color: #0000FFFF"), std::string::npos) << hover.out;
  EXPECT_NE(element_block(hover.out, 12).find("@ pseudo hover\n"), std::string::npos) << hover.out;
  EXPECT_EQ(run_tool("--pseudo 12 focus", page).out.rfind("# restyled 0\n", 0), 0u);
}

}  // namespace
