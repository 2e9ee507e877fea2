#include <gtest/gtest.h>

#include "folia/css/dump.h"
#include "folia/element/counters.h"
#include "folia/element/generated_content.h"
#include "folia/element/tree_ops.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

struct GeneratedFixture : DocFixture {
  // A paragraph with a ::before box.
  ElementId owner_with_before(ElementId parent_of_owner = UINT32_MAX) {
    ElementId p = tag("p", ElementKind::kParagraph);
    if (parent_of_owner != UINT32_MAX) element_append_child(doc, parent_of_owner, p);
    ElementId before = element_create(doc, ElementKind::kBefore);
    element_append_child(doc, p, before);
    return before;
  }
  void content(ElementId id, std::string_view declarations) { pseudo_apply_content(doc, ctx, id, style(declarations)); }
  // The children as "text:…", "space:…" or the tag name.
  std::vector<std::string> children(ElementId id) {
    std::vector<std::string> out;
    for (ElementId c : el(id).children) {
      const Element& e = el(c);
      if (e.kind == ElementKind::kText) out.push_back("text:" + e.text);
      else if (e.kind == ElementKind::kSpace) out.push_back("space:" + e.text);
      else out.push_back(element_tag_name(doc, names, c));
    }
    return out;
  }
  const Generated& state(ElementId id) { return el(id).content_state.get<Generated>(); }
};

using Texts = std::vector<std::string>;

TEST(GeneratedContent, TextSpacesAndKeeping) {
  GeneratedFixture f;
  ElementId before = f.owner_with_before();
  f.content(before, "content: 'a b'");
  EXPECT_EQ(f.children(before), (Texts{"text:a", "space: ", "text:b"}));
  EXPECT_EQ(f.state(before).pieces, 3u);
  EXPECT_EQ(f.state(before).bytes, 3u);
  EXPECT_EQ(f.doc.generated_pieces, 3);
  EXPECT_EQ(f.el(f.el(before).children[0]).parent, before);

  // A value that is not read keeps the children.
  f.content(before, "content: foo");
  EXPECT_EQ(f.children(before), (Texts{"text:a", "space: ", "text:b"}));
  // A later important value is not replaced by a plain one.
  f.content(before, "content: 'i' !important");
  f.content(before, "content: ''");
  EXPECT_EQ(f.children(before), Texts{"text:i"});
  // A later empty string, or an attribute or quote that gives nothing,
  // empties the box and releases the charge.
  for (const char* nothing : {"content: ''", "content: attr(missing)", "content: no-open-quote"}) {
    f.el(before).declarations = Style{};
    f.content(before, "content: 'a b'");
    ASSERT_EQ(f.children(before).size(), 3u);
    f.content(before, nothing);
    EXPECT_TRUE(f.children(before).empty()) << nothing;
    EXPECT_EQ(f.doc.generated_pieces, 0) << nothing;
  }
  f.el(before).declarations = Style{};
  f.content(before, "content: 'a b'");
  // New content replaces them and releases their charge.
  ElementId old_child = f.el(before).children[0];
  f.content(before, "content: \"x\" 'y'");
  EXPECT_EQ(f.children(before), (Texts{"text:x", "text:y"}));
  EXPECT_FALSE(f.el(old_child).parent);
  EXPECT_EQ(f.doc.generated_pieces, 2);
  EXPECT_EQ(f.doc.generated_bytes, 2u);
}

TEST(GeneratedContent, EightApplications) {
  GeneratedFixture f;
  ElementId before = f.owner_with_before();
  for (int i = 1; i <= 8; ++i) f.content(before, "content: '" + std::to_string(i) + "'");
  EXPECT_EQ(f.children(before), Texts{"text:8"});
  EXPECT_EQ(f.state(before).applications, 8u);
  f.content(before, "content: 'nine'");
  EXPECT_EQ(f.children(before), Texts{"text:8"});
  // Styled again from empty declarations, the count starts over.
  f.el(before).declarations = Style{};
  f.content(before, "content: 'again'");
  EXPECT_EQ(f.children(before), Texts{"text:again"});
  EXPECT_EQ(f.state(before).applications, 1u);
}

TEST(GeneratedContent, PieceTooLargeExhaustsTheBudget) {
  GeneratedFixture f;
  ElementId before = f.owner_with_before();
  f.content(before, "content: 'ok " + std::string(32769, 'x') + "'");
  EXPECT_EQ(f.children(before), (Texts{"text:ok", "space: "}));
  EXPECT_TRUE(f.doc.generated_budget_exhausted);
  ASSERT_EQ(f.container.calls.size(), 1u);
  EXPECT_EQ(f.container.calls[0].rfind("report_limit content " + std::to_string(before) + " ", 0), 0u)
      << f.container.calls[0];
  EXPECT_TRUE(f.container.calls[0].ends_with(" 32769")) << f.container.calls[0];
  ElementId other = f.owner_with_before();
  f.content(other, "content: 'later'");
  EXPECT_TRUE(f.el(other).children.empty());
  EXPECT_EQ(f.container.calls.size(), 1u);
}

TEST(GeneratedContent, PieceAndByteTotals) {
  GeneratedFixture f;
  ElementId before = f.owner_with_before();
  std::string words = "a";
  for (int i = 0; i < 10000; ++i) words += " a";  // 20,001 pieces
  f.content(before, "content: '" + words + "'");
  EXPECT_EQ(f.el(before).children.size(), 20000u);
  EXPECT_EQ(f.doc.generated_pieces, 20000);
  EXPECT_EQ(f.container.calls.size(), 1u);

  GeneratedFixture g;
  ElementId b = g.owner_with_before();
  std::string big;
  for (int i = 0; i < 31; ++i) big += std::string(32768, 'w') + " ";
  big += std::string(1048576 - big.size(), 'z');
  g.content(b, "content: '" + big + "'");
  EXPECT_EQ(g.doc.generated_bytes, 1048576u);
  EXPECT_FALSE(g.doc.generated_budget_exhausted);
  ElementId more = g.owner_with_before();
  g.content(more, "content: 'q'");
  EXPECT_TRUE(g.doc.generated_budget_exhausted);
  EXPECT_TRUE(g.el(more).children.empty());
}

TEST(GeneratedContent, Quotes) {
  struct Case {
    std::string quotes;  // the owner's quotes declaration; empty for none
    bool inside_q;
    std::string content;
    Texts expected;
  } cases[] = {
      {"quotes: '<' '>' '(' ')'", false, "content: open-quote", {"text:<"}},
      {"quotes: '<' '>' '(' ')'", false, "content: close-quote", {"text:>"}},
      {"quotes: '<' '>' '(' ')'", true, "content: open-quote", {"text:("}},
      {"quotes: '<' '>'", true, "content: open-quote", {"text:<"}},
      {"quotes: '<'", false, "content: open-quote", {"text:\xE2\x80\x9C"}},
      {"", true, "content: 'x' close-quote", {"text:x", "text:\xE2\x80\x99"}},
      {"quotes: none", false, "content: open-quote", {}},
  };
  for (const Case& c : cases) {
    GeneratedFixture f;
    ElementId q = UINT32_MAX;
    if (c.inside_q) q = f.tag("q");
    ElementId before = f.owner_with_before(q);
    if (!c.quotes.empty()) f.el(*f.el(before).parent).declarations = f.style(c.quotes);
    f.content(before, c.content);
    EXPECT_EQ(f.children(before), c.expected) << c.quotes << " / " << c.content;
  }
}

TEST(GeneratedContent, AttrUrlAndCounters) {
  GeneratedFixture f;
  ElementId before = f.owner_with_before();
  ElementId p = *f.el(before).parent;
  element_set_attribute(f.doc, f.names, p, "title", "T t");
  f.content(before, "content: attr(TITLE) attr(missing)");
  EXPECT_EQ(f.children(before), (Texts{"text:T", "space: ", "text:t"}));

  f.content(before, "content: url(pic.png) 'x'");
  ASSERT_EQ(f.children(before), (Texts{"img", "text:x"}));
  ElementId img = f.el(before).children[0];
  EXPECT_EQ(f.el(img).kind, ElementKind::kImage);
  EXPECT_TRUE(f.el(img).content_state.holds<ImageSource>());
  EXPECT_EQ(element_image_source(f.doc, img), "pic.png");
  EXPECT_EQ(f.el(img).pending_applied, 0u);  // the style attribute is no pending entry
  EXPECT_EQ(f.state(before).bytes, 8u);

  f.el(p).side.write().counters[f.names.intern("n")] = 3;
  f.content(before, "content: counter(n) '/' counters(n, '.')");
  EXPECT_EQ(f.children(before), (Texts{"text:3", "text:/", "text:3"}));
}

TEST(Counters, ResetAndIncrement) {
  GeneratedFixture f;
  ElementId before = f.owner_with_before();
  ElementId p = *f.el(before).parent;
  StringId n = f.names.intern("n");
  // Reset and increment on one element: reset first, then incremented, and
  // no merge after it adds the increment twice. An increment of a counter
  // the element does not reset is not applied in a resetting merge.
  element_add_style(f.doc, f.ctx, p, f.style("counter-reset: n 2; counter-increment: n 2 other 1"));
  EXPECT_EQ(f.el(p).side.read().counters.at(n), 4);
  element_add_style(f.doc, f.ctx, p, f.style("counter-reset: n 3"));
  EXPECT_EQ(f.el(p).side.read().counters.at(n), 5);
  element_add_style(f.doc, f.ctx, p, f.style("color: red"));
  EXPECT_EQ(f.el(p).side.read().counters.at(n), 5);
  EXPECT_FALSE(f.el(p).side.read().counters.count(f.names.intern("other")));
  element_add_style(f.doc, f.ctx, p, f.style("counter-reset: n calc(2 * 2 + 1); counter-increment: none"));
  EXPECT_EQ(f.el(p).side.read().counters.at(n), 5) << "calc() of numbers as a counter's value";
  // An increment on the pseudo element reaches the owner in scope.
  element_add_style(f.doc, f.ctx, before, f.style("counter-increment: n"));
  EXPECT_EQ(f.el(p).side.read().counters.at(n), 6);
  element_add_style(f.doc, f.ctx, before, f.style("counter-increment: n 10"));
  EXPECT_EQ(f.el(p).side.read().counters.at(n), 16);
  // A third changed increment has no effect, nor does an unchanged one.
  element_add_style(f.doc, f.ctx, before, f.style("counter-increment: n 100"));
  EXPECT_EQ(f.el(p).side.read().counters.at(n), 16);
  EXPECT_FALSE(f.el(before).side.read().counters.count(n));
  // Nobody in scope: the element gets its own counter; sums saturate.
  ElementId lone = f.tag("span");
  element_add_style(f.doc, f.ctx, lone, f.style("counter-increment: m 2147483647"));
  element_add_style(f.doc, f.ctx, lone, f.style("counter-increment: m 1"));
  EXPECT_EQ(f.el(lone).side.read().counters.at(f.names.intern("m")), 2147483647);
}

TEST(Counters, MergeOrderNumbers) {
  DocFixture f;
  ElementId e = f.tag("div");
  element_add_style(f.doc, f.ctx, e, f.style("width: 1px; height: 2px"));
  Style incoming = f.style("color: red; width: 3px");
  std::int32_t before = f.el(e).declarations.counter;
  element_add_style(f.doc, f.ctx, e, incoming);
  const Style& s = f.el(e).declarations;
  EXPECT_EQ(s.find(names::kWidth)->order, static_cast<std::uint32_t>(before) + incoming.find(names::kWidth)->order);
  EXPECT_EQ(s.find(names::kColor)->order, static_cast<std::uint32_t>(before) + incoming.find(names::kColor)->order);
  EXPECT_EQ(s.counter, before + incoming.counter);
  // An important value is not replaced by a normal one.
  element_add_style(f.doc, f.ctx, e, f.style("height: 9px !important"));
  element_add_style(f.doc, f.ctx, e, f.style("height: 1px"));
  EXPECT_EQ(css_dump_length(s.find(names::kHeight)->get<CssLength>()), "9px");
}

// A rule's values merged into the table in one pass give what adding them
// one by one gives (the path a table with a log takes): the same values,
// orders, importance and counter.
TEST(Counters, MergeEqualsAddingOneByOne) {
  DocFixture f;
  const ElementId merged = f.tag("div");
  const ElementId added = f.tag("div");
  f.el(added).declarations.log.emplace();
  for (const char* rule : {"width: 1px; height: 2px; color: red", "margin: 1px 2px; width: 3px !important",
                           "width: 4px; z-index: 2; color: blue !important", "color: green; border: 1px solid red",
                           "width: 5px !important; opacity: .5; margin-left: 7px", "height: 8px"}) {
    SCOPED_TRACE(rule);
    const Style incoming = f.style(rule);
    element_add_style(f.doc, f.ctx, merged, incoming);
    element_add_style(f.doc, f.ctx, added, incoming);
    const Style& a = f.el(merged).declarations;
    const Style& b = f.el(added).declarations;
    EXPECT_EQ(a.counter, b.counter);
    ASSERT_EQ(a.values.size(), b.values.size());
    for (auto x = a.values.begin(), y = b.values.begin(); x != a.values.end(); ++x, ++y) {
      EXPECT_EQ(x->first, y->first);
      EXPECT_EQ(x->second.order, y->second.order) << *f.names.name(x->first);
      EXPECT_EQ(x->second.important, y->second.important) << *f.names.name(x->first);
      EXPECT_EQ(x->second.payload, y->second.payload) << *f.names.name(x->first);
    }
  }
}

TEST(Counters, Lookups) {
  DocFixture f;
  StringId c = f.names.intern("c");
  ElementId root = f.tag("div");
  ElementId first = f.tag("p");
  ElementId inner = f.tag("span");
  ElementId second = f.tag("p");
  element_append_child(f.doc, root, first);
  element_append_child(f.doc, first, inner);
  element_append_child(f.doc, root, second);

  f.el(inner).side.write().counters[c] = 9;  // a descendant of a preceding sibling: not in scope
  EXPECT_FALSE(counter_scope_owner(f.doc, second, c));
  f.el(first).side.write().counters[c] = 4;  // a preceding sibling
  EXPECT_EQ(counter_text(f.doc, f.names, second, "c"), "4");
  EXPECT_EQ(counter_text(f.doc, f.names, second, "c", "upper-roman"), "IV");
  EXPECT_EQ(counter_scope_owner(f.doc, second, c), first);

  // A counter nobody holds is made at 0 on the element, by counter() as by counters().
  EXPECT_EQ(counter_text(f.doc, f.names, second, "d", "decimal-leading-zero"), "00");
  EXPECT_EQ(f.el(second).side.read().counters.at(f.names.intern("d")), 0);
  EXPECT_EQ(counters_text(f.doc, f.names, second, {"e", "."}), "0");
  EXPECT_EQ(f.el(second).side.read().counters.at(f.names.intern("e")), 0);
  EXPECT_EQ(counters_text(f.doc, f.names, inner, {"c", "\".\"", "lower-alpha"}), "d.i");
  EXPECT_EQ(counters_text(f.doc, f.names, second, {"c"}), "");

  f.el(root).side.write().counters[c] = 3;
  f.el(inner).side.write().counters[c] = -2;
  EXPECT_EQ(counters_text(f.doc, f.names, inner, {"c", "\".\""}), "3.4.-2");
  EXPECT_EQ(counters_text(f.doc, f.names, second, {"c", "\".\""}), "3.4") << "a preceding sibling's counter nests";
  f.el(first).side.write().counters.erase(c);
  EXPECT_EQ(counters_text(f.doc, f.names, inner, {"c", "\".\""}), "3.-2");

  EXPECT_EQ(html_trim_each({" a ", "b\n"}), (Texts{"a", "b"}));
  EXPECT_EQ(css_escape_decode("41"), "A");
  EXPECT_EQ(css_escape_decode("0x2022"), "\xE2\x80\xA2");
  EXPECT_EQ(css_escape_decode("0xg"), "");
  EXPECT_EQ(css_escape_decode("0"), "");
  EXPECT_EQ(css_escape_decode("110000"), "");
}

// counters() text is appended piece by piece as it is made: the same
// children as the whole text gives, and once an append is refused no more
// of the text is made.
TEST(GeneratedContent, CountersTextIsChargedAsItIsMade) {
  GeneratedFixture f;
  const StringId c = f.names.intern("c");
  ElementId outer = f.tag("div");
  ElementId middle = f.tag("div");
  element_append_child(f.doc, outer, middle);
  f.el(outer).side.write().counters[c] = 1;
  f.el(middle).side.write().counters[c] = 2;
  ElementId before = f.owner_with_before(middle);
  f.el(f.el(before).parent.value()).side.write().counters[c] = 3;
  f.content(before, "content: counters(c, 'a b')");
  EXPECT_EQ(f.children(before), (Texts{"text:1a", "space: ", "text:b2a", "space: ", "text:b3"}));

  // Room for two more pieces: the third is refused and reported.
  ElementId other = f.owner_with_before(middle);
  f.doc.generated_pieces = kMaxGeneratedPieces - 2;
  f.content(other, "content: counters(c, 'a b')");
  EXPECT_EQ(f.children(other), (Texts{"text:1a", "space: "}));
  EXPECT_TRUE(f.doc.generated_budget_exhausted);
  ASSERT_EQ(f.container.calls.size(), 1u);
  EXPECT_TRUE(f.container.calls[0].starts_with("report_limit content")) << f.container.calls[0];

  // The pieces stop at the first false answer.
  std::vector<std::string> made;
  counters_pieces(f.doc, f.names, other, {"c", "'-'"}, [&](std::string_view piece) {
    made.emplace_back(piece);
    return made.size() < 2;
  });
  EXPECT_EQ(made, (Texts{"1", "-"}));
}

}  // namespace
}  // namespace folia
