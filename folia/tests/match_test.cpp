#include <gtest/gtest.h>

#include "folia/css/component.h"
#include "folia/element/match.h"
#include "folia/element/tree_ops.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

struct MatchFixture : DocFixture {
  explicit MatchFixture(std::string_view html) { build(html); }

  CssSelectorList parse(std::string_view text) {
    SelectorCounters counters;
    return selector_list_parse(names, css_parse_component_values(text, parse_mode::kNested), 0, 0, counters);
  }
  // The element whose id attribute is `name`.
  ElementId by_id(std::string_view name) {
    for (ElementId i = 0; i < doc.elements.size(); ++i) {
      auto it = doc.elements[i].attributes.find("id");
      if (it != doc.elements[i].attributes.end() && it->second == name) return i;
    }
    ADD_FAILURE() << "no #" << name;
    return 0;
  }
  MatchContext context(std::uint64_t* steps = nullptr, bool short_circuit = true, bool uncharged = false) {
    return MatchContext{doc, names, steps, short_circuit, uncharged};
  }
  std::uint32_t match(std::string_view selector, ElementId id, bool evaluate, MatchContext* with = nullptr) {
    CssSelectorList list = parse(selector);
    if (list.size() != 1 || !list[0]) {
      ADD_FAILURE() << "selector does not parse: " << selector;
      return 0xFF;
    }
    MatchContext ctx = with ? *with : context();
    return element_match_selector(ctx, id, *list[0], evaluate);
  }
};

constexpr std::string_view kFixture =
    "<!doctype html><div id=d lang=EN-us>"
    "<ul id=ul><li id=l1 class=x>1</li><!--c--><li id=l2>2</li> <li id=l3 class=x>3</li><li id=l4>4</li>"
    "<li id=l5 class=x>5</li></ul>"
    "<p id=p class='a b' title=text data-h=en-GB data-e='' data-w='one two'>x</p><p id=p2 lang=english>y</p>"
    "</div>"
    "<b id=e1><!--c--></b><b id=e2> </b><b id=e3></b><i id=out>z</i>"
    "<input id=in1 checked><input id=in2 disabled><select id=sel><option id=o1 selected>a</option>"
    "<option id=o2>b</option></select><fieldset id=fs disabled></fieldset><textarea id=ta></textarea>"
    "<button id=bt></button><optgroup id=og disabled></optgroup><span id=sp disabled></span>";

struct Row {
  const char* selector;
  const char* element;
  bool evaluate;
  std::uint32_t flags;
};

TEST(Match, SelectorTable) {
  MatchFixture f(kFixture);
  f.doc.lang = "en";
  // A ::before box under the paragraph, as a rule would have made it.
  ElementId p = f.by_id("p");
  ElementId box = element_create(f.doc, ElementKind::kBefore);
  f.el(box).parent = p;
  f.el(p).children.insert(f.el(p).children.begin(), box);
  f.el(f.by_id("l4")).pseudo_classes.push_back(names::kHover);

  const Row rows[] = {
      {"div p", "p", true, 0x01},
      {"div p", "out", true, 0},
      {"ul p", "p", true, 0},
      {"i", "out", true, 0x01},
      {"div > p", "p", true, 0x01},
      {"body > p", "p", true, 0},
      {"#p", "p", true, 0x01},
      {".a.b", "p", true, 0x01},
      {".a.c", "p", true, 0},
      // attribute operators
      {"[title]", "p", true, 0x01},
      {"[title=text]", "p", true, 0x01},
      {"[title=TEXT]", "p", true, 0},
      {"[title=TEXT i]", "p", true, 0x01},
      {"[title=tex]", "p", true, 0},
      {"[title*=ex]", "p", true, 0x01},
      {"[title^=te]", "p", true, 0x01},
      {"[title$=xt]", "p", true, 0x01},
      {"[title*='']", "p", true, 0},
      {"[title^='']", "p", true, 0},
      {"[title$='']", "p", true, 0},
      {"[data-e='']", "p", true, 0x01},
      {"[data-w~=two]", "p", true, 0x01},
      {"[data-w~=tw]", "p", true, 0},
      {"[data-w~='']", "p", true, 0},
      {"[data-h|=en]", "p", true, 0x01},
      {"[lang|=en]", "p2", true, 0},
      {"[data-h|=en-GB]", "p", true, 0x01},
      {"[nothere]", "p", true, 0},
      // positions (l1 1, comment 2, l2 3, l3 4, l4 5, l5 6): the comment
      // counts, the space run does not
      {"li:nth-child(2n+1)", "l1", true, 0x01},
      {"li:nth-child(2n+1)", "l2", true, 0x01},
      {"li:nth-child(2n+1)", "l3", true, 0},
      {"li:nth-child(2n+1)", "l4", true, 0x01},
      {"li:nth-child(3)", "l2", true, 0x01},
      {"li:nth-last-child(1)", "l5", true, 0x01},
      {"li:nth-of-type(2)", "l2", true, 0x01},
      {"li:nth-last-of-type(2)", "l4", true, 0x01},
      {"li:first-child", "l1", true, 0x01},
      {"li:last-child", "l5", true, 0x01},
      {"li:first-of-type", "l2", true, 0},
      {"li:nth-child(2 of .x)", "l3", true, 0x01},
      {"li:nth-child(2 of .x)", "l2", true, 0},
      {"li:nth-child(-n+2 of .x)", "l5", true, 0},
      {"li:nth-last-child(1 of .x)", "l5", true, 0x01},
      {"li:only-child", "l1", true, 0},
      {"p:only-of-type", "p", true, 0},
      {"i:only-of-type", "out", true, 0x01},
      {":root", "d", true, 0},
      {"li + li", "l3", true, 0x01},
      {"li + li", "l2", true, 0},  // the comment is the previous sibling
      {"#l1 ~ #l5", "l5", true, 0x01},
      {"#l5 ~ #l1", "l1", true, 0},
      // languages
      {":lang(en)", "p", true, 0x01},
      {":lang(en-US)", "p", true, 0x01},
      {":lang(en)", "p2", true, 0},
      {":lang(en)", "out", true, 0x01},
      {":lang(EN)", "out", true, 0},
      // forms
      {"input:checked", "in1", true, 0x01},
      {"input:checked", "in2", true, 0},
      {"option:checked", "o1", true, 0x01},
      {"option:checked", "o2", true, 0},
      {":disabled", "in2", true, 0x01},
      {":disabled", "fs", true, 0x01},
      {":disabled", "og", true, 0x01},
      {":disabled", "sp", true, 0},
      {":enabled", "in1", true, 0x01},
      {":enabled", "sel", true, 0x01},
      {":enabled", "ta", true, 0x01},
      {":enabled", "bt", true, 0x01},
      {":enabled", "o2", true, 0x01},
      {":enabled", "fs", true, 0},
      {":enabled", "sp", true, 0},
      // :empty: a comment is allowed, a space run is not
      {"b:empty", "e1", true, 0x01},
      {"b:empty", "e2", true, 0},
      {"b:empty", "e3", true, 0x01},
      {"p:empty", "p", true, 0},
      // pseudo-elements
      {"p::before", "p", true, 0x11},
      {"p::after", "p", false, 0x21},
      {"::before", "p", true, 0},
      {"p::first-line", "p", true, 0},
      // state pseudo-classes
      {":hover", "l3", false, 0x03},
      {":hover", "l3", true, 0},
      {"li:hover", "l4", true, 0x01},
      {"ul :hover", "l4", false, 0x03},
      {":is(ol, ul) > li", "l1", true, 0x01},
      {":where(.x, #l2)", "l2", true, 0x01},
      {":is(ol)", "l2", true, 0},
      {"li:not(.x)", "l2", true, 0x01},
      {"li:not(.x)", "l1", true, 0},
      {"li:not(:is(#l3, #l4))", "l3", true, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(f.match(row.selector, f.by_id(row.element), row.evaluate), row.flags)
        << row.selector << " on #" << row.element << (row.evaluate ? "" : " (unevaluated)");
  }
  // A bare ::before matches the box, and only it.
  EXPECT_EQ(f.match("::before", box, true), 0x11u);
  EXPECT_EQ(f.match("*::before", box, true), 0x11u);
  EXPECT_EQ(f.match("::after", box, true), 0u);
  EXPECT_EQ(f.match("p ::before", box, true), 0x11u);
  // The box is no sibling: the paragraph is still its parent's first child.
  EXPECT_EQ(f.match("p:nth-child(2)", p, true), 0x01u);
  // Text and comment elements never match.
  EXPECT_EQ(f.match("*", f.el(f.by_id("e1")).children[0], true), 0u);
  EXPECT_EQ(f.match(":not(p)", f.el(f.by_id("out")).children[0], true), 0u);

  // Case-insensitive attribute values fold the element's value.
  CssSelectorList ci = f.parse("[title=text i]");
  f.el(p).attributes["title"] = "TEXT";
  EXPECT_EQ(element_match_selector(f.context(), p, *ci[0], true), 0x01u);
  EXPECT_EQ(f.match("[title=text]", p, true), 0u);
  // The empty :is() list matches nothing and the empty :not() list anything.
  CssSimpleSelector empty = pseudo_class_make(names::kIs);
  EXPECT_FALSE(element_match_pseudo_class(f.context(), p, empty));
  empty.name = names::kNot;
  EXPECT_TRUE(element_match_pseudo_class(f.context(), p, empty));
}

TEST(Match, DocumentLanguageIsExact) {
  Document doc;
  doc.lang = "en";
  doc.lang_culture = "en-US";
  EXPECT_TRUE(document_lang_matches(doc, "en"));
  EXPECT_TRUE(document_lang_matches(doc, "en-US"));
  EXPECT_FALSE(document_lang_matches(doc, "EN"));
  EXPECT_FALSE(document_lang_matches(doc, "en-us"));
}

std::string wide_list(int children) {
  std::string html = "<!doctype html><div id=w>";
  for (int i = 0; i < children; ++i) html += "<span id=s" + std::to_string(i) + "></span>";
  return html + "</div>";
}

TEST(Match, StepBudgetAndSiblingCharges) {
  MatchFixture f(wide_list(200));
  ElementId last = f.by_id("s199");
  std::uint64_t steps = kMatchStepBudget + 1;
  MatchContext over = f.context(&steps);
  EXPECT_EQ(f.match("span", last, true, &over), 0u);
  steps = kMatchStepBudget - 1;
  EXPECT_EQ(f.match("span", last, true, &over), 0x01u);
  EXPECT_EQ(f.match("span", last, true, &over), 0u);  // the budget is used up now

  // A next-sibling scan of 200 children costs 200/64 = 3 steps, free with
  // uncharged sibling scans; the two selector calls cost one each.
  for (bool uncharged : {false, true}) {
    steps = 0;
    MatchContext ctx = f.context(&steps, true, uncharged);
    EXPECT_EQ(f.match("span + span", last, true, &ctx), 0x01u);
    EXPECT_EQ(steps, uncharged ? 2u : 5u) << uncharged;
  }
  // A subsequent-sibling scan is always charged; the first sibling matches.
  for (bool uncharged : {false, true}) {
    steps = 0;
    MatchContext ctx = f.context(&steps, true, uncharged);
    EXPECT_EQ(f.match("span ~ span", last, true, &ctx), 0x01u);
    EXPECT_EQ(steps, 5u) << uncharged;
  }
  // An nth scan is charged too.
  steps = 0;
  MatchContext ctx = f.context(&steps);
  EXPECT_EQ(f.match(":nth-child(200)", last, true, &ctx), 0x01u);
  EXPECT_EQ(steps, 4u);
}

TEST(Match, ShortCircuitStopsWalks) {
  MatchFixture f("<!doctype html><div><div><div><div><ul><li id=a></li><li id=b></li><li id=c></li></ul>"
                 "</div></div></div></div>");
  ElementId a = f.by_id("a");
  std::uint64_t pruned = 0, full = 0;
  MatchContext with = f.context(&pruned, true);
  MatchContext without = f.context(&full, false);
  // No article above: the first div that matches `div` alone proves it.
  EXPECT_EQ(f.match("article div li", a, true, &with), 0u);
  EXPECT_EQ(f.match("article div li", a, true, &without), 0u);
  EXPECT_LT(pruned, full);
  // A chain that does match is not cut short.
  EXPECT_EQ(f.match("body div div li", a, true, &with), 0x01u);

  // Subsequent siblings: `ol > li ~ li` cannot match once one sibling matches
  // `li` but not `ol > li`.
  pruned = full = 0;
  ElementId c = f.by_id("c");
  EXPECT_EQ(f.match("ol > li ~ li", c, true, &with), 0u);
  EXPECT_EQ(f.match("ol > li ~ li", c, true, &without), 0u);
  EXPECT_LT(pruned, full);
  EXPECT_EQ(f.match("ul > li ~ li", c, true, &with), 0x01u);
  EXPECT_EQ(f.match("div li ~ #c", c, true, &with), 0x01u);
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

// Every tag element of the page against structural selectors, the sibling
// walks of each test beside the positions recorded once per parent.
struct StructuralFixture : MatchFixture {
  StructuralFixture()
      : MatchFixture("<!doctype html><div id=r><p id=a>1</p><span id=b></span><!--c--> t <p id=c class=x></p>"
                     "<span id=d></span><p id=e class=x></p><i id=f></i></div><section id=s><i id=g></i></section>") {
    // A ::before box under the list, as a rule would have made it: never counted.
    const ElementId r = by_id("r");
    before = element_create(doc, ElementKind::kBefore);
    el(before).parent = r;
    el(r).children.insert(el(r).children.begin(), before);
  }
  // The elements matching `selector`, walked and from the cache.
  std::pair<std::vector<ElementId>, std::vector<ElementId>> both(std::string_view selector) {
    std::vector<ElementId> walked, cached;
    MatchContext off = context();
    MatchContext on = context();
    on.sibling_index = &cache;
    for (ElementId i = 0; i < doc.elements.size(); ++i) {
      if (!doc.elements[i].is_tag() || !doc.elements[i].attributes.count("id")) continue;
      if (match(selector, i, true, &off)) walked.push_back(i);
      if (match(selector, i, true, &on)) cached.push_back(i);
    }
    return {walked, cached};
  }
  std::vector<ElementId> ids(std::initializer_list<const char*> names) {
    std::vector<ElementId> out;
    for (const char* n : names) out.push_back(by_id(n));
    std::sort(out.begin(), out.end());
    return out;
  }
  SiblingIndexCache cache;
  ElementId before = 0;
};

constexpr const char* kStructural[] = {
    ":first-child",         ":last-child",          ":only-child",         ":first-of-type",
    ":last-of-type",        ":only-of-type",        ":nth-child(2n+1)",    ":nth-child(-n+3)",
    ":nth-last-child(2)",   ":nth-of-type(2n)",     ":nth-last-of-type(odd)", ":nth-child(2 of .x)",
    ":nth-last-child(1 of p)", "p:not(:nth-child(3))", "span:nth-child(even) + p", ":nth-child(0n+0)",
    "div > :nth-last-of-type(1)", ":first-child:last-child"};

TEST(Match, SiblingIndexGivesTheWalksAnswers) {
  StructuralFixture f;
  for (const char* selector : kStructural) {
    auto [walked, cached] = f.both(selector);
    EXPECT_EQ(walked, cached) << selector;
  }
  // The answers themselves, for a few: the comment, the text and the ::before box are not counted.
  EXPECT_EQ(f.both(":first-child").first, f.ids({"r", "a", "g"}));
  EXPECT_EQ(f.both(":nth-of-type(2n)").first, f.ids({"c", "d"}));
  EXPECT_EQ(f.both(":only-of-type").first, f.ids({"r", "f", "g", "s"}));
  EXPECT_EQ(f.both(":nth-last-child(2)").first, f.ids({"e", "r"}));
}

TEST(Match, SiblingIndexSeesTreeChanges) {
  StructuralFixture f;
  const ElementId r = f.by_id("r");
  ASSERT_EQ(f.both(":last-child").second, f.ids({"f", "g", "s"}));
  // Appending and removing through the tree operations drop the records.
  const ElementId extra = element_create(f.doc, ElementKind::kGeneric);
  element_set_tag_name(f.doc, f.names, extra, "p");
  element_set_attribute(f.doc, f.names, extra, "id", "extra");
  element_append_child(f.doc, r, extra);
  auto [walked, cached] = f.both(":last-child");
  EXPECT_EQ(cached, walked);
  EXPECT_NE(std::find(cached.begin(), cached.end(), extra), cached.end());
  element_remove_child(f.doc, r, f.by_id("a"));
  for (const char* selector : kStructural) {
    auto [w, c] = f.both(selector);
    EXPECT_EQ(w, c) << "after the removal: " << selector;
  }
  // A change made behind the cache's back, and the pass start that follows.
  ChildList& children = f.el(r).children;
  std::reverse(children.begin(), children.end());
  f.cache.forget();
  for (const char* selector : kStructural) {
    auto [w, c] = f.both(selector);
    EXPECT_EQ(w, c) << "after the reversal: " << selector;
  }
}

}  // namespace
}  // namespace folia
