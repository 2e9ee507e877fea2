/*
 * Checks how @keyframes rules are read from style texts into a table and when that table is
 * rebuilt. scan_keyframes is called directly for parsing and for its limits on keyframe count and
 * copied bytes. refresh_keyframes goes through a style source: it collects a key made of the theme
 * letter and the texts, and parses again only if the key differs from the stored one. One test
 * uses an in-memory source that counts its rewrites, another a real shadow document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animations/keyframes.h"
#include "animations/shadow_style_source.h"
#include "animations/store.h"
#include "shadow/shadow_tree.h"

namespace animations {
namespace {

class Texts final : public StyleSheetSource {
 public:
  std::vector<std::string> texts;
  bool is_dark = false;
  // Mutable because the rewrite method is const. One rewrite is made per text and rebuild, so the
  // count tells whether a rebuild took place.
  mutable int rewrites = 0;
  bool dark() const override { return is_dark; }
  void collect_style_elements(std::vector<std::uint32_t>& elements, std::string& key) const override {
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
      elements.push_back(i);
      key += texts[i];
      // The separator keeps text boundaries in the key: "ab" and "c" would otherwise give the same
      // key as "a" and "bc".
      key += '\x01';
    }
  }
  // The view points into texts, so it lasts only until that string is changed or removed.
  std::string_view style_text(std::uint32_t element) const override { return texts[element]; }
  std::string rewrite_color_scheme(std::string_view text, bool) const override {
    ++rewrites;
    // The text comes back unchanged, so a light-dark() value resolved in the table was resolved
    // elsewhere.
    return std::string(text);
  }
};

std::size_t keyframe_count(const KeyframesTable& table) {
  std::size_t n = 0;
  for (const auto& [name, frames] : table) n += frames.size();
  return n;
}

TEST(KeyframesScan, LaterTextsContinueAfterAnUnclosedRule) {
  TimingFunctionCache cache;
  KeyframesTable table = scan_keyframes(
      {"@keyframes a{to{opacity:1}} @keyframes b{to{opacity:1} @keyframes c{}", "@keyframes d{from{opacity:0}}",
       "@keyframes a{50%{opacity:.5}}"},
      cache);
  EXPECT_TRUE(table.contains("a") && table.contains("d"));
  EXPECT_FALSE(table.contains("b") || table.contains("c"));
  ASSERT_EQ(table["a"].size(), 1u);  // the later text's rule replaces the earlier one
  EXPECT_EQ(table["a"][0].offset, 0.5);
}

TEST(KeyframesScan, StopsAtTheKeyframeCount) {
  TimingFunctionCache cache;
  std::string many = "@keyframes big{";
  for (int i = 0; i < 5000; ++i) many += "0%{opacity:0}";
  many += "}";
  KeyframesTable table = scan_keyframes({many, "@keyframes later{to{opacity:1}}"}, cache);
  EXPECT_EQ(table["big"].size(), kKeyframeLimit);
  EXPECT_FALSE(table.contains("later"));  // later texts are not scanned

  std::string list = "@keyframes first{to{opacity:1}} @keyframes wide{";
  for (int i = 0; i < 100000; ++i) list += "0%,";
  list += "{opacity:0}} @keyframes after{to{opacity:1}}";
  table = scan_keyframes({list}, cache);
  EXPECT_EQ(table["first"].size(), 1u);
  // The limit covers the whole scan, not one rule: first has used one keyframe, which leaves one
  // fewer for wide.
  EXPECT_EQ(table["wide"].size(), kKeyframeLimit - 1);
  EXPECT_FALSE(table.contains("after"));
  EXPECT_EQ(keyframe_count(table), kKeyframeLimit);
}

TEST(KeyframesScan, StopsAtTheCopiedBytes) {
  TimingFunctionCache cache;
  // Three values of 6 MiB each. Two of them, 12 MiB, fit within the byte limit; the third does
  // not, and the scan keeps the keyframes it already has.
  std::string value(6 * 1024 * 1024, 'x');
  std::string text = "@keyframes huge{0%{a:" + value + "} 50%{b:" + value + "} 100%{c:" + value + "}}";
  KeyframesTable table = scan_keyframes({text}, cache);
  ASSERT_EQ(table["huge"].size(), 2u);
  EXPECT_EQ(table["huge"][1].declarations[0].first, "b");
}

TEST(KeyframesRefresh, RebuildsOnlyWhenTheKeyChanges) {
  AnimationStore store;
  Texts source;
  source.texts = {"@keyframes fade{from{opacity:0}to{opacity:1}}", "p{color:light-dark(red, blue)}"};
  std::string key;
  refresh_keyframes(store, key, source);
  EXPECT_EQ(key, std::string("l") + source.texts[0] + "\x01" + source.texts[1] + "\x01");
  ASSERT_TRUE(store.keyframes.contains("fade"));
  EXPECT_EQ(source.rewrites, 2);

  // Unchanged: nothing is parsed and the table (and the paint classes) stay.
  store.paint_classes["fade"] = PaintClass{1, false};
  refresh_keyframes(store, key, source);
  EXPECT_EQ(source.rewrites, 2);
  EXPECT_EQ(store.paint_classes.size(), 1u);

  // The theme alone forces a rebuild, which empties the paint classes.
  source.is_dark = true;
  refresh_keyframes(store, key, source);
  EXPECT_EQ(key[0], 'd');
  EXPECT_EQ(source.rewrites, 4);
  EXPECT_TRUE(store.paint_classes.empty());
  EXPECT_TRUE(store.keyframes.contains("fade"));

  source.texts.pop_back();
  source.texts[0] = "@keyframes other{to{color:light-dark(red, blue)}}";
  refresh_keyframes(store, key, source);
  EXPECT_FALSE(store.keyframes.contains("fade"));
  ASSERT_EQ(store.keyframes["other"].size(), 1u);
  EXPECT_EQ(store.keyframes["other"][0].declarations[0].second, "blue");
}

TEST(KeyframesRefresh, ReadsTheShadowDocumentsStyleElements) {
  shadow::ShadowDocument document = shadow::new_shadow_document();
  // Links the node both ways, with the parent stored in the node and the slot appended to the
  // parent's children. The slot is returned so that a further style can be nested inside.
  auto add_style = [&](std::int64_t id, shadow::Slot parent, std::string text) {
    shadow::ShadowNode node;
    node.tag = "style";
    node.id = id;
    node.text = std::move(text);
    node.parent = parent;
    shadow::Slot slot = shadow::insert_shadow_node(document, id, std::move(node));
    shadow::shadow_node_at_mut(document, parent).children.push_back(slot);
    return slot;
  };
  add_style(10, shadow::kHeadSlot,
            "@media (prefers-color-scheme: dark){x{}} @keyframes a{to{opacity:light-dark(0.1, 0.9)}}");
  shadow::Slot outer = add_style(11, shadow::kBodySlot, "@keyframes b{to{opacity:1}}");
  add_style(12, outer, "@keyframes hidden{to{opacity:1}}");  // inside a style element: not visited

  AnimationStore store;
  std::string key;
  shadow::set_dark_color_scheme(document, true);
  refresh_keyframes(store, key, ShadowStyleSource(document));
  EXPECT_EQ(key[0], 'd');
  EXPECT_NE(key.find("prefers-color-scheme"), std::string::npos);  // the key holds the texts as written
  ASSERT_TRUE(store.keyframes.contains("a"));
  // The dark scheme selects the second argument of light-dark(), here 0.9.
  EXPECT_EQ(store.keyframes["a"][0].declarations[0].second, "0.9");
  EXPECT_TRUE(store.keyframes.contains("b"));
  EXPECT_FALSE(store.keyframes.contains("hidden"));
}

}  // namespace
}  // namespace animations
