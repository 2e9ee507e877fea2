// What "revert" finds in the user-agent rules, and the units context of an
// element's lengths.
#pragma once

#include "folia/css/tokenizer.h"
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

// A function argument that is a calc() becomes the one number, percentage
// or dimension its sum folds to (terms of one unit; a zero term of another
// unit is allowed). True for any other component too; false, leaving the
// argument as it was, for a calc() that does not fold.
bool fold_calc_argument(CssToken& argument);

}  // namespace folia
