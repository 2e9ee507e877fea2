/*
 * Runs the process as one straight sequence: collect arguments, prepare standard error, adopt the
 * channel, serve, report, exit. A failure before serving goes through the same report function as
 * the message that serving returns, so an empty message is the one way to exit code 0.
 */
#include "platform/entry.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/channel.h"
#include "platform/os_api.h"
#include "platform/process_setup.h"

namespace platform {

int report_result(std::string_view message, std::FILE* err) {
  if (message.empty()) return 0;
  // The precision of "%.*s" is an int, so the size is cut to 4096 before the cast.
  const int length = static_cast<int>(std::min(message.size(), kMessagePrintLimit));
  std::fprintf(err, "Widget helper: %.*s\n", length, message.data());
  std::fflush(err);
  return 1;
}

int RunToExitCode(std::span<const std::string_view> args, const LockdownFunction& lockdown, std::FILE* err,
                  bool restrict_self, std::int32_t serve_flag) {
  if (args.size() != 1) return report_result("unexpected arguments", err);
  if (!os_api().restrict_library_search()) return report_result("the channel could not be adopted", err);
  std::unique_ptr<WidgetHelper::WinStream> stream = adopt_channel(args[0]);
  if (!stream) return report_result("the channel could not be adopted", err);
  prepare_to_serve(*stream, restrict_self);
  const std::string message = ServeConnection(*stream, kVersionText, lockdown, serve_flag);
  // The serve entry's return is a barrier: no callback reaches the stream any more.
  return report_result(message, err);
}

void Run(std::span<const std::string_view> args, const LockdownFunction& lockdown, std::int32_t serve_flag) {
  prepare_standard_error();
  const int code = RunToExitCode(args, lockdown, stderr, /*restrict_self=*/true, serve_flag);
  // _Exit need not flush stdio buffers, so this comes first.
  std::fflush(stderr);
  std::_Exit(code);
}

void helper_main(int argc, char** argv, const LockdownFunction& lockdown, std::int32_t serve_flag) {
  std::vector<std::string_view> args;
  // The views point into argv and copy no text.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Run(args, lockdown, serve_flag);
}

}  // namespace platform
