// Shapes as the display list keeps them, and as the point-in-path test reads them.
#pragma once

#include <memory>

#include "canvas/context.h"
#include "folia/paint/paint_records.h"

namespace document {

using folia::FilterEntry;
using folia::FilterList;
using folia::VectorPath;

// The shape's verbs and coordinates; every other field at its default.
VectorPath vector_path_from_shape(const folia::SvgShape& shape);
// The same with the shape's fill and stroke copied in.
VectorPath painted_vector_path(const folia::SvgShape& shape);

// The shape's path in the canvas library's form, whose point-in-path test
// serves shapes too: the same verbs and points, except that a subpath going
// on after a close without a move gets a move to the closed subpath's start
// (where path data continues, and where the canvas form always moves).
canvas::CanvasPath canvas_path_from_shape(const folia::SvgShape& shape);

}  // namespace document
