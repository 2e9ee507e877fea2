// The helper programs started the way the client starts them, spoken to with
// frames written by hand.
#include "tools/helper_process.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tools {
namespace {

#ifdef _WIN32
// Beside this test executable, which the build copies into the programs' folder.
const std::string kBin = [] {
  char path[32768];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // n is the length without the closing null, so text holds the path alone. Cutting at the last
  // slash of either sort leaves the folder without a separator, and the program paths below add
  // their own.
  const std::string text(path, n);
  return text.substr(0, text.find_last_of("\\/"));
}();
constexpr const char* kExe = ".exe";
#else
const std::string kBin = QM_BIN_DIR;
constexpr const char* kExe = "";
#endif
const std::string kProduct = kBin + "/QuillmarWidgetHelper" + kExe;
const std::string kTestbed = kBin + "/widget_helper_testbed" + kExe;

// Spaces are dropped first, then each pair of digits becomes one byte: "0d 00" gives the bytes 13
// and 0. A last digit without a partner is ignored, and std::stoi throws on a pair that does not
// begin as a hex number.
std::string hex(const std::string& digits) {
  std::string out, d;
  for (char c : digits)
    if (c != ' ') d += c;
  for (std::size_t i = 0; i + 1 < d.size(); i += 2) out += static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16));
  return out;
}

const std::string kEngineOpening = hex(
    "24 00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 07 00 00 00 37 30 30 34 30 30 37 00 00 00 00 00 00 00 00 00 "
    "00 00 00");
// A frame starts with a four-byte size and a four-byte runtime number, so index 8 is the kind.
// Only that byte differs from the engine opening, 32 in place of 1, and the size stays right.
const std::string kHostingOpening = [] {
  std::string s = kEngineOpening;
  s[8] = 0x20;
  return s;
}();
// The reply to both openings: kind 64 (0x40) on runtime 0. The size of 13 counts the runtime
// number and the kind as well as the fields, but not its own four bytes.
const std::string kAccepted = hex("0d 00 00 00 00 00 00 00 40 01 00 00 00 00 00 00 00");

// Writes the whole input before any output is read, then collects exit code, output and stderr
// together. A test that must see an answer in the middle of a session calls start_helper and
// read_frames itself. If the program does not start, the empty result lets the caller's checks
// fail without touching p.
HelperExit talk(const std::string& program, const std::string& input, std::vector<std::string> args = {"{fd}"}) {
  std::optional<HelperProcess> p = start_helper(program, args);
  EXPECT_TRUE(p.has_value());
  if (!p) return {};
  write_all(p->channel, input);
  return finish_helper(*p);
}

std::string refused(const std::string& text) { return frame_bytes(0, 65, text_field(text)); }

// Compares stderr as a whole, so a second line or a missing newline fails too. The text is added
// to the exit code check to tell which case of a loop went wrong.
void expect_failure(const HelperExit& e, const std::string& text) {
  EXPECT_EQ(e.exit_code, 1) << text;
  EXPECT_EQ(e.stderr_text, "Widget helper: " + text + "\n");
}

TEST(HelperProgram, ArgumentsAndHandleTexts) {
  // No argument and one too many. A good opening is sent along, and the empty output shows that
  // the helper stops over its arguments without answering it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"{fd}", "{fd}"}}) {
    HelperExit e = talk(kProduct, kEngineOpening, args);
    expect_failure(e, "unexpected arguments");
    EXPECT_EQ(e.output, "");
  }
  // The number has to be spelled plainly: empty text, a sign, a space, a leading zero or a
  // trailing letter is refused. 18446744073709551616 is 2 to the 64th, one more than 64 bits hold;
  // the number below it fits but is refused as well, as are 0, 1 and 2, the standard streams on
  // POSIX.
  for (const char* text : {"", "0", "03", "+3", " 3", "3 ", "3a", "18446744073709551616", "18446744073709551615", "1",
                           "2"}) {
    HelperExit e = talk(kProduct, "", {text});
    expect_failure(e, "the channel could not be adopted");
  }
}

#ifndef _WIN32  // the Windows kinds are refused in the platform's own tests
TEST(HelperProgram, RefusesDescriptorsThatAreNotAClientBytePipe) {
  std::vector<int> fds;
  char path[] = "/tmp/helper_fileXXXXXX";
  fds.push_back(mkstemp(path));
  // The open descriptor keeps the file alive, so the name can go at once and nothing stays in
  // /tmp.
  unlink(path);
  int fifo[2];
  ASSERT_EQ(pipe(fifo), 0);
  fds.push_back(fifo[0]);
  int seq[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, seq), 0);
  fds.push_back(seq[1]);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Passing the length of the family field alone makes Linux choose an abstract address, so there
  // is no socket file to name or remove.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  fds.push_back(listener);
  for (int fd : fds) {
    // Each descriptor is open and valid, so the refusal rests on its type: a regular file, a pipe,
    // a packet socket and a listening socket.
    std::optional<HelperProcess> p = start_helper(kProduct, {"{fd}"}, fd);
    ASSERT_TRUE(p.has_value());
    expect_failure(finish_helper(*p), "the channel could not be adopted");
  }
  for (int fd : {fds[0], fifo[0], fifo[1], seq[0], seq[1], listener}) close(fd);
}
#endif

// Ending before the first byte is a normal end, with no opening required. Ending after a few bytes
// of a frame is a failure, as the session cases below show.
TEST(HelperProgram, ACloseWithoutWritingExitsZero) {
  for (const std::string& program : {kProduct, kTestbed}) {
    HelperExit e = talk(program, "");
    EXPECT_EQ(e.exit_code, 0);
    EXPECT_EQ(e.stderr_text, "");
    EXPECT_EQ(e.output, "");
  }
}

TEST(HelperProgram, OpeningFaultsAreAnsweredAndPrinted) {
  // Limits are tried one past the edge: 4097 for 4096, and 65 letters of a build name, which the
  // message cuts to 64 and "...". The frame of 16777217 bytes carries just one byte after its
  // runtime number, so the size alone must cause the refusal. Where both stamps are bad, the
  // validator's is the one reported.
  struct Case {
    std::string input;
    std::string failure;
  } cases[] = {
      {opening_frame(1, 1, "7004008"), "build \"7004008\", this end's is \"7004007\""},
      {opening_frame(1, 2, "7004007"), "stream version 2, this end's is 1"},
      {hex("05 00 00 00 01 00 00 00 02"), "kind 2 first, not the opening"},
      {hex("04 00 00 00 00 00 00 00"), "a frame of 4 bytes, less than its runtime and kind"},
      {u32_bytes(16'777'217) + u32_bytes(0) + "\x01", "a frame of 16777217 bytes, past the bound of 16777216"},
      {opening_frame(1, 1, "7004007", "", "", std::string(4097, 'r')),
       "a renderer stamp of 4097 bytes, past the bound of 4096"},
      {opening_frame(1, 1, "7004007", "", "a\nb", std::string(4097, 'r')), "a validator stamp of more than one line"},
      {opening_frame(1, 1, std::string(65, 'B')), "build \"" + std::string(64, 'B') + "...\", this end's is \"7004007\""},
  };
  for (const Case& c : cases) {
    HelperExit e = talk(kProduct, c.input);
    EXPECT_EQ(e.output, refused(c.failure));
    expect_failure(e, c.failure);
  }
}

// The reason after the colon depends on the machine, so only the start of the text is fixed. The
// rest is taken from the frame and must then match stderr.
TEST(HelperProgram, TheProductRefusesToServeUnsandboxed) {
  HelperExit e = talk(kProduct, kEngineOpening);
  std::vector<ParsedFrame> frames = parse_frames(e.output);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, 65);
  // Skips the four-byte length in front of the text.
  const std::string text = frames[0].fields.substr(4);
  EXPECT_EQ(text.rfind("the widget helper is not sandboxed: ", 0), 0u) << text;
  expect_failure(e, text);
}

#if !defined(QM_SANITIZED) && !defined(_WIN32)  // the sandbox runs only the static Linux helper
TEST(HelperProgram, TheProductServesInTheSandbox) {
  // The launcher is the program started and the helper is its argument. The channel is on the
  // standard streams, so no "{fd}" is passed.
  std::optional<HelperProcess> p =
      start_helper(std::string(QM_BIN_DIR) + "/sandbox_launch", {kProduct}, -1, /*channel_on_stdio=*/true);
  ASSERT_TRUE(p.has_value());
  write_all(p->channel, kEngineOpening);
  HelperExit e = finish_helper(*p);
  // Must come before the other checks: with this exit code the test counts the sandbox as
  // unavailable on the machine, and the helper's output says nothing.
  if (e.exit_code == 125) GTEST_SKIP() << "this machine refuses new user namespaces: " << e.stderr_text;
  EXPECT_EQ(e.output, kAccepted);
  EXPECT_EQ(e.stderr_text, "");
  EXPECT_EQ(e.exit_code, 0);
}
#endif

TEST(HelperProgram, TestbedSessionAfterTheOpening) {
  HelperExit ok = talk(kTestbed, kHostingOpening);
  EXPECT_EQ(ok.output, kAccepted);
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.stderr_text, "");

  // The nine-byte frame of kind 2 on runtime 1 goes first where a case needs that runtime open.
  // The same kind 4 frame on runtime 9 fails with a different text under each opening. After the
  // opening the size bound is 33619968, not 16777216. The cut-off size is built with an explicit
  // length because it contains null bytes.
  struct Case {
    const std::string* opening;
    std::string frames;
    std::string failure;
  } cases[] = {
      {&kHostingOpening, hex("05 00 00 00 01 00 00 00 02") + frame_bytes(1, 5, text_field("a") + i64_bytes(1)),
       "kind 5 on runtime 1, which a hosting stream does not take"},
      {&kHostingOpening, frame_bytes(0, 64, i64_bytes(1)), "kind 64 from the other side"},
      {&kHostingOpening, kEngineOpening, "kind 1 after the opening"},
      {&kHostingOpening, frame_bytes(0, 4, text_field("{}")), "kind 4 on the connection, not a runtime"},
      {&kHostingOpening, hex("05 00 00 00 01 00 00 00 02 06 00 00 00 01 00 00 00 0c 02"), "kind 12 with a bool of 2"},
      {&kHostingOpening, u32_bytes(33'619'969) + u32_bytes(1) + "\x04",
       "a frame of 33619969 bytes, past the bound of 33619968"},
      {&kHostingOpening, std::string("\x05\x00\x00", 3), "the stream ended inside a frame's size"},
      {&kEngineOpening,
       hex("05 00 00 00 01 00 00 00 02") + frame_bytes(1, 33, text_field("") + text_field("") + text_field("")),
       "kind 33 on runtime 1, which only a hosting stream takes"},
      {&kEngineOpening, frame_bytes(9, 4, text_field("{}")), "kind 4 on runtime 9, which was never opened"},
      {&kHostingOpening, frame_bytes(9, 4, text_field("{}")),
       "kind 4 on runtime 9, which a hosting stream does not take"},
  };
  for (const Case& c : cases) {
    HelperExit e = talk(kTestbed, *c.opening + c.frames);
    // Unlike a bad opening, a later fault is not answered with a kind 65 frame: the output holds
    // the acceptance alone, and the failure shows in stderr and the exit code.
    EXPECT_EQ(e.output, kAccepted) << c.failure;
    expect_failure(e, c.failure);
  }
}

TEST(HelperProgram, TestbedAnswersAProbeBeforeAnyEngine) {
  std::optional<HelperProcess> p = start_helper(kTestbed, {"{fd}"});
  ASSERT_TRUE(p.has_value());
  write_all(p->channel, kEngineOpening + hex("05 00 00 00 01 00 00 00 02") +
                            hex("12 00 00 00 01 00 00 00 12 01 00 00 00 00 00 00 00 01 00 00 00 78"));
  // The probe thread answers; the client waits for it before closing.
  std::string early = read_frames(p->channel, 2);
  write_all(p->channel, hex("05 00 00 00 01 00 00 00 15"));
  HelperExit e = finish_helper(*p);
  // The text is appended as plain characters: 0x10 counts its 16 letters and spaces, and 0x21 the
  // 33 bytes that follow the size field. What was read early and what came at the end are joined,
  // so nothing extra can slip in between.
  EXPECT_EQ(early + e.output, kAccepted + hex("21 00 00 00 01 00 00 00 57 01 00 00 00 00 00 00 00 10 00 00 00") +
                                  "ERROR no runtime");
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_EQ(e.stderr_text, "");
}

#ifdef QM_WIDGET_RUNTIME
// The product's runtime checks the bundles' stamps first: empty stamps stop
// the widget before any script runs.
TEST(HelperProgram, TestbedStopsAWidgetWhoseBundlesHaveNoStamp) {
  std::optional<HelperProcess> p = start_helper(kTestbed, {"{fd}"});
  ASSERT_TRUE(p.has_value());
  const std::string config = R"({"innerWidth":1,"innerHeight":1,"devicePixelRatio":1,"theme":"t"})";
  write_all(p->channel, kEngineOpening + frame_bytes(1, 2, "") + frame_bytes(1, 3, text_field("") + text_field(config)));
  std::string early = read_frames(p->channel, 5);
  HelperExit e = finish_helper(*p);
  // Keeps the texts of kinds 76 and 86 in order of arrival; frames of other kinds may come between
  // them without failing the test.
  std::vector<std::string> texts;
  for (const ParsedFrame& f : parse_frames(early + e.output))
    if (f.kind == 76 || f.kind == 86)
      for (const std::string& t : frame_texts(f)) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "bundle-mismatch",
                       "sandbox-bundle.js has no version stamp, this glue is widget-sandbox 0.6.5 (protocol 1, profile "
                       "1, sdk 1): the bundles and the glue must come from one release (rebuild the bundles from the "
                       "release that built this helper)",
                       "sandbox bundle failed to load"}));
  EXPECT_EQ(e.exit_code, 0);
}
#else
TEST(HelperProgram, TestbedHasNoScriptEngine) {
  std::optional<HelperProcess> p = start_helper(kTestbed, {"{fd}"});
  ASSERT_TRUE(p.has_value());
  const std::string config = R"({"innerWidth":1,"innerHeight":1,"devicePixelRatio":1,"theme":"t"})";
  write_all(p->channel, kEngineOpening + frame_bytes(1, 2, "") + frame_bytes(1, 3, text_field("") + text_field(config)));
  std::string early = read_frames(p->channel, 2);
  HelperExit e = finish_helper(*p);
  // A missing engine is reported to the client in a kind 86 frame on the widget's runtime. The
  // process itself still ends with 0.
  EXPECT_EQ(early + e.output,
            kAccepted + frame_bytes(1, 86, text_field("the widget engine could not start: no script engine is built "
                                                      "into this helper")));
  EXPECT_EQ(e.exit_code, 0);
}
#endif

TEST(HelperProgram, TheTestClientShowsTheExchange) {
  // The client's stderr is joined to its stdout, so the searches below find a line on whichever
  // stream it was printed.
  const std::string command = kBin + "/widget_helper_client" + kExe + " --raw --helper " + kTestbed + " 2>&1";
#ifdef _WIN32
  std::FILE* pipe = _popen(command.c_str(), "r");
#else
  std::FILE* pipe = popen(command.c_str(), "r");
#endif
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads to the end before closing, since closing early could break the client's writes and
  // change its exit code.
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
#ifdef _WIN32
  EXPECT_EQ(_pclose(pipe), 0);
#else
  // pclose gives a wait status, from which the exit code has to be taken; _pclose gives the code
  // itself.
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0);
#endif
  EXPECT_NE(out.find("frame: runtime 0, kind 64 (accepted), integer 1"), std::string::npos) << out;
  EXPECT_NE(out.find("the helper's exit code: 0"), std::string::npos) << out;
  EXPECT_NE(out.find("summary: the exchange ran and the helper ended cleanly"), std::string::npos) << out;
}

}  // namespace
}  // namespace tools
