/*
 * Tests the widget data rules, the frames ForwardingHost writes and how EngineEnd stops. A memory
 * stream stands behind the link, so a test makes host calls and then splits the written bytes back
 * into frames to compare kinds, ids and texts. No script engine is started: callbacks are answered
 * by the host itself, by deliver_reply or by stop().
 */
#include "ends/engine_end.h"

#include <gtest/gtest.h>

#include <limits>

#include "ends/forwarding_host.h"
#include "widget-sandbox/stream/tests/memory_stream.h"

namespace ends {
namespace {

TEST(WidgetData, KeepsOnlyShortCleanTexts) {
  struct Case {
    std::optional<std::string> chat;
    bool forbidden;
    std::vector<std::string> rejected;
    bool kept;
  } cases[] = {
      {std::string(1024, 'a'), false, {}, true},
      {std::string(1025, 'a'), false, {"chatData"}, false},
      {std::string("a\0b", 3), false, {"chatData"}, false},
      {std::string("\xC0\x80"), false, {"chatData"}, false},          // overlong
      {std::string("\xED\xA0\x80"), false, {"chatData"}, false},      // surrogate
      {std::string("\xF4\x90\x80\x80"), false, {"chatData"}, false},  // past U+10FFFF
      {std::string("h\xC3\xA9\xF0\x9F\x98\x80"), false, {}, true},
      {std::string(""), false, {}, false},
      {std::string(1025, 'a'), true, {}, false},
  };
  for (const Case& c : cases) {
    // The public text of 2,000 bytes is over the bound in each case, so "publicData" is expected
    // last and shows that the two texts are judged apart. The forbidden case lists it alone,
    // although its chat text is too long as well.
    sandbox::WidgetDataRecord r = accept_widget_data(c.chat, std::string(2000, 'p'), c.forbidden);
    std::vector<std::string> expected = c.rejected;
    expected.push_back("publicData");
    EXPECT_EQ(r.rejected, expected);
    EXPECT_EQ(r.chat_data.has_value(), c.kept);
    EXPECT_FALSE(r.public_data);
  }
}

// Covers both refusals in register_reply, used-up ids and a stopped state. Only the first request
// gets an id, so one frame is written and its callback is still waiting at the end.
TEST(ForwardingHost, RequestsOnAStoppedStateAreUnsupportedAtOnce) {
  auto stream = std::make_shared<sandbox::testing::MemoryStream>();
  auto link = std::make_shared<HostLink>(std::make_shared<sandbox::FrameSink>(stream), 2);
  auto state = std::make_shared<SharedEngineState>();
  ForwardingHost host(link, state);
  std::vector<std::string> got;
  auto reply = std::make_shared<std::function<void(const Reply&)>>(
      [&got](const Reply& r) { got.push_back(r.kind == Reply::Kind::Unsupported ? "unsupported" : "other"); });
  host.request_12(nullptr, "a", reply);
  EXPECT_EQ(state->replies.count(1), 1u);
  // One more increment would overflow the signed counter, so the next request must be refused
  // before it.
  state->request_counter = std::numeric_limits<std::int64_t>::max();
  host.request_11(nullptr, "b", false, reply);  // the ids are used up
  state->stopped = true;
  host.request_12(nullptr, "c", reply);
  EXPECT_EQ(got, (std::vector<std::string>{"unsupported", "unsupported"}));
  auto frames = sandbox::testing::split_frames(stream->output);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, 80);
  EXPECT_EQ(frames[0].int_at(0), 1);
}

// A forwarding host over a link that records its frames in memory.
struct RecordingLink {
  // The order of these members matters: the link is built on the stream, and the host copies the
  // link and the state, so each must be declared after what it uses.
  std::shared_ptr<sandbox::testing::MemoryStream> stream = std::make_shared<sandbox::testing::MemoryStream>();
  std::shared_ptr<HostLink> link = std::make_shared<HostLink>(std::make_shared<sandbox::FrameSink>(stream), 2);
  std::shared_ptr<SharedEngineState> state = std::make_shared<SharedEngineState>();
  ForwardingHost host{link, state};
  // Splits the whole output again on each call, so counts include the frames of earlier calls.
  std::vector<sandbox::testing::RawFrame> frames() const { return sandbox::testing::split_frames(stream->output); }
};

TEST(ForwardingHost, WalletRequestsGetIdsInOrderAndTheirTextUnchanged) {
  RecordingLink r;
  int answered = 0;
  auto reply = std::make_shared<std::function<void(const Reply&)>>([&answered](const Reply&) { ++answered; });
  r.host.request_12(nullptr, R"([1,"signData",{"type":"text","text":"hi"}])", reply);
  r.host.request_12(nullptr, R"([1,"sendTransaction",{"messages":[]}])", reply);
  auto frames = r.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, 80);
  EXPECT_EQ(frames[0].int_at(0), 1);
  // The id is read at offset 0 and the text at offset 8, right after the 64-bit id.
  EXPECT_EQ(frames[0].text_at(8), R"([1,"signData",{"type":"text","text":"hi"}])");
  EXPECT_EQ(frames[1].int_at(0), 2);
  EXPECT_EQ(r.state->replies.size(), 2u);
  EXPECT_EQ(answered, 0);
  // After the session stopped: answered at once, nothing written, nothing kept.
  r.state->stopped = true;
  r.host.request_12(nullptr, "[]", reply);
  // Only the refused request was answered; the first two callbacks stay registered, since setting
  // the flag directly does not run stop().
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(r.frames().size(), 2u);
  EXPECT_EQ(r.state->replies.size(), 2u);
}

TEST(ForwardingHost, StorageCommitsWriteTheScopeAsOneObject) {
  RecordingLink r;
  // An empty commit still writes a frame, with an empty object under its scope.
  r.host.storage_commit(nullptr, "session", {});
  r.host.storage_commit(nullptr, "local", {{"a", "1"}, {"b", "\"\n"}});
  auto frames = r.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, 81);
  EXPECT_EQ(frames[0].text_at(0), R"({"session":{}})");
  // The quote and the line break in the value come out escaped, so the text stays valid JSON.
  EXPECT_EQ(frames[1].text_at(0), R"({"local":{"a":"1","b":"\"\n"}})");
}

TEST(ForwardingHost, TheNoticesAreForwardedWithTheirKinds) {
  RecordingLink r;
  r.host.text_13(nullptr, "copied");
  r.host.texts_14(nullptr, "openLink", "[]");
  r.host.mark_loaded();
  r.host.numbers_16(nullptr, sandbox::ElevenNumbers{});
  r.host.stopped(nullptr, "why");
  r.host.anim(nullptr, "[]");
  r.host.slot_19();
  r.host.slot_20();
  std::vector<int> kinds;
  for (const auto& f : r.frames()) kinds.push_back(f.kind);
  // The kinds follow the order of the calls above, so index 4 below is the stopped notice.
  EXPECT_EQ(kinds, (std::vector<int>{78, 77, 84, 85, 86, 73, 66, 67}));
  EXPECT_EQ(r.frames()[0].text_at(0), "copied");
  EXPECT_EQ(r.frames()[4].text_at(0), "why");
}

TEST(EngineEnd, StopAnswersWaitingCallbacksInIdOrderOnce) {
  auto stream = std::make_shared<sandbox::testing::MemoryStream>();
  auto link = std::make_shared<HostLink>(std::make_shared<sandbox::FrameSink>(stream), 2);
  // Null stamps, platform and runtime are enough here, as no start is attempted.
  EngineEnd end(link, nullptr, nullptr, nullptr);
  ForwardingHost host(link, end.state());
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i)
    host.request_12(nullptr, "r", std::make_shared<std::function<void(const Reply&)>>([&order, i](const Reply& r) {
                      // Records only unsupported answers, so the real answer to id 2 leaves no
                      // entry.
                      if (r.kind == Reply::Kind::Unsupported) order.push_back(i);
                    }));
  // Takes id 2 out of the map, which leaves 1 and 3 for stop().
  end.deliver_reply(2, Reply{Reply::Kind::Answer, std::string("a"), 0});
  end.stop();
  // The second call returns early; a repeated answer would show as extra entries in the order.
  end.stop();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  // Stopped: later frames are dropped, a start does nothing.
  sandbox::DecodedFrame f;
  f.kind = 4;
  f.runtime_id = 2;
  EXPECT_EQ(end.handle_runtime_frame(f), "");
  EXPECT_EQ(end.running_engine(), nullptr);
}

}  // namespace
}  // namespace ends
