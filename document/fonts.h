// Fonts of the widget container: faces opened in the client and found by
// key, the handles the layout engine holds, text widths with their per-face
// caches, batched measuring and the eviction of unused faces.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/widget_container.h"

namespace document {

// Slot 13.
folia::FontRecord container_create_font(WidgetContainer& c, const folia::FontDescription& description);
// Slot 14: the width of the text (cut at its first NUL) in a handle; 0 for an
// unknown handle.
float font_text_width(WidgetContainer& c, std::string_view text, std::uint64_t handle);
// The same for a copy of a handle.
float handle_text_width(WidgetContainer& c, const FontHandle& handle, std::string_view text);
// The client's width (cached per face) plus the handle's letter and word
// spacing; the cache never holds the spacing. Fonts and remote taken by the
// caller.
float face_text_width(WidgetContainer& c, const FontHandle& handle, std::string_view text);
// Stores a width under the face's cache limits.
void face_cache_width(WidgetContainer& c, std::uint64_t face, std::string_view text, float width);
// Closes unused faces, oldest first, until fewer than 128 remain.
void evict_faces(WidgetContainer& c);

// Spaces of a text: each 0x20 byte and each C2 A0 pair.
std::size_t count_spaces(std::string_view text);
bool has_space(std::string_view text);

// Many (face, text) requests sent as one client request.
struct WidthBatch {
  std::vector<wire::MeasureItem> requests;
  std::vector<std::uint64_t> faces;
  std::map<std::uint64_t, std::set<std::string, std::less<>>> requested;  // per face
  std::map<std::uint64_t, std::size_t> allowance;
  std::uint64_t bytes = 0;
};
void width_batch_add(WidthBatch& batch, const WidgetContainer& c, bool known, std::uint64_t face,
                     std::string_view text);
// Sends the batch in one request and caches the answers; a short answer
// fills only the first widths.
void width_batch_send(WidthBatch& batch, WidgetContainer& c);

}  // namespace document
