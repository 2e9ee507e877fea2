#include <gtest/gtest.h>

#include "folia/css/dump.h"
#include "folia/css/stylesheet.h"
#include "folia/element/apply_rules.h"
#include "folia/element/generated_content.h"
#include "folia/element/html_tag.h"
#include "folia/element/match.h"
#include "folia/tests/corpus_pages.h"
#include "folia/tests/fixture.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {
namespace {

using Rules = std::vector<std::shared_ptr<CssSelector>>;

struct RuleFixture : DocFixture {
  explicit RuleFixture(std::string_view html) {
    build(html);
    doc.media = container.get_media_features();
  }
  // The rules of a sheet text in source order, media lists evaluated.
  Rules sheet(std::string_view text) {
    StyleSheet parsed{{}, 0, 0};
    SheetContext context(names, &container);
    context.features = doc.media;
    css_parse_stylesheet(parsed, text, "", context, nullptr, false);
    for (const auto& list : context.media_lists) list->matches = media_list_matches(*list, names, doc.media);
    return parsed.selectors;
  }
  void apply(ElementId id, std::string_view text) {
    for (const auto& rule : sheet(text)) element_apply_sheet_rule(doc, ctx, id, rule);
  }
  // The matched rules as "selector applied|not-applied".
  std::vector<std::string> matched(ElementId id) {
    std::vector<std::string> out;
    for (const MatchedRule& m : el(id).matched_rules) {
      out.push_back(css_dump_selector(*m.rule, names) + (m.applied ? " applied" : " not-applied"));
    }
    return out;
  }
  std::string declared(ElementId id) { return css_dump_style(el(id).declarations, names); }
};

using Lines = std::vector<std::string>;

TEST(ApplyRules, AfterBoxMadeStyledAndRemoved) {
  RuleFixture f("<!doctype html><p>x</p>");
  ElementId p = f.find("p");
  const std::size_t before = f.el(p).children.size();
  f.apply(p, "p::after { color: red }");
  ASSERT_EQ(f.el(p).children.size(), before + 1);
  ElementId box = f.el(p).children.back();
  EXPECT_EQ(f.el(box).kind, ElementKind::kAfter);
  EXPECT_EQ(f.el(box).parent, p);
  EXPECT_TRUE(f.el(box).children.empty());
  EXPECT_NE(f.declared(box).find("color"), std::string::npos);
  EXPECT_EQ(f.declared(p), "");

  // Content charges the document; content none removes the box and gives
  // its charge back.
  f.apply(p, "p::after { content: 'a b' }");
  EXPECT_EQ(f.el(p).children.back(), box);
  EXPECT_EQ(f.doc.generated_pieces, 3);
  EXPECT_EQ(f.doc.generated_bytes, 3u);
  f.apply(p, "p::after { content: none }");
  EXPECT_EQ(f.el(p).children.size(), before);
  EXPECT_FALSE(f.el(box).parent);
  EXPECT_EQ(f.doc.generated_pieces, 0);
  EXPECT_EQ(f.doc.generated_bytes, 0u);
  EXPECT_EQ(f.el(box).content_state.get<Generated>().pieces, 0u);
  EXPECT_EQ(f.matched(p), (Lines{"p::after applied", "p::after applied", "p::after applied"}));
  // Content none without a box makes none.
  f.apply(p, "p::after { content: none }");
  EXPECT_EQ(f.el(p).children.size(), before);
  // On a generated box normal is none.
  f.apply(p, "p::after { content: 'c' }");
  ASSERT_EQ(f.el(p).children.size(), before + 1);
  f.apply(p, "p::after { content: normal }");
  EXPECT_EQ(f.el(p).children.size(), before);
  EXPECT_EQ(f.doc.generated_pieces, 0);
}

TEST(ApplyRules, BareAfterStylesOnlyTheBox) {
  RuleFixture f("<!doctype html><p>x</p>");
  ElementId p = f.find("p");
  const std::size_t before = f.el(p).children.size();
  f.apply(p, "::after { color: red }");
  EXPECT_EQ(f.el(p).children.size(), before);
  EXPECT_TRUE(f.matched(p).empty());

  f.apply(p, "p::after { width: 1px }");
  ElementId box = f.el(p).children.back();
  f.apply(box, "::after { color: red }");
  EXPECT_NE(f.declared(box).find("color"), std::string::npos);
  EXPECT_EQ(f.matched(box), (Lines{"*::after applied"}));
  EXPECT_EQ(f.el(box).children.size(), 0u);  // the box makes no box of its own
}

TEST(ApplyRules, BeforeBoxIsFirstAndReused) {
  RuleFixture f("<!doctype html><p>x<b>y</b></p>");
  ElementId p = f.find("p");
  f.apply(p, "p::before { content: 'a' } p::before { color: red } p::after { color: blue }");
  const auto& kids = f.el(p).children;
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(f.el(kids.front()).kind, ElementKind::kBefore);
  EXPECT_EQ(f.el(kids.back()).kind, ElementKind::kAfter);
  EXPECT_EQ(f.el(kids.front()).parent, p);
  EXPECT_NE(f.declared(kids.front()).find("color"), std::string::npos);
}

TEST(ApplyRules, RecordedButNotApplied) {
  RuleFixture f("<!doctype html><p>x</p><i>y</i>");
  ElementId p = f.find("p");
  f.apply(p, "@media print { p { color: red } } p:hover { width: 1px } @media screen { p { height: 1px } } "
             "i { color: red } .nope { color: red } p:first-child { top: 1px }");
  EXPECT_EQ(f.matched(p), (Lines{"p not-applied", "p:hover not-applied", "p applied", "p:first-child applied"}));
  EXPECT_EQ(f.declared(p).find("color"), std::string::npos);
  EXPECT_EQ(f.declared(p).find("width"), std::string::npos);

  // Once hovered the state rule applies.
  f.el(p).pseudo_classes.push_back(names::kHover);
  f.apply(p, "p:hover { width: 1px }");
  EXPECT_EQ(f.matched(p).back(), "p:hover applied");
  EXPECT_NE(f.declared(p).find("width"), std::string::npos);
}

TEST(ApplyRules, AtMost256MatchedRules) {
  RuleFixture f("<!doctype html><p>x</p>");
  ElementId p = f.find("p");
  std::string text;
  for (int i = 0; i < 257; ++i) text += "p { z-index: " + std::to_string(i) + " }";
  f.apply(p, text);
  EXPECT_EQ(f.el(p).matched_rules.size(), kMaxMatchedRules);
  EXPECT_NE(f.declared(p).find("z-index: len 255 "), std::string::npos) << f.declared(p);
}

TEST(ApplyRules, RuleWithoutStyleIsFatal) {
  RuleFixture f("<!doctype html><p>x</p>");
  Rules rules = f.sheet("p { color: red }");
  rules[0]->style.reset();
  kelvo::FatalBoundary boundary;
  try {
    element_apply_sheet_rule(f.doc, f.ctx, f.find("p"), rules[0]);
    FAIL();
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "a sheet's selector has its rule's style");
  }
}

TEST(SheetWalk, LinksDepthsAndNewBoxes) {
  RuleFixture f("<!doctype html><a id=a href=x>a</a><a id=b>b</a><map><area href=y></map><p>t</p>");
  ElementId text = f.el(f.find("p")).children.front();
  apply_style_sheets_to_subtree(f.doc, f.ctx, text, f.sheet("* { color: red }"));
  EXPECT_TRUE(f.el(text).matched_rules.empty());
  EXPECT_EQ(f.doc.sheet_apply_depth, 0);

  // An empty rule list still marks links; only an a with href is one.
  apply_style_sheets_to_subtree(f.doc, f.ctx, *f.doc.root, {});
  auto is_link = [&](ElementId id) {
    const auto& pc = f.el(id).pseudo_classes;
    return std::find(pc.begin(), pc.end(), names::kLink) != pc.end();
  };
  ElementId b = 0;
  for (ElementId i = 0; i < f.doc.elements.size(); ++i) {
    if (f.el(i).attributes.count("id") && f.el(i).attributes.at("id") == "b") b = i;
  }
  EXPECT_TRUE(is_link(f.find("a")));
  EXPECT_FALSE(is_link(b));
  EXPECT_FALSE(is_link(f.find("area")));

  // The walk visits boxes made meanwhile, resets the budget only when it is
  // outermost, and leaves the depth as it found it.
  Rules rules = f.sheet("p::before { content: 'x' } ::before { color: red } :link { top: 1px }");
  f.doc.match_steps = 77;
  f.doc.restyle_depth = 1;
  apply_style_sheets_to_subtree(f.doc, f.ctx, *f.doc.root, rules);
  EXPECT_GT(f.doc.match_steps, 77u);
  f.doc.restyle_depth = 0;
  EXPECT_EQ(f.doc.sheet_apply_depth, 0);
  ElementId box = f.el(f.find("p")).children.front();
  EXPECT_EQ(f.matched(box), (Lines{"*::before applied", "*:link not-applied"}));
  EXPECT_NE(f.declared(box).find("color"), std::string::npos);
  EXPECT_EQ(f.matched(f.find("a")), (Lines{"*:link applied"}));

  // Nested in another walk: no reset, so nothing matches over the budget.
  f.doc.match_steps = 1'000'000'000;
  f.doc.sheet_apply_depth = 5;
  const std::size_t recorded = f.el(f.find("p")).matched_rules.size();
  apply_style_sheets_to_subtree(f.doc, f.ctx, f.find("p"), rules);
  EXPECT_EQ(f.doc.sheet_apply_depth, 5);
  EXPECT_GE(f.doc.match_steps, 1'000'000'000u);
  EXPECT_EQ(f.el(f.find("p")).matched_rules.size(), recorded);
  f.doc.sheet_apply_depth = 0;
  apply_style_sheets_to_subtree(f.doc, f.ctx, f.find("p"), rules);
  EXPECT_LT(f.doc.match_steps, 100u);
}

// The same walk done by hand, every rule tried on every element.
void walk_every_rule(RuleFixture& f, ElementId id, const Rules& rules) {
  if (!f.el(id).is_tag()) return;
  if (f.el(id).kind == ElementKind::kAnchor && f.el(id).attributes.count("href")) {
    f.el(id).pseudo_classes.push_back(names::kLink);
  }
  for (const auto& rule : rules) element_apply_sheet_rule(f.doc, f.ctx, id, rule);
  for (std::size_t i = 0; i < f.el(id).children.size(); ++i) {
    ElementId child = f.el(id).children[i];
    if (f.el(child).computed.read().display != display::kInlineText) walk_every_rule(f, child, rules);
  }
}

TEST(SheetWalk, LongSheetsGiveWhatEveryRuleGives) {
  // Enough rules for the walk to pick them by class and tag; classes listed
  // twice, boxes made by rules, rules of every subject kind, and descendant
  // rules whose ancestor class is there or nowhere (charged all the same).
  const std::string html =
      "<!doctype html><div class='a b a' id=top><p class=b>one <b>two</b></p><p class='c a'>x</p>"
      "<a href=u class=a>l</a><ul><li>1<li class=b>2<li>3</ul><span data-k=v>s</span></div>";
  const std::string text =
      ".a { color: red } .b { top: 1px } p { left: 2px } div .b { right: 3px } * { z-index: 1 } "
      ".a.b { bottom: 4px } p.c { width: 5px } #top { height: 6px } [data-k] { margin-top: 7px } "
      "li:first-child { margin-left: 8px } li + .b { padding-top: 9px } .b ~ li { padding-left: 1px } "
      "p::before { content: 'x' } .c::after { content: 'y' } ::before { color: blue } :link { top: 2px } "
      ".zz { color: green } ul > li { order: 3 } .a p { order: 4 } b { font-weight: 700 } .b::after { content: none } "
      ".nope .b { order: 5 } .b b { order: 6 } .c .a { order: 7 } ul.b li { order: 8 } .nope p.c::before { content: 'z' } "
      // Subjects shared by descendant rules whose ancestor class is nowhere,
      // matching the element or not, beside ones whose ancestor is there.
      ".gone .b { order: 9 } .gone p.c::before { content: 'w' } .nope [data-k] { order: 10 } .gone [data-k] { order: 11 } "
      ".nope li:first-child { order: 12 } .gone li:first-child { order: 13 } .a li:first-child { order: 14 } "
      ".nope [data-k=w] { order: 15 } .gone [data-k=v] { order: 16 } .gone .B { order: 17 } .nope .zz { order: 18 }";
  RuleFixture indexed(html);
  RuleFixture every(html);
  const Rules indexed_rules = indexed.sheet(text);
  const Rules every_rules = every.sheet(text);
  ASSERT_GE(indexed_rules.size(), 20u);
  apply_style_sheets_to_subtree(indexed.doc, indexed.ctx, *indexed.doc.root, indexed_rules);
  every.doc.sheet_apply_depth = 1;
  walk_every_rule(every, *every.doc.root, every_rules);
  ASSERT_EQ(indexed.doc.elements.size(), every.doc.elements.size());
  EXPECT_EQ(indexed.doc.match_steps, every.doc.match_steps);
  for (ElementId i = 0; i < indexed.doc.elements.size(); ++i) {
    EXPECT_EQ(indexed.matched(i), every.matched(i)) << "element " << i;
    EXPECT_EQ(indexed.declared(i), every.declared(i)) << "element " << i;
    EXPECT_EQ(indexed.el(i).children, every.el(i).children) << "element " << i;
  }
  EXPECT_EQ(indexed.matched(indexed.find("div")),
            (Lines{"*.a applied", "*.b applied", "* applied", "*.a.b applied", "*#top applied",
                   "*:link not-applied", "*.b::after applied"}));
}

// A class named thousands of times, among a few others: the indexed walk
// looks each distinct class of the list up once, gives what the plain walk
// gives (matches, declarations and steps), and both charge the reading of
// the class list to the match budget.
TEST(SheetWalk, RepeatedClassNamesAreLookedUpOnce) {
  std::string text;
  for (int i = 0; i < 16; ++i) text += ".c" + std::to_string(i) + " { order: " + std::to_string(i) + " } ";
  text += "div { top: 1px } .c1.c0 { left: 2px } .c2 span { right: 3px }";
  std::string names;
  for (int i = 0; i < 3000; ++i) names += i % 2 ? " c0" : " c1";
  const std::string html = "<!doctype html><div class='c2" + names + " c5'><span class='c1 c1'>x</span></div>";
  RuleFixture indexed(html), plain(html);
  plain.ctx.index_rules = 0;
  const Rules indexed_rules = indexed.sheet(text), plain_rules = plain.sheet(text);
  apply_style_sheets_to_subtree(indexed.doc, indexed.ctx, *indexed.doc.root, indexed_rules);
  apply_style_sheets_to_subtree(plain.doc, plain.ctx, *plain.doc.root, plain_rules);
  // c2, c1, c0 and c5 on the div, c1 on the span.
  EXPECT_EQ(indexed.doc.class_bucket_lookups, 5u);
  EXPECT_EQ(plain.doc.class_bucket_lookups, 0u);
  EXPECT_EQ(indexed.doc.match_steps, plain.doc.match_steps);
  ASSERT_EQ(indexed.doc.elements.size(), plain.doc.elements.size());
  for (ElementId i = 0; i < indexed.doc.elements.size(); ++i) {
    EXPECT_EQ(indexed.matched(i), plain.matched(i)) << "element " << i;
    EXPECT_EQ(indexed.declared(i), plain.declared(i)) << "element " << i;
  }
  EXPECT_EQ(indexed.matched(indexed.find("div")),
            (Lines{"*.c0 applied", "*.c1 applied", "*.c2 applied", "*.c5 applied", "div applied", "*.c1.c0 applied"}));
  EXPECT_EQ(indexed.matched(indexed.find("span")), (Lines{"*.c1 applied", "*.c2 span applied"}));
  // The class list of 3,002 names costs its own steps: 3002 / 64.
  RuleFixture bare("<!doctype html><div class='c2" + names + " c5'></div>");
  apply_style_sheets_to_subtree(bare.doc, bare.ctx, *bare.doc.root, {});
  EXPECT_EQ(bare.doc.match_steps, 3002u / 64);
}

// With the rule index switched off every rule is tried on every element:
// over the style and layout corpora and the widget board, both give each
// element the same matched rules, declarations, boxes and computed values,
// and a second walk of the author sheet charges the same match steps.
// An element's declared table in full (values with their kinds, order
// numbers and flags, the counter and flags of the table), its counters and
// its generated-content state.
std::string declared_in_full(const Element& e, StringIdTable& names) {
  const Style& d = e.declarations;
  std::string out = std::to_string(d.counter) + (d.log ? " log " + std::to_string(d.log->size()) : "") + (d.no_raw_copies ? " no-raw" : "") + "\n";
  for (const auto& [id, v] : d.values) {
    out += *names.name(id) + " " + std::to_string(static_cast<int>(v.kind)) + " #" + std::to_string(v.order) +
           (v.important ? " !" : "") + (v.has_var ? " var" : "") + ": " + css_dump_value(v) + "\n";
  }
  for (const auto& [name, value] : e.side.read().counters) out += "counter " + *names.name(name) + " " + std::to_string(value) + "\n";
  out += "increments " + std::to_string(e.increment_applications);
  if (const auto* g = e.content_state.get_if<Generated>()) {
    out += " generated " + std::to_string(g->applications) + "/" + std::to_string(g->pieces) + "/" +
           std::to_string(g->bytes);
  }
  return out;
}

// The pages the sheet walk tests style: the layout and style corpora and
// the widget board.
std::vector<std::filesystem::path> sheet_walk_pages(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files = corpus_layout_pages(dir / "tests");
  for (const auto& entry : std::filesystem::directory_iterator(dir / "tests" / "style-corpus")) {
    if (entry.path().extension() == ".html") files.push_back(entry.path());
  }
  files.push_back(dir / "bench" / "widget-board.html");
  return files;
}

// Every element of two stylings of one page alike: matched rules, the
// declared table in full, children and computed values (serials aside).
void expect_same_elements(testing::StyledPage& a_page, testing::StyledPage& b_page) {
  ASSERT_EQ(a_page.doc.elements.size(), b_page.doc.elements.size());
  auto matched = [](const Element& e) {
    std::string out;
    for (const MatchedRule& m : e.matched_rules) {
      out += std::to_string(m.rule->origin) + ":" + std::to_string(m.rule->order) + (m.applied ? "+ " : "- ");
    }
    return out;
  };
  for (ElementId i = 0; i < a_page.doc.elements.size(); ++i) {
    const Element &a = a_page.doc.elements[i], &b = b_page.doc.elements[i];
    ASSERT_EQ(matched(a), matched(b)) << "element " << i;
    ASSERT_EQ(declared_in_full(a, a_page.names), declared_in_full(b, b_page.names)) << "element " << i;
    ASSERT_EQ(a.children, b.children) << "element " << i;
    ComputedStyle x = a.computed.read();
    ComputedStyle y = b.computed.read();
    x.style_serial = y.style_serial = 0;
    ASSERT_EQ(x, y) << "element " << i;
  }
}

TEST(SheetWalk, IndexedRulesGiveThePlainWalkOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia";
  if (!std::filesystem::exists(dir / "tests" / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "tests" / "style-corpus" / "ua.css");
  const std::vector<std::filesystem::path> files = sheet_walk_pages(dir);
  ASSERT_GT(files.size(), 50u);
  std::size_t indexed_walks = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string html = corpus_read_file(file);
    testing::StyledPage plain, indexed;
    plain.ctx.index_rules = 0;
    DeclarationCache plain_cache, indexed_cache;
    plain.style(plain_cache, html, &ua);
    indexed.style(indexed_cache, html, &ua);
    expect_same_elements(plain, indexed);
    EXPECT_EQ(plain.doc.share_hits, indexed.doc.share_hits);
    if (!plain.doc.root) continue;
    const Rules& plain_rules = plain.doc.author_sheet.selectors;
    const Rules& indexed_rules = indexed.doc.author_sheet.selectors;
    apply_style_sheets_to_subtree(plain.doc, plain.ctx, *plain.doc.root, plain_rules);
    apply_style_sheets_to_subtree(indexed.doc, indexed.ctx, *indexed.doc.root, indexed_rules);
    EXPECT_EQ(plain.doc.match_steps, indexed.doc.match_steps);
    if (indexed_rules.size() >= 16) ++indexed_walks;
  }
  EXPECT_GT(indexed_walks, 0u);
}


// Rules taken onto equal tables: the same rules in other orders, onto style
// attributes and important values, counters set and stepped by rules, quotes
// and counters read by generated content, and nested walks of the images
// that generated content makes.
constexpr std::string_view kMergePage =
    "<!DOCTYPE html><html><head><style>"
    ".a{color:red;margin:1px 2px}.b{color:blue!important;padding:3px}.c{counter-increment:n}"
    ".d{counter-reset:n 2}.q{quotes:'<' '>'}.q::before{content:open-quote}.c::after{content:counter(n)}"
    ".e{color:green;margin-left:4px}p{border:1px solid}.i::before{content:url(x.png)}.v{--k:1px;left:var(--k)}"
    "</style></head><body>"
    "<p class=a>1</p><p class=a>2</p><p class=a>3</p><p class='a b'>4</p><p class='b a'>5</p><p class='a b'>6</p>"
    "<p class=a style='color:pink'>7</p><p class=a style='color:pink'>8</p><p class=b style='color:pink!important'>9</p>"
    "<p class=b style='color:pink!important'>10</p><div class=d><p class=c>11</p><p class=c>12</p><span class=c>13</span>"
    "<span class=c>14</span></div><div class=d><p class=c>15</p></div><div class='q a'>16</div><div class='q a'>17</div>"
    "<div class='q e'>18</div><p class='a e'>19</p><p class='e a'>20</p><p class='a e'>21</p><i class=i>22</i>"
    "<i class=i>23</i><b class=v>24</b><b class=v>25</b><b class='v a'>26</b><b class='v a'>27</b>"
    "</body></html>";

// With the merge memo switched off every element merges its rules one by
// one: over the style and layout corpora, the widget board and a page of
// the cases above, with the rule index on and off, both give each element
// the same declared table (order numbers and flags too), counters, matched
// rules, boxes and computed values; walks of the author sheet again, onto
// the merged tables, give the same too.
TEST(SheetWalk, MergedTablesGiveThePlainMergesOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia";
  if (!std::filesystem::exists(dir / "tests" / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "tests" / "style-corpus" / "ua.css");
  std::vector<std::pair<std::string, std::string>> pages{{"merge page", std::string(kMergePage)}};
  const std::vector<std::filesystem::path> files = sheet_walk_pages(dir);
  for (const auto& file : files) pages.emplace_back(file.filename().string(), corpus_read_file(file));
  ASSERT_GT(pages.size(), 50u);
  std::uint64_t hits = 0, merge_page_hits = 0;
  for (const auto& [name, html] : pages) {
    for (const std::uint8_t index : {1, 0}) {
      SCOPED_TRACE(name + (index ? "" : ", no rule index"));
      testing::StyledPage plain, memo;
      plain.ctx.memo_sheet_merges = 0;
      plain.ctx.index_rules = memo.ctx.index_rules = index;
      DeclarationCache plain_cache, memo_cache;
      plain.style(plain_cache, html, &ua);
      memo.style(memo_cache, html, &ua);
      EXPECT_EQ(plain.doc.sheet_merge_hits, 0u);
      hits += memo.doc.sheet_merge_hits;
      if (name == "merge page") merge_page_hits += memo.doc.sheet_merge_hits;
      for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "author sheet again" : "first pass");
        if (pass) {
          if (!plain.doc.root) break;
          apply_style_sheets_to_subtree(plain.doc, plain.ctx, *plain.doc.root, plain.doc.author_sheet.selectors);
          apply_style_sheets_to_subtree(memo.doc, memo.ctx, *memo.doc.root, memo.doc.author_sheet.selectors);
          EXPECT_EQ(plain.doc.match_steps, memo.doc.match_steps);
        }
        expect_same_elements(plain, memo);
      }
      EXPECT_EQ(plain.doc.generated_pieces, memo.doc.generated_pieces);
      EXPECT_EQ(plain.doc.generated_bytes, memo.doc.generated_bytes);
    }
  }
  EXPECT_GT(merge_page_hits, 20u);
  EXPECT_GT(hits, 10000u);
}


// A kept table goes only to an element whose table before the rules equals
// the one it was made from in every value, order number and flag, with the
// same counter, taking the same styles in the same order; tables with a
// log, and merges that set or step counters, are merged each time.
TEST(SheetWalk, MergeMemoTellsStartingTablesApart) {
  DocFixture f;
  const Style x = f.style("color: red; margin-left: 1px !important");
  const Style y = f.style("color: blue !important; top: 2px");
  const Style z = f.style("counter-reset: k 1; color: red");
  const Style g = f.style("color: green");
  auto value = [](const Style& from, std::uint32_t order, bool important) {
    PropertyValue v = *from.find(names::kColor);
    v.order = order;
    v.important = important;
    return v;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<StringId, PropertyValue>> start;
    std::int32_t counter;
    bool log;
    std::vector<const Style*> styles;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, false, {&x, &y}},
      {"the styles the other way", {}, 0, false, {&y, &x}},
      {"a style twice", {}, 0, false, {&x, &x}},
      {"a value", {{names::kColor, value(g, 1, false)}}, 1, false, {&x, &y}},
      {"its order", {{names::kColor, value(g, 2, false)}}, 1, false, {&x, &y}},
      {"important", {{names::kColor, value(g, 1, true)}}, 1, false, {&x, &y}},
      {"another value", {{names::kColor, value(x, 1, false)}}, 1, false, {&x, &y}},
      {"another property", {{names::kTop, value(g, 1, false)}}, 1, false, {&x, &y}},
      {"another counter", {{names::kColor, value(g, 1, false)}}, 7, false, {&x, &y}},
      {"a log", {{names::kColor, value(g, 1, false)}}, 1, true, {&x, &y}},
      {"a counter reset", {}, 0, false, {&x, &z}},
  };
  SheetMergeMemo memo;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      for (int twice = 0; twice < 2; ++twice) {
        SCOPED_TRACE(std::string(c.name) + (round ? ", again" : ""));
        ElementId ids[2] = {f.tag("p"), f.tag("p")};
        for (ElementId id : ids) {
          Style& d = f.el(id).declarations;
          for (const auto& [property, v] : c.start) d.values.insert_or_assign(property, v);
          d.counter = c.counter;
          if (c.log) d.log.emplace();
        }
        for (const Style* s : c.styles) {
          memo.hold(s);
          element_add_style(f.doc, f.ctx, ids[1], *s);
        }
        memo.flush(f.doc, f.ctx, ids[0]);
        EXPECT_EQ(declared_in_full(f.el(ids[0]), f.names), declared_in_full(f.el(ids[1]), f.names));
      }
    }
  }
  // Kept the second time a case comes, taken twice in the second round, but
  // for the log, the counter reset and the memo's first merge.
  EXPECT_EQ(memo.hits(), 2 * (cases.size() - 2) - 1);
}

}  // namespace
}  // namespace folia
