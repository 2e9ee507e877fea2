#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animations/base_values.h"
#include "animations/declarations.h"
#include "animations/store.h"
#include "animations/transitions.h"

namespace animations {
namespace {

// One node's passes: its declarations are read and stepped as the style pass does.
struct Node {
  AnimationStore store;
  std::int64_t id = 1;

  void pass(const ValueMap& declarations, double now) {
    std::vector<CssTransitionDecl> declared = read_transition_declarations(declarations, store.caches->timing);
    transition_step(store, id, declarations, declared, now);
  }
  const CssTransition* transition(const std::string& property) {
    auto node = store.transitions.find(id);
    if (node == store.transitions.end()) return nullptr;
    auto found = node->second.find(property);
    return found == node->second.end() ? nullptr : &found->second;
  }
};

TEST(TransitionStep, FirstSightRecordsAndInitialValuesStart) {
  Node n;
  n.pass({{"width", "10px"}, {"color", "red"}, {"animation", "x 1s"}, {"transition", "all 1s"}}, 0);
  EXPECT_TRUE(n.store.transitions.empty());
  EXPECT_EQ(n.store.previous_values[1], (ValueMap{{"color", "red"}, {"width", "10px"}}));

  // Newly declared on a known node: opacity starts from its initial value,
  // height has none and is only recorded.
  n.pass({{"width", "10px"}, {"color", "red"}, {"opacity", "0.5"}, {"height", "3px"}, {"transition", "all 1s"}}, 1);
  ASSERT_TRUE(n.transition("opacity"));
  EXPECT_EQ(n.transition("opacity")->from, "1");
  EXPECT_EQ(n.transition("opacity")->transition_property, "all");
  EXPECT_FALSE(n.transition("height"));
  EXPECT_EQ(n.store.previous_values[1].at("height"), "3px");

  // A node known with nothing tracked is still known.
  Node empty;
  empty.pass({{"transition", "opacity 1s"}}, 0);
  ASSERT_TRUE(empty.store.previous_values.contains(1));
  empty.pass({{"opacity", "0"}, {"transition", "opacity 1s"}}, 1);
  ASSERT_TRUE(empty.transition("opacity"));
  EXPECT_EQ(empty.transition("opacity")->to, "0");
}

TEST(TransitionStep, RetargetsFromTheShownValueOrTheOldStart) {
  Node n;
  ValueMap d{{"opacity", "0"}, {"transition", "opacity 1s linear 0.5s"}};
  n.pass(d, 0);
  d["opacity"] = "1";
  n.pass(d, 1);
  // During the old one's delay: from its start value.
  d["opacity"] = "0.2";
  n.pass(d, 1.25);
  EXPECT_EQ(n.transition("opacity")->from, "0");
  EXPECT_EQ(n.transition("opacity")->start_time, 1.25);
  // Halfway (after the 0.5 s delay): from the interpolated value.
  d["opacity"] = "0.9";
  n.pass(d, 2.25);
  EXPECT_EQ(n.transition("opacity")->from, "0.1");
  // Past its end: from its end value.
  d["opacity"] = "0.3";
  n.pass(d, 9);
  EXPECT_EQ(n.transition("opacity")->from, "0.9");
  // The same value again leaves it untouched.
  n.pass(d, 9.5);
  EXPECT_EQ(n.transition("opacity")->start_time, 9);
}

TEST(TransitionStep, TheLastMatchingDeclarationWins) {
  for (const auto& [shorthand, duration] : std::vector<std::pair<std::string, double>>{
           {"opacity 1s, all 2s", 2}, {"all 2s, opacity 1s", 1}, {"opacity 1s, width 3s", 1}}) {
    Node n;
    n.pass({{"opacity", "0"}, {"transition", shorthand}}, 0);
    n.pass({{"opacity", "1"}, {"transition", shorthand}}, 1);
    ASSERT_TRUE(n.transition("opacity")) << shorthand;
    EXPECT_EQ(n.transition("opacity")->duration, duration) << shorthand;
  }
}

TEST(TransitionStep, DropsOnUncoveredChangesAndRemovals) {
  Node n;
  n.pass({{"opacity", "0"}, {"transition", "opacity 1s"}}, 0);
  n.pass({{"opacity", "1"}, {"transition", "opacity 1s"}}, 1);
  ASSERT_TRUE(n.transition("opacity"));
  // A change that no declaration covers drops the running transition.
  n.pass({{"opacity", "0.5"}, {"transition", "width 1s"}}, 1.2);
  EXPECT_FALSE(n.transition("opacity"));
  EXPECT_FALSE(n.store.transitions.contains(1));  // an emptied node entry goes too
  n.pass({{"opacity", "0"}, {"transition", "opacity 1s"}}, 2);
  ASSERT_TRUE(n.transition("opacity"));
  // Removing the declaration of a property with an initial value moves it
  // back there from where the running transition is (a :hover rule left).
  n.pass({{"transition", "opacity 1s"}}, 3);
  ASSERT_TRUE(n.transition("opacity"));
  EXPECT_EQ(n.transition("opacity")->to, "1");
  EXPECT_EQ(n.store.previous_values[1].at("opacity"), "1");
  n.pass({{"transition", "opacity 1s"}}, 3.5);  // still absent: the transition runs on
  EXPECT_EQ(n.transition("opacity")->start_time, 3);
  // One without an initial value is dropped and forgotten; declaring it again
  // is a first value.
  n.pass({{"width", "10px"}, {"transition", "width 1s"}}, 4);
  n.pass({{"width", "20px"}, {"transition", "width 1s"}}, 4.5);
  ASSERT_TRUE(n.transition("width"));
  n.pass({{"transition", "width 1s"}}, 5);
  EXPECT_FALSE(n.transition("width"));
  EXPECT_FALSE(n.store.previous_values[1].contains("width"));
  n.pass({{"width", "30px"}, {"transition", "width 1s"}}, 6);
  EXPECT_FALSE(n.transition("width"));
}

TEST(TransitionStep, AnOverlongStartValueFallsBackToThePreviousValue) {
  Node n;
  std::string big(20000, 'x');
  ValueMap d{{"width", big}, {"transition", "width 1s linear"}};
  n.pass(d, 0);
  d["width"] = "10px";
  n.pass(d, 1);
  EXPECT_EQ(n.transition("width")->from, big);  // a declared value may be long
  d["width"] = "20px";
  n.pass(d, 1.2);  // the sample switches at the midpoint: the 20,000-byte text
  EXPECT_EQ(n.transition("width")->from, "10px");
}

TEST(TransitionStep, PaintClasses) {
  struct Case {
    const char* property;
    const char* from;
    const char* to;
    int paint_class;
    bool backdrop;
  };
  const Case cases[] = {
      {"box-shadow", "0 0 0 red", "2px 2px 0 blue", 2, false},
      {"box-shadow", "0 0 0 red", "0 0 4px blue", 1, false},
      {"box-shadow", "0 0 4px red", "none", 1, false},
      {"opacity", "1", "0", 1, false},
      {"filter", "none", "blur(2px)", 1, false},
      {"backdrop-filter", "none", "blur(2px)", 1, true},
      {"transform", "none", "scale(2)", 2, false},
  };
  for (const Case& c : cases) {
    Node n;
    n.pass({{c.property, c.from}, {"transition", "all 1s"}}, 0);
    n.pass({{c.property, c.to}, {"transition", "all 1s"}}, 1);
    const CssTransition* t = n.transition(c.property);
    ASSERT_TRUE(t) << c.property << " " << c.to;
    EXPECT_EQ(t->paint_class, c.paint_class) << c.property << " " << c.from << " -> " << c.to;
    if (c.paint_class == 1) {
      EXPECT_EQ(t->backdrop, c.backdrop) << c.property;
    }
  }
}

TEST(BaseValues, LookupOrder) {
  AnimationStore store;
  store.previous_values[1] = {{"opacity", "0.5"}, {"width", "3px"}};
  store.base_values[1] = {{"width", "9px"}, {"border-radius", "4px"}};
  store.base_values[2] = {{"border-radius", "4px"}};
  EXPECT_EQ(animation_node_base_value(store, 1, "opacity"), "0.5");
  EXPECT_EQ(animation_node_base_value(store, 1, "width"), "3px");  // the primary map first
  EXPECT_EQ(animation_node_base_value(store, 2, "border-radius"), "4px");
  EXPECT_EQ(animation_node_base_value(store, 3, "transform"), "none");
  EXPECT_EQ(animation_node_base_value(store, 3, "letter-spacing"), "0px");
  EXPECT_EQ(animation_node_base_value(store, 3, "color"), "");
  EXPECT_EQ(animation_base_value(nullptr, nullptr, "Opacity"), "");
}

}  // namespace
}  // namespace animations
