// The renderer's side of the paint limit check: the document flags, the
// laid-out document, the container's reduced painting and the records queue.
#include "animations/activity.h"
#include "document/widget_document.h"
#include "folia/widget/snapshot.h"
#include "paint/paint_check.h"
#include "renderer/renderer.h"

namespace renderer {
// Gives the paint check its view of the renderer. It holds a plain reference and no state of its
// own, so one is made for each call; what must last lives in core_.paint.
class PaintPort final : public paint::PaintCheckHost {
 public:
  explicit PaintPort(Renderer& r) : r_(r) {}
  std::uint64_t list_costly_animations(std::vector<paint::CostlyAnimation>* list, double seconds) override {
    return animations::list_costly_animations(r_.store_, list, seconds);
  }
  bool check_blocked() const override { return r_.doc_.frozen || r_.doc_.stopped || r_.doc_.paint_limited; }
  double now_ms() override { return r_.now_ms(); }
  const folia::Document* layout_document() override { return r_.wd_->document ? &*r_.wd_->document : nullptr; }
  // The opacity of the node's promoted layer when it has exactly one sample.
  std::optional<float> promoted_layer_opacity(std::uint64_t node) override {
    // With several samples there is no one opacity to report, so the answer is none, as for a node
    // without a promoted layer.
    const auto it = r_.core_.layer_map.find(node);
    if (it == r_.core_.layer_map.end() || !it->second.promoted || it->second.samples.size() != 1) return std::nullopt;
    return it->second.samples.front().opacity;
  }
  void queue_record(sandbox::JsonValue record) override { r_.core_.queued.push_back(std::move(record)); }
  void set_paint_limited() override { r_.doc_.paint_limited = true; }
  bool reduced_painting() const override { return r_.wd_->container.paint.effects_degraded; }
  // The flag alone would not reach what was made with full effects: the lookup cache is cleared
  // and the document's paint stamp advanced as well.
  void start_reduced_painting() override {
    r_.wd_->container.paint.effects_degraded = true;
    document::container_clear_lookup_cache(r_.wd_->container);
    if (r_.wd_->document) document::advance_paint_stamp(*r_.wd_->document);
  }
  void build_layers(double seconds) override { r_.run_build_layers(seconds); }
  // Once painting is limited no render is owed, but both dirty flags are raised.
  void after_paint_limit() override {
    r_.doc_.render_pending = false;
    r_.fields_.dirty = {true, true};
  }

 private:
  Renderer& r_;
};

// Classes nodes again after a compositor-only change. When enforcement is off, painting is already
// limited or nothing is laid out, it returns without running the check.
void Renderer::refresh_paint_classes(const std::vector<std::uint64_t>& nodes) {
  paint::PaintTracker& tracker = core_.paint.tracker;
  if (!core_.paint.policy.enforcement || doc_.paint_limited || !wd_->document) return;
  PaintPort port(*this);
  for (const std::uint64_t node : nodes) {
    const std::uint64_t key = paint::paint_key(node, 0);
    const auto element = wd_->node_map.find(static_cast<std::int64_t>(node));
    // Only entries the tracker already has are updated; a node that is untracked or has no element
    // in the layout is passed over.
    if (!tracker.entries.contains(key) || element == wd_->node_map.end()) continue;
    // The opacity comes from the layer's sample, which the compositor path has just rewritten,
    // while the laid-out element was not laid out again.
    const paint::PaintFlags f = paint::paint_flags(folia::element_layer_flags(*wd_->document, element->second),
                                                   port.promoted_layer_opacity(node));
    paint::mark_paint_entry(tracker, key, f.heavy, f.backdrop);
  }
  // Run once after the loop, so the check sees the whole batch's new classes together.
  run_paint_check();
}

void Renderer::run_paint_check() {
  PaintPort port(*this);
  paint::run_paint_check(core_.paint, port);
}

}  // namespace renderer
