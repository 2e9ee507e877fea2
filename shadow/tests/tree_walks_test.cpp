/*
 * Pins the order, limits and exclusions of the tree walks and the pruning of layer candidates.
 * Most tests run a line of JSON ops through a DocumentScript and walk the document it built; the
 * limit test inserts nodes directly to reach its size. Expected lists are written out in full, so
 * a change in visiting order fails as well as a wrong set.
 */
#include "shadow/tree_walks.h"

#include <gtest/gtest.h>

#include "shadow/tests/test_support.h"

namespace shadow::test {
namespace {

using testing::DocumentScript;

TEST(TreeWalks, SubtreeIdsSkipIdZeroAndStopAtTheLimit) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":3,"tag":"b"})", R"({"op":"ins","id":3,"parent":2})",
                        R"({"op":"el","id":4,"tag":"b"})", R"({"op":"ins","id":4,"parent":3})",
                        R"({"op":"el","id":5,"tag":"b"})", R"({"op":"ins","id":5,"parent":2})"}));
  std::vector<std::int64_t> ids;
  collect_subtree_ids(script.document, kRootSlot, true, ids);
  // The walk starts at the root, yet html and head carry id 0 here and leave no entry.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3, 4, 5}));
  ids.clear();
  collect_subtree_ids(script.document, 3, false, ids);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3}));
}

TEST(TreeWalks, SubtreeIdsKeepTheFirst100000InDepthFirstOrder) {
  ShadowDocument document = new_shadow_document();
  // 150,000 nodes under body in groups of 150, each group under the first
  // node of the group before: depth first runs down the first nodes.
  Slot parent = kBodySlot, next_parent = kBodySlot;
  for (std::int64_t id = 1; id <= 150000; ++id) {
    ShadowNode node;
    node.tag = "b";
    node.parent = parent;
    Slot slot = insert_shadow_node(document, id, std::move(node));
    shadow_node_at_mut(document, parent).children.push_back(slot);
    if (id % 150 == 1) next_parent = slot;
    // The parent moves on only after a group's last node, so the group's first node, noted above,
    // takes the whole next group.
    if (id % 150 == 0) parent = next_parent;
  }
  std::vector<std::int64_t> ids;
  collect_subtree_ids(document, kBodySlot, true, ids);
  ASSERT_EQ(ids.size(), kSubtreeIdLimit);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 151);
  // There are 1,000 groups, and group g starts at id 150 * (g - 1) + 1. The descent ends at 999 *
  // 150 + 1 = 149851, a leaf, and goes on with its sibling 149852.
  EXPECT_EQ(ids[999], 149851);
  EXPECT_EQ(ids[1000], 149852);
}

TEST(TreeWalks, StyleElementsInDocumentOrder) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":1,"adopt":"head"})",
                        R"({"op":"el","id":3,"tag":"style"})", R"({"op":"css","id":3,"text":"h{}"})",
                        R"({"op":"ins","id":3,"parent":1})", R"({"op":"el","id":4,"tag":"style"})",
                        R"({"op":"css","id":4,"text":"b{}"})", R"({"op":"ins","id":4,"parent":2})",
                        R"({"op":"el","id":5,"tag":"style"})", R"({"op":"ins","id":5,"parent":4})",
                        R"({"op":"el","id":6,"tag":"style"})"}));
  std::vector<Slot> slots;
  std::string texts;
  // Style 5 lies inside style 4 and style 6 is never inserted, so neither is found.
  collect_style_elements(script.document, kRootSlot, slots, texts);
  EXPECT_EQ(slots, (std::vector<Slot>{3, 4}));
  // The literal is split because a hex escape takes every hex digit after it: "\x01b" would be one
  // byte, 0x1b.
  EXPECT_EQ(texts, "h{}\x01" "b{}\x01");
}

// The two fields prune_layer_candidates reads from its template type.
struct Candidate {
  std::uint64_t paint_order = 0;
  std::int64_t anchor_id = 0;
};

TEST(TreeWalks, LayerCandidatesKeepOnlyUninterruptedAnchors) {
  DocumentScript script;
  // P (10) holds Q (11) and inside (12); outside (13) is beside P.
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"div"})", R"({"op":"ins","id":10,"parent":2})",
                        R"({"op":"el","id":11,"tag":"div"})", R"({"op":"ins","id":11,"parent":10})",
                        R"({"op":"el","id":12,"tag":"div"})", R"({"op":"ins","id":12,"parent":10})",
                        R"({"op":"el","id":13,"tag":"div"})", R"({"op":"ins","id":13,"parent":2})"}));
  std::map<std::int64_t, Candidate> inside{{10, {1, 0}}, {11, {3, 10}}, {12, {2, 0}}};
  // 12 paints at 2, between anchor 10 at 1 and candidate 11 at 3, but lies within 10, so it does
  // not part them.
  prune_layer_candidates(script.document, inside);
  EXPECT_EQ(inside.size(), 3u);

  std::map<std::int64_t, Candidate> outside{{10, {1, 0}}, {11, {3, 10}}, {13, {2, 0}}};
  // 13 paints at 2 as well but has no ancestor 10, so 11 goes; 10 and 13 have anchor 0 and stay.
  prune_layer_candidates(script.document, outside);
  EXPECT_FALSE(outside.contains(11));
  EXPECT_EQ(outside.size(), 2u);

  // 5's anchor 4 goes for a missing anchor, and 6 (anchor 5) follows in the next pass.
  std::map<std::int64_t, Candidate> chained{{4, {1, 99}}, {5, {2, 4}}, {6, {3, 5}}, {3, {4, 6}}};
  // Keys are visited in ascending order, so 4, 5 and 6 fall one after another in the first pass. 3
  // was looked at while its anchor 6 still stood, and needs the second pass.
  prune_layer_candidates(script.document, chained);
  EXPECT_TRUE(chained.empty());
}

}  // namespace
}  // namespace shadow::test
