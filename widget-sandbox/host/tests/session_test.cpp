/*
 * Feeds prepared client bytes through a memory stream into run_session and serve_stream, then
 * checks the failure text, the bytes written back and the calls that reached recording fakes. An
 * input starts with an opening frame, continues with runtime frames, and its end stands for the
 * peer closing the connection. An empty result means a clean end. The later tests cover what
 * serve_stream sets up around a session: the name table, the layout context and the seed of the
 * keyed hash.
 */
#include "widget-sandbox/host/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cstd/keyed_hash.h"
#include "widget-sandbox/host/serve.h"
#include "widget-sandbox/stream/tests/memory_stream.h"

namespace sandbox {
namespace {

using testing::frame;
using testing::hex;
using testing::le32;
using testing::le64;
using testing::MemoryStream;
using testing::str_field;

// The size 13 counts the runtime (4 bytes), the kind (1) and a 64-bit number (8), but not the size
// field itself. The runtime is 0, the connection; the kind is hex 40, that is 64; the number is 1.
const std::string kAccepted = hex("0d 00 00 00 00 00 00 00 40 01 00 00 00 00 00 00 00");

// With its defaults this opening passes every check, so a test changes just the field it is about.
// Kind 1 opens an engine stream and kind 32 a hosting stream. The fields must be written in this
// order, and "first" is the stamp that the factory below expects.
std::string opening(std::uint8_t kind = 1, std::int64_t version = 1, const std::string& build = "7004007",
                    const std::string& validator = "", const std::string& renderer = "") {
  return frame(0, kind, le64(version) + str_field(build) + str_field("first") + str_field(validator) +
                            str_field(renderer));
}
std::string refused(const std::string& text) { return frame(0, 65, str_field(text)); }

// An empty answer lets the session go on; other text refuses it and becomes the session's result.
// The call count shows whether the check was reached at all.
class FixedLockdown : public HostLockdown {
 public:
  explicit FixedLockdown(std::string answer) : answer_(std::move(answer)) {}
  std::string check() override {
    ++calls;
    return answer_;
  }
  int calls = 0;

 private:
  std::string answer_;
};

// Keeps stops and closes in order of arrival. Probes are answered but not recorded, so they don't
// disturb an expected event list.
class RecordingFront : public HostFront {
 public:
  std::string stop(std::string_view reason) override {
    events.push_back("stop " + std::string(reason));
    return {};
  }
  std::string probe(std::string_view text) override { return "probed " + std::string(text); }
  void close() override { events.push_back("close"); }
  std::vector<std::string> events;
};

// Holds everything one run needs, with a front for each runtime opened on a hosting stream. The
// factory and handlers capture this object's address and params points at its factory member, so
// it must stay in place and not be copied or moved.
struct Session {
  std::shared_ptr<MemoryStream> stream;
  SessionParams params;
  HostingFactory factory;
  std::vector<std::shared_ptr<RecordingFront>> fronts;
  std::vector<std::string> handled;
  std::string result;

  explicit Session(std::string input, HostLockdown* lockdown = nullptr) {
    stream = std::make_shared<MemoryStream>(std::move(input));
    params.stream = stream;
    params.version = "7004007";
    // The sink writes to the same stream the input is read from, so the stream's output holds
    // every frame sent.
    params.frame_writer = std::make_shared<FrameSink>(stream);
    params.stamps = std::make_shared<const Stamps>();
    params.lockdown = lockdown;
    factory = [this](std::shared_ptr<HostLink> link, std::shared_ptr<const Stamps> stamps) {
      // The stamps must already be filled from the opening by the time a runtime is hosted.
      EXPECT_EQ(stamps->first, "first");
      auto front = std::make_shared<RecordingFront>();
      front->events.push_back("open " + std::to_string(link->runtime_id()));
      fronts.push_back(front);
      return front;
    };
    params.hosting_factory = &factory;
    // Makes one handler per role, so the log shows which of the two a frame was routed to. It
    // reads the first string, so a frame sent to a handler here must carry one.
    auto record = [this](const char* role) {
      return [this, role](RuntimeEntry& entry, const DecodedFrame& f) {
        handled.push_back(std::string(role) + " " + std::to_string(f.kind) + " rt " +
                          std::to_string(entry.link->runtime_id()) + " " + std::string(f.strings[0]));
        // The text "fail" makes the handler report a failure, which ends the session with that
        // same text.
        return f.strings[0] == "fail" ? std::string("handler failed") : std::string();
      };
    };
    params.engine_frame_handler = record("engine");
    params.hosted_frame_handler = record("hosted");
  }
  std::string run() {
    run_session(result, params);
    return result;
  }
};

TEST(Session, CloseBeforeAnythingIsACleanEnd) {
  Session s("");
  EXPECT_EQ(s.run(), "");
  EXPECT_EQ(s.stream->output, "");
}

TEST(Session, OpeningFaultsAreAnsweredThenEnd) {
  // 65 characters, one more than a refusal quotes: the first 64 are shown and followed by dots.
  // The last case has exactly 64 and is quoted whole.
  const std::string b65 = std::string(64, 'b') + "c";
  struct Case {
    // Each input breaks one rule of the opening, save one that has two bad stamps and shows that
    // the validator stamp is checked before the renderer stamp. The frame of 16777217 bytes is
    // refused from its size field alone, since just one byte of its body is there.
    std::string input;
    std::string failure;
  } cases[] = {
      {opening(1, 1, "7004008"), "build \"7004008\", this end's is \"7004007\""},
      {opening(1, 2), "stream version 2, this end's is 1"},
      {frame(1, 2), "kind 2 first, not the opening"},
      {hex("04 00 00 00 00 00 00 00"), "a frame of 4 bytes, less than its runtime and kind"},
      {le32(16'777'217) + le32(0) + "\x01", "a frame of 16777217 bytes, past the bound of 16777216"},
      {opening(1, 1, "7004007", "", std::string(4097, 'r')), "a renderer stamp of 4097 bytes, past the bound of 4096"},
      {opening(1, 1, "7004007", "a\nb", std::string(4097, 'r')), "a validator stamp of more than one line"},
      {opening(1, 1, "7004007", std::string(4097, 'v')), "a validator stamp of 4097 bytes, past the bound of 4096"},
      {opening(32, 1, "7004007", "", "x\ny"), "a renderer stamp of more than one line"},
      {opening(1, 1, b65), "build \"" + std::string(64, 'b') + "...\", this end's is \"7004007\""},
      {opening(1, 1, std::string(64, 'b')), "build \"" + std::string(64, 'b') + "\", this end's is \"7004007\""},
  };
  for (const Case& c : cases) {
    // The extra frame after the faulty one must have no effect: the output is the single refusal.
    Session s(c.input + frame(1, 2));
    EXPECT_EQ(s.run(), c.failure);
    EXPECT_EQ(s.stream->output, refused(c.failure));
    EXPECT_EQ(s.stream->shutdowns, 0);
  }
}

TEST(Session, StampAndBuildEdgesPass) {
  // Stamps of exactly 4096 bytes are still within the bound.
  for (const std::string& input :
       {opening(1, 1, "7004007", std::string(4096, 'v'), std::string(4096, 'r')),
        // A hosting stream checks only the renderer stamp.
        opening(32, 1, "7004007", "a\nb", "")}) {
    Session s(input);
    EXPECT_EQ(s.run(), "");
    EXPECT_EQ(s.stream->output, kAccepted);
  }
}

TEST(Session, HostingNeedsAFactory) {
  Session s(opening(32));
  // Without a factory kind 32 is not accepted as an opening at all, so the failure is the one for
  // a wrong first frame.
  s.params.hosting_factory = nullptr;
  EXPECT_EQ(s.run(), "kind 32 first, not the opening");
}

TEST(Session, LockdownRefusalIsSentAndNothingAccepted) {
  FixedLockdown no("the widget helper is not sandboxed: because");
  Session s(opening(), &no);
  EXPECT_EQ(s.run(), "the widget helper is not sandboxed: because");
  EXPECT_EQ(s.stream->output, refused("the widget helper is not sandboxed: because"));
  // The lockdown runs only after the opening passed its checks.
  FixedLockdown yes("");
  Session bad(opening(1, 2), &yes);
  bad.run();
  EXPECT_EQ(yes.calls, 0);
}

TEST(Session, AcceptedThenCleanCloseShutsTheConnectionDown) {
  FixedLockdown yes("");
  Session s(opening(1, 1, "7004007", "val", "ren"), &yes);
  EXPECT_EQ(s.run(), "");
  EXPECT_EQ(yes.calls, 1);
  EXPECT_EQ(s.stream->output, kAccepted);
  // A clean end closes the writer and shuts the stream down once, whereas a refused opening leaves
  // it without a shutdown.
  EXPECT_TRUE(s.params.frame_writer->closed());
  EXPECT_EQ(s.stream->shutdowns, 1);
  // The stamps began as an empty constant object, so the session must have put a new one in its
  // place.
  EXPECT_EQ(s.params.stamps->validator, "val");
  EXPECT_EQ(s.params.stamps->renderer, "ren");
  EXPECT_FALSE(s.params.hosting);
}

TEST(Session, FailuresAfterTheOpeningAreNotSent) {
  struct Case {
    // 1 for an engine stream, 32 for a hosting one; some kinds are valid on just one of them.
    std::uint8_t opening_kind;
    // Runtime ids must rise, though gaps are fine: after 5, opening 3 or 5 again fails. In the
    // bytes 06 .. 0c 02 the size 6 covers runtime 1, kind 12 and a bool, which may not be 2. Input
    // that stops inside a size field is a failure, while stopping between frames is a clean end.
    std::string frames;
    std::string failure;
  } cases[] = {
      {32, frame(1, 2) + frame(1, 5, str_field("a") + le64(1)), "kind 5 on runtime 1, which a hosting stream does not take"},
      {32, frame(0, 64, le64(1)), "kind 64 from the other side"},
      {32, opening(1), "kind 1 after the opening"},
      {1, opening(32), "kind 32 after the opening"},
      {32, frame(0, 4, str_field("{}")), "kind 4 on the connection, not a runtime"},
      {32, frame(1, 2) + hex("06 00 00 00 01 00 00 00 0c 02"), "kind 12 with a bool of 2"},
      {32, le32(33'619'969) + le32(1) + "\x04", "a frame of 33619969 bytes, past the bound of 33619968"},
      {32, "\x05\x00\x00", "the stream ended inside a frame's size"},
      {1, frame(1, 2) + frame(1, 33, str_field("") + str_field("") + str_field("")),
       "kind 33 on runtime 1, which only a hosting stream takes"},
      {1, frame(9, 4, str_field("{}")), "kind 4 on runtime 9, which was never opened"},
      {32, frame(9, 4, str_field("{}")), "kind 4 on runtime 9, which a hosting stream does not take"},
      {1, frame(5, 2) + frame(3, 2), "kind 2 on runtime 3, not above the last opened runtime 5"},
      {1, frame(5, 2) + frame(5, 2), "kind 2 on runtime 5, not above the last opened runtime 5"},
      {1, frame(5, 2) + frame(9, 6, le64(0)), "kind 6 on runtime 9, which was never opened"},
      {1, frame(1, 2) + frame(1, 4, str_field("fail")), "handler failed"},
  };
  for (const Case& c : cases) {
    Session s(opening(c.opening_kind) + c.frames);
    EXPECT_EQ(s.run(), c.failure);
    // Once the opening is accepted, a failure goes into the result and no refusal frame is
    // written.
    EXPECT_EQ(s.stream->output, kAccepted) << c.failure;
    EXPECT_TRUE(s.params.frame_writer->closed());
  }
}

TEST(Session, RoutesRuntimeFramesByRole) {
  // Kind 20 does not reach the handler, and kind 21 closes the runtime. A frame for a closed
  // runtime is dropped without a failure, unlike one for a runtime that was never opened, and a
  // later runtime can still be opened.
  Session engine(opening() + frame(1, 2) + frame(1, 4, str_field("{}")) + frame(1, 20, str_field("answer")) +
                 frame(1, 21) + frame(1, 4, str_field("after close")) + frame(2, 2) + frame(2, 8, str_field("r")));
  EXPECT_EQ(engine.run(), "");
  EXPECT_EQ(engine.handled, (std::vector<std::string>{"engine 4 rt 1 {}", "engine 8 rt 2 r"}));
  EXPECT_TRUE(engine.fronts.empty());

  Session hosted(opening(32) + frame(1, 2) + frame(1, 35, str_field("msg")) +
                 frame(1, 21) + frame(1, 35, str_field("dropped")) + frame(3, 2));
  EXPECT_EQ(hosted.run(), "");
  EXPECT_EQ(hosted.handled, (std::vector<std::string>{"hosted 35 rt 1 msg"}));
  ASSERT_EQ(hosted.fronts.size(), 2u);
  EXPECT_EQ(hosted.fronts[0]->events, (std::vector<std::string>{"open 1", "close"}));
  // Runtime 3 was still open at the end: closed with the others.
  EXPECT_EQ(hosted.fronts[1]->events, (std::vector<std::string>{"open 3", "close"}));
  EXPECT_EQ(hosted.stream->output, kAccepted);
  // The end of the session empties the runtime map, including runtime 3, which no frame had
  // closed.
  EXPECT_TRUE(hosted.params.runtimes.empty());
}

TEST(ServeRoutine, SeedsTheNameTable) {
  auto table = seeded_name_table();
  // Ids are checked along with the size, so a change in the seeding order shows up here.
  EXPECT_EQ(table->size(), 385u);
  EXPECT_EQ(folia::string_id_find(*table, "a"), 0u);
  EXPECT_EQ(folia::string_id_find(*table, "abbr"), 1u);
  EXPECT_EQ(folia::string_id_find(*table, "background-color"), 147u);
  EXPECT_EQ(folia::string_id_find(*table, "-tag-before"), 121u);
  EXPECT_EQ(folia::string_id_find(*table, "monochrome"), 380u);
  EXPECT_EQ(folia::string_id_find(*table, ""), 381u);
  EXPECT_EQ(folia::string_id_find(*table, "*"), 382u);
  // A name that is absent gives no value, and an underscore is not treated as a hyphen.
  EXPECT_FALSE(folia::string_id_find(*table, "background_color").has_value());
}

// Fixed answers make a run repeatable. The random bytes are 1, 2, 3 and so on, which lets a test
// work out the seed made from them.
class CountingPlatform : public HostPlatform {
 public:
  double thread_cpu_seconds() override { return 0; }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    for (std::uint64_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
    ++random_calls;
  }
  double steady_seconds() override { return 2.5; }
  int random_calls = 0;
};

TEST(ServeRoutine, BuildsTheLayoutContext) {
  CountingPlatform platform;
  auto context = make_layout_context(platform);
  EXPECT_EQ(platform.random_calls, 1);
  EXPECT_EQ(context->names->size(), 385u);
  EXPECT_EQ(context->value, 0u);
  EXPECT_TRUE(context->keyed_map.empty());
  // The switches at index 7 and index 26 start off.
  const std::uint8_t expected[27] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  for (int i = 0; i < 27; ++i) EXPECT_EQ(context->switches[i], expected[i]) << i;
}

TEST(ServeRoutine, SeedsTheKeyedHashFromThePlatformsRandomBytes) {
  // A known seed gives keys to compare with. Each KeyedHash takes its keys from the current seed
  // when it is built, so the order of seeding and building matters in this test.
  cstd::keyed_hash_seed(0, 0);
  const cstd::KeyedHash unseeded;
  std::string result = "stale";
  serve_stream(result, std::make_shared<MemoryStream>(""), "7004007", nullptr, std::make_shared<CountingPlatform>(),
               nullptr);
  EXPECT_EQ(result, "");
  const cstd::KeyedHash seeded;
  EXPECT_NE(seeded.k0, unseeded.k0);
  EXPECT_NE(seeded.k1, unseeded.k1);
  // The platform's bytes 1 to 16 as two little-endian words: the keys are
  // among the first drawn from that seed (the session's own maps draw some).
  cstd::keyed_hash_seed(0x0807060504030201ull, 0x100f0e0d0c0b0a09ull);
  // Seeding again with the same words repeats the sequence of keys. Up to 16 draws are compared,
  // because the session may have used some before the seeded hash was built.
  bool drawn = false;
  for (int i = 0; i < 16 && !drawn; ++i) {
    const cstd::KeyedHash expected;
    drawn = seeded.k0 == expected.k0 && seeded.k1 == expected.k1;
  }
  EXPECT_TRUE(drawn);
}

TEST(ServeRoutine, ServesAConnectionEndToEnd) {
  auto stream = std::make_shared<MemoryStream>(opening() + frame(1, 2) + frame(1, 21));
  auto platform = std::make_shared<CountingPlatform>();
  FixedLockdown yes("");
  // The old text must be overwritten, since an empty result is what reports success.
  std::string result = "stale";
  serve_stream(result, stream, "7004007", &yes, platform, nullptr);
  EXPECT_EQ(result, "");
  EXPECT_EQ(stream->output, kAccepted);
  EXPECT_EQ(stream->shutdowns, 1);
  // Without a lockdown the session accepts straight away.
  auto second = std::make_shared<MemoryStream>(opening(32));
  serve_stream(result, second, "7004007", nullptr, platform, nullptr);
  EXPECT_EQ(second->output, kAccepted);
}

}  // namespace
}  // namespace sandbox
