// Giving an element a whole new attribute map in place, as if it had been
// created with it, with a small per-element cache of rule matches by
// attribute map.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// Replaces the element's attributes (classes and id follow), drops its
// generated ::before and ::after children, its declarations and matched
// rules, and matches the document's rules again (from the element's rule
// match cache when the attribute map was seen in one of its last two
// refills and the document's rule-cache generation has not moved). The
// caller restyles the element afterwards.
//
// In class-only mode the answer says whether the change is light: only
// "class" changed and the rules gained or lost touch only paint properties.
// `level` (set to 0 first) then tells the repaint it needs: 1 the element,
// 3 its text too, 0 a light change that is more than a repaint. Text,
// script, style and other non-tag elements are left alone (false).
bool element_refill_attributes(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                               const std::map<std::string, std::string>& attributes, bool class_only,
                               std::uint32_t* level);

// The properties a light change may touch (paint-only properties).
bool light_property(std::string_view name);

}  // namespace folia
