#include "platform/entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

struct Outcome {
  int code = -1;
  std::string err;
  int lockdown_calls = 0;
};

Outcome run(std::vector<std::string_view> args) {
  Outcome r;
  std::FILE* err = std::tmpfile();
  r.code = RunToExitCode(args,
                         [&r] {
                           ++r.lockdown_calls;
                           return std::string();
                         },
                         err);
  std::rewind(err);
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) r.err.append(buffer, n);
  std::fclose(err);
  return r;
}

TEST(Entry, ArgumentCount) {
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{}, std::vector<std::string_view>{"5", "6"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Widget helper: unexpected arguments\n");
  }
}

TEST(Entry, RefusedHandleTexts) {
  for (std::string_view text : {"", "0", "03", "+3", " 3", "3 ", "3a", "18446744073709551616", "18446744073709551615",
                                "1", "2", "999999"}) {
    const Outcome r = run({text});
    EXPECT_EQ(r.code, 1) << text;
    EXPECT_EQ(r.err, "Widget helper: the channel could not be adopted\n") << text;
  }
}

TEST(Entry, ACleanCloseExitsZeroSilently) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  close(fds[0]);
  const std::string text = std::to_string(fds[1]);
  const Outcome r = run({text});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.lockdown_calls, 0);
  EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);  // released with the stream
}

TEST(Entry, MessagesArePrintedCut) {
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(report_result("", err), 0);
  EXPECT_EQ(report_result(std::string(5000, 'm'), err), 1);
  std::rewind(err);
  std::string out(6000, '\0');
  out.resize(std::fread(out.data(), 1, out.size(), err));
  std::fclose(err);
  EXPECT_EQ(out, "Widget helper: " + std::string(4096, 'm') + "\n");
}

}  // namespace
}  // namespace platform
