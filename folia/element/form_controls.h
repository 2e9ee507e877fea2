// Finishing form controls after their style is computed: the user-agent
// defaults the author left alone (recognised by marker values) become the
// control look, and the painter's state is stored on the element.
#pragma once

#include <optional>
#include <utility>

#include "folia/document/document.h"
#include "folia/element/computed_style.h"

namespace folia {

// Values the user-agent sheet gives form controls, so that a property still
// holding one was not set by the author.
inline constexpr WebColor kBorderMarker{0, 1, 2, 3, 1};
inline constexpr WebColor kBackgroundMarker{0, 3, 2, 1, 1};
inline constexpr WebColor kColorMarker{0, 2, 3, 1, 1};
inline constexpr float kTextEntryPaddingMarker[4] = {1.01f, 1.01f, 2.01f, 2.01f};  // top, bottom, left, right
inline constexpr float kTextEntryPaddingRightAlt = 2.02f;
inline constexpr float kButtonPaddingMarker[4] = {0.01f, 1.01f, 6.01f, 6.01f};  // top, bottom, left, right
inline constexpr float kPaddingMarkerTolerance = 0.0001f;

// The look the controls get.
inline constexpr WebColor kControlBorder{0, 0x80, 0x80, 0x80, 255};
inline constexpr WebColor kFieldBackground{0, 0xff, 0xff, 0xff, 255};
inline constexpr WebColor kFieldBackgroundDark{0, 0x1e, 0x1e, 0x1e, 255};
inline constexpr WebColor kButtonFace{0, 0xc0, 0xc0, 0xc0, 255};
inline constexpr WebColor kButtonFaceDark{0, 0x5a, 0x5a, 0x5a, 255};
inline constexpr WebColor kSelectBorder{0, 0, 0, 0, 216};
inline constexpr WebColor kSelectBorderDark{0, 0xff, 0xff, 0xff, 216};
inline constexpr float kSelectPaddingRight = 22.7f;
inline constexpr float kSelectPaddingLeft = 8.5f;

// Whether the author restyled the control's borders, background or corners
// (corners by more than 0.01 px from `radius`).
bool form_control_author_styled(const ComputedStyle& style, float radius);
// Native: borders and background transparent; otherwise the markers become
// the given colours.
void form_control_set_colours(ComputedStyle& style, bool native, WebColor border, WebColor background);
// A button's default padding, when it still holds its marker.
void form_control_default_padding(ComputedStyle& style, bool native);
// A select's padding for its arrow: `vertical` above and below, added to the
// current padding unless `absolute`.
void select_adjust_padding(ComputedStyle& style, bool absolute, float vertical);

// Finishes a control of kinds 15 to 20 whose style was just computed.
// Called by style_subtree; fieldsets after their children are styled.
void form_control_finish(Document& doc, DocumentContainerHandle& handle, ElementId id);
// A native range input's own parts are painted by the engine: hides them.
void form_control_finish_children(Document& doc, ElementId id);

// The fieldset's rendered legend, and whether it is in flow (not absolutely
// or fixed positioned).
std::optional<std::pair<ElementId, bool>> legend_of_fieldset(const Document& doc, const StringIdTable& names,
                                                             ElementId fieldset);

}  // namespace folia
