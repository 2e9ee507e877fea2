// What "revert" finds in the user-agent rules, and the units context of an
// element's lengths.
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

// The declaration the user-agent rules give the element for `property`
// (kind Empty when none): the last matching one, except that once an
// important one won only important ones replace it. The first call of a
// pass matches the rules once and keeps every property's winner.
const PropertyValue& reverted_declared_value(StyleContext& context, StringId property);

// The units of the element's lengths; `style` is the element's own record
// with its font size computed (the root's own size is the rem base).
UnitsContext element_units_context(const ComputedStyle& style, const StyleContext& context);

}  // namespace folia
