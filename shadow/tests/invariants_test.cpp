// The invariant check itself: each kind of corruption is reported.
#include "shadow/testing/invariants.h"

#include <gtest/gtest.h>

#include <functional>

#include "shadow/testing/document_dump.h"
#include "shadow/tests/test_support.h"

namespace shadow::test {
namespace {

using testing::DocumentScript;

// Each case starts from a fresh document that passes the check, so whatever is reported afterwards
// comes from that case's single corruption.
TEST(Invariants, EachCorruptionIsReported) {
  struct Case {
    const char* what;
    std::function<void(ShadowDocument&)> corrupt;
  } cases[] = {
      {"stale id", [](ShadowDocument& d) { d.live_ids[99] = 7; }},
      {"id naming another node", [](ShadowDocument& d) { d.live_ids[11] = 3; }},
      {"child without its parent", [](ShadowDocument& d) { shadow_node_at_mut(d, 4).parent.reset(); }},
      {"child twice", [](ShadowDocument& d) { shadow_node_at_mut(d, 3).children.push_back(4); }},
      {"cycle", [](ShadowDocument& d) {
         // Slot 3 is the div and slot 4 its text child. Linking them both ways makes each the
         // parent of the other.
         shadow_node_at_mut(d, 3).parent = 4;
         shadow_node_at_mut(d, 4).children.push_back(3);
         // The body must let go of slot 3 as well; otherwise the div would be listed by a node
         // that is not its parent, and the case would not isolate the loop.
         shadow_node_at_mut(d, kBodySlot).children.erase(3u);
       }},
      {"fixed slot freed", [](ShadowDocument& d) { d.free_slots.push_back(1); }},
      {"lost slot", [](ShadowDocument& d) { d.free_slots.clear(); }},
      {"text total", [](ShadowDocument& d) { d.text_bytes += 1; }},
      {"style total", [](ShadowDocument& d) { d.style_rules += 1; }},
  };
  for (const Case& c : cases) {
    DocumentScript script;
    // The last element is created and removed so that a freed slot exists. Without it the free
    // list would have nothing to lose in the "lost slot" case.
    run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"div"})",
                          R"({"op":"ins","id":10,"parent":2})", R"({"op":"text","id":11,"data":"t"})",
                          R"({"op":"ins","id":11,"parent":10})", R"({"op":"el","id":12,"tag":"b"})",
                          R"({"op":"rm","id":12})"}));
    // A true result means corruption, so this must be false first. ASSERT ends the whole test
    // here, while the EXPECT below lets later cases run.
    ASSERT_FALSE(testing::check_shadow_invariants(script.document));
    c.corrupt(script.document);
    EXPECT_TRUE(testing::check_shadow_invariants(script.document)) << c.what;
  }
}

TEST(Invariants, TheDumpNeedsAScriptItCanRead) {
  std::string out, err;
  EXPECT_EQ(testing::run_document_dump({"--tree", "--tree"}, out, err), 2);
  EXPECT_EQ(err, testing::kDocumentDumpUsage);
  // Emptied so that the next exact comparison cannot pick up the usage text.
  err.clear();
  EXPECT_EQ(testing::run_document_dump({"/nonexistent/script"}, out, err), 2);
  EXPECT_EQ(err, "widget_document_dump: cannot read /nonexistent/script\n");
}

}  // namespace
}  // namespace shadow::test
