/*
 * These tests check what is gathered from a document's selectors about names and structure that
 * can affect other elements, and how that summary decides whether an attribute change is light.
 * Summary parses a page and asks for the flags, which fills the name sets; the attribute checks
 * then weigh new values against them. The last test is about another step, setting render item
 * boxes back to zero, for marked items or for the whole tree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "folia/document/document_from_html.h"
#include "folia/patch/selector_deps.h"
#include "folia/testing/recording_container.h"
#include "folia/tests/fixture.h"
#include "folia/tests/laid_out_fixture.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {
namespace {

// While refuse is set, no element is allowed and the base is not asked; otherwise the base
// decides.
struct RefusingContainer : testing::RecordingContainer {
  bool element_allowed(std::string_view tag, bool svg, const std::map<std::string, std::string>& attrs) override {
    return !refuse && testing::RecordingContainer::element_allowed(tag, svg, attrs);
  }
  bool refuse = false;
};

// A parsed page with its name table and container, plus shorthands for reading the dependency
// summary as sorted text.
struct Summary {
  explicit Summary(std::string_view html, std::string_view sheet = "") {
    // The table is seeded before the parse, which uses it for the names in the page and its
    // sheets.
    seed_name_table(names);
    doc = document_from_html(html, sheet, names, ctx);
  }
  std::int32_t flags() { return selector_dependency_flags(doc, names); }
  std::vector<std::string> texts(const std::set<StringId>& ids) {
    // Fills the summary first. The ids parameter is a reference into that summary, so the loop
    // sees the sets as filled by this call.
    flags();
    std::vector<std::string> out;
    for (StringId id : ids) out.push_back(*names.name(id));
    // The set is ordered by id, not by spelling, so the texts are sorted to compare with a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> classes() { return texts(doc.dependency_summary.classes); }
  std::vector<std::string> ids() { return texts(doc.dependency_summary.ids); }
  std::vector<std::string> attributes() { return texts(doc.dependency_summary.attributes); }
  ElementId tagged(std::string_view tag) { return first_with_tag(doc, names, tag); }
  // Whether setting `name` to `value` (none: removing it) on the first
  // element of `tag` is light.
  bool light(std::string_view tag, std::string_view name, std::optional<std::string> value,
             std::string tag_text = {}) {
    const ElementId id = tagged(tag);
    // The change is made on a copy of the attributes, so every case starts from the element as it
    // was parsed.
    std::map<std::string, std::string> map = doc.elements[id].attributes;
    if (value) {
      map.insert_or_assign(std::string(name), *value);
    } else {
      map.erase(std::string(name));
    }
    return element_attribute_change_is_light(doc, ctx, id, tag_text.empty() ? std::string(tag) : tag_text, false, map,
                                             false);
  }

  // Declaration order matters: ctx is built from names and container, so both must come before it.
  StringIdTable names;
  RefusingContainer container;
  DocumentContainerHandle ctx{names, container};
  Document doc;
};

using Names = std::vector<std::string>;

TEST(SelectorDependencies, NamesUsedBeyondTheSubject) {
  Summary descendant("<style>.a .b{color:red}</style>");
  EXPECT_EQ(descendant.classes(), Names{"a"});
  // A rule that sets a custom property makes even its subject count, since descendants can inherit
  // the value: x and i are collected, while y, which only sets a colour, is not.
  Summary custom("<style>.x{--c:1}.y{color:red}#i{--d:2}</style>");
  EXPECT_EQ(custom.classes(), Names{"x"});
  EXPECT_EQ(custom.ids(), Names{"i"});
  Summary checked("<style>:checked+span{color:red}:disabled .k{color:red}[data-x] p{color:red}</style>");
  // :checked stands for two attributes, checked and selected. The classes stay empty because k is
  // only a subject.
  EXPECT_EQ(checked.attributes(), (Names{"checked", "data-x", "disabled", "selected"}));
  EXPECT_EQ(checked.classes(), Names{});
  Summary subject("<style>:checked{color:red}:enabled{color:red}</style>");
  EXPECT_EQ(subject.attributes(), Names{});
  Summary subject_custom("<style>:checked{--v:1}</style>");
  EXPECT_EQ(subject_custom.attributes(), (Names{"checked", "selected"}));
  // A list nested in the subject is treated like the subject; one nested
  // further along is collected whole.
  Summary nested("<style>:is(.b .c).d{color:red}.a:is(.e .f) .g{color:red}</style>");
  // In the first rule c and d belong to the subject and only b lies beyond it. In the second, a, e
  // and f all stand before the subject g.
  EXPECT_EQ(nested.classes(), (Names{"a", "b", "e", "f"}));
}

TEST(SelectorDependencies, Flags) {
  struct Case {
    const char* html;
    const char* default_sheet;
    std::int32_t flags;
  };
  // Selectors nested in arguments count too: :not(:only-child) gives the same 2 as :first-child,
  // and "of .x" raises a position test from 2 to 3. Counters in the default sheet count like the
  // page's own, but the word inside a content string does not.
  const Case cases[] = {
      {"<style>a>b{color:red} .a .b{color:red}</style>", "", 0},
      {"<style>a+b{color:red}</style>", "", 3},
      {"<style>a~b{color:red}</style>", "", 3},
      {"<style>li:first-child{color:red}</style>", "", 2},
      {"<style>li:nth-last-of-type(2){color:red}</style>", "", 2},
      {"<style>li:nth-child(2 of .x){color:red}</style>", "", 3},
      {"<style>:not(:only-child){color:red}</style>", "", 2},
      {"<style>p:empty{color:red}</style>", "", 5},
      {"<style>li{counter-increment:n}</style>", "", 4},
      {"<style>p{color:red}</style>", "ol{counter-reset:list-item}", 4},
      {"<style>p{content:'counter'}</style>", "", 0},
  };
  for (const Case& c : cases) {
    Summary s(c.html, c.default_sheet);
    EXPECT_EQ(s.flags(), c.flags) << c.html << " " << c.default_sheet;
  }
  // Computed once and kept; a reset recomputes.
  Summary s("<style>a+b{color:red}</style>");
  EXPECT_EQ(s.flags(), 3);
  s.doc.author_sheet.selectors.clear();
  EXPECT_EQ(s.flags(), 3);
  // The value -1 marks the flags as not computed, so the next call reads the sheet again, which by
  // now has no selectors left.
  s.doc.dependency_summary.flags = -1;
  EXPECT_EQ(s.flags(), 0);
}

TEST(SelectorDependencies, StyleAttributeSelectors) {
  Summary s("<style>[style]{color:red} p [STYLE*=x]{color:red} :not([style]){color:red} [styles]{color:red} "
            "[data-style]{color:red} p{color:red}</style>");
  std::vector<bool> tests;
  for (const auto& rule : s.doc.author_sheet.selectors) {
    tests.push_back(selector_tests_style_attribute(s.names, *rule));
  }
  // Sorted so that the check does not rest on the order of the rules. The three true results are
  // [style], [STYLE*=x] and :not([style]); names that merely contain "style" give false.
  std::sort(tests.begin(), tests.end());
  EXPECT_EQ(tests, (std::vector<bool>{false, false, false, true, true, true}));
  // A name with a NUL after "style" still names the style attribute.
  CssSelector nul;
  CssSimpleSelector simple;
  simple.kind = CssSimpleSelector::kAttribute;
  // The length 7 is passed because a string built from the bare literal would end at the NUL and
  // lose the x.
  simple.name = s.names.intern(std::string("Style\0x", 7));
  nul.simple.push_back(simple);
  EXPECT_TRUE(selector_tests_style_attribute(s.names, nul));
}

TEST(SelectorDependencies, AttributeChangeChecks) {
  Summary s("<!doctype html><style>.a .b{color:red} #i .k{color:red} .s{color:red} [data-x] p{color:red} "
            ".A .b{color:red}</style><div class=\"s\" id=\"d\" style=\"color:red\"><p class=\"b\">t</p></div>"
            "<a href=\"x\">l</a>");
  struct Case {
    const char* name;
    std::optional<std::string> value;
    bool light;
  };
  // A value can be heavy without any selector naming it: var() and counter() in a style attribute
  // both rule out a light change. For data-x it is the attribute's presence that matters, since
  // the div did not have it before.
  const Case cases[] = {
      {"class", "t", true},                   // s is used in subjects only
      {"class", "s a", false},                // a is used beyond a subject
      {"class", "s A", false},
      {"class", "s b", true},                 // b only ever is a subject
      {"class", std::nullopt, true},
      {"style", "color:blue", true},
      {"style", "color:var(--c)", false},
      {"style", "content:counter(n)", false},
      {"id", "i", false},
      {"id", "I", true},                      // ids keep their case without quirks
      {"id", std::nullopt, true},
      {"data-x", "1", false},
      {"title", "t", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.light("div", c.name, c.value), c.light) << c.name << "=" << c.value.value_or("(removed)");
  }
  // The tag text must name the element's own tag, compared without case: DIV fits the div, span
  // does not.
  EXPECT_TRUE(s.light("div", "class", "s", "DIV"));
  EXPECT_FALSE(s.light("div", "class", "s", "span"));
  EXPECT_FALSE(s.light("a", "class", "s"));  // not one of the plain element kinds
  const ElementId div = s.tagged("div");
  // The attributes are unchanged here, so the last argument alone makes the answer false.
  EXPECT_FALSE(element_attribute_change_is_light(s.doc, s.ctx, div, "div", false, s.doc.elements[div].attributes, true));
  s.container.refuse = true;
  // The same title change was light in the table above; the container's refusal is what turns it.
  EXPECT_FALSE(s.light("div", "title", "t"));

  // Under quirks, classes and ids compare without case.
  Summary quirks("<style>.A .b{color:red} #I .k{color:red}</style><div class=s>t</div>");
  EXPECT_FALSE(quirks.light("div", "class", "a"));
  EXPECT_FALSE(quirks.light("div", "id", "i"));
  EXPECT_TRUE(quirks.light("div", "id", "j"));
}

TEST(SelectorDependencies, ChangeMattersWithoutANameTable) {
  // Names the table has never seen cannot be in the summary.
  Summary s("<style>.a .b{color:red}</style>");
  s.flags();
  const std::size_t before = s.names.size();
  EXPECT_FALSE(attribute_change_matters(s.doc.dependency_summary, s.names, false, "never-seen", "1", "2"));
  // Classes are compared as sets split at white space. Here the tab separates x from a, and losing
  // a matters; in the next check the form feed only reorders a and b, so nothing changes.
  EXPECT_TRUE(attribute_change_matters(s.doc.dependency_summary, s.names, false, "class", "x\ta", "x"));
  EXPECT_FALSE(attribute_change_matters(s.doc.dependency_summary, s.names, false, "class", "a b", "b\fa"));
  // Asking about an unknown name must not add it to the table.
  EXPECT_EQ(s.names.size(), before);
}

// Joins the test base with the page fixture, so the test body can use doc and the lay_out helpers
// directly.
struct ResetBoxes : ::testing::Test, LaidOutFixture {};

TEST_F(ResetBoxes, MarkedItemsOrTheWholeTree) {
  lay_out("<div id=a>x</div><div id=b>y</div>");
  const RenderItemRef a = item("a");
  RenderItemRef stale = item("b");
  // A raised generation no longer fits the slot, so the reference counts as stale although the
  // item itself is still live.
  ++stale.generation;
  doc.dirty_items = {a, stale};
  render_items_reset_boxes(doc, true);
  EXPECT_TRUE(doc.dirty_items.empty());
  EXPECT_EQ(it("a").width, 0);
  EXPECT_GT(it("b").width, 0);  // the stale entry is skipped

  render_items_reset_boxes(doc, false);
  for (const RenderItem& slot : doc.render_items.slots) {
    // Slots no longer in use are left out, as the reset is only expected to reach live items.
    if (!slot.live) continue;
    EXPECT_EQ(slot.x, 0);
    EXPECT_EQ(slot.y, 0);
    EXPECT_EQ(slot.width, 0);
    EXPECT_EQ(slot.height, 0);
  }

  // A stale reference is skipped in the dirty list but is fatal as a child, because the whole-tree
  // reset walks the children and needs each to be live. The boundary is set up before the call
  // whose fatal error is caught below.
  doc.render_items.get(*doc.root_item)->children.push_back(stale);
  kelvo::FatalBoundary boundary;
  try {
    render_items_reset_boxes(doc, false);
    ADD_FAILURE() << "a stale child is fatal";
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "a live render item");
  }
  // Takes the stale child out again, so the tree holds only live references when the test goes on.
  doc.render_items.get(*doc.root_item)->children.pop_back();

  Document empty;
  render_items_reset_boxes(empty, false);  // no render tree: nothing happens
}

}  // namespace
}  // namespace folia
