// The canvas interpreter behind the shadow tree's canvas seam: each canvas
// element's drawing state is a CanvasContext, and its draw records leave as
// item-batch frames.
//
// A record becomes one frame item of the record's kind; each field goes to the
// item field whose default matches the record's default, so that a field left
// at its default is not written:
//   bit 0 text run     the text (no values)
//   bit 1 first flag   evenodd
//   bit 2 style block  byte: paint kind; four bytes: paint colour r, g, b, a;
//                      six values: gradient geometry (float bits); pairs:
//                      stops (offset bits, colour)
//   bit 3 transform    the record transform
//   bit 4 / 7          line width / miter limit
//   bits 5, 6          line cap, line join
//   bit 8 value list   line dash (float bits)
//   bit 9              line dash offset (float bits)
//   bit 10             global alpha
//   bit 11 byte        composite operation
//   bits 12 to 15      shadow colour, blur, offset x, offset y (float bits)
//   bit 16 run group   the clip, shared by the records that share it: per
//                      entry the encoded path as text and the evenodd byte
//   bit 17             font handle
//   bit 18 bytes       the encoded path (command count and bytes, coordinate
//                      count and bits)
//   bits 19, 20, 22    text x, text y, text offset x (float bits)
//   bit 21             text scale x
//   bit 23 second flag stroked text
//   bits 24 to 27      image handle, source canvas, source x, source y (bits)
//   bits 28, 29        source width, source height
//   bits 30 to 33      destination rectangle (float bits)
//   bit 34 third flag  image smoothing
//   bit 35 shared bytes  the PutImageData pixels, shared by identity
//   bits 36, 37        put width, put height
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "canvas/commands.h"
#include "shadow/canvas_side.h"

namespace canvas {

// The shadow tree's drawing slot holding a canvas's context.
class WidgetCanvasDrawing : public shadow::CanvasDrawing {
 public:
  explicit WidgetCanvasDrawing(CanvasContext c) : context(std::move(c)) {}
  CanvasContext context;
};

// The widget document's services as the shadow tree's context record answers them.
class ShadowCanvasHost : public CanvasHost {
 public:
  explicit ShadowCanvasHost(shadow::CanvasContext& context) : context_(context) {}
  void for_each_other_canvas(const std::function<void(std::int64_t, const CanvasContext&)>& visit) const override;
  std::int64_t pixel_budget(std::uint32_t canvas_id) override;
  std::uint32_t font_create(std::string_view font, CanvasFontMetrics& metrics) override;
  float text_width(std::uint32_t font, std::string_view utf8) override;
  std::optional<CanvasImageSource> image_lookup(std::int64_t node) override;

 private:
  shadow::CanvasContext& context_;
};

// Turns records into frames; records that share a clip or pixels give frames
// that share one run group or byte string. `add` frames one record as it is
// made (the run hands each on at once), so that a long list's records are
// never all held; `append` does the same for a list.
class CanvasFrameWriter {
 public:
  wire::BatchItem frame(const CanvasDrawRecord& record);
  void add(CanvasDrawRecord&& record, shadow::CanvasFrames& out);
  void append(std::vector<CanvasDrawRecord>&& records, shadow::CanvasFrames& out);

 private:
  // Every field but the path.
  wire::BatchItem fields(const CanvasDrawRecord& record);

  // Each key is held while its entry lives, so that no later clip or pixel
  // block can come at a freed one's address and take its frames' group.
  template <class Key, class Shared>
  struct SharedBy {
    std::shared_ptr<const Key> key;
    std::shared_ptr<const Shared> shared;
  };
  std::map<const CanvasClip*, SharedBy<CanvasClip, wire::RunGroup>> clips_;
  std::map<const CanvasImageData*, SharedBy<CanvasImageData, wire::SharedBytes>> pixels_;
};

class WidgetCanvasSide : public shadow::CanvasSide {
 public:
  shadow::CanvasState create(std::uint32_t id, std::int32_t width, std::int32_t height,
                             shadow::CanvasContext& context) override;
  shadow::CanvasFrames initial_frames(const shadow::CanvasState&) override;
  void resize(shadow::CanvasState&, shadow::CanvasContext&, std::int32_t width, std::int32_t height,
              shadow::CanvasFrames& out) override;
  void run(shadow::CanvasState&, shadow::CanvasContext&, const sandbox::JsonValue* commands,
           shadow::CanvasFrames& out) override;
};

}  // namespace canvas
