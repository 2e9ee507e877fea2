#include "folia/element/cascade_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "folia/css/dump.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

bool shares(StyleFixture& f, std::string_view a, std::string_view b) {
  return document_element(f.doc, f.id(a)).computed.same_record(document_element(f.doc, f.id(b)).computed);
}

TEST(StyleSharing, KeyIsTheParentSerialAndTheMatchedRules) {
  StyleFixture f;
  f.style("<p id=p></p>");
  Element& p = document_element(f.doc, f.id("p"));
  p.matched_rules.clear();
  for (auto [order, applied] : {std::pair{3u, true}, {12u, false}, {40u, true}}) {
    auto rule = std::make_shared<CssSelector>();
    rule->order = order;
    p.matched_rules.push_back({rule, applied});
  }
  auto user = std::make_shared<CssSelector>();
  user->origin = 2;
  user->order = 5;
  p.matched_rules.push_back({user, true});
  const std::uint64_t parent_serial = document_element(f.doc, *p.parent).computed.read().style_serial;
  EXPECT_EQ(style_cache_key(f.doc, f.id("p")), std::to_string(parent_serial) + "|3!12|40|8589934597");
  EXPECT_TRUE(style_cache_key(f.doc, *f.doc.root).starts_with("0"));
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

TEST(StyleSharing, AStyleAttributeOrAVarNeverShares) {
  StyleFixture f;
  f.style("<style>li{--c:red;color:var(--c)}</style><ul><li class=a>1</li><li class=a>2</li></ul>");
  EXPECT_EQ(f.doc.share_hits, 0u);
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
  EXPECT_TRUE(style_cache_key(f.doc, f.id("a")).starts_with("4294967296"));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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
  std::uint64_t memo_hits = 0, font_memo_hits = 0;
  for (const auto& [name, html] : pages) {
    SCOPED_TRACE(name);
    testing::StyledPage plain, shared;
    plain.ctx.share_styles = false;
    plain.ctx.memo_variables = false;
    plain.ctx.memo_fonts = false;
    DeclarationCache plain_cache, shared_cache;
    plain.style(plain_cache, html, &ua);
    shared.style(shared_cache, html, &ua);
    ASSERT_EQ(plain.doc.elements.size(), shared.doc.elements.size());
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass ? "styled again" : "first pass");
      if (pass) {
        testing::style_subtree_again(plain.doc, plain.ctx, plain_cache, *plain.doc.root);
        testing::style_subtree_again(shared.doc, shared.ctx, shared_cache, *shared.doc.root);
      }
      EXPECT_EQ(plain.doc.var_memo.hits, 0u);
      for (ElementId i = 0; i < plain.doc.elements.size(); ++i) {
        ComputedStyle a = plain.doc.elements[i].computed.read();
        ComputedStyle b = shared.doc.elements[i].computed.read();
        a.style_serial = b.style_serial = 0;
        ASSERT_EQ(a, b) << "element " << i;
        ASSERT_EQ(css_dump_style(plain.doc.elements[i].declarations, plain.names),
                  css_dump_style(shared.doc.elements[i].declarations, shared.names))
            << "element " << i;
        const Element& e = shared.doc.elements[i];
        if (!pass && (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) && e.computed.shared()) {
          ++shared_texts;
        }
      }
    }
    memo_hits += shared.doc.var_memo.hits;
    font_memo_hits += shared.doc.font_memo_hits;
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

}  // namespace
}  // namespace folia
