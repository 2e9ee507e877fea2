/*
 * Checks how animation messages change an AnimationStore: which items define, replace or remove a
 * script animation, which ones set an override on a CSS animation or transition, and where the
 * size limits lie. Helpers build JSON text and pass it parsed to apply_anim_message; a few
 * functions are also called directly. Script animations keep their times in milliseconds,
 * overrides in seconds. An invalid definition removes the stored animation of its id, but one that
 * exceeds the byte budget leaves the old one in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "animations/script_animations.h"
#include "animations/store.h"
#include "cstd/keyed_hash.h"
#include "widget-sandbox/json/json.h"

namespace animations {
namespace {

// offset is in milliseconds and is added to start times. A failed parse prints the items and ends
// this helper, but the calling test goes on.
void apply_items(AnimationStore& store, const std::string& items, double offset = 0) {
  std::optional<sandbox::JsonValue> message = sandbox::json_parse(R"({"type":"anim","anims":[)" + items + "]}");
  ASSERT_TRUE(message) << items;
  apply_anim_message(store, *message, offset);
}

// A valid definition of animation 1 on node 5 with `extra` fields spliced in
// (later keys do not replace earlier ones, so the fields to vary come first).
std::string definition(const std::string& extra) {
  // A field in `extra` hides the default of the same name as a whole. With
  // "timing":{"iterations":-1} the default duration of 300 is not merged in.
  return "{" + extra + (extra.empty() ? "" : ",") +
         R"("aid":1,"target":5,"keyframes":[{"offset":0,"values":{"opacity":"0"}},)"
         R"({"offset":1,"values":{"opacity":"1"}}],"timing":{"duration":300},"startTime":0})";
}

// Each case begins with a valid animation 1 already stored, so a null pointer means that the item
// removed it, not that it was never there.
struct ScriptCase {
  const char* name;
  std::string item;
  std::function<void(const ScriptAnimation*)> check;  // animation 1 after the item, or null
};

// Shows just that animation 1 exists; it cannot tell a replacement from an item that was ignored.
void present(const ScriptAnimation* a) { EXPECT_NE(a, nullptr); }
void absent(const ScriptAnimation* a) { EXPECT_EQ(a, nullptr); }

TEST(AnimMessage, ScriptDefinitions) {
  const std::vector<ScriptCase> cases = {
      {"valid", definition(""),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         EXPECT_EQ(a->target, 5);
         EXPECT_EQ(a->properties, std::vector<std::string>{"opacity"});
         // The duration stays in milliseconds as sent. The start is the 0 of the message plus the
         // offset of 40.
         EXPECT_EQ(a->duration, 300);
         EXPECT_EQ(a->start_time, std::optional<double>(40));  // the clock offset
         EXPECT_EQ(a->paint_class, 1);
       }},
      {"no start and no hold", R"({"aid":1,"target":5,"keyframes":[]})", absent},
      {"hold only", R"({"aid":1,"target":5,"keyframes":[],"holdTime":20})",
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // The offset of 40 is not added here: a hold time is a position inside the animation, not
         // a point on the clock.
         EXPECT_EQ(a->hold_time, std::optional<double>(20));
         EXPECT_FALSE(a->start_time);
       }},
      {"remove", R"({"aid":1,"remove":true})", absent},
      {"remove with a string aid", R"({"aid":"1","remove":true})", present},
      {"offsets going back", definition(R"("keyframes":[{"offset":0},{"offset":0.5},{"offset":0.4}])"), absent},
      {"equal offsets", definition(R"("keyframes":[{"offset":0},{"offset":0.5},{"offset":0.5},{"offset":1}])"), present},
      {"offset above 1", definition(R"("keyframes":[{"offset":1.5}])"), absent},
      {"offset missing", definition(R"("keyframes":[{"values":{}}])"), absent},
      {"keyframe not an object", definition(R"("keyframes":[3])"), absent},
      {"keyframes not an array", definition(R"("keyframes":{})"), absent},
      {"target missing", R"({"aid":1,"keyframes":[],"startTime":0})", absent},
      {"endless", definition(R"("timing":{"iterations":null})"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // null means endless, whereas a negative count or a string is refused.
         EXPECT_TRUE(std::isinf(a->iterations));
       }},
      {"negative iterations", definition(R"("timing":{"iterations":-1})"), absent},
      {"iterations as a string", definition(R"("timing":{"iterations":"2"})"), absent},
      {"iterationStart as a string", definition(R"("timing":{"iterationStart":"2"})"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // A string iterationStart falls back to 0, unlike a string duration or iteration count,
         // which rejects the whole definition.
         EXPECT_EQ(a->iteration_start, 0);
       }},
      {"iterationStart out of range", definition(R"("timing":{"iterationStart":-1})"), absent},
      {"duration too long", definition(R"("timing":{"duration":86400001})"), absent},
      {"negative duration", definition(R"("timing":{"duration":-1})"), absent},
      {"duration as a string", definition(R"("timing":{"duration":"1"})"), absent},
      {"null duration", definition(R"("timing":{"duration":null,"delay":-5000})"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // A null duration counts as 0. A negative delay is accepted although a negative duration
         // is not.
         EXPECT_EQ(a->duration, 0);
         EXPECT_EQ(a->delay, -5000);
       }},
      {"end delay too long", definition(R"("timing":{"endDelay":-86400001})"), absent},
      {"fill auto", definition(R"("timing":{"fill":"auto","direction":"alternate"})"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // auto is stored as none, so later code does not meet it. Keywords are matched with their
         // case: Forwards and Reverse are refused.
         EXPECT_EQ(a->fill, "none");
         EXPECT_EQ(a->direction, "alternate");
       }},
      {"fill unknown", definition(R"("timing":{"fill":"Forwards"})"), absent},
      {"direction capitalised", definition(R"("timing":{"direction":"Reverse"})"), absent},
      {"Bézier x1 beyond 1", definition(R"~("timing":{"easing":"cubic-bezier(1.5,0,1,1)"})~"), absent},
      {"steps jump-none of 1", definition(R"~("timing":{"easing":"steps(1, jump-none)"})~"), absent},
      {"empty easing", definition(R"("timing":{"easing":""})"), absent},
      {"unparsable easing", definition(R"("timing":{"easing":"bounce"})"), absent},
      {"keyframe easing refused", definition(R"("keyframes":[{"offset":0,"easing":"nope"}])"), absent},
      {"easing as a number", definition(R"("timing":{"easing":3})"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // An easing that is not a string leaves kind 0, while a string that does not parse
         // rejects the definition.
         EXPECT_EQ(a->easing.kind, 0);
       }},
      {"string values only", definition(R"("keyframes":[{"offset":0,"values":{"transform":"none","opacity":0}}])"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // Opacity is sent as a number, so it is dropped without rejecting the keyframe, and
         // transform alone decides the paint class.
         EXPECT_EQ(a->properties, std::vector<std::string>{"transform"});
         EXPECT_EQ(a->paint_class, 2);
       }},
      {"values sorted, properties in first-seen order",
       definition(R"("keyframes":[{"offset":0,"values":{"width":"1px","color":"red"}},)"
                  R"({"offset":1,"values":{"opacity":"1","color":"blue"}}])"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // Values are sorted by name within a keyframe, so color comes before width although it
         // was sent second. The properties follow their first appearance across keyframes, which
         // puts opacity last; one sort over all of them would put it before width.
         EXPECT_EQ(a->properties, (std::vector<std::string>{"color", "width", "opacity"}));
         ASSERT_EQ(a->keyframes[0].values.size(), 2u);
         EXPECT_EQ(a->keyframes[0].values[0].first, "color");
       }},
      {"keyframe composite", definition(R"("keyframes":[{"offset":0,"composite":"add"}],"composite":"accumulate")"),
       [](const ScriptAnimation* a) {
         ASSERT_NE(a, nullptr);
         // The keyframe's own composite is stored beside the animation's, and neither overwrites
         // the other.
         EXPECT_EQ(a->keyframes[0].composite, "add");
         EXPECT_EQ(a->composite, "accumulate");
       }},
      {"keyframe composite unknown", definition(R"("keyframes":[{"offset":0,"composite":"Add"}])"), absent},
      {"composite unknown", definition(R"("composite":"blend")"), absent},
      {"iteration composite add", definition(R"("iterationComposite":"add")"), absent},
      {"rate too fast", definition(R"("playbackRate":1000.5)"), absent},
      {"rate at the limit", definition(R"("playbackRate":-1000)"), present},
      {"hold too far", definition(R"("holdTime":1e13)"), absent},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationStore store;
    apply_items(store, definition(""));
    ASSERT_TRUE(store.script_animations.contains(1));
    // The first definition went in with offset 0 and this item has 40, so a start time of 40
    // proves that the redefinition took effect.
    apply_items(store, c.item, 40);
    auto found = store.script_animations.find(1);
    // find is used because operator[] would create animation 1 and hide a removal.
    c.check(found == store.script_animations.end() ? nullptr : &found->second);
  }
}

TEST(AnimMessage, DefinitionSizeLimits) {
  // The keyframes all share offset 1, which passes because equal offsets are valid. The names
  // within a keyframe are distinct, so no value replaces another and the count is exact.
  auto keyframes = [](int count, int values) {
    std::string text = R"("keyframes":[)";
    for (int k = 0; k < count; ++k) {
      if (k) text += ",";
      text += R"({"offset":1,"values":{)";
      for (int v = 0; v < values; ++v) text += (v ? "," : "") + ("\"--p" + std::to_string(v) + "\":\"1\"");
      text += "}}";
    }
    return text + "]";
  };
  // Each limit is tried from both sides with the other count at 1: 64 is kept, and 65 rejects the
  // whole definition instead of cutting it short.
  for (auto [count, values, kept] : {std::tuple{64, 1, true}, {65, 1, false}, {1, 64, true}, {1, 65, false}}) {
    AnimationStore store;
    apply_items(store, definition(keyframes(count, values)));
    EXPECT_EQ(store.script_animations.contains(1), kept) << count << " keyframes of " << values << " values";
  }
}

TEST(AnimMessage, TableAndItemLimits) {
  AnimationStore store;
  std::string items;
  // 5000 items exceed both the 4096 that are read from one message and the 1024 places in the
  // table. Ids 1 to 1024 remain, because a full table turns new ids away instead of evicting older
  // ones.
  for (int id = 1; id <= 5000; ++id) {
    items += (id > 1 ? "," : "") + (R"({"aid":)" + std::to_string(id) + R"(,"target":1,"keyframes":[],"startTime":0})");
  }
  apply_items(store, items);
  ASSERT_EQ(store.script_animations.size(), kScriptAnimationLimit);
  // The map is ordered by id, so its last entry has the highest id that was kept.
  EXPECT_EQ(store.script_animations.rbegin()->first, 1024);
  // Full: a new id is dropped, an existing one is still redefined.
  apply_items(store, R"({"aid":9999,"target":1,"keyframes":[],"startTime":0},{"aid":7,"target":2,"keyframes":[],"holdTime":1})");
  EXPECT_FALSE(store.script_animations.contains(9999));
  EXPECT_EQ(store.script_animations[7].target, 2);

  // Only the first 4096 items are read.
  AnimationStore fresh;
  std::string list;
  // The zeros are not valid items but still count towards the limit, so animation 1 is item 4096
  // and animation 2 is item 4097.
  for (int i = 0; i < 4095; ++i) list += "0,";
  list += R"({"aid":1,"target":1,"keyframes":[],"startTime":0},{"aid":2,"target":1,"keyframes":[],"startTime":0})";
  apply_items(fresh, list);
  EXPECT_TRUE(fresh.script_animations.contains(1));
  EXPECT_FALSE(fresh.script_animations.contains(2));
}

// Script animations of 64 keyframes of 64 values with long texts, ids from
// `first` on.
std::string large_animations(int first, int count, std::size_t value_bytes) {
  std::string items;
  for (int id = first; id < first + count; ++id) {
    items += (id > first ? "," : "") + (R"({"aid":)" + std::to_string(id) + R"(,"target":1,"startTime":0,"keyframes":[)");
    // Offsets k / 63 rise from 0 to 1, as a valid definition needs. 64 keyframes of 64 values stay
    // just within the size limits and carry 4096 * value_bytes bytes of value text.
    for (int k = 0; k < 64; ++k) {
      items += (k ? "," : "") + (R"({"offset":)" + std::to_string(k / 63.0) + R"(,"values":{)");
      for (int v = 0; v < 64; ++v)
        items += (v ? ",\"--p" : "\"--p") + std::to_string(v) + "\":\"" + std::string(value_bytes, 'a' + k % 26) + "\"";
      items += "}}";
    }
    items += "]}";
  }
  return items;
}

// The store holds at most kScriptAnimationBytesLimit bytes of animations,
// keyframe values included: past it a new animation is dropped and one it
// would replace stays; removals give the room back.
TEST(AnimMessage, TheStoreKeepsToItsByteBudget) {
  AnimationStore store;
  // 64 x 64 values of 1 KiB: about 4 MiB an animation.
  for (int first = 1; first <= 40; first += 8) apply_items(store, large_animations(first, 8, 1024));
  // The exact number that fits is left open. It must be above the 8 of the first message and below
  // the 40 sent, so that the budget, not the table size, is what stops them.
  const std::size_t held = store.script_animations.size();
  EXPECT_LT(held, 40u);
  EXPECT_GT(held, 8u);
  std::size_t bytes = 0;
  for (const auto& [id, a] : store.script_animations) {
    // bytes is the size recorded with the animation and must equal a fresh count, and script_bytes
    // must be the sum of these records. If a change updated one without the other, the budget
    // would drift.
    EXPECT_EQ(a.bytes, script_animation_bytes(a));
    EXPECT_GT(a.bytes, 64u * 64 * 1024);
    bytes += a.bytes;
  }
  EXPECT_EQ(store.script_bytes, bytes);
  EXPECT_LE(store.script_bytes, kScriptAnimationBytesLimit);
  // The next one does not fit; small ones still do.
  apply_items(store, large_animations(100, 1, 1024));
  // Animations of this size were already refused above, so the room left is smaller than one of
  // them, though enough for an animation without keyframes.
  EXPECT_FALSE(store.script_animations.contains(100));
  apply_items(store, R"({"aid":101,"target":1,"keyframes":[],"startTime":0})");
  EXPECT_TRUE(store.script_animations.contains(101));
  // A redefinition past the budget keeps the animation it would replace.
  apply_items(store, R"({"aid":101,"target":2,"keyframes":[],"startTime":0})");
  EXPECT_EQ(store.script_animations.at(101).target, 2);
  const std::size_t before = store.script_bytes;
  // Values of 4 KiB make about 16 MiB, too much even with the few bytes of the old animation 101
  // given back. The size has to be checked before the old entry is given up, or target 2 would be
  // lost.
  apply_items(store, large_animations(101, 1, 4096));
  EXPECT_EQ(store.script_animations.at(101).target, 2);
  EXPECT_EQ(store.script_bytes, before);
  // Removing one makes room for another of its size.
  apply_items(store, R"({"aid":1,"remove":true})");
  EXPECT_LT(store.script_bytes, before);
  apply_items(store, large_animations(100, 1, 1024));
  // The definition of animation 100 is the one refused earlier; the removal of animation 1 is what
  // lets it in.
  EXPECT_TRUE(store.script_animations.contains(100));
}

// Property names chosen to share a bucket of an unkeyed string map index
// the same tracks as any others, and the keyed maps spread them.
TEST(AnimMessage, CollidingNamesIndexLikeAnyOthers) {
  std::vector<std::string> names;
  {
    std::unordered_map<std::string_view, int> probe;
    std::vector<std::string> filler;
    // The probe map holds views into filler, so filler is completed first. Growing it afterwards
    // would move the strings and leave the views dangling.
    for (int i = 0; i < 64; ++i) filler.push_back(std::to_string(i));
    for (const std::string& f : filler) probe.emplace(f, 0);
    for (std::uint64_t i = 0; names.size() < 64; ++i) {
      std::string name = "--k" + std::to_string(i);
      // The probe serves to learn the bucket count of a map with 64 entries. Where the library
      // picks a bucket by the remainder of the hash, the names kept here all fall into bucket 0.
      if (std::hash<std::string_view>{}(name) % probe.bucket_count() == 0) names.push_back(std::move(name));
    }
  }
  ScriptAnimation a;
  for (int k = 0; k < 2; ++k) {
    ScriptKeyframe& keyframe = a.keyframes.emplace_back();
    keyframe.offset = k;
    for (const std::string& name : names) keyframe.values.emplace_back(name, std::to_string(k) + "px");
    // The animation is built by hand, without the message reader that sorts the values by name, so
    // they are sorted here.
    std::sort(keyframe.values.begin(), keyframe.values.end());
  }
  index_keyframe_tracks(a);
  ASSERT_EQ(a.properties.size(), names.size());
  ASSERT_EQ(a.tracks.size(), names.size());
  // Tracks and properties run in parallel, and an entry's value is an index into the values of its
  // keyframe. Each name occurs in both keyframes, hence two entries and every_keyframe set.
  for (std::size_t i = 0; i < a.tracks.size(); ++i) {
    ASSERT_EQ(a.tracks[i].entries.size(), 2u);
    EXPECT_EQ(a.keyframes[0].values[a.tracks[i].entries[0].value].first, a.properties[i]);
    EXPECT_TRUE(a.tracks[i].every_keyframe);
  }
  cstd::KeyedMap<std::string, int> keyed;
  for (const std::string& name : names) keyed.emplace(name, 0);
  std::set<std::size_t> buckets;
  for (const std::string& name : names) buckets.insert(keyed.bucket(name));
  // 64 names spread at random over 64 buckets would fill about 40 of them, so more than 32 leaves
  // some slack, while names that still collided would fill far fewer.
  EXPECT_GT(buckets.size(), names.size() / 2);
}

TEST(AnimMessage, IdsSaturateInThirtyTwoBits) {
  // Numbers outside the 32-bit range clamp to its ends, fractions are cut towards zero and NaN
  // becomes 0. A plain cast of an out-of-range double would be undefined behaviour.
  EXPECT_EQ(saturate_to_int32(3e9), 2147483647);
  EXPECT_EQ(saturate_to_int32(2147483647.5), 2147483647);
  EXPECT_EQ(saturate_to_int32(-3e9), -2147483648LL);
  EXPECT_EQ(saturate_to_int32(-1.9), -1);
  EXPECT_EQ(saturate_to_int32(1.9), 1);
  EXPECT_EQ(saturate_to_int32(std::nan("")), 0);
  AnimationStore store;
  apply_items(store, R"({"aid":1e300,"target":-1e300,"keyframes":[],"startTime":0})");
  // 1e300 is stored under the largest id instead of being refused, so two ids beyond the range
  // would share one entry.
  ASSERT_TRUE(store.script_animations.contains(2147483647));
  EXPECT_EQ(store.script_animations[2147483647].target, -2147483648LL);
}

TEST(AnimMessage, PaintClassOfTheKeyframes) {
  struct Case {
    const char* keyframes;
    int paint_class;
    bool backdrop;
  };
  // The property name alone does not settle the class. A box-shadow going from 1px 1px to 2px 2px
  // gets 2, one with zero offsets throughout gets 1, and so does a 1px 1px shadow that stands
  // alone at 0.5. backdrop-filter has class 1 like opacity and differs by the backdrop flag.
  const Case cases[] = {
      {R"([{"offset":0,"values":{"opacity":"0"}}])", 1, false},
      {R"([{"offset":0,"values":{"transform":"none"}}])", 2, false},
      {R"~([{"offset":0,"values":{"backdrop-filter":"blur(2px)"}}])~", 1, true},
      {R"([{"offset":0,"values":{"box-shadow":"0 0 4px red"}},{"offset":1,"values":{"box-shadow":"0 0 0 red"}}])", 1, false},
      {R"([{"offset":0,"values":{"box-shadow":"1px 1px red"}},{"offset":1,"values":{"box-shadow":"2px 2px red"}}])", 2, false},
      {R"([{"offset":0.5,"values":{"box-shadow":"1px 1px red"}}])", 1, false},
  };
  for (const Case& c : cases) {
    AnimationStore store;
    // No timing is sent, so the definition has to be accepted with default timing as well.
    apply_items(store, std::string(R"({"aid":1,"target":1,"startTime":0,"keyframes":)") + c.keyframes + "}");
    ASSERT_TRUE(store.script_animations.contains(1)) << c.keyframes;
    EXPECT_EQ(store.script_animations[1].paint_class, c.paint_class) << c.keyframes;
    EXPECT_EQ(store.script_animations[1].backdrop, c.backdrop) << c.keyframes;
  }
}

// target is inserted as raw JSON, so a test can pass a quoted string to get a value of the wrong
// type. The name is inserted as it is and must need no escaping.
std::string override_item(const std::string& fields, const char* kind = "animation", const char* name = "spin",
                          const char* target = "7") {
  // The comma before the fields is left out when there are none, since a trailing comma would not
  // be valid JSON.
  return std::string(R"({"aid":1,"target":)") + target + R"(,"css":{"kind":")" + kind + R"(","name":")" + name +
         R"(","origin":1500})" + (fields.empty() ? "" : ",") + fields + "}";
}

TEST(AnimMessage, Overrides) {
  AnimationStore store;
  apply_items(store, override_item(R"("holdTime":500)"));
  // The css object makes the item an override, filed under its target and then under "kind:name".
  // Its aid creates no script animation.
  ASSERT_TRUE(store.overrides[7].contains("animation:spin"));
  const AnimationOverride& held = store.overrides[7]["animation:spin"];
  // 500 ms is stored as 0.5 s, and the origin of 1500 ms as a recorded start of 1.5. Without a
  // startTime in the item, start_time stays unset.
  EXPECT_EQ(held.hold_time, std::optional<double>(0.5));
  EXPECT_FALSE(held.start_time);
  EXPECT_EQ(held.recorded_start, 1.5);
  EXPECT_FALSE(held.cancelled);
  EXPECT_TRUE(store.script_animations.empty());

  apply_items(store, override_item(R"("startTime":100,"playbackRate":-2)", "transition", "opacity"), 900);
  const AnimationOverride& running = store.overrides[7]["transition:opacity"];
  // Start 100 plus offset 900 is 1000 ms, stored as 1.0 s.
  EXPECT_EQ(running.start_time, std::optional<double>(1.0));
  EXPECT_EQ(running.playback_rate, -2);

  // Items that change nothing.
  for (const std::string& item : {
           // In turn: a capitalised kind, no origin, no aid, a string as target, no state to set,
           // a cancelled that is not a boolean, a rate beyond the limit that spoils a valid hold
           // time, and an empty css object. The last shows that an item with css is not read as a
           // script definition, even when its other fields would make one.
           override_item(R"("holdTime":1)", "Animation"),
           std::string(R"({"aid":1,"target":7,"css":{"kind":"animation","name":"x"},"holdTime":1})"),
           std::string(R"({"target":7,"css":{"kind":"animation","name":"x","origin":0},"holdTime":1})"),
           override_item(R"("holdTime":1)", "animation", "x", "\"7\""),
           override_item(""),
           override_item(R"("cancelled":1)", "animation", "x"),
           override_item(R"("holdTime":1,"playbackRate":2000)", "animation", "x"),
           std::string(R"({"aid":1,"target":7,"css":{},"startTime":0,"keyframes":[]})"),
       }) {
    apply_items(store, item);
    // Two entries remain from the items above, so a size of 2 shows that none of these items added
    // a key.
    EXPECT_EQ(store.overrides[7].size(), 2u) << item;
    EXPECT_TRUE(store.script_animations.empty()) << item;
  }

  apply_items(store, override_item(R"("cancelled":true)"));
  // Cancelling keeps the entry and marks it, whereas remove deletes it. Once the last override of
  // a node is removed, the node's own table goes too, so the target is no longer found.
  EXPECT_TRUE(store.overrides[7]["animation:spin"].cancelled);
  apply_items(store, override_item(R"("remove":true)"));
  apply_items(store, override_item(R"("remove":true)", "transition", "opacity"));
  EXPECT_FALSE(store.overrides.contains(7));
}

TEST(AnimMessage, OverrideLimits) {
  AnimationStore store;
  std::string items;
  // 300 different keys overfill one target. The first to arrive are kept, p0 among them, which the
  // replacement below relies on.
  for (int i = 0; i < 300; ++i) {
    items += (i ? "," : "") + override_item(R"("cancelled":true)", "transition", ("p" + std::to_string(i)).c_str());
  }
  apply_items(store, items);
  ASSERT_EQ(store.overrides[7].size(), kOverridesPerTarget);
  // A full target still takes a replacement of one of its keys.
  apply_items(store, override_item(R"("holdTime":3)", "transition", "p0"));
  EXPECT_EQ(store.overrides[7]["transition:p0"].hold_time, std::optional<double>(0.003));

  // With the prefix "animation:" the key is ten characters longer than kOverrideKeyLimit, so the
  // override is dropped, and no empty table is left behind for node 8.
  std::string long_name(kOverrideKeyLimit, 'n');
  apply_items(store, override_item(R"("holdTime":3)", "animation", long_name.c_str(), "8"));
  EXPECT_FALSE(store.overrides.contains(8));

  AnimationStore targets;
  std::string many;
  // Each of the 1100 targets gets a single override, so it is the number of targets that reaches
  // its limit, not the number of overrides per target.
  for (int t = 0; t < 1100; ++t) {
    many += (t ? "," : "") + (R"({"aid":1,"target":)" + std::to_string(t) +
                              R"(,"css":{"kind":"animation","name":"a","origin":0},"holdTime":1})");
  }
  apply_items(targets, many);
  EXPECT_EQ(targets.overrides.size(), kOverrideTargetLimit);
}

}  // namespace
}  // namespace animations
