// The widget document's container: the state one widget document owns (fonts
// and their width caches, text runs, images, the paint state, the viewport)
// and the layout engine's embedder interface over it. Every face lives in the
// client; faces and widths are asked for through the renderer end and kept
// in caches so that layout rarely waits.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/borrow.h"
#include "document/client_requests.h"
#include "document/images.h"
#include "document/paint_state.h"
#include "folia/css/document_container.h"
#include "remote/renderer_end.h"

namespace document {

// Faces are found by family, size, weight, italic and features.
struct FaceKey {
  std::string family;
  float size = 0;
  std::int32_t weight = 0;
  bool italic = false;
  std::string features;
};
// A strict weak order: sizes as numbers, every NaN equal to every other NaN
// and after all numbers; texts bytewise.
struct FaceKeyLess {
  bool operator()(const FaceKey& a, const FaceKey& b) const;
};

using WidthCache = std::map<std::string, float, std::less<>>;  // exact bytes to the client's width

// Moved, never copied: `cached_order` points into `width_cache`.
struct FontFace {
  WidthCache width_cache;
  std::deque<WidthCache::iterator> cached_order;  // the cached texts, oldest first: the first to go when full
  std::uint64_t last_use = 0, cached_bytes = 0;
  std::uint32_t client_font = 0;
  ClientMetrics metrics;
  std::int32_t use_count = 0;  // live handles on the face
};

// Decoration flags of a handle.
inline constexpr std::uint32_t kUnderline = 1, kOverline = 2, kLineThrough = 4;

struct FontHandle {
  std::uint64_t face = 0;
  std::uint32_t client_font = 0;
  ClientMetrics metrics;
  float size = 0;
  std::uint32_t decoration = 0;
  float letter_spacing = 0, word_spacing = 0;
  folia::WebColor decoration_color;
};

struct PendingMeasure {
  std::uint64_t handle = 0;
  std::string text;
};

struct TextRun {
  std::string text;
  std::vector<std::uint64_t> boundaries;  // cluster boundaries, 0 first and the length last
  std::uint64_t handle = 0;
  float widest = -1;  // -1 until computed
};

// Limits of the width caches and of one measuring batch.
inline constexpr std::size_t kMaxCachedText = 256;
inline constexpr std::size_t kMaxFaceWidths = 4'096;
inline constexpr std::uint64_t kMaxCachedWidthBytes = 1'048'576;
// Above this many faces a new one first closes unused faces down to kKeptFaces.
inline constexpr std::size_t kMaxFaces = 256;
inline constexpr std::size_t kKeptFaces = 127;

class WidgetContainer final : public folia::DocumentContainer {
 public:
  explicit WidgetContainer(std::shared_ptr<remote::RendererEnd> remote_end);
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;

  Borrow canvases_borrow;
  std::vector<CanvasEntry> live_canvases;
  Borrow diagnostics_borrow;
  std::vector<std::string> diagnostics;
  Borrow fonts_borrow;
  std::unordered_map<std::uint64_t, FontFace> faces;
  std::unordered_map<std::uint64_t, FontHandle> handles;
  std::uint64_t cached_width_bytes = 0;
  std::map<FaceKey, std::uint64_t, FaceKeyLess> face_index;
  std::uint64_t last_face_id = 0, use_clock = 0, last_handle_id = 0;
  // Widths a layout measured ahead for the texts it re-measures next, by
  // face; asked for before the client (under the fonts borrow).
  std::map<std::uint64_t, WidthCache> measured_ahead;
  Borrow breakable_borrow;
  std::vector<PendingMeasure> breakable_texts;
  Borrow remote_borrow;
  std::shared_ptr<remote::RendererEnd> remote;
  double viewport_width = 0, device_pixel_ratio = 1;
  ImageStore images;
  PaintState paint;
  Borrow runs_borrow;
  std::unordered_map<std::uint64_t, TextRun> runs;
  std::uint64_t last_run_id = 0;
  std::int32_t viewport_height = 50;
  bool builtin_sheet_mode = false;
  std::vector<std::string> limit_reports;  // taken by the renderer after each build
  std::set<std::string, std::less<>> limits_reported;

  folia::MediaFeatures get_media_features() const override;                                        // 4
  bool accept_declaration(std::string_view name, const folia::CssTokens& value) const override;    // 6
  folia::FontRecord create_font(const folia::FontDescription& description) override;               // 13
  float text_width(std::string_view text, std::uint64_t font) override;                            // 14
  void load_image(std::string_view name, std::string_view base_url, bool redraw) override;         // 16
  void set_default_sheet_mode(bool on) override { builtin_sheet_mode = on; }                      // 19
  std::array<float, 4> get_viewport() const override;                                              // 20
  std::array<float, 2> image_size(std::string_view name, std::string_view base_url) const override;  // 21
  std::uint64_t create_text_run(std::string_view text, std::uint64_t font) override;               // 23
  bool defers_text_width() override { return true; }                                               // 24
  std::size_t text_run_fit(std::uint64_t run, std::size_t start, float width) override;            // 25
  float text_run_min_width(std::uint64_t run) override;                                            // 26
  void release_text_run(std::uint64_t run) override;                                               // 27
  void draw_text(void* surface, std::string_view text, std::uint64_t font, folia::WebColor color,
                 std::array<float, 4> rect) override;                                              // 28
  void draw_list_marker(void* target, const folia::MarkerRecord& marker) override;                 // 29
  void draw_image(void* target, const folia::LayerPaintRecord& layer, std::string_view name,
                  std::string_view base_url) override;                                             // 30
  void draw_solid_fill(void* target, const folia::LayerPaintRecord& layer, folia::WebColor color) override;  // 31
  std::size_t grant_gradient_tiles(std::size_t tiles) override;
  void draw_linear_gradient(void* target, const folia::LayerPaintRecord& layer,
                            const folia::GradientRecord& gradient) override;                       // 32
  void draw_radial_gradient(void* target, const folia::LayerPaintRecord& layer,
                            const folia::GradientRecord& gradient) override;                       // 33
  void draw_conic_gradient(void* target, const folia::LayerPaintRecord& layer,
                           const folia::GradientRecord& gradient) override;                        // 34
  void draw_borders(void* target, const folia::BordersRecord& borders, const folia::RenderRect& box,
                    bool root) override;                                                           // 35
  void push_clip(void* target, const folia::RenderRect& box, const folia::PaintRadii& radii) override;  // 36
  void pop_clip(void* target) override;                                                            // 37
  void suspend_clips(void* target) override;                                                       // 38
  void resume_clips(void* target) override;                                                        // 39
  void draw_box_shadow(void* target, const folia::RenderRect& box, const folia::PaintRadii& radii,
                       const folia::ShadowRecord& shadow) override;                                // 40
  void push_clip_path(void* target, const folia::SvgShape& shape) override;                        // 41
  bool shape_contains_point(const folia::SvgShape& shape, float x, float y) const override;        // 42
  void push_layer(void* target, const folia::PaintLayer& layer) override;                          // 43
  void paint_with_filter(void* target, const folia::PaintFilter& filter,
                         const folia::PaintCallback& paint_fn) override;                           // 44
  void draw_backdrop_filter(void* target, const folia::PaintFilter& backdrop) override;            // 45
  void draw_shape(void* target, const folia::SvgShape& shape) override;                            // 46
  void pop_layer(void* target) override;                                                           // 47
  std::uint32_t draw_cached_picture(void* target, std::uint64_t id, const folia::RenderRect& box,
                                    const folia::PaintCallback& paint_fn) override;                // 48
  void run_paint_callback(void* target, const folia::PaintCallback& paint_fn) override;            // 49
  void set_cursor(std::string_view cursor) override;                                               // 55
  // The tree builder left content out at one of its limits: each limit's
  // name is kept once for the renderer to report.
  void report_limit(std::string_view name, std::uint32_t parent, std::uint32_t child,
                    std::uint64_t bytes) override;                                                 // 8
  // Slots 0-3, 5, 7-12, 15, 17, 18, 22 and 50-52 keep the interface's answers.
};

// The image context of the container's store, canvases and diagnostics.
ImageContext container_image_context(WidgetContainer& c);

// Text services 6 and 11.
ImageState services_image_state(WidgetContainer& c, std::string_view source);
std::vector<std::string> services_take_diagnostics(WidgetContainer& c);

}  // namespace document
