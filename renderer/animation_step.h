// The renderer's side of the per-frame animation step.
#pragma once

#include "animations/shadow_style_source.h"
#include "renderer/renderer.h"

namespace renderer {

// Adapts a Renderer to the host interface of the animation step. Calls go to the renderer, its
// document or its store, and the style sheets come from a source built once over the document. It
// holds the renderer by reference, so the renderer must outlive it.
class Renderer::StepHost final : public animations::AnimationStepHost {
 public:
  explicit StepHost(Renderer& r) : r_(r), sheets_(r.doc_) {}
  bool stopped() const override;
  bool fatal() const override;
  double now_ms() override { return r_.now_ms(); }
  const animations::StyleSheetSource& style_sheets() const override { return sheets_; }
  bool node_live(std::int64_t node) const override;
  animations::DeclaredValues collect_declared_values(std::span<const std::string> names,
                                                     std::span<const std::string> triggers,
                                                     std::span<const std::int64_t> nodes) override;
  void build_layers(double seconds) override { r_.run_build_layers(seconds); }
  animations::AnimatedValues compute_animated_styles(double seconds) override;
  void emit_animation_events(bool stopped) override;
  void apply_animated_values(animations::AnimatedValues values) override {
    // The values are moved through, since the renderer takes the property and value strings out of
    // them.
    r_.apply_animated_values(std::move(values));
  }
  void run_paint_check() override { r_.run_paint_check(); }

 private:
  Renderer& r_;
  animations::ShadowStyleSource sheets_;
};

}  // namespace renderer
