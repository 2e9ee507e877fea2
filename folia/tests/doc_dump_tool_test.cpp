#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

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
  EXPECT_NE(full.out.find("# stats build_count 6 piece_count 5 generated 0 0 match_steps 0\n"), std::string::npos) << full.out;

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
  EXPECT_EQ(run_tool("", "<p>", &err).status, 2);
  EXPECT_NE(err.find("is not built yet"), std::string::npos);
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
            "# stats build_count 4 piece_count 1 generated 1 1 match_steps 24\n");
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

}  // namespace
