// The paths of SVG shape elements built from their attributes.
#pragma once

#include <string_view>

#include "folia/document/document.h"
#include "folia/el_svg/svg_path.h"

namespace folia {

// A number attribute: the first number of a non-empty value, times
// `reference` / 100 when a "%" follows it; `fallback` otherwise.
float element_number_attribute(const Document& doc, ElementId element, std::string_view name, float reference,
                               float fallback);

// Appends the path of a shape element (line, rect, circle, ellipse, path,
// polyline, polygon), reading x-like lengths against `u`, y-like ones
// against `v` and a circle's radius against `diagonal` (by default the
// normalised diagonal of u and v). True for the seven shape tags, whether
// or not a segment was appended; false for any other tag.
bool svg_build_shape_path(const Document& doc, const StringIdTable& names, ElementId element, float u, float v,
                          SvgPath& path, float diagonal = -1);

}  // namespace folia
