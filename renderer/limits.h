// The widget's limits: the first violation is recorded as a diagnostic and
// stops the widget for good; later ones are ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shadow/shadow_tree.h"

namespace renderer {

inline constexpr std::uint64_t kNameLimit = 20000;
inline constexpr std::uint64_t kNameByteLimit = 1048576;

// on_fatal runs once, when this violation made the widget fatal.
void report_limit_violation(shadow::ShadowDocument& doc, std::string_view detail, std::string_view summary,
                            const std::function<void()>& on_fatal = {});
// count is the box count the layout stopped at, one past the limit.
void report_layout_limit(shadow::ShadowDocument& doc, std::uint64_t count);
// Reports the name limit when either total is past it.
void check_name_totals(shadow::ShadowDocument& doc, std::uint64_t names, std::uint64_t bytes);

}  // namespace renderer
