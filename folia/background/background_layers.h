// Background layers: the geometry of each layer of an element's computed
// background and its drawing through the container. Image layers are
// numbered 0 (top-most) to N - 1; a colour with any byte set adds the colour
// layer N.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// The image layers and the layer count of a background.
std::size_t background_image_layers(const ComputedStyle& background);
std::size_t background_layer_count(const ComputedStyle& background);

// Fills `out` for layer `i` of `background` (an element's computed style)
// painted by `element`'s item, whose content box in absolute coordinates is
// `content`; false for an index out of range.
bool compute_layer_geometry(const ComputedStyle& background, Document& doc, DocumentContainer& container,
                            std::int32_t i, const RenderRect& content, ElementId element, RenderItemRef item,
                            LayerPaintRecord& out);
// Draws layer `i` with a record the caller has adjusted and snapped.
void draw_background_layer(const ComputedStyle& background, void* target, std::int32_t i,
                           const LayerPaintRecord& record, DocumentContainer& container);
// A layer clipped to the padding or content box of a rounded box follows the
// curves inside its border (and padding): the record's border box becomes its
// clip box, with the radii inside it.
void round_layer_to_inner_clip(const ComputedStyle& background, std::int32_t i, const RenderItem& item,
                               LayerPaintRecord& record);
// The part of the border box inside the clip box: where a layer shows.
RenderRect layer_visible_area(const LayerPaintRecord& record);
// The tiles of a layer's image: with `may_repeat`, those its repeat mode
// (0 both ways, 1 across, 2 down) lays over the visible area, or none when
// they miss it; otherwise, for no-repeat, or past 4,096 tiles, the image box
// alone. With `flat` (an image of one colour), tiles past the cap that meet
// edge to edge are given as one box over them all.
std::vector<RenderRect> layer_tiles(const LayerPaintRecord& record, bool may_repeat, bool flat = false);

// The image address of layer `i` and the background's base address; nothing
// unless the layer is an image address.
std::optional<std::pair<std::string, std::string>> layer_image_address(const ComputedStyle& background,
                                                                       std::int32_t i);

}  // namespace folia
