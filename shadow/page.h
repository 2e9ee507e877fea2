// The whole page text of a widget: running, frozen (paused or fatal) or stopped.
#pragma once

#include <string>
#include <string_view>

#include "shadow/markup.h"
#include "shadow/shadow_tree.h"

namespace shadow {

inline constexpr std::string_view kFrozenBadgeSheet =
    "[data-qw-frozen=fatal] body{opacity:.85}[data-qw-badge]{position:fixed;right:6px;bottom:6px;"
    "z-index:2147483647;font:11px/1.3 -apple-system,system-ui,sans-serif;color:#fff;"
    "background:rgba(60,60,60,.75);padding:2px 7px;border-radius:9px}";

std::string build_frozen_page(const ShadowDocument&, const StyleOverlay&);

}  // namespace shadow
