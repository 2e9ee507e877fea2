/*
 * Joins the canvas interpreter to the shadow tree. Questions from the interpreter go out through
 * ShadowCanvasHost, and its draw records come back as wire items through CanvasFrameWriter.
 * WidgetCanvasSide keeps a CanvasContext in the state's drawing slot; resize and run fetch it, let
 * the interpreter change it and copy its size back into the state. A writer lives for one call, so
 * clips and pixels are shared among the frames of that call and not beyond it.
 */
#include "canvas/canvas_side.h"

#include <bit>
#include <limits>
#include <utility>

namespace canvas {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

std::string encoded_path(const wire::CanvasPath& path) {
  std::string out;
  wire::encode_canvas_path(out, path, kNoCap, kNoCap);
  return out;
}

// Null when the slot is empty or holds another kind of drawing. Callers then skip the canvas or
// return without output.
WidgetCanvasDrawing* drawing_of(const shadow::CanvasState& state) {
  return dynamic_cast<WidgetCanvasDrawing*>(state.drawing.get());
}

// The state holds its own copy of the size, so this must follow every call that can change the
// context's size. That includes run, since a command list may hold a resize.
void mirror_size(shadow::CanvasState& state, const CanvasContext& c) {
  state.width = static_cast<std::int32_t>(c.width);
  state.height = static_cast<std::int32_t>(c.height);
}

}  // namespace

void ShadowCanvasHost::for_each_other_canvas(
    const std::function<void(std::int64_t, const CanvasContext&)>& visit) const {
  context_.for_each_other_canvas([&](std::int64_t node, const shadow::CanvasState& state) {
    if (const WidgetCanvasDrawing* d = drawing_of(state)) visit(node, d->context);
  });
}

std::int64_t ShadowCanvasHost::pixel_budget(std::uint32_t canvas_id) { return context_.canvas_pixel_budget(canvas_id); }

std::uint32_t ShadowCanvasHost::font_create(std::string_view font, CanvasFontMetrics& metrics) {
  return context_.font_create(font, metrics);
}

float ShadowCanvasHost::text_width(std::uint32_t font, std::string_view utf8) { return context_.text_width(font, utf8); }

// The id goes to one of the two fields, by the kind of source. If it is 0, both stay 0, which the
// interpreter's drawImage takes as a source without pixels and answers with a placeholder.
std::optional<CanvasImageSource> ShadowCanvasHost::image_lookup(std::int64_t node) {
  shadow::ImageSource s = context_.resolve_image_source(node);
  if (!s.found) return std::nullopt;
  CanvasImageSource out;
  if (s.canvas) {
    out.canvas_id = s.id;
  } else {
    out.image_handle = s.id;
  }
  out.width = static_cast<float>(s.width);
  out.height = static_cast<float>(s.height);
  return out;
}

wire::BatchItem CanvasFrameWriter::frame(const CanvasDrawRecord& r) {
  wire::BatchItem item = fields(r);
  if (!r.path.commands.empty() || !r.path.coordinates.empty()) item.bytes = encoded_path(r.path);
  return item;
}

// Floats that travel in integer fields are sent as their bit patterns, so no precision is lost.
// The path is left to the caller: frame encodes it into the item, while add hands it over beside
// the item.
wire::BatchItem CanvasFrameWriter::fields(const CanvasDrawRecord& r) {
  wire::BatchItem item;
  item.kind = static_cast<std::uint8_t>(r.kind);
  item.text = r.text;
  item.flag1 = r.evenodd != 0;
  const CanvasPaint& p = r.paint;
  item.style_byte = p.kind;
  // Lowest byte first: 0xFF000000 becomes {0, 0, 0, 255}, opaque black.
  item.style_four = {static_cast<std::uint8_t>(p.color), static_cast<std::uint8_t>(p.color >> 8),
                     static_cast<std::uint8_t>(p.color >> 16), static_cast<std::uint8_t>(p.color >> 24)};
  for (int i = 0; i < 6; ++i) item.style_six[i] = bits(p.geometry[i]);
  for (const CanvasGradientStop& s : p.stops) item.style_pairs.push_back({bits(s.offset), s.color});
  for (int i = 0; i < 6; ++i) item.transform[i] = r.transform[i];
  item.float4 = r.line_width;
  item.value5 = r.line_cap;
  item.value6 = r.line_join;
  item.float7 = r.miter_limit;
  for (float d : r.line_dash) item.list8.push_back(bits(d));
  item.value9 = bits(r.line_dash_offset);
  item.float10 = r.global_alpha;
  item.byte11 = r.composite;
  item.values12 = {r.shadow_color, bits(r.shadow_blur), bits(r.shadow_offset_x), bits(r.shadow_offset_y)};
  if (r.clip) {
    // Looked up by the clip's address. The first record with a clip encodes its entries; later
    // ones holding the same clip object reuse the group, so two fills under one clip encode it
    // once.
    auto& [key, group] = clips_[r.clip.get()];
    if (!group) {
      key = r.clip;
      auto built = std::make_shared<wire::RunGroup>();
      for (const CanvasClipEntry& e : r.clip->entries) {
        built->entries.push_back({encoded_path(e.path.geometry), {}, static_cast<std::uint8_t>(e.evenodd ? 1 : 0)});
      }
      group = std::move(built);
    }
    item.run_group = group;
  }
  item.value17 = r.font;
  item.value19 = bits(r.text_x);
  item.value20 = bits(r.text_y);
  item.float21 = r.text_scale_x;
  item.value22 = bits(r.text_offset_x);
  item.flag23 = r.stroke != 0;
  item.values24 = {r.image_handle, r.source_canvas, bits(r.source_rect[0]), bits(r.source_rect[1])};
  item.float28 = r.source_rect[2];
  item.float29 = r.source_rect[3];
  item.values30 = {bits(r.dest_rect[0]), bits(r.dest_rect[1]), bits(r.dest_rect[2]), bits(r.dest_rect[3])};
  item.flag34 = r.image_smoothing != 0;
  if (r.image_bytes) {
    // Works as for clips: the pixels are copied once per block, however many records hold it.
    auto& [key, shared] = pixels_[r.image_bytes.get()];
    if (!shared) {
      key = r.image_bytes;
      auto built = std::make_shared<wire::SharedBytes>();
      built->bytes.assign(r.image_bytes->begin(), r.image_bytes->end());
      shared = std::move(built);
    }
    item.shared_bytes = shared;
  }
  item.value36 = r.put_width;
  item.value37 = r.put_height;
  return item;
}

void CanvasFrameWriter::add(CanvasDrawRecord&& r, shadow::CanvasFrames& out) {
  out.push_back(fields(r), r.path);
  // Empties the caller's record at once, which frees its path and text before the next one is
  // framed.
  r = CanvasDrawRecord{};
}

void CanvasFrameWriter::append(std::vector<CanvasDrawRecord>&& records, shadow::CanvasFrames& out) {
  for (CanvasDrawRecord& r : records) add(std::move(r), out);
  records.clear();
}

shadow::CanvasState WidgetCanvasSide::create(std::uint32_t id, std::int32_t width, std::int32_t height,
                                             shadow::CanvasContext& context) {
  ShadowCanvasHost host(context);
  auto drawing = std::make_unique<WidgetCanvasDrawing>(new_canvas_context(id, width, height, host));
  shadow::CanvasState state;
  state.number = id;
  // Must come before the move below, which leaves `drawing` null.
  mirror_size(state, drawing->context);
  state.drawing = std::move(drawing);
  return state;
}

shadow::CanvasFrames WidgetCanvasSide::initial_frames(const shadow::CanvasState&) {
  shadow::CanvasFrames out;
  CanvasFrameWriter().append({CanvasDrawRecord{}}, out);
  return out;
}

void WidgetCanvasSide::resize(shadow::CanvasState& state, shadow::CanvasContext& context, std::int32_t width,
                              std::int32_t height, shadow::CanvasFrames& out) {
  WidgetCanvasDrawing* d = drawing_of(state);
  if (!d) return;
  ShadowCanvasHost host(context);
  std::vector<CanvasDrawRecord> records;
  canvas_resize(d->context, host, width, height, records);
  mirror_size(state, d->context);
  CanvasFrameWriter().append(std::move(records), out);
}

void WidgetCanvasSide::run(shadow::CanvasState& state, shadow::CanvasContext& context,
                           const sandbox::JsonValue* commands, shadow::CanvasFrames& out) {
  WidgetCanvasDrawing* d = drawing_of(state);
  if (!d) return;
  ShadowCanvasHost host(context);
  // One writer serves the whole run, so records of different commands that hold the same clip
  // still share a group.
  CanvasFrameWriter writer;
  // Both sides lvalues: the list is read where it is, never copied.
  static const sandbox::JsonValue kNoList;
  // A null `commands` is run as an empty list, which still resets the context's work count.
  run_canvas_commands(d->context, host, commands ? *commands : kNoList,
                      [&](CanvasDrawRecord&& r) { writer.add(std::move(r), out); });
  mirror_size(state, d->context);
}

}  // namespace canvas
