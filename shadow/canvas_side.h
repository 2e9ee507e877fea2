// The canvas interpreter's seam: the shadow tree keeps one CanvasState per
// drawn canvas element and hands the interpreter a CanvasContext for each call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "css/font_metrics.h"
#include "widget-sandbox/json/json.h"
#include "wire/canvas_path.h"
#include "wire/items.h"

namespace shadow {

struct ShadowDocument;
class OperationContext;

// The interpreter's own drawing state; the shadow tree only owns it.
class CanvasDrawing {
 public:
  virtual ~CanvasDrawing() = default;
};

struct CanvasState {
  std::uint32_t number = 0;  // the node id's low 32 bits when the canvas was created
  std::int32_t width = 0, height = 0;
  std::unique_ptr<CanvasDrawing> drawing;
};

// Frame records in their item-batch form, held compactly: an item whose
// fields (all but its path) are those of one of the few items before shares
// them, and the paths are spans of one list of points, where a path that only
// grew since the item before extends that item's span. The items are built
// one at a time as they are read.
class CanvasFrames {
 public:
  // An item as it is.
  void push_back(wire::BatchItem item);
  // An item of these fields (its bytes empty) and the path its bytes encode;
  // an empty path gives no bytes.
  void push_back(wire::BatchItem fields, const wire::CanvasPath& path);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Item i, built into `out` (whose buffers are reused).
  void item(std::size_t i, wire::BatchItem& out) const;
  wire::BatchItem operator[](std::size_t i) const;
  std::vector<wire::BatchItem> items() const;
  // What the list holds: distinct field sets and path points.
  std::size_t field_sets() const { return fields_.size(); }
  std::size_t held_coordinates() const { return points_.coordinates.size(); }

 private:
  struct Entry {
    std::uint32_t fields = 0;
    bool has_path = false;
    std::size_t command_first = 0, commands = 0, coordinate_first = 0, coordinates = 0;
  };
  std::vector<wire::BatchItem> fields_;
  wire::CanvasPath points_;
  std::vector<Entry> entries_;
};

struct ImageSource {
  bool found = false, canvas = false;
  std::uint32_t id = 0;  // the canvas id or the image decoder's key
  double width = 0, height = 0;
};

inline constexpr std::int64_t kCanvasPixelTotal = 16777216;
inline constexpr std::int32_t kCanvasSideLimit = 8192;
inline constexpr std::size_t kCanvasCountLimit = 64;

// What the interpreter may ask during one call: the document (read only but
// for its canvases), the operation context and, while its commands run, the
// running canvas (out of the document's map for that time).
class CanvasContext {
 public:
  CanvasContext(ShadowDocument& document, OperationContext& context, std::int64_t running_id = 0,
                const CanvasState* running = nullptr)
      : document_(document), context_(context), running_id_(running_id), running_(running) {}

  ImageSource resolve_image_source(std::int64_t id) const;
  // Pixels still free for this canvas: the total minus every other canvas; never below 0.
  std::int64_t canvas_pixel_budget(std::uint32_t canvas) const;
  std::uint32_t font_create(std::string_view font, css::FontMetrics& metrics);
  float text_width(std::uint32_t font, std::string_view text);
  // The document's canvases but the running one.
  void for_each_other_canvas(const std::function<void(std::int64_t node, const CanvasState&)>& visit) const;

  const ShadowDocument& document() const { return document_; }
  OperationContext& operation_context() { return context_; }

 private:
  ShadowDocument& document_;
  OperationContext& context_;
  std::int64_t running_id_;
  const CanvasState* running_;
};

// The canvas interpreter, implemented by the canvas component.
class CanvasSide {
 public:
  virtual ~CanvasSide() = default;
  virtual CanvasState create(std::uint32_t id, std::int32_t width, std::int32_t height, CanvasContext&) = 0;
  // The one record in the default drawing state.
  virtual CanvasFrames initial_frames(const CanvasState&) = 0;
  virtual void resize(CanvasState&, CanvasContext&, std::int32_t width, std::int32_t height, CanvasFrames& out) = 0;
  virtual void run(CanvasState&, CanvasContext&, const sandbox::JsonValue* commands, CanvasFrames& out) = 0;
};

}  // namespace shadow
