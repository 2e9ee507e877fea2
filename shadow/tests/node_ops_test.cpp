// Node operations: structure, attributes, inline style and form properties.
#include "shadow/node_ops.h"

#include <gtest/gtest.h>

#include "shadow/testing/invariants.h"
#include "shadow/tests/test_support.h"

namespace shadow::test {
namespace {

using testing::DocumentScript;

// Dereferences the lookup without a check, so the id must be live. Where a node may be gone or was
// never created, the tests ask shadow_lookup_slot directly. The reference points into the
// document, and the tests fetch it again after each run instead of keeping it.
const ShadowNode& node_of(const DocumentScript& script, std::int64_t id) {
  return shadow_node_at(script.document, *shadow_lookup_slot(script.document, id));
}

TEST(NodeOps, InsertBeforeASiblingAndDetachWithParentZero) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"p"})", R"({"op":"el","id":11,"tag":"i"})",
                        R"({"op":"ins","id":10,"parent":2})", R"({"op":"ins","id":11,"parent":2,"before":10})"}));
  // Node 11 was inserted last but stands first, because its "before" named node 10.
  EXPECT_EQ(body_of(script.page()), R"(<body data-qwid="2"><i data-qwid="11"></i><p data-qwid="10"></p></body>)");
  // A "before" that is not a sibling appends.
  run(script, ops_line({R"({"op":"ins","id":11,"parent":2,"before":999})"}));
  // Node 11 was the first child and now comes last: a move to an unknown "before" takes the node
  // out and appends it, and does not leave it in place.
  EXPECT_EQ(body_of(script.page()), R"(<body data-qwid="2"><p data-qwid="10"></p><i data-qwid="11"></i></body>)");
  // Parent 0 only detaches. Node 10 leaves the page but keeps its id and slot, which the lookup
  // below proves; "rm" is the operation that gives them up.
  run(script, ops_line({R"({"op":"ins","id":10,"parent":0})"}));
  EXPECT_EQ(body_of(script.page()), R"(<body data-qwid="2"><i data-qwid="11"></i></body>)");
  EXPECT_TRUE(shadow_lookup_slot(script.document, 10));
  // Text nodes take no children; fixed nodes never move.
  run(script, ops_line({R"({"op":"text","id":12,"data":"t"})", R"({"op":"ins","id":10,"parent":12})",
                        R"({"op":"ins","id":2,"parent":10})", R"({"op":"rm","id":2})"}));
  // Node 10 was already detached, so an empty parent here means that the insertion under text node
  // 12 was refused.
  EXPECT_FALSE(node_of(script, 10).parent);
  // Neither the move of the body under node 10 nor its removal took effect: it still hangs from
  // the root slot.
  EXPECT_EQ(node_of(script, 2).parent, kRootSlot);
}

TEST(NodeOps, CharacterDataAndSheetsFollowTheirKinds) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"comment","id":3,"data":"c"})", R"({"op":"text","id":4,"data":"t"})",
                        R"({"op":"el","id":5,"tag":"div"})", R"({"op":"data","id":3,"data":"cc"})",
                        R"({"op":"data","id":4,"data":"tt"})", R"({"op":"data","id":5,"data":"x"})",
                        R"({"op":"css","id":5,"text":"a{}"})"}));
  // "data" rewrites comments and text but is ignored on an element, so node 5 keeps an empty text.
  EXPECT_EQ(node_of(script, 3).text, "cc");
  EXPECT_EQ(node_of(script, 4).text, "tt");
  EXPECT_EQ(node_of(script, 5).text, "");
  EXPECT_EQ(script.document.text_bytes, 2u);  // comments are not counted
  // Node 5 is a div, and its "css" text adds no rule. On a style element the same "a{}" would
  // count as one.
  EXPECT_EQ(script.document.style_rules, 0u);
}

// A change that can be journalled leaves patchable set, and any other change to an attached node
// clears it. The kind of change decides, not its effect: "css" on the attached div clears the flag
// although a div holds no rules. Setting "class" can be patched but removing it cannot, and a
// "data-" name passes in mixed case while "title" on a div does not.
TEST(NodeOps, StructuralChangesOfAttachedNodesEndPatching) {
  struct Case {
    const char* op;
    bool patchable;
  } cases[] = {
      {R"({"op":"css","id":10,"text":"a{}"})", false},
      {R"({"op":"attr","id":10,"name":"class","value":"x"})", true},
      {R"({"op":"attr","id":10,"name":"title","value":"x"})", false},
      {R"({"op":"attr","id":10,"name":"data-Tip","value":"x"})", true},
      {R"({"op":"rattr","id":10,"name":"class"})", false},
      {R"({"op":"data","id":11,"data":"changed"})", true},
      {R"({"op":"ins","id":12,"parent":10})", false},
      {R"({"op":"call","id":10,"method":"show"})", false},
      {R"({"op":"css","id":13,"text":"a{}"})", true},  // detached
  };
  for (const Case& c : cases) {
    // A new document for each case, so that a flag cleared by one operation cannot leak into the
    // next.
    DocumentScript script;
    run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"div"})",
                          R"({"op":"ins","id":10,"parent":2})", R"({"op":"text","id":11,"data":"t"})",
                          R"({"op":"ins","id":11,"parent":10})", R"({"op":"el","id":12,"tag":"b"})",
                          R"({"op":"el","id":13,"tag":"div"})"}));
    // The insertions above are themselves structural changes that clear the flag, so it is set
    // again by hand. Without this the cases that expect true would fail whatever their operation
    // did.
    script.document.patchable = true;
    run(script, ops_line({c.op}));
    EXPECT_EQ(script.document.patchable, c.patchable) << c.op;
  }
}

TEST(NodeOps, DialogMethodsToggleOpenAndOthersGoToTheElementMethods) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":10,"tag":"dialog"})", R"({"op":"call","id":10,"method":"showModal"})",
                        R"({"op":"call","id":10,"method":"show"})"}));
  // "showModal" and "show" both set the same empty "open" attribute, and the second call does not
  // add a duplicate.
  EXPECT_EQ(node_of(script, 10).attributes, (Pairs{{"open", ""}}));
  run(script, ops_line({R"({"op":"call","id":10,"method":"close"})",
                        R"({"op":"call","id":10,"method":"focus","args":[1]})", R"({"op":"call","id":10})"}));
  EXPECT_TRUE(node_of(script, 10).attributes.empty());
  // Only methods the dialog does not handle itself reach the context, so the show and close calls
  // are absent. The call without a method arrives with an empty name, hence the two spaces, and
  // missing arguments are written as null.
  EXPECT_EQ(script.context.calls, (std::vector<std::string>{"method 10 focus [1]", "method 10  null"}));
}

TEST(NodeOps, SizeAccountingRecountsOnlyNearTheEstimateLimit) {
  DocumentScript script;
  // 17 MiB in one operation on a fresh document: no recount is due.
  std::string big(17 * 1024 * 1024, 'x');
  run(script, ops_line({R"({"op":"comment","id":3,"data":")" + big + "\"}"}));
  EXPECT_FALSE(script.document.stopped);
  // Only the data string is counted, not the operation's JSON around it.
  EXPECT_EQ(script.document.op_bytes, big.size());
  // Past the estimate the true total replaces it.
  run(script, ops_line({R"({"op":"rm","id":3})"}));
  // One byte below the threshold, so the two bytes of "ab" push the estimate to kOpBytesRecount +
  // 1 and force a recount. The big comment had to be removed first, or the recount would find its
  // 17 MiB again instead of 2 bytes.
  script.document.op_bytes = kOpBytesRecount - 1;
  run(script, ops_line({R"({"op":"comment","id":4,"data":"ab"})"}));
  EXPECT_EQ(script.document.op_bytes, 2u);
  EXPECT_FALSE(script.document.stopped);
}

// A name that starts with "on" in any case is refused, while "o" alone is accepted. The name of 70
// characters is refused too, and its report quotes only the first 64. Each refusal yields one
// violation, in the order of the operations, and the other attributes of the batch are still set.
TEST(NodeOps, AttributeNamesAreChecked) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":10,"tag":"div"})"}));
  std::string long_name(70, 'n');
  EXPECT_EQ(run(script, ops_line({R"({"op":"attr","id":10,"name":"data-x","value":"1"})",
                                  R"({"op":"attr","id":10,"name":"xlink:href","value":"2"})",
                                  R"({"op":"attr","id":10,"name":"Title","value":"3"})",
                                  R"({"op":"attr","id":10,"name":"title","value":"4"})",
                                  R"({"op":"attr","id":10,"name":"o","value":"5"})",
                                  R"({"op":"attr","id":10,"name":"ON","value":"6"})",
                                  R"({"op":"attr","id":10,"name":")" + long_name + R"(","value":"7"})"})),
            R"(violations [{"type":"violation","detail":"attribute ON"},)"
            R"({"type":"violation","detail":"attribute )" + long_name.substr(0, 64) + "\"}]\n");
  EXPECT_EQ(node_of(script, 10).attributes,
            (Pairs{{"data-x", "1"}, {"xlink:href", "2"}, {"Title", "3"}, {"title", "4"}, {"o", "5"}}));
}

// The node stores names as written, so "Title" and "title" stay apart, but the journal keeps them
// in lower case under the node's id, so both end in one entry. The element is in the svg
// namespace: here a title change can be patched, while on an attached div it ends patching.
TEST(NodeOps, AttributeNamesDifferingInCaseAreTwoAttributesAndOneJournalName) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"text","ns":"svg"})",
                        R"({"op":"ins","id":10,"parent":2})"}));
  script.document.patchable = true;
  run(script, ops_line({R"({"op":"attr","id":10,"name":"Title","value":"1"})",
                        R"({"op":"attr","id":10,"name":"title","value":"2"})"}));
  EXPECT_EQ(node_of(script, 10).attributes, (Pairs{{"Title", "1"}, {"title", "2"}}));
  EXPECT_TRUE(script.document.patchable);
  EXPECT_EQ(script.document.attribute_changes.at(10).names, (std::set<std::string>{"title"}));
}

TEST(NodeOps, AFullElementStillReplacesItsOwnAttributes) {
  DocumentScript script;
  std::vector<std::string> ops{R"({"op":"el","id":10,"tag":"div"})"};
  // Fills the element with a0 to a4095, which is as many attributes as it may hold.
  for (int i = 0; i < 4096; ++i) ops.push_back(R"({"op":"attr","id":10,"name":"a)" + std::to_string(i) + R"(","value":""})");
  run(script, ops_line(ops));
  // Neither operation needs a new place: a7 exists already, and "style" is parsed into the node's
  // style list instead of being stored among the attributes.
  EXPECT_EQ(run(script, ops_line({R"({"op":"attr","id":10,"name":"a7","value":"new"})",
                                  R"({"op":"attr","id":10,"name":"style","value":"color:red"})"})),
            "violations []\n");
  // A replaced attribute keeps its position, so a7 is still at index 7.
  EXPECT_EQ(node_of(script, 10).attributes[7].second, "new");
  EXPECT_EQ(node_of(script, 10).style, (Pairs{{"color", "red"}}));
}

TEST(NodeOps, InlineStyleDeclarations) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":10,"tag":"div"})",
                        R"({"op":"style","id":10,"name":"Color","value":"red","important":true})",
                        R"({"op":"style","id":10,"name":"--My-Var","value":"1"})",
                        R"({"op":"style","id":10,"name":"margin","value":"0","important":1})",
                        R"({"op":"style","id":10,"name":"margin","value":""})",
                        R"({"op":"style","id":0,"name":"--qm-button-bg","value":"red"})"}));
  // Property names are put in lower case except custom ones, which keep theirs: "Color" becomes
  // "color" but "--My-Var" stays. The important flag becomes part of the stored value. An empty
  // value removes the declaration, so margin is gone, and the operation with id 0 does not touch
  // node 10.
  EXPECT_EQ(node_of(script, 10).style, (Pairs{{"color", "red !important"}, {"--My-Var", "1"}}));
  run(script, ops_line({R"({"op":"attr","id":10,"name":"style","value":"a: 1; b: 2 !important"})",
                        R"({"op":"rattr","id":10,"name":"title"})"}));
  // Setting the "style" attribute replaces the whole list, so color and --My-Var are gone.
  // Removing "title", which was never set, changes nothing.
  EXPECT_EQ(node_of(script, 10).style, (Pairs{{"a", "1"}, {"b", "2 !important"}}));
  run(script, ops_line({R"({"op":"rattr","id":10,"name":"style"})"}));
  EXPECT_TRUE(node_of(script, 10).style.empty());
}

TEST(NodeOps, FormProperties) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"input"})",
                        R"({"op":"prop","id":10,"name":"value","value":7})",
                        R"({"op":"prop","id":10,"name":"checked","value":true})",
                        R"({"op":"prop","id":10,"name":"checked","value":true})",
                        R"({"op":"prop","id":10,"name":"indeterminate","value":1})"}));
  // The number 7 is stored as text, a true "checked" becomes an empty attribute that is not
  // doubled by the second operation, and "indeterminate" leaves no attribute.
  EXPECT_EQ(node_of(script, 10).attributes, (Pairs{{"value", "7"}, {"checked", ""}}));
  // Only the change of "value" is passed to the context, with the value as JSON text.
  EXPECT_EQ(script.context.calls, (std::vector<std::string>{R"(focused-value 10 "7")"}));
  // The number's text counts once in the operation and once more as JSON text.
  EXPECT_EQ(script.document.op_bytes, std::string_view("valuecheckedcheckedindeterminate").size() + 1);

  // The index is cut to a whole number and counts options only: 1.9 becomes 1, and with the
  // optgroup skipped, option 21 has index 0 and option 23 has index 1. Choosing 23 also takes
  // "selected" away from 21.
  run(script, ops_line({R"({"op":"el","id":20,"tag":"select"})", R"({"op":"el","id":21,"tag":"option"})",
                        R"({"op":"el","id":22,"tag":"optgroup"})", R"({"op":"el","id":23,"tag":"option"})",
                        R"({"op":"ins","id":21,"parent":20})", R"({"op":"ins","id":22,"parent":20})",
                        R"({"op":"ins","id":23,"parent":20})", R"({"op":"prop","id":21,"name":"selected","value":true})",
                        R"({"op":"prop","id":20,"name":"selectedIndex","value":1.9})"}));
  EXPECT_TRUE(node_of(script, 21).attributes.empty());
  EXPECT_TRUE(node_of(script, 22).attributes.empty());
  EXPECT_EQ(node_of(script, 23).attributes, (Pairs{{"selected", ""}}));
  // A string is not read as an index. The number 1 would keep option 23 selected, while "1" takes
  // its selection away.
  run(script, ops_line({R"({"op":"prop","id":20,"name":"selectedIndex","value":"1"})"}));
  EXPECT_TRUE(node_of(script, 23).attributes.empty());
}

TEST(NodeOps, ATextareaValueReplacesItsChildren) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":10,"tag":"textarea"})",
                        R"({"op":"ins","id":10,"parent":2})", R"({"op":"text","id":11,"data":"old"})",
                        R"({"op":"ins","id":11,"parent":10})"}));
  script.document.patchable = true;
  run(script, ops_line({R"({"op":"prop","id":10,"name":"value","value":"\nnew"})"}));
  // The old text child had to be detached to make room for the value, and that is a structural
  // change.
  EXPECT_FALSE(script.document.patchable);
  EXPECT_FALSE(node_of(script, 11).parent);
  // The detached node 11 is still live and counted: 3 bytes for "old" plus 4 for the newline and
  // "new".
  EXPECT_EQ(script.document.text_bytes, 7u);
  // An HTML parser drops a newline that directly follows the textarea start tag, so the page
  // carries one more to keep the newline that belongs to the value.
  EXPECT_NE(script.page().find("<textarea data-qwid=\"10\">\n\nnew</textarea>"), std::string::npos);
  script.document.patchable = true;
  // Null empties the value. No child is left to detach this time, so the change goes into the
  // journal under id 10 and patching goes on; the remaining 3 bytes are those of node 11.
  run(script, ops_line({R"({"op":"prop","id":10,"name":"value","value":null})"}));
  EXPECT_TRUE(script.document.patchable);
  EXPECT_EQ(script.document.text_changes.count(10), 1u);
  EXPECT_EQ(script.document.text_bytes, 3u);
}

TEST(NodeOps, TheLiveIdLimitIgnoresFurtherCreations) {
  DocumentScript script;
  std::vector<std::string> ops;
  // Ids 1 to 50001, one more than may be live at once; the last creation is dropped.
  for (int i = 1; i <= 50001; ++i) ops.push_back(R"({"op":"comment","id":)" + std::to_string(i) + "}");
  run(script, ops_line(ops));
  EXPECT_EQ(script.document.live_ids.size(), 50000u);
  // The limit is on live ids, not on creations, so a single removal makes room for a new node.
  run(script, ops_line({R"({"op":"rm","id":1})", R"({"op":"el","id":60000,"tag":"b"})"}));
  EXPECT_TRUE(shadow_lookup_slot(script.document, 60000));
}

}  // namespace
}  // namespace shadow::test
