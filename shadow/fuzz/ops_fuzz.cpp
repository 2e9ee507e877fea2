// Fuzzes node operation batches. Each input is JSON lines, each line an array
// of operations (or an "ops" message), applied with the logging stand-in
// context; after every line the page text is written and the tree's
// invariants are checked. The canvas frames the operations send go to the
// renderer link as the renderer end sends them: every batch must read back
// whole and hold only finite numbers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shadow/node_ops.h"
#include "shadow/page.h"
#include "shadow/testing/invariants.h"
#include "shadow/testing/plain_context.h"
#include "wire/fuzz/frame_check.h"

namespace {

class CheckedContext : public shadow::testing::PlainOperationContext {
 public:
  void send_canvas_frames(std::uint32_t canvas, std::int32_t width, std::int32_t height,
                          const shadow::CanvasFrames& frames) override {
    wire::CapList caps;
    caps.fill(0xFFFFFFFFu);
    caps[wire::kCapItems] = 16;
    wire::fuzz::check_item_frames({canvas, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                                  frames.items(), caps);
    PlainOperationContext::send_canvas_frames(canvas, width, height, frames);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  shadow::ShadowDocument document = shadow::new_shadow_document();
  CheckedContext context;
  shadow::StyleOverlay overlay;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    auto value = sandbox::json_parse(line);
    if (!value) continue;
    const sandbox::JsonValue* ops = value->is_object() ? sandbox::json_object_get(*value, "ops") : &*value;
    if (!ops || !ops->is_array() || ops->as_array().size() > 200000) continue;
    std::vector<sandbox::JsonValue> violations;
    shadow::apply_node_ops(document, *ops, context, violations);
    std::string page = shadow::build_frozen_page(document, overlay);
    if (page.rfind("<!DOCTYPE html><html", 0) != 0 || !page.ends_with("</html>")) std::abort();
    if (auto broken = shadow::testing::check_shadow_invariants(document)) {
      std::fprintf(stderr, "invariant broken: %s\n", broken->c_str());
      std::abort();
    }
  }
  return 0;
}
