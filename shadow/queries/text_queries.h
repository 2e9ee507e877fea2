// The canvas font cache the text measurement and the canvas commands resolve
// their fonts through.
#pragma once

#include <cstdint>
#include <string_view>

#include "css/font_metrics.h"
#include "remote/renderer_end.h"
#include "shadow/queries/query_services.h"
#include "shadow/queries/query_state.h"

namespace shadow::queries {

inline constexpr std::size_t kCanvasFontCacheLimit = 64;

// The client font handle of a CSS font text (0 for none) and its metrics
// (all 0 for none): through the host's shared resolver when one is
// installed, else through the cache.
std::uint32_t resolve_canvas_font(QueryState& state, QueryServices& services, std::string_view font,
                                  css::FontMetrics& out);
// Resets the cache when it holds more than 64 entries.
void trim_canvas_font_cache(QueryState& state, QueryServices& services);
// Releases every handle the cache obtained and empties it.
void reset_canvas_font_cache(QueryState& state, QueryServices& services);
// Asks the client for a canvas font: its handle (0 for none) and, when it
// opened, its seven metric values in the shared record.
std::uint32_t open_client_canvas_font(remote::RendererEnd& end, std::string_view family, float size,
                                      std::int32_t weight, bool italic, css::FontMetrics& out);

}  // namespace shadow::queries
