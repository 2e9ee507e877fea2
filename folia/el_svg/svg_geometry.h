// The geometry of SVG shape elements, built once per change of what it is
// built from and shared by painting and hit testing, and the point tests
// hit testing asks of it.
#pragma once

#include <memory>

#include "folia/document/document.h"
#include "folia/el_svg/svg_path.h"

namespace folia {

struct SvgShapeGeometry {
  SvgPath path;
  // The bounds of the path's points (control points included); empty when
  // the path has none.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The path of a shape element (see svg_build_shape_path) for lengths read
// against (u, v) and `diagonal`, kept on the element until its tag, its
// attributes or these lengths change. None for an element that is not a
// shape or whose path has no segment.
std::shared_ptr<const SvgShapeGeometry> svg_shape_geometry_for(Document& doc, const StringIdTable& names,
                                                               ElementId element, float u, float v, float diagonal);

// Whether (x, y) lies in the area the path fills under the nonzero or
// even-odd rule (every subpath closed), curves flattened.
bool svg_path_fill_contains(const SvgPath& path, float x, float y, bool even_odd);
// Whether (x, y) lies within `half_width` of the path's outline (round caps
// and joins).
bool svg_path_stroke_contains(const SvgPath& path, float x, float y, float half_width);

}  // namespace folia
