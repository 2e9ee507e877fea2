// Starting a helper program the way the client does: the helper inherits one
// end of the pipe and gets its number as its only argument. On Windows the
// pipe is a byte-mode named pipe whose client end the helper inherits; on
// Linux a connected socket pair stands for it. Shared by the test client and
// the black-box tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// A descriptor on Linux, a handle on Windows.
using SystemHandle = std::intptr_t;

struct HelperProcess {
  SystemHandle pid = -1;        // the process (its handle on Windows)
  SystemHandle channel = -1;    // the client's end of the pipe
  SystemHandle stderr_fd = -1;  // read end of the helper's standard error
  unsigned long id = 0;         // the process id
};

// Starts program with the given arguments; "{fd}" in an argument is replaced
// by the inherited end's number. With inherit_fd given, that descriptor is
// inherited and named in place of the pipe's end. With channel_on_stdio the
// pipe's end is the program's standard input and output instead (the sandbox
// launcher relays it from there; Linux only). Null on failure to start.
std::optional<HelperProcess> start_helper(const std::string& program, const std::vector<std::string>& args,
                                          SystemHandle inherit_fd = -1, bool channel_on_stdio = false);

// Writes every byte; false when the helper's end is gone.
bool write_all(SystemHandle fd, const std::string& bytes);
// Reads until at least count whole frames have arrived or the stream ended;
// returns every byte read (possibly more than count frames).
std::string read_frames(SystemHandle fd, std::size_t count);
// The same, appending to out until out holds at least count whole frames.
void read_more_frames(SystemHandle fd, std::size_t count, std::string& out);

struct HelperExit {
  std::string output;  // what the helper wrote on the pipe
  std::string stderr_text;
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  long long peak_memory = -1;  // peak resident bytes where the platform tells it (Linux), else -1
};

// Ends the client's side when close_after is set, reads the pipe and
// standard error to their ends and waits for the helper to exit. A Windows
// pipe cannot be half-closed: there the client's end is closed once the
// helper has ended or has written nothing for a moment, and what the helper
// wrote until then is the output.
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

// The CPU time in milliseconds that a process and every process below it
// have used so far (exited descendants that were waited for included); none
// where the platform does not tell it (Windows) or the process is gone.
std::optional<double> process_tree_cpu_ms(unsigned long id);

// Reads until done(the bytes read so far) holds, the stream ends or timeout_ms pass; returns every byte read.
// closed, when given, is set once the stream has ended. Linux only, where the fakebed tests run.
std::string read_until(SystemHandle fd, const std::function<bool(const std::string&)>& done, int timeout_ms,
                       bool* closed = nullptr);

}  // namespace tools
