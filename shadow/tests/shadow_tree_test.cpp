/*
 * Checks the bookkeeping beneath the node operations: slots, running totals, the patch journal, id
 * parsing and child lists. Some tests send JSON operations through a DocumentScript and then read
 * the document's fields; others call the functions directly on a bare document or list. Ids and
 * slots are different numbers: operations name nodes by id, while the tree links them by slot.
 * Slots 0 to 2 belong to html, head and body, so the first node created takes slot 3, and several
 * expectations depend on that.
 */
#include "shadow/shadow_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shadow/node_ops.h"
#include "shadow/testing/invariants.h"
#include "shadow/tests/test_support.h"

namespace shadow::test {
namespace {

using testing::DocumentScript;

TEST(ShadowTree, NewDocumentHoldsTheThreeFixedNodes) {
  ShadowDocument document = new_shadow_document();
  // The fixed nodes have id 0 until a script adopts them, so three nodes exist while the live
  // count is 0.
  EXPECT_EQ(testing::shadow_tree_lines(document),
            "slot 0 #0 html parent=- children=1,2\nslot 1 #0 head parent=0 children=-\n"
            "slot 2 #0 body parent=0 children=-\n"
            "counts live=0 fixed=0 free=0 text_bytes=0 text_runs=0 style_rules=0 op_bytes=0 canvases=0\n"
            "flags patchable=true markup_dirty=false stopped=false frozen=false frozen_fatal=false "
            "render_pending=false\njournal attributes=- texts=-\n");
  EXPECT_FALSE(testing::check_shadow_invariants(document));
}

TEST(ShadowTree, FreedSlotsAreReusedLastFreedFirst) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":10,"tag":"div"})"}));
  EXPECT_EQ(*shadow_lookup_slot(script.document, 10), 3u);
  run(script, ops_line({R"({"op":"rm","id":10})", R"({"op":"el","id":11,"tag":"div"})"}));
  EXPECT_EQ(*shadow_lookup_slot(script.document, 11), 3u);
  // Node 11 holds slot 3 and node 12 gets slot 4. They are freed in that order, so node 13 takes 4
  // and node 14 takes 3.
  run(script, ops_line({R"({"op":"el","id":12,"tag":"div"})", R"({"op":"rm","id":11})", R"({"op":"rm","id":12})",
                        R"({"op":"el","id":13,"tag":"div"})", R"({"op":"el","id":14,"tag":"div"})"}));
  EXPECT_EQ(*shadow_lookup_slot(script.document, 13), 4u);
  EXPECT_EQ(*shadow_lookup_slot(script.document, 14), 3u);
}

TEST(ShadowTree, RemovingASubtreeReleasesItsTotals) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":10,"tag":"div"})", R"({"op":"el","id":11,"tag":"style"})",
                        R"({"op":"css","id":11,"text":"a{}b{}"})", R"({"op":"ins","id":11,"parent":10})",
                        R"({"op":"text","id":12,"data":"ab  cd"})", R"({"op":"ins","id":12,"parent":10})",
                        R"({"op":"text","id":13,"data":"kept"})"}));
  EXPECT_EQ(script.document.style_rules, 2u);
  // "ab  cd" makes three runs and "kept" one. Text is counted from its creation, and node 13 is
  // never attached.
  EXPECT_EQ(script.document.text_runs, 4u);
  // Nodes 10 to 13 hold slots 3 to 6. Removing node 10 takes its children 11 and 12 along, and
  // only the detached node 13 stays live.
  run(script, ops_line({R"({"op":"rm","id":10})"}));
  EXPECT_EQ(script.document.style_rules, 0u);
  EXPECT_EQ(script.document.text_bytes, 4u);
  EXPECT_EQ(script.document.text_runs, 1u);
  EXPECT_EQ(script.document.live_ids.size(), 1u);
  // The subtree's slots come back, the root of the subtree last.
  EXPECT_EQ(script.document.free_slots, (std::vector<Slot>{4, 5, 3}));
}

TEST(ShadowTree, TheJournalRecordsPatchableChangesOnly) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"div"})",
                        R"({"op":"ins","id":10,"parent":2})", R"({"op":"el","id":11,"tag":"div"})"}));
  script.document.patchable = true;
  ShadowDocument& d = script.document;
  // The function takes a slot, while the journal is keyed by node id: slot 3 is node 10 and slot 4
  // the detached node 11. Repeating "class" leaves one entry, since the names form a set.
  note_attribute_change(d, 3, "class");
  note_attribute_change(d, 3, "class");
  note_attribute_change(d, 3, "src");
  note_attribute_change(d, 4, "title");  // detached: nothing
  EXPECT_TRUE(d.patchable);
  // Checked before the lookup below, because operator[] would add an empty entry for a missing id
  // and hide the fault.
  ASSERT_EQ(d.attribute_changes.size(), 1u);
  EXPECT_EQ(d.attribute_changes[10].names, (std::set<std::string>{"class", "src"}));
  // A title change on an attached div cannot be patched, so it clears the flag.
  note_attribute_change(d, 3, "title");
  EXPECT_FALSE(d.patchable);
}

TEST(ShadowTree, AdoptionMergesAttributesAndForgetsTheOldId) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":2,"adopt":"body","attrs":[["class","a"],["onload","x"],["style","color:red"]]})",
                        R"({"op":"el","id":7,"adopt":"body","attrs":[["class","b"],["lang","en"]]})"}));
  const ShadowNode& body = shadow_node_at(script.document, kBodySlot);
  EXPECT_EQ(body.id, 7);
  // The second adoption overwrites "class", adds "lang" and leaves the earlier style alone.
  // "onload" never got in, because names starting with "on" are refused here too.
  EXPECT_EQ(body.attributes, (Pairs{{"class", "b"}, {"lang", "en"}}));
  EXPECT_EQ(body.style, (Pairs{{"color", "red"}}));
  EXPECT_FALSE(shadow_lookup_slot(script.document, 2));
  // A known id cannot adopt another fixed node; other adopt names do nothing.
  run(script, ops_line({R"({"op":"el","id":7,"adopt":"head"})", R"({"op":"el","id":8,"adopt":"main"})"}));
  EXPECT_EQ(shadow_node_at(script.document, kHeadSlot).id, 0);
  EXPECT_FALSE(shadow_lookup_slot(script.document, 8));
}

// "ab  cd" counts 3: ink, one blank stretch of two spaces, ink. Three CJK characters without a
// blank count 4, so unbroken text is not always a single run.
TEST(ShadowTree, TextRunsCountInkAndBlankStretches) {
  struct Case {
    std::string_view text;
    std::uint64_t runs;
  } cases[] = {{"", 0}, {" ", 1}, {"a b", 3}, {"ab  cd", 3}, {"\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", 4}};
  for (const Case& c : cases) EXPECT_EQ(count_text_runs(c.text), c.runs) << c.text;
}

TEST(ShadowTree, TheTextBudgetRefusesOnlyGrowthPastALimit) {
  ShadowDocument d = new_shadow_document();
  d.text_bytes = kTextByteLimit + 10;
  // Six bytes become two, so the total drops by 4, from 10 to 6 above the limit.
  EXPECT_TRUE(update_text_budget(d, "abcdef", "ab"));  // shrinks: accepted above the limit
  EXPECT_EQ(d.text_bytes, kTextByteLimit + 6);
  // Growth by one byte is refused and must leave the total as it was.
  EXPECT_FALSE(update_text_budget(d, "", "x"));
  EXPECT_EQ(d.text_bytes, kTextByteLimit + 6);
}

// The fraction is cut towards zero before the range is tested, so 2147483647.5 still fits while
// 2147483648 gives 0. Values that are not numbers, and a null pointer, give 0 as well.
TEST(ShadowTree, NodeIdsAreTruncatedInsideTheSignedRange) {
  struct Case {
    const char* json;
    std::int64_t id;
  } cases[] = {{"5.9", 5},       {"-5.9", -5},        {"2147483647.5", 2147483647}, {"-2147483648.5", -2147483648},
               {"2147483648", 0}, {"1e300", 0},        {"\"5\"", 0},                 {"null", 0}};
  for (const Case& c : cases) {
    auto v = sandbox::json_parse(c.json);
    ASSERT_TRUE(v);
    EXPECT_EQ(node_id_from_json(&*v), c.id) << c.json;
  }
  EXPECT_EQ(node_id_from_json(nullptr), 0);
}

// Random insertions and erasures against a plain vector, through the sizes
// where the list turns chunked and flat again.
TEST(ShadowTree, AChildListKeepsTheOrderOfAPlainListAtEverySize) {
  // A fixed start value makes every run repeat the same steps. The result comes from the high bits
  // because the low bits of such a generator repeat after short periods.
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  const auto next = [&state](std::size_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  // A list that stays small, one that turns around just past one chunk, and one that reaches
  // thousands of entries.
  for (const std::size_t target : {std::size_t{8}, ChildList::kChunk + 3, std::size_t{3000}}) {
    ChildList list;
    std::vector<Slot> model;
    // Slots count up from 100, so they are never repeated and 99 is never in the list.
    Slot fresh = 100;
    bool shrinking = false;
    for (int step = 0; step < 12000; ++step) {
      // Grows to the target, then shrinks to empty and starts again. While shrinking, one step in
      // four still inserts, so both edits mix at each size. An empty model always leads to an
      // insertion, which keeps next from being called with a bound of 0.
      if (model.size() >= target) shrinking = true;
      if (model.empty()) shrinking = false;
      if (!shrinking || next(4) == 0) {
        const Slot child = fresh++;
        if (model.empty() || next(5) == 0) {
          // At the end, or before a slot the list does not hold.
          list.insert_before(child, next(2) ? std::optional<Slot>() : std::optional<Slot>(99));
          model.push_back(child);
        } else {
          const std::size_t at = next(model.size());
          list.insert_before(child, model[at]);
          model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), child);
        }
      } else {
        const std::size_t at = next(model.size());
        ASSERT_TRUE(list.erase(model[at]));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      }
      // Comparing whole lists is slow, so it is done at every 97th step and at the last one.
      if (step % 97 != 0 && step != 11999) continue;
      ASSERT_EQ(list.size(), model.size()) << target << " step " << step;
      ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end())) << target << " step " << step;
      ASSERT_TRUE(std::equal(list.rbegin(), list.rend(), model.rbegin(), model.rend())) << target;
      for (std::size_t c = 0; c < list.chunk_count(); ++c) {
        ASSERT_FALSE(list.chunk(c).empty());
        ASSERT_LE(list.chunk(c).size(), ChildList::kChunk);
      }
      if (!model.empty()) {
        EXPECT_TRUE(list.contains(model[next(model.size())]));
      }
      EXPECT_FALSE(list.contains(99));
      EXPECT_FALSE(list.erase(99));
    }
    // The copy is compared first, since take_all hands over the slots in order and leaves the list
    // empty.
    const ChildList copy = list;
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), model.begin(), model.end()));
    EXPECT_EQ(list.take_all(), model);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.begin() == list.end());
  }
}

// Slot 3 is the first one past the fixed nodes, and nothing has been created there. Access by slot
// ends the process instead of reporting a failure, so callers must hold a live slot; EXPECT_DEATH
// runs the call in a child process.
TEST(ShadowTreeDeath, AFreeSlotIsAFaultOfTheProgram) {
  ShadowDocument d = new_shadow_document();
  EXPECT_DEATH(shadow_node_at(d, 3), "a live node");
}

}  // namespace
}  // namespace shadow::test
