#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "folia/css/dump.h"
#include "folia/element/tree_ops.h"
#include "folia/render_item/anonymous.h"
#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/style_lines.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

struct TreeFixture : StyleFixture {
  void build(std::string_view body) {
    style(body);
    build_render_tree(doc, ctx);
  }
  const RenderItem& item(RenderItemRef r) { return *doc.render_items.get(r); }
  // Counts of every live item against its holders, and every listed child's
  // parent link against the item that lists it.
  void expect_consistent() {
    std::map<std::uint32_t, std::uint32_t> holders;
    std::map<std::uint32_t, int> listed;
    if (doc.root_item) ++holders[doc.root_item->index];
    for (RenderItemRef r : doc.table_fixup_items) ++holders[r.index];
    for (std::uint32_t i = 0; i < doc.render_items.slots.size(); ++i) {
      const RenderItem& it = doc.render_items.slots[i];
      if (!it.live) continue;
      if (it.box_records.read().table_grid && it.box_records.read().table_grid->grid) {
        TableGrid& grid = *it.box_records.read().table_grid->grid;
        for (const TableRowInfo& info : grid.row_infos) {
          if (info.row) ++holders[info.row->index];
        }
        for (const std::vector<TableCell>& row : grid.rows) {
          for (const TableCell& cell : row) holders[cell.item.index] += cell.is_cell;
        }
        for (RenderItemRef c : grid.captions) ++holders[c.index];
      }
      for (RenderItemRef c : it.children) {
        ASSERT_TRUE(doc.render_items.get(c)) << "a dead child of item " << i;
        ++holders[c.index];
        ++listed[c.index];
        EXPECT_EQ(doc.render_items.get(c)->parent, (RenderItemRef{i, it.generation})) << "child " << c.index;
      }
    }
    for (std::uint32_t i = 0; i < doc.render_items.slots.size(); ++i) {
      const RenderItem& it = doc.render_items.slots[i];
      if (!it.live) continue;
      EXPECT_EQ(it.refcount, holders[i]) << "item " << i;
      EXPECT_LE(listed[i], 1) << "item " << i << " has two parents";
    }
  }
  std::size_t anonymous_elements() {
    std::size_t n = 0;
    for (ElementId i = 0; i < doc.elements.size(); ++i) n += doc.elements[i].is_anonymous ? 1 : 0;
    return n;
  }
};

TEST(RenderTree, FixturePagesKeepCountsAndParentsConsistent) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia/tests/render-tree";
  std::ifstream ua_in(std::filesystem::path(QM_SOURCE_DIR) / "folia/tests/style-corpus/ua.css");
  std::stringstream ua;
  ua << ua_in.rdbuf();
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".html") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    std::stringstream html;
    html << in.rdbuf();
    TreeFixture f;
    f.style_page(html.str(), ua.str());
    for (int build = 0; build < 2; ++build) {
      build_render_tree(f.doc, f.ctx);
      f.expect_consistent();
    }
    ++pages;
  }
  EXPECT_GT(pages, 0) << "no pages in " << dir;
}

// Mixed inline and block children: inline runs go into anonymous blocks, a
// float in a run of white space alone stays a child of its own, and the
// white space goes. Sibling containers and a nested one are built in turn,
// so that nothing of one container's children reaches the next.
TEST(RenderTree, MixedChildrenWrapInlineRunsPerContainer) {
  TreeFixture f;
  f.build("<div id=a><span>x</span><p>b</p><span style='float:left'>f</span> <div id=c>c<p>d</p>e</div>y</div>"
          "<div id=b>z<p>w</p></div>");
  const auto shape = [&](ElementId element) {
    std::string out;
    const RenderItem& it = f.item(f.doc.elements[element].render_items.front());
    for (RenderItemRef c : it.children) {
      const Element& e = f.doc.elements[f.item(c).element];
      out += e.is_anonymous                 ? "anon"
             : e.tag_name == f.names.find("p") ? "p"
             : e.tag_name == f.names.find("span") ? "span"
             : e.tag_name == f.names.find("div")  ? "div"
                                                  : "?";
      out += ' ';
    }
    return out;
  };
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build);
    EXPECT_EQ(shape(f.id("a")), "anon p span div anon ");
    EXPECT_EQ(shape(f.id("c")), "anon p anon ");
    EXPECT_EQ(shape(f.id("b")), "anon p ");
    f.expect_consistent();
    build_render_tree(f.doc, f.ctx);
  }
}

TEST(RenderTree, RebuildsFreeTheOldTreeAndItsTableParts) {
  TreeFixture f;
  f.build("<div><span style='display:table-cell'>a</span><span style='display:table-cell'>b</span></div>");
  const RenderItemRef first_root = *f.doc.root_item;
  const std::size_t fixups = f.doc.table_fixup_items.size();
  const std::size_t live = f.doc.render_items.live_count();
  const std::size_t elements = f.doc.elements.size();
  EXPECT_EQ(fixups, 5u) << "two cells, the anonymous row, row group and table";
  EXPECT_EQ(f.anonymous_elements(), 3u);
  build_render_tree(f.doc, f.ctx);
  build_render_tree(f.doc, f.ctx);
  EXPECT_NE(*f.doc.root_item, first_root);
  EXPECT_EQ(f.doc.render_items.get(first_root), nullptr);
  EXPECT_EQ(f.doc.table_fixup_items.size(), fixups);
  EXPECT_EQ(f.doc.render_items.live_count(), live);
  EXPECT_EQ(f.doc.elements.size(), elements) << "anonymous element slots are reused";
  // Document creation built it once too.
  EXPECT_EQ(f.doc.render_tree_builds, 4u);
  EXPECT_EQ(f.doc.layout_serial, 4u);

  // Without a root element the tree stays as it is.
  const RenderItemRef root = *f.doc.root_item;
  f.doc.root.reset();
  build_render_tree(f.doc, f.ctx);
  EXPECT_EQ(f.doc.root_item, root);
  EXPECT_EQ(f.doc.render_tree_builds, 4u);

  release_render_tree(f.doc);
  EXPECT_EQ(f.doc.render_items.live_count(), 0u);
  EXPECT_EQ(f.anonymous_elements(), 0u);
}

TEST(RenderTree, LayoutSerialWrapsToOne) {
  TreeFixture f;
  f.build("<p>x</p>");
  f.doc.layout_serial = 0xFFFFFFFFu;
  build_render_tree(f.doc, f.ctx);
  EXPECT_EQ(f.doc.layout_serial, 1u);
}

// List items numbered during a build carry the values a walk over the
// parent's children from the first gives, however many items come before.
TEST(RenderTree, ListNumberingMatchesTheWalkFromTheFirstChild) {
  TreeFixture f;
  f.build(
      "<ol id=l start=' +2147483644' style='list-style-type:decimal'><li id=a>a</li><p>p</p><li id=b>b</li>"
      "<li id=c style='list-style-type:none'>c</li><div>d</div><li id=d>d</li><li id=e>e</li><li id=g>g</li></ol>"
      "<ol start=-3 style='list-style-type:lower-roman'><li id=n>n</li></ol>"
      "<ol style='list-style-type:decimal'><li id=v1>v</li><li id=v12 value=' 12'>v</li><li id=v13>v</li>"
      "<li id=vx value=x>v</li><li id=vneg value=-4>v</li><li id=vnext>v</li><div id=vdiv value=50 "
      "style='display:list-item'>v</div><li id=vlast>v</li></ol>");
  // An li's value that reads as an integer is its ordinal and the count goes
  // on from it; another value, or one on an element other than li, is not read.
  const std::map<std::string, std::string> want{
      {"a", "2147483644"}, {"b", "2147483645"}, {"d", "2147483647"}, {"e", "2147483647"}, {"g", "2147483647"},
      {"n", "-3"},         {"v1", "1"},         {"v12", "12"},       {"v13", "13"},        {"vx", "14"},
      {"vneg", "-4"},      {"vnext", "-3"},     {"vdiv", "-2"},      {"vlast", "-1"}};
  for (const auto& [id, value] : want) {
    ASSERT_TRUE(element_attribute_value(f.doc, f.id(id), "list_index")) << id;
    EXPECT_EQ(*element_attribute_value(f.doc, f.id(id), "list_index"), value) << id;
    // The walk on its own gives the same.
    number_list_item(f.doc, f.ctx, f.id(id));
    EXPECT_EQ(*element_attribute_value(f.doc, f.id(id), "list_index"), value) << id;
  }
  EXPECT_FALSE(element_attribute_value(f.doc, f.id("c"), "list_index")) << "list-style-type none is not numbered";
}

TEST(AnonymousElements, TheLastItemRecyclesTheElementAndUnlinksItsAnonymousChildren) {
  TreeFixture f;
  f.style("<div id=host></div>");
  const ElementId host = f.id("host");
  const ElementId outer = create_anonymous_element(f.doc, f.ctx, host, kAnonymousBlockStyle);
  const ElementId inner = create_anonymous_element(f.doc, f.ctx, outer, "display:table-row");
  const ElementId second = create_anonymous_element(f.doc, f.ctx, outer, "display:table-cell");
  EXPECT_EQ(element_display(f.doc, outer), Display::kBlock);
  EXPECT_EQ(element_display(f.doc, inner), Display::kTableRow);
  EXPECT_EQ(f.doc.render_items.anonymous_children[outer], (std::vector<ElementId>{inner, second}));

  const RenderItemRef outer_a = render_item_new(f.doc, f.container, RenderItemKind::kBlock, outer);
  const RenderItemRef outer_b = render_item_new(f.doc, f.container, RenderItemKind::kBlock, outer);
  const RenderItemRef inner_item = render_item_new(f.doc, f.container, RenderItemKind::kTableRow, inner);
  render_item_new(f.doc, f.container, RenderItemKind::kBlock, second);
  EXPECT_EQ(document_element(f.doc, outer).anonymous_render_count, 2u);

  render_item_release(f.doc, outer_a);
  EXPECT_TRUE(document_element(f.doc, outer).is_anonymous) << "one item is left";
  render_item_release(f.doc, outer_b);
  EXPECT_FALSE(document_element(f.doc, outer).is_anonymous);
  EXPECT_EQ(f.doc.render_items.free_elements, (std::vector<ElementId>{outer}));
  EXPECT_FALSE(f.doc.render_items.anonymous_children.count(outer));
  EXPECT_FALSE(document_element(f.doc, inner).parent);
  EXPECT_FALSE(document_element(f.doc, second).parent);
  EXPECT_TRUE(f.doc.render_items.get(inner_item)) << "the inner element's item lives on";

  // The freed slot is the next anonymous element's.
  EXPECT_EQ(create_anonymous_element(f.doc, f.ctx, host, "display:table"), outer);
  EXPECT_EQ(element_display(f.doc, outer), Display::kTable);
}

// The tree from the root item, one line per item, depth first: its kind and
// box edges, and for an anonymous element its declarations and computed
// values.
std::string tree_lines(TreeFixture& f) {
  std::string out;
  const auto walk = [&](const auto& self, RenderItemRef ref, int depth) -> void {
    const RenderItem* it = f.doc.render_items.get(ref);
    if (!it) return;
    out += std::string(static_cast<std::size_t>(depth), ' ') + std::to_string(static_cast<int>(it->kind));
    for (float edge : {it->margin_left, it->margin_right, it->margin_top, it->margin_bottom, it->padding_left,
                       it->padding_right, it->padding_top, it->padding_bottom, it->border_left, it->border_right,
                       it->border_top, it->border_bottom}) {
      out += ' ' + testing::number_text(edge);
    }
    const Element& e = f.doc.elements[it->element];
    if (e.is_anonymous) {
      out += " anonymous\n" + css_dump_style(e.declarations, f.names) + "\n" +
             testing::computed_style_dump(e.computed.read(), f.names);
    }
    out += '\n';
    for (RenderItemRef c : std::vector<RenderItemRef>(it->children)) self(self, c, depth + 1);
  };
  if (f.doc.root_item) walk(walk, *f.doc.root_item, 0);
  return out;
}

// What a build keeps while it runs: each style text of its anonymous boxes
// parsed once, and the box edges of the last style records. Over the render
// tree pages and the layout and style corpora, the trees, with every item's
// edges and the anonymous elements' declarations and computed values, equal
// those of builds that keep neither, in a first build, a rebuild that
// recycles the anonymous elements, and a rebuild after a restyle of the
// whole page that changes its font size; what was kept goes when each build
// ends.
TEST(RenderTree, WhatABuildKeepsGivesThePlainTrees) {
  const std::filesystem::path root(QM_SOURCE_DIR);
  std::ifstream ua_in(root / "folia/tests/style-corpus/ua.css");
  std::stringstream ua;
  ua << ua_in.rdbuf();
  // Besides the pages: siblings whose records with edges of their own
  // alternate, edges in font and viewport units, and one record on boxes of
  // several kinds.
  std::vector<std::pair<std::string, std::string>> pages{
      {"alternating records",
       "<!DOCTYPE html><html><head><style>.a{padding:3px 4px;border:1px solid}.b{margin:0 5px;border-left:2px solid}"
       ".e{padding:0 .5em}.r{margin:1rem 2vw}.x{padding:1ex}</style></head><body><div style='margin:1px 2px'><p "
       "class=a>a</p><span class=b>b</span> <p class=a>c</p><span class=b>d</span><p class=a>e <b class=e>f</b> g <b "
       "class=e>h</b> <b class=e style='font-size:30px'>j</b> <b class=e>k</b></p><p class=r>i</p><p class=b>l</p><p "
       "class=r>m</p><ul><li class=x>n</li><li class=a>o</li><li class=x>p</li></ul><div class=x "
       "style='display:flex'><span class=x>q</span> r <span class=x>s</span></div><table class=a><tr><td "
       "class=x>t</td><td class=a>u</td><td class=x>v</td></tr></table></div></body></html>"}};
  for (const char* folder : {"folia/tests/render-tree", "folia/tests/layout-corpus", "folia/tests/style-corpus"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      if (entry.path().extension() != ".html") continue;
      std::ifstream in(entry.path());
      std::stringstream html;
      html << in.rdbuf();
      pages.emplace_back(entry.path().filename().string(), html.str());
    }
  }
  int anonymous = 0;
  for (const auto& [name, html] : pages) {
    {
      SCOPED_TRACE(name);
      TreeFixture kept, plain;
      plain.ctx.parse_anonymous_styles_once = 0;
      for (TreeFixture* f : {&kept, &plain}) f->style_page(html, ua.str());
      plain.doc.render_items.edge_memo.enabled = 0;  // the styled document is a new one
      const auto compare = [&](const char* when) {
        for (TreeFixture* f : {&kept, &plain}) build_render_tree(f->doc, f->ctx);
        ASSERT_EQ(tree_lines(kept), tree_lines(plain)) << when;
        const RenderArena& arena = kept.doc.render_items;
        EXPECT_TRUE(arena.anonymous_declarations.empty()) << when;
        for (const RenderArena::EdgeMemo::Entry& e : arena.edge_memo.entries) EXPECT_FALSE(e.style.identity()) << when;
        EXPECT_EQ(arena.in_build, 0) << when;
      };
      compare("first build");
      compare("rebuild");
      for (TreeFixture* f : {&kept, &plain}) {
        if (!f->doc.root) continue;
        element_set_attribute(f->doc, f->names, *f->doc.root, "style", "display:inline;font-size:20px");
        reapply_rules_subtree(f->doc, f->ctx, *f->doc.root);
        restyle_subtree(f->doc, f->ctx, *f->doc.root, {});
      }
      compare("restyled");
      if (::testing::Test::HasFatalFailure()) return;
      anonymous += static_cast<int>(kept.anonymous_elements());
    }
  }
  EXPECT_GT(pages.size(), 90u);
  EXPECT_GT(anonymous, 0) << "no page made anonymous boxes";
}

TEST(AnonymousElements, TableBoxKindsFollowTheDisplayTheElementComputed) {
  TreeFixture f;
  f.style("<div id=host></div>");
  const ElementId host = f.id("host");
  struct Case {
    const char* text;
    bool as_parent;
    RenderItemKind kind;
  };
  for (const Case& c : {Case{"table", true, RenderItemKind::kTable}, Case{"table-row", true, RenderItemKind::kTableRow},
                        Case{"table-row-group", true, RenderItemKind::kTablePart},
                        Case{"table-cell", false, RenderItemKind::kBlock},
                        Case{"table-row", false, RenderItemKind::kTableRow},
                        Case{"nonsense", false, RenderItemKind::kTablePart}}) {
    const RenderItemRef r = create_anonymous_table_box(f.doc, f.ctx, host, c.text, c.as_parent);
    EXPECT_EQ(f.item(r).kind, c.kind) << c.text;
    EXPECT_EQ(f.item(r).refcount, 0u) << c.text;
  }
  const RenderItemRef cell = create_anonymous_table_box(f.doc, f.ctx, host, "table-cell", false);
  EXPECT_EQ(element_tag_name(f.doc, f.names, f.item(cell).element), "table_cell");
}

}  // namespace
}  // namespace folia
