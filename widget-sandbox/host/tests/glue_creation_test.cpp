/*
 * Checks that a glue is built with the right scheme, width and limits, and that refill notices,
 * traffic counts and tap records go out exactly when they should. Most tests build a glue over a
 * recording channel and a fake script, push raw control bytes into the channel's input as the
 * client would, then read what the channel sent and what the script was given. The glue has to
 * exist before bytes are pushed, and the open control has to arrive before the script's state is
 * read. Two tests skip the glue and drive the refill request and the channel wrapper directly.
 */
#include "widget-sandbox/host/glue_creation.h"

#include <gtest/gtest.h>

#include "helper/tests/glue_fixture.h"

namespace sandbox {
namespace {

using helper::testing::FakeRendering;
using helper::testing::FakeScript;
using helper::testing::RecordingChannel;

// Moves on by 7 at each reading, so two readings never agree and the first returns 1007.
struct CountingClock : HostMicrosClock {
  std::int64_t now = 1000;
  std::int64_t steady_micros() override { return now += 7; }
};

struct Creation {
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  std::shared_ptr<RendererFactory> record = std::make_shared<RendererFactory>();
  // The lambda holds its own reference to the script, so the factory stays usable wherever it is
  // kept, and the test reads the same script object that the rendering writes to.
  helper::RenderingStateFactory rendering() {
    return [s = script](helper::RenderingInit init) { return std::make_unique<FakeRendering>(s, std::move(init)); };
  }
  // Plays the client's open control: two bytes, then the number 1 as an f64. It dereferences the
  // channel's input, so create the glue first.
  void open() {
    std::string m{'\xff', '\x01'};
    wire::put_f64(m, 1);
    (*channel->input)(m);
  }
};

TEST(GlueCreation, OnlyTheExactTextDarkGivesADarkGlue) {
  // The match is exact: a capital letter, a trailing space or an empty text all give a glue that
  // is not dark, rather than no glue.
  for (auto [scheme, dark] : {std::pair{"dark", true}, {"Dark", false}, {"dark ", false}, {"", false}}) {
    Creation c;
    auto glue = create_glue(scheme, c.channel, *c.record, 300, c.rendering());
    ASSERT_NE(glue, nullptr);
    c.open();
    EXPECT_EQ(c.script->dark, dark) << scheme;
    EXPECT_EQ(c.script->init.width, 300);
  }
  // Without a channel there is no glue at all, even for a valid scheme.
  Creation c;
  EXPECT_EQ(create_glue("dark", nullptr, *c.record, 300, c.rendering()), nullptr);
}

TEST(GlueCreation, CapsOfTheHostedRenderer) {
  // Caps are compared by position, so reordering them fails here even if the values stay the same;
  // the printed index tells which one moved.
  const std::array<std::uint64_t, 18> expected = {65'536, 8'192,      4'194'304, 4'194'304, 65'536, 4'096,
                                                  65'536, 4'194'304,  67'108'864, 4'096,    33'554'432, 4'194'304,
                                                  8'388'608, 1'024,   1'024,     65'536,    8'388'608, 262'144};
  const remote::RendererCaps caps = hosted_renderer_caps();
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(caps[i], expected[i]) << i;
}

TEST(GlueCreation, RefillIsRequestedOncePerDocumentStateAfterOpen) {
  auto shared = std::make_shared<helper::GlueShared>();
  auto channel = std::make_shared<RecordingChannel>();
  shared->client = channel;
  CanvasDocumentState first, second;
  // A request before the open sends nothing and does not use up the document's one notice, since
  // the same state still gets its notice below.
  request_canvas_refill(*shared, first);
  EXPECT_TRUE(channel->sent.empty());
  shared->open = true;
  request_canvas_refill(*shared, first);
  request_canvas_refill(*shared, first);
  request_canvas_refill(*shared, second);
  // Three requests after the open give two notices: one for the first state, whose repeat is
  // dropped, and one for the second.
  EXPECT_EQ(channel->sent, (std::vector<std::string>(2, std::string("\xff\x45", 2))));
  shared->failed = true;
  CanvasDocumentState third;
  // A fresh state would be entitled to a notice, but the failed flag holds it back and the count
  // stays at 2.
  request_canvas_refill(*shared, third);
  EXPECT_EQ(channel->sent.size(), 2u);
}

TEST(GlueCreation, TheGluesFontCacheSendsTheRefillNoticeOnceForItsDocument) {
  Creation c;
  auto glue = create_glue("light", c.channel, *c.record, 300, c.rendering());
  c.open();
  ASSERT_NE(c.script->canvas_service, nullptr);
  // Drops whatever was sent up to the open, so that the comparison below sees only the refill
  // notice.
  c.channel->sent.clear();
  css::FontMetricsRequest refuse = [](std::string_view, std::int32_t, bool, float, css::FontMetrics&) { return 0.0f; };
  css::FontMetrics m;
  const std::string too_long(513, 'x');
  EXPECT_EQ(c.script->canvas_service->cached_font_metrics(refuse, too_long, m), 0);
  EXPECT_EQ(c.script->canvas_service->cached_font_metrics(refuse, too_long, m), 0);
  EXPECT_EQ(c.channel->sent, std::vector<std::string>{std::string("\xff\x45", 2)});
  // The refill control restores the budgets; the document has asked already.
  (*c.channel->input)(std::string("\xff\x07", 2));
  EXPECT_EQ(c.script->canvas_service->cached_font_metrics(refuse, too_long, m), 0);
  EXPECT_EQ(c.channel->sent.size(), 1u);
  // Read after the third lookup, so the budget must be 64 even with that refused lookup behind it.
  EXPECT_EQ(c.script->canvas_service->shared().fonts.request_budget, 64);
}

TEST(GlueCreation, TapChannelWrapperCountsOnlyInsideASpan) {
  auto channel = std::make_shared<RecordingChannel>();
  // Doubles as a count of clock readings: each adds 3, so 0 means the clock was not read.
  std::uint64_t now = 0;
  auto tap = std::make_shared<helper::TapState>([&] { return now += 3; }, "light", channel);
  TapChannelWrapper wrapper(tap);
  std::string paint{'\x40', '\x01'};
  paint.resize(1000, '\0');
  wrapper.send(paint);
  EXPECT_EQ(wrapper.request("q"), std::nullopt);
  EXPECT_EQ(channel->sent, std::vector<std::string>{paint});
  EXPECT_EQ(tap->paint_bytes, 0u);
  EXPECT_EQ(tap->request_count, 0u);
  // Outside a span the wrapper only forwards; it does not even read the clock.
  EXPECT_EQ(now, 0u);

  helper::tap_switch_on(*tap, true);
  helper::begin_span(*tap, helper::kSpanOther, 0);
  wrapper.send(paint);
  wrapper.send(std::string("\x41\x01", 2));
  wrapper.request("q");
  // Only the message starting with 0x40 counts as paint; adding the two-byte 0x41 message would
  // give 1002.
  EXPECT_EQ(tap->paint_bytes, 1000u);
  EXPECT_EQ(tap->request_count, 1u);
  // One clock step lies between the readings before and after the request, hence 3.
  EXPECT_EQ(tap->request_time, 3u);
}

TEST(GlueCreation, FactoryWithTheMicrosecondClockTapsTheGlue) {
  Creation c;
  c.record->micros_clock = std::make_shared<CountingClock>();
  RendererFactoryFn factory = make_renderer_factory(c.record, c.rendering());
  auto made = factory(nullptr, "light", c.channel, 320);
  auto* inner = std::get_if<std::shared_ptr<RendererInner>>(&made);
  ASSERT_NE(inner, nullptr);
  // The clock in the record is what selects the wrapper; the plain case below leaves it unset and
  // gets the bare renderer.
  ASSERT_NE(dynamic_cast<ObservationWrapper*>(inner->get()), nullptr);
  std::vector<std::string> host;
  (*inner)->set_host_sinks([&](std::string_view t) { host.emplace_back(t); }, {});
  (*c.channel->input)(std::string("\xff\x06", 2));
  // Switching the tap on is answered at once with a 'b' record carrying the scheme.
  EXPECT_EQ(c.channel->sent, (std::vector<std::string>{*helper::make_tap_record('b', "light")}));
  c.channel->sent.clear();
  (*inner)->host_ready();
  c.open();
  // Ready, mirrored and delivered, then the Open's span record.
  ASSERT_GE(c.channel->sent.size(), 2u);
  EXPECT_EQ(c.channel->sent[c.channel->sent.size() - 2], *helper::make_tap_record('r', R"({"type":"ready"})"));
  // Refers to a string inside the channel's list, so it must not be used after the list is cleared
  // below.
  const std::string& span = c.channel->sent.back();
  // The length is given because the head contains zero bytes, which would otherwise end the
  // literal early. The byte after these seven is the span's kind.
  EXPECT_EQ(span.substr(0, 7), std::string("\xff\x43w\x29\x00\x00\x00", 7));
  EXPECT_EQ(static_cast<std::uint8_t>(span[7]), helper::kSpanControl);
  EXPECT_EQ(host, (std::vector<std::string>{R"({"type":"ready"})"}));
  c.channel->sent.clear();
  (*inner)->host_message(R"({"type":"ops","ops":[1]})");
  ASSERT_FALSE(c.channel->sent.empty());
  EXPECT_EQ(static_cast<std::uint8_t>(c.channel->sent.back()[7]), helper::kSpanHostMessage);
  // The host's message shows up as a span, but no 'h' record may be sent for it.
  for (const std::string& s : c.channel->sent) EXPECT_NE(s.substr(0, 3), "\xff\x43h");

  Creation plain;
  auto untapped = make_renderer_factory(plain.record, plain.rendering())(nullptr, "light", plain.channel, 320);
  auto* glue = std::get_if<std::shared_ptr<RendererInner>>(&untapped);
  ASSERT_NE(glue, nullptr);
  EXPECT_NE(dynamic_cast<helper::HostSideRenderer*>(glue->get()), nullptr);
  (*plain.channel->input)(std::string("\xff\x05", 2));
  EXPECT_EQ(plain.channel->sent.back(), helper::testing::failure_bytes("a control the widget helper does not take"));
}

}  // namespace
}  // namespace sandbox
