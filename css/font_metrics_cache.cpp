/*
 * Answers a font text's metrics from a map and asks the client only for fonts not measured yet. A
 * lookup goes through the length limit, the map, the parse budget, the failed texts and the
 * request budget, under one lock. A refill restores both budgets and lets failed texts be tried
 * again.
 */
#include "css/font_metrics_cache.h"

#include <cmath>

namespace css {

namespace {

enum class Lookup { Answered, Failed, AskRefill };

Lookup lookup(FontMetricsCache& cache, const FontMetricsRequest& request, std::string_view font, FontMetrics& out,
              float& answer) {
  std::lock_guard lock(cache.lock);
  if (font.size() > kFontTextLimit) return Lookup::AskRefill;
  auto it = cache.fonts.find(std::string(font));
  if (it == cache.fonts.end()) {
    if (cache.parse_budget <= 0) return Lookup::AskRefill;
    --cache.parse_budget;
    CanvasFont parsed = css_parse_canvas_font(font);
    // A full map is dropped whole, measured metrics included, so those fonts need both budgets
    // again. The new entry stays even when no request can be sent, which saves parsing the text
    // again on the next call.
    if (cache.fonts.size() >= kFontMapLimit) cache.fonts.clear();
    it = cache.fonts.emplace(std::string(font), FontCacheEntry{std::move(parsed), {}, 0}).first;
  }
  FontCacheEntry& entry = it->second;
  if (entry.answer != 0) {
    out = entry.metrics;
    answer = entry.answer;
    return Lookup::Answered;
  }
  if (cache.failed.find(font) != cache.failed.end()) return Lookup::Failed;
  if (cache.request_budget <= 0) return Lookup::AskRefill;
  --cache.request_budget;
  float got = request ? request(entry.font.family, entry.font.weight, entry.font.italic, entry.font.size, out) : 0;
  if (got == 0) {
    out = FontMetrics{};
    cache.failed.emplace(font);
    return Lookup::Failed;
  }
  split_em_box(entry.font.size, out);
  entry.metrics = out;
  entry.answer = got;
  answer = got;
  return Lookup::Answered;
}

}  // namespace

void split_em_box(float size, FontMetrics& m) {
  // Infinite metrics would give NaN em-box values: those are left as they are.
  if (m.em_ascent != 0 || m.em_descent != 0 || !(size > 0)) return;
  if (!std::isfinite(m.ascent) || !std::isfinite(m.descent)) return;
  if (!(m.ascent >= 0) || !(m.descent >= 0) || !(m.ascent + m.descent > 0)) return;
  // Size 10 with ascent 2 and descent 1 gives about 426.67, rounded to 427: em_ascent is 6.671875
  // and em_descent the remainder 3.328125, so the two add up to the size.
  float scaled = size * m.ascent / (m.ascent + m.descent) * 64.0f;
  if (!std::isfinite(scaled)) return;
  m.em_ascent = std::round(scaled) / 64.0f;  // std::round: halves away from zero
  m.em_descent = size - m.em_ascent;
}

float cached_font_metrics(FontMetricsCache& cache, const FontMetricsRequest& request,
                          const std::function<void()>& ask_refill, std::string_view font, FontMetrics& out) {
  out = FontMetrics{};
  float answer = 0;
  // The lock is released by now, so the callback may call font_cache_refill; inside lookup that
  // would deadlock, as std::mutex is not recursive.
  if (lookup(cache, request, font, out, answer) == Lookup::AskRefill && ask_refill) ask_refill();
  return answer;
}

void font_cache_refill(FontMetricsCache& cache) {
  std::lock_guard lock(cache.lock);
  cache.parse_budget = kFontBudget;
  cache.request_budget = kFontBudget;
  cache.failed.clear();
}

}  // namespace css
