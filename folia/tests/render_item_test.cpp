/*
 * Tests the arena that stores a document's render items, named by slot index and generation. A new
 * item has count 0; being listed as a child adds one, while a parent link or a registration adds
 * none. Releasing lowers the count, or frees the item when no other holder is left, and freeing
 * passes the release on to its children. The tests follow these counts through appending,
 * replacing, draining, discarding and a change of kind.
 */
#include <gtest/gtest.h>

#include "folia/render_item/render_item.h"
#include "folia/render_item/render_tree.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

// Gives each test an arena with no items, so slot numbers and live counts can be predicted. Items
// are made for element a, whose style resolves to margin 2, padding 1em of 10px = 10, and border
// 3.
struct ArenaFixture : StyleFixture {
  ArenaFixture() {
    style("<div id=a style='margin:2px;padding:1em;font-size:10px;border:3px solid'></div>");
    // Start from an empty arena: document creation built the page's tree.
    release_render_tree(doc);
    // Comes after the release, which works on items of the old arena. A new arena also starts
    // generations at 0 again, which emptied slots would not.
    doc.render_items = RenderArena{};
    // The elements' lists named slots of the old arena.
    for (ElementId e = 0; e < doc.elements.size(); ++e) document_element(doc, e).render_items.clear();
  }
  RenderItemRef make(RenderItemKind kind = RenderItemKind::kBlock) {
    return render_item_new(doc, container, kind, id("a"));
  }
  // Dereferences without a check, so the reference must be live.
  std::uint32_t count(RenderItemRef r) { return doc.render_items.get(r)->refcount; }
};

TEST(RenderArena, SlotsAreReusedWithTheNextGeneration) {
  ArenaFixture f;
  RenderItemRef a = f.make(RenderItemKind::kTable);
  EXPECT_EQ(a, (RenderItemRef{0, 0}));
  const RenderItem& item = *f.doc.render_items.get(a);
  EXPECT_EQ(item.margin_top, 2);
  EXPECT_EQ(item.padding_left, 10);
  EXPECT_EQ(item.border_bottom, 3);
  EXPECT_TRUE(item.box_records.read().table_grid);
  EXPECT_EQ(item.needs_layout, 1);
  EXPECT_EQ(item.subtree_width_independent, -1);

  render_item_release(f.doc, a);  // count 0: one release frees it
  EXPECT_EQ(f.doc.render_items.get(a), nullptr);
  RenderItemRef b = f.make(RenderItemKind::kText);
  EXPECT_EQ(b, (RenderItemRef{0, 1}));
  EXPECT_EQ(f.doc.render_items.get(a), nullptr) << "the old reference is stale";
  // The slot held a table before; its grid must not carry over to the text item.
  EXPECT_FALSE(f.doc.render_items.get(b)->box_records.read().table_grid);
  ASSERT_TRUE(f.doc.render_items.get(b)->text_run);
  EXPECT_EQ(f.doc.render_items.get(b)->text_run->visible_bytes, -1);

  // A stale reference is passed over by every operation.
  render_item_release(f.doc, a);
  render_item_append_child(f.doc.render_items, a, b);
  EXPECT_FALSE(render_item_set_child(f.doc, a, 0, b));
  // Had the stale parent taken b, the count would be 1.
  EXPECT_EQ(f.count(b), 0u);
  EXPECT_EQ(f.doc.render_items.live_count(), 1u);
}

TEST(RenderArena, CountsAndReleaseThroughHolders) {
  ArenaFixture f;
  RenderItemRef parent = f.make(), other = f.make(), child = f.make(), grandchild = f.make();
  render_item_append_child(f.doc.render_items, parent, child);
  render_item_append_child(f.doc.render_items, other, child);
  render_item_append_child(f.doc.render_items, child, grandchild);
  EXPECT_EQ(f.count(child), 2u);
  // Two lists hold the child, but it has one parent link, which names the latest to append it.
  EXPECT_EQ(f.doc.render_items.get(child)->parent, other);

  // Setting the reference already in place changes no count.
  EXPECT_TRUE(render_item_set_child(f.doc, parent, 0, child));
  EXPECT_EQ(f.count(child), 2u);
  // The parent has one child, so position 1 is past the end. Setting replaces an entry and does
  // not extend the list.
  EXPECT_FALSE(render_item_set_child(f.doc, parent, 1, child));

  render_item_release(f.doc, parent);
  EXPECT_EQ(f.doc.render_items.get(parent), nullptr);
  ASSERT_NE(f.doc.render_items.get(child), nullptr) << "still held by the other list";
  EXPECT_EQ(f.count(child), 1u);
  // The child's last holder goes, its count falls from 1 to 0, and the grandchild follows.
  render_item_release(f.doc, other);
  EXPECT_EQ(f.doc.render_items.live_count(), 0u) << "the whole subtree goes";

  // Counts above one only go down.
  RenderItemRef held = f.make();
  for (int i = 0; i < 3; ++i) render_item_append_child(f.doc.render_items, f.make(), held);
  render_item_release(f.doc, held);
  // Three parents raised the count to 3, and one release takes it to 2 without freeing the item.
  EXPECT_EQ(f.count(held), 2u);
}

TEST(RenderArena, ChildListsAndRegistration) {
  ArenaFixture f;
  RenderItemRef p = f.make();
  std::vector<RenderItemRef> kids{f.make(), f.make(), f.make()};
  render_item_replace_children(f.doc, p, kids);
  for (RenderItemRef k : kids) EXPECT_EQ(f.count(k), 1u);
  // The range is half open, so 1 to 3 takes the second and third child. Draining hands over the
  // references with their counts: both items stay at 1 though no list names them.
  std::vector<RenderItemRef> drained = render_item_drain_children(f.doc.render_items, p, 1, 3);
  EXPECT_EQ(drained, (std::vector<RenderItemRef>{kids[1], kids[2]}));
  EXPECT_EQ(f.doc.render_items.get(p)->children, std::vector<RenderItemRef>{kids[0]});
  EXPECT_TRUE(render_item_drain_children(f.doc.render_items, p, 1, 2).empty());
  // The old list is let go, which frees kids[0], whose one holder it was. kids[1] goes from the 1
  // it kept after draining to 2.
  render_item_replace_children(f.doc, p, {kids[1]});
  EXPECT_EQ(f.doc.render_items.get(kids[0]), nullptr);
  EXPECT_EQ(f.count(kids[1]), 2u);

  // A temporary nobody took is discarded; a held one is not.
  RenderItemRef temp = f.make();
  render_item_append_child(f.doc.render_items, temp, f.make());
  render_item_discard(f.doc, kids[1]);
  EXPECT_NE(f.doc.render_items.get(kids[1]), nullptr);
  const std::size_t live = f.doc.render_items.live_count();
  render_item_discard(f.doc, temp);
  // The temporary and the child that it alone held.
  EXPECT_EQ(f.doc.render_items.live_count(), live - 2);

  // Registration prunes stale entries and takes no reference.
  const ElementId a = f.id("a");
  render_item_register(f.doc, a, temp);
  // The entry just registered is dead and is passed over. Items from make() are not in the
  // element's list either, as they have not been registered.
  EXPECT_EQ(element_first_render_item(f.doc, a), std::nullopt);
  render_item_register(f.doc, a, p);
  EXPECT_EQ(document_element(f.doc, a).render_items.to_vector(), std::vector<RenderItemRef>{p});
  EXPECT_EQ(element_first_render_item(f.doc, a), p);
  EXPECT_EQ(f.count(p), 0u);
}

// A kind change keeps the slot, its children, parent, count and edges, and
// starts the layout state afresh, releasing what else the item held.
TEST(RenderArena, KindChangeKeepsTheSlot) {
  ArenaFixture f;
  RenderItemRef parent = f.make(), item = f.make(), child = f.make(), positioned = f.make();
  render_item_append_child(f.doc.render_items, parent, item);
  render_item_append_child(f.doc.render_items, item, child);
  RenderItem* it = f.doc.render_items.get(item);
  it->positioned.push_back(positioned);
  // Pushing onto the list does not count by itself, so the holder is added by hand. The kind
  // change then takes it from 1 to 0 and frees the item.
  ++f.doc.render_items.get(positioned)->refcount;
  it->needs_layout = 0;
  it->width = 50;

  render_item_change_kind(f.doc, item, RenderItemKind::kInlineContext);
  // Fetched again through the old reference, which works only if the generation has not moved on.
  it = f.doc.render_items.get(item);
  ASSERT_NE(it, nullptr) << "the same reference stays live";
  EXPECT_EQ(it->kind, RenderItemKind::kInlineContext);
  EXPECT_TRUE(it->inline_context);
  EXPECT_EQ(it->children, std::vector<RenderItemRef>{child});
  EXPECT_EQ(it->parent, parent);
  EXPECT_EQ(it->refcount, 1u);
  EXPECT_EQ(it->margin_top, 2);
  EXPECT_EQ(it->padding_left, 10);
  EXPECT_EQ(it->needs_layout, 1);
  EXPECT_EQ(it->width, 0);
  EXPECT_TRUE(it->positioned.empty());
  EXPECT_EQ(f.doc.render_items.get(positioned), nullptr) << "its only holder let it go";
  // The child stays in the list with its count unchanged, neither released nor counted twice.
  EXPECT_EQ(f.count(child), 1u);
}

}  // namespace
}  // namespace folia
