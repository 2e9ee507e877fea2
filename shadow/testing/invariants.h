// The tree's invariants as one check, and the tree as text lines.
#pragma once

#include <optional>
#include <string>

#include "shadow/shadow_tree.h"

namespace shadow::testing {

// The first broken invariant, or none.
std::optional<std::string> check_shadow_invariants(const ShadowDocument&);
// One line per live slot, then the counts, flags, journal and diagnostics.
std::string shadow_tree_lines(const ShadowDocument&);

}  // namespace shadow::testing
