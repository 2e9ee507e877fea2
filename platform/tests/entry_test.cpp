/*
 * Checks the exit code and error text of the helper's entry for bad arguments, and how a result
 * message is printed. The argument cases go through run(), while the message case gives
 * report_result a temporary file of its own.
 */
#include "platform/entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/tests/entry_outcome.h"

namespace platform {
namespace {

TEST(Entry, ArgumentCount) {
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{}, std::vector<std::string_view>{"5", "6"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Widget helper: unexpected arguments\n");
  }
}

TEST(Entry, RefusedHandleTexts) {
  // No fake is installed, so the system's own table judges the values that parse, such as 1 and 2.
  for (std::string_view text : {"", "0", "03", "+3", " 3", "3 ", "3a", "18446744073709551616", "18446744073709551615",
                                "1", "2", "18446744073709551615", "18446744073709551614"}) {
    const Outcome r = run({text});
    EXPECT_EQ(r.code, 1) << text;
    EXPECT_EQ(r.err, "Widget helper: the channel could not be adopted\n") << text;
  }
}

TEST(Entry, MessagesArePrintedCut) {
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(report_result("", err), 0);
  // The empty message before this one prints nothing.
  EXPECT_EQ(report_result(std::string(5000, 'm'), err), 1);
  std::rewind(err);
  std::string out(6000, '\0');
  out.resize(std::fread(out.data(), 1, out.size(), err));
  std::fclose(err);
  EXPECT_EQ(out, "Widget helper: " + std::string(4096, 'm') + "\n");
}

}  // namespace
}  // namespace platform
