// The renderer's side of the paint limit check: the document flags, the
// laid-out document, the container's reduced painting and the records queue.
#include "document/widget_document.h"
#include "paint/paint_check.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

// Stand-ins until the animation store and the layers join the renderer: no
// animation is costly, no node has a promoted layer, and there are no layers
// to rebuild.
std::uint64_t list_costly_animations_standin(std::vector<paint::CostlyAnimation>* list) {
  if (list) list->clear();
  return 0;
}
std::optional<float> promoted_layer_opacity_standin(std::uint64_t) { return std::nullopt; }
void build_layers_standin(double) {}

}  // namespace

class PaintPort final : public paint::PaintCheckHost {
 public:
  explicit PaintPort(Renderer& r) : r_(r) {}
  std::uint64_t list_costly_animations(std::vector<paint::CostlyAnimation>* list, double) override {
    return list_costly_animations_standin(list);
  }
  bool check_blocked() const override { return r_.doc_.frozen || r_.doc_.stopped || r_.doc_.paint_limited; }
  double now_ms() override { return r_.now_ms(); }
  const folia::Document* layout_document() override { return r_.wd_->document ? &*r_.wd_->document : nullptr; }
  std::optional<float> promoted_layer_opacity(std::uint64_t node) override {
    return promoted_layer_opacity_standin(node);
  }
  void queue_record(sandbox::JsonValue record) override { r_.core_.queued.push_back(std::move(record)); }
  void set_paint_limited() override { r_.doc_.paint_limited = true; }
  bool reduced_painting() const override { return r_.wd_->container.paint.effects_degraded; }
  void start_reduced_painting() override {
    r_.wd_->container.paint.effects_degraded = true;
    document::container_clear_lookup_cache(r_.wd_->container);
    if (r_.wd_->document) document::advance_paint_stamp(*r_.wd_->document);
  }
  void build_layers(double seconds) override { build_layers_standin(seconds); }
  void after_paint_limit() override {
    r_.doc_.render_pending = false;
    r_.fields_.dirty = {true, true};
  }

 private:
  Renderer& r_;
};

void Renderer::run_paint_check() {
  PaintPort port(*this);
  paint::run_paint_check(core_.paint, port);
}

}  // namespace renderer
