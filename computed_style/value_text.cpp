/*
 * Turns snapshot values into CSS text and builds child snapshots one level deeper. length_text is
 * the base for lengths, and corner_radius_text calls it once per axis; the shorthand helpers
 * compare finished text, so values that print alike count as equal. No state is kept between
 * calls.
 */
#include "computed_style/value_text.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "css/declarations.h"
#include "css/format.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace computed_style {

namespace {

// Indexed by the snapshot's unit code, so the order must not change. Code 0 has no name because
// length_text prints it as px before reaching the table.
constexpr std::string_view kUnitNames[] = {"",   "%",  "in", "cm",   "mm",   "em",  "ex", "pt", "pc",
                                           "px", "vw", "vh", "vmin", "vmax", "rem", "ch", "px"};

// Indexed by the low byte of the packed alignment, so the order must not change.
constexpr std::string_view kAlignmentNames[] = {"auto",  "normal", "stretch",    "baseline", "center",  "start",
                                                "end",   "self-start", "self-end", "flex-start", "flex-end"};

std::string px_text(double v) {
  std::string out = css::css_format_number(v, 3);
  out += "px";
  return out;
}

}  // namespace

// Only em depends on font_size; rem always counts as 16px. Units left to the default branch keep
// their number and name, so 10vw stays 10vw.
std::string length_text(const SnapshotLength& length, std::string_view keyword, double font_size) {
  // Must come first, since a keyword's unit and number would otherwise print as a length.
  if (length.predefined & 1) return std::string(keyword);
  const double v = length.value;
  switch (length.unit) {
    case 0:
    case 9:
    case 16: return px_text(v);
    case 5: return px_text(v * font_size);
    case 7: return px_text(v * 4 / 3);
    case 14: return px_text(v * 16);
    default: break;
  }
  std::string out = css::css_format_number(v, 3);
  // An unknown unit code leaves the bare number instead of reading past the table.
  if (length.unit < std::size(kUnitNames)) out += kUnitNames[length.unit];
  return out;
}

std::string color_text(const folia::WebColor& c) {
  // The longest text, three times 255 with separators, takes 13 characters plus the terminator.
  char channels[16];
  std::snprintf(channels, sizeof channels, "%u, %u, %u", unsigned{c.r}, unsigned{c.g}, unsigned{c.b});
  if (c.a == 255) return std::string("rgb(") + channels + ")";
  const double alpha = c.a;
  const double a = std::round(alpha / 255 * 100) / 100;  // std::round: halves away from zero
  // Two decimals are used if they lead back to the same byte: 128 gives 0.5, and 127.5 rounds to
  // 128. For 1 they give 0, so three decimals are used: 0.004.
  std::string alpha_text =
      std::round(a * 255) == alpha ? css::css_format_number(a, 2) : css::css_format_number(alpha / 255, 3);
  return std::string("rgba(") + channels + ", " + alpha_text + ")";
}

std::string corner_radius_text(double font_size, const SnapshotLength& horizontal, const SnapshotLength& vertical) {
  std::string h = length_text(horizontal, "0px", font_size);
  std::string v = length_text(vertical, "0px", font_size);
  if (h == v) return h;
  return h + " " + v;
}

std::string four_side_text(std::string_view top, std::string_view right, std::string_view bottom,
                           std::string_view left) {
  std::string out(top);
  auto add = [&out](std::string_view part) {
    out += ' ';
    out += part;
  };
  // The left side is tested first because, if it differs from the right, all four values are
  // needed whatever the others are.
  if (right != left) {
    add(right);
    add(bottom);
    add(left);
  } else if (top != bottom) {
    add(right);
    add(bottom);
  } else if (top != right) {
    add(right);
  }
  return out;
}

std::string alignment_text(std::uint16_t packed) {
  // The low byte is the name and the higher bits are flags, of which just one prefix is written:
  // safe, then unsafe, then last.
  const unsigned index = packed & 0xFF;
  if (index >= std::size(kAlignmentNames)) return {};
  std::string out;
  if (packed & 0x800) {
    out = "safe ";
  } else if (packed & 0x400) {
    out = "unsafe ";
  } else if (packed & 0x200) {
    out = "last ";
  }
  out += kAlignmentNames[index];
  return out;
}

std::string trimmed_or_default(const std::optional<std::string_view>& value, std::string_view fallback) {
  if (!value) return std::string(fallback);
  std::string trimmed = css::css_trim_to_string(*value);
  return trimmed.empty() ? std::string(fallback) : trimmed;
}

// The caller owns the returned snapshot, which build produces during this call.
std::unique_ptr<StyleSnapshot> boxed_child_snapshot(
    const std::function<StyleSnapshot(std::uint32_t element, std::int32_t depth)>& build, std::int32_t depth,
    std::uint32_t element) {
  // Adding 1 to the largest depth would be signed overflow, so the check has to precede it.
  if (depth == std::numeric_limits<std::int32_t>::max()) kelvo::fatal("arithmetic overflow of the style snapshot depth");
  return std::make_unique<StyleSnapshot>(build(element, depth + 1));
}

}  // namespace computed_style
