/*
 * Converts a display list into the wire form of a paint output, one unit per item in the same
 * order. Most floats travel as their bit patterns and colours as packed integers. Paths and filter
 * lists become separate records that units hold by shared pointer, so items with the same source
 * object also share its record.
 */
#include "compositor/paint_output.h"

#include <bit>
#include <map>

namespace compositor {
namespace {

// Copies bits without rounding: 1.0 becomes 0x3f800000.
wire::Rect16 rect_bits(const std::array<float, 4>& r) {
  return {std::bit_cast<std::uint32_t>(r[0]), std::bit_cast<std::uint32_t>(r[1]), std::bit_cast<std::uint32_t>(r[2]),
          std::bit_cast<std::uint32_t>(r[3])};
}

std::vector<wire::U32Pair> pair_list(const std::vector<std::array<std::uint32_t, 2>>& points) {
  std::vector<wire::U32Pair> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back({p[0], p[1]});
  return out;
}

std::uint32_t f(float v) { return std::bit_cast<std::uint32_t>(v); }

// Flattens one path with its fill and stroke settings into a record. It copies everything, so the
// record does not depend on the path afterwards.
std::shared_ptr<const wire::StyleRecord> style_of(const folia::VectorPath& p) {
  auto s = std::make_shared<wire::StyleRecord>();
  const std::span<const std::uint8_t> verbs = p.path_verbs();
  const std::span<const float> coords = p.path_coords();
  s->bytes.assign(verbs.begin(), verbs.end());
  s->values_a.reserve(coords.size());
  for (float c : coords) s->values_a.push_back(f(c));
  s->flag2 = p.has_fill != 0;
  s->flag3 = p.fill_rule != 0;
  s->colour_a = unit_colour(p.fill_color);
  s->values[0] = p.fill_gradient;
  // Slot 0 holds the gradient number, so the seven geometry values start at slot 1.
  for (int i = 0; i < 7; ++i) s->values[1 + i] = f(p.fill_geometry[i]);
  s->pairs_a = pair_list(p.fill_stops);
  s->flag14 = p.has_stroke != 0;
  s->colour_b = unit_colour(p.stroke_color);
  s->float16 = p.stroke_width;
  s->value17 = f(p.dash_offset);
  s->value18 = p.stroke_gradient;
  s->float19 = p.miter_limit;
  for (float d : p.dashes) s->values_b.push_back(f(d));
  // The 64-bit style is split, low half first.
  s->value21 = static_cast<std::uint32_t>(p.stroke_style);
  s->value22 = static_cast<std::uint32_t>(p.stroke_style >> 32);
  for (int i = 0; i < 7; ++i) s->seven[i] = f(p.stroke_geometry[i]);
  s->pairs_b = pair_list(p.stroke_stops);
  return s;
}

// Keeps the order of the filters, each with its three numbers and packed colour.
std::shared_ptr<const wire::RunList> runs_of(const folia::FilterList& list) {
  auto r = std::make_shared<wire::RunList>();
  for (const folia::FilterEntry& e : list)
    r->entries.push_back({e.kind, {f(e.value), f(e.dx), f(e.dy), unit_colour(e.color)}});
  return r;
}

}  // namespace

// Puts the first component in the lowest byte: {0x11,0x22,0x33,0x80} gives 0x80332211. Widening
// before the shift keeps a last component of 128 or more out of a signed int's top bit.
std::uint32_t unit_colour(const std::array<std::uint8_t, 4>& c) {
  return static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
         static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;
}

std::vector<wire::PaintUnit> paint_units_from_items(const folia::DisplayList& items) {
  std::vector<wire::PaintUnit> units;
  units.reserve(items.size());
  // Keyed by address and local to this call, while the items keep their objects alive. Equal paths
  // in separate objects get separate records.
  std::map<const folia::VectorPath*, std::shared_ptr<const wire::StyleRecord>> styles;
  std::map<const folia::FilterList*, std::shared_ptr<const wire::RunList>> runs;
  for (const folia::PaintItem& item : items) {
    wire::PaintUnit u;
    u.kind = static_cast<std::uint8_t>(item.kind);
    u.rect_a = rect_bits(item.rect);
    for (int i = 0; i < 8; ++i) u.rects_b[i] = f(item.radii[i]);
    u.rect_c = rect_bits(item.rect2);
    u.flag_a = item.flag_a != 0;
    u.colour = unit_colour(item.color);
    u.value5 = item.value_a;
    u.value6 = item.value_b;
    u.bytes = item.text;
    for (int i = 0; i < 4; ++i) {
      // The extra values fill slots 0 to 3 and the shadow slots 4 to 7.
      u.values[i] = f(item.extra[i]);
      u.values[4 + i] = f(item.shadow[i]);
    }
    u.pairs = pair_list(item.points);
    if (item.shape) {
      auto& s = styles[item.shape.get()];
      // The lookup creates an empty pointer for a new path, so the conversion runs once per
      // object.
      if (!s) s = style_of(*item.shape);
      u.style = s;
    }
    if (item.shared) {
      auto& r = runs[item.shared.get()];
      if (!r) r = runs_of(*item.shared);
      u.run_list = r;
    }
    u.scale = item.opacity;
    u.transform = item.transform;
    u.flag_b = item.hidden != 0;
    u.flag_c = item.inset != 0;
    std::uint64_t spare = 0;
    // Packs the eight bytes with spare[0] lowest.
    for (int i = 0; i < 8; ++i) spare |= static_cast<std::uint64_t>(item.spare[i]) << (8 * i);
    u.value23 = spare;
    units.push_back(std::move(u));
  }
  return units;
}

wire::PaintOutput paint_output_from_items(const folia::DisplayList& items) {
  wire::PaintOutput out;
  out.units = paint_units_from_items(items);
  out.delta_eligible = true;
  return out;
}

}  // namespace compositor
