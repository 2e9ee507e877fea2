/*
 * Feeds new markup to an already built page and checks which of three ways the update took:
 * filling template holes, diffing the trees, or refusing so that the page is rebuilt. Most tests
 * derive the new markup from the old by replacing a piece of text, pass it through one helper that
 * names the path, and then compare the page with one built anew from the same markup. Others pin
 * the limits that force a refusal, the ownership of the document's text, and the counters an
 * update moves. Element ids taken before an update are reused after it just where the update was
 * expected to happen in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "folia/css/dump.h"
#include "folia/hit/targets.h"
#include "folia/patch/hole_apply.h"
#include "folia/patch/markup_diff.h"
#include "folia/patch/selector_deps.h"
#include "folia/patch/style_scan.h"
#include "folia/tansy/html_parse.h"
#include "folia/tests/patch_fixture.h"

namespace folia {
namespace {

// Changes the first occurrence only, which matters on pages with repeated tags. If `from` is
// missing the test is marked as failed and the text comes back unchanged, so a stale pattern
// cannot pass as an update that did nothing.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  const std::size_t at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

enum class Path { kTemplate, kDiff, kRebuild };

// Which way an update went: the diff moves the rule-cache generation.
Path update_path(PatchPage& page, std::string_view markup) {
  // The generation has to be read before the update. A refused update is sorted out first, because
  // comparing generations tells the two in-place paths apart and says nothing about a rebuild.
  const std::uint64_t generation = page.doc.rule_cache_generation;
  const bool updated = page.update(markup);
  if (!updated) return Path::kRebuild;
  return page.doc.rule_cache_generation == generation ? Path::kTemplate : Path::kDiff;
}

TEST(MarkupUpdate, PathsAndRefusals) {
  // Each variant puts one extra rule ahead of `.big`, so the page and its new markup share the
  // same sheet and the rule alone accounts for the refusal.
  const std::string counter_sheet = replaced(kCard, ".big{", "li{counter-increment:n}.big{");
  const std::string empty_sheet = replaced(kCard, ".big{", "p:empty{color:red}.big{");
  const std::string width = replaced(kCard, "<style>", "<style>div::before{content:'>'}");
  // `changed` is the flag expected after an in-place update. Rows that expect kRebuild carry false
  // there, but the loop does not read it for them.
  struct Case {
    std::string name, page, markup;
    Path path;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"identical markup", std::string(kCard), std::string(kCard), Path::kTemplate, false},
      {"a text hole", std::string(kCard), replaced(kCard, "Hello world", "Hello there"), Path::kTemplate, true},
      {"a class and a style hole", std::string(kCard),
       replaced(replaced(kCard, "card off", "card on"), "opacity:0.5", "opacity:0.7"), Path::kTemplate, true},
      {"a value holding its terminator", std::string(kCard), replaced(kCard, "Hello world", "Hello <b>big</b> world"),
       Path::kDiff, true},
      {"an entity in a text", std::string(kCard), replaced(kCard, "Hello world", "Hello &amp; world"), Path::kDiff,
       true},
      {"a template without holes", "<!DOCTYPE html><html><head></head><body></body></html>",
       "<!DOCTYPE html><html><head></head><body><div></div></body></html>", Path::kDiff, true},
      {"no template: an unquoted style", "<!DOCTYPE html><html><body><div style=color:red>a</div></body></html>",
       "<!DOCTYPE html><html><body><div style=color:blue>a</div></body></html>", Path::kDiff, true},
      {"a style selector", replaced(kCard, ".big{", "div[style]{color:red}.big{"),
       replaced(replaced(kCard, ".big{", "div[style]{color:red}.big{"), "opacity:0.5", "opacity:0.6"),
       Path::kRebuild, false},
      {"a width beside generated content", replaced(width, "opacity:0.5", "width:10px"),
       replaced(width, "opacity:0.5", "width:20px"), Path::kRebuild, false},
      {"a counter in a sheet", counter_sheet, replaced(counter_sheet, "</p>", "</p><p>b</p>"), Path::kRebuild, false},
      {":empty in a sheet", empty_sheet, replaced(empty_sheet, "</p>", "</p><p>b</p>"), Path::kRebuild, false},
      {"a counter in the markup", std::string(kCard),
       replaced(kCard, "</p>", "</p><p style=\"counter-reset:a\">b</p>"), Path::kRebuild, false},
      {"a doctype that changes the mode", std::string(kCard), replaced(kCard, "<!DOCTYPE html>\n", ""),
       Path::kRebuild, false},
      {"a change under the root", std::string(kCard), replaced(kCard, "</head><body>", "</head><!--x--><body>"),
       Path::kRebuild, false},
  };
  // A new page per row keeps one row's update from affecting the next. Identical markup still has
  // to raise the revision by one, even though `changed` stays false.
  for (const Case& c : cases) {
    PatchPage page(c.page);
    const std::uint64_t revision = page.doc.revision;
    const Path path = update_path(page, c.markup);
    EXPECT_EQ(path, c.path) << c.name;
    if (path != Path::kRebuild) {
      EXPECT_EQ(page.changed, c.changed) << c.name;
      EXPECT_EQ(page.doc.revision, revision + 1) << c.name;  // once per update, whichever path
      EXPECT_TRUE(same_as_fresh(page, c.markup)) << c.name;
    }
  }
}

TEST(MarkupUpdate, OptionsChooseThePaths) {
  PatchPage page(kCard);
  page.ctx.patch.template_updates = 0;
  // Nothing differs: the diff answers true without restyling anything.
  const std::uint64_t restyles = page.doc.restyle_count, builds = page.doc.render_tree_builds;
  // With the template path off, even identical markup goes to the diff, which moves the rule-cache
  // generation; that is why this counts as kDiff although nothing changed.
  EXPECT_EQ(update_path(page, kCard), Path::kDiff);
  EXPECT_FALSE(page.changed);
  EXPECT_EQ(page.doc.restyle_count, restyles + 1);  // the diff attempt itself
  EXPECT_EQ(page.doc.render_tree_builds, builds);
  EXPECT_TRUE(page.doc.template_ready);
  // The same edit takes the template path in the table above. Here it shows that the option, not
  // the markup, chose the diff.
  EXPECT_EQ(update_path(page, replaced(kCard, "Hello world", "Hello there")), Path::kDiff);
  EXPECT_TRUE(same_as_fresh(page));
  // Both in-place paths are now off, so even a plain text change has to be refused.
  page.ctx.patch.diff_updates = 0;
  EXPECT_EQ(update_path(page, replaced(kCard, "Hello world", "Hi")), Path::kRebuild);
  // The refusal can also come from the document itself. The new text holds a tag, which a text
  // hole cannot take, so the update needs the diff, and the document's own flag forbids that.
  PatchPage fixed(kCard);
  fixed.doc.diff_disabled = true;
  EXPECT_EQ(update_path(fixed, replaced(kCard, "Hello world", "Hello <b>big</b> world")), Path::kRebuild);
}

TEST(MarkupUpdate, TheGenerationWrapsPastZero) {
  PatchPage page(kCard);
  page.doc.layout_serial = 0xFFFFFFFFu;
  // The update, its template path and the patch each move it once.
  EXPECT_EQ(update_path(page, kCard), Path::kTemplate);
  // Three moves from 0xFFFFFFFF give 1, 2, 3, as zero is skipped on the wrap. Plain wrapping would
  // give 0, 1, 2.
  EXPECT_EQ(page.doc.layout_serial, 3u);
}

TEST(MarkupUpdate, TheNewTreesSize) {
  const std::string head = "<!DOCTYPE html><html><head></head><body>";
  // The html, head and body elements add three to the count: many(19997) has 20000 elements, the
  // largest size still diffed, and one more is refused.
  const auto many = [&](int n) {
    std::string s = head;
    for (int i = 0; i < n; ++i) s += "<i></i>";
    return s + "</body></html>";
  };
  // The divs are left open on purpose; the parser closes them at the end. n divs give a depth of n
  // + 1, so 126 reaches 127, which still diffs, and 127 reaches 128, which does not.
  const auto deep = [&](int n) {
    std::string s = head;
    for (int i = 0; i < n; ++i) s += "<div>";
    return s + "x</body></html>";
  };
  struct Case {
    std::string markup;
    // A zero marks the figure a row does not check: rows with an element count leave the depth at
    // 0 and the other way round.
    std::uint32_t elements, depth;  // as the tree counts them
    Path path;
  };
  // Every item brings a text node as well, which doubles the nodes but not the elements: 19997
  // items make 2 * 19997 + 3 = 39997 nodes below the document, and 20000 elements.
  const auto texts = [&](int n) {
    std::string s = head;
    for (int i = 0; i < n; ++i) s += "<i>x</i>";
    return s + "</body></html>";
  };
  const std::vector<Case> cases = {{many(19997), 20000, 0, Path::kDiff},
                                   {many(19998), 20001, 0, Path::kRebuild},
                                   {deep(126), 0, 127, Path::kDiff},
                                   {deep(127), 0, 128, Path::kRebuild},
                                   // Elements count, as the build's limit does, not nodes: about
                                   // 40000 nodes of 20000 elements still diff.
                                   {texts(19997), 20000, 0, Path::kDiff},
                                   {texts(19998), 20001, 0, Path::kRebuild}};
  for (const Case& c : cases) {
    tansy::HtmlParseOutput tree;
    tansy::tansy_parse(tree, c.markup.data(), c.markup.size());
    const tansy::ElementCount count = tansy::parse_tree_count_elements(tree.nodes.data(), tree.nodes.size(), tree.document);
    // Checks the input itself before the update, so that a row really sits on the edge it is meant
    // to test. The nested conditions pick the one figure the row gives.
    EXPECT_EQ(c.elements ? count.elements : c.depth ? count.max_depth : 0u, c.elements ? c.elements : c.depth);
    PatchPage page(head + "</body></html>");
    EXPECT_EQ(update_path(page, c.markup), c.path) << count.elements << " " << count.max_depth;
    // The full comparison runs just for the deep row that diffs; the wide rows stop at the path.
    if (c.depth && c.path == Path::kDiff) {
      EXPECT_TRUE(same_as_fresh(page, c.markup));
    }
  }
}

TEST(MarkupUpdate, ChildRebuildsKeepGeneratedBoxesAndThePointer) {
  const std::string page_text =
      "<!DOCTYPE html><html><head><style>div::before{content:'<'}div::after{content:'>'}</style></head><body>"
      "<div><p><b>x</b></p></div></body></html>";
  PatchPage page(page_text);
  ElementId div = 0, b = 0;
  // Looks the two elements up by tag name, as the markup gives them no ids. The page has one div
  // and one b, so it does not matter that a later match would overwrite an earlier one.
  for (ElementId i = 0; i < page.doc.elements.size(); ++i) {
    if (page.doc.elements[i].is_tag() && *page.names.name(page.doc.elements[i].tag_name) == "div") div = i;
    if (page.doc.elements[i].is_tag() && *page.names.name(page.doc.elements[i].tag_name) == "b") b = i;
  }
  // The pointer must rest on the b before the update, since the update is what removes that
  // element and has to move the target.
  document_set_hover_target(page.doc, b);
  const std::string markup = replaced(page_text, "<p><b>x</b></p>", "<span>y</span><i>z</i>");
  EXPECT_EQ(update_path(page, markup), Path::kDiff);
  const ChildList& children = page.doc.elements[div].children;
  ASSERT_GE(children.size(), 2u);
  // The new span and i have to land between the generated boxes: a rebuild of the div's children
  // that simply appended them would leave ::after in the middle.
  EXPECT_EQ(page.doc.elements[children.front()].kind, ElementKind::kBefore);
  EXPECT_EQ(page.doc.elements[children.back()].kind, ElementKind::kAfter);
  // The hovered element left the tree: its nearest attached ancestor takes over.
  EXPECT_EQ(page.doc.hover_target, div);
  EXPECT_TRUE(same_as_fresh(page, markup));
}

// The diff keeps the new text as the document's and drops the old tree and
// text before rebuilding: two diffs in a row over images with long sources
// leave the document showing the last markup, with each image's address.
TEST(MarkupUpdate, DiffsOverLongImageSourcesKeepTheNewText) {
  // Over 200000 bytes per source, so a leftover copy shows clearly in the byte counts below. The
  // digit added after it tells the images apart.
  const std::string long_src = "data:image/png;base64," + std::string(200000, 'A') + ",4x4";
  const std::string page_text = "<!DOCTYPE html><html><head></head><body><div><img src=\"" + long_src +
                                "1\"></div></body></html>";
  PatchPage page(page_text);
  const std::string second = replaced(page_text, "</div>", "<img src=\"" + long_src + "2\"></div>");
  const std::string third = replaced(second, "</div>", "<p>x</p><img src=\"b.png\"></div>");
  for (const std::string* markup : {&second, &third}) {
    EXPECT_EQ(update_path(page, *markup), Path::kDiff);
    EXPECT_EQ(page.doc.html, *markup);
    EXPECT_TRUE(same_as_fresh(page, *markup));
    // The elements a rebuild replaced hold none of their attribute bytes.
    std::size_t held = 0, attached = 0;
    // Walks the whole arena, detached elements included, and adds up attribute bytes twice: for
    // every element, and for those still in the tree. Equal sums mean that detached elements hold
    // none.
    for (ElementId i = 0; i < page.doc.elements.size(); ++i) {
      std::size_t bytes = 0;
      for (const auto& [name, value] : page.doc.elements[i].attributes) bytes += value.size();
      held += bytes;
      if (elements_attached(page.doc, {i})) attached += bytes;
    }
    EXPECT_EQ(held, attached);
    // Both steps leave two long images in the tree, and the digits and other attributes push the
    // sum above twice the source length.
    EXPECT_GT(attached, 2 * long_src.size());
  }
  std::vector<std::string> sources;
  for (ElementId i = 0; i < page.doc.elements.size(); ++i) {
    // Detached image elements are still in the arena, so those without a parent are skipped. The
    // rest are listed in id order, which here has to agree with document order.
    if (page.doc.elements[i].kind == ElementKind::kImage && page.doc.elements[i].parent) {
      sources.emplace_back(element_image_source(page.doc, i));
    }
  }
  EXPECT_EQ(sources, (std::vector<std::string>{long_src + "1", long_src + "2", "b.png"}));
}

// The long attribute values of the document's parse tree, each with whether
// it lies in the document's own text.
std::vector<std::pair<std::string, bool>> long_tree_values(const Document& doc) {
  std::vector<std::pair<std::string, bool>> out;
  // Addresses are compared as integers because ordering pointers into different buffers with < is
  // unspecified in C++.
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(doc.html.data());
  for (const tansy::HtmlNode& node : doc.parse_tree->nodes) {
    const tansy::ElementData* e = node.element_data();
    if (!e) continue;
    for (const tansy::HtmlAttribute& a : e->attributes) {
      // Values up to this length are copied by the parser and do not lie in the document's text,
      // so the question is put to longer ones only.
      if (a.value.size() <= tansy::kCopiedValueLength) continue;
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(a.value.data());
      // The lower bound is tested first; otherwise the unsigned subtraction would wrap for an
      // address below the text. The end is exclusive.
      out.emplace_back(std::string(a.value), at >= begin && at - begin < doc.html.size());
    }
  }
  return out;
}

// A page of one svg path and some paragraphs after it: the paragraphs make
// each such markup a diff of one new child from the one before.
std::string page_of(std::string_view d, int paragraphs) {
  std::string page = "<!DOCTYPE html><html><body><svg><path d=\"" + std::string(d) + "\"/></svg>";
  for (int i = 0; i < paragraphs; ++i) page += "<p>x</p>";
  return page + "</body></html>";
}

// Two path texts past the length a parse tree copies.
struct LongPaths {
  // The loops add five bytes at a time to a start of four, ending at 604 and 904 bytes. Contents
  // and lengths both differ, so a view left on the old value cannot compare equal to the new one.
  std::string d1 = "M0 0", d2 = "M1 1";
  LongPaths() {
    while (d1.size() < 600) d1 += " l1 2";
    while (d2.size() < 900) d2 += " l3 4";
  }
};

TEST(MarkupUpdate, LongValuesStayInTheDocumentsTextAfterTheCallersTextIsGone) {
  const LongPaths paths;
  const std::string &d1 = paths.d1, &d2 = paths.d2;
  PatchPage page(page_of(d1, 30));
  // The build is checked first: one long value, already lying in the document's own text.
  EXPECT_EQ(long_tree_values(page.doc), (std::vector<std::pair<std::string, bool>>{{d1, true}}));
  // Each markup lives in a buffer of its own that is spoilt and freed once
  // the update has taken it; the tree then still reads the new value.
  int paragraphs = 30;
  // Goes to the second path and back to the first, with 31 and then 32 paragraphs, so each step
  // changes the path value and adds one child.
  for (const std::string* d : {&d2, &d1}) {
    auto markup = std::make_unique<std::string>(page_of(*d, ++paragraphs));
    EXPECT_EQ(update_path(page, *markup), Path::kDiff);
    // The expected text is copied out before the buffer is overwritten. Filling it with 'x' before
    // freeing makes a view left on the caller's bytes read wrong text, even if the freed memory
    // were otherwise untouched.
    const std::string kept = *markup;
    std::fill(markup->begin(), markup->end(), 'x');
    markup.reset();
    EXPECT_EQ(page.doc.html, kept);
    EXPECT_EQ(long_tree_values(page.doc), (std::vector<std::pair<std::string, bool>>{{*d, true}}));
    EXPECT_TRUE(same_as_fresh(page, kept));
  }
}

// A document holds the shared text it is built or updated from, not a copy
// of it, and its tree's long values view those very bytes.
TEST(MarkupUpdate, TheDocumentHoldsTheCallersSharedText) {
  const LongPaths paths;
  const std::string &d1 = paths.d1, &d2 = paths.d2;
  const cstd::SharedText first(page_of(d1, 30));
  PatchPage page(kCard);
  // Replaces the fixture's document with one built straight from the shared text, using the same
  // names and context so that later updates work on it.
  page.doc = document_from_html(first, kTestUa, page.names, page.ctx);
  EXPECT_TRUE(page.doc.html.same_bytes(first));
  EXPECT_EQ(long_tree_values(page.doc), (std::vector<std::pair<std::string, bool>>{{d1, true}}));

  const cstd::SharedText next(page_of(d2, 31));
  bool changed = false;
  {
    // Calls the update directly, because update_path takes a string_view and could not hand over
    // the shared text itself. The scope closes before patch_finish runs.
    UpdateScope scope(page.doc);
    ASSERT_TRUE(update_document_markup(page.doc, page.ctx, next, changed));
  }
  patch_finish(page.doc);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(page.doc.html.same_bytes(next));
  EXPECT_EQ(long_tree_values(page.doc), (std::vector<std::pair<std::string, bool>>{{d2, true}}));
}

TEST(MarkupUpdate, HoleTextsKeepTheirBytesWhenTheDocumentMoves) {
  // The style value is 10 + 100 + 11 = 121 bytes, against two bytes of text on the other page:
  // short and long hole texts may be stored differently, and both have to survive the moves.
  const std::string long_style = "color:red;" + std::string(100, ' ') + "opacity:0.5";
  for (const std::string& page_text :
       {std::string("<p>ab</p>"), "<!DOCTYPE html><html><body><div style=\"" + long_style + "\">x</div></body></html>"}) {
    // The page, and the document's place in it, are gone once it has moved.
    auto page = std::make_unique<PatchPage>(page_text);
    ASSERT_TRUE(page->doc.template_ready) << page_text;
    ASSERT_FALSE(page->doc.template_holes.empty()) << page_text;
    // Moves twice, once by construction and once by assignment, with the first owner destroyed in
    // between. Any view into the old document's place would now dangle.
    Document moved = std::move(page->doc);
    page.reset();
    Document again;
    again = std::move(moved);
    std::string shown;
    // Literals and holes alternate and there is one literal more than there are holes, so the last
    // literal is added after the loop. Joined up, they must give the page's text byte for byte.
    for (std::size_t i = 0; i < again.template_holes.size(); ++i) {
      shown += document_template_literal(again, i);
      shown += again.template_holes[i].text;
    }
    shown += document_template_literal(again, again.template_literals.size() - 1);
    EXPECT_EQ(shown, page_text);
  }
}

TEST(MarkupUpdate, ARefilledListItemKeepsItsOrdinal) {
  // The changed item is the second of three, so its marker depends on the item before it and would
  // be wrong if the refill numbered it as a list of its own.
  const std::string page_text =
      "<!DOCTYPE html><html><head><style>li{list-style-type:decimal}.a{color:#ff0000}.b{color:#0000ff}</style></head><body><ol><li>w</li>"
      "<li class=\"a\">x</li>"
      "<li>y</li></ol></body></html>";
  PatchPage page(page_text);
  page.ctx.patch.template_updates = 0;  // a class change for the diff
  const std::string markup = replaced(page_text, "<li class=\"a\">", "<li class=\"b\">");
  const std::uint64_t builds = page.doc.render_tree_builds;
  EXPECT_EQ(update_path(page, markup), Path::kDiff);
  EXPECT_EQ(page.doc.render_tree_builds, builds);  // a light refill keeps the render tree
  EXPECT_TRUE(same_as_fresh(page, markup));
}

TEST(MarkupUpdate, SiblingSelectorsTurnKeysOff) {
  const std::string page_text =
      "<!DOCTYPE html><html><head><style>.x + .y{color:#ff0000}</style></head><body><ul><li data-fo-id=\"a\" "
      "class=\"x\">A</li><li data-fo-id=\"b\" class=\"y\">B</li></ul></body></html>";
  PatchPage page(page_text);
  // B keeps its key, class and content, but its previous sibling changes from A, which has class
  // x, to C, which has none. Matching B by key and keeping it with its old style would leave it
  // red.
  const std::string markup =
      replaced(page_text, "<ul><li data-fo-id=\"a\" class=\"x\">A</li><li data-fo-id=\"b\" class=\"y\">B</li></ul>",
               "<ul><li data-fo-id=\"c\">C</li><li data-fo-id=\"b\" class=\"y\">B</li><li data-fo-id=\"a\" "
               "class=\"x\">A</li></ul>");
  EXPECT_EQ(update_path(page, markup), Path::kDiff);
  EXPECT_TRUE(same_as_fresh(page, markup));  // B is no longer red
}

// Appends, prepends and removals keep the runs of unkeyed items around them
// and style every item as a fresh build does, whatever the structural
// selectors count.
TEST(MarkupUpdate, KeptRunsOfUnkeyedItemsStyleAsAFreshBuild) {
  const std::string sheets[] = {"",
                                "li:last-child{color:#ff0000}",
                                "li:first-child{color:#ff0000}",
                                "li:only-child{color:#ff0000}",
                                "li:nth-child(2n){color:#ff0000}",
                                "li:nth-last-child(2){color:#ff0000}",
                                "li:first-of-type{color:#ff0000}li:last-of-type{margin:2px}"};
  // Before and after, one letter per item: append, prepend, removal from the middle, append to a
  // single item, removal from the front, insertion in the middle. Under `li:nth-child(2n)`, going
  // from AB to CAB moves A from place 1 to 2, so it turns red, and B from 2 to 3, so it stops
  // being red, though neither item's markup changed.
  const char* lists[][2] = {{"AB", "ABC"}, {"AB", "CAB"}, {"ABC", "AC"}, {"A", "AB"}, {"AB", "B"}, {"ABC", "ABDC"}};
  // Hides the file's page_of inside this test. Each letter serves as class, text and bold text, so
  // items differ in content and carry no key.
  const auto page_of = [](const std::string& sheet, const char* items) {
    std::string s = "<!DOCTYPE html><html><head><style>" + sheet + "</style></head><body><ul>";
    for (const char* i = items; *i; ++i) s += std::string("<li class=") + *i + ">" + *i + " <b>" + *i + "</b></li>";
    return s + "</ul></body></html>";
  };
  // Every sheet is run against every list pair on a new page, the empty sheet being the case
  // without structural selectors.
  for (const std::string& sheet : sheets) {
    for (const auto& [from, to] : lists) {
      PatchPage page(page_of(sheet, from));
      const std::string markup = page_of(sheet, to);
      EXPECT_EQ(update_path(page, markup), Path::kDiff) << sheet << " " << from << " -> " << to;
      EXPECT_TRUE(same_as_fresh(page, markup)) << sheet << " " << from << " -> " << to;
    }
  }
}

// The builder's budgets count for the document's life: a diff whose new
// subtrees could pass them is refused, never cut short.
TEST(MarkupUpdate, BuilderBudgetsLastTheDocumentsLife) {
  const auto list = [](int n, char c) {
    std::string s = "<!DOCTYPE html><html><head></head><body><ul>";
    // Items whose class changes with each diff: none is kept, all are built again.
    for (int i = 0; i < n; ++i) s += std::string("<li class=") + c + ">" + c + "</li>";
    return s + "</ul></body></html>";
  };
  PatchPage page(list(1, 'a'));
  int diffs = 0;
  Path path = Path::kDiff;
  std::string markup;
  // The cap of 20 ends the loop if no budget ever stops the diffs; the check for kRebuild after it
  // then fails.
  while (path == Path::kDiff && diffs < 20) {
    // Even rounds send 4000 items of class c, odd rounds 4001 of class b, so neighbouring rounds
    // share no item and each diff spends budget on the whole list.
    markup = list(4000 + diffs % 2, diffs % 2 ? 'b' : 'c');
    path = update_path(page, markup);
    if (path == Path::kDiff) {
      ++diffs;
      EXPECT_FALSE(page.doc.limit_hit) << "a subtree cut short";
    }
  }
  EXPECT_EQ(path, Path::kRebuild);
  // At least two diffs must have gone through, which shows that the refusal comes from the running
  // total: a single list of this size fits.
  EXPECT_GE(diffs, 2);
  EXPECT_LE(page.doc.build_count, kMaxTagElements);
  // The caller's rebuild starts with fresh budgets and diffs again.
  EXPECT_EQ(update_path(page, list(3000, 'd')), Path::kDiff);
  EXPECT_TRUE(same_as_fresh(page, list(3000, 'd')));
}

TEST(MarkupUpdate, AnArenaMostlyDetachedIsRebuilt) {
  PatchPage page(kCard);
  int updates = 0;
  Path path = Path::kTemplate;
  // Alternates between two and five words. A text with another number of words does not fit the
  // old word elements, so each round leaves detached ones in the arena until the share is too
  // large and the update is refused. The cap keeps the loop finite.
  while (path == Path::kTemplate && updates < 20000) {
    path = update_path(page, replaced(kCard, "Hello world", updates % 2 ? "one two three four five" : "six seven"));
    ++updates;
  }
  EXPECT_EQ(path, Path::kRebuild);
  // The refusal must not come early either: a page that rebuilt after a handful of text changes
  // would gain little from its template.
  EXPECT_GT(updates, 100);
  // The rebuild starts a new arena, so nothing is unreachable and the next text change takes the
  // template path again.
  EXPECT_EQ(page.doc.unreachable_elements, 0u);
  EXPECT_EQ(update_path(page, replaced(kCard, "Hello world", "six seven")), Path::kTemplate);
}

// The morph's questions are the patch code's own checks.
TEST(MarkupUpdate, MorphServices) {
  PatchPage page("<!DOCTYPE html><html><head><style>div[style]{color:red}p.q{color:red}</style></head><body>"
                 "<p class=\"q\">ab cd</p><div style=\"width:1px\">x</div></body></html>");
  PatchMorphServices services;
  // Hole 0 is the class value and hole 1 the paragraph's text. "ab cd" makes three elements: two
  // words and the space between them.
  const std::vector<ElementId> words = page.doc.template_holes[1].element_ids;
  ASSERT_EQ(words.size(), 3u);
  struct TextCase {
    std::string text;
    bool fits;
  };
  // A text fits if it breaks into the same pieces: word, single space, word. A doubled space, a
  // missing word and a leading space each break that pattern.
  for (const TextCase& c : std::vector<TextCase>{{"ef gh", true}, {"ef  gh", false}, {"ef", false}, {" ef gh", false}}) {
    std::vector<std::string> a, b;
    const bool fits = services.text_fit_pieces(page.doc, page.ctx, words, c.text, a);
    EXPECT_EQ(fits, c.fits) << c.text;
    EXPECT_EQ(fits, text_hole_words_match(page.doc, page.ctx, words, c.text, b)) << c.text;
    // The pieces must agree as well as the answers, including whatever was collected before a text
    // was turned down.
    EXPECT_EQ(a, b);
  }
  const ElementId p = page.doc.elements[words[0]].parent.value();
  // Covers an unchanged class, another class and an empty one. The expected answer is not spelled
  // out; the service just has to agree with the patch code's check.
  for (const std::string klass : {"q", "r", ""}) {
    const std::map<std::string, std::string> map{{"class", klass}};
    EXPECT_EQ(services.element_update_in_place(page.doc, page.ctx, p, "p", false, map, false),
              element_attribute_change_is_light(page.doc, page.ctx, p, "p", false, map, false));
  }
  // With the last argument true the answer must be no, even for the class the paragraph already
  // has.
  EXPECT_FALSE(services.element_update_in_place(page.doc, page.ctx, p, "p", false, {{"class", "q"}}, true));
  // The sheet has one rule that tests the style attribute and one that does not, so both kinds of
  // selector are compared.
  for (const auto& rule : page.doc.author_sheet.selectors) {
    EXPECT_EQ(services.rule_selects_style_attribute(page.names, *rule),
              selector_tests_style_attribute(page.names, *rule));
  }
  // The pairs are a new width, a width replaced by another property, and a width added to an empty
  // style.
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"width:1px", "width:2px"}, {"width:1px", "color:red"}, {"", "width:5px"}}) {
    EXPECT_EQ(services.style_change_matters_to_generated_content(a, b), style_change_width_only(a, b)) << a << b;
  }
}


// A page built and updated with the sheet walks' merge memo switched off
// shows the same styles, boxes and declared tables as one built with it,
// through class changes, new subtrees of repeated shapes with size
// attributes (walked with the memo) and changes inside them.
TEST(MarkupUpdate, MergedDeclarationTablesHoldThroughUpdates) {
  std::string cards;
  // The first and third cards are alike, so the build already meets a repeated shape.
  for (const char* c : {"card off", "card on", "card off"}) {
    cards += std::string("<div class=\"") + c + "\"><p class=\"t\">Hello</p><span class=\"big\">x</span></div>";
  }
  const std::string page_text =
      "<!DOCTYPE html>\n<html><head><style>\n.card{padding:4px;color:#111111}\n.on{background-color:#00aa00}\n"
      ".off{background-color:#aa0000}\n.t{margin:2px}\n.big{font-size:20px}\n.card .t{color:#222222}\n"
      "p::before{content:'>'}\n</style></head><body>" +
      cards + "</body></html>";
  // Two paragraphs with the same class, and images of one class whose widths run 10, 20, 10: a
  // merge remembered for the first image must not be used for the second, whose size attribute
  // differs.
  const std::string fresh_cards =
      "<div class=\"card on\"><p class=\"t\">A</p><p class=\"t\">B</p><p class=\"t big\">C</p>"
      "<span class=\"big\">y</span><img class=\"big\" width=\"10\" src=\"a.png\">"
      "<img class=\"big\" width=\"20\" src=\"a.png\"><img class=\"big\" width=\"10\" src=\"a.png\"></div>";
  std::vector<std::string> steps;
  // Every step edits the result of the one before, so the pages must be updated in this order.
  // Since `replaced` changes the first match, the last two steps alter one copy of the added card
  // and leave its twin as it was.
  steps.push_back(replaced(page_text, "card on", "card off"));
  steps.push_back(replaced(steps.back(), "</body>", fresh_cards + fresh_cards + "</body>"));
  steps.push_back(replaced(steps.back(), "<p class=\"t\">B</p>", "<p class=\"big t\">B</p>"));
  steps.push_back(replaced(steps.back(), "<span class=\"big\">y</span>", "<span class=\"t\">y</span><i>w</i>"));
  PatchPage memo(page_text);
  PatchPage plain(page_text, [](DocumentContainerHandle& ctx) { ctx.memo_sheet_merges = 0; });
  // Read after the build, so that the final check counts hits made by the updates and not those of
  // the first build.
  std::uint64_t hits = memo.doc.sheet_merge_hits;
  EXPECT_EQ(plain.doc.sheet_merge_hits, 0u);
  for (const std::string& markup : steps) {
    EXPECT_TRUE(memo.update(markup)) << markup;  // in place, not rebuilt
    EXPECT_TRUE(plain.update(markup)) << markup;
    ASSERT_EQ(memo.state(), plain.state()) << markup;
    // Both pages must have allocated the same elements in the same order for the comparison by id
    // to mean anything. The assertion also keeps the index within the second arena.
    ASSERT_EQ(memo.doc.elements.size(), plain.doc.elements.size());
    for (ElementId i = 0; i < memo.doc.elements.size(); ++i) {
      const Style &a = memo.doc.elements[i].declarations, &b = plain.doc.elements[i].declarations;
      // Each table is flattened into one string of its counter and, per property, id, order and
      // value. Order is included because two tables can hold equal values and still resolve later
      // declarations differently.
      std::string x = std::to_string(a.counter), y = std::to_string(b.counter);
      for (const auto& [id, v] : a.values) x += " " + std::to_string(id) + "#" + std::to_string(v.order) + css_dump_value(v);
      for (const auto& [id, v] : b.values) y += " " + std::to_string(id) + "#" + std::to_string(v.order) + css_dump_value(v);
      ASSERT_EQ(x, y) << "element " << i << " after " << markup;
    }
    EXPECT_TRUE(same_as_fresh(memo, markup));
  }
  // Without new hits the whole comparison would pass with the memo unused, so this shows that it
  // took part in the updates.
  EXPECT_GT(memo.doc.sheet_merge_hits, hits);
}

}  // namespace
}  // namespace folia
