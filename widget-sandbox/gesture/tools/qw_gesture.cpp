// qw_gesture JSON: prints the gesture touch policy's answer for
// {"listened":[keys...],"nodes":[[id, parent id or null, touch action or null],...],"node":N}
// as 0x and eight hexadecimal digits. A test tool; never part of a program.
#include <cstdio>

#include "widget-sandbox/gesture/tools/json_view.h"

int main(int argc, char** argv) {
  using namespace sandbox;
  if (argc != 2) {
    std::fprintf(stderr, "usage: qw_gesture JSON\n");
    return 2;
  }
  std::optional<JsonValue> root = json_parse(argv[1]);
  std::optional<gesture_tool::JsonGestureView> view;
  if (root) view = gesture_tool::JsonGestureView::parse(*root);
  const JsonValue* node = root && root->is_object() ? json_object_get(*root, "node") : nullptr;
  std::int64_t id = 0;
  if (!view || node == nullptr || !gesture_tool::JsonGestureView::integer(*node, id)) {
    std::fprintf(stderr, "qw_gesture: not {\"listened\":[...],\"nodes\":[[id, parent, action],...],\"node\":N}\n");
    return 2;
  }
  std::printf("0x%08x\n", static_cast<unsigned>(gesture_touch_policy(*view, id)));
  return 0;
}
