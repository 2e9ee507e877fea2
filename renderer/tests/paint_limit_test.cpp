/*
 * Drives a whole Renderer with JSON messages and checks when costly boxes (partly transparent,
 * filtered, with a blurred shadow or a backdrop filter) stop a widget. page() builds a document
 * message, Fixture::host() passes it to handle_message and keeps the "paint" and "limit" records,
 * and the tests compare these as exact text. Key order and record order are therefore part of what
 * is checked. Frames run without a message are checked through the core's queue and counters
 * instead.
 */
#include <gtest/gtest.h>

#include "document/testing/fake_client.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

using sandbox::JsonValue;

// The body (id 3) and one 10 px div per style, ids 20 onward.
std::string page(const std::vector<std::string>& styles) {
  // The array stays open here and is closed by the "]}" of the return. Styles are pasted unescaped
  // into a JSON string, so they must hold no double quotes or backslashes. An empty style gives a
  // plain 10 px box.
  std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"})";
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const std::string id = std::to_string(20 + i);
    ops += R"(,{"op":"el","id":)" + id + R"(,"tag":"div","attrs":[["style","width:10px;height:10px;)" + styles[i] +
           R"("]]},{"op":"ins","id":)" + id + R"(,"parent":3})";
  }
  return R"({"type":"ops","ops":)" + ops + "]}";
}

std::vector<std::string> times(int n, const std::string& style) { return std::vector<std::string>(n, style); }
// Argument-dependent lookup does not search this namespace for two std::vector operands, so the
// operator has to be declared here, ahead of the tests that use it.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Fixture {
  // Declared before the renderer, so it is destroyed after it: the renderer's end is built on this
  // client's sink.
  document::testing::FakeClient client;
  std::unique_ptr<Renderer> r;

  Fixture() {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = 1;
    init.end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
    r = std::make_unique<Renderer>(std::move(init));
    // Time stands still at 0, so the results don't depend on how long a test takes.
    r->core().clock_override = [] { return 0.0; };
    r->build_base_style_sheet();
    r->measured_update(true);
  }
  // The "paint" and "limit" records of one message.
  std::string host(const std::string& json) {
    std::string out;
    // The parse result is dereferenced unchecked, so a message must be valid JSON. Each kept
    // record ends in a newline; an empty result means there was none.
    for (const JsonValue& rec : r->handle_message(*sandbox::json_parse(json))) {
      const JsonValue& t = sandbox::json_object_get_or_null(rec, "type");
      const std::string type = t.is_string() ? t.as_string() : "";
      if (type == "paint" || type == "limit") out += sandbox::json_to_string(rec) + "\n";
    }
    return out;
  }
};

TEST(PaintLimits, CostlyBoxesPastTheLimitsStopPainting) {
  struct Case {
    const char* name;
    std::vector<std::string> styles;
    std::string limit;
  };
  const std::string half = "opacity:0.5", backdrop = "backdrop-filter:blur(2px)";
  // A backdrop box counts in both totals: 13 + 3 gives 16 heavy, which passes, and 3 backdrop,
  // which does not. With 14 + 3 both totals are too high, yet just the heavy limit is reported.
  // The shadow cases add one box to 16, so a report shows that the box was counted.
  const Case cases[] = {
      {"16 transparent", times(16, half), ""},
      {"17 transparent", times(17, half), R"({"type":"limit","code":"paint-limit","count":17})"},
      {"16 heavy, 3 of them backdrop", times(13, half) + times(3, backdrop),
       R"({"type":"limit","code":"backdrop-limit","count":3})"},
      {"17 heavy and 3 backdrop: heavy first", times(14, half) + times(3, backdrop),
       R"({"type":"limit","code":"paint-limit","count":17})"},
      {"a shadow without blur", times(16, half) + times(1, "box-shadow:0 2px 0 red"), ""},
      {"a blurred shadow", times(16, half) + times(1, "box-shadow:0 2px 4px red"),
       R"({"type":"limit","code":"paint-limit","count":17})"},
      {"a blur that computes to 0", times(16, half) + times(1, "box-shadow:0 0 calc(2px - 2px) red"), ""},
      {"a filter", times(16, half) + times(1, "filter:blur(1px)"),
       R"({"type":"limit","code":"paint-limit","count":17})"},
  };
  for (const Case& c : cases) {
    // A fired limit stays in force, so every case needs a renderer of its own.
    Fixture f;
    const std::string out = f.host(page(c.styles));
    EXPECT_EQ(out, c.limit.empty() ? "" : c.limit + "\n") << c.name;
    EXPECT_EQ(f.r->document().paint_limited, !c.limit.empty()) << c.name;
    EXPECT_EQ(f.r->widget_document().container.paint.effects_degraded, !c.limit.empty()) << c.name;
  }
}

// Boxes with two animations each, far past the limit: the step stops the
// widget once the animations are found, before any layer is built or value
// sampled, with the same report.
TEST(PaintLimits, AnimatedBoxesPastTheLimitStopBeforeTheFrameIsSampled) {
  Fixture f;
  EXPECT_EQ(f.host(page(times(40, ""))), "");
  // Read after the plain page is laid out, so that the comparison below covers the animation
  // message alone.
  const std::uint64_t builds = f.r->core().layer_builds;
  // Each div runs an opacity and a transform animation but counts once: 40, not 80.
  EXPECT_EQ(f.host(R"({"type":"ops","ops":[{"op":"el","id":4,"tag":"style"},{"op":"css","id":4,"text":)"
                   R"("@keyframes f{to{opacity:0.2}}@keyframes s{to{transform:rotate(90deg)}})"
                   R"(div{animation:f 1s infinite,s 1s infinite}"},{"op":"ins","id":4,"parent":3}]})"),
            R"({"type":"limit","code":"paint-limit","count":40})"
            "\n");
  EXPECT_TRUE(f.r->document().paint_limited);
  EXPECT_EQ(f.r->core().layer_builds, builds);
  EXPECT_TRUE(f.r->core().previous_values.empty());
}

TEST(PaintLimits, NothingIsCheckedOnceTheLimitFired) {
  Fixture f;
  // This message already yields a report of its own, which is dropped here so that the next result
  // holds just the page's records.
  f.host(R"({"type":"policy","policy":"strict","paintReports":true})");
  EXPECT_EQ(f.host(page(times(17, "opacity:0.5"))),
            R"({"type":"paint","heavy":17,"backdrop":0})"
            "\n"
            R"({"type":"limit","code":"paint-limit","count":17})"
            "\n");
  const std::uint32_t walks = f.r->core().paint.tracker.generation;
  // Later messages and frames neither report nor walk the document.
  EXPECT_EQ(f.host(R"({"type":"policy","policy":"strict","paintReports":true})"), "");
  EXPECT_EQ(f.host(R"({"type":"theme","theme":{"colorScheme":"dark"}})"), "");
  // Called directly, the update returns no records, so the queue is checked for them below.
  f.r->measured_update(false);
  EXPECT_EQ(f.r->core().paint.tracker.generation, walks);
  EXPECT_TRUE(f.r->core().queued.empty());
}

TEST(PaintLimits, ReportsGoOutWhenTheTotalsChangeAndAgainAfterEachPolicyMessage) {
  Fixture f;
  EXPECT_EQ(f.host(R"({"type":"policy","paintReports":true})"), R"({"type":"paint","heavy":0,"backdrop":0})"
                                                                  "\n");
  EXPECT_EQ(f.host(page(times(2, "opacity:0.5") + times(1, "backdrop-filter:blur(1px)"))),
            R"({"type":"paint","heavy":3,"backdrop":1})"
            "\n");
  // An unchanged pair of totals is not reported twice.
  EXPECT_EQ(f.host(R"({"type":"anim","now":0})"), "");
  f.r->measured_update(false);
  EXPECT_TRUE(f.r->core().queued.empty());
  // The totals are still 3 and 1; the policy message alone makes them go out again.
  EXPECT_EQ(f.host(R"({"type":"policy","paintReports":true})"), R"({"type":"paint","heavy":3,"backdrop":1})"
                                                                  "\n");
  EXPECT_EQ(f.host(R"({"type":"policy","paintReports":false})"), "");
}

TEST(PaintLimits, TheCompatPolicyCountsNothing) {
  Fixture f;
  f.host(R"({"type":"policy","policy":"compat"})");
  // 20 boxes are past the limit of 16, so the silence comes from the policy and not from a low
  // count.
  EXPECT_EQ(f.host(page(times(20, "opacity:0.5"))), "");
  EXPECT_FALSE(f.r->document().paint_limited);
  EXPECT_TRUE(f.r->core().paint.tracker.entries.empty());
  // Turning enforcement on counts the document at once.
  EXPECT_EQ(f.host(R"({"type":"policy","policy":"default"})"), R"({"type":"limit","code":"paint-limit","count":20})"
                                                                 "\n");
}

}  // namespace
}  // namespace renderer
