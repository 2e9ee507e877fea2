#include "renderer/renderer.h"

#include <gtest/gtest.h>

#include "folia/names/string_id.h"
#include "helper/host_side.h"
#include "renderer/layout_with_limits.h"
#include "renderer/limits.h"
#include "renderer/ops_batch.h"
#include "renderer/tests/renderer_fixture.h"
#include "shadow/shadow_tree.h"
#include "wire/paint.h"

namespace renderer {
namespace {

using namespace test_support;

TEST(HostMessages, MalformedMessagesOnlyRunTheCommonTail) {
  for (const char* m : {R"({"a":1})", R"({"type":5})", R"([1,2])", R"("ops")", R"({"type":"Ops","ops":[1]})",
                        R"({"type":"unknown"})"}) {
    Fixture f;
    const std::int32_t layouts = f.r->fields().layout_count;
    EXPECT_EQ(text_of(f.host(m)), "") << m;
    EXPECT_EQ(f.r->fields().layout_count, layouts) << m;
  }
}

TEST(HostMessages, TheTailFlushesResizeEntriesThenQueuedRecordsThenViolations) {
  Fixture f;
  f.ops(kPage);
  f.r->resize_observations()[5] = std::array<float, 2>{0, 0};
  f.r->core().queued.push_back(parse(R"({"type":"queued"})"));
  f.r->document().diagnostics.push_back("first");
  f.r->document().diagnostics.push_back("second");
  EXPECT_EQ(text_of(f.host(R"({"type":"listen","types":["click"]})")),
            R"({"type":"resize","entries":[{"id":5,"width":100,"height":40}]})"
            "\n"
            R"({"type":"queued"})"
            "\n"
            R"({"type":"violation","detail":"first"})"
            "\n"
            R"({"type":"violation","detail":"second"})"
            "\n");
  // An unchanged size gives no entry.
  EXPECT_EQ(text_of(f.host(R"({"type":"listen","types":[]})")), "");
}

TEST(HostMessages, ListenersArbitrationAndPolicy) {
  Fixture f;
  f.host(R"({"type":"listen","types":["click",5,"tap","pointermove"]})");
  // Only types the renderer can deliver are kept.
  EXPECT_EQ(f.r->listened_types(), (std::set<std::string>{"click", "pointermove"}));
  EXPECT_EQ(f.r->core().listened_types, f.r->listened_types());
  f.host(R"({"type":"listen","types":"click"})");
  EXPECT_TRUE(f.r->listened_types().empty());
  // Keys are a node id, ":" and a type the default actions read.
  f.host(R"({"type":"preventDefault","keys":["a","4:click","4:tap","5:touchstart","6:pointerdown",7]})");
  EXPECT_EQ(f.r->prevent_default_keys(), (std::set<std::string>{"4:click", "5:touchstart", "6:pointerdown"}));

  f.host(R"({"type":"arbitrate","bubble":false,"touch":true,"rtl":true})");
  EXPECT_EQ(f.r->arbitration(), (std::array<bool, 3>{false, false, true}));
  f.host(R"({"type":"arbitrate","bubble":true,"touch":true})");
  EXPECT_EQ(f.r->arbitration(), (std::array<bool, 3>{true, true, false}));

  f.host(R"({"type":"policy","policy":"compat"})");
  EXPECT_FALSE(f.r->core().paint.policy.enforcement);
  const std::uint32_t walks = f.r->core().paint.tracker.generation;
  f.host(R"({"type":"policy","policy":"Compat","paintReports":true})");
  EXPECT_TRUE(f.r->core().paint.policy.enforcement);
  EXPECT_TRUE(f.r->core().paint.policy.reports);
  // Turning enforcement back on walks the document again at once.
  EXPECT_EQ(f.r->core().paint.tracker.generation, walks + 1);
}

TEST(HostMessages, QueriesAnswerWithTheirIdEvenWhenStopped) {
  Fixture f;
  f.ops(kPage);
  EXPECT_EQ(text_of(f.host(R"({"type":"query","qid":7})")),
            R"({"type":"result","qid":7,"result":{"error":"no query"}})"
            "\n");
  EXPECT_EQ(text_of(f.host(R"({"type":"query","query":{"q":"viewport"}})")),
            R"({"type":"result","qid":null,"result":{"innerWidth":320,"innerHeight":56,"dpr":2}})"
            "\n");
  // The text's element carries no node id: its div answers; outside the div the body does.
  for (auto [at, node] : {std::pair{"20,20", "5"}, {"200,20", "3"}, {"1e999,0", "0"}, {"1e308,5", "0"}}) {
    const std::string xy = at;
    const std::string q = R"({"type":"query","qid":1,"query":{"q":"elementFromPoint","x":)" + xy.substr(0, xy.find(',')) +
                          R"(,"y":)" + xy.substr(xy.find(',') + 1) + "}}";
    EXPECT_EQ(text_of(f.host(q)), std::string(R"({"type":"result","qid":1,"result":)") + node + "}\n") << at;
  }
  f.host(R"({"type":"frozen","reason":"paused"})");
  EXPECT_EQ(text_of(f.host(R"({"type":"query","qid":[1],"query":{"q":"other"}})")),
            R"({"type":"result","qid":[1],"result":{"error":"unknown query"}})"
            "\n");
}

TEST(HostMessages, TheFirstFreezeWins) {
  Fixture f;
  f.host(R"({"type":"frozen","reason":"paused"})");
  f.host(R"({"type":"frozen","reason":"again","fatal":true})");
  EXPECT_TRUE(f.r->document().frozen);
  EXPECT_FALSE(f.r->document().frozen_fatal);
  EXPECT_EQ(f.r->document().fatal_message, "paused");
  EXPECT_TRUE(f.r->fields().frozen_page);
}

TEST(HostMessages, AnUnchangedSafeAreaDoesNothing) {
  Fixture f;
  const std::int32_t layouts = f.r->fields().layout_count;
  f.host(R"({"type":"safeArea","inset":{"top":4}})");
  EXPECT_EQ(f.r->fields().layout_count, layouts + 1);
  f.host(R"({"type":"safeArea","inset":{"top":4}})");
  EXPECT_EQ(f.r->fields().layout_count, layouts + 1);
  f.host(R"({"type":"theme","theme":{"colorScheme":"light"}})");
  EXPECT_TRUE(f.r->document().client_theme_set());
}

TEST(HostMessages, AFailedConnectionAnswersNothing) {
  Fixture f;
  remote::set_first_failure(*f.end, "gone");
  const std::int32_t layouts = f.r->fields().layout_count;
  EXPECT_TRUE(f.ops(kPage).empty());
  EXPECT_EQ(f.r->fields().layout_count, layouts);

  // A failure during the message: the records were made but none is returned.
  Fixture g;
  g.client.silence_next();
  EXPECT_TRUE(g.ops(kPage).empty());
  EXPECT_FALSE(remote::first_failure(*g.end).empty());
}

TEST(Limits, OnlyTheFirstViolationCounts) {
  shadow::ShadowDocument doc = shadow::new_shadow_document();
  check_name_totals(doc, kNameLimit, kNameByteLimit);
  EXPECT_FALSE(doc.stopped);
  int fatal_calls = 0;
  report_limit_violation(doc, "first", "First", [&] { ++fatal_calls; });
  report_limit_violation(doc, "second", "Second", [&] { ++fatal_calls; });
  EXPECT_EQ(doc.diagnostics, std::vector<std::string>{"first"});
  EXPECT_EQ(doc.fatal_message, "First");
  EXPECT_TRUE(doc.frozen && doc.frozen_fatal && doc.render_pending);
  EXPECT_EQ(fatal_calls, 1);

  for (auto [names, bytes] : {std::pair{kNameLimit + 1, kNameByteLimit}, std::pair{kNameLimit, kNameByteLimit + 1}}) {
    shadow::ShadowDocument d = shadow::new_shadow_document();
    check_name_totals(d, names, bytes);
    EXPECT_EQ(d.diagnostics,
              std::vector<std::string>{"name limit: more than 20000 names or 1048576 bytes of names"});
    EXPECT_EQ(d.fatal_message, "Name limit exceeded");
  }

  // A widget frozen before keeps its stop message; a count of 0 reports 0.
  shadow::ShadowDocument frozen = shadow::new_shadow_document();
  frozen.frozen = true;
  frozen.fatal_message = "paused";
  report_layout_limit(frozen, 0);
  EXPECT_EQ(frozen.diagnostics, std::vector<std::string>{"layout limit: more than 0 boxes in one layout"});
  EXPECT_EQ(frozen.fatal_message, "paused");
  EXPECT_FALSE(frozen.frozen_fatal);
  shadow::ShadowDocument d = shadow::new_shadow_document();
  report_layout_limit(d, 101);
  EXPECT_EQ(d.diagnostics, std::vector<std::string>{"layout limit: more than 100 boxes in one layout"});
  EXPECT_EQ(d.fatal_message, "Layout limit exceeded");
}

TEST(Limits, NamesAreCountedOnceAcrossNestedFrames) {
  Fixture f;
  const folia::NameCounters before = folia::string_id_thread_counters();
  const std::uint64_t total = f.r->core().names_total;
  // The batch's layout runs in a measured update nested in the message.
  f.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":5,"tag":"div",)"
        R"("attrs":[["class","fresh-a fresh-b fresh-c"]]},{"op":"ins","id":5,"parent":3}])");
  const folia::NameCounters after = folia::string_id_thread_counters();
  EXPECT_EQ(f.r->core().names_total - total, after.names - before.names);
  EXPECT_GE(after.names - before.names, 3u);
  EXPECT_EQ(f.r->core().name_depth, 0);
}

TEST(Limits, ANameFloodStopsTheWidgetWithTheStopPage) {
  Fixture f;
  std::string classes;
  for (int i = 0; i <= 20000; ++i) classes += "flood" + std::to_string(i) + " ";
  const std::vector<JsonValue> records =
      f.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":5,"tag":"div","attrs":[["class",")" +
            classes + R"("]]},{"op":"ins","id":5,"parent":3}])");
  EXPECT_TRUE(f.r->document().stopped);
  EXPECT_EQ(f.r->document().fatal_message, "Name limit exceeded");
  // The violation goes out with the next flush; the next frame lays out the stop page.
  EXPECT_EQ(text_of(f.r->frame_tick()).find("name limit: more than 20000 names or 1048576 bytes of names") !=
                std::string::npos,
            true);
  std::string texts;
  for (const wire::PaintUnit& u : f.r->compose_layers().units)
    if (u.kind == 4) texts += u.bytes + "|";
  EXPECT_EQ(texts, "Name|limit|exceeded|");
  // Operations no longer apply.
  const std::int32_t layouts = f.r->fields().layout_count;
  f.ops(kPage);
  EXPECT_EQ(f.r->fields().layout_count, layouts);
}

TEST(Limits, ATreeLimitThatLeavesContentOutIsReportedOnce) {
  Fixture f;
  // White space makes one piece per byte: 200,001 spaces use up the text
  // pieces, and the text after them is left out of the layout.
  const std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":5,"tag":"div"},)"
                          R"({"op":"text","id":6,"data":")" + std::string(200001, ' ') +
                          R"("},{"op":"text","id":7,"data":"after"},{"op":"ins","id":5,"parent":3},)"
                          R"({"op":"ins","id":6,"parent":5},{"op":"ins","id":7,"parent":5}])";
  std::string seen = text_of(f.ops(ops)) + text_of(f.r->frame_tick());
  const std::string kReport = R"({"type":"violation","detail":"layout tree limit: elements, content left out"})";
  EXPECT_NE(seen.find(kReport), std::string::npos) << seen.substr(0, 400);
  EXPECT_FALSE(f.r->document().stopped);
  // A later build that hits the same limit does not report it again.
  seen = text_of(f.ops(R"([{"op":"text","id":8,"data":"more"},{"op":"ins","id":8,"parent":5}])")) +
         text_of(f.r->frame_tick());
  EXPECT_EQ(seen.find("layout tree limit"), std::string::npos) << seen.substr(0, 400);
}

// Three boxes of tiled gradient layers pass what one paint records: 20
// layers of two stops pass its gradient items (the paint holds the bound's
// worth and the few units beside them), 2 layers of 40 stops pass its stops;
// each is reported after the frame.
TEST(Limits, GradientsPastThePaintBoundsAreReported) {
  std::string stops;
  for (int k = 0; k < 40; ++k) stops += (k % 2 ? ",#0000ff " : ",#ff0000 ") + std::to_string(k * 2.5) + "%";
  struct Case {
    int layers;
    std::string gradient, report;
  };
  for (const Case& c : {Case{20, "linear-gradient(red,blue)", R"(gradient tiles: )"},
                        Case{2, "linear-gradient(90deg" + stops + ")", R"(gradient stops: )"}}) {
    SCOPED_TRACE(c.report);
    Fixture f;
    std::string images, sizes;
    for (int i = 0; i < c.layers; ++i) {
      images += (i ? "," : "") + c.gradient;
      sizes += (i ? "," : "") + std::string("5px 7.5px");
    }
    const std::string style = "position:absolute;left:0;top:0;width:320px;height:480px;background-image:" + images +
                              ";background-size:" + sizes;
    std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"})";
    for (int k = 0; k < 3; ++k) {
      const std::string id = std::to_string(10 + k);
      ops += R"(,{"op":"el","id":)" + id + R"(,"tag":"div","attrs":[["style",")" + style + R"("]]},)" +
             R"({"op":"ins","id":)" + id + R"(,"parent":3})";
    }
    std::string seen = text_of(f.ops(ops + "]"));
    EXPECT_LE(f.r->compose_layers().units.size(), 65'536u + 16);
    seen += text_of(f.r->frame_tick());
    const std::size_t at = seen.find(R"({"type":"violation","detail":")" + c.report);
    ASSERT_NE(at, std::string::npos) << seen.substr(0, 400);
    const std::string tail = c.layers == 20 ? " left out of a paint, past 65536\"}"
                                            : " gradient(s) of a paint drawn in their average colour, past 262144 stops\"}";
    EXPECT_NE(seen.find(tail, at), std::string::npos) << seen.substr(at, 200);
  }
}

// The limit as the renderer applies it to a built batch, and as the host
// side finds it in the text: a batch past it is refused unbuilt, with the
// same records. A list inside one operation (a canvas's commands) weighs as
// many operations as it has items, and the lists of one batch weigh together
// with its other operations.
TEST(OpsBatches, TheOperationsLimit) {
  const auto repeat = [](std::size_t n, const char* item) {
    std::string list;
    for (std::size_t i = 0; i < n; ++i) (list += i ? "," : "") += item;
    return list;
  };
  const auto canvas = [&](std::size_t n) {
    return R"({"op":"canvas","id":10,"cmds":[)" + repeat(n, R"(["c","fill"])") + "]}";
  };
  const std::string body = R"({"op":"el","id":3,"tag":"body","adopt":"body"})";
  struct Case {
    std::string ops;
    std::size_t weight;
  };
  const std::vector<Case> cases = {
      {"[" + repeat(kOpsLimit, "0") + "]", kOpsLimit},
      {"[" + repeat(kOpsLimit + 1, "0") + "]", kOpsLimit + 1},
      {"[" + canvas(kOpsLimit) + "]", kOpsLimit},
      {"[" + body + "," + canvas(kOpsLimit - 1) + "]", kOpsLimit},
      {"[" + body + "," + canvas(kOpsLimit) + "]", kOpsLimit + 1},
      // Many lists, each far below the limit, together at it and past it.
      {"[" + repeat(4, canvas(kOpsLimit / 4).c_str()) + "]", kOpsLimit},
      {"[" + repeat(4, canvas(kOpsLimit / 4).c_str()) + "," + body + "]", kOpsLimit + 1},
      {"[" + repeat(5, canvas(kOpsLimit / 4).c_str()) + "]", kOpsLimit / 4 * 5},
      // An empty list is one operation; only an operation's first list counts.
      {"[" + repeat(kOpsLimit, R"({"op":"canvas","id":10,"cmds":[]})") + "]", kOpsLimit},
      {"[" + repeat(kOpsLimit / 2, R"({"op":"canvas","id":10,"cmds":[0],"cmds":[0,0,0]})") + "]", kOpsLimit / 2},
  };
  for (const Case& c : cases) {
    const bool refused = c.weight > kOpsLimit;
    const std::string detail =
        R"({"type":"violation","detail":"ops limit: )" + std::to_string(c.weight) + R"( operations in one batch"})";
    Fixture f;
    f.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":10,"tag":"canvas"},)"
          R"({"op":"ins","id":10,"parent":3}])");
    const std::uint64_t applied = f.r->core().batch_sequence;
    const std::string out = text_of(f.ops(c.ops));
    EXPECT_EQ(out.find(detail) != std::string::npos, refused) << c.weight << " " << out.substr(0, 200);
    EXPECT_EQ(out.find("ops limit") != std::string::npos, refused) << c.weight;
    EXPECT_FALSE(f.r->document().stopped);
    EXPECT_EQ(f.r->core().batch_sequence, refused ? applied : applied + 1);

    helper::HostMessageRead read = helper::read_host_message(R"({"type":"ops","ops":)" + c.ops + "}");
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.refused_ops, refused ? c.weight : 0u);
    // Refused, nothing of the batch was built: the value is the bare type.
    EXPECT_EQ(read.value->as_object().size(), refused ? 1u : 2u);
    EXPECT_EQ(ops_batch_weight(*sandbox::json_parse(c.ops)), c.weight);
    if (!refused) {
      // Accepted, each command list is held as its text, no command built.
      std::size_t held = 0;
      for (const JsonValue& op : sandbox::json_object_get(*read.value, "ops")->as_array())
        if (const JsonValue* cmds = sandbox::json_object_get(op, "cmds")) held += cmds->if_kept_list()->size();
      EXPECT_LE(held, c.ops.size() + 17 * sandbox::json_object_get(*read.value, "ops")->as_array().size());
      EXPECT_EQ(ops_batch_weight(*sandbox::json_object_get(*read.value, "ops")), c.weight);
    }
    Fixture g;
    g.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":10,"tag":"canvas"},)"
          R"({"op":"ins","id":10,"parent":3}])");
    g.r->fields().refused_ops = read.refused_ops;
    EXPECT_EQ(text_of(g.r->handle_message(*read.value)), out);
    EXPECT_EQ(g.r->fields().refused_ops, 0u);
    EXPECT_EQ(g.r->core().batch_sequence, f.r->core().batch_sequence);
  }
}

TEST(OpsBatches, CompositorPropertyNames) {
  for (const char* yes : {"opacity", "Opacity", "TRANSFORM", "translate", "rotate", "scale"})
    EXPECT_TRUE(is_compositor_property(yes)) << yes;
  for (const char* no : {"opacity ", "color", "", "scales"}) EXPECT_FALSE(is_compositor_property(no)) << no;
}

TEST(OpsBatches, StyleChurnPromotesAndDemotes) {
  Fixture f;
  f.ops(kPage);
  const std::string style5 = R"({"op":"style","id":5,"name":"Opacity","value":"0.5"})";
  f.ops("[" + style5 + "," + style5 + "]");  // the same id twice counts once
  EXPECT_TRUE(f.r->core().promoted_nodes.empty());
  f.ops("[" + style5 + "]");
  f.ops("[" + style5 + "]");
  EXPECT_EQ(f.r->core().promoted_nodes, (std::set<std::int64_t>{5}));
  // The promotion rebuilt the layers: the node has one of its own.
  EXPECT_TRUE(f.r->core().layer_map.contains(5));

  // After more than 0.12 s and 5 batches the streak starts again.
  const std::string style8 = R"({"op":"style","id":8,"name":"transform","value":"none"})";
  f.ops("[" + style8 + "]");
  for (int i = 0; i < 5; ++i) f.ops("[]");
  f.clock += 200;
  f.ops("[" + style8 + "]");
  EXPECT_EQ(f.r->core().churn[8].streak, 1);

  // A batch touching 257 nodes demotes them.
  std::string many = "[";
  for (int id = 1; id <= 257; ++id)
    many += (id > 1 ? "," : "") + std::string(R"({"op":"style","id":)") + std::to_string(id) +
            R"(,"name":"scale","value":"2"})";
  f.ops(many + "]");
  EXPECT_TRUE(f.r->core().promoted_nodes.empty());
}

TEST(Layout, AutoHeight) {
  struct Case {
    bool auto_height;
    std::optional<float> content;
    double max;
    std::int32_t want;
  };
  const Case cases[] = {{true, 30, 600, 50},   {true, 1000, 600, 600}, {false, 1000, 600, 50},
                        {true, std::nullopt, 600, 50}, {true, 55.2f, 600, 56}, {true, 1e8f, 600, 600}};
  for (const Case& c : cases) EXPECT_EQ(widget_height_for(c.auto_height, c.content, c.max), c.want);
}

TEST(Layout, APageTallerThanTheMaximum) {
  Fixture f;
  std::string page = kPage;
  page.replace(page.find("height:40px"), 11, "height:10000px");
  EXPECT_EQ(text_of(f.ops(page)),
            R"({"type":"size","width":320,"height":10016,"innerWidth":320,"innerHeight":600,"dpr":2})"
            "\n");
  EXPECT_EQ(f.r->flush_state().height, 600);
}

TEST(Layout, AHeightMediaRuleLaysOutAgainAtMostFourRounds) {
  Fixture f;
  const std::uint64_t builds = f.r->core().stats.builds;
  f.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
        R"({"op":"css","id":4,"text":"div { height: 200px } @media (min-height: 100px) { div { height: 400px } }"},)"
        R"({"op":"ins","id":4,"parent":3},)"
        R"({"op":"el","id":5,"tag":"div"},{"op":"ins","id":5,"parent":3}])");
  // 50 -> 216 (the rule does not hold yet) -> 416 (it holds) -> 416.
  EXPECT_EQ(f.r->core().stats.builds, builds + 1);
  EXPECT_EQ(f.r->core().stats.rounds, 3);
  EXPECT_EQ(f.r->core().widget_height, 416);
}

// The body's overflow goes to the viewport while the root's is visible, so
// the box past the body makes the widget taller; a script that gives the
// root an overflow of its own gives the body its own back, and the body
// clips the box again.
TEST(Layout, TheBodysOverflowFollowsTheRootsThroughScriptWrites) {
  Fixture f;
  f.ops(R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},)"
        R"({"op":"attr","id":2,"name":"style","value":"margin:0;height:60px;overflow:hidden"},)"
        R"({"op":"el","id":4,"tag":"div","attrs":[["style","position:absolute;top:200px;width:10px;height:100px"]]},)"
        R"({"op":"ins","id":4,"parent":2}])");
  EXPECT_EQ(f.r->core().widget_height, 300);
  f.ops(R"([{"op":"attr","id":1,"name":"style","value":"overflow:hidden"}])");
  EXPECT_EQ(f.r->core().widget_height, 60);
  f.ops(R"([{"op":"attr","id":1,"name":"style","value":"color:red"}])");
  EXPECT_EQ(f.r->core().widget_height, 300);
}

TEST(Layout, FixedBoxesAreLaidOutAgainAtTheNewHeight) {
  Fixture f;
  f.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
        R"({"op":"el","id":4,"tag":"div","attrs":[["style","height:300px"]]},{"op":"ins","id":4,"parent":3},)"
        R"({"op":"el","id":5,"tag":"div","attrs":[["style","position:fixed;bottom:8px;left:0;width:10px;height:20px"]]},)"
        R"({"op":"ins","id":5,"parent":3}])");
  // 50 -> 316, then once more for the fixed box, which moved with the height.
  EXPECT_EQ(f.r->core().stats.rounds, 2);
  EXPECT_EQ(f.r->core().widget_height, 316);
  ASSERT_EQ(f.r->widget_document().document->fixed_item_bounds.size(), 1u);
  EXPECT_FLOAT_EQ(f.r->widget_document().document->fixed_item_bounds[0].y, 316 - 8 - 20);
}

TEST(FrameCycle, SlowFramesThrottleTheNextOnes) {
  Fixture f;
  auto full_frame = [&](double at_ms, double cost_ms) {
    f.clock = at_ms;
    f.cost = cost_ms;
    // An unchanged page is refilled without a layout: drop the document so
    // that every frame lays one out.
    document::container_release_document(f.r->widget_document());
    f.r->document().render_pending = true;
    f.r->frame_tick();
  };
  full_frame(0, 500);  // the first closed frame: nothing is measured during the first second
  EXPECT_EQ(f.r->core().next_allowed_frame_s, 0);
  full_frame(400, 500);
  EXPECT_EQ(f.r->core().next_allowed_frame_s, 0);
  full_frame(2000, 20);
  EXPECT_NEAR(f.r->core().next_allowed_frame_s, 2.02 + 0.06, 1e-9);
  full_frame(3000, 60);
  full_frame(3300, 60);
  EXPECT_NEAR(f.r->core().next_allowed_frame_s, 3.36 + 0.18, 1e-9);
  full_frame(3600, 100);  // three slow frames and 0.24 s within 2 s
  EXPECT_NEAR(f.r->core().next_allowed_frame_s, 3.7 + 1.9, 1e-9);
  // Each frame was measured once, though its layout ran in a nested measured update.
  EXPECT_EQ(f.r->core().timing_window.size(), 4u);
  EXPECT_EQ(f.r->core().throttle_count, 4);

  // Throttled: a tick only flushes, unless input came within 0.25 s.
  const std::int32_t layouts = f.r->fields().layout_count;
  full_frame(4000, 0);
  EXPECT_EQ(f.r->fields().layout_count, layouts);
  f.r->set_last_input_s(3.9);
  full_frame(4100, 0);
  EXPECT_EQ(f.r->fields().layout_count, layouts + 1);
}

TEST(FrameCycle, ADeferredBatchShowsInTheFrameStateAndLaysOutAtTheNextFrame) {
  Fixture f;
  f.r->document().render_pending = true;  // a frame is wanted: small batches wait for it
  f.r->refresh_flush_inputs();
  const std::int32_t layouts = f.r->fields().layout_count;
  f.ops(kPage);
  EXPECT_EQ(f.r->fields().layout_count, layouts);
  EXPECT_EQ(f.r->flush_state().frame_inputs.pending[0], 1u);
  const std::string out = text_of(f.r->frame_tick());
  EXPECT_NE(out.find(R"("height":56)"), std::string::npos) << out;
  EXPECT_EQ(f.r->flush_state().frame_inputs.pending[0], 0u);
}

TEST(Compose, TheStandInCompositionDrawsTheDocument) {
  Fixture f;
  f.ops(kPage);
  EXPECT_TRUE(f.r->fields().dirty[0]);
  const wire::PaintOutput paint = f.r->compose_layers();
  EXPECT_FALSE(f.r->fields().dirty[0]);
  EXPECT_TRUE(paint.delta_eligible);
  EXPECT_FALSE(paint.rects);
  ASSERT_EQ(paint.units.size(), 2u);
  EXPECT_EQ(paint.units[0].kind, 0);
  EXPECT_EQ(paint.units[0].colour, 0xFF0000FFu);
  EXPECT_TRUE(paint.units[0].flag_a);
  EXPECT_EQ(paint.units[0].rect_a, paint.units[0].rect_c);
  EXPECT_EQ(paint.units[1].kind, 4);
  EXPECT_EQ(paint.units[1].bytes, "Hi");
  EXPECT_NE(paint.units[1].value6, 0u);
}

// A page whose class, text and inline style all show in the paint.
const char* const kPatchPage =
    R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
    R"({"op":"el","id":4,"tag":"style"},{"op":"ins","id":4,"parent":3},)"
    R"({"op":"css","id":4,"text":".wide{width:200px}.blue{background-color:#0000ff}"},)"
    R"({"op":"el","id":5,"tag":"div","attrs":[["class","wide"],["style","background-color:#ff0000;height:40px"]]},)"
    R"({"op":"ins","id":5,"parent":3},{"op":"text","id":6,"data":"Hi"},{"op":"ins","id":6,"parent":5},)"
    R"({"op":"el","id":7,"tag":"p"},{"op":"ins","id":7,"parent":3},)"
    R"({"op":"text","id":8,"data":"a"},{"op":"ins","id":8,"parent":7},)"
    R"({"op":"text","id":9,"data":"b"},{"op":"ins","id":9,"parent":7}])";

// The units' drawn fields, one line each.
std::string painted(Renderer& r) {
  std::string out;
  auto add = [&](auto... v) { ((out += std::to_string(v) + ","), ...); };
  for (const wire::PaintUnit& u : r.compose_layers().units) {
    add(u.kind, u.flag_a, u.colour, u.value5, u.value6, u.scale, u.flag_b, u.flag_c, u.value23);
    for (std::uint32_t v : u.rect_a) add(v);
    for (std::uint32_t v : u.rects_b) add(v);
    for (std::uint32_t v : u.rect_c) add(v);
    for (std::uint32_t v : u.values) add(v);
    for (float v : u.transform) add(v);
    for (const auto& [a, b] : u.pairs) add(a, b);
    out += u.bytes + (u.style ? "|style" : "") + (u.run_list ? "|runs" : "") + "\n";
  }
  return out;
}

// The same batch applied by patches and by a renderer that builds the final
// page at once paints the same units.
TEST(DocumentPatches, ABatchOfTextClassAndStyleChangesPatchesAndPaintsAsAFullBuild) {
  const struct {
    const char* batch;
    bool patched;
  } cases[] = {
      {R"([{"op":"data","id":6,"data":"Hello there"}])", true},
      // Escaped text is no plain hole text: the layout document refuses it.
      {R"([{"op":"data","id":6,"data":"Hello <there> & more"}])", false},
      {R"([{"op":"attr","id":5,"name":"class","value":"blue"}])", true},
      {R"([{"op":"style","id":5,"name":"height","value":"90px"}])", true},
      {R"([{"op":"data","id":6,"data":"x"},{"op":"attr","id":5,"name":"class","value":"wide blue"},)"
       R"({"op":"style","id":5,"name":"background-color","value":"#00ff00"}])",
       true},
      // A paragraph of two text nodes has no single text hole.
      {R"([{"op":"data","id":8,"data":"changed"}])", false},
      {R"([{"op":"attr","id":5,"name":"class","value":"a\"b wide"}])", false},
      // A new attribute has no hole.
      {R"([{"op":"attr","id":5,"name":"title","value":"t"}])", false},
      // A style on an element written without one takes a hole of its own,
      // beside a change of a hole the page has.
      {R"([{"op":"style","id":7,"name":"border-left","value":"3px solid #00f"},)"
       R"({"op":"style","id":5,"name":"height","value":"50px"}])",
       true},
      // A custom property that only the element's own style reads.
      {R"([{"op":"style","id":5,"name":"--c","value":"#00ff00"},)"
       R"x({"op":"style","id":5,"name":"background-color","value":"var(--c, #000)"}])x",
       true},
      // A data- attribute no selector reads needs none.
      {R"([{"op":"attr","id":5,"name":"data-tip","value":"a \"b\" & <c>"},)"
       R"({"op":"style","id":5,"name":"height","value":"60px"}])",
       true},
  };
  for (const auto& c : cases) {
    Fixture patched;
    patched.ops(kPatchPage);
    const std::uint64_t builds = patched.r->core().stats.builds;
    const std::uint64_t patches = patched.r->core().stats.patches;
    const std::int32_t serial = patched.r->core().layout_serial;
    patched.ops(c.batch);
    EXPECT_EQ(patched.r->core().stats.patches - patches, c.patched ? 1u : 0u) << c.batch;
    EXPECT_EQ(patched.r->core().stats.builds - builds, 1u) << c.batch;
    EXPECT_GT(patched.r->core().layout_serial, serial) << c.batch;
    if (c.patched) {
      EXPECT_EQ(patched.r->core().stats.rounds, 1);
      EXPECT_EQ(patched.r->core().stats.build_ms, 0);
      EXPECT_TRUE(patched.r->core().changed_nodes.contains(5) || patched.r->core().changed_nodes.contains(6))
          << c.batch;
    }

    Fixture built;
    built.ops(kPatchPage);
    built.ops(c.batch);
    // A fresh renderer given the final page in one build.
    Fixture whole;
    std::string page = kPatchPage;
    page.pop_back();
    whole.ops(page + "," + std::string(c.batch).substr(1));
    EXPECT_EQ(painted(*patched.r), painted(*whole.r)) << c.batch;
    EXPECT_EQ(patched.r->core().widget_height, whole.r->core().widget_height) << c.batch;
  }
}

// A data- attribute that a selector tests, or that generated content may
// read, takes the page text; one that nothing reads is patched, and the page
// text written later (at the next change without a patch) still shows it.
TEST(DocumentPatches, DataAttributesTakeThePageTextWhereTheSheetsReadThem) {
  const std::string page =
      R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},{"op":"ins","id":4,"parent":3},)"
      R"({"op":"css","id":4,"text":"[data-on]{width:50px;height:30px;background-color:#00ff00}.g::before{content:attr(data-n)}"},)"
      R"({"op":"el","id":5,"tag":"div","attrs":[["style","height:20px;background-color:#ff0000"]]},{"op":"ins","id":5,"parent":3},)"
      R"({"op":"el","id":6,"tag":"p","attrs":[["class","g"]]},{"op":"ins","id":6,"parent":3},)"
      R"({"op":"text","id":7,"data":"x"},{"op":"ins","id":7,"parent":6}])";
  const struct {
    std::vector<std::string> batches;
    bool patched;  // the last batch
  } cases[] = {
      {{R"([{"op":"attr","id":5,"name":"data-on","value":""}])"}, false},
      {{R"([{"op":"attr","id":6,"name":"data-n","value":"seven"}])"}, false},
      {{R"([{"op":"attr","id":5,"name":"data-off","value":"1"}])"}, true},
      // After a patched one, a change the patches cannot take writes the page
      // text with both attributes.
      {{R"([{"op":"attr","id":5,"name":"data-off","value":"1"}])", R"([{"op":"attr","id":5,"name":"data-on","value":"1"}])"},
       false},
  };
  for (const auto& c : cases) {
    Fixture patched;
    patched.ops(page);
    std::string joined = page.substr(0, page.size() - 1);
    for (const std::string& b : c.batches) {
      const std::uint64_t patches = patched.r->core().stats.patches;
      patched.ops(b);
      if (&b == &c.batches.back()) {
        EXPECT_EQ(patched.r->core().stats.patches - patches, c.patched ? 1u : 0u) << b;
      }
      joined += "," + b.substr(1, b.size() - 2);
    }
    Fixture whole;
    whole.ops(joined + "]");
    EXPECT_EQ(painted(*patched.r), painted(*whole.r)) << c.batches.back();
    EXPECT_EQ(patched.r->core().widget_height, whole.r->core().widget_height) << c.batches.back();
  }
}

// An inline SVG drawn through the widget document: an attribute patch that
// keeps the layout repaints the circle where a fresh build draws it.
TEST(DocumentPatches, AnInlineSvgRepaintsAfterAPatchThatKeepsTheLayout) {
  const std::string svg =
      R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
      R"({"op":"el","id":10,"tag":"svg","ns":"svg","attrs":[["width","100"],["height","100"]]},)"
      R"({"op":"ins","id":10,"parent":3},)"
      R"({"op":"el","id":11,"tag":"circle","ns":"svg","attrs":[["cx","20"],["cy","50"],["r","10"],["fill","#ff0000"]]},)"
      R"({"op":"ins","id":11,"parent":10}])";
  const std::string move = R"([{"op":"attr","id":11,"name":"cx","value":"60"}])";
  // The path units' shape records, one line each.
  auto paths = [](Renderer& r) {
    std::string out;
    for (const wire::PaintUnit& u : r.compose_layers().units) {
      if (!u.style) continue;
      for (std::uint32_t v : u.style->values_a) out += std::to_string(v) + ",";
      for (const auto& [a, b] : u.style->pairs_a) out += std::to_string(a) + ":" + std::to_string(b) + ",";
      out += "\n";
    }
    return out;
  };
  Fixture patched;
  patched.ops(svg);
  const std::string before = paths(*patched.r);
  ASSERT_FALSE(before.empty());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(paths(*patched.r), before);
  const std::uint64_t patches = patched.r->core().stats.patches;
  patched.ops(move);
  EXPECT_EQ(patched.r->core().stats.patches, patches + 1);
  const std::string after = paths(*patched.r);
  EXPECT_NE(after, before);
  Fixture whole;
  whole.ops(svg.substr(0, svg.size() - 1) + "," + move.substr(1));
  EXPECT_EQ(after, paths(*whole.r));
}

// The element-to-holes index is built by the first batch that needs it and
// kept while the holes stay where they are.
TEST(DocumentPatches, TheHolesIndexIsBuiltOnceAndKeptWhileTheHolesStay) {
  Fixture f;
  f.ops(kPatchPage);
  auto doc = [&]() -> folia::Document& { return *f.r->widget_document().document; };
  EXPECT_FALSE(doc().holes_by_element_ready);
  f.ops(R"([{"op":"data","id":6,"data":"one"}])");
  ASSERT_TRUE(doc().holes_by_element_ready);
  // A mark in the index shows that the batches below do not build it again.
  doc().holes_by_element[999999] = {};
  f.ops(R"([{"op":"data","id":6,"data":"two words"},{"op":"attr","id":5,"name":"class","value":"blue"}])");
  f.ops(R"([{"op":"style","id":5,"name":"height","value":"30px"}])");
  EXPECT_EQ(f.r->core().stats.patches, 3u);
  EXPECT_TRUE(doc().holes_by_element.contains(999999));
  Fixture whole;
  std::string page = kPatchPage;
  page.pop_back();
  whole.ops(page + R"(,{"op":"data","id":6,"data":"two words"},{"op":"attr","id":5,"name":"class","value":"blue"},)"
                   R"({"op":"style","id":5,"name":"height","value":"30px"}])");
  EXPECT_EQ(painted(*f.r), painted(*whole.r));
  // A batch the holes cannot take gives the document new markup, and the
  // index is built again by the next patch batch.
  f.ops(R"([{"op":"el","id":10,"tag":"span"},{"op":"ins","id":10,"parent":3}])");
  EXPECT_FALSE(doc().holes_by_element_ready);
  f.ops(R"([{"op":"data","id":6,"data":"again"}])");
  EXPECT_TRUE(doc().holes_by_element_ready);
  EXPECT_FALSE(doc().holes_by_element.contains(999999));
}

TEST(DocumentPatches, ChangesThatMustRebuildTakeTheFullBuild) {
  Fixture f;
  f.ops(kPatchPage);
  const std::uint64_t patches = f.r->core().stats.patches;
  // A style sheet's text, and a structural change, are no holes.
  f.ops(R"([{"op":"css","id":4,"text":".wide{width:100px}"}])");
  f.ops(R"([{"op":"el","id":10,"tag":"span"},{"op":"ins","id":10,"parent":3}])");
  // A measured update that is not incremental (theme, safe area, frozen) rebuilds too.
  f.r->document().text_changes[6] = 5;
  f.r->measured_update(false);
  EXPECT_EQ(f.r->core().stats.patches, patches);
  f.ops(R"([{"op":"data","id":6,"data":"again"}])");
  EXPECT_EQ(f.r->core().stats.patches, patches + 1);
}

TEST(DocumentPatches, TheNodeMapFollowsTheLayoutDocument) {
  Fixture f;
  f.ops(kPatchPage);
  const document::WidgetDocument& wd = f.r->widget_document();
  for (std::int64_t id : {3, 5, 7}) EXPECT_TRUE(wd.node_map.contains(id)) << id;
  EXPECT_FALSE(wd.node_map.contains(6));  // a text node has no element of its own
  f.ops(R"([{"op":"el","id":10,"tag":"span"},{"op":"ins","id":10,"parent":3}])");
  EXPECT_TRUE(wd.node_map.contains(10));
  f.ops(R"([{"op":"rm","id":5}])");
  EXPECT_FALSE(wd.node_map.contains(5));
}

TEST(Cursor, TheCursorDocumentAnswersForTheHoveredNode) {
  Fixture f;
  f.ops(kPatchPage);
  f.ops(R"([{"op":"el","id":10,"tag":"button"},{"op":"ins","id":10,"parent":3},)"
        R"({"op":"style","id":5,"name":"cursor","value":"pointer"}])");
  helper::CursorDocument cd(7);
  EXPECT_EQ(f.r->evaluate_cursor(cd, 10, 0, 0), helper::CursorAnswer::Pointer);  // from the base sheet
  EXPECT_EQ(f.r->evaluate_cursor(cd, 5, 0, 0), helper::CursorAnswer::Pointer);
  for (std::int64_t target : {7, 3, 6, 99}) EXPECT_EQ(f.r->evaluate_cursor(cd, target, 0, 0), helper::CursorAnswer::Auto);
  // A patched inline style reaches the cursor document.
  f.ops(R"([{"op":"style","id":5,"name":"cursor","value":"default"}])");
  EXPECT_EQ(f.r->core().stats.patches, 1u);
  EXPECT_EQ(f.r->evaluate_cursor(cd, 5, 0, 0), helper::CursorAnswer::Auto);
  // A batch that waits for the next frame is laid out before the answer.
  f.r->document().render_pending = true;
  f.ops(R"([{"op":"style","id":5,"name":"cursor","value":"pointer"}])");
  EXPECT_EQ(f.r->evaluate_cursor(cd, 5, 0, 0), helper::CursorAnswer::Pointer);
  EXPECT_FALSE(f.r->document().render_pending);
}

TEST(Cursor, HoverRulesOfTheWidgetsStyleSheet) {
  Fixture f;
  f.ops(kPatchPage);
  f.ops(R"([{"op":"css","id":4,"text":"p:hover{cursor:pointer}"}])");
  helper::CursorDocument cd(7);
  EXPECT_EQ(f.r->evaluate_cursor(cd, 7, 0, 0), helper::CursorAnswer::Auto);
  EXPECT_EQ(f.r->evaluate_cursor(cd, 7, 7, 0), helper::CursorAnswer::Pointer);
}

}  // namespace
}  // namespace renderer

namespace renderer {
namespace {

using namespace test_support;

// A body with an img (node 7) and a canvas (node 8) that draws node SOURCE.
std::string canvas_page(int source) {
  return R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
         R"({"op":"el","id":7,"tag":"img","attrs":[["src","data:image/png;base64,AA,16x8"]]},)"
         R"({"op":"ins","id":7,"parent":3},)"
         R"({"op":"el","id":8,"tag":"canvas","attrs":[["width","20"],["height","20"]]},{"op":"ins","id":8,"parent":3},)"
         R"({"op":"canvas","id":8,"cmds":[["c","drawImage",{"n":)" +
         std::to_string(source) + R"(},1,2]]}])";
}

TEST(Canvases, ACanvasDrawsAnImgAndARemovedCanvasIsForgotten) {
  Fixture f;
  const shadow::ImageSourceState known = f.r->image_state("data:image/png;base64,AA,16x8");
  EXPECT_TRUE(known.known);
  EXPECT_NE(known.key, 0u);
  EXPECT_EQ(known.width, 16);
  EXPECT_EQ(known.height, 8);
  EXPECT_FALSE(f.r->image_state("data:image/png;base64,AA").known);

  // The canvas's last item batch holds the img's frame; drawing a missing node adds none.
  auto last_batch = [](Fixture& fixture) {
    const std::vector<std::string>& log = fixture.client.log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->rfind(document::testing::hex_bytes(std::string(1, static_cast<char>(wire::kItemBatch))), 0) == 0)
        return *it;
    return std::string();
  };
  Fixture missing;
  missing.ops(canvas_page(99));
  f.ops(canvas_page(7));
  ASSERT_FALSE(last_batch(f).empty());
  EXPECT_NE(last_batch(f), last_batch(missing));

  f.r->canvas_changed(8);
  EXPECT_TRUE(f.r->core().canvas_draw_counts.contains(8));
  f.ops(R"([{"op":"rm","id":8}])");
  EXPECT_FALSE(f.r->core().canvas_draw_counts.contains(8));
  EXPECT_FALSE(f.r->core().canvases_drawn.contains(8));
}

}  // namespace
}  // namespace renderer

namespace renderer {
namespace {

using namespace test_support;

// A light restyle of a table (a patch that keeps the layout) leaves every cell
// with its column's width, as a fresh build gives it.
TEST(DocumentPatches, TableCellsKeepTheirColumnWidthsAfterALightRestyle) {
  const std::string table =
      R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
      R"({"op":"el","id":10,"tag":"table","attrs":[["style","width:100px"]]},{"op":"ins","id":10,"parent":3},)"
      R"({"op":"el","id":11,"tag":"tr"},{"op":"ins","id":11,"parent":10},)"
      R"({"op":"el","id":12,"tag":"td","attrs":[["style","width:60px"]]},{"op":"ins","id":12,"parent":11},)"
      R"({"op":"text","id":13,"data":"x"},{"op":"ins","id":13,"parent":12},)"
      R"({"op":"el","id":14,"tag":"tr"},{"op":"ins","id":14,"parent":10},)"
      R"({"op":"el","id":15,"tag":"td"},{"op":"ins","id":15,"parent":14},)"
      R"({"op":"text","id":16,"data":"y"},{"op":"ins","id":16,"parent":15}])";
  const std::string restyle = R"([{"op":"style","id":10,"name":"background-color","value":"#123456"}])";
  auto cell_width = [](Renderer& r, std::int64_t node) {
    const document::WidgetDocument& wd = r.widget_document();
    const folia::Element& e = folia::document_element(*wd.document, wd.node_map.at(node));
    const folia::CssLength& w = e.computed.read().width;
    return std::to_string(w.is_keyword) + ":" + std::to_string(w.value);
  };
  Fixture patched;
  patched.ops(table);
  const std::uint64_t patches = patched.r->core().stats.patches;
  patched.ops(restyle);
  EXPECT_EQ(patched.r->core().stats.patches, patches + 1);
  Fixture whole;
  whole.ops(table.substr(0, table.size() - 1) + "," + restyle.substr(1));
  EXPECT_EQ(cell_width(*patched.r, 15), cell_width(*whole.r, 15));
  EXPECT_EQ(cell_width(*patched.r, 12), cell_width(*whole.r, 12));
  EXPECT_EQ(painted(*patched.r), painted(*whole.r));
}

}  // namespace
}  // namespace renderer
