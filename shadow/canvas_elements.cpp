/*
 * Runs drawing commands and size changes on canvas elements and packs the resulting frame records.
 * An operation first makes sure that the element has a state in document.canvases, then hands that
 * state to the interpreter and sends the frames on. During a run or a resize the state is moved
 * out of the map into a local, and the CanvasContext given to the interpreter points at that
 * local; afterwards it must go back, since later calls look it up by node id.
 */
#include "shadow/canvas_elements.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "css/declarations.h"
#include "cstd/cstd.h"
#include "shadow/operation_context.h"

namespace shadow {

// Looks among the canvases first, then among the img elements. The running canvas is missing from
// the map, so it is matched through running_, which lets a canvas be its own source. A result with
// found false means that there is nothing to draw.
ImageSource CanvasContext::resolve_image_source(std::int64_t id) const {
  ImageSource source;
  const CanvasState* canvas = nullptr;
  if (auto it = document_.canvases.find(id); it != document_.canvases.end()) {
    canvas = &it->second;
  } else if (running_ && id == running_id_) {
    canvas = running_;
  }
  if (canvas) {
    source.found = source.canvas = true;
    source.id = canvas->number;
    source.width = canvas->width;
    source.height = canvas->height;
    return source;
  }
  auto slot = shadow_lookup_slot(document_, id);
  if (!slot) return source;
  const ShadowNode& node = shadow_node_at(document_, *slot);
  if (node.kind != NodeKind::kElement || node.tag != "img") return source;
  for (const auto& [name, value] : node.attributes) {
    if (name != "src" || value.size() <= 4 || !value.starts_with("data:")) continue;
    ImageSourceState state = context_.image_state(value);
    if (state.known) {
      source.found = true;
      source.id = state.key;
      source.width = state.width;
      source.height = state.height;
    }
    // The first "data:" source decides, even when its image isn't known; other "src" values were
    // passed over above.
    break;
  }
  return source;
}

// The canvas asked about is told apart by its number, not its node id, so the result is the same
// whether its state is in the map or taken out. With one other canvas of 4096 x 2048, 16777216 -
// 8388608 = 8388608 pixels are left. The product is formed in 64 bits so that large sides can't
// overflow it.
std::int64_t CanvasContext::canvas_pixel_budget(std::uint32_t canvas) const {
  std::int64_t budget = kCanvasPixelTotal;
  for (const auto& [id, state] : document_.canvases) {
    if (state.number != canvas) budget -= std::int64_t{state.width} * state.height;
  }
  return std::max<std::int64_t>(budget, 0);
}

std::uint32_t CanvasContext::font_create(std::string_view font, css::FontMetrics& metrics) {
  return context_.canvas_font(font, metrics);
}

float CanvasContext::text_width(std::uint32_t font, std::string_view text) {
  return context_.canvas_text_width(font, text);
}

void CanvasContext::for_each_other_canvas(
    const std::function<void(std::int64_t node, const CanvasState&)>& visit) const {
  for (const auto& [id, state] : document_.canvases) {
    // running_id_ is 0 when no canvas runs, so the pointer is tested too and not the id alone.
    if (!(running_ && id == running_id_)) visit(id, state);
  }
}

std::int32_t attribute_as_int(const ShadowNode& node, std::string_view name, std::int32_t fallback) {
  for (const auto& [n, value] : node.attributes) {
    if (n != name) continue;
    std::string trimmed = css::css_trim_to_string(value);
    // A value such as "-5" or "auto" doesn't count, and the search goes on to a later attribute of
    // that name, then to the fallback. The test for empty has to come before the look at
    // trimmed[0].
    if (trimmed.empty() || trimmed[0] < '0' || trimmed[0] > '9') continue;
    return cstd::cstd_atoi(trimmed.data(), trimmed.size()).value;
  }
  return fallback;
}

bool ensure_canvas_context(ShadowDocument& document, Slot slot, OperationContext& context) {
  const ShadowNode& node = shadow_node_at(document, slot);
  if (document.canvases.contains(node.id)) return true;
  // Tested after the lookup, so canvases that already have a state keep working when the limit is
  // reached.
  if (document.canvases.size() >= kCanvasCountLimit) return false;
  std::int64_t id = node.id;
  std::int32_t width = attribute_as_int(node, "width", 300);
  std::int32_t height = attribute_as_int(node, "height", 150);
  CanvasContext canvas_context(document, context);
  CanvasState state = context.canvas_side().create(static_cast<std::uint32_t>(id), width, height, canvas_context);
  CanvasFrames frames = context.canvas_side().initial_frames(state);
  context.send_canvas_frames(state.number, state.width, state.height, frames);
  // Stored last: the frames are made from the state and sent with its number and size before it is
  // moved away.
  document.canvases.insert_or_assign(id, std::move(state));
  return true;
}

void run_canvas_op(ShadowDocument& document, std::int64_t id, const JsonValue* cmds, OperationContext& context) {
  context.trim_canvas_font_cache();
  auto it = document.canvases.find(id);
  if (it == document.canvases.end()) return;
  // From here until the state is put back, the document has no entry for this id; code called in
  // between reaches the canvas through the context's running pointer.
  CanvasState state = std::move(it->second);
  document.canvases.erase(it);
  CanvasFrames frames;
  {
    CanvasContext canvas_context(document, context, id, &state);
    context.canvas_side().run(state, canvas_context, cmds, frames);
  }
  for (std::string& line : context.take_interpreter_diagnostics()) document.diagnostics.push_back(std::move(line));
  // Copied before the move below, and after the run, so that the frames go out with the size the
  // commands left.
  std::uint32_t number = state.number;
  std::int32_t width = state.width, height = state.height;
  document.canvases.insert_or_assign(id, std::move(state));
  if (!frames.empty()) {
    context.send_canvas_frames(number, width, height, frames);
    context.canvas_changed(id);
  }
}

void resize_canvas_from_attribute(ShadowDocument& document, Slot slot, std::string_view name,
                                  std::string_view value, OperationContext& context) {
  std::int64_t id = shadow_node_at(document, slot).id;
  auto it = document.canvases.find(id);
  if (it == document.canvases.end()) return;
  CanvasState state = std::move(it->second);
  document.canvases.erase(it);
  // Negative numbers become 0. A name other than "width" is taken as the height: on a 300 x 150
  // canvas, "height" with 200 asks for 300 x 200.
  std::int32_t n = std::max(cstd::cstd_atoi(value.data(), value.size()).value, 0);
  std::int32_t width = name == "width" ? n : state.width;
  std::int32_t height = name == "width" ? state.height : n;
  CanvasFrames frames;
  {
    CanvasContext canvas_context(document, context, id, &state);
    context.canvas_side().resize(state, canvas_context, width, height, frames);
  }
  context.send_canvas_frames(state.number, state.width, state.height, frames);
  document.canvases.insert_or_assign(id, std::move(state));
}

void apply_canvas_op(ShadowDocument& document, Slot slot, const JsonValue& op, OperationContext& context) {
  const ShadowNode& node = shadow_node_at(document, slot);
  if (node.kind != NodeKind::kElement || node.tag != "canvas" || node.svg) return;
  std::int64_t id = node.id;
  // Taken before the state is ensured, so an empty value marks a canvas that is drawn on for the
  // first time. That case counts as a change below, just like a new size.
  std::optional<std::pair<std::int32_t, std::int32_t>> before;
  if (auto it = document.canvases.find(id); it != document.canvases.end()) {
    before.emplace(it->second.width, it->second.height);
  }
  if (!ensure_canvas_context(document, slot, context)) return;
  run_canvas_op(document, id, sandbox::json_object_get(op, "cmds"), context);
  const CanvasState& state = document.canvases.at(id);
  if (!before || before->first != state.width || before->second != state.height) {
    document.markup_dirty = true;
    note_attribute_change(document, slot, "src");
  }
}

void CanvasFrames::push_back(wire::BatchItem item) {
  // The last few field sets are looked at, so that records taking turns (a
  // fill and a stroke of each shape) share theirs too.
  constexpr std::size_t kLookBack = 4;
  std::size_t at = fields_.size();
  // Goes back over field sets, not items: with ten sets, indexes 9 down to 6 are compared. Items
  // that alternate between fields A and B store two sets and the entries 0, 1, 0, 1. When nothing
  // matches, `at` stays at fields_.size(), which is where the new set lands.
  for (std::size_t i = fields_.size(); i > 0 && fields_.size() - i < kLookBack; --i) {
    if (wire::same_batch_item(fields_[i - 1], item)) {
      at = i - 1;
      break;
    }
  }
  if (at == fields_.size()) fields_.push_back(std::move(item));
  entries_.push_back({static_cast<std::uint32_t>(at)});
}

void CanvasFrames::push_back(wire::BatchItem fields, const wire::CanvasPath& path) {
  push_back(std::move(fields));
  Entry& e = entries_.back();
  if (path.commands.empty() && path.coordinates.empty()) return;
  e.has_path = true;
  e.commands = path.commands.size();
  e.coordinates = path.coordinates.size();
  auto& commands = points_.commands;
  auto& coordinates = points_.coordinates;
  // The path of the item before, when it ends the list and this path begins with it.
  const Entry* before = entries_.size() > 1 ? &entries_[entries_.size() - 2] : nullptr;
  // The span before must end both lists, or the added points wouldn't follow it directly. The
  // length tests come before the comparisons, which would otherwise read past the new path. If the
  // item before holds 3 commands and 6 coordinates and this path has 5 and 10, then 2 commands and
  // 4 coordinates are added and the two spans overlap.
  if (before && before->has_path && before->command_first + before->commands == commands.size() &&
      before->coordinate_first + before->coordinates == coordinates.size() && before->commands <= e.commands &&
      before->coordinates <= e.coordinates &&
      std::equal(path.commands.begin(), path.commands.begin() + static_cast<std::ptrdiff_t>(before->commands),
                 commands.begin() + static_cast<std::ptrdiff_t>(before->command_first)) &&
      std::memcmp(path.coordinates.data(), coordinates.data() + before->coordinate_first,
                  4 * before->coordinates) == 0) {
    e.command_first = before->command_first;
    e.coordinate_first = before->coordinate_first;
    commands.insert(commands.end(), path.commands.begin() + static_cast<std::ptrdiff_t>(before->commands),
                    path.commands.end());
    coordinates.insert(coordinates.end(), path.coordinates.begin() + static_cast<std::ptrdiff_t>(before->coordinates),
                       path.coordinates.end());
    return;
  }
  e.command_first = commands.size();
  e.coordinate_first = coordinates.size();
  commands.insert(commands.end(), path.commands.begin(), path.commands.end());
  coordinates.insert(coordinates.end(), path.coordinates.begin(), path.coordinates.end());
}

void CanvasFrames::item(std::size_t i, wire::BatchItem& out) const {
  const Entry& e = entries_[i];
  out = fields_[e.fields];
  if (!e.has_path) return;
  constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();
  // The buffer still holds the bytes copied with the fields, and the encoded path has to replace
  // them.
  out.bytes.clear();
  wire::encode_canvas_path(out.bytes, std::span(points_.commands).subspan(e.command_first, e.commands),
                           std::span(points_.coordinates).subspan(e.coordinate_first, e.coordinates), kNoCap, kNoCap);
}

wire::BatchItem CanvasFrames::operator[](std::size_t i) const {
  wire::BatchItem out;
  item(i, out);
  return out;
}

// Encodes every path in full, so the sharing is lost in the result; a caller that reads items in
// turn needs less memory with item() and one reused buffer.
std::vector<wire::BatchItem> CanvasFrames::items() const {
  std::vector<wire::BatchItem> out(size());
  for (std::size_t i = 0; i < out.size(); ++i) item(i, out[i]);
  return out;
}

}  // namespace shadow
