// The renderer's calls into its layers: the builder, the compositor-only
// path of operation batches and the composition the glue sends.
#include "compositor/paint_output.h"
#include "renderer/layers/layers.h"
#include "shadow/node_ops.h"
#include "renderer/query_port.h"
#include "events/image_events.h"
#include "events/selection_paint.h"
#include "renderer/input_services.h"

namespace renderer {

namespace {

// The context borrows the renderer's state through references and pointers, but copies the layout
// count, the pixel ratio, the layout width and the widget height. One built before a layout
// therefore keeps the old numbers. paint_selection starts empty, and compose_layers fills it in.
LayerContext context_of(RenderCore& core, const shadow::ShadowDocument& tree, document::WidgetDocument& wd,
                        const helper::RenderingFields& fields, animations::AnimationStore& store,
                        shadow::queries::QueryServices& queries) {
  // The count is narrowed to 32 unsigned bits before widening, so a negative count would not fill
  // the upper half with ones: -1 becomes 4294967295.
  return LayerContext{core,
                      tree,
                      wd,
                      static_cast<std::uint64_t>(static_cast<std::uint32_t>(fields.layout_count)),
                      fields.device_pixel_ratio,
                      core.layout_width,
                      core.widget_height,
                      &store,
                      &core.listened_types,
                      &queries,
                      {}};
}

}  // namespace

void Renderer::run_build_layers(double now_s) {
  LayerContext cx = context_of(core_, doc_, *wd_, fields_, store_, *query_port_);
  build_layers(cx, now_s);
}

// True means the batch was absorbed by rewriting layer samples, so no layout is owed for it. On
// false, handle_ops_message decides from markup_dirty and render_pending whether to lay out now or
// later.
bool Renderer::apply_ops_batch(const JsonValue& ops, std::vector<JsonValue>& list, double now_s) {
  LayerContext cx = context_of(core_, doc_, *wd_, fields_, store_, *query_port_);
  const std::optional<std::vector<std::uint64_t>> candidates = compositor_candidates(cx, ops.as_array());
  // Cleared first, so that after a false return the flag speaks for this batch alone.
  doc_.markup_dirty = false;
  shadow::apply_node_ops(doc_, ops, *this, list);
  after_ops_applied(ops);
  events::process_pending_images(input_, doc_, *input_services_, list);
  // Style churn is counted just for batches that were no candidates for the compositor path.
  if (!candidates) {
    track_style_churn(ops.as_array(), now_s);
    return false;
  }
  if (!apply_compositor_update(cx, *candidates, now_ms() / 1000)) {
    // Zero asks for a layer rebuild, which handle_ops_message runs at its end unless a render is
    // still pending.
    core_.layer_signature = 0;
    return false;
  }
  doc_.markup_dirty = false;
  core_.compositor_update = true;
  ++core_.compositor_update_count;
  // The new opacity can change how heavy a node is to paint, and no layout follows that would
  // class it again.
  refresh_paint_classes(*candidates);
  return true;
}

wire::PaintOutput Renderer::compose_layers() {
  const double start = open_timing_frame();
  const NameSnapshot names = open_name_frame();
  // Both flags are read before the update below, which can itself stop the widget;
  // drop_newly_stopped gets the earlier values.
  const bool was_stopped = doc_.frozen;
  const bool was_paint_limited = doc_.paint_limited;
  // An owed update runs first, so that the composition works on the current layout. Its size
  // events go to the queue, as this call has no record list.
  if (doc_.render_pending) {
    measured_update(true);
    emit_size_events_into(core_.queued);
  }
  // The kept list and the layer pictures hold the highlight of the selection
  // they were drawn with: a moved selection paints them again.
  const std::array<events::TextPosition, 2> selection{input_.events.anchor, input_.events.focus};
  if (selection != core_.composed_selection) {
    core_.compose_canvas_only = false;
    core_.full_repaint = true;
    core_.composed_selection = selection;
  }
  // Taken after the update above, because the copied width, height and layout count may have moved
  // there.
  LayerContext cx = context_of(core_, doc_, *wd_, fields_, store_, *query_port_);
  // The text selection's highlight is drawn over the root content and each layer's picture.
  std::vector<std::pair<std::string, std::string>> vars;
  for (const css::RootVariable& v : doc_.root_variables.combined) vars.emplace_back(v.name, v.value);
  cx.paint_selection = [&](folia::DisplayList& list, std::uint64_t layer, bool highlight) {
    events::paint_selection(input_, *input_services_, vars, list, layer, highlight);
  };
  folia::DisplayList list = compose_frame(cx);
  // The counter is reset as it is read, so items left out are reported once and not again with the
  // next frame.
  if (const std::uint64_t left_out = std::exchange(wd_->container.paint.gradient_items_left_out, 0)) {
    doc_.diagnostics.push_back("gradient tiles: " + std::to_string(left_out) + " left out of a paint, past " +
                               std::to_string(document::kMaxGradientItemsPerPaint));
  }
  if (const std::uint64_t averaged = std::exchange(wd_->container.paint.gradients_averaged, 0)) {
    doc_.diagnostics.push_back("gradient stops: " + std::to_string(averaged) +
                               " gradient(s) of a paint drawn in their average colour, past " +
                               std::to_string(document::kMaxGradientStopsPerPaint) + " stops");
  }
  // The groups must be in the list before it is converted to output, and the damage must be added
  // before the rectangles are copied below.
  add_group_damage(core_, append_layer_groups(core_, now_ms() / 1000, list));
  wire::PaintOutput out = compositor::paint_output_from_items(list);
  // Mark 1 with no rectangles is not the same as mark 0: the first is incremental damage that
  // happens to be empty.
  fields_.rect_mark = core_.damage_incremental ? 1 : 0;
  fields_.rects.clear();
  if (core_.damage_incremental) {
    // The values keep their bits and are not converted as numbers.
    for (const auto& r : core_.damage_rects)
      fields_.rects.push_back({std::bit_cast<std::uint32_t>(r[0]), std::bit_cast<std::uint32_t>(r[1]),
                               std::bit_cast<std::uint32_t>(r[2]), std::bit_cast<std::uint32_t>(r[3])});
  }
  close_name_frame(names);
  close_timing_frame(start);
  drop_newly_stopped(was_stopped, was_paint_limited);
  fields_.dirty[0] = core_.compose_needed;
  return out;
}

}  // namespace renderer
