// The document-level style state: the colour scheme and the root variables.
#pragma once

#include "shadow/shadow_tree.h"

namespace shadow {

// new_shadow_document and set_dark_color_scheme are declared with the tree.
// The theme object {"colorScheme": "dark"} or {"colorScheme": "light"}.
JsonValue default_theme_object(bool dark);

}  // namespace shadow
