/*
 * Writes paint records as text, one line each, so that two display lists can be compared or read.
 * A line starts with the numeric kind, followed by name=value fields in a fixed order, and fields
 * equal to those of a default record are left out. Float arrays are compared by wire::same_bits,
 * and words that hold packed colours or float bits are decoded according to the record's kind. The
 * functions only read the records and keep no state between calls.
 */
#include "document/testing/display_list_lines.h"

#include <bit>

#include "document/testing/fake_client.h"
#include "folia/el_svg/svg_path.h"
#include "folia/testing/recording_container.h"
#include "wire/le.h"

namespace document::testing {
namespace {

using folia::PaintItem;
using folia::PaintKind;

template <std::size_t N>
std::string floats(const std::array<float, N>& v) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) out += (i ? "," : "") + float_text(v[i]);
  return out;
}

template <std::size_t N>
bool same(const std::array<float, N>& a, const std::array<float, N>& b) {
  for (std::size_t i = 0; i < N; ++i) {
    // An ordinary float comparison would treat 0 and -0 as equal, hiding a difference, and would
    // call a NaN different from itself.
    if (!wire::same_bits(a[i], b[i])) return false;
  }
  return true;
}

std::string bits_float(std::uint32_t bits) { return float_text(std::bit_cast<float>(bits)); }

// A packed colour, red in the low byte, as RRGGBBAA.
std::string packed_color(std::uint32_t v) {
  // The casts keep the low eight bits of each shift, so 0x800000FF becomes the bytes FF, 00, 00,
  // 80: red at about half alpha.
  return color_text({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
}

// For these kinds the second word of a point is a packed colour; for others both words are float
// bits.
bool is_gradient(PaintKind k) {
  return k == PaintKind::kLinearGradient || k == PaintKind::kRadialGradient || k == PaintKind::kConicGradient;
}

// Appends to the line of the record that owns the path. Only what is set appears: a fill rule
// other than 1, an empty dash list and a zero stroke style leave no text.
void shape_fields(std::string& line, const folia::VectorPath& p) {
  line += " shape=" + folia::testing::quote_text(path_text(p));
  if (p.has_fill) line += " fill=" + color_text(p.fill_color);
  if (p.fill_rule == 1) line += " rule=1";
  if (p.has_stroke) line += " stroke=" + color_text(p.stroke_color) + ":" + float_text(p.stroke_width);
  if (!p.dashes.empty()) {
    line += " dash=";
    for (std::size_t i = 0; i < p.dashes.size(); ++i) line += (i ? "," : "") + float_text(p.dashes[i]);
  }
  const auto cap = static_cast<std::uint32_t>(p.stroke_style);
  if (cap != 0) line += " cap=" + std::to_string(cap);
}

template <std::size_t N>
std::string hex_of(const std::array<std::uint8_t, N>& b) {
  // The length is passed explicitly, so a zero byte does not end the view early.
  return hex_bytes(std::string_view(reinterpret_cast<const char*>(b.data()), N));
}

}  // namespace

std::string color_text(const std::array<std::uint8_t, 4>& c) { return hex_of(c); }

std::string path_text(const folia::VectorPath& path) {
  static constexpr char kLetters[] = "MLQCZ";
  // Coordinate pairs taken by each verb, in the order of the letters above; both tables are
  // indexed by the verb, so they must stay in step.
  static constexpr std::size_t kPoints[] = {1, 1, 2, 3, 0};
  std::string out;
  std::size_t at = 0;
  const std::span<const float> coords = path.path_coords();
  for (std::uint8_t v : path.path_verbs()) {
    // An unknown verb prints '?' and takes no coordinates, which also keeps the index inside both
    // tables.
    if (v > 4) {
      out += '?';
      continue;
    }
    out += kLetters[v];
    // Stops at the end of the coordinates, so a path with too few prints a shortened verb instead
    // of reading past them. Verbs 0, 1, 4 with four coordinates print M and two numbers, L and two
    // numbers, then Z.
    for (std::size_t i = 0; i < 2 * kPoints[v] && at < coords.size(); ++i, ++at) {
      if (i) out += ' ';
      out += float_text(coords[at]);
    }
  }
  return out;
}

std::string paint_item_line(const PaintItem& item) {
  // Supplies the values to compare against, so a field missing from the line has its default, and
  // a changed default in PaintItem changes which fields appear.
  const PaintItem def;
  std::string line = std::to_string(static_cast<unsigned>(item.kind));
  if (!item.text.empty()) line += " text=" + folia::testing::quote_text(item.text);
  if (!item.points.empty()) {
    line += " points=";
    for (std::size_t i = 0; i < item.points.size(); ++i) {
      const auto& p = item.points[i];
      line += (i ? "," : "") + bits_float(p[0]) + ":" + (is_gradient(item.kind) ? packed_color(p[1]) : bits_float(p[1]));
    }
  }
  if (!same(item.rect, def.rect)) line += " rect=" + floats(item.rect);
  if (!same(item.radii, def.radii)) line += " radii=" + floats(item.radii);
  if (!same(item.rect2, def.rect2)) line += " rect2=" + floats(item.rect2);
  // The shape is followed through its pointer and written out in full, so two records with equal
  // but separate paths give the same text.
  if (item.shape) shape_fields(line, *item.shape);
  if (item.shared) {
    line += " filters=[";
    // Every filter entry prints all five parts, zeros included, so entries keep the same layout
    // whatever their kind.
    for (std::size_t i = 0; i < item.shared->size(); ++i) {
      const folia::FilterEntry& e = (*item.shared)[i];
      line += (i ? "," : "") + std::to_string(e.kind) + ":" + float_text(e.value) + ":" + float_text(e.dx) + ":" +
              float_text(e.dy) + ":" + color_text(e.color);
    }
    line += "]";
  }
  if (!same(item.transform, def.transform)) line += " transform=" + floats(item.transform);
  if (item.spare != def.spare) line += " spare=" + hex_of(item.spare);
  if (item.color != def.color) line += " color=" + color_text(item.color);
  // In these two kinds value_a holds the bits of a float; elsewhere it is an integer. The zero
  // test is on the raw bits, so a stored -0 is still printed.
  const bool float_a = item.kind == PaintKind::kBorder || item.kind == PaintKind::kStrokeEllipse;
  if (item.value_a != 0) line += " value_a=" + (float_a ? bits_float(item.value_a) : std::to_string(item.value_a));
  if (item.value_b != 0) line += " value_b=" + std::to_string(item.value_b);
  if (!same(item.extra, def.extra)) {
    // An image keeps integers in the bits of its last two slots. Printed as floats they would be
    // unreadable: the integer 1 would show as about 1.4e-45.
    if (item.kind == PaintKind::kImage) {
      line += " extra=" + float_text(item.extra[0]) + "," + float_text(item.extra[1]) + "," +
              std::to_string(std::bit_cast<std::uint32_t>(item.extra[2])) + "," +
              std::to_string(std::bit_cast<std::uint32_t>(item.extra[3]));
    } else {
      line += " extra=" + floats(item.extra);
    }
  }
  if (!same(item.shadow, def.shadow)) line += " shadow=" + floats(item.shadow);
  if (!wire::same_bits(item.opacity, def.opacity)) line += " opacity=" + float_text(item.opacity);
  if (item.flag_a != 0) line += " flag_a=" + std::to_string(item.flag_a);
  // Any non-zero value prints as 1 here and for inset, whereas flag_a prints its number.
  if (item.hidden != 0) line += " hidden=1";
  if (item.inset != 0) line += " inset=1";
  return line;
}

std::vector<std::string> display_list_lines(std::span<const PaintItem> items) {
  std::vector<std::string> lines;
  lines.reserve(items.size());
  // Lines keep the list's order, so a line's index is also its record's index.
  for (const PaintItem& item : items) lines.push_back(paint_item_line(item));
  return lines;
}

}  // namespace document::testing
