/*
 * Parses short HTML strings and puts questions to the resulting trees: an element's name as
 * written, its source id, whether two elements or subtrees match, and which places a template scan
 * reports as holes. A Doc keeps the source text beside the parse output, since these queries take
 * both, along with a node index. The hole tests pick indices out of the tree, map them to hole
 * numbers, and run the scan from the document node down.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "folia/tansy/html_parse.h"
#include "folia/tansy/queries.h"
#include "folia/tansy/tags.h"

namespace {

using namespace folia::tansy;

struct Doc {
  std::string text;
  HtmlParseOutput out;
  // The parse must read the member text, not t, which has been moved from. The queries are later
  // handed the same buffer.
  explicit Doc(std::string t) : text(std::move(t)) { tansy_parse(out, text.data(), text.size()); }
  const HtmlNode* nodes() const { return out.nodes.data(); }
  std::size_t count() const { return out.nodes.size(); }
  // Goes through the node array in index order whatever the namespace, so an unknown HTML tag and
  // an unknown SVG tag land in one list.
  std::vector<NodeIndex> elements(std::uint32_t tag) const {
    std::vector<NodeIndex> r;
    for (NodeIndex i = 0; i < out.nodes.size(); ++i)
      if ((out.nodes[i].type == kNodeElement || out.nodes[i].type == kNodeTemplate) &&
          node_element(out.nodes[i]).tag == tag)
        r.push_back(i);
    return r;
  }
  std::string_view name(NodeIndex i) const { return tag_name_text(nodes(), count(), i, text.data(), text.size()); }
};

TEST(Queries, TagNameText) {
  Doc d("<MyWidget a=1></MyWidget><DIV></DIV><svg><foo/></svg>");
  // An unknown tag keeps the case of the source, a known one comes back in lower case, and the
  // implied html has a name without any tag in the text.
  EXPECT_EQ(d.name(d.elements(kTagUnknown)[0]), "MyWidget");
  EXPECT_EQ(d.name(d.elements(T_div)[0]), "div");
  EXPECT_EQ(d.name(d.elements(kTagUnknown)[1]), "foo");
  EXPECT_EQ(d.name(*d.out.root), "html");
}

TEST(Queries, SourceIdAndSameElement) {
  Doc d("<p data-fo-id=7>a</p><p DATA-FO-ID=8>b</p><p>c</p><foo-bar></foo-bar><FOO-BAR></FOO-BAR>");
  auto ps = d.elements(T_p);
  EXPECT_EQ(element_source_id(d.nodes(), d.count(), ps[0]), "7");
  EXPECT_EQ(element_source_id(d.nodes(), d.count(), ps[1]), "8");
  EXPECT_EQ(element_source_id(d.nodes(), d.count(), ps[2]), "");
  EXPECT_EQ(element_source_id(d.nodes(), d.count(), 0), "");
  auto same = [&](NodeIndex a, NodeIndex b) {
    return same_element(d.nodes(), d.count(), d.text.data(), d.text.size(), a, d.nodes(), d.count(), d.text.data(),
                        d.text.size(), b);
  };
  auto unknown = d.elements(kTagUnknown);
  // Unknown tags are told apart by their source spelling, so foo-bar and FOO-BAR differ, while two
  // p elements match even though only one has an id attribute.
  EXPECT_FALSE(same(unknown[0], unknown[1]));
  EXPECT_TRUE(same(ps[0], ps[2]));
  EXPECT_FALSE(same(0, 0));  // the document is no element
}

TEST(Queries, SubtreeEqualAndListedTags) {
  Doc a("<div class=x><b>t</b> <i>u</i></div>");
  Doc b("<DIV class=x><b>t</b> <i>u</i></DIV>");
  Doc c("<div class=x><b>t</b> <i>v</i></div>");
  auto eq = [](const Doc& x, const Doc& y) {
    return subtree_equal(x.nodes(), x.count(), x.text.data(), x.text.size(), 0, y.nodes(), y.count(), y.text.data(),
                         y.text.size(), 0);
  };
  EXPECT_TRUE(eq(a, b));
  EXPECT_FALSE(eq(a, c));
  Doc opt("<div><span><select><option>x</select></span></div>");
  EXPECT_TRUE(subtree_has_listed_tag(opt.nodes(), opt.count(), opt.elements(T_div)[0]));
  EXPECT_FALSE(subtree_has_listed_tag(a.nodes(), a.count(), a.elements(T_div)[0]));
  Doc svg("<div><svg><title>t</title></svg></div>");
  EXPECT_TRUE(subtree_has_listed_tag(svg.nodes(), svg.count(), svg.elements(T_div)[0]));
}

struct Scan {
  std::vector<TemplateHole> holes;
  bool ok;
};

// The map and the set are taken by value because the context holds their addresses during the
// scan. The result starts as true and is read back afterwards.
Scan scan(const Doc& d, std::map<NodeIndex, std::vector<std::uint32_t>> map, std::set<std::string> excluded = {}) {
  Scan s;
  TemplateScan ctx{d.text.data(), d.text.size(), &d.out, &map, &excluded, &s.holes, true};
  template_hole_scan(ctx, 0, false);
  s.ok = ctx.ok;
  return s;
}

TEST(Queries, TemplateHoleScan) {
  Doc d("<div class=\"a b\" style='color:red'>hello</div>");
  NodeIndex html = *d.out.root;
  NodeIndex body = d.elements(T_body)[0];
  NodeIndex div = d.elements(T_div)[0];
  NodeIndex text = node_element(d.out.nodes[div]).children[0];
  // Both attributes of the div carry its number 5 and come before its text, which carries its
  // whole list, 6 and 7. The html and body entries have no attributes and add nothing.
  Scan s = scan(d, {{html, {0}}, {body, {0}}, {div, {5}}, {text, {6, 7}}});
  EXPECT_TRUE(s.ok);
  ASSERT_EQ(s.holes.size(), 3u);
  EXPECT_TRUE(s.holes[0].is_class);
  EXPECT_EQ(s.holes[0].source, "a b");
  EXPECT_EQ(s.holes[0].quote, '"');
  EXPECT_EQ(s.holes[1].source, "color:red");
  EXPECT_EQ(s.holes[1].hole, 5u);
  EXPECT_EQ(s.holes[2].source, "hello");
  EXPECT_EQ(s.holes[2].holes, (std::vector<std::uint32_t>{6, 7}));

  Doc unquoted("<div class=a>x</div><p style=b>y</p>");
  NodeIndex uh = *unquoted.out.root, ub = unquoted.elements(T_body)[0];
  // An unquoted class gives no hole but leaves the scan ok, while an unquoted style fails it. The
  // p is not in this first map, so its style does no harm here.
  Scan cls = scan(unquoted, {{uh, {0}}, {ub, {0}}, {unquoted.elements(T_div)[0], {1}}});
  EXPECT_TRUE(cls.ok);
  EXPECT_TRUE(cls.holes.empty());
  Scan style = scan(unquoted, {{uh, {0}}, {ub, {0}}, {unquoted.elements(T_p)[0], {1}}});
  EXPECT_FALSE(style.ok);

  Doc tail("<p>end");
  NodeIndex tp = tail.elements(T_p)[0];
  NodeIndex tt = node_element(tail.out.nodes[tp]).children[0];
  // Text that runs up to the end of the input fails the scan.
  Scan at_end = scan(tail, {{*tail.out.root, {0}}, {tail.elements(T_body)[0], {0}}, {tp, {0}}, {tt, {1}}});
  EXPECT_FALSE(at_end.ok);

  Doc area("<textarea>\nx</textarea>");
  NodeIndex ta = area.elements(T_textarea)[0];
  NodeIndex at = node_element(area.out.nodes[ta]).children[0];
  Scan raw = scan(area, {{*area.out.root, {0}}, {area.elements(T_body)[0], {0}}, {ta, {0}}, {at, {1}}});
  EXPECT_TRUE(raw.ok);
  EXPECT_TRUE(raw.holes.empty());

  Doc svg("<svg><rect x=\"1\" fill=\"red\"/></svg>");
  NodeIndex rect = svg.elements(kTagUnknown)[0];
  // Of the two quoted attributes fill is in the excluded set, so just x is left as a hole.
  Scan sv = scan(svg, {{*svg.out.root, {0}}, {svg.elements(T_body)[0], {0}}, {svg.elements(T_svg)[0], {0}}, {rect, {3}}},
                 {"fill"});
  ASSERT_EQ(sv.holes.size(), 1u);
  EXPECT_EQ(sv.holes[0].attribute_name, "x");
}

}  // namespace
