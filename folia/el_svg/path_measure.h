// Measuring SVG paths: the total length and the point at a distance, with
// curves taken as 64 chords each; and the bounding box of SVG text.
#pragma once

#include <optional>
#include <vector>

#include "folia/document/document.h"
#include "folia/el_svg/svg_path.h"

namespace folia {

struct PathMeasure {
  float length = 0;
  bool valid = false;  // false for a negative distance (length only)
  float x = 0, y = 0;
};

// The path's length and the point `distance` along it; past the end the
// path's last point. A distance reached exactly at a move is answered by
// the end of the piece before it.
PathMeasure svg_path_measure(const SvgPath& path, float distance);

// The same for every distance of an ascending list, in one walk: the
// answers equal those of single calls bit for bit.
std::vector<PathMeasure> svg_path_measure_many(const SvgPath& path, const std::vector<float>& distances);

// The bounding box of an SVG text element's laid-out glyphs; none without
// a glyph.
std::optional<RenderRect> svg_text_box(const Document& doc, const DocumentContainerHandle& handle, ElementId element);

}  // namespace folia
