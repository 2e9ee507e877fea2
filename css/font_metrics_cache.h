// The cache in front of the client's font metrics requests: one per widget
// glue, shared by its canvas and layout text measuring. It bounds the fonts
// parsed and the requests sent between two refills of the client to 64 each.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "css/canvas_font.h"
#include "css/font_metrics.h"
#include "cstd/keyed_hash.h"

namespace css {

// Asks the client for a font's metrics; not 0 when it gave them (`out` then filled).
using FontMetricsRequest =
    std::function<float(std::string_view family, std::int32_t weight, bool italic, float size, FontMetrics& out)>;

inline constexpr std::int32_t kFontBudget = 64;
inline constexpr std::size_t kFontMapLimit = 64;
inline constexpr std::size_t kFontTextLimit = 512;

struct FontCacheEntry {
  CanvasFont font;
  FontMetrics metrics;
  float answer = 0;  // 0: not measured yet
};

struct FontMetricsCache {
  std::mutex lock;  // guards everything below; held across the request to the client
  cstd::KeyedMap<std::string, FontCacheEntry> fonts;  // at most 64
  std::int32_t parse_budget = kFontBudget;
  std::int32_t request_budget = kFontBudget;
  std::set<std::string, std::less<>> failed;  // texts answered with 0, until the next refill
};

// The metrics of a CSS font text; 0 (and all-zero metrics) when none are
// available. `ask_refill` runs, after the lock is released, when a budget is
// spent or the text is too long; the caller's notice goes out at most once per
// document state.
float cached_font_metrics(FontMetricsCache& cache, const FontMetricsRequest& request,
                          const std::function<void()>& ask_refill, std::string_view font, FontMetrics& out);

// The client's refill: both budgets back to 64 and no failed text; the map stays.
void font_cache_refill(FontMetricsCache& cache);

// The em box split from the size in the proportion of ascent to descent, in
// steps of 1/64 px, when the client left both em fields 0 and the split is defined.
void split_em_box(float size, FontMetrics& m);

}  // namespace css
