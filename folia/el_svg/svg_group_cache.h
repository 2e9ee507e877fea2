// Static SVG groups drawn through the container's picture cache, under an
// id hashed from everything that affects their drawing.
#pragma once

#include <cstdint>
#include <string_view>

#include "folia/el_svg/svg_visit.h"

namespace folia {

inline constexpr std::uint64_t kSvgHashStart = 0x14650FB0739D0383ull;
inline constexpr std::uint32_t kMaxHashedElements = 4000;

inline std::uint64_t svg_hash_step(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001B3ull; }

// 0 when the group was not handed to the cache; otherwise the container's
// answer (bit 0: drawn).
std::uint32_t svg_draw_group_cached(SvgWalkState& walk, ElementId group, const SvgVisit& visit, std::uint32_t depth);
// False when the element makes a group uncacheable (url or var references);
// otherwise folds its content hash into `h`.
bool svg_group_hash_element(Document& doc, DocumentContainerHandle& ctx, std::uint64_t& h, ElementId element);
std::uint64_t svg_element_content_hash(const Document& doc, const StringIdTable& names, ElementId element);
bool svg_is_replaced_tag(std::string_view lower_tag);

}  // namespace folia
