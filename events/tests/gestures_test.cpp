// The gesture steps as a table of scripts: each a down, moves and an end at
// given times, with the decisions they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/gestures.h"

namespace events {
namespace {

struct Step {
  char what;  // 'd' down, 'm' move, 'u' up, 'c' cancel
  double t, x, y;
};

// Claims are listed as x, y, hold. decisions needs one entry per step, since the whole vectors are
// compared.
struct Script {
  const char* name;
  std::vector<Step> steps;
  bool mouse = false;
  std::int32_t button = 0;
  GestureClaims claims;
  bool rtl = false;
  // The decision of every step as "h<handOver>e<edge>w<widgetEvent>a<action>k<kind>", "-" for none.
  std::vector<std::string> decisions;
};

std::string text(const std::optional<GestureDecision>& d) {
  if (!d) return "-";
  return "h" + std::to_string(d->hand_over) + "e" + std::to_string(d->edge) + "w" + std::to_string(d->widget_event) +
         "a" + std::to_string(d->action) + "k" + std::to_string(d->kind);
}

// Feeds the steps to one GestureState and keeps a text for each, even when a step decides nothing.
// An up ends the gesture with 2; whatever is neither down, move nor up ends it with 3, which the
// scripts use for cancel.
std::vector<std::string> play(GestureState& g, const Script& s) {
  std::vector<std::string> got;
  for (const Step& step : s.steps) {
    switch (step.what) {
      case 'd':
        // The step functions take no pointer id, so the script itself marks the gesture as held by
        // pointer 1.
        g.gesture_pointer = 1;
        got.push_back(text(gesture_start(g, step.t, step.x, step.y, s.mouse, s.button, s.claims, s.rtl, 320)));
        break;
      case 'm': got.push_back(text(gesture_move(g, step.t, step.x, step.y, s.rtl, 320))); break;
      default: got.push_back(text(gesture_end(g, step.t, step.x, step.y, step.what == 'u' ? 2 : 3, s.rtl, 320)));
    }
  }
  return got;
}

TEST(Gestures, ScriptsDecideAsTheRulesSay) {
  const std::string press = "h0e0w2a4k0", tap = "h0e0w2a4k1";
  // The numbers sit on the limits. A release after 499 ms is a tap and after 500 ms a hold; a
  // touch at 19 starts on the edge and at 20 does not. A move of 6 and 8 is 10 px long and stays
  // within the slop, while 20 and 20 is a drag with equal parts and counts as vertical, kind 5
  // rather than 4. A drag from the edge is handed over even with x claimed, but from 20 the same
  // claim keeps it.
  const std::vector<Script> scripts = {
      {"tap", {{'d', 0, 100, 100}, {'u', 499, 100, 100}}, false, 0, {}, false, {press, tap}},
      {"hold at release", {{'d', 0, 100, 100}, {'u', 500, 100, 100}}, false, 0, {}, false, {press, "h1e0w2a0k3"}},
      {"claimed hold without a move", {{'d', 0, 100, 100}, {'u', 600, 100, 100}}, false, 0, {false, false, true}, false,
       {press, "h0e0w1a4k3"}},
      {"claimed hold on the first move", {{'d', 0, 100, 100}, {'m', 600, 100, 100}, {'u', 700, 100, 100}}, false, 0,
       {false, false, true}, false, {press, "h0e0w1a4k3", "h0e0w2a4k3"}},
      {"claimed hold dragged up", {{'d', 0, 100, 100}, {'m', 600, 100, 100}, {'m', 650, 100, 70}}, false, 0,
       {false, false, true}, false, {press, "h0e0w1a4k3", "h1e0w2a2k5"}},
      {"claimed hold dragged sideways stays", {{'d', 0, 100, 100}, {'m', 600, 100, 100}, {'m', 650, 130, 100}}, false,
       0, {false, false, true}, false, {press, "h0e0w1a4k3", "h0e0w2a4k3"}},
      {"edge drag goes back", {{'d', 0, 19, 100}, {'m', 10, 60, 100}}, false, 0, {true, false, false}, false,
       {"h0e1w2a4k0", "h1e1w2a3k4"}},
      {"off the edge it swipes", {{'d', 0, 20, 100}, {'m', 10, 60, 100}}, false, 0, {}, false,
       {press, "h1e0w2a1k4"}},
      {"claimed x keeps the drag", {{'d', 0, 20, 100}, {'m', 10, 60, 100}}, false, 0, {true, false, false}, false,
       {press, "h0e0w2a4k4"}},
      {"right to left edge", {{'d', 0, 315, 100}, {'m', 10, 280, 100}}, false, 0, {}, true,
       {"h0e1w2a4k0", "h1e1w2a3k4"}},
      {"a tie is vertical", {{'d', 0, 100, 100}, {'m', 10, 120, 120}}, false, 0, {}, false, {press, "h1e0w2a2k5"}},
      {"within the slop nothing changes", {{'d', 0, 100, 100}, {'m', 10, 106, 108}}, false, 0, {}, false,
       {press, press}},
      {"mouse never holds and keeps drags", {{'d', 0, 5, 100}, {'m', 900, 5, 150}, {'u', 950, 5, 150}}, true, 0, {},
       false, {"h0e0w2a4k0", "h0e0w2a4k5", "h0e0w2a4k5"}},
      {"secondary click goes to the client", {{'d', 0, 100, 100}}, true, 2, {}, false, {"h1e0w2a0k6"}},
      {"secondary click claimed by a hold", {{'d', 0, 100, 100}}, true, 2, {false, false, true}, false,
       {"h0e0w1a4k6"}},
      {"a slide at the up follows the drag rules without keeping them",
       {{'d', 0, 100, 100}, {'u', 10, 100, 130}}, false, 0, {}, false, {press, "h1e0w2a2k5"}},
      {"a cancel ends the gesture", {{'d', 0, 100, 100}, {'c', 10, 100, 100}, {'m', 20, 150, 100}}, false, 0, {}, false,
       {press, "-", "-"}},
  };
  for (const Script& s : scripts) {
    // A fresh state for each script, so a tap in one can't count as the first half of a double tap
    // in the next.
    GestureState g;
    EXPECT_EQ(play(g, s), s.decisions) << s.name;
  }
}

TEST(Gestures, DoubleTapNeedsTimeAndDistanceAndAThirdStartsAfresh) {
  GestureState g;
  // Each tap lasts 50 ms, so the gap to the next runs from t + 50. The third comes 100 ms after
  // the second's up at the same spot and is still a single tap, because a double tap does not
  // start another. The fifth is 99 ms after the fourth's up but too far away.
  const auto tap = [&](double t, double x) {
    gesture_start(g, t, x, 100, false, 0, {}, false, 320);
    return gesture_end(g, t + 50, x, 100, 2, false, 320)->kind;
  };
  EXPECT_EQ(tap(0, 100), kTap);
  EXPECT_EQ(tap(350, 140), kDoubleTap);  // 300 ms after the up, 40 px away
  EXPECT_EQ(tap(500, 140), kTap);
  EXPECT_EQ(tap(851, 140), kTap);  // 301 ms
  EXPECT_EQ(tap(1000, 181), kTap);  // 41 px
}

TEST(Gestures, ClaimRecordKeepsItsKeyOrder) {
  EXPECT_EQ(sandbox::json_to_string(gesture_claim_record({true, false, true})),
            R"({"type":"gesture","wants":false,"x":true,"y":false,"hold":true})");
  // Bit 0 claims x and bit 16 claims the hold; the shift binds tighter than the or.
  const GestureClaims c = gesture_claims_from_policy(1u | 1u << 16);
  EXPECT_TRUE(c.x && c.hold && !c.y);
}

}  // namespace
}  // namespace events
