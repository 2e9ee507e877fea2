// Edit distance between names and the one rule behind every "Did you mean"
// suggestion of the semantic analysis.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvo::azu {

// Levenshtein distance counted in Unicode code points (UTF-8 input).
uint32_t edit_distance(std::string_view a, std::string_view b);

// The same distance, exact up to `limit` and `limit` for anything farther;
// it only fills the cells within `limit - 1` of the diagonal.
uint32_t edit_distance_within(std::string_view a, std::string_view b, uint32_t limit);

// Among the candidates whose byte length is within 2 of the name's, the first
// one at the smallest distance of 1 or 2; a candidate equal to the name ends
// the search with none.
std::optional<std::string_view> suggest_similar_name(std::string_view name,
                                                     const std::vector<std::string_view>& candidates);

}  // namespace kelvo::azu
