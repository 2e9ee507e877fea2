// The built-in look of form controls, meters and progress bars: the twenty
// colours of the light and dark schemes, the shape routines that turn a box
// into container calls, and the accent colour of a control.
#pragma once

#include <array>
#include <span>
#include <utility>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// Entries: 0 field fill, 1 field border, 2 box border, 3 box border disabled,
// 4 checked fill, 5 checked fill disabled, 6 mark, 7 mark disabled, 8 value
// fill, 9 track, 10 range fill disabled, 11 range track disabled, 12 thumb,
// 13 thumb shadow, 14 colour ring, 15 button face, 16 button face disabled,
// 17 spin background, 18 spin divider, 19 spin chevrons and resize grip.
struct ControlPalette {
  std::array<WebColor, 20> entries;
  const WebColor& operator[](std::size_t i) const { return entries[i]; }
};

// One constant table per scheme; the same object for every control.
const ControlPalette& control_palette(bool dark);

// The mark and dot of an accented control.
inline constexpr WebColor kAccentMark{0, 255, 255, 255, 255};

// Every routine draws nothing for a box whose width or height is empty.
// A rounded fill with all corners `radius`, clamped to half the shorter side;
// nothing for alpha 0.
void fill_rounded_rect(void* target, DocumentContainer& c, const RenderRect& box, WebColor colour, float radius);
// A rounded outline of `line_width` centred inside the box edge; nothing for
// alpha 0.
void stroke_rounded_rect(void* target, DocumentContainer& c, const RenderRect& box, WebColor colour, float radius,
                         float line_width);
// An open line through two or three points: the first (count & 6)
// coordinates of `points`, with round caps and joins.
void stroke_polyline(void* target, DocumentContainer& c, std::span<const float> points, std::size_t count,
                     WebColor colour, float line_width);
// A text field's rounded fill (entry 0) and its 0.5 wide border (entry 1).
void draw_control_frame(void* target, DocumentContainer& c, const RenderRect& box, bool dark, float radius);
// A push button's face, inset 2 and 1.5, with corners of at most 5.
void draw_button_face(void* target, DocumentContainer& c, const RenderRect& box, bool dark, bool disabled);
// Two chevrons, up above and down below (cx, cy), `gap` from the centre.
void draw_spin_arrows(void* target, DocumentContainer& c, WebColor colour, float cx, float cy, float height, float gap);

// Whether the control takes the alternate look and its accent colour (its
// own accent-color, else the container's), stored in the element's accent
// cache at every draw.
std::pair<bool, WebColor> resolve_control_accent(Document& doc, DocumentContainer& c, ElementId element);

}  // namespace folia
