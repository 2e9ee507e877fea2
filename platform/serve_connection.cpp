/*
 * Bridges C++ objects to the serve entry's plain records of function pointers. Each thunk casts
 * its context back to the object it was registered with and forwards the call. The records and the
 * lockdown context live on the stack of ServeConnection, so they are valid only until the serve
 * entry returns.
 */
#include "platform/serve_connection.h"

#include "helper_ffi/serve_entry.h"
#include "platform/platform_services.h"

namespace platform {
namespace {

std::uint64_t StreamReadThunk(void* ctx, std::uint8_t* buffer, std::uint64_t length) {
  return static_cast<SandboxRemoteStream*>(ctx)->read(buffer, length);
}
bool StreamWriteThunk(void* ctx, const std::uint8_t* buffer, std::uint64_t length) {
  return static_cast<SandboxRemoteStream*>(ctx)->write(buffer, length);
}
void StreamShutdownThunk(void* ctx) { static_cast<SandboxRemoteStream*>(ctx)->shutdown(); }

struct LockdownContext {
  // Borrowed from the caller of ServeConnection, not owned.
  const LockdownFunction* function;
  std::string answer;  // owned here until the next call or the end of ServeConnection
};

const std::uint8_t* LockdownThunk(void* ctx, std::uint64_t* out_length) {
  auto* context = static_cast<LockdownContext*>(ctx);
  try {
    context->answer = (*context->function)();
  } catch (...) {
    // An exception must not escape into the serve entry, and an empty answer would mean success,
    // so a throw becomes a refusal text.
    context->answer = "the engine process could not lock itself down";
  }
  *out_length = context->answer.size();
  // Points into the context's string; the length travels separately and is 0 for success.
  return reinterpret_cast<const std::uint8_t*>(context->answer.data());
}

}  // namespace

std::string ServeConnection(SandboxRemoteStream& stream, std::string_view version, const LockdownFunction& lockdown,
                            std::int32_t serve_flag) {
  const qw_helper_stream stream_record{&stream, StreamReadThunk, StreamWriteThunk, StreamShutdownThunk};
  // Filled by position. Several of these functions share a signature, so swapping two, such as the
  // first pair of clocks, would still compile.
  const qw_helper_platform platform_record{nullptr,        ThreadCpuSeconds, SteadySeconds, SteadyMicros,
                                           TimeZoneOffset, RandomBytes,      SystemTimeMs};
  LockdownContext context{&lockdown, {}};
  const qw_helper_lockdown lockdown_record{&context, LockdownThunk};
  std::uint64_t length = 0;
  std::uint8_t* message =
      qw_helper_serve(&stream_record, &platform_record, reinterpret_cast<const std::uint8_t*>(version.data()),
                      version.size(), lockdown ? &lockdown_record : nullptr, serve_flag, &length);
  std::string result;
  // Copied before the message is released below, with the same length the entry reported.
  if (message != nullptr) result.assign(reinterpret_cast<const char*>(message), static_cast<std::size_t>(length));
  qw_helper_free_message(message, length);
  return result;
}

}  // namespace platform
