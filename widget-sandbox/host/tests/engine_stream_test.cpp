// The session on an engine stream with a fake widget runtime: frames in, what
// the runtime receives and what the client sees out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "platform/threads/threads.h"
#include "widget-sandbox/host/session.h"
#include "tools/fakes/fake_engine.h"
#include "widget-sandbox/stream/tests/memory_stream.h"

namespace sandbox {
namespace {

using testing::frame;
using testing::Journal;
using testing::le64;
using testing::PipeStream;
using testing::RawFrame;
using testing::split_frames;
using testing::str_field;

// A complete start configuration; the decoding test below shows that leaving out devicePixelRatio
// makes the form undecodable.
const std::string kConfig = R"({"innerWidth":300,"innerHeight":200,"devicePixelRatio":2,"theme":"dark"})";

// Sends the double's exact bits through the integer encoder, so infinity and negative values can
// be put in a frame unchanged.
std::string f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return le64(static_cast<std::int64_t>(bits));
}
// The version and build match what EngineStream expects, and the two empty stamps pass their
// checks. Kind 32 instead of 1 opens the same stream in the hosting role.
std::string opening_frame(std::uint8_t kind = 1) {
  return frame(0, kind, le64(1) + str_field("7004007") + str_field("first") + str_field("") + str_field(""));
}
// The script is read by the fake runtime, one command per line, such as "query q1"; an empty
// script only boots.
std::string start(std::uint32_t rt, const std::string& script, const std::string& config = kConfig) {
  return frame(rt, 3, str_field(script) + str_field(config));
}
// The sequence number comes back at the start of the kind 87 answer, which is how a test pairs the
// two.
std::string probe(std::uint32_t rt, std::int64_t seq, const std::string& text) {
  return frame(rt, 18, le64(seq) + str_field(text));
}
std::string reply(std::uint32_t rt, std::int64_t id, const std::string& text) {
  return frame(rt, 17, le64(id) + str_field(text));
}

// Fixed values make the journal predictable: a steady clock at 2.5 seconds is what puts 2500 in
// every time mark.
class FixedPlatform : public HostPlatform {
 public:
  double thread_cpu_seconds() override { return 0; }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override { std::memset(buffer, 7, length); }
  double steady_seconds() override { return 2.5; }
};

// Stands in for a widget host and puts its runtime id into probe answers, so a test can see which
// front replied.
class JournalFront : public HostFront {
 public:
  JournalFront(std::shared_ptr<Journal> journal, std::uint32_t id) : journal_(std::move(journal)), id_(id) {}
  std::string stop(std::string_view reason) override {
    journal_->add("front stop " + std::string(reason));
    return {};
  }
  std::string probe(std::string_view text) override { return "front " + std::to_string(id_) + " " + std::string(text); }
  void close() override { journal_->add("front close " + std::to_string(id_)); }

 private:
  std::shared_ptr<Journal> journal_;
  std::uint32_t id_;
};

// A session running on its own thread, fed frame by frame.
struct EngineStream {
  std::shared_ptr<PipeStream> stream = std::make_shared<PipeStream>();
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  SessionParams params;
  std::string result;
  std::thread thread;

  // SessionParams keeps only a pointer to this, so it has to live here until the session thread
  // has been joined.
  HostingFactory hosting;

  // The parameters are complete before the thread starts, since the session reads them without a
  // lock. The hosting factory is set for both roles; the opening's kind alone decides whether it
  // is used. The thread refers to this object, which therefore must stay where it is.
  explicit EngineStream(std::uint8_t opening_kind = 1) {
    params.stream = stream;
    params.version = "7004007";
    params.platform = std::make_shared<FixedPlatform>();
    params.frame_writer = std::make_shared<FrameSink>(stream);
    params.stamps = std::make_shared<const Stamps>();
    params.script_runtime = testing::fake_runtime_factory(journal);
    hosting = [this](std::shared_ptr<HostLink> link, std::shared_ptr<const Stamps>) {
      return std::make_shared<JournalFront>(journal, link->runtime_id());
    };
    params.hosting_factory = &hosting;
    thread = std::thread([this] { run_session(result, params); });
    stream->push(opening_frame(opening_kind));
  }
  ~EngineStream() { finish(); }

  void send(const std::string& bytes) { stream->push(bytes); }
  // The frames after the opening's answer.
  std::vector<RawFrame> frames() {
    // The first frame is the session's answer to the opening, kind 64 when accepted, and would
    // otherwise sit in every comparison.
    auto all = split_frames(stream->output());
    if (!all.empty()) all.erase(all.begin());
    return all;
  }
  std::vector<RawFrame> frames_of(std::uint8_t kind) {
    std::vector<RawFrame> out;
    for (RawFrame& f : frames())
      if (f.kind == kind) out.push_back(std::move(f));
    return out;
  }
  // Waits until at least n frames of the kind were written.
  bool wait_kind(std::uint8_t kind, std::size_t n = 1) {
    // Counts over the whole output from the start, opening's answer included. A second wait for
    // the same kind therefore needs the new total, not the number of further frames.
    return stream->wait_output([&](const std::string& out) {
      std::size_t count = 0;
      for (const RawFrame& f : split_frames(out)) count += f.kind == kind;
      return count >= n;
    });
  }
  // The client closes the stream; the session's result once every thread has ended.
  std::string finish() {
    // Can be called again, as the destructor does after a test's own call. The result is read only
    // after the join, because the session thread writes it last.
    if (thread.joinable()) {
      stream->end_input();
      thread.join();
    }
    return result;
  }
};

TEST(EngineStream, ProbesAreAnsweredInOrderOnTheProbeThread) {
  EngineStream s;
  // No start frame has been sent, so the runtime has neither a host front nor a running engine,
  // and both probes get the fixed error text.
  s.send(frame(1, 2) + probe(1, 1, "x") + probe(1, 2, "y"));
  ASSERT_TRUE(s.wait_kind(87, 2));
  auto answers = s.frames_of(87);
  EXPECT_EQ(answers[0].int_at(0), 1);
  EXPECT_EQ(answers[1].int_at(0), 2);
  EXPECT_EQ(answers[0].text_at(8), "ERROR no runtime");
  EXPECT_EQ(answers[1].text_at(8), "ERROR no runtime");
  // Once the engine has started the probe reaches the widget's runtime.
  s.send(start(1, "") + probe(1, 3, "z"));
  ASSERT_TRUE(s.wait_kind(87, 3));
  EXPECT_EQ(s.frames_of(87)[2].text_at(8), "probed z");
  s.send(frame(1, 21));
  EXPECT_EQ(s.finish(), "");
  EXPECT_EQ(s.journal->count("stop terminated"), 1u);
  // Ending the session waits for the reaper, so the widget's state is already gone when finish
  // returns.
  EXPECT_EQ(s.journal->entries().back(), "state dropped");
}

TEST(EngineStream, HostingRuntimesAreProbedThroughTheirFront) {
  EngineStream s(32);
  s.send(frame(2, 2) + probe(2, 5, "q"));
  ASSERT_TRUE(s.wait_kind(87));
  EXPECT_EQ(s.frames_of(87)[0].text_at(8), "front 2 q");
  s.send(frame(2, 21));
  EXPECT_EQ(s.finish(), "");
  // One entry only: retiring took the runtime out of the map, so the shutdown does not close its
  // front a second time, and a hosting runtime has no engine end to stop.
  EXPECT_EQ(s.journal->entries(), std::vector<std::string>{"front close 2"});
}

TEST(EngineStream, UndecodableFramesEndTheConnectionUnsent) {
  // The frames that follow the opening of runtime 1, and the failure they must end the session
  // with. The cases cover a missing field, a JSON value nested one array deeper than the seven the
  // next test delivers, a colour that is not a string, cut-off JSON, a reply with neither answer
  // nor failure, and a falling runtime id.
  struct Case {
    std::string frames;
    std::string failure;
  } cases[] = {
      {start(1, "", R"({"innerWidth":300,"innerHeight":200,"theme":"dark"})"),
       "kind 3 on runtime 1 with a form that does not decode"},
      {frame(1, 10, str_field(R"({"a":[[[[[[[[1]]]]]]]]})")), "kind 10 on runtime 1 with a form that does not decode"},
      {frame(1, 9, str_field("dark") + str_field(R"({"bg_color":1})")),
       "kind 9 on runtime 1 with a form that does not decode"},
      {frame(1, 11, str_field("[")), "kind 11 on runtime 1 with a form that does not decode"},
      {reply(1, 1, R"({"other":1})"), "kind 17 on runtime 1 with a form that does not decode"},
      {frame(5, 2) + frame(3, 2), "kind 2 on runtime 3, not above the last opened runtime 5"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh connection, because the failure ends the one it happens on.
    EngineStream s;
    s.send(frame(1, 2) + c.frames);
    EXPECT_EQ(s.finish(), c.failure);
    // The failure goes to the caller's result alone; after the accepted opening the client sees no
    // frame about it.
    EXPECT_TRUE(s.frames().empty()) << c.failure;
  }
}

TEST(EngineStream, HeldDeliveriesReachTheRuntimeBeforeTheBoot) {
  EngineStream s;
  // The event, frame, safe-area and stop deliveries arrive before the start frame and are held.
  // The rest follow it and reach the runtime after its boot.
  s.send(frame(1, 2) + frame(1, 4, str_field("{}")) + frame(1, 6, f64(16.66)) +
         frame(1, 10, str_field(R"({"a":[[[[[[[1]]]]]]],"top":4,"left":"x","right":1e400})")) +
         frame(1, 16, str_field("halt")) + start(1, "") + frame(1, 5, str_field("{\"t\":1}") + le64(7)) +
         frame(1, 7, f64(320) + f64(240) + f64(1.5)) + frame(1, 12, "\x01") + frame(1, 13) + frame(1, 15, f64(5)) +
         frame(1, 15, f64(1.0 / 0.0)) + frame(1, 15, f64(-1)) + frame(1, 8, str_field("{\"r\":1}")) +
         frame(1, 9, str_field("light") + str_field(R"({"bg_color":"#ffffff"})")) + frame(1, 14));
  // The entry for the last frame sent; once it is there, the earlier ones are in the journal too.
  ASSERT_TRUE(s.journal->wait_for("time-mark 2 2500"));
  // The held entries come after the configuration and before "boot", in the order sent. The frame
  // time 16.66 is rounded down to 16.6. In the safe area only the number 4 survives: the string
  // and the overflowing 1e400 both become 0. Of the three kind 15 frames only 5 leaves an entry;
  // infinity and -1 are dropped.
  const std::vector<std::string> expected = {
      "config dark",
      "message event {}",
      "message frame 16.6",
      "safe-area 4 0 0 0 0 0",
      "stop halt",
      "boot",
      "message activation:7 {\"t\":1}",
      "message viewport {\"innerWidth\":320,\"innerHeight\":240,\"dpr\":1.5}",
      "visibility 1",
      "time-mark 1 2500",
      "cpu 5",
      "message resize {\"r\":1}",
      "message theme {\"theme\":\"light\",\"themeParams\":{\"bg_color\":\"#ffffff\"}}",
      "time-mark 2 2500",
  };
  EXPECT_EQ(s.journal->entries(), expected);
  // Every report also reaches the client as a log frame (the first came before the host was installed).
  ASSERT_TRUE(s.wait_kind(75, expected.size() - 1));
  s.send(frame(1, 21));
  EXPECT_EQ(s.finish(), "");
  auto logs = s.frames_of(75);
  // Fourteen entries were expected, so thirteen log frames. The count still holds after the close,
  // because what the runtime reports while stopping no longer reaches the client.
  ASSERT_EQ(logs.size(), expected.size() - 1);
  EXPECT_EQ(logs[0].text_at(0), "fake");
  EXPECT_EQ(logs[0].text_at(8), "message event {}");
}

TEST(EngineStream, RepliesReachTheirCallbacks) {
  EngineStream s;
  // Ids are numbered across both request kinds: the first and third lines go out as kind 79 with
  // ids 1 and 3, the second as kind 80 with id 2.
  s.send(frame(1, 2) + start(1, "request11 hello\nrequest12 there\nrequest11 third"));
  ASSERT_TRUE(s.wait_kind(79, 2));
  auto asks = s.frames_of(79);
  EXPECT_EQ(asks[0].int_at(0), 1);
  EXPECT_EQ(asks[0].text_at(8), "hello");
  EXPECT_EQ(asks[0].fields.back(), '\x01');
  EXPECT_EQ(s.frames_of(80)[0].int_at(0), 2);
  // The second reply to id 1 finds nothing waiting, since the first has used the request up, and
  // it is dropped; the last check confirms that "late" never arrives.
  s.send(reply(1, 1, R"({"failure":"TIMEOUT"})") + reply(1, 2, R"({"failure":2,"answer":1})") +
         reply(1, 1, R"({"answer":"late"})"));
  ASSERT_TRUE(s.journal->wait_for("reply answer (none)"));
  EXPECT_TRUE(s.journal->wait_for("reply failure 1"));
  // Closing the runtime answers the one still waiting, once.
  s.send(frame(1, 21) + reply(1, 3, R"({"answer":"x"})"));
  // Request 3 was still open at the close, which answers it as unsupported. Its real reply follows
  // the close and is dropped along with every other frame for a closed runtime.
  EXPECT_EQ(s.finish(), "");
  EXPECT_EQ(s.journal->count("reply unsupported"), 1u);
  EXPECT_EQ(s.journal->count("reply answer late"), 0u);
}

TEST(EngineStream, QueryWaitsForItsOwnAnswerAndDiesWithTheRuntime) {
  EngineStream s;
  // Each command blocks the widget's thread until it is answered, so the second query goes out
  // only after the first one has returned.
  s.send(frame(1, 2) + start(1, "query q1\nquery q2\nsync s"));
  ASSERT_TRUE(s.wait_kind(69));
  EXPECT_EQ(s.frames_of(69)[0].text_at(0), "q1");
  // An answer of the wrong tag is dropped; the query keeps waiting.
  s.send(frame(1, 20, str_field("wrong")) + frame(1, 19, str_field("right") + "\x01" + str_field("BIN")));
  ASSERT_TRUE(s.journal->wait_for("query answer right bytes BIN"));
  EXPECT_EQ(s.journal->count("query answer wrong"), 0u);
  ASSERT_TRUE(s.wait_kind(69, 2));
  // Both frames are sent together, so the probe is routed after the runtime has left the map. It
  // is dropped there, which is why no kind 87 frame appears at the end.
  s.send(frame(1, 21) + probe(1, 9, "after"));
  ASSERT_TRUE(s.journal->wait_for("query answer {\"error\":\"dead\"}"));
  // The dead link answers the synchronous request with nothing at once.
  ASSERT_TRUE(s.journal->wait_for("sync answer "));
  EXPECT_EQ(s.finish(), "");
  EXPECT_TRUE(s.frames_of(87).empty());
  EXPECT_TRUE(s.frames_of(70).empty());
}

TEST(EngineStream, SynchronousRequestTakesKind20) {
  EngineStream s;
  s.send(frame(1, 2) + start(1, "sync ask"));
  ASSERT_TRUE(s.wait_kind(70));
  EXPECT_EQ(s.frames_of(70)[0].text_at(0), "\"ask\"");
  // The reverse of the query test: while a synchronous request waits, the kind 19 answer has the
  // wrong tag and is dropped, and the kind 20 answer settles it.
  s.send(frame(1, 19, str_field("not mine") + std::string(1, '\0') + str_field("")) + frame(1, 20, str_field("yes")));
  EXPECT_TRUE(s.journal->wait_for("sync answer yes"));
  EXPECT_EQ(s.finish(), "");
}

TEST(EngineStream, ClosedRuntimesAreIgnoredAndLaterOnesServed) {
  EngineStream s;
  // The event and the probe for runtime 4 come after its close and vanish without an error. Only
  // runtime 5 answers.
  s.send(frame(4, 2) + frame(4, 21) + frame(5, 2) + frame(4, 4, str_field("{}")) + probe(4, 1, "gone") +
         probe(5, 2, "live"));
  ASSERT_TRUE(s.wait_kind(87));
  // Runtime 9 is above the last opened id, 5, so it cannot be a closed runtime and ends the
  // session.
  s.send(frame(5, 21) + frame(9, 4, str_field("{}")));
  EXPECT_EQ(s.finish(), "kind 4 on runtime 9, which was never opened");
  auto answers = s.frames_of(87);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].runtime, 5u);
}

TEST(EngineStream, ForwardsEverySlotWithItsCaps) {
  EngineStream s;
  s.send(frame(1, 2) + start(1, "listen-big\nops-big\nslots local"));
  ASSERT_TRUE(s.wait_kind(86));
  auto listen = s.frames_of(71);
  ASSERT_EQ(listen.size(), 1u);
  // The cap here is 1,048,576 bytes plus one, and the next one is 2,000,000 bytes.
  EXPECT_EQ(listen[0].text_at(0).size(), 1'048'577u);
  EXPECT_EQ(s.frames_of(68)[0].text_at(0).size(), 2'000'000u);
  std::vector<int> kinds;
  for (const RawFrame& f : s.frames())
    if (f.kind != 75 && f.kind != 71 && f.kind != 68) kinds.push_back(f.kind);
  EXPECT_EQ(kinds, (std::vector<int>{72, 74, 76, 82, 83, 81, 78, 77, 84, 85, 73, 66, 67, 86}));
  EXPECT_EQ(s.frames_of(81)[0].text_at(0), R"({"local":{"k":"v"}})");
  EXPECT_EQ(s.frames_of(83)[0].fields, "\x01");
  auto numbers = s.frames_of(85)[0].fields;
  // Eleven doubles of 8 bytes each fill the 88 bytes copied below.
  std::vector<double> got(11);
  std::memcpy(got.data(), numbers.data(), 88);
  EXPECT_EQ(got, (std::vector<double>{1.5, 6, 2, 7, 8, 3.5, 9, 10, -11, 4.5, 5.5}));
  EXPECT_EQ(s.frames_of(77)[0].text_at(0), "four");
  EXPECT_EQ(s.frames_of(86)[0].text_at(0), "done");
  EXPECT_EQ(s.finish(), "");
}

TEST(EngineStream, WidgetDataIsCheckedWhenDelivered) {
  EngineStream s;
  const std::string copy =
      R"({"innerWidth":1,"innerHeight":1,"devicePixelRatio":1,"theme":"t","context":{"isCopy":true}})";
  // Runtime 1 gets chat data of 1025 bytes, which is rejected by name while the public data beside
  // it still arrives. Its second frame has an empty chat text and a number for the public data:
  // both count as absent, and nothing is rejected. Runtime 2 is a copy, so its chat data is
  // withheld without being listed as rejected.
  s.send(frame(1, 2) + start(1, "") +
         frame(1, 11, str_field("{\"chatData\":\"" + std::string(1025, 'c') + "\",\"publicData\":\"pub\"}")) +
         frame(1, 11, str_field(R"({"chatData":"","publicData":7})")) + frame(2, 2) + start(2, "", copy) +
         frame(2, 11, str_field(R"({"chatData":"secret","publicData":"p"})")));
  ASSERT_TRUE(s.journal->wait_for("data rejected= chat=none public=p"));
  EXPECT_TRUE(s.journal->wait_for("data rejected=chatData, chat=none public=pub"));
  EXPECT_TRUE(s.journal->wait_for("data rejected= chat=none public=none"));
  EXPECT_EQ(s.finish(), "");
}

TEST(EngineStream, PreviewSkipsEventsButKeepsFrames) {
  EngineStream s;
  const std::string preview =
      R"({"innerWidth":1,"innerHeight":1,"devicePixelRatio":1,"theme":"t","context":{"preview":true}})";
  // Both events are skipped, the one held before the start and the one sent after it; the two
  // frame times get through.
  s.send(frame(1, 2) + frame(1, 4, str_field("{}")) + start(1, "", preview) + frame(1, 5, str_field("{}") + le64(-1)) +
         frame(1, 6, f64(33.33)) + frame(1, 6, f64(-0.05)));
  ASSERT_TRUE(s.journal->wait_for("message frame -0.1"));
  // Frame times are rounded down to tenths, so -0.05 becomes -0.1, not 0. For 33.33 that is 333
  // tenths, and 333 times 0.1 in double arithmetic prints as 33.300000000000004.
  EXPECT_EQ(s.journal->entries(),
            (std::vector<std::string>{"config t", "boot", "message frame 33.300000000000004", "message frame -0.1"}));
  EXPECT_EQ(s.finish(), "");
}

TEST(EngineStream, PendingDeliveriesAndLiveRuntimesAreBounded) {
  {
    EngineStream s;
    std::string frames = frame(1, 2);
    // Without a start frame every delivery is held. These 4096 fill the limit exactly, and the one
    // sent after them breaks it.
    for (std::size_t i = 0; i < ends::kHeldDeliveryLimit; ++i) frames += frame(1, 12, std::string(1, '\0'));
    s.send(frames);
    s.send(frame(1, 12, "\x01"));
    EXPECT_EQ(s.finish(), "kind 12 on runtime 1, past the limit of 4096 deliveries held before the engine starts");
  }
  {
    EngineStream s;
    std::string frames;
    for (std::uint32_t id = 1; id <= kLiveRuntimeLimit; ++id) frames += frame(id, 2);
    // With 1024 runtimes open, closing runtime 1 makes room for 2000, and 2001 is then one too
    // many.
    s.send(frames + frame(1, 21) + frame(2000, 2) + frame(2001, 2));
    EXPECT_EQ(s.finish(), "kind 2 on runtime 2001, past the limit of 1024 live runtimes");
  }
}

TEST(EngineStream, WaitingProbesAreBoundedAndReleasedAtTheEnd) {
  EngineStream s;
  // The runtime blocks in a query, so every probe waits behind the first.
  s.send(frame(1, 2) + start(1, "query q"));
  ASSERT_TRUE(s.wait_kind(69));
  std::string frames;
  // The first probe leaves the count when its job starts and then blocks behind the query, so 4096
  // more can wait. That makes 4097 accepted at most, and the last of these 4098 is sure to break
  // the limit.
  for (std::size_t i = 1; i <= kWaitingProbeLimit + 2; ++i) frames += probe(1, static_cast<std::int64_t>(i), "p");
  s.send(frames);
  EXPECT_EQ(s.finish(), "kind 18 on runtime 1, past the limit of 4096 waiting probes");
  // The shutdown answers the blocked query with the dead error; without that release the probe
  // thread could not end and finish would not return.
  EXPECT_TRUE(s.journal->wait_for("query answer {\"error\":\"dead\"}"));
}

// Thread creation that fails for one thread name.
const char* g_failing_name = nullptr;
// Returns error 11 for the chosen thread name without creating anything, and passes every other
// name on to the system.
int failing_create(std::size_t stack, const char* name, void (*entry)(void*), void* arg, platform::ThreadHandle* h) {
  if (std::strcmp(name, g_failing_name) == 0) return 11;
  return platform::system_thread_api().create_thread(stack, name, entry, arg, h);
}

// Installs the failing creator for one scope. The table is used through a pointer, so this object
// has to outlive the session's threads; declaring it before the EngineStream gives that order, as
// the stream is destroyed and joined first.
struct FailingThreads {
  platform::ThreadApi api = platform::system_thread_api();
  const platform::ThreadApi* previous;
  explicit FailingThreads(const char* name) {
    g_failing_name = name;
    api.create_thread = failing_create;
    previous = platform::set_thread_api(&api);
  }
  ~FailingThreads() { platform::set_thread_api(previous); }
};

TEST(EngineStream, ThreadsThatCannotStart) {
  const std::string eagain = platform::system_thread_api().error_text(11) + " (os error 11)";
  {
    FailingThreads fail("widget.sandbox");
    EngineStream s;
    // The widget's thread cannot start, which fails this runtime only: the client is told through
    // kind 86, later deliveries are ignored, probes still get the fixed error text, and the
    // session ends cleanly.
    s.send(frame(1, 2) + frame(1, 4, str_field("{}")) + start(1, "") + frame(1, 4, str_field("{}")) + probe(1, 1, "p"));
    ASSERT_TRUE(s.wait_kind(87));
    EXPECT_EQ(s.frames_of(86)[0].text_at(0), "the widget engine could not start: JSThread widget.sandbox: " + eagain);
    EXPECT_EQ(s.frames_of(87)[0].text_at(8), "ERROR no runtime");
    EXPECT_EQ(s.finish(), "");
    EXPECT_TRUE(s.journal->entries().empty());
  }
  {
    FailingThreads fail("widget.probe");
    EngineStream s;
    // The probe comes before the start, so the stop it causes is held by the engine end and
    // reaches the fake runtime only once the start frame arrives.
    s.send(frame(1, 2) + probe(1, 4, "p") + start(1, ""));
    ASSERT_TRUE(s.journal->wait_for(
        "stop the engine process could not start the widget's probe thread: JSThread widget.probe: " + eagain));
    EXPECT_EQ(s.frames_of(87)[0].text_at(8), "ERROR no runtime");
    EXPECT_EQ(s.finish(), "");
  }
  {
    FailingThreads fail("widget.reaper");
    EngineStream s;
    s.send(frame(1, 2) + start(1, "") + frame(1, 21));
    // Unlike the two failures above, this one ends the whole session, since without a reaper
    // closed runtimes cannot be destroyed in the background.
    EXPECT_EQ(s.finish(),
              "the engine process could not start the thread that destroys closed runtimes: JSThread "
              "widget.reaper: " +
                  eagain);
    // The runtime is closed twice here, by retire_runtime and again by the shutdown, yet its
    // widget is told to stop only once.
    EXPECT_EQ(s.journal->count("stop terminated"), 1u);
  }
}

TEST(EngineStream, WithoutAScriptEngineEveryStartFails) {
  EngineStream s;
  s.params.script_runtime.reset();  // read only when a runtime is opened
  s.send(frame(1, 2) + start(1, ""));
  ASSERT_TRUE(s.wait_kind(86));
  // Reported to the client for this runtime alone; the session goes on and ends cleanly.
  EXPECT_EQ(s.frames_of(86)[0].text_at(0),
            "the widget engine could not start: no script engine is built into this helper");
  EXPECT_EQ(s.finish(), "");
}

}  // namespace
}  // namespace sandbox

namespace sandbox {
namespace {

// Two frames whose items together cost exactly `total` bytes of one account,
// each item costing its texts plus the overhead (and `extra` bytes more that
// the item carries besides the frame's text).
std::string two_frames(std::uint64_t total, std::uint64_t extra, const std::function<std::string(std::string)>& make) {
  // What is left for text after both items' fixed costs. An odd rest puts the spare byte in the
  // second frame: 7 splits into 3 and 4.
  const std::uint64_t texts = total - 2 * (kPeerItemOverhead + extra);
  return make(std::string(texts / 2, 'a')) + make(std::string(texts - texts / 2, 'b'));
}

TEST(ByteAccounts, EachAccountTakesItsBoundExactlyAndEndsTheConnectionOneBytePast) {
  // For the probes and queued accounts the setup blocks the widget in a query, so the items stay
  // charged instead of being worked off. For the held account the runtime is simply never started.
  const struct Case {
    const char* name;
    PeerAccount account;
    std::string setup;
    std::uint64_t extra;  // bytes an item carries besides its frame's text
    std::function<std::string(std::string)> item;
    std::string failure;
  } cases[] = {
      {"held", PeerAccount::Held, frame(1, 2), 0, [](std::string t) { return frame(1, 4, str_field(t)); },
       "kind 4 on runtime 1, past the connection's limit of 67108864 bytes held before widgets start"},
      {"probes", PeerAccount::Probes, frame(1, 2) + start(1, "query q"), 0,
       [](std::string t) { return probe(1, 1, t); },
       "kind 18 on runtime 1, past the connection's limit of 67108864 bytes of waiting probes"},
      {"queued", PeerAccount::Queued, frame(1, 2) + start(1, "query q"), 5,  // the message kind "event"
       [](std::string t) { return frame(1, 4, str_field(t)); },
       "runtime 1, past the connection's limit of 67108864 bytes queued for widget threads"},
  };
  for (const Case& c : cases) {
    {
      EngineStream s;
      s.send(c.setup);
      // Kind 64 is the accepted opening, enough for the held case. Kind 69 is the query going out,
      // which shows that the widget's thread is blocked before the items are sent.
      ASSERT_TRUE(s.wait_kind(c.account == PeerAccount::Held ? 64 : 69)) << c.name;
      s.send(two_frames(kPeerAccountBound, c.extra, c.item));
      // Another runtime whose boot shows that the session has routed the two.
      s.send(frame(2, 2) + start(2, ""));
      // Frames are routed in order, so a log from runtime 2 means that both large frames have been
      // charged.
      s.stream->wait_output([](const std::string& out) {
        for (const RawFrame& f : split_frames(out))
          if (f.kind == 75 && f.runtime == 2) return true;
        return false;
      });
      // The total sits exactly on the bound with both items still charged, and the session is
      // still running.
      EXPECT_EQ(s.params.budget->used(c.account), kPeerAccountBound) << c.name;
      // A stop is never refused, whatever the accounts hold.
      s.send(frame(1, 16, str_field("halt")));
      EXPECT_EQ(s.finish(), "") << c.name;
      // Every charge is given back once the session has ended, including those of items that were
      // never delivered.
      for (PeerAccount a : {PeerAccount::Held, PeerAccount::Probes, PeerAccount::Queued})
        EXPECT_EQ(s.params.budget->used(a), 0u) << c.name;
      // In the held case runtime 1 never starts, so its stop is never handed to a widget and
      // leaves no journal entry.
      if (c.account != PeerAccount::Held) {
        EXPECT_TRUE(s.journal->wait_for("stop halt")) << c.name;
      }
    }
    {
      EngineStream s;
      s.send(c.setup);
      ASSERT_TRUE(s.wait_kind(c.account == PeerAccount::Held ? 64 : 69)) << c.name;
      // One byte more than the bound: the second item is refused, and its failure text becomes the
      // session's result.
      s.send(two_frames(kPeerAccountBound + 1, c.extra, c.item));
      EXPECT_EQ(s.finish(), c.failure) << c.name;
    }
  }
}

}  // namespace
}  // namespace sandbox
