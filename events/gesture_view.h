// The gesture touch policy's view of a widget: the shadow tree's id maps and
// parent links, the prevented keys as the listened keys, and the layout's
// touch-action of each node.
#pragma once

#include <unordered_set>

#include "cstd/keyed_hash.h"
#include "document/widget_document.h"
#include "shadow/shadow_tree.h"
#include "widget-sandbox/gesture/gesture_policy.h"

namespace events {

class GestureView final : public sandbox::GestureTouchView {
 public:
  GestureView(const shadow::ShadowDocument& doc, const cstd::KeyedSet<std::string>& keys,
              document::WidgetDocument* layout)
      : doc_(doc), keys_(keys), layout_(layout) {}
  bool listens(std::string_view key) const override;
  std::optional<std::uint32_t> node_index(std::int64_t node_id) const override;
  sandbox::GestureNode node(std::uint32_t index) const override;
  std::optional<std::string> touch_action(std::uint32_t element) const override;

 private:
  const shadow::ShadowDocument& doc_;
  const cstd::KeyedSet<std::string>& keys_;
  document::WidgetDocument* layout_;
};

}  // namespace events
