#include "platform/entry.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <vector>

#include <unistd.h>

#include "platform/channel.h"
#include "platform/lockdown/self_restrict.h"

namespace platform {
namespace {

// The loader ran before main; a statically linked helper loads no library at all.
bool restrict_library_search() { return true; }

}  // namespace

int report_result(std::string_view message, std::FILE* err) {
  if (message.empty()) return 0;
  const int length = static_cast<int>(std::min(message.size(), kMessagePrintLimit));
  std::fprintf(err, "Widget helper: %.*s\n", length, message.data());
  std::fflush(err);
  return 1;
}

int RunToExitCode(std::span<const std::string_view> args, const LockdownFunction& lockdown, std::FILE* err,
                  bool restrict_self) {
  if (args.size() != 1) return report_result("unexpected arguments", err);
  if (!restrict_library_search()) return report_result("the channel could not be adopted", err);
  std::unique_ptr<WidgetHelper::WinStream> stream = adopt_channel(args[0]);
  if (!stream) return report_result("the channel could not be adopted", err);
  // A peer that goes away must show as a failed write, never as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Restricted before the first byte is read; what fails is reported by the
  // lockdown check while the opening is answered. The zone is read here too,
  // while the system's zone data can still be opened.
  if (restrict_self) {
    RestrictSelf({stream->pipe_fd(), stream->cancel_fd()});
  } else {
    tzset();
  }
  const std::string message = ServeConnection(*stream, kVersionText, lockdown);
  // The serve entry's return is a barrier: no callback reaches the stream any more.
  return report_result(message, err);
}

void Run(std::span<const std::string_view> args, const LockdownFunction& lockdown) {
  const int code = RunToExitCode(args, lockdown, stderr, /*restrict_self=*/true);
  std::fflush(stderr);
  _exit(code);
}

void helper_main(int argc, char** argv, const LockdownFunction& lockdown) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Run(args, lockdown);
}

}  // namespace platform
