// The path methods: moveTo, lineTo, curves, arcs, rectangles and addPath on a
// canvas path, every point transformed once and stored as 32-bit floats.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "canvas/context.h"

namespace canvas {

enum CanvasOpcode : int {
  kOpBeginPath = 1, kOpClearRect, kOpClip, kOpDrawImage, kOpFill, kOpFillRect, kOpFillText, kOpPutImageData,
  kOpResetTransform, kOpRestore, kOpRotate, kOpSave, kOpScale, kOpSetLineDash, kOpSetTransform, kOpStroke,
  kOpStrokeRect, kOpStrokeText, kOpTransform, kOpTranslate,
  kOpAddPath = 21, kOpArc, kOpArcTo, kOpBezierCurveTo, kOpClosePath, kOpEllipse, kOpLineTo, kOpMoveTo,
  kOpQuadraticCurveTo, kOpRect, kOpRoundRect = 31,
};

// One path method (opcodes 21 to 31; others do nothing) under the transform.
void canvas_path_method(const std::map<std::int32_t, CanvasPath>& stored, CanvasPath& path,
                        const CanvasTransform& t, int opcode, std::span<const CanvasArg> args);
// The cubic segments of an elliptical arc from `start` to `end` (its start
// point already in the path), the sweep normalised as ellipse() does.
void canvas_arc_to_cubics(CanvasPath& path, const CanvasTransform& t, bool anticlockwise, double x, double y,
                          double rx, double ry, double rotation, double start, double end);

// The building blocks, also used by the path data parser and the interpreter.
void canvas_path_move_to(CanvasPath& path, const CanvasTransform& t, double x, double y);
void canvas_path_line_to(CanvasPath& path, const CanvasTransform& t, double x, double y);
void canvas_path_rect(CanvasPath& path, const CanvasTransform& t, double x, double y, double w, double h);
void canvas_path_ellipse(CanvasPath& path, const CanvasTransform& t, double x, double y, double rx, double ry,
                         double rotation, double start, double end, bool anticlockwise);
// Cubics of a centre-form arc already begun at angle `theta`: n equal parts of
// `sweep`, each with the handle factor 4/3 tan(part / 4).
void canvas_arc_segments(CanvasPath& path, const CanvasTransform& t, double cx, double cy, double rx, double ry,
                         double rotation, double theta, double sweep);
// A copy of the path with the transform applied to every point.
CanvasPath canvas_transform_path(const CanvasPath& path, const CanvasTransform& t);

}  // namespace canvas
