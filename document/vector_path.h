// Shapes as the display list keeps them, and the point-in-path test.
#pragma once

#include <memory>

#include "folia/paint/paint_records.h"

namespace document {

using folia::FilterEntry;
using folia::FilterList;
using folia::VectorPath;

// The shape's verbs and coordinates; every other field at its default.
VectorPath vector_path_from_shape(const folia::SvgShape& shape);
// The same with the shape's fill and stroke copied in.
VectorPath painted_vector_path(const folia::SvgShape& shape);

// Whether (x, y) is inside the path: curves are flattened at 16 steps, each
// subpath is closed, and a horizontal ray counts crossings (even-odd) or the
// winding sum (non-zero).
bool path_point_inside(const VectorPath& path, bool even_odd, double x, double y);

}  // namespace document
