/*
 * Answers the layout engine's calls for one widget document, chiefly by handing each to the helper
 * that does the work. Font and text calls pass on the whole container, clip and layer calls pass
 * its paint state alone, and image loading goes through a context put together under three
 * borrows. The target pointer the engine sends along is used only to hand it back to paint
 * callbacks.
 */
#include "document/widget_container.h"

#include <algorithm>

#include "document/borders.h"
#include "document/drawing.h"
#include "document/fonts.h"
#include "document/text_runs.h"
#include "folia/css/declaration.h"

namespace document {
namespace {

// The order is x, y, width, height, not four edges; get_viewport answers in the same order.
std::array<float, 4> rect_of(const folia::RenderRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

WidgetContainer::WidgetContainer(std::shared_ptr<remote::RendererEnd> remote_end) : remote(std::move(remote_end)) {}

// Takes no borrow itself: callers hold the canvases, diagnostics and remote borrows first and keep
// them while the context is in use. The renderer end goes in as a raw pointer, null when there is
// none, so the context must not outlive the container's hold on it.
ImageContext container_image_context(WidgetContainer& c) {
  return ImageContext{c.images, c.live_canvases, c.diagnostics, c.remote.get()};
}

// Takes the borrows in the same order as load_image: canvases for reading, then diagnostics and
// the renderer end for writing.
ImageState services_image_state(WidgetContainer& c, std::string_view source) {
  ReadBorrow canvases(c.canvases_borrow);
  WriteBorrow diagnostics(c.diagnostics_borrow);
  WriteBorrow r(c.remote_borrow);
  ImageContext context = container_image_context(c);
  return image_state_for_source(context, source);
}

// The exchange leaves an empty list behind, so a message is handed out once.
std::vector<std::string> services_take_diagnostics(WidgetContainer& c) {
  WriteBorrow diagnostics(c.diagnostics_borrow);
  return std::exchange(c.diagnostics, {});
}

folia::MediaFeatures WidgetContainer::get_media_features() const {
  return folia::viewport_media_features(viewport_width, viewport_height, device_pixel_ratio);
}

bool WidgetContainer::accept_declaration(std::string_view name, const folia::CssTokens& value) const {
  return folia::widget_declaration_allowed(builtin_sheet_mode, name, value);
}

folia::FontRecord WidgetContainer::create_font(const folia::FontDescription& description) {
  return container_create_font(*this, description);
}

float WidgetContainer::text_width(std::string_view text, std::uint64_t font) {
  return font_text_width(*this, text, font);
}

void WidgetContainer::load_image(std::string_view name, std::string_view, bool) {
  // The engine asks with an empty name for every element without an image
  // (list-style-image none): no source, nothing to count or refuse.
  name = name.substr(0, name.find('\0'));
  // The cut at the first NUL can itself leave nothing: a name that begins with NUL ends here too.
  // Returning before the borrows means such calls touch no shared state.
  if (name.empty()) return;
  ReadBorrow canvases(canvases_borrow);
  WriteBorrow diags(diagnostics_borrow);
  WriteBorrow r(remote_borrow);
  ImageContext context = container_image_context(*this);
  load_image_source(context, name);
}

std::array<float, 4> WidgetContainer::get_viewport() const {
  return {0, 0, static_cast<float>(viewport_width), static_cast<float>(viewport_height)};
}

// Only looks the name up and starts no load: a name the store does not hold measures 0 by 0.
std::array<float, 2> WidgetContainer::image_size(std::string_view name, std::string_view) const {
  const auto it = images.images.find(name);
  if (it == images.images.end()) return {0, 0};
  return {it->second.width, it->second.height};
}

std::uint64_t WidgetContainer::create_text_run(std::string_view text, std::uint64_t font) {
  return container_create_text_run(*this, text, font);
}

std::size_t WidgetContainer::text_run_fit(std::uint64_t run, std::size_t start, float width) {
  return static_cast<std::size_t>(document::text_run_fit(*this, run, start, width));
}

// A run broken at each cluster boundary is still as wide as its widest cluster: clusters 4, 9 and
// 6 wide give 9.
float WidgetContainer::text_run_min_width(std::uint64_t run) { return text_run_widest_cluster(*this, run); }

void WidgetContainer::release_text_run(std::uint64_t run) { container_delete_text_run(*this, run); }

void WidgetContainer::draw_text(void*, std::string_view text, std::uint64_t font, folia::WebColor color,
                                std::array<float, 4> rect) {
  container_draw_text(*this, text, font, color, rect);
}

void WidgetContainer::draw_list_marker(void*, const folia::MarkerRecord& marker) {
  container_draw_list_marker(*this, marker);
}

void WidgetContainer::draw_image(void*, const folia::LayerPaintRecord& layer, std::string_view name,
                                 std::string_view) {
  container_draw_image(*this, layer, name);
}

void WidgetContainer::draw_solid_fill(void*, const folia::LayerPaintRecord& layer, folia::WebColor color) {
  container_draw_background_color(*this, layer, color);
}

// Grants what is left of the paint's gradient budget and counts the rest as left out: with room
// for 10 and 25 asked, 10 are granted and 15 counted. The comparison before the subtraction keeps
// the unsigned room from wrapping once the count has passed the limit. The grant does not raise
// `gradient_items` itself, and paint_state_reset sets that count back to 0.
std::size_t WidgetContainer::grant_gradient_tiles(std::size_t tiles) {
  const std::uint64_t room =
      paint.gradient_items < kMaxGradientItemsPerPaint ? kMaxGradientItemsPerPaint - paint.gradient_items : 0;
  const std::size_t granted = static_cast<std::size_t>(std::min<std::uint64_t>(tiles, room));
  paint.gradient_items_left_out += tiles - granted;
  return granted;
}

void WidgetContainer::draw_linear_gradient(void*, const folia::LayerPaintRecord& layer,
                                           const folia::GradientRecord& gradient) {
  container_draw_gradient(*this, PaintKind::kLinearGradient, layer, gradient);
}

void WidgetContainer::draw_radial_gradient(void*, const folia::LayerPaintRecord& layer,
                                           const folia::GradientRecord& gradient) {
  container_draw_gradient(*this, PaintKind::kRadialGradient, layer, gradient);
}

void WidgetContainer::draw_conic_gradient(void*, const folia::LayerPaintRecord& layer,
                                          const folia::GradientRecord& gradient) {
  container_draw_gradient(*this, PaintKind::kConicGradient, layer, gradient);
}

void WidgetContainer::draw_borders(void*, const folia::BordersRecord& borders, const folia::RenderRect& box, bool) {
  container_draw_borders(*this, borders, box);
}

void WidgetContainer::push_clip(void*, const folia::RenderRect& box, const folia::PaintRadii& radii) {
  push_clip_rect(paint, rect_of(box), radii);
}

// The `document::` prefix is needed here and in the calls like it: inside the class the plain name
// would find the member, which hides the namespace's function.
void WidgetContainer::pop_clip(void*) { document::pop_clip(paint); }
void WidgetContainer::suspend_clips(void*) { document::suspend_clips(paint); }
void WidgetContainer::resume_clips(void*) { document::resume_clips(paint); }

void WidgetContainer::draw_box_shadow(void*, const folia::RenderRect& box, const folia::PaintRadii& radii,
                                      const folia::ShadowRecord& shadow) {
  document::draw_box_shadow(paint, rect_of(box), radii, shadow);
}

void WidgetContainer::push_clip_path(void*, const folia::SvgShape& shape) { document::push_clip_path(paint, shape); }

bool WidgetContainer::shape_contains_point(const folia::SvgShape& shape, float x, float y) const {
  return path_contains_point(shape, x, y);
}

void WidgetContainer::push_layer(void*, const folia::PaintLayer& layer) { document::push_layer(paint, layer); }

// The lambda holds `target` and `paint_fn` by reference, so it is good only until this call
// returns; it must be run by then and never stored. The same holds for draw_cached_picture and
// run_paint_callback.
void WidgetContainer::paint_with_filter(void* target, const folia::PaintFilter& filter,
                                        const folia::PaintCallback& paint_fn) {
  draw_filtered(paint, filter, [&] { paint_fn(target); });
}

void WidgetContainer::draw_backdrop_filter(void*, const folia::PaintFilter& backdrop) {
  document::draw_backdrop_filter(paint, backdrop);
}

void WidgetContainer::draw_shape(void*, const folia::SvgShape& shape) { draw_vector_shape(paint, shape); }

void WidgetContainer::pop_layer(void*) { document::pop_layer(paint); }

std::uint32_t WidgetContainer::draw_cached_picture(void* target, std::uint64_t id, const folia::RenderRect& box,
                                                   const folia::PaintCallback& paint_fn) {
  return draw_cached_group(paint, rect_of(box), id, [&] { paint_fn(target); }) ? 1 : 0;
}

void WidgetContainer::run_paint_callback(void* target, const folia::PaintCallback& paint_fn) {
  draw_uncached_group([&] { paint_fn(target); });
}

void WidgetContainer::set_cursor(std::string_view cursor) { set_cursor_text(paint, cursor); }

// Keeps a limit's name the first time and drops repeats, so three hits on one limit make one
// report. The names seen are kept apart from `limit_reports`, so emptying that list after a build
// does not let a name in again.
void WidgetContainer::report_limit(std::string_view name, std::uint32_t, std::uint32_t, std::uint64_t) {
  if (limits_reported.contains(name)) return;
  limits_reported.emplace(name);
  limit_reports.emplace_back(name);
}

}  // namespace document
