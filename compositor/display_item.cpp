/*
 * Turns single paint items into the two things frame comparison needs: a content hash and a
 * rectangle that covers what they paint. The hash is folded into a state owned by the caller, so
 * several items or an enclosing group's key can be chained into it. Bounds come out in the item's
 * own coordinates, and rect_transform_bounds carries them into those of the list. Nothing is kept
 * between calls.
 */
#include "compositor/display_item.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace compositor {
namespace {

constexpr std::uint64_t kPrime = 0x100000001b3ull;

// Holds a reference, so each fold advances the caller's state. Integers go in lowest byte first by
// shifting, which makes the result independent of the machine's byte order.
struct Fnv {
  std::uint64_t& s;
  void byte(std::uint8_t b) { s = (s ^ b) * kPrime; }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Hashes the bits, not the value: 0.0 and -0.0 give different results.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void bytes(std::string_view t) {
    for (char c : t) byte(static_cast<std::uint8_t>(c));
  }
  void colour(const std::array<std::uint8_t, 4>& c) {
    for (std::uint8_t b : c) byte(b);
  }
  // The count goes first, so moving a pair from the end of one list to the start of the next
  // changes the hash.
  void pairs(const std::vector<std::array<std::uint32_t, 2>>& p) {
    u64(p.size());
    for (const auto& e : p) {
      u32(e[0]);
      u32(e[1]);
    }
  }
};

void hash_path(Fnv& h, const folia::VectorPath& p) {
  for (std::uint8_t v : p.path_verbs()) h.byte(v);
  for (float c : p.path_coords()) h.f32(c);
  h.byte(p.has_fill);
  h.byte(p.fill_rule);
  h.colour(p.fill_color);
  h.u32(p.fill_gradient);
  for (float g : p.fill_geometry) h.f32(g);
  h.pairs(p.fill_stops);
  h.byte(p.has_stroke);
  h.colour(p.stroke_color);
  h.f32(p.stroke_width);
  h.f32(p.miter_limit);
  h.f32(p.dash_offset);
  h.u32(p.stroke_gradient);
  for (float d : p.dashes) h.f32(d);
  for (float g : p.stroke_geometry) h.f32(g);
  h.u64(p.stroke_style);
  h.pairs(p.stroke_stops);
}

// The size grows by twice g because the origin moves back by g: {10,10,20,20} grown by 1 is
// {9,9,22,22}.
Rect grow(const Rect& r, float g) { return {r[0] - g, r[1] - g, r[2] + 2 * g, r[3] + 2 * g}; }

}  // namespace

// The order of the folds is part of the key. A new field that affects drawing has to be folded
// here as well, or a change in it leaves the key equal and causes no damage.
void display_item_hash(std::uint64_t& state, const folia::PaintItem& item) {
  Fnv h{state};
  h.u32(static_cast<std::uint8_t>(item.kind));
  for (float v : item.rect) h.f32(v);
  for (float v : item.radii) h.f32(v);
  for (float v : item.rect2) h.f32(v);
  h.byte(item.flag_a);
  h.colour(item.color);
  h.u32(item.value_a);
  h.u32(item.value_b);
  h.u64(item.text.size());
  h.bytes(item.text);
  for (float v : item.extra) h.f32(v);
  for (float v : item.shadow) h.f32(v);
  h.pairs(item.points);
  h.f32(item.opacity);
  for (float v : item.transform) h.f32(v);
  h.byte(item.hidden);
  h.byte(item.inset);
  // Filters and shapes are hashed by content and not by address, so an item rebuilt for the next
  // frame can keep its key.
  if (item.shared) {
    for (const folia::FilterEntry& f : *item.shared) {
      h.byte(f.kind);
      h.f32(f.value);
      h.f32(f.dx);
      h.f32(f.dy);
      h.colour(f.color);
    }
  }
  if (item.shape) hash_path(h, *item.shape);
}

Rect display_item_bounds(const folia::PaintItem& item) {
  using K = folia::PaintKind;
  const Rect& r = item.rect;
  switch (item.kind) {
    case K::kFillRect:
    case K::kFillEllipse:
    case K::kImage:
    case K::kLinearGradient:
    case K::kRadialGradient:
    case K::kConicGradient:
    case K::kFilterBegin:
    case K::kBackdropFilter:
      return grow(r, 1);
    case K::kBorder:
    case K::kStrokeEllipse:
      // value_a holds the bits of a float here, so it is cast and not converted. A stored 4 gives
      // a margin of 3.
      return grow(r, std::bit_cast<float>(item.value_a) / 2 + 1);
    case K::kText:
      // A height of 20 gives a margin of 6. Heights below 1 share the margin that a height of 1
      // gets.
      return grow(r, r[3] < 1 ? 1.25f : r[3] / 4 + 1);
    case K::kVectorShape: {
      if (!item.shape || item.shape->path_coords().size() < 2) return {};
      const std::span<const float> c = item.shape->path_coords();
      // Control points count like points on the path. A Bézier curve stays within their hull, so
      // for curves the box may be too large but not too small.
      float minx = c[0], miny = c[1], maxx = c[0], maxy = c[1];
      for (std::size_t i = 2; i + 1 < c.size(); i += 2) {
        if (c[i] < minx) minx = c[i];
        if (c[i] > maxx) maxx = c[i];
        if (c[i + 1] < miny) miny = c[i + 1];
        if (c[i + 1] > maxy) maxy = c[i + 1];
      }
      // A mitred corner can reach half the stroke width times the miter limit: width 4 with limit
      // 10 gives 1 + 20 = 21. Limits below 1 count as 1, which keeps half the width covered.
      float outset = 1;
      if (item.shape->has_stroke == 1)
        outset = 1 + item.shape->stroke_width * std::max(item.shape->miter_limit, 1.0f) * 0.5f;
      return {minx - outset, miny - outset, maxx - minx + 2 * outset, maxy - miny + 2 * outset};
    }
    case K::kBoxShadow: {
      // The larger offset is added on all four sides, whatever its direction. Shadow values 4, -6,
      // 10 and 2 give 15 + 2 + 6 + 2 = 25.
      const float dx = std::fabs(item.shadow[0]), dy = std::fabs(item.shadow[1]);
      const float larger = dx < dy ? dy : dx;
      return grow(r, 1.5f * item.shadow[2] + std::fabs(item.shadow[3]) + larger + 2);
    }
    default:
      return {};
  }
}

Rect rect_transform_bounds(const Rect& rect, const folia::Affine& t) {
  // Returned as it is, since computing x + w - x could round the width to another value.
  if (t[0] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 1 && t[4] == 0 && t[5] == 0) return rect;
  const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  const std::array<std::array<float, 2>, 4> corners{{{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}}};
  auto map = [&](const std::array<float, 2>& p) {
    return std::array<float, 2>{t[0] * p[0] + t[2] * p[1] + t[4], t[1] * p[0] + t[3] * p[1] + t[5]};
  };
  std::array<float, 2> first = map(corners[0]);
  // fmin and fmax skip a NaN, so a first corner without a value leaves the limits to the others.
  // If all corners are NaN the size comes out negative, which add_damage drops.
  std::array<float, 2> lo{std::fmin(first[0], 1e30f), std::fmin(first[1], 1e30f)};
  std::array<float, 2> hi{std::fmax(first[0], -1e30f), std::fmax(first[1], -1e30f)};
  for (int i = 1; i < 4; ++i) {
    const std::array<float, 2> p = map(corners[i]);
    for (int k = 0; k < 2; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  return {lo[0], lo[1], hi[0] - lo[0], hi[1] - lo[1]};
}

std::pair<bool, std::size_t> find_bytes_from(std::string_view haystack, std::string_view needle, std::size_t start) {
  // The first test keeps the unsigned subtraction from wrapping. A start at the end finds nothing,
  // not even an empty needle.
  if (start >= haystack.size() || haystack.size() - start < needle.size()) return {false, 0};
  for (std::size_t p = start; p + needle.size() <= haystack.size(); ++p) {
    if (haystack.compare(p, needle.size(), needle) == 0) return {true, p};
  }
  return {false, 0};
}

}  // namespace compositor
