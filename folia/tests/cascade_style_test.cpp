#include "folia/element/cascade_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "folia/css/dump.h"
#include "folia/element/restyle_after_patch.h"
#include "folia/element/style_subtree.h"
#include "folia/patch/attribute_refill.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/restyle.h"
#include "folia/tests/laid_out_fixture.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

bool shares(StyleFixture& f, std::string_view a, std::string_view b) {
  return document_element(f.doc, f.id(a)).computed.same_record(document_element(f.doc, f.id(b)).computed);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fields of a sharing key written as decimal text: the parent's serial,
// then "|" (applied) or "!" and each rule's origin/order key. Equal texts mean
// equal field lists, the equality the cache's keys must keep.
std::string decimal_key(const Document& doc, ElementId id) {
  const Element& e = document_element(doc, id);
  std::string key = std::to_string(e.parent ? document_element(doc, *e.parent).computed.read().style_serial : 0u);
  for (const MatchedRule& m : e.matched_rules) {
    key += m.applied ? '|' : '!';
    key += std::to_string(m.rule ? (static_cast<std::uint64_t>(m.rule->origin) << 32) | m.rule->order : 0);
  }
  return key;
}

TEST(StyleSharing, KeysAreEqualExactlyWhenTheirFieldsAre) {
  StyleFixture f;
  f.style("<p id=p></p>");
  Element& p = document_element(f.doc, f.id("p"));
  struct Rule {
    std::uint32_t origin, order;
    bool applied;
    bool null = false;
  };
  // Lists that differ in one field each, in the number of rules, in where
  // the digits of neighbouring rules split, in values just inside and just
  // outside the four-byte form, and a missing rule against origin 0 order 0
  // (one key, as before).
  const std::vector<std::vector<Rule>> lists = {
      {{0, 3, true}, {0, 12, false}, {0, 40, true}, {2, 5, true}},
      {{0, 3, true}, {0, 12, true}, {0, 40, true}, {2, 5, true}},
      {{0, 3, true}, {0, 13, false}, {0, 40, true}, {2, 5, true}},
      {{0, 3, true}, {0, 12, false}, {0, 40, true}, {0, 5, true}},
      {{0, 3, true}, {0, 12, false}, {0, 40, true}},
      {},
      {{0, 1, true}, {0, 23, true}},
      {{0, 12, true}, {0, 3, true}},
      {{0, 123, true}},
      {{1, 0, true}},
      {{0, 1u << 31, true}},
      {{0, 0, true}},
      {{0, 0, true, true}},
      {{0, 0, false, true}},
      {{7, (1u << 27) - 1, true}},
      {{8, 0, true}},
      {{0, 1u << 27, false}},
      {{0, 1u << 27, true}},
      {{0, 0xffffffffu, true}, {7, (1u << 27) - 1, true}},
      {{7, (1u << 27) - 1, true}, {0, 0xffffffffu, true}},
      {{0xffffffffu, 0xffffffffu, false}},
      {{0, 0, true}, {0, 0, true}, {0, 0, true}},
  };
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& list : lists) {
    p.matched_rules.clear();
    for (const Rule& r : list) {
      std::shared_ptr<CssSelector> rule;
      if (!r.null) {
        rule = std::make_shared<CssSelector>();
        rule->origin = r.origin;
        rule->order = r.order;
      }
      p.matched_rules.push_back({rule, r.applied});
    }
    keys.emplace_back(style_cache_key(f.doc, f.id("p")), decimal_key(f.doc, f.id("p")));
  }
  EXPECT_EQ(keys[11].first, keys[12].first);
  for (std::size_t a = 0; a < keys.size(); ++a) {
    for (std::size_t b = 0; b < keys.size(); ++b) {
      EXPECT_EQ(keys[a].first == keys[b].first, keys[a].second == keys[b].second) << a << " " << b;
    }
  }
  // The key written over a longer one in the same buffer is the fresh key.
  std::string buffer(200, 'x');
  style_cache_key_into(f.doc, f.id("p"), buffer);
  EXPECT_EQ(buffer, keys.back().first);
  EXPECT_EQ(style_cache_key(f.doc, f.id("p")), keys.back().first);
  EXPECT_NE(style_cache_key(f.doc, *f.doc.root), style_cache_key(f.doc, f.id("p")));
}

// Every element of the corpora, styled, styled again and restyled with a
// hover chain: two elements get the same sharing key exactly when their
// decimal field texts are equal, so the cache shares the same records.
TEST(StyleSharing, KeysPartitionTheCorporaAsTheirFieldTextsDo) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia";
  if (!std::filesystem::exists(dir / "tests" / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = read_file(dir / "tests" / "style-corpus" / "ua.css");
  std::vector<std::filesystem::path> files{dir / "bench" / "widget-board.html"};
  for (const char* folder : {"tests/style-corpus", "tests/layout-corpus", "tests/render-tree"}) {
    if (!std::filesystem::exists(dir / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
      if (entry.path().extension() == ".html") files.push_back(entry.path());
    }
  }
  std::sort(files.begin() + 1, files.end());
  ASSERT_GT(files.size(), 50u);
  std::size_t keyed = 0;
  std::uint64_t hits = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    testing::StyledPage page;
    DeclarationCache cache;
    page.style(cache, read_file(file), &ua);
    for (int pass = 0; pass < 3; ++pass) {
      if (pass == 1) testing::style_subtree_again(page.doc, page.ctx, cache, *page.doc.root);
      if (pass == 2) {
        const ElementId last = static_cast<ElementId>(page.doc.elements.size() - 1);
        testing::add_pseudo_class_chain(page.doc, last, page.names.intern("hover"));
        testing::style_subtree_again(page.doc, page.ctx, cache, *page.doc.root);
      }
      std::map<std::string, std::string> by_key, by_text;
      for (ElementId i = 0; i < page.doc.elements.size(); ++i) {
        const Element& e = page.doc.elements[i];
        if (!e.is_tag() && i != *page.doc.root) continue;
        const std::string key = style_cache_key(page.doc, i);
        const std::string text = decimal_key(page.doc, i);
        ASSERT_EQ(by_key.try_emplace(key, text).first->second, text) << "element " << i;
        ASSERT_EQ(by_text.try_emplace(text, key).first->second, key) << "element " << i;
        ++keyed;
      }
    }
    hits += page.doc.share_hits;
  }
  EXPECT_GT(keyed, 10000u);
  EXPECT_GT(hits, 1000u);
}

TEST(StyleSharing, WhoShares) {
  struct Case {
    const char* name;
    const char* body;
    bool share_styles = true;
    bool scan_ids = true;
    bool shared;
  };
  const Case cases[] = {
      {"equal classes", "<ul><li id=a class=x>1</li><li id=b class=x>2</li></ul>", true, true, true},
      {"a title", "<ul><li id=a>1</li><li id=b title=t>2</li></ul>", true, true, false},
      {"sharing off", "<ul><li id=a>1</li><li id=b>2</li></ul>", false, true, false},
      {"data attribute", "<ul><li id=a data-k=1>1</li><li id=b data-k=2>2</li></ul>", true, true, true},
      {"empty style", "<ul><li id=a>1</li><li id=b style=''>2</li></ul>", true, true, false},
      {"an id rule", "<style>#zz{color:red}</style><ul><li id=a>1</li><li id=b>2</li></ul>", true, true, false},
      {"an id attribute rule", "<style>[ID=zz]{color:red}</style><ul><li id=a>1</li><li id=b>2</li></ul>", true, true,
       false},
      {"ids unscanned", "<ul><li id=a>1</li><li id=b>2</li></ul>", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleFixture f;
    f.ctx.share_styles = c.share_styles;
    f.ctx.scan_rules_for_ids = c.scan_ids;
    f.style(c.body);
    EXPECT_EQ(shares(f, "a", "b"), c.shared);
    EXPECT_EQ(f.doc.share_hits > 0, c.shared);
  }
}

// A ::before and an ::after box of one element match nothing themselves:
// each keeps the rule its element matched for it.
TEST(StyleSharing, GeneratedBoxesKeepTheirOwnRules) {
  StyleFixture f;
  f.style("<style>.t::before{content:'[';color:red}.t::after{content:']';color:blue;margin-left:4px}"
          ".t::before,.t::after{padding-left:1px}</style><p><span id=s class=t>ab</span><span id=u class=t>c</span></p>");
  for (const char* span : {"s", "u"}) {
    SCOPED_TRACE(span);
    const Element& e = document_element(f.doc, f.id(span));
    ASSERT_GE(e.children.size(), 3u);
    const ComputedStyle& before = document_element(f.doc, e.children.front()).computed.read();
    const ComputedStyle& after = document_element(f.doc, e.children.back()).computed.read();
    EXPECT_EQ(before.color, WebColor::rgba(255, 0, 0));
    EXPECT_EQ(after.color, WebColor::rgba(0, 0, 255));
    EXPECT_EQ(px(before.margin_left), 0.0f);
    EXPECT_EQ(px(after.margin_left), 4.0f);
    EXPECT_EQ(px(after.padding_left), 1.0f);
  }
}

TEST(StyleSharing, VarValuesShareUnderTheirSwitchAndAStyleAttributeNever) {
  const char* body = "<style>li{--c:red;color:var(--c)}</style><ul><li id=a class=a>1</li><li id=b class=a>2</li></ul>";
  for (const bool var_sharing : {false, true}) {
    SCOPED_TRACE(var_sharing);
    StyleFixture f;
    f.ctx.share_var_styles = var_sharing;
    f.style(body);
    EXPECT_EQ(shares(f, "a", "b"), var_sharing);
    // The sharer holds the declarations its own substitution gives.
    EXPECT_EQ(css_dump_style(document_element(f.doc, f.id("b")).declarations, f.names),
              css_dump_style(document_element(f.doc, f.id("a")).declarations, f.names));
    EXPECT_EQ(f.cs("b").color, f.cs("a").color);
  }
  StyleFixture f;
  f.style("<ul><li class=a style='--c:red;color:var(--c)'>1</li>"
          "<li class=a style='--c:red;color:var(--c)'>2</li></ul>");
  EXPECT_EQ(f.doc.share_hits, 0u);
}

TEST(StyleSharing, AttrValuesReadEachElementsOwnAttributes) {
  // Siblings alike but for the attribute an attr() value reads: each takes
  // its own, and one whose value is not of the type takes the fallback.
  for (const bool var_sharing : {false, true}) {
    SCOPED_TRACE(var_sharing);
    StyleFixture f;
    f.ctx.share_var_styles = var_sharing;
    f.style("<style>li{width:attr(data-w px, 5px);color:attr(data-c type(<color>), green)}</style>"
            "<ul><li id=a class=a data-w=3 data-c=red>1</li><li id=b class=a data-w=7>2</li>"
            "<li id=c class=a data-w=7px data-c=qq>3</li></ul>");
    EXPECT_FALSE(shares(f, "a", "b"));
    EXPECT_EQ(px(f.cs("a").width), 3.0f);
    EXPECT_EQ(px(f.cs("b").width), 7.0f);
    EXPECT_EQ(px(f.cs("c").width), 5.0f);
    EXPECT_EQ(f.cs("a").color, WebColor::rgba(255, 0, 0));
    EXPECT_EQ(f.cs("c").color, WebColor::rgba(0, 128, 0));
  }
}

TEST(StyleSharing, HoveredElementsComputeTheirOwnAndTheCacheStaysBounded) {
  StyleFixture f;
  std::string list = "<ul>";
  for (int i = 0; i < 20; ++i) list += "<li id=i" + std::to_string(i) + ">x</li>";
  f.style(list + "</ul>");
  EXPECT_TRUE(shares(f, "i1", "i2"));
  const StringId hover = f.names.intern("hover");
  const ElementId a = f.id("i3");
  const ElementId b = f.id("i4");
  for (int round = 0; round < 1000; ++round) {
    document_element(f.doc, a).pseudo_classes.clear();
    document_element(f.doc, b).pseudo_classes.clear();
    document_element(f.doc, round % 2 ? a : b).pseudo_classes.push_back(hover);
    testing::style_subtree_again(f.doc, f.ctx, f.cache, *f.doc.root);
    ASSERT_LE(f.doc.style_cache.size(), f.doc.elements.size());
  }
  // i3 was hovered last: it computed its own record, its siblings still share.
  EXPECT_FALSE(shares(f, "i3", "i5"));
  EXPECT_TRUE(shares(f, "i4", "i5"));
  // A computed style equals the shared one but for its serial.
  ComputedStyle own = document_element(f.doc, a).computed.read();
  own.style_serial = f.cs("i5").style_serial;
  EXPECT_EQ(own, f.cs("i5"));
}

// The stamp passes the 32-bit range (hours of a busy widget) and keeps
// counting; the sharing key carries the whole stamp.
TEST(StyleSharing, TheStyleStampOutlastsThirtyTwoBits) {
  StyleFixture f;
  f.style("<ul id=u><li id=a>1</li></ul>");
  f.ctx.share_styles = false;
  f.doc.style_serial = std::numeric_limits<std::uint32_t>::max();
  element_cascade_style(f.doc, f.ctx, f.id("u"));
  element_cascade_style(f.doc, f.ctx, f.id("a"));
  EXPECT_EQ(f.cs("u").style_serial, std::uint64_t{1} << 32);
  EXPECT_EQ(f.cs("a").style_serial, (std::uint64_t{1} << 32) + 1);
  // The key tells the stamp from the stamp cut to its low 32 bits.
  const std::string key = style_cache_key(f.doc, f.id("a"));
  document_element(f.doc, f.id("u")).computed.write(f.doc.style_writes).style_serial = 0;
  EXPECT_NE(style_cache_key(f.doc, f.id("a")), key);
}

// Custom properties read from different places: inherited, overridden on a
// nested card, guaranteed-invalid, cyclic, chained through a later
// declaration, under !important, in shorthands and style attributes; each
// case repeated so that remembered resolutions are taken.
std::string var_page() {
  std::string page =
      "<style>:root{--gap:4px;--c:red}"
      ".card{--accent:blue;border:1px solid var(--accent);padding:var(--gap)}.card.alt{--accent:green}"
      ".card .t{color:var(--accent);margin:var(--gap) var(--none, 2px);--mine:var(--accent)}"
      ".card .t b{outline-color:var(--mine)}"
      ".inv{--c:initial}.inv p{color:var(--c, purple)}.unset{--gap:unset}"
      ".cyc{--a:var(--b);--b:var(--a);color:var(--a, teal)}"
      ".chain{padding-left:var(--x);--x:var(--y);--y:3px}"
      ".imp{color:var(--c) !important}.imp{color:blue}.bg{background:var(--c) url(a.png) no-repeat}"
      ".late{width:var(--w)}.late.w{--w:10px}.bad{width:var(--c)}.fb{height:var(--h, var(--gap))}</style>";
  for (int i = 0; i < 4; ++i) {
    page += "<div class=card><p class=t>a<b>b</b></p></div>"
            "<div class='card alt'><p class=t>b<b>b</b></p><div class=card><p class=t>c<b>c</b></p></div></div>"
            "<div class=inv><p>x</p><div class=card><p class=t>y</p></div></div>"
            "<div class=unset><p class=fb>u</p><div class=card><p class=t>u</p></div></div>"
            "<div class=cyc>y</div><div class=chain>z</div><div class=chain style='--y:5px'>z</div>"
            "<p class=imp>i</p><p class=bg>bg</p><div class=late>l</div><div class='late w'>l</div>"
            "<div class=bad>b</div><div class=fb style='--h:var(--c)'>f</div><div class=fb>f</div>";
  }
  return page;
}

// Shared records (the sharing cache and the text styles made once per
// parent record), remembered var() resolutions and remembered fonts give
// every element the declarations, values and fonts the plain pass computes; only the stamps differ,
// as shared records skip the count.
TEST(StyleSharing, SharedRecordsEqualThePlainPassOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia";
  if (!std::filesystem::exists(dir / "tests" / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = read_file(dir / "tests" / "style-corpus" / "ua.css");
  std::vector<std::pair<std::string, std::string>> pages{
      {"widget-board.html", read_file(dir / "bench" / "widget-board.html")}, {"var page", var_page()}};
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"tests/style-corpus", "tests/layout-corpus", "tests/render-tree"}) {
    if (!std::filesystem::exists(dir / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
      if (entry.path().extension() == ".html") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) pages.emplace_back(f.filename().string(), read_file(f));
  ASSERT_GT(pages.size(), 50u);
  std::size_t shared_texts = 0;
  std::uint64_t memo_hits = 0, font_memo_hits = 0, last_font_hits = 0, hits_with_var = 0, hits_without_var = 0;
  for (const auto& [name, html] : pages) {
    SCOPED_TRACE(name);
    // Sharing with and without the records of elements with var() values.
    testing::StyledPage plain, shared, no_var;
    plain.ctx.share_styles = false;
    plain.ctx.memo_variables = false;
    plain.ctx.memo_fonts = false;
    no_var.ctx.share_var_styles = false;
    DeclarationCache plain_cache, shared_cache, no_var_cache;
    plain.style(plain_cache, html, &ua);
    shared.style(shared_cache, html, &ua);
    no_var.style(no_var_cache, html, &ua);
    ASSERT_EQ(plain.doc.elements.size(), shared.doc.elements.size());
    ASSERT_EQ(plain.doc.elements.size(), no_var.doc.elements.size());
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass ? "styled again" : "first pass");
      if (pass) {
        testing::style_subtree_again(plain.doc, plain.ctx, plain_cache, *plain.doc.root);
        testing::style_subtree_again(shared.doc, shared.ctx, shared_cache, *shared.doc.root);
        testing::style_subtree_again(no_var.doc, no_var.ctx, no_var_cache, *no_var.doc.root);
      }
      EXPECT_EQ(plain.doc.var_memo.hits, 0u);
      for (ElementId i = 0; i < plain.doc.elements.size(); ++i) {
        ComputedStyle a = plain.doc.elements[i].computed.read();
        const std::string declared = css_dump_style(plain.doc.elements[i].declarations, plain.names);
        a.style_serial = 0;
        for (testing::StyledPage* page : {&shared, &no_var}) {
          ComputedStyle b = page->doc.elements[i].computed.read();
          b.style_serial = 0;
          ASSERT_EQ(a, b) << "element " << i << (page == &shared ? "" : " without var sharing");
          ASSERT_EQ(declared, css_dump_style(page->doc.elements[i].declarations, page->names))
              << "element " << i << (page == &shared ? "" : " without var sharing");
        }
        const Element& e = shared.doc.elements[i];
        if (!pass && (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) && e.computed.shared()) {
          ++shared_texts;
        }
      }
    }
    hits_with_var += shared.doc.share_hits;
    hits_without_var += no_var.doc.share_hits;
    memo_hits += shared.doc.var_memo.hits;
    font_memo_hits += shared.doc.font_memo_hits;
    last_font_hits += shared.doc.font_memo_last.hits;
    EXPECT_TRUE(plain.doc.font_memo.empty());
    EXPECT_EQ(plain.doc.font_creates, shared.doc.font_creates);
    ASSERT_EQ(plain.doc.font_cache.size(), shared.doc.font_cache.size());
    for (auto a = plain.doc.font_cache.begin(), b = shared.doc.font_cache.begin(); a != plain.doc.font_cache.end();
         ++a, ++b) {
      EXPECT_EQ(a->first, b->first);
      EXPECT_EQ(a->second, b->second);
    }
  }
  EXPECT_GT(shared_texts, 1000u);
  EXPECT_GT(memo_hits, 100u);
  EXPECT_GT(font_memo_hits, 1000u);
  EXPECT_GT(last_font_hits, 500u);
  EXPECT_GT(hits_with_var, hits_without_var + 1000);
}

// Box lengths left at their initial values without the look-up, and text
// children taking a recent text style of equal text values, give every
// element the values the plain pass computes: over the corpora, styled
// twice, and over a page whose parents differ from their neighbours in one
// text value each and whose boxes declare single border and corner
// properties. Fewer records hold the same values.
TEST(StyleSharing, ComputeShortcutsGiveThePlainValuesOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia";
  if (!std::filesystem::exists(dir / "tests" / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = read_file(dir / "tests" / "style-corpus" / "ua.css");
  std::string texts = "<style>.w{white-space:pre}.b{word-break:break-all}.o{overflow-wrap:anywhere}"
                      ".u{text-transform:uppercase}.l{line-height:2}.f{font-size:20px}.m{margin:0}</style>";
  for (int round = 0; round < 3; ++round) {
    for (const char* c : {"", "w", "b", "o", "u", "l", "f", "m", "w b", "l f"}) {
      texts += std::string("<p class='") + c + "'>a <b>b</b> c</p><div class='" + c + "'>d</div>";
    }
  }
  texts += "<div style='border-left-color:red'>x</div><div style='border-top-style:solid'>x</div>"
           "<div style='border-right-width:4px;border-right-style:dashed'>x</div>"
           "<div style='border-bottom-width:0.3px;border-bottom-style:solid'>x</div>"
           "<div style='border-top-left-radius:3px 5%;margin-top:1em;padding-right:10%;width:calc(50% - 2em)'>x</div>"
           "<div style='left:2em;bottom:auto;min-height:inherit;max-width:none'>x</div>"
           "<div style='border:1em solid;margin-left:auto'>x</div>";
  std::vector<std::pair<std::string, std::string>> pages{
      {"widget-board.html", read_file(dir / "bench" / "widget-board.html")}, {"var page", var_page()},
      {"text values", "<!DOCTYPE html><html><body>" + texts + "</body></html>"}};
  for (const char* folder : {"tests/style-corpus", "tests/layout-corpus", "tests/render-tree"}) {
    if (!std::filesystem::exists(dir / folder)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
      if (entry.path().extension() == ".html") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) pages.emplace_back(f.filename().string(), read_file(f));
  }
  ASSERT_GT(pages.size(), 50u);
  std::size_t plain_records = 0, fast_records = 0;
  for (const auto& [name, html] : pages) {
    SCOPED_TRACE(name);
    testing::StyledPage plain, fast;
    plain.ctx.initial_box_lengths = 0;
    plain.ctx.text_styles_by_value = 0;
    DeclarationCache plain_cache, fast_cache;
    plain.style(plain_cache, html, &ua);
    fast.style(fast_cache, html, &ua);
    ASSERT_EQ(plain.doc.elements.size(), fast.doc.elements.size());
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass ? "styled again" : "first pass");
      if (pass) {
        testing::style_subtree_again(plain.doc, plain.ctx, plain_cache, *plain.doc.root);
        testing::style_subtree_again(fast.doc, fast.ctx, fast_cache, *fast.doc.root);
      }
      for (ElementId i = 0; i < plain.doc.elements.size(); ++i) {
        ComputedStyle a = plain.doc.elements[i].computed.read();
        ComputedStyle b = fast.doc.elements[i].computed.read();
        a.style_serial = b.style_serial = 0;
        ASSERT_EQ(a, b) << "element " << i;
        const Element &x = plain.doc.elements[i], &y = fast.doc.elements[i];
        ASSERT_EQ(x.display_text, y.display_text) << "element " << i;
        ASSERT_EQ(x.text_width, y.text_width) << "element " << i;
      }
    }
    plain_records += testing::count_computed_styles(plain.doc);
    fast_records += testing::count_computed_styles(fast.doc);
  }
  EXPECT_LT(fast_records, plain_records);
}

// Elements with var() values sharing records across siblings and cousins,
// then: a parent's custom property changed by its declarations alone (its
// record kept, only the child restyled), by its class and by a patch of its
// style attribute; a sharer's declarations changed alone (its key kept); a
// class change on one sharer and back; and
// a restyle with the budget almost spent, so that the plain pass runs out
// at the second sibling. After each step every element's values and
// declarations are the plain pass's.
TEST(StyleSharing, VarRecordsFollowParentsClassesPatchesAndTheBudget) {
  const std::string body =
      "<style>:root{--c:red;--g:2px}.p{--c:blue}.p.q{--c:green}"
      ".k{color:var(--c);padding:var(--g);--m:var(--c)}.k b{outline-color:var(--m)}.k.z{margin:var(--g)}</style>"
      "<div class=p id=p1><p class=k id=a>a<b id=ab>b</b></p><p class=k id=b>b<b id=bb>b</b></p></div>"
      "<div class=p id=p2><p class=k id=c>c<b id=cb>c</b></p></div><div class=p id=p3><p class=k id=d>d</p></div>";
  LaidOutFixture plain, no_var, shared;
  plain.ctx.share_styles = false;
  no_var.ctx.share_var_styles = false;
  LaidOutFixture* const runs[] = {&plain, &no_var, &shared};
  for (LaidOutFixture* f : runs) f->lay_out(body);
  const auto same_as_plain = [&](const char* step) {
    SCOPED_TRACE(step);
    for (LaidOutFixture* f : {&no_var, &shared}) {
      ASSERT_EQ(f->doc.elements.size(), plain.doc.elements.size());
      for (ElementId i = 0; i < plain.doc.elements.size(); ++i) {
        ComputedStyle a = plain.doc.elements[i].computed.read();
        ComputedStyle b = f->doc.elements[i].computed.read();
        a.style_serial = b.style_serial = 0;
        ASSERT_EQ(a, b) << "element " << i;
        ASSERT_EQ(css_dump_style(plain.doc.elements[i].declarations, plain.names),
                  css_dump_style(f->doc.elements[i].declarations, f->names))
            << "element " << i;
      }
    }
  };
  const auto each = [&](auto&& step) {
    for (LaidOutFixture* f : runs) step(*f);
  };
  // As a patch changes attributes: the rules matched again, the subtree's
  // declarations made afresh and the element restyled with its subtree.
  const auto set_attribute = [](LaidOutFixture& f, const char* element, const char* name, const char* value) {
    const ElementId id = f.id(element);
    std::map<std::string, std::string> map = document_element(f.doc, id).attributes;
    map.insert_or_assign(name, value);
    {
      UpdateScope scope(f.doc);
      element_refill_attributes(f.doc, f.ctx, id, map, false, nullptr);
    }
    reapply_rules_subtree(f.doc, f.ctx, id);
    restyle_after_patch(f.doc, f.ctx, {id}, {}, false, {}, {}, {}, {});
  };
  const auto set_class = [&](LaidOutFixture& f, const char* element, const char* value) {
    set_attribute(f, element, "class", value);
  };
  same_as_plain("styled");
  EXPECT_TRUE(shares(shared, "a", "b"));
  EXPECT_TRUE(shares(shared, "a", "c"));
  EXPECT_TRUE(shares(shared, "ab", "cb"));
  EXPECT_FALSE(shares(no_var, "a", "b"));

  // b loses a declared value but keeps its matched rules (its sharing key),
  // then has it back.
  each([&](LaidOutFixture& f) {
    reapply_rules_subtree(f.doc, f.ctx, f.id("b"));
    document_element(f.doc, f.id("b")).declarations.values.erase(names::kColor);
    style_subtree(f.doc, f.ctx, f.id("b"), true);
  });
  same_as_plain("a sharer's declarations alone");
  EXPECT_FALSE(shares(shared, "a", "b"));
  each([&](LaidOutFixture& f) {
    reapply_rules_subtree(f.doc, f.ctx, f.id("b"));
    style_subtree(f.doc, f.ctx, f.id("b"), true);
  });
  same_as_plain("its declarations back");

  // p2 takes the root's --c in its declarations and keeps its record
  // (shared with p1 and p3), so c's sharing key is still a's.
  each([&](LaidOutFixture& f) {
    const StringId c = f.names.intern("--c");
    const PropertyValue red = *document_element(f.doc, *f.doc.root).declarations.find(c);
    reapply_rules_subtree(f.doc, f.ctx, f.id("c"));
    document_element(f.doc, f.id("p2")).declarations.values.insert_or_assign(c, red);
    style_subtree(f.doc, f.ctx, f.id("c"), true);
  });
  same_as_plain("a parent's declarations alone");
  EXPECT_FALSE(shares(shared, "a", "c"));
  EXPECT_TRUE(shares(shared, "a", "d"));

  each([&](LaidOutFixture& f) { set_class(f, "p1", "p q"); });
  same_as_plain("a parent's class");
  EXPECT_TRUE(shares(shared, "a", "b"));
  EXPECT_FALSE(shares(shared, "a", "d"));

  each([&](LaidOutFixture& f) { set_class(f, "b", "k z"); });
  same_as_plain("a sharer's class");
  EXPECT_FALSE(shares(shared, "a", "b"));
  each([&](LaidOutFixture& f) { set_class(f, "b", "k"); });
  same_as_plain("the class back");

  each([&](LaidOutFixture& f) {
    set_attribute(f, "p3", "style", "--c:teal;--g:5px");
    set_attribute(f, "p1", "data-x", "1");
  });
  same_as_plain("patches");
  EXPECT_TRUE(shares(shared, "a", "b"));
  EXPECT_NE(plain.cs("d").color, plain.cs("c").color);

  // Each p.k charges three substituted values and each b one.
  each([&](LaidOutFixture& f) {
    reapply_rules_subtree(f.doc, f.ctx, f.id("p1"));
    f.doc.var_budget.remaining = 4;
    style_subtree(f.doc, f.ctx, f.id("p1"), true);
  });
  same_as_plain("the budget spent");
  EXPECT_NE(plain.cs("a").color, plain.cs("b").color);
  // The next restyle has the whole budget again.
  each([&](LaidOutFixture& f) {
    reapply_rules_subtree(f.doc, f.ctx, f.id("p1"));
    style_subtree(f.doc, f.ctx, f.id("p1"), true);
  });
  same_as_plain("the budget back");
  EXPECT_EQ(plain.cs("a").color, plain.cs("b").color);
}

}  // namespace
}  // namespace folia
