// Grid track lists of grid containers and line placements of grid items,
// read from the component values the declaration parser keeps.
#pragma once

#include "folia/css/tokenizer.h"
#include "folia/element/style_pass.h"

namespace folia {

// Fills `out`; what was read before an error stays.
void parse_grid_template(const CssTokens& values, GridTrackList& out);
bool parse_track_size(const CssToken& value, GridTrack& out);
bool parse_grid_line(const CssTokens& values, GridPlacement& out);
// row | column, then or before that dense; anything else is the initial row.
GridAutoFlow parse_grid_auto_flow(const CssTokens& values);

// The pass's grid steps: templates of a grid container (made absolute), and
// the placements of a grid item.
void compute_grid_templates(ComputedStyle& style, StyleContext& context);
void compute_grid_placements(ComputedStyle& style, StyleContext& context);

}  // namespace folia
