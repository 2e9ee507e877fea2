// The value conversions the computed-style writer shares: lengths, colours,
// corner radii, four-side shorthands, packed alignments and declared texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "computed_style/style_snapshot.h"

namespace computed_style {

// A keyword length gives `keyword`; em is scaled by the font size, pt by 4/3,
// rem by 16; px, unitless and calc() as px; every other unit as written.
std::string length_text(const SnapshotLength& length, std::string_view keyword, double font_size);
// "rgb(r, g, b)", or "rgba(r, g, b, alpha)" with the shortest alpha that reads back.
std::string color_text(const folia::WebColor& color);
std::string corner_radius_text(double font_size, const SnapshotLength& horizontal, const SnapshotLength& vertical);
// The shortest of the four-, three-, two- and one-value forms.
std::string four_side_text(std::string_view top, std::string_view right, std::string_view bottom,
                           std::string_view left);
// The keyword with at most one of "safe ", "unsafe ", "last "; empty beyond the table.
std::string alignment_text(std::uint16_t packed);
// The value without CSS whitespace at its ends, or the default when that is empty or absent.
std::string trimmed_or_default(const std::optional<std::string_view>& value, std::string_view fallback);

// The snapshot of a pseudo-element box, built one level deeper than `depth`
// (an overflow of the depth stops the program).
std::unique_ptr<StyleSnapshot> boxed_child_snapshot(
    const std::function<StyleSnapshot(std::uint32_t element, std::int32_t depth)>& build, std::int32_t depth,
    std::uint32_t element);

}  // namespace computed_style
