/*
 * Measures how many single-character edits separate two names and picks the nearest candidate for
 * a suggestion. Both distance functions decode UTF-8 first and then fill the edit table row by
 * row, keeping just two rows. The suggestion uses the limited form, which can stop early.
 */
#include "kelvo-safe/azu/azu_span/edit_distance.h"

#include <algorithm>

namespace kelvo::azu {

namespace {

std::vector<uint32_t> code_points(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length. For C3 A9, n is 2 and the result is (3 << 6) | 0x29 = 0xE9.
    // A sequence cut off by the end yields one value from the bytes present.
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (size_t k = 1; k < n && i + k < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    }
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

uint32_t edit_distance(std::string_view a, std::string_view b) {
  // The string with fewer bytes is the inner one; equal lengths keep the order.
  std::string_view outer = a, inner = b;
  if (inner.size() > outer.size()) std::swap(outer, inner);
  std::vector<uint32_t> in = code_points(inner);
  std::vector<uint32_t> out = code_points(outer);
  size_t n = in.size();
  std::vector<uint32_t> prev(n + 1), next(n + 1);
  for (size_t j = 0; j <= n; ++j) prev[j] = static_cast<uint32_t>(j);
  for (size_t i = 1; i <= out.size(); ++i) {
    next[0] = static_cast<uint32_t>(i);
    for (size_t j = 0; j < n; ++j) {
      // The cheapest of replacing or matching, dropping an outer character, and inserting an inner
      // one.
      next[j + 1] = std::min({prev[j] + (out[i - 1] != in[j] ? 1u : 0u), prev[j + 1] + 1, next[j] + 1});
    }
    std::swap(prev, next);
  }
  return prev[n];
}

uint32_t edit_distance_within(std::string_view a, std::string_view b, uint32_t limit) {
  if (limit == 0) return 0;
  std::vector<uint32_t> x = code_points(a), y = code_points(b);
  size_t m = x.size(), n = y.size();
  size_t diff = m > n ? m - n : n - m;
  // The difference in length is a lower bound: lengths 7 and 4 with limit 3 need no table.
  if (diff >= limit) return limit;
  // Cells farther than `band` from the diagonal are at least `limit` away.
  const size_t band = limit - 1;
  std::vector<uint32_t> prev(n + 1, limit), next(n + 1, limit);
  for (size_t j = 0; j <= std::min(n, band); ++j) prev[j] = static_cast<uint32_t>(j);
  for (size_t i = 1; i <= m; ++i) {
    size_t lo = i > band ? i - band : 0;
    size_t hi = std::min(n, i + band);
    // The rows are reused, so the cells just outside the band hold old values. This one is read as
    // the left neighbour, and the one past `hi` by the next row.
    if (lo > 0) next[lo - 1] = limit;
    uint32_t row_min = limit;
    for (size_t j = lo; j <= hi; ++j) {
      uint32_t v;
      if (j == 0) {
        v = static_cast<uint32_t>(std::min<size_t>(i, limit));
      } else {
        v = std::min({prev[j - 1] + (x[i - 1] != y[j - 1] ? 1u : 0u), prev[j] + 1, next[j - 1] + 1});
      }
      v = std::min(v, limit);
      next[j] = v;
      row_min = std::min(row_min, v);
    }
    if (hi < n) next[hi + 1] = limit;
    std::swap(prev, next);
    // A later row's minimum cannot be smaller, so the result is settled.
    if (row_min >= limit) return limit;
  }
  return std::min(prev[n], limit);
}

std::optional<std::string_view> suggest_similar_name(std::string_view name,
                                                     const std::vector<std::string_view>& candidates) {
  std::optional<std::string_view> best;
  uint32_t best_distance = 0;
  for (std::string_view c : candidates) {
    size_t d = c.size() > name.size() ? c.size() - name.size() : name.size() - c.size();
    if (d > 2) continue;
    // With limit 3, distances 0 to 2 are exact and 3 means too far.
    uint32_t distance = edit_distance_within(c, name, 3);
    if (distance == 0) return std::nullopt;
    // The strict comparison keeps the earlier candidate on a tie.
    if (distance <= 2 && (!best || distance < best_distance)) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace kelvo::azu
