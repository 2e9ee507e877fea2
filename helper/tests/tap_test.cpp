/*
 * Checks the tap: a filter in front of the glue's input that takes two-byte switch messages,
 * mirrors texts as records on a channel and times the handling of other messages as spans.
 * TapFixture wires the filter, the TapState and a recording channel together. What gets recorded
 * depends on which switch was sent before, so several tests send one and call take() to drop what
 * it produced.
 */
#include <gtest/gtest.h>

#include "helper/tap.h"
#include "helper/tests/glue_fixture.h"

namespace helper::testing {
namespace {

struct TapFixture {
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  std::uint64_t now = 100;
  std::shared_ptr<TapState> tap;
  std::shared_ptr<TapInputSlot> slot = std::make_shared<TapInputSlot>();
  std::vector<std::string> inner;
  std::shared_ptr<std::function<void(std::string_view)>> filter;

  explicit TapFixture(std::string scheme = "light") {
    // The clock adds 10 before it answers, so the first reading is 110; the expected span times
    // count these readings.
    tap = std::make_shared<TapState>([this] { return now += 10; }, std::move(scheme), channel);
    slot->input = std::make_shared<std::function<void(std::string_view)>>(
        [this](std::string_view m) { inner.emplace_back(m); });
    filter = make_client_message_filter(tap, slot);
  }
  std::vector<std::string> take() { return std::exchange(channel->sent, {}); }
};

std::string record(char letter, std::string_view payload) { return *make_tap_record(letter, payload); }

// A full tick is 12 bytes: two of 0x01, eight for the frame, then flag and mode.
std::string tick(std::uint64_t frame, int flag, int mode) {
  std::string m{'\x01', '\x01'};
  wire::put_u64(m, frame);
  m += static_cast<char>(flag);
  m += static_cast<char>(mode);
  return m;
}

TEST(Tap, RecordsAndTheirLimits) {
  // The header is 7 bytes: ff 43, the letter and the payload length as a little-endian u32. The
  // explicit 9 is needed because the literal holds zero bytes, and the break before "ab" keeps the
  // hex escape from swallowing those letters.
  EXPECT_EQ(record('r', "ab"), std::string("\xff\x43r\x02\x00\x00\x00" "ab", 9));
  EXPECT_EQ(make_tap_record('x', "a"), std::nullopt);
  EXPECT_EQ(make_tap_record('w', std::string(kTapPayloadLimit, 'a')), std::nullopt);
  // The limit itself is refused; one byte less fits, and the header brings the record to limit - 1
  // + 7 = limit + 6.
  EXPECT_EQ(make_tap_record('w', std::string(kTapPayloadLimit - 1, 'a'))->size(), kTapPayloadLimit + 6);
}

TEST(Tap, SwitchesReplayTheTextsOnce) {
  TapFixture f;
  TapObserver observer(f.tap);
  observer.observe(2, "dark");
  observer.end_observation(2);
  (*f.filter)(std::string("\xff\x05", 2));
  EXPECT_EQ(f.take(), (std::vector<std::string>{record('b', "light"), record('t', "dark")}));
  (*f.filter)(std::string("\xff\x06", 2));
  EXPECT_TRUE(f.take().empty());
  EXPECT_TRUE(f.tap->measuring);
  EXPECT_TRUE(f.inner.empty());
  // Three bytes are no switch: they go on to the glue.
  (*f.filter)(std::string("\xff\x06\x00", 3));
  EXPECT_EQ(f.inner.size(), 1u);

  TapFixture empty("");
  (*empty.filter)(std::string("\xff\x05", 2));
  EXPECT_EQ(empty.take(), (std::vector<std::string>{record('b', "")}));
}

TEST(Tap, SpanRecordFieldByField) {
  TapFixture f;
  (*f.filter)(std::string("\xff\x06", 2));
  f.take();
  // The filter was built before this input was set, so it has to look into the slot again for a
  // message to reach it.
  f.slot->input = std::make_shared<std::function<void(std::string_view)>>([&](std::string_view) {
    {
      std::lock_guard lock(f.tap->lock);
      f.tap->request_time += 5;
      f.tap->request_count += 2;
      f.tap->paint_bytes += 34;
    }
    // If the nested pair read the clock, the end time checked below would be later than 120.
    begin_span(*f.tap, kSpanOther, 99);  // nested: neither measured nor reported
    end_span(*f.tap);
  });
  (*f.filter)(tick(7, 0, 2));
  auto sent = f.take();
  ASSERT_EQ(sent.size(), 1u);
  const std::string& r = sent[0];
  ASSERT_EQ(r.size(), 7 + kSpanRecordBytes);
  // The length 0x29 is 41: one byte of kind, four u64 and two u32.
  EXPECT_EQ(r.substr(0, 7), std::string("\xff\x43w\x29\x00\x00\x00", 7));
  const std::string_view p = std::string_view(r).substr(7);
  EXPECT_EQ(wire::get_u8(p, 0), kSpanPaint);
  EXPECT_EQ(wire::get_u64(p, 1), 110u);  // start
  EXPECT_EQ(wire::get_u64(p, 9), 120u);  // end
  EXPECT_EQ(wire::get_u64(p, 17), 5u);
  EXPECT_EQ(wire::get_u64(p, 25), 7u);
  EXPECT_EQ(wire::get_u32(p, 33), 2u);
  EXPECT_EQ(wire::get_u32(p, 37), 34u);
}

TEST(Tap, OnlyTheOutermostSpanIsReported) {
  TapFixture f;
  (*f.filter)(std::string("\xff\x06", 2));
  f.take();
  begin_span(*f.tap, kSpanHostMessage, 0);
  begin_span(*f.tap, kSpanControl, 3);
  end_span(*f.tap);
  EXPECT_TRUE(f.take().empty());
  EXPECT_EQ(f.tap->span_kind, kSpanHostMessage);
  end_span(*f.tap);
  auto sent = f.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(static_cast<std::uint8_t>(sent[0][7]), kSpanHostMessage);
}

TEST(Tap, SpanKindsOfMessages) {
  struct Case {
    std::string message;
    std::uint8_t kind;
    std::uint64_t id;
  };
  // Flag 0 with mode 2 is a paint and flag 1 a tick. Flag 0 with mode 0 is other but keeps its
  // frame as the id, while a tick cut to 11 bytes loses the id too.
  for (const Case& c : {Case{tick(7, 0, 2), kSpanPaint, 7}, Case{tick(8, 1, 0), kSpanTick, 8},
                        Case{tick(9, 0, 0), kSpanOther, 9}, Case{tick(7, 2, 0), kSpanOther, 0},
                        Case{tick(7, 0, 2).substr(0, 11), kSpanOther, 0}, Case{std::string("\xff\x01", 2), kSpanControl, 0},
                        Case{"", kSpanOther, 0}}) {
    EXPECT_EQ(span_of_message(c.message), std::make_pair(c.kind, c.id)) << c.message.size();
  }
}

TEST(Tap, ObserverMirrorsHostTrafficButNotOps) {
  TapFixture f;
  TapObserver observer(f.tap);
  auto slot = std::make_shared<HostSinkSlot>();
  auto tee = make_tee_sink(std::make_shared<TapObserver>(f.tap), slot);
  tee("early");  // off: neither mirrored nor delivered
  (*f.filter)(std::string("\xff\x05", 2));
  f.take();
  tee("dropped");  // mirrored, the slot is still empty
  std::vector<std::string> host;
  slot->set([&](std::string_view t) { host.emplace_back(t); }, {});
  observer.observe(1, R"({"type":"ops","ops":[]})");
  observer.end_observation(1);
  observer.observe(1, R"({"type":"query"})");
  observer.end_observation(1);
  observer.observe(0, "x");
  tee("out");
  EXPECT_EQ(f.take(), (std::vector<std::string>{record('r', "dropped"), record('h', R"({"type":"query"})"),
                                                record('r', "out")}));
  // The sink set later gets "out" alone: a text sent while the slot was empty is mirrored but not
  // kept for delivery.
  EXPECT_EQ(host, (std::vector<std::string>{"out"}));
}

}  // namespace
}  // namespace helper::testing
