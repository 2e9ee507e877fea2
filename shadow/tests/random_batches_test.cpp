// Seeded random batches: creations, moves under random parents (descendants
// included), removals, text, attribute and sheet edits and canvases, with the
// tree's invariants checked after every batch.
#include <gtest/gtest.h>

#include <random>

#include "shadow/node_ops.h"
#include "shadow/page.h"
#include "shadow/testing/invariants.h"
#include "shadow/testing/plain_context.h"

namespace shadow {
namespace {

// Builds one operation from the generator alone, so a seed always gives the same sequence.
// Operations may be pointless or refused, such as a move under a missing parent; the tree must
// stay sound all the same.
JsonValue random_op(std::mt19937& rng, int id_range) {
  // A plain remainder instead of a standard distribution, whose results may differ between library
  // implementations.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Gives -1 to id_range - 2, so a range of 40 yields -1 to 38. The small range makes ids collide
  // often, so that operations hit live nodes, and it also covers zero and a negative id.
  auto id = [&] { return JsonValue(static_cast<double>(pick(id_range) - 1)); };
  static const char* const kTags[] = {"div", "style", "textarea", "canvas", "img", "b", "select", "option"};
  static const char* const kTexts[] = {"", "a b", "\xe4\xb8\xad x", "{}{}", "  ", "text"};
  JsonValue op = JsonValue::object();
  auto set = [&](std::string_view key, JsonValue v) { sandbox::json_set_value(op, key, std::move(v)); };
  switch (pick(12)) {
    case 0: set("op", JsonValue("text")); set("data", JsonValue(kTexts[pick(6)])); break;
    case 1: set("op", JsonValue("comment")); set("data", JsonValue(kTexts[pick(6)])); break;
    case 2:
    case 3: set("op", JsonValue("el")); set("tag", JsonValue(kTags[pick(8)])); break;
    // Creations and insertions have two of the twelve cases each, which keeps the tree growing
    // against the removals.
    case 4:
    case 5: set("op", JsonValue("ins")); set("parent", id()); if (pick(2)) set("before", id()); break;
    case 6: set("op", JsonValue("rm")); break;
    case 7: set("op", JsonValue("data")); set("data", JsonValue(kTexts[pick(6)])); break;
    case 8: set("op", JsonValue("css")); set("text", JsonValue(kTexts[pick(6)])); break;
    case 9:
      set("op", JsonValue("attr"));
      if (pick(3) == 0) {  // an inline style with a gradient, counted in the document's stops
        set("name", JsonValue("style"));
        set("value", JsonValue("background:linear-gradient(red," + std::to_string(pick(400)) + "px,blue)"));
        break;
      }
      set("name", JsonValue(pick(2) ? "width" : "title"));
      set("value", JsonValue(std::to_string(pick(400))));
      break;
    case 10: set("op", JsonValue("prop")); set("name", JsonValue(pick(2) ? "value" : "selectedIndex")); set("value", JsonValue(kTexts[pick(6)])); break;
    // Reached for 11 only. The single drawImage command names its source by a random node id,
    // which may be missing or the canvas itself.
    default: {
      set("op", JsonValue("canvas"));
      JsonValue cmd = JsonValue::array();
      sandbox::json_array_push(cmd, JsonValue(0.0));
      sandbox::json_array_push(cmd, JsonValue("drawImage"));
      JsonValue source = JsonValue::object();
      sandbox::json_set_value(source, "n", id());
      sandbox::json_array_push(cmd, std::move(source));
      JsonValue cmds = JsonValue::array();
      sandbox::json_array_push(cmds, std::move(cmd));
      set("cmds", std::move(cmds));
    }
  }
  sandbox::json_set_value(op, "id", id());
  return op;
}

// Each seed edits one document through 30 batches of 60 operations, 1800 in all, so damage can
// build up across batches. A failure names the seed and the batch, which is enough to replay it.
TEST(RandomBatches, TheTreeKeepsItsInvariants) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    ShadowDocument document = new_shadow_document();
    testing::PlainOperationContext context;
    StyleOverlay overlay;
    for (int batch = 0; batch < 30; ++batch) {
      JsonValue ops = JsonValue::array();
      for (int i = 0; i < 60; ++i) sandbox::json_array_push(ops, random_op(rng, 40));
      // Collected but not checked, since random operations may well be refused.
      std::vector<JsonValue> violations;
      apply_node_ops(document, ops, context, violations);
      auto broken = testing::check_shadow_invariants(document);
      ASSERT_FALSE(broken) << "seed " << seed << " batch " << batch << ": " << *broken;
      // The page itself is not compared. Building it runs the page code over each random tree, and
      // the next batch then edits a document that has already been built once.
      build_frozen_page(document, overlay);
    }
  }
}

}  // namespace
}  // namespace shadow
