/*
 * Checks the animation listing, the composed layer transforms, and the bookkeeping that follows
 * canvases and picks elements for promotion. The animation and transform tests put a
 * FakeAnimations behind p.services.reader and read back records or a flattened matrix. The
 * bookkeeping tests pass the same sets, counts and signature through a series of batches, so the
 * order of those calls is part of what they check. A signature that drops to 0 marks a batch that
 * promoted something; otherwise the value passed in survives.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "shadow/queries/bookkeeping.h"
#include "shadow/queries/layer_transform.h"
#include "shadow/queries/testing/query_fixture.h"

namespace shadow::queries::testing {
namespace {

// An element 10 with a child 11 and a grandchild 12.
const char* const kTree =
    R"([{"op":"el","id":2,"adopt":"body"},{"op":"el","id":10,"tag":"div"},{"op":"ins","id":10,"parent":2},)"
    R"({"op":"el","id":11,"tag":"div"},{"op":"ins","id":11,"parent":10},)"
    R"({"op":"el","id":12,"tag":"div"},{"op":"ins","id":12,"parent":11}])";

// Timing is given in seconds and listed in milliseconds: the start of 1.5 becomes origin 1500, the
// duration 0.3 becomes 300.
FakeAnimations::Transition opacity_transition() {
  FakeAnimations::Transition t;
  t.property = "opacity";
  t.easing = "linear";
  t.timing.duration = 0.3;
  t.timing.delay = 0.1;
  t.timing.start_time = 1.5;
  return t;
}

// start_shift is taken off the elapsed time: at a clock of 2000 ms, 2000 - 1000 - 250 gives a
// currentTime of 750. Infinite iterations are listed as null, since JSON has no infinity.
FakeAnimations::Animation animation(const char* name, double iterations) {
  FakeAnimations::Animation a;
  a.name = name;
  a.direction = "alternate";
  a.fill = "both";
  a.easing = "ease-in";
  a.timing.duration = 2;
  a.timing.delay = 0.5;
  a.timing.iterations = iterations;
  a.timing.start_time = 1;
  a.timing.start_shift = 0.25;
  return a;
}

TEST(AnimationListing, TransitionsComeBeforeAnimationsWithTheirTiming) {
  LaidOutPage p(kTree);
  FakeAnimations anims;
  anims.keyframes = {"spin", "fade"};
  anims.transition_list[10] = {opacity_transition()};
  anims.animation_list[10] = {animation("gone", 1), animation("spin", std::numeric_limits<double>::infinity()),
                              animation("fade", 3)};
  p.services.reader = &anims;
  // The clock is in milliseconds, unlike the timings. The transition that started at 1.5 s is thus
  // 500 ms in, its delay not taken off.
  p.services.clock_ms = 2000;
  EXPECT_EQ(p.answer(R"({"q":"anims","id":10})"),
            R"({"list":[{"kind":"transition","id":10,"name":"opacity","index":0,"origin":1500,"currentTime":500,)"
            R"("playbackRate":1,"paused":false,"duration":300,"delay":100,"iterations":1,"direction":"normal",)"
            R"("fill":"backwards","easing":"linear"},)"
            // "gone" has no keyframes: skipped, and "spin" keeps its position 1.
            R"({"kind":"animation","id":10,"name":"spin","index":1,"origin":1000,"currentTime":750,)"
            R"("playbackRate":1,"paused":false,"duration":2000,"delay":500,"direction":"alternate","fill":"both",)"
            R"("easing":"ease-in","iterations":null},)"
            R"({"kind":"animation","id":10,"name":"fade","index":2,"origin":1000,"currentTime":750,)"
            R"("playbackRate":1,"paused":false,"duration":2000,"delay":500,"direction":"alternate","fill":"both",)"
            R"("easing":"ease-in","iterations":3}]})");
}

TEST(AnimationListing, ScriptControlsHoldScaleAndCancel) {
  LaidOutPage p(kTree);
  FakeAnimations anims;
  anims.keyframes = {"spin"};
  anims.transition_list[10] = {opacity_transition()};
  FakeAnimations::Transition width = opacity_transition();
  width.property = "width";
  anims.transition_list[11] = {width};
  anims.animation_list[11] = {animation("spin", 1)};
  FakeAnimations::Animation paused = animation("spin", 1);
  paused.timing.paused = true;
  paused.timing.paused_at = 1.75;
  anims.animation_list[12] = {paused, animation("spin", 2)};
  // Controls are keyed by element id and "kind:name". This one holds the transition at 0.5 s; the
  // clock alone would also give 2000 - 1500 = 500, so the paused flag is what shows the hold. The
  // next cancels a transition, and the last moves the start of "spin" to 1 s and doubles its rate.
  anims.controls[{10, "transition:opacity"}] = AnimationControl{std::nullopt, 0.5, 1, false};
  anims.controls[{11, "transition:width"}] = AnimationControl{std::nullopt, std::nullopt, 1, true};
  anims.controls[{11, "animation:spin"}] = AnimationControl{1.0, std::nullopt, 2, false};
  p.services.reader = &anims;
  p.services.clock_ms = 2000;
  // Values come back as JSON text, so strings keep their quotes, as in the comparison with
  // 11"animation" below.
  auto field = [](const sandbox::JsonValue& record, const char* key) {
    return sandbox::json_to_string(*sandbox::json_object_get(record, key));
  };
  const sandbox::JsonValue list = *sandbox::json_object_get(p.ask(R"({"q":"anims","id":10,"subtree":true})"), "list");
  // The four are the transition of 10, the animation of 11 and the two of 12. The check has to
  // stop the test on a mismatch because the entries are indexed next.
  ASSERT_EQ(list.as_array().size(), 4u);
  const auto& held = list.as_array()[0];
  EXPECT_EQ(field(held, "currentTime"), "500");
  EXPECT_EQ(field(held, "paused"), "true");
  // The cancelled transition of 11 is gone; its animation runs at twice the rate.
  const auto& scaled = list.as_array()[1];
  EXPECT_EQ(field(scaled, "id") + field(scaled, "kind"), R"(11"animation")");
  // (2000 - 1000) * 2 = 2000: the controlled start replaces the original one, and the shift of
  // 0.25 s is not taken off.
  EXPECT_EQ(field(scaled, "currentTime"), "2000");
  EXPECT_EQ(field(scaled, "playbackRate"), "2");
  EXPECT_EQ(field(scaled, "paused"), "false");
  // A paused animation counts to its pause.
  const auto& stopped = list.as_array()[2];
  EXPECT_EQ(field(stopped, "id"), "12");
  // 1.75 - 1 - 0.25 = 0.5 s: the pause time replaces the clock, and the shift still applies.
  EXPECT_EQ(field(stopped, "currentTime"), "500");
  EXPECT_EQ(field(stopped, "paused"), "true");
  EXPECT_EQ(field(list.as_array()[3], "index"), "1");

  // Only the element itself without "subtree"; nothing without "id".
  const sandbox::JsonValue own = *sandbox::json_object_get(p.ask(R"({"q":"anims","id":10,"subtree":1})"), "list");
  // The number 1 is not true, so the descendants are left out.
  EXPECT_EQ(own.as_array().size(), 1u);
  EXPECT_EQ(p.answer(R"({"q":"anims","subtree":true})"), R"({"list":[]})");
  // Without any keyframes rule no animation is listed.
  anims.keyframes.clear();
  const sandbox::JsonValue bare = *sandbox::json_object_get(p.ask(R"({"q":"anims","id":10,"subtree":true})"), "list");
  // The transition of 10 needs no keyframes and stays; that of 11 is still cancelled.
  EXPECT_EQ(bare.as_array().size(), 1u);
  p.services.reader = &no_animations();
  EXPECT_EQ(p.answer(R"({"q":"anims","id":10,"subtree":true})"), R"({"list":[]})");
}

// Flattens a record to its six matrix entries, the reserved field and the opacity. An invalid
// record prints as "layer 0" whatever its other fields hold.
std::string layer_text(const LayerTransform& t) {
  if (!t.valid) return "layer 0";
  std::string out = "layer 1";
  for (float v : {t.a, t.b, t.c, t.d, t.e, t.f}) out += " " + sandbox::json_write_number(v);
  return out + " " + std::to_string(t.reserved) + " " + sandbox::json_write_number(t.opacity);
}

TEST(LayerTransform, ComposesTheTransformPropertiesAboutTheOrigin) {
  LaidOutPage p(kTree);
  FakeServices& s = p.services;
  const ShadowDocument& doc = p.script.document;
  // Initial values: the identity, opacity 1.
  EXPECT_EQ(layer_text(layer_transform(doc, s, 11, {0, 0, 10, 10, nullptr})), "layer 1 1 0 0 1 0 0 0 1");
  EXPECT_EQ(layer_text(layer_transform(doc, s, 999, {0, 0, 10, 10, nullptr})), "layer 0");
  EXPECT_EQ(p.ops(R"([{"op":"style","id":10,"name":"translate","value":"10px 5px"},{"op":"style","id":10,"name":"scale","value":"2"}])"), "");
  // The origin is the box centre (70, 55). x becomes 2 * (x - 70) + 70 + 10 = 2x - 60, and y
  // becomes 2 * (y - 55) + 55 + 5 = 2y - 50, so the translation is not scaled.
  EXPECT_EQ(layer_text(layer_transform(doc, s, 10, {20, 30, 100, 50, nullptr})), "layer 1 2 0 0 2 -60 -50 0 1");

  // A quarter turn about the centre (60, 45) of a 100 x 50 box at (10, 20).
  const std::map<std::string, std::string> rotate{{"rotate", "90deg"}};
  const LayerTransform r = layer_transform(doc, s, 11, {10, 20, 100, 50, &rotate});
  ASSERT_EQ(r.valid, 1);
  // The entries go by column: a and b weigh x, c and d weigh y. Corner (10, 20) lies (-50, -25)
  // from the centre, turns to (25, -50), and so lands on (85, -5).
  auto map = [&](float x, float y) { return std::pair{r.a * x + r.c * y + r.e, r.b * x + r.d * y + r.f}; };
  for (auto [from, to] : {std::pair{std::pair{60.0f, 45.0f}, std::pair{60.0f, 45.0f}},
                          {{10.0f, 20.0f}, {85.0f, -5.0f}}, {{110.0f, 70.0f}, {35.0f, 95.0f}}}) {
    // A quarter turn in radians has no exact floating point form, hence the tolerance.
    EXPECT_NEAR(map(from.first, from.second).first, to.first, 1e-4);
    EXPECT_NEAR(map(from.first, from.second).second, to.second, 1e-4);
  }

  // The inline declaration wins over the layer's value, which wins over the animation's.
  FakeAnimations anims;
  anims.values[11] = {{"transform", "scale(5)"}, {"opacity", "0.5"}};
  s.reader = &anims;
  const std::map<std::string, std::string> layer{{"transform", "scale(3)"}};
  // Precedence is settled per property: the layer supplies the transform, while the opacity it
  // lacks still comes from the animation. The empty box puts the origin at (0, 0), which keeps the
  // last two matrix entries at 0.
  EXPECT_EQ(layer_text(layer_transform(doc, s, 11, {0, 0, 0, 0, &layer})), "layer 1 3 0 0 3 0 0 0 0.5");
  EXPECT_EQ(layer_text(layer_transform(doc, s, 11, {0, 0, 0, 0, nullptr})), "layer 1 5 0 0 5 0 0 0 0.5");
  // The value ends in a parenthesis followed by a quote, which would close a plain raw string;
  // hence the j delimiter.
  EXPECT_EQ(p.ops(R"j([{"op":"style","id":11,"name":"transform","value":"scale(2)"}])j"), "");
  EXPECT_EQ(layer_text(layer_transform(doc, s, 11, {0, 0, 0, 0, &layer})), "layer 1 2 0 0 2 0 0 0 0.5");

  // Opacity is clamped; any text that does not parse makes the record invalid.
  for (auto [name, value, answer] :
       {std::tuple{"opacity", "150%", "layer 1 1 0 0 1 0 0 0 1"}, {"opacity", "x", "layer 0"},
        {"transform", "spin(1)", "layer 0"}, {"rotate", "90", "layer 0"}, {"transform-origin", "left top", "layer 1 1 0 0 1 0 0 0 1"}, {"transform-origin", "nowhere", "layer 0"}}) {
    const std::map<std::string, std::string> props{{name, value}};
    // Element 12 has no inline or animated values, so the layer's property decides alone. "90"
    // fails for want of a unit. An origin without a transform leaves the identity, yet it must
    // still parse.
    const LayerTransform t = layer_transform(doc, s, 12, {0, 0, 10, 10, &props});
    EXPECT_EQ(layer_text(t), answer) << name << ": " << value;
  }
}

TEST(Bookkeeping, TheCanvasListFollowsTheDocumentsCanvases) {
  LaidOutPage p(kTree);
  // A leftover entry for a canvas the document does not have; the sync must drop it.
  std::vector<document::CanvasEntry> list{{9, 1, 1}};
  sync_container_canvases(p.script.document, list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(p.ops(R"([{"op":"el","id":31,"tag":"canvas","attrs":[["width","5"],["height","6"]]},{"op":"canvas","id":31},)"
        R"({"op":"el","id":30,"tag":"canvas"},{"op":"canvas","id":30}])"), "");
  sync_container_canvases(p.script.document, list);
  ASSERT_EQ(list.size(), 2u);
  // The list is ordered by id, although 31 was created first. Canvas 30 has no size attributes and
  // gets the HTML defaults of 300 x 150.
  EXPECT_EQ(list[0].canvas, 30);
  EXPECT_EQ(list[0].width, 300);
  EXPECT_EQ(list[0].height, 150);
  EXPECT_EQ(list[1].canvas, 31);
  EXPECT_EQ(list[1].width, 5);
  EXPECT_EQ(list[1].height, 6);
}

// Carries the state that must outlive a single batch. The signature starts at 1 so that a reset to
// 0 can be told from no change.
struct Churn {
  SvgChurn churn;
  std::set<std::int64_t> promoted;
  std::uint64_t signature = 1;
  std::string batch(const ShadowDocument& doc, const std::string& ops) {
    // The operations are parsed and counted but not applied, so doc stays the same from batch to
    // batch.
    track_svg_churn(churn, promoted, signature, doc, *sandbox::json_parse(ops));
    std::string out = "promoted";
    for (std::int64_t id : promoted) out += " " + std::to_string(id);
    return out + " signature " + std::to_string(signature);
  }
};

// An svg 80 holding an svg 90 holding a circle 91, and a div 10.
const char* const kSvgs =
    R"([{"op":"el","id":2,"adopt":"body"},{"op":"el","id":80,"tag":"svg","ns":"svg"},{"op":"ins","id":80,"parent":2},)"
    R"({"op":"el","id":90,"tag":"svg","ns":"svg"},{"op":"ins","id":90,"parent":80},)"
    R"({"op":"el","id":91,"tag":"circle","ns":"svg"},{"op":"ins","id":91,"parent":90},)"
    R"({"op":"el","id":70,"tag":"svg","ns":"svg"},{"op":"el","id":10,"tag":"div"},{"op":"ins","id":10,"parent":2}])";

TEST(Bookkeeping, SvgRootsChangedInThreeConsecutiveBatchesArePromoted) {
  LaidOutPage p(kSvgs);
  const ShadowDocument& doc = p.script.document;
  Churn c;
  const std::string deep = R"([{"op":"attr","id":91,"name":"r","value":"1"}])";
  EXPECT_EQ(c.batch(doc, deep), "promoted signature 1");
  EXPECT_EQ(c.batch(doc, deep), "promoted signature 1");
  using Counts = std::map<std::int64_t, std::uint32_t>;
  // The circle sits in svg 90 inside svg 80, and the outer one gets the count.
  EXPECT_EQ(Counts(c.churn.counts.begin(), c.churn.counts.end()), (Counts{{80, 2}}));
  EXPECT_EQ(c.batch(doc, deep), "promoted 80 signature 0");
  // Promoted again: nothing grows, the signature is left alone.
  c.signature = 5;
  EXPECT_EQ(c.batch(doc, deep), "promoted 80 signature 5");

  // An insertion counts for its parent's root; a batch between restarts the count.
  Churn d;
  // Div 10 still hangs under the body in doc, so the count for 70 comes from the named parent and
  // not from the inserted node. The second operation adds nothing, as the body has no svg above
  // it.
  const std::string insert = R"([{"op":"ins","id":10,"parent":70},{"op":"ins","id":70,"parent":2}])";
  d.batch(doc, insert);
  d.batch(doc, insert);
  EXPECT_EQ(d.batch(doc, R"([{"op":"attr","id":10,"name":"title","value":"a"},{"op":"x","id":3000000000}])"),
            "promoted signature 1");
  // A batch that does not touch 70 drops its count of 2, so three more insert batches are needed
  // before it is promoted.
  EXPECT_TRUE(d.churn.counts.empty());
  d.batch(doc, insert);
  d.batch(doc, insert);
  EXPECT_EQ(d.batch(doc, insert), "promoted 70 signature 0");
  // Operations that are not an array clear the counts too, but a promotion stays.
  EXPECT_EQ(d.batch(doc, "{}"), "promoted 70 signature 0");
  EXPECT_TRUE(d.churn.counts.empty());

  // At 256 promoted roots no further one is added.
  Churn full;
  for (std::int64_t id = 1000; id < 1256; ++id) full.promoted.insert(id);
  for (int i = 0; i < 3; ++i) full.batch(doc, deep);
  EXPECT_EQ(full.promoted.size(), 256u);
  EXPECT_FALSE(full.promoted.contains(80));
  EXPECT_EQ(full.signature, 1u);
  full.promoted.erase(1000);
  // One batch is enough once a place is free: the three refused ones still count towards the run.
  full.batch(doc, deep);
  EXPECT_TRUE(full.promoted.contains(80));
}

// A parent given three or more distinct children in one batch is promoted.
TEST(Bookkeeping, AParentGivenThreeChildrenInOneBatchIsPromoted) {
  LaidOutPage p(kSvgs);
  ASSERT_EQ(p.ops(R"([{"op":"el","id":11,"tag":"b"},{"op":"el","id":12,"tag":"b"},{"op":"el","id":13,"tag":"b"},)"
                  R"({"op":"el","id":20,"tag":"div"},{"op":"ins","id":20,"parent":2}])"),
            "");
  // The batch is applied, then counted.
  auto run = [&](std::set<std::uint64_t>& promoted, const std::string& ops) {
    EXPECT_EQ(p.ops(ops), "");
    // Starts at 1 in each run, so a 0 in the text means that this very batch promoted a parent.
    std::uint64_t signature = 1;
    track_insertions(promoted, signature, p.script.document, *sandbox::json_parse(ops));
    std::string out = "promoted";
    for (std::uint64_t id : promoted) out += " " + std::to_string(id);
    return out + " signature " + std::to_string(signature);
  };
  std::set<std::uint64_t> promoted;
  // Two children; one child three times; three that are moved on in the
  // same batch; three under a parent that is no node: nothing.
  EXPECT_EQ(run(promoted, R"([{"op":"ins","id":11,"parent":10},{"op":"ins","id":12,"parent":10}])"),
            "promoted signature 1");
  // Children are counted by distinct id within the batch. Node 12, placed under 10 by the run
  // before, does not count here.
  EXPECT_EQ(run(promoted, R"([{"op":"ins","id":11,"parent":10},{"op":"ins","id":11,"parent":10},)"
                          R"({"op":"ins","id":11,"parent":10}])"),
            "promoted signature 1");
  // 13 ends up under 20, which leaves two children for 10. That is why the batch must be applied
  // before it is counted.
  EXPECT_EQ(run(promoted, R"([{"op":"ins","id":11,"parent":10},{"op":"ins","id":12,"parent":10},)"
                          R"({"op":"ins","id":13,"parent":10},{"op":"ins","id":13,"parent":20}])"),
            "promoted signature 1");
  EXPECT_EQ(run(promoted, R"([{"op":"ins","id":11,"parent":77},{"op":"ins","id":12,"parent":77},)"
                          R"({"op":"ins","id":13,"parent":77}])"),
            "promoted signature 1");
  // Three under one parent, with other operations between them.
  const std::string three = R"([{"op":"ins","id":11,"parent":20},{"op":"attr","id":20,"name":"title","value":"a"},)"
                            R"({"op":"ins","id":12,"parent":20},{"op":"ins","id":13,"parent":20}])";
  EXPECT_EQ(run(promoted, three), "promoted 20 signature 0");
  EXPECT_EQ(run(promoted, three), "promoted 20 signature 1") << "promoted already";
  // At 256 promoted parents no further one is added.
  std::set<std::uint64_t> full;
  for (std::uint64_t id = 1000; id < 1256; ++id) full.insert(id);
  run(full, three);
  EXPECT_FALSE(full.contains(20));
  full.erase(1000);
  run(full, three);
  EXPECT_TRUE(full.contains(20));
}

// A batch over a deep chain under one svg: each node is walked once, and an
// operation whose walk meets a node walked before takes that node's answer
// (the outermost svg above it, or none).
TEST(Bookkeeping, DeepChainsCountForTheirOutermostSvg) {
  std::string ops = R"([{"op":"el","id":2,"adopt":"body"},{"op":"el","id":5,"tag":"div"},{"op":"ins","id":5,"parent":2},)"
                    R"({"op":"el","id":100,"tag":"svg","ns":"svg"},{"op":"ins","id":100,"parent":5})";
  // Builds a chain of 1000 nodes, each the child of the one before, with a nested svg at 700 that
  // must not take the count from 100.
  for (int i = 101; i <= 1100; ++i) {
    ops += R"(,{"op":"el","id":)" + std::to_string(i) + R"(,"tag":")" + (i == 700 ? "svg" : "g") +
           R"(","ns":"svg"},{"op":"ins","id":)" + std::to_string(i) + R"(,"parent":)" + std::to_string(i - 1) + "}";
  }
  LaidOutPage p(ops + "]");
  const ShadowDocument& doc = p.script.document;
  using Counts = std::map<std::int64_t, std::uint32_t>;
  Churn c;
  // Three of the operations lead to svg 100, yet its count is 1: a root counts once per batch.
  // Node 9 does not exist, so its insertion counts through parent 750.
  c.batch(doc, R"([{"op":"attr","id":600,"name":"x","value":"1"},{"op":"attr","id":1100,"name":"x","value":"1"},)"
               R"({"op":"ins","id":9,"parent":750},{"op":"attr","id":5,"name":"x","value":"1"}])");
  EXPECT_EQ(Counts(c.churn.counts.begin(), c.churn.counts.end()), (Counts{{100, 1}}));
  // The div above the svg counts for nothing, whether walked first or not.
  c.batch(doc, R"([{"op":"attr","id":5,"name":"x","value":"1"},{"op":"attr","id":2,"name":"x","value":"1"}])");
  EXPECT_TRUE(c.churn.counts.empty());
  // Div 5 is walked first and has no svg. The walk from 700 passes 100 before it reaches 5, and
  // must keep 100 as its answer.
  c.batch(doc, R"([{"op":"attr","id":5,"name":"x","value":"1"},{"op":"attr","id":700,"name":"x","value":"1"}])");
  EXPECT_EQ(Counts(c.churn.counts.begin(), c.churn.counts.end()), (Counts{{100, 1}}));
}

}  // namespace
}  // namespace shadow::queries::testing
