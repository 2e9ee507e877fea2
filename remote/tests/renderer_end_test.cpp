/*
 * Checks the message senders and the text measuring of a renderer end by the exact bytes that
 * reach its sink. Most tests go through a Link, whose recorder keeps each message and request as
 * hex and pops one queued answer per request, so answers have to be queued before measure_texts is
 * called. Lowering a single cap shows where a list is split, an item dropped or the end marked as
 * failed. The last test builds its own sink, to see whether calls from two threads ever overlap
 * inside it.
 */
#include "remote/renderer_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "remote/tests/test_sink.h"
#include "wire/le.h"

namespace remote {
namespace {

using namespace testing;
using Sent = std::vector<std::string>;

// The count is taken from the list itself, so it agrees with the floats that follow; an answer
// whose count disagrees has to be spelled out in hex.
std::string widths_answer(std::initializer_list<float> widths) {
  std::string a = unhex("24 01");
  wire::put_u32(a, static_cast<std::uint32_t>(widths.size()));
  for (float w : widths) wire::put_f32(a, w);
  return a;
}

TEST(RendererCaps, DefaultsInIndexOrder) {
  const RendererCaps caps;
  EXPECT_EQ(caps[0], 65536u);
  EXPECT_EQ(caps[8], 67108864u);
  EXPECT_EQ(caps.max_message_bytes(), 33554432u);
  EXPECT_EQ(caps.max_text_bytes(), 4194304u);
  EXPECT_EQ(caps.max_events(), 1024u);
  EXPECT_EQ(caps.max_measure_items(), 1024u);
  EXPECT_EQ(caps.max_measure_text_bytes(), 65536u);
  EXPECT_EQ(caps[17], 262144u);
}

// Numbers travel low byte first, so 0x01020304 leaves as 04 03 02 01. In the batch, the three
// header words are followed by the block's length: 1d is 29, the number of bytes after it.
TEST(Senders, IdsAndItemBatch) {
  Link link;
  send_id_message(link.end, wire::kIdMessage, 1);
  send_id_message(link.end, wire::kSecondIdMessage, 0x01020304);
  wire::BatchItem it;
  it.kind = 1;
  it.text = "ab";
  it.values = {1};
  send_item_batch(link.end, {1, 2, 3}, {it});
  EXPECT_EQ(link.take(), (Sent{"46 01 01 00 00 00", "48 01 04 03 02 01",
                               "47 01 01 00 00 00 02 00 00 00 03 00 00 00 1d 00 00 00 03 01 01 00 00 00 01 01 00 00"
                               " 00 04 00 00 00 02 00 00 00 61 62 01 00 00 00 01 00 00 00"}));
  EXPECT_TRUE(send_claim_answer(link.end, 2, {}));
  EXPECT_TRUE(send_frame_state(link.end, {}));
  EXPECT_EQ(link.take().size(), 2u);

  // Two items under an item cap of 2 still make one message: the cap is a count that may be
  // reached.
  RendererCaps caps;
  caps[wire::kCapItems] = 2;
  Link small(caps);
  send_item_batch(small.end, {1, 2, 3}, std::vector<wire::BatchItem>(2));
  EXPECT_EQ(small.take().size(), 1u);
}

// A list past one batch goes out as several, in order, each within the caps; an
// item that cannot fit alone, or holds a number that is not finite, is left out.
TEST(Senders, ItemListsPastOneBatch) {
  RendererCaps caps;
  caps[wire::kCapItems] = 2;
  caps[wire::kCapOwnBytes] = 3;
  Link link(caps);
  std::vector<wire::BatchItem> items(6);
  // value5 serves as a tag from 1 to 6, so the values read back tell which items survived and in
  // what order.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].value5 = static_cast<std::uint32_t>(i + 1);
  items[2].bytes = "four";  // past cap 7
  items[4].float4 = std::numeric_limits<float>::infinity();
  // The result counts the item past a cap, tagged 3, but not the infinite one, tagged 5. Neither
  // of them fails the link.
  EXPECT_EQ(send_item_batch(link.end, {1, 2, 3}, items), 1u);
  EXPECT_EQ(first_failure(link.end), "");
  std::vector<std::uint32_t> sent;
  for (const std::string& h : link.take()) {
    std::string error;
    const auto batch = wire::read_item_batch(unhex(h), error);
    ASSERT_TRUE(batch) << error;
    EXPECT_EQ(batch->header, (std::array<std::uint32_t, 3>{1, 2, 3}));
    EXPECT_LE(batch->items.size(), 2u);
    for (const wire::BatchItem& it : batch->items) sent.push_back(it.value5);
  }
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{1, 2, 4, 6}));
}

// A batch whose every item is left out still goes out, empty: its header
// creates or resizes the canvas.
TEST(Senders, AnItemListLeftOutWholeStillSendsItsHeader) {
  Link link;
  std::vector<wire::BatchItem> items(2);
  for (wire::BatchItem& it : items) it.float4 = std::numeric_limits<float>::quiet_NaN();
  // Both items are dropped for their NaN and not for a cap, so the count returned is 0 although
  // nothing was sent from the list.
  EXPECT_EQ(send_item_batch(link.end, {4, 200, 100}, items), 0u);
  const std::vector<std::string> out = link.take();
  ASSERT_EQ(out.size(), 1u);
  std::string error;
  const auto batch = wire::read_item_batch(unhex(out[0]), error);
  ASSERT_TRUE(batch) << error;
  EXPECT_EQ(batch->header, (std::array<std::uint32_t, 3>{4, 200, 100}));
  EXPECT_TRUE(batch->items.empty());
}

// An id message takes 6 bytes and passes the cap of 12. The claim answer is 2 bytes of prefix, an
// 8-byte number and 3 flags, 13 in all, so it is refused: the sender returns false, nothing
// reaches the sink and the failure is recorded.
TEST(Senders, MessageCapOnFixedMessages) {
  RendererCaps caps;
  caps[wire::kCapMaxMessageBytes] = 12;  // a claim answer takes 13
  Link link(caps);
  send_id_message(link.end, wire::kIdMessage, 1);
  EXPECT_FALSE(send_claim_answer(link.end, 2, {}));
  EXPECT_EQ(link.take().size(), 1u);
  EXPECT_EQ(first_failure(link.end), "a message past the caps");
}

TEST(Senders, FirstFailureIsKept) {
  Link link;
  set_first_failure(link.end, "one");
  set_first_failure(link.end, "two");
  EXPECT_EQ(first_failure(link.end), "one");
}

TEST(Measure, RequestAndAnswer) {
  Link link;
  // The answer holds a count of 2 and then little-endian floats: 00 00 48 41 is 12.5 and 00 00 40
  // 40 is 3. Widths come back in the order of the items.
  link.rec.answers.push_back(unhex("24 01 02 00 00 00 00 00 48 41 00 00 40 40"));
  const std::vector<wire::MeasureItem> items = {{"ab", 1}, {"c", 2}};
  EXPECT_EQ(measure_texts(link.end, items), (std::vector<float>{12.5f, 3.0f}));
  EXPECT_EQ(link.rec.requests,
            Sent{"64 01 02 00 00 00 01 00 00 00 02 00 00 00 61 62 02 00 00 00 01 00 00 00 63"});
  EXPECT_EQ(first_failure(link.end), "");
}

// Each case lowers one cap so that it alone decides the split. A batch may fill its cap exactly: 9
// text bytes hold three texts of 3, and 50 message bytes hold four items, since 6 + 11 * 4 = 50
// while a fifth would need 61.
TEST(Measure, BatchesAtEachCap) {
  struct Case {
    const char* name;
    std::size_t index;
    std::uint64_t cap;
    std::vector<std::size_t> batches;  // items per request
  };
  // Five texts of 3 bytes: a request of k items takes 6 + 11k bytes.
  const Case cases[] = {
      {"max_measure_items", wire::kCapMaxMeasureItems, 2, {2, 2, 1}},
      {"max_measure_text_bytes", wire::kCapMaxMeasureTextBytes, 9, {3, 2}},
      {"max_message_bytes", wire::kCapMaxMessageBytes, 6 + 44, {4, 1}},
  };
  for (const Case& c : cases) {
    RendererCaps caps;
    caps[c.index] = c.cap;
    Link link(caps);
    std::vector<wire::MeasureItem> items;
    for (int i = 0; i < 5; ++i) items.push_back({"abc", static_cast<std::uint32_t>(i)});
    // The widths keep counting across the queued answers, so the expected 1 to 5 also proves that
    // the batches are joined in item order.
    float next = 1;
    for (std::size_t n : c.batches) {
      std::string a = unhex("24 01");
      wire::put_u32(a, static_cast<std::uint32_t>(n));
      for (std::size_t i = 0; i < n; ++i) wire::put_f32(a, next++);
      link.rec.answers.push_back(a);
    }
    EXPECT_EQ(measure_texts(link.end, items), (std::vector<float>{1, 2, 3, 4, 5})) << c.name;
    ASSERT_EQ(link.rec.requests.size(), c.batches.size()) << c.name;
    // Characters 6 and 7 of the hex are the low byte of the item count, after the two prefix bytes
    // and their spaces.
    for (std::size_t i = 0; i < c.batches.size(); ++i)
      EXPECT_EQ(link.rec.requests[i].substr(6, 2), hex(std::string(1, static_cast<char>(c.batches[i])))) << c.name;
    EXPECT_EQ(first_failure(link.end), "") << c.name;
  }
}

// The text of 9 bytes passes the cap of 3 and goes to the callback, while "abc" fits exactly. It
// also parts its neighbours: "abc" and "d" travel in separate requests, hence two answers of one
// width each. The callback's 2 * 10 lands in the middle slot, so positions are kept.
TEST(Measure, TextTooLongForAnyRequestIsMeasuredAlone) {
  RendererCaps caps;
  caps[wire::kCapMaxTextBytes] = 3;
  Link link(caps);
  link.rec.answers.push_back(widths_answer({1}));
  link.rec.answers.push_back(widths_answer({3}));
  const std::vector<wire::MeasureItem> items = {{"abc", 1}, {"long text", 2}, {"d", 3}};
  std::vector<std::string> alone;
  const auto widths = measure_texts(link.end, items, [&](std::string_view text, std::uint32_t font) {
    alone.emplace_back(text);
    return static_cast<float>(font) * 10;
  });
  EXPECT_EQ(widths, (std::vector<float>{1, 20, 3}));
  EXPECT_EQ(alone, std::vector<std::string>{"long text"});
  EXPECT_EQ(link.rec.requests.size(), 2u);
  // Without a single-text measure it measures 0.
  link.rec.answers.push_back(widths_answer({4}));
  EXPECT_EQ(measure_texts(link.end, std::vector<wire::MeasureItem>{{"long text", 2}, {"e", 1}}),
            (std::vector<float>{0, 4}));
}

// With two items per request, five items need three requests. The first succeeds and keeps its
// widths 1 and 2; the second fails in the way of the case. The third is then not sent, so two
// requests are recorded and the last three widths stay 0. A bad answer is dropped whole: the 5 in
// the short one does not show up in the result.
TEST(Measure, FailuresLeaveTheRestAtZero) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    const char* failure;
  };
  const Case cases[] = {
      {"one width short", widths_answer({5}), "an answer did not decode"},
      {"one width too many", widths_answer({5, 6, 7}), "an answer did not decode"},
      {"count disagrees", unhex("24 01 03 00 00 00 00 00 48 41 00 00 40 40"), "an answer did not decode"},
      {"wrong kind", unhex("20 01 02 00 00 00 00 00 48 41 00 00 40 40"), "an answer did not decode"},
      {"no answer", std::nullopt, "a request got no answer"},
  };
  for (const Case& c : cases) {
    RendererCaps caps;
    caps[wire::kCapMaxMeasureItems] = 2;
    Link link(caps);
    link.rec.answers.push_back(widths_answer({1, 2}));
    link.rec.answers.push_back(c.answer);
    const std::vector<wire::MeasureItem> items = {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}};
    EXPECT_EQ(measure_texts(link.end, items), (std::vector<float>{1, 2, 0, 0, 0})) << c.name;
    EXPECT_EQ(link.rec.requests.size(), 2u) << c.name;
    EXPECT_EQ(first_failure(link.end), c.failure) << c.name;
  }
}

// The queued answer would have served the request, so the empty request list shows that a closed
// sink stops it before the callback runs. To the caller it looks the same as a request without an
// answer.
TEST(Measure, ClosedSinkGivesNoAnswer) {
  Link link;
  close_sink(*link.end.sink);
  link.rec.answers.push_back(widths_answer({1}));
  EXPECT_EQ(measure_texts(link.end, std::vector<wire::MeasureItem>{{"a", 0}}), std::vector<float>{0});
  EXPECT_EQ(first_failure(link.end), "a request got no answer");
  EXPECT_TRUE(link.rec.requests.empty());
}

// Flushes and measures from two threads: the end's lock keeps every message
// and every request whole, and the answer reaches the request that waits.
TEST(Concurrency, FlushesAndMeasuresShareTheEnd) {
  std::mutex lock;
  std::vector<std::string> sent;
  // Counts the callbacks now running. If one enters while the count is not 0, two threads are in
  // the sink together and overlapped stays set.
  std::atomic<int> in_sink{0};
  std::atomic<bool> overlapped{false};
  auto sink = std::make_shared<OutboundSink>(
      [&](std::string bytes) {
        if (in_sink.fetch_add(1) != 0) overlapped = true;
        std::lock_guard<std::mutex> g(lock);
        sent.push_back(std::move(bytes));
        in_sink.fetch_sub(1);
      },
      [&](std::string bytes) -> std::optional<std::string> {
        if (in_sink.fetch_add(1) != 0) overlapped = true;
        // The item count sits after the two prefix bytes; echoing it gives the answer as many
        // widths as the request asked for.
        const std::uint32_t n = wire::get_u32(bytes, 2);
        std::string a = unhex("24 01");
        wire::put_u32(a, n);
        for (std::uint32_t i = 0; i < n; ++i) wire::put_f32(a, 2.0f);
        // Gives the other thread a chance to run while this request is still inside the sink,
        // which makes a missing lock easier to notice.
        std::this_thread::yield();
        in_sink.fetch_sub(1);
        return a;
      });
  RendererEnd end(sink, RendererCaps{});
  std::thread measurer([&] {
    for (int i = 0; i < 200; ++i) {
      const auto w = measure_texts(end, std::vector<wire::MeasureItem>{{"a", 1}, {"b", 2}});
      EXPECT_EQ(w, (std::vector<float>{2, 2}));
    }
  });
  for (int i = 0; i < 200; ++i) {
    send_id_message(end, wire::kIdMessage, static_cast<std::uint32_t>(i));
    send_frame_state(end, {});
  }
  // The join has to come before the checks, so that the measurer is done with the sink. 200 rounds
  // of two messages make the 400 expected; requests are not counted in sent.
  measurer.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(sent.size(), 400u);
  EXPECT_EQ(first_failure(end), "");
}

}  // namespace
}  // namespace remote
