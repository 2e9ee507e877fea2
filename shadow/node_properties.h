// What an element carries: attributes, inline style and form properties, and
// the "attr", "rattr", "style" and "prop" operations that change them.
#pragma once

#include <string_view>
#include <vector>

#include "shadow/shadow_tree.h"

namespace shadow {

// Replaces the whole inline style with the declarations of a style text
// (the first 4,096 kept) and answers the violation detail of a refusal, or
// empty: a text past the style bound, or one whose gradients would pass the
// document's stop bound, changes nothing ("style size", "gradient limit"); a
// declaration whose value passes its bound, or with a gradient past its stop
// bound, is left out ("declaration size", "gradient stops").
std::string_view set_inline_style_text(ShadowDocument&, ShadowNode&, std::string_view text);
// "attribute size" when setting the attribute would pass a value bound or the
// element's attribute bound (and grow it), else empty.
std::string_view attribute_size_refusal(const ShadowNode&, std::string_view name, std::string_view value);
// Pushes a refusal's violation; false when there is none.
bool report_refusal(std::vector<JsonValue>& violations, std::string_view detail);
// Sets the first attribute of exactly that name, or appends the pair; no count limit.
void set_attribute(ShadowNode&, std::string_view name, std::string_view value);
// Sets every attribute of exactly that name; false when there is none.
bool assign_attribute(ShadowNode&, std::string_view name, std::string_view value);
// Removes every attribute of exactly that name.
void remove_attributes(ShadowNode&, std::string_view name);
bool has_attribute(const ShadowNode&, std::string_view name);

// The operations, on a node found by its id.
void apply_attr_op(ShadowDocument&, Slot, const JsonValue& op, OperationContext&, std::vector<JsonValue>& violations);
void apply_rattr_op(ShadowDocument&, Slot, const JsonValue& op);
void apply_style_op(ShadowDocument&, Slot, const JsonValue& op, std::vector<JsonValue>& violations);
void apply_prop_op(ShadowDocument&, Slot, const JsonValue& op, OperationContext&, std::vector<JsonValue>& violations);

}  // namespace shadow
