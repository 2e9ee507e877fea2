/*
 * Turns the handle text into an owned stream in steps that each may refuse. The text and the
 * reserved values are checked before anything is owned; after that the local owners close what
 * they hold on an early return, until the stream takes all four handles.
 */
#include "platform/channel.h"

#include "platform/os_api.h"

namespace platform {

std::optional<std::uint64_t> parse_handle_text(std::string_view text) {
  // Refuses "0" as well as "007", so each accepted value has exactly one spelling.
  if (text.empty() || text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Keep consuming digits past an overflow; the value is refused at the end.
    if (value > (UINT64_MAX - digit) / 10) overflow = true;
    // After an overflow this wraps, which is well defined for unsigned values; the flag keeps the
    // result from being used.
    value = value * 10 + digit;
  }
  if (i == 0 || overflow || i != text.size()) return std::nullopt;
  return value;
}

std::unique_ptr<WidgetHelper::WinStream> adopt_channel(std::string_view handle_text) {
  const std::optional<std::uint64_t> value = parse_handle_text(handle_text);
  if (!value || os_api().reserved_handle(*value)) return nullptr;
  OwnedHandle pipe(*value);
  if (os_api().pipe_kind(pipe.get()) != PipeKind::client_byte) return nullptr;
  if (!os_api().stop_inheritance(pipe.get())) return nullptr;
  // Cancel, read and write events, in that order.
  OwnedHandle events[3];
  for (OwnedHandle& event : events) {
    OsHandle h = kNoHandle;
    if (!os_api().create_event(&h)) return nullptr;
    event = OwnedHandle(h);
  }
  return std::make_unique<WidgetHelper::WinStream>(std::move(pipe), std::move(events[0]), std::move(events[1]),
                                                   std::move(events[2]));
}

}  // namespace platform
