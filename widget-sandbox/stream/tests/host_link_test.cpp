/*
 * Checks how a HostLink pairs blocking requests with answers that arrive from another thread. A
 * test starts the request, waits until its frame appears on the in-memory stream, then passes an
 * answer to one of the link's two slots through settle_session_outcome. The slot and the
 * RequestTag must both match a waiting request, or the answer is dropped. The last test sends
 * one-way messages instead and measures the text fields in their frames.
 */
#include "widget-sandbox/stream/host_link.h"

#include <gtest/gtest.h>

#include <thread>

#include "widget-sandbox/stream/tests/memory_stream.h"

namespace sandbox {
namespace {

using testing::PipeStream;
using testing::split_frames;

struct Link {
  // Members are built in declaration order: the sink needs the stream and the link needs the sink,
  // so these three lines cannot be swapped.
  std::shared_ptr<PipeStream> stream = std::make_shared<PipeStream>();
  std::shared_ptr<FrameSink> sink = std::make_shared<FrameSink>(stream);
  HostLink link{sink, 3};

  bool wait_frames(std::size_t n) {
    return stream->wait_output([n](const std::string& out) { return split_frames(out).size() >= n; });
  }
};

TEST(HostLink, ADeadLinkWritesNothingAndAnswersAtOnce) {
  Link l;
  l.link.mark_dead();
  HostAnswer a = l.link.query("q");
  EXPECT_EQ(a.text, "{\"error\":\"dead\"}");
  EXPECT_FALSE(a.bytes);
  EXPECT_EQ(l.link.request("r"), "");
  EXPECT_EQ(l.link.renderer_request("m"), std::nullopt);
  l.link.ops("x");
  l.link.probe_answer(1, "p");
  EXPECT_EQ(l.stream->output(), "");
  // Answers to a dead slot are dropped.
  settle_session_outcome(l.link.first_slot(), RequestTag::Query, HostAnswer{"late", std::nullopt, 0});
  EXPECT_FALSE(l.link.first_slot().answer);
}

TEST(HostLink, AnswersWithoutAWaitingRequestAreDropped) {
  Link l;
  settle_session_outcome(l.link.first_slot(), RequestTag::Query, HostAnswer{"stray", std::nullopt, 0});
  settle_session_outcome(l.link.second_slot(), RequestTag::None, HostAnswer{"none", std::nullopt, 0});
  EXPECT_FALSE(l.link.first_slot().answer);
  EXPECT_FALSE(l.link.second_slot().answer);
}

TEST(HostLink, RequestsSharingASlotWaitTheirTurn) {
  Link l;
  HostAnswer query;
  std::string request;
  std::thread a([&] { query = l.link.query("q"); });
  // Seeing the query's frame first fixes the order of the two threads; started together, either
  // could take the slot.
  ASSERT_TRUE(l.wait_frames(1));
  std::thread b([&] { request = l.link.request("r"); });
  // The request waits behind the query and has not written its frame; an
  // answer of its tag is dropped meanwhile.
  settle_session_outcome(l.link.first_slot(), RequestTag::Request, HostAnswer{"early", std::nullopt, 0});
  // The third value, 5, must not come back: the query reports 0.0 seconds below.
  settle_session_outcome(l.link.first_slot(), RequestTag::Query, HostAnswer{"qa", std::string("bin"), 5});
  a.join();
  EXPECT_EQ(query.text, "qa");
  EXPECT_EQ(query.bytes, "bin");
  EXPECT_EQ(query.seconds, 0.0);
  ASSERT_TRUE(l.wait_frames(2));
  settle_session_outcome(l.link.first_slot(), RequestTag::Request, HostAnswer{"ra", std::string("x"), 0});
  b.join();
  EXPECT_EQ(request, "ra");
  auto frames = split_frames(l.stream->output());
  EXPECT_EQ(frames[0].kind, 69);
  EXPECT_EQ(frames[1].kind, 70);
  EXPECT_EQ(frames[1].runtime, 3u);
}

TEST(HostLink, RendererRequestUsesTheSecondSlotAndDiesWithTheLink) {
  Link l;
  // Starts as a value, so that an empty result shows the call really returned none.
  std::optional<std::string> answer = "unset";
  std::thread t([&] { answer = l.link.renderer_request("m"); });
  ASSERT_TRUE(l.wait_frames(1));
  settle_session_outcome(l.link.first_slot(), RequestTag::Renderer, HostAnswer{"wrong slot", std::nullopt, 0});
  // Nothing has answered the second slot, so marking the link dead is what lets the waiting thread
  // return and the join finish.
  l.link.mark_dead();
  t.join();
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(split_frames(l.stream->output())[0].kind, 97);
}

TEST(HostLink, LongTextsAreCutToTheirKindsCap) {
  Link l;
  const std::string big(kLinkLargeTextCap + 10, 'b');
  l.link.renderer_message(big);
  l.link.diagnostic(big, "m");
  l.link.probe_answer(4, big);
  auto frames = split_frames(l.stream->output());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].text_at(0).size(), kLinkLargeTextCap);
  EXPECT_EQ(frames[1].text_at(0).size(), kLinkTextCap);
  // The second string's length prefix follows the first string's four-byte prefix and its cut
  // text.
  EXPECT_EQ(frames[1].text_at(4 + kLinkTextCap), "m");
  EXPECT_EQ(frames[2].text_at(8).size(), kLinkTextCap);
}

}  // namespace
}  // namespace sandbox
