// Text runs (a text cut into grapheme clusters once, fitted into widths by
// galloping and bisecting over its boundaries) and the three text splitters
// of measuring and drawing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/widget_container.h"

namespace document {

// Byte offsets of the cluster boundaries: 0 first, the length last. Combining
// marks, variation selectors, emoji modifiers, tags, zero-width joiners (and
// what follows one) stay in their cluster; regional indicators pair up.
std::vector<std::uint64_t> cluster_boundaries(std::string_view text);
// The clusters of letter spacing and spaced drawing (a smaller set of
// extending code points, no pairing).
std::vector<std::string_view> split_clusters(std::string_view text);
// Words and spaces (0x20 or C2 A0), each space its own piece.
std::vector<std::string_view> split_at_spaces(std::string_view text);

std::uint64_t container_create_text_run(WidgetContainer& c, std::string_view text, std::uint64_t handle);
std::uint64_t text_run_fit(WidgetContainer& c, std::uint64_t run, std::uint64_t start, float width);
float text_run_widest_cluster(WidgetContainer& c, std::uint64_t run);
void container_delete_text_run(WidgetContainer& c, std::uint64_t run);

}  // namespace document
