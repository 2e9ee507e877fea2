// Shadow lists (text-shadow, box-shadow) from their component values.
#pragma once

#include <vector>

#include "folia/css/tokenizer.h"
#include "folia/element/computed_style.h"

namespace folia {

class DocumentContainer;

// The longest box-shadow list the cascade keeps.
inline constexpr std::size_t kMaxBoxShadows = 32;

// Empties `list` and fills it; false (with `list` empty) for a malformed
// list. Lengths stay as written; the caller converts them.
bool parse_shadow_list(const CssTokens& values, std::vector<Shadow>& list, const DocumentContainer* container);

}  // namespace folia
