// What the renderer keeps for the layout queries and its bookkeeping after
// node operations. Renderer thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "css/font_metrics.h"
#include "cstd/keyed_hash.h"

namespace shadow::queries {

// The canvas font cache: CSS font text (exact bytes) to client font handle
// and metrics, and every handle it obtained, in order.
struct CanvasFontCache {
  cstd::KeyedMap<std::string, std::pair<std::uint32_t, css::FontMetrics>> by_text;
  std::vector<std::uint32_t> created;
};

struct QueryState {
  CanvasFontCache fonts;
  std::string pending_image_base64;  // left by "imageData" for the result record
};

// Consecutive operation batches that changed each SVG root.
struct SvgChurn {
  std::unordered_map<std::int64_t, std::uint32_t, cstd::KeyedHash> counts;  // by widget node id
};

// A layer's box in document pixels and its base property values.
struct LayerInput {
  float x = 0, y = 0, width = 0, height = 0;
  const std::map<std::string, std::string>* properties = nullptr;
};

// 36 bytes, compared field by field by the layer code. When valid is 0 the
// other fields are left as they were.
struct LayerTransform {
  std::int32_t valid = 0;
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  std::uint32_t reserved = 0;
  float opacity = 1;
  friend bool operator==(const LayerTransform&, const LayerTransform&) = default;
};
static_assert(sizeof(LayerTransform) == 36);

}  // namespace shadow::queries
