/*
 * Changes the attributes, inline declarations and form properties of a single node, for the
 * operations apply_node_op passes on. Limit checks return a refusal text, empty when the change is
 * accepted, and report_refusal turns it into a violation. Gradient stops are counted per node and
 * per document, so a change to a node's declarations has to move both counts together. Changes are
 * also noted on the document through markup_dirty, patchable, text_changes and
 * note_attribute_change, so that the written page can follow the tree.
 */
#include "shadow/node_properties.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "css/declarations.h"
#include "css/names.h"
#include "css/root_variables.h"
#include "shadow/canvas_elements.h"
#include "shadow/node_ops.h"
#include "shadow/operation_context.h"

namespace shadow {

namespace {

std::string_view string_member(const JsonValue& op, std::string_view key) {
  const JsonValue* v = sandbox::json_object_get(op, key);
  const std::string* s = v ? v->if_string() : nullptr;
  return s ? std::string_view(*s) : std::string_view();
}

constexpr std::string_view kImportant = " !important";

// Counts names and values only, without separators; this is the measure apply_style_op holds
// against kStyleByteLimit.
std::size_t style_bytes(const ShadowNode& node) {
  std::size_t bytes = 0;
  for (const auto& [name, value] : node.style) bytes += name.size() + value.size();
  return bytes;
}

}  // namespace

// Builds the new list aside and swaps it in at the end. Text that is too long, or too many stops
// in total, leaves the old style as it was; a single bad declaration is only skipped, and its
// refusal is returned although the rest took effect.
std::string_view set_inline_style_text(ShadowDocument& document, ShadowNode& node, std::string_view text) {
  if (text.size() > kStyleByteLimit) return "style size";
  Pairs style;
  GradientStops stops;
  std::string_view refusal;
  for (css::InlineDeclaration& d : css::css_parse_declarations(text)) {
    // Declarations past the limit are dropped without a refusal.
    if (style.size() >= kDeclarationLimit) break;
    // Importance is kept as part of the value: "width:1px!important" is stored as width with "1px
    // !important", and the suffix counts toward the value limit.
    if (d.important) d.value += kImportant;
    const GradientStops own = count_gradient_stops(d.value);
    if (d.value.size() > kDeclarationValueLimit || own.widest > kGradientStopLimit) {
      refusal = d.value.size() > kDeclarationValueLimit ? "declaration size" : "gradient stops";
      continue;
    }
    stops.total += own.total;
    style.emplace_back(std::move(d.name), std::move(d.value));
  }
  if (std::string_view over = move_gradient_stops(document, node.gradient_stops, stops); !over.empty()) return over;
  node.style = std::move(style);
  node.gradient_stops = stops.total;
  return refusal;
}

// Compares the node's attribute bytes before and after the change. With src="abcd" and id="x" now
// is 10; setting src to "ab" leaves others at 3 and after at 8. A node already above the total may
// still shrink, since only growth is refused.
std::string_view attribute_size_refusal(const ShadowNode& node, std::string_view name, std::string_view value) {
  if (value.size() > kAttributeValueLimit) return "attribute size";
  std::size_t others = 0, now = 0;
  for (const auto& [n, v] : node.attributes) {
    now += n.size() + v.size();
    if (n != name) others += n.size() + v.size();
  }
  const std::size_t after = others + name.size() + value.size();
  return after > kAttributeByteLimit && after > now ? "attribute size" : "";
}

// Returns true when there was a refusal, so a caller can report and leave in a single condition.
bool report_refusal(std::vector<JsonValue>& violations, std::string_view detail) {
  if (detail.empty()) return false;
  push_violation(violations, detail);
  return true;
}

// Changes the first pair of that name or appends a new one, whereas assign_attribute changes every
// pair of that name and never appends. An element's creation list can contain the same name twice,
// so both cases occur.
void set_attribute(ShadowNode& node, std::string_view name, std::string_view value) {
  for (auto& [n, v] : node.attributes) {
    if (n == name) {
      v = value;
      return;
    }
  }
  node.attributes.emplace_back(name, value);
}

bool assign_attribute(ShadowNode& node, std::string_view name, std::string_view value) {
  bool found = false;
  for (auto& [n, v] : node.attributes) {
    if (n == name) {
      v = value;
      found = true;
    }
  }
  return found;
}

void remove_attributes(ShadowNode& node, std::string_view name) {
  std::erase_if(node.attributes, [&](const auto& pair) { return pair.first == name; });
}

bool has_attribute(const ShadowNode& node, std::string_view name) {
  for (const auto& pair : node.attributes) {
    if (pair.first == name) return true;
  }
  return false;
}

void apply_attr_op(ShadowDocument& document, Slot slot, const JsonValue& op, OperationContext& context,
                   std::vector<JsonValue>& violations) {
  std::string_view name = string_member(op, "name");
  if (is_event_handler_name(name) || !css::css_is_valid_name(name)) {
    push_violation(violations, "attribute " + std::string(name.substr(0, 64)));
    return;
  }
  {
    const ShadowNode& node = shadow_node_at(document, slot);
    // The count limit stops only new names; changing an attribute the node already has stays
    // possible when it is full.
    if (name != "style" && node.attributes.size() >= kAttributeLimit && !has_attribute(node, name)) {
      push_violation(violations, "attribute count");
      return;
    }
    // An oversized style is refused before the markup is marked dirty, so the refusal causes no
    // new rendering.
    if (name == "style" && string_member(op, "value").size() > kStyleByteLimit) {
      push_violation(violations, "style size");
      return;
    }
    if (name != "style" && report_refusal(violations, attribute_size_refusal(node, name, string_member(op, "value")))) {
      return;
    }
  }
  document.markup_dirty = true;
  // Noted before the node changes, and in lower case, while the attribute itself keeps the
  // spelling it was sent with.
  note_attribute_change(document, slot, ascii_lowercase_copy(name));
  std::string_view value = string_member(op, "value");
  ShadowNode& node = shadow_node_at_mut(document, slot);
  if (name == "style") {
    report_refusal(violations, set_inline_style_text(document, node, value));
    return;
  }
  if (!assign_attribute(node, name, value)) node.attributes.emplace_back(name, value);
  if (node.tag == "img" && !node.svg && name == "src") document.pending_images.push_back(node.id);
  // Runs after the new value is stored, so the attribute is already up to date when the canvas is
  // resized.
  if (node.tag == "canvas" && (name == "width" || name == "height")) {
    resize_canvas_from_attribute(document, slot, name, value, context);
  }
}

void apply_rattr_op(ShadowDocument& document, Slot slot, const JsonValue& op) {
  if (shadow_node_is_attached(document, slot)) document.patchable = false;
  std::string_view name = string_member(op, "name");
  ShadowNode& node = shadow_node_at_mut(document, slot);
  if (name == "style") {
    node.style.clear();
    // The exchange zeroes the node's count and passes on the old one, so the document gives back
    // exactly the stops this node held.
    move_gradient_stops(document, std::exchange(node.gradient_stops, 0), {});
  }
  remove_attributes(node, name);
}

// Sets, replaces or, with an empty value, removes one declaration. All limits are checked before
// the node is touched, and setting what is already there returns without marking anything.
void apply_style_op(ShadowDocument& document, Slot slot, const JsonValue& op, std::vector<JsonValue>& violations) {
  std::string name(string_member(op, "name"));
  // Custom property names are case-sensitive, so "--Gap" stays as it is while "COLOR" becomes
  // "color".
  if (!name.starts_with("--")) name = ascii_lowercase_copy(name);
  if (!css::css_is_valid_property_name(name)) {
    push_violation(violations, "property name");
    return;
  }
  if (slot == kRootSlot && css::is_reserved_root_variable(name)) return;
  std::string value(string_member(op, "value"));
  const JsonValue* important = sandbox::json_object_get(op, "important");
  // An empty value means removal; adding the suffix would turn it into a declaration.
  if (important && important->is_bool() && important->as_bool() && !value.empty()) value += kImportant;
  ShadowNode& node = shadow_node_at_mut(document, slot);
  auto found = std::find_if(node.style.begin(), node.style.end(), [&](const auto& d) { return d.first == name; });
  const bool kept = found != node.style.end();
  if (kept ? found->second == value : value.empty()) return;
  if (value.size() > kDeclarationValueLimit) {
    push_violation(violations, "declaration size");
    return;
  }
  if (!kept && !value.empty() && node.style.size() >= kDeclarationLimit) {
    push_violation(violations, "declaration count");
    return;
  }
  const std::size_t before = style_bytes(node);
  // Replacing red by blue under color in a style of 20 bytes gives 20 - 8 + 9 = 21. As with
  // attributes, a style above the limit may still shrink.
  const std::size_t after =
      before - (kept ? name.size() + found->second.size() : 0) + (value.empty() ? 0 : name.size() + value.size());
  if (after > kStyleByteLimit && after > before) {
    push_violation(violations, "style size");
    return;
  }
  const std::uint64_t old_stops = kept ? count_gradient_stops(found->second).total : 0;
  GradientStops stops = count_gradient_stops(value);
  // Adds the stops of the node's other declarations: with 10 on the node, 4 in the old value and 6
  // in the new one, the total is 12.
  stops.total += node.gradient_stops - std::min(node.gradient_stops, old_stops);
  // Comes last among the checks because it also books the stops; a refusal after it would leave
  // the document's count wrong.
  if (report_refusal(violations, move_gradient_stops(document, node.gradient_stops, stops))) return;
  node.gradient_stops = stops.total;
  document.markup_dirty = true;
  note_attribute_change(document, slot, "style");
  // found was taken before the checks, so nothing between there and here may add to or remove from
  // node.style.
  if (value.empty()) {
    if (kept) node.style.erase(found);
  } else if (kept) {
    found->second = std::move(value);
  } else {
    node.style.emplace_back(std::move(name), std::move(value));
  }
}

namespace {

// Fractions are cut, so 1.9 gives 1, and values out of range are clamped before the cast. Anything
// that is not a finite number gives -1, which matches no option.
std::int32_t selected_index_from_json(const JsonValue* v) {
  const double* n = v ? v->if_number() : nullptr;
  if (!n || !std::isfinite(*n)) return -1;
  if (*n >= 2147483647.0) return 2147483647;
  if (*n <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(*n);
}

// A textarea keeps its value as node text, other elements as the "value" attribute. The context
// hears of the new value only after it has been accepted.
void set_form_value(ShadowDocument& document, Slot slot, const JsonValue* value, OperationContext& context,
                    std::vector<JsonValue>& violations) {
  std::string text;
  if (value && value->is_string()) {
    text = value->as_string();
  } else if (value && !value->is_null()) {
    text = sandbox::json_to_string(*value);
    // op_size counts strings only, so the text made from a number or another JSON value is charged
    // here.
    document.op_bytes += text.size();
  }
  ShadowNode& node = shadow_node_at_mut(document, slot);
  if (node.tag == "textarea") {
    if (!update_text_budget(document, node.text, text)) {
      push_violation(violations, "text limit");
      return;
    }
    // Dropping children changes the structure and rules out patching; without children only this
    // node's text changes, which is recorded if the node is attached.
    if (!node.children.empty()) {
      document.patchable = false;
    } else if (document.patchable && shadow_node_is_attached(document, slot)) {
      document.text_changes[node.id] = slot;
    }
    node.text = text;
    detach_shadow_children(document, slot);
  } else {
    if (report_refusal(violations, attribute_size_refusal(node, "value", text))) return;
    note_attribute_change(document, slot, "value");
    set_attribute(shadow_node_at_mut(document, slot), "value", text);
  }
  context.set_focused_value(shadow_node_at(document, slot).id, text);
}

}  // namespace

void apply_prop_op(ShadowDocument& document, Slot slot, const JsonValue& op, OperationContext& context,
                   std::vector<JsonValue>& violations) {
  if (shadow_node_at(document, slot).kind != NodeKind::kElement) return;
  std::string_view name = string_member(op, "name");
  const JsonValue* value = sandbox::json_object_get(op, "value");
  if (name == "value") {
    set_form_value(document, slot, value, context, violations);
  } else if (name == "checked" || name == "selected" || name == "indeterminate") {
    if (shadow_node_is_attached(document, slot)) document.patchable = false;
    ShadowNode& node = shadow_node_at_mut(document, slot);
    // Only a literal true sets the attribute; false, null, numbers and a missing value all remove
    // it.
    if (value && value->is_bool() && value->as_bool()) {
      set_attribute(node, name, "");
    } else {
      remove_attributes(node, name);
    }
  } else if (name == "selectedIndex") {
    if (shadow_node_is_attached(document, slot)) document.patchable = false;
    std::int32_t index = selected_index_from_json(value);
    std::int32_t count = 0;
    for (Slot child : shadow_node_at(document, slot).children) {
      ShadowNode& option = shadow_node_at_mut(document, child);
      if (option.kind != NodeKind::kElement || option.tag != "option") continue;
      // Cleared on each option first, so at most one ends up selected, and none when the index is
      // out of range.
      remove_attributes(option, "selected");
      // count advances for each direct option child, whether it matches or not: with index 1 and
      // three options it compares 0, 1 and 2 and picks the second.
      if (count++ == index) option.attributes.emplace_back("selected", "");
    }
  }
}

}  // namespace shadow
