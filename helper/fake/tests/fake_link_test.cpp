// The link checks of the fake hosts, run on the commands directly: each
// renderer message is compared as hex, each notice as its JSON text.
#include "helper/fake/fake_link.h"

#include <gtest/gtest.h>

#include <deque>

#include "wire/tests/hex.h"

namespace helper::fake {
namespace {

using wire::testing::hex;
using wire::testing::kFs0;
using wire::testing::unhex;
using Sent = std::vector<std::string>;

// Both callbacks capture this, so a Connection must stay where it was built. The lists stand
// before link so that they exist when it is constructed.
struct Connection {
  Sent sent;      // renderer messages in hex; notices as their text
  Sent requests;  // hex
  // Taken from the front, one for each request, so a test queues its answers before the command
  // that measures.
  std::deque<std::optional<std::string>> answers;
  // A notice is JSON text and starts with '{' (0x7b), while the renderer messages expected here
  // start with bytes from 0x40 to 0x49, so the first byte tells the two apart.
  FakeLink link{[this](std::string b) { sent.push_back(b.size() > 0 && b[0] == '{' ? b : hex(b)); },
                [this](std::string b) -> std::optional<std::string> {
                  requests.push_back(hex(b));
                  if (answers.empty()) return std::nullopt;
                  auto a = answers.front();
                  answers.pop_front();
                  return a;
                }};

  Sent run(std::string_view command) {
    EXPECT_EQ(link.command(command), std::nullopt) << command;
    return std::exchange(sent, {});
  }
};

const std::string kFrameState0 = "41 01 " + kFs0;

TEST(FakeLinkChecks, PaintWithoutUnits) {
  Connection c;
  // The number takes eight bytes, low byte first. The paint carries the frame state itself, so no
  // separate message 41 goes out beside it.
  EXPECT_EQ(c.run(R"(flush:{"paint":{"number":7,"units":[]}})"), Sent{"40 01 07 00 00 00 00 00 00 00 " + kFs0 + " 00"});
}

TEST(FakeLinkChecks, EventBatchAndTheEventCap) {
  Connection c;
  const char* flush = R"(flush:{"events":[{"type":"size","w":1},{"type":"click"},{"type":"limit"}]})";
  // The click is not passed on, so the count is 2; the lengths 0x15 and 0x10 are the 21 and 16
  // characters of the two texts that remain.
  EXPECT_EQ(c.run(flush), (Sent{"42 01 02 00 00 00 15 00 00 00 " + hex(R"({"type":"size","w":1})") + " 10 00 00 00 " +
                                    hex(R"({"type":"limit"})"),
                                kFrameState0}));
  // The frame state has not changed since the flush before, so only the event batch is sent.
  EXPECT_EQ(c.run(flush).size(), 1u);

  Connection d;
  std::string many = R"(flush:{"events":[)";
  for (int i = 0; i < 1025; ++i) many += std::string(i ? "," : "") + R"({"type":"size"})";
  many += "]}";
  // Past max_events the events go out in a second batch; the link stays up.
  const Sent sent = d.run(many);
  ASSERT_EQ(sent.size(), 3u);
  // Eighteen characters are six bytes of hex. The count 00 04 00 00 is 1024, which leaves one of
  // the 1025 events for the next batch.
  EXPECT_EQ(sent[0].substr(0, 18), "42 01 00 04 00 00 ");
  EXPECT_EQ(sent[1], "42 01 01 00 00 00 0f 00 00 00 " + hex(R"({"type":"size"})"));
  EXPECT_EQ(d.run(R"(ids:{"kind":70,"ids":[1]})"), Sent{"46 01 01 00 00 00"});
}

TEST(FakeLinkChecks, PointerAndClaim) {
  Connection c;
  EXPECT_EQ(c.run(R"(flush:{"pointer":{"text":"pointer","claim":[1,0,1]}})")[0],
            "43 01 07 00 00 00 70 6f 69 6e 74 65 72 01 01 00 01");
  EXPECT_EQ(c.run(R"(flush:{"claim":{"id":9,"x":true,"y":false,"hold":true}})"),
            Sent{"45 01 09 00 00 00 00 00 00 00 01 00 01"});
}

TEST(FakeLinkChecks, Selection) {
  Connection c;
  EXPECT_EQ(c.run(R"(flush:{"selection":{"anchor":[5,0],"focus":[5,3],"runs":[{"text":"abcdef","node":5,"offset":0,)"
                  R"("left":0,"width":60,"line":0,"flag":true}]}})")[0],
            "44 01 03 00 00 00 61 62 63");
  // Focus and runs remain from the flush before, so moving the anchor to 3 collapses the selection
  // and its text becomes empty. Sending the same anchor again changes nothing and yields no
  // message.
  EXPECT_EQ(c.run(R"(flush:{"selection":{"anchor":[5,3]}})"), Sent{"44 01 00 00 00 00"});
  EXPECT_EQ(c.run(R"(flush:{"selection":{"anchor":[5,3]}})"), Sent{});
}

TEST(FakeLinkChecks, SharedStyleAndDelta) {
  Connection c;
  const std::string units = R"("units":[{"kind":1,"b17":"s"},{"kind":2,"b17":"s"}])";
  const std::string styles = R"("styles":{"s":{"b4":255}})";
  // The first unit has presence bit 17 (00 00 02 00), then 0 and the style in full: bit 4 (10 00
  // 00 00) and the value 255. The second unit has 1 in that place and no style body, so the shared
  // record is written once.
  EXPECT_EQ(c.run(R"(flush:{)" + styles + R"(,"paint":{"number":1,"eligible":true,)" + units + "}}"),
            Sent{"40 01 01 00 00 00 00 00 00 00 " + kFs0 +
                 " 01 20 00 00 00 01 01 02 00 00 00 01 00 00 02 00 00 00 00 00 10 00 00 00 ff 00 00 00 02 00 00 02 00 01"
                 " 00 00 00 03 00 00 00 02 01 00"});
  // The units encode to the same 0x20 bytes as before, so message 49 names paint 1 as its base and
  // covers them with one step, offset 0 and length 0x20, instead of repeating them.
  EXPECT_EQ(c.run(R"(flush:{)" + styles + R"(,"paint":{"number":2,"eligible":true,)" + units + "}}"),
            Sent{"49 01 02 00 00 00 00 00 00 00 " + kFs0 +
                 " 01 00 00 00 00 00 00 00 20 00 00 00 01 00 00 00 00 00 00 00 00 20 00 00 00 03 00 00 00 02 01 00"});
  const Sent black = c.run(R"(flush:{"paint":{"number":3,"units":[{"kind":5,"b4":4278190080}]}})");
  ASSERT_EQ(black.size(), 1u);
  // Skips 44 bytes at three characters each, up to the first unit. 4278190080 is 0xff000000, the
  // value the field has when absent, so the presence bits after kind 05 stay zero.
  EXPECT_EQ(black[0].substr(3 * 44), "05 00 00 00 00 03 00 00 00 02 01 00");
}

TEST(FakeLinkChecks, Measure) {
  Connection c;
  c.answers.push_back(unhex("24 01 02 00 00 00 00 00 48 41 00 00 40 40"));
  EXPECT_EQ(c.run(R"(measure:[[1,"ab"],[2,"c"]])"), Sent{R"({"fake":"widths","widths":[12.5,3]})"});
  EXPECT_EQ(c.requests, Sent{"64 01 02 00 00 00 01 00 00 00 02 00 00 00 61 62 02 00 00 00 01 00 00 00 63"});

  Connection d;
  // Three widths for two texts: the whole answer is refused, both widths read 0, and the failure
  // appears in the widths notice and then once in its own.
  d.answers.push_back(unhex("24 01 03 00 00 00 00 00 48 41 00 00 40 40 00 00 00 00"));
  EXPECT_EQ(d.run(R"(measure:[[1,"ab"],[2,"c"]])"),
            (Sent{R"({"fake":"widths","widths":[0,0],"failure":"an answer did not decode"})",
                  R"({"fake":"failure","failure":"an answer did not decode"})"}));
}

TEST(FakeLinkChecks, ItemsAndIds) {
  Connection c;
  EXPECT_EQ(c.run(R"(items:{"header":[1,2,3],"items":[{"kind":1,"b0":{"text":"ab","values":[1]}}]})"),
            Sent{"47 01 01 00 00 00 02 00 00 00 03 00 00 00 1d 00 00 00 03 01 01 00 00 00 01 01 00 00 00 04 00 00 00 02"
                 " 00 00 00 61 62 01 00 00 00 01 00 00 00"});
  EXPECT_EQ(c.run(R"(ids:{"kind":70,"ids":[1,2]})"), (Sent{"46 01 01 00 00 00", "46 01 02 00 00 00"}));

  // Caps are read at the first command only, when the renderer end is made, so this check needs a
  // new connection.
  Connection d;
  // Three items past a cap of two go out as two batches, in order.
  EXPECT_EQ(d.run(R"(items:{"caps":{"1":2},"header":[1,2,3],"items":[{},{},{}]})"),
            (Sent{"47 01 01 00 00 00 02 00 00 00 03 00 00 00 18 00 00 00 03 01 02 00 00 00 00 00 00 00 00 04 00 00 00"
                  " 00 00 00 00 00 04 00 00 00",
                  "47 01 01 00 00 00 02 00 00 00 03 00 00 00 0f 00 00 00 03 01 01 00 00 00 00 00 00 00 00 04 00 00 00"}));
}

TEST(FakeLinkChecks, SizeEvents) {
  Connection c;
  const std::string size = R"("width":300,"dpr":2,"tracking":true,"innerHeight":50)";
  const std::string base = R"({"type":"size","width":300,"height":)";
  const std::string tail = R"(,"innerWidth":300,"innerHeight":50,"dpr":2)";
  auto event_of = [](const Sent& sent) {
    const std::string bytes = unhex(sent.at(0));
    return bytes.substr(10);  // 42 01, the count and the length
  };
  EXPECT_EQ(event_of(c.run(R"(flush:{"size":{)" + size + R"(,"serial":0,"height":0}})")), base + "0" + tail + "}");
  EXPECT_EQ(event_of(c.run(R"(flush:{"size":{)" + size +
                           R"(,"serial":1,"height":11,"content":10.5,"boxes":[[7,0,0,100,10.5]]}})")),
            base + "11" + tail + "}");
  // The tracker keeps the last content height across flushes, so the change is reported from 10.5
  // to 12.25, not between the heights 11 and 13.
  EXPECT_EQ(event_of(c.run(R"(flush:{"size":{)" + size +
                           R"(,"serial":2,"height":13,"content":12.25,"boxes":[[7,0,0,100,12.25]]}})")),
            base + "13" + tail +
                R"(,"resize":{"oldHeight":10.5,"newHeight":12.25,"unchangedTop":10.5,"unchangedBottom":10.5,)"
                R"("keepsBottom":false}})");
}

TEST(FakeLink, FrameInputs) {
  Connection c;
  // The deadline 1.5 is in seconds and the clock 1000 in milliseconds, so the wait is 0.5 s (e0 3f
  // at its end); the null deadline adds none.
  EXPECT_EQ(c.run(R"(flush:{"now":1000,"frame":{"width":2,"height":3,"bytes":[4,5],"deadlines":[null,1.5]}})"),
            Sent{"41 01 00 00 00 00 00 00 00 40 03 00 00 00 04 00 00 00 00 00 00 00 e0 3f 05"});
  // A later frame part resets what it leaves out; the press wakes 0.4 s later.
  EXPECT_EQ(c.run(R"(flush:{"frame":{"press":{"time":900,"undecided":true}}})"),
            Sent{"41 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 9a 99 99 99 99 99 d9 3f 00"});
}

TEST(FakeLink, BadCommands) {
  Connection c;
  // Connection::run expects success, so these go to the link directly. They share one link, so a
  // refused command must leave it able to answer the next.
  for (const char* bad : {"flush", "flush:{", "nothing:{}", R"(flush:{"paint":{"units":[{"b99":1}]}})",
                          R"(flush:{"paint":{"units":[{"b17":"missing"}]}})", R"(flush:{"paint":{"units":[{"b0":[1]}]}})",
                          R"(ids:{"kind":71,"ids":[1]})", R"(measure:[[1]])"}) {
    const auto error = c.link.command(bad);
    ASSERT_TRUE(error) << bad;
    // A search that may start no later than position 0 tests for the prefix alone.
    EXPECT_EQ(error->rfind("fake link: ", 0), 0u) << *error;
  }
}

}  // namespace
}  // namespace helper::fake
