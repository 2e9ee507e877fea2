// A layer's 2D transform and opacity from its element's transform-origin,
// translate, rotate, scale, transform and opacity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shadow/queries/query_services.h"
#include "shadow/queries/query_state.h"
#include "shadow/shadow_tree.h"

namespace shadow::queries {

// The element's inline declaration, else the layer's value, else the
// animation state's; empty when none gives one.
std::string layer_property_text(const ShadowNode& node, const LayerInput& layer, QueryServices& services,
                                std::int64_t element, std::string_view property);
// Invalid for an unknown element or a text any parser refuses.
LayerTransform layer_transform(const ShadowDocument& doc, QueryServices& services, std::int64_t element,
                               const LayerInput& layer);

}  // namespace shadow::queries
