// qw_ctx as a black box: its command lines and the lines they print.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The tool is run through a POSIX shell pipe.
#if !defined(_WIN32)
#include <sys/wait.h>

namespace {

// A status of -1 means that the pipe could not be opened or that the command did not exit
// normally.
struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun run_tool(const std::string& arguments) {
  // The arguments are pasted in as shell text, so the quotes in the cases are the shell's, and a
  // quoted semicolon reaches the tool as its command separator. Error output is discarded and
  // never compared.
  std::string command = std::string(QM_BIN_DIR) + "/qw_ctx " + arguments + " 2>/dev/null";
  ToolRun r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(QwCtx, CommandsAndTheirLines) {
  // A failing script still exits with 0; only the printed line tells. In the last case five
  // sources under the name n and one under s make six compiles: the repeated first source is not
  // compiled again, and the one with the syntax error is not counted.
  struct Case {
    const char* arguments;
    const char* expected;
  } cases[] = {
      {"reg echo echo ';' call echo a b", "ok\necho <- a|b\nok\n"},
      {"reg 1abc echo", "fail fatal=0: a host function's name must be an identifier of at most 64 characters\n"},
      {"reg t term:m ';' eval '__x = 1; t(); while (true) {}' ';' eval 1",
       "ok\nfail fatal=1: InternalError: host function failed: m\nok number:1\n"},
      {"reg p panic:boom ';' eval 'p()' ';' eval 1",
       "ok\nfail fatal=1: InternalError: the engine panicked: boom\nfail fatal=1: InternalError: the engine panicked: boom\n"},
      {"reg r reenter:1 ';' eval 'r()'", "ok\nfail fatal=1: InternalError: the script context is already running\nok\n"},
      {"--wall-ms 50 eval 'while (true) {}'", "fail fatal=1: InternalError: interrupted\n"},
      {"call nope", "fail fatal=0: nope is not a function\n"},
      {"reg k 'ret:2:h\"i' ';' evalmod 'globalThis.v = k()' ';' eval v ';' keep v", "ok\nok\nok text:\"h\\\"i\"\nnot-kept\n"},
      {"--contexts 2 eval 'Promise.resolve().then(() => {})' ';' jobs ';' job ';' jobs",
       "[1] ok\n[1] jobs 1\n[1] ok\n[1] jobs 0\n[2] ok\n[2] jobs 1\n[2] ok\n[2] jobs 0\n"},
      {"--contexts 2 evalscript b.js 'var z = 1'", "[1] ok cached=true\n[2] ok cached=true\ncompiles 1\n"},
      {"evalscript n 1 ';' evalscript n 2 ';' evalscript n 3 ';' evalscript n 4 ';' evalscript n 5 ';' evalscript n 1"
       " ';' evalscript s 'var x = 2' ';' eval x ';' evalscript bad '('",
       "ok cached=true\nok cached=true\nok cached=true\nok cached=true\nok cached=false\nok cached=true\n"
       "ok cached=true\nok number:2\nfail fatal=0: SyntaxError: Expected `)` but found `EOF`\ncompiles 6\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = run_tool(c.arguments);
    EXPECT_EQ(r.status, 0) << c.arguments;
    EXPECT_EQ(r.out, c.expected) << c.arguments;
  }
  ToolRun mem = run_tool("mem");
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The number is then read after those four characters.
  EXPECT_EQ(mem.out.rfind("mem ", 0), 0u);
  EXPECT_GT(std::stoull(mem.out.substr(4)), 0u);
}

TEST(QwCtx, MalformedCommandLinesExitTwo) {
  // These rows cover missing, surplus and unknown words, bad option values and a separator with
  // nothing after it. Standard output has to stay empty as well.
  for (const char* arguments : {"", "bogus", "eval", "eval a b", "evalscript a", "reg a ret:9", "reg a nope", "--contexts 0 mem",
                                "--heap-limit x mem", "mem ';'"}) {
    ToolRun r = run_tool(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_EQ(r.out, "") << arguments;
  }
}

}  // namespace
#endif
