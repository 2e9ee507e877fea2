// Starting a helper program the way the client does: a connected socket pair
// stands for the pipe, the helper inherits one end and gets its number as its
// only argument. Shared by the test client and the black-box tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct HelperProcess {
  int pid = -1;
  int channel = -1;  // the client's end of the pipe
  int stderr_fd = -1;  // read end of the helper's standard error
};

// Starts program with the given arguments; "{fd}" in an argument is replaced
// by the inherited end's number. With inherit_fd given, that descriptor is
// inherited and named in place of the pipe's end. With channel_on_stdio the
// pipe's end is the program's standard input and output instead (the sandbox
// launcher relays it from there). Null on failure to start.
std::optional<HelperProcess> start_helper(const std::string& program, const std::vector<std::string>& args,
                                          int inherit_fd = -1, bool channel_on_stdio = false);

// Writes every byte; false when the helper's end is gone.
bool write_all(int fd, const std::string& bytes);
// Reads until end of stream.
std::string read_all(int fd);
// Reads until at least count whole frames have arrived or the stream ended;
// returns every byte read (possibly more than count frames).
std::string read_frames(int fd, std::size_t count);

struct HelperExit {
  std::string output;  // what the helper wrote on the pipe
  std::string stderr_text;
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
};

// Half-closes the client's end when close_after is set, reads the pipe and
// standard error to their ends and waits for the helper to exit.
HelperExit finish_helper(HelperProcess& process, bool close_after = true);

// Frames: a little-endian u32 size, u32 runtime id, kind byte and fields.
std::string frame_bytes(std::uint32_t runtime_id, std::uint8_t kind, const std::string& fields);
std::string u32_bytes(std::uint32_t v);
std::string i64_bytes(std::int64_t v);
std::string text_field(const std::string& text);
// The opening frame (kind 1 or 32): version, build and three stamps.
std::string opening_frame(std::uint8_t kind, std::int64_t version, const std::string& build,
                          const std::string& first = "", const std::string& validator = "",
                          const std::string& renderer = "");

struct ParsedFrame {
  std::uint32_t runtime_id = 0;
  std::uint8_t kind = 0;
  std::string fields;
};
// Cuts bytes into frames; a trailing partial frame is returned in rest.
std::vector<ParsedFrame> parse_frames(const std::string& bytes, std::string* rest = nullptr);

// One frame field as the kind's signature gives it.
struct FrameFieldText {
  char type = 's';   // 's', 'i', 'f' or 'b'
  std::string text;  // the bytes of a text; a number or flag in decimal
};
// The fields of a frame of a known kind; none for an unknown kind or fields that do not match.
std::optional<std::vector<FrameFieldText>> frame_fields(const ParsedFrame& frame);
// Only the text fields.
std::vector<std::string> frame_texts(const ParsedFrame& frame);

// Reads until done(the bytes read so far) holds, the stream ends or timeout_ms pass; returns every byte read.
std::string read_until(int fd, const std::function<bool(const std::string&)>& done, int timeout_ms);

}  // namespace tools
