/*
 * Applies JSON operations to a shadow document. apply_node_ops takes a batch and usually runs it
 * in order, but with two or more canvases apply_ordered may bring a drawImage source forward.
 * Either way each operation passes through apply_node_op, which charges its size, marks the markup
 * dirty where needed, resolves the id and dispatches by kind. An operation on an unknown id is
 * ignored, a refused one adds a violation and the batch goes on, and once document.stopped is set
 * the rest do nothing. Nodes are created detached and placed by a later "ins".
 */
#include "shadow/node_ops.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "css/names.h"
#include "shadow/canvas_elements.h"
#include "shadow/node_properties.h"
#include "shadow/operation_context.h"

namespace shadow {

namespace {

using sandbox::json_object_get;

// A missing member and one that is not a string both read as empty. The view points into op, so it
// is valid only as long as op is.
std::string_view string_member(const JsonValue& op, std::string_view key) {
  const JsonValue* v = json_object_get(op, key);
  const std::string* s = v ? v->if_string() : nullptr;
  return s ? std::string_view(*s) : std::string_view();
}

std::uint64_t string_size(const JsonValue* v) {
  const std::string* s = v ? v->if_string() : nullptr;
  return s ? s->size() : 0;
}

// Counts the strings the operation brings in, not the net growth of the tree: replacing "ab" by
// "cd" still costs 2 bytes plus the name. The running total can therefore run ahead of the real
// size until a recount.
std::uint64_t op_size(const JsonValue& op) {
  std::uint64_t size = 0;
  for (std::string_view key : {"data", "text", "name", "value"}) size += string_size(json_object_get(op, key));
  const JsonValue* attrs = json_object_get(op, "attrs");
  if (const JsonValue::Array* list = attrs ? attrs->if_array() : nullptr) {
    for (const JsonValue& pair : *list) {
      const JsonValue::Array* entry = pair.if_array();
      if (!entry) continue;
      // Malformed pairs are tolerated: an entry may have no name or no value, and each is looked
      // at only if present.
      if (!entry->empty()) size += string_size(&(*entry)[0]);
      if (entry->size() > 1) size += string_size(&(*entry)[1]);
    }
  }
  return size;
}

std::uint64_t node_bytes(const ShadowNode& node) {
  std::uint64_t total = node.text.size();
  for (const auto& [n, v] : node.attributes) total += n.size() + v.size();
  for (const auto& [n, v] : node.style) total += n.size() + v.size();
  return total;
}

// Ids bound to html, head or body live in fixed_ids, apart from live_ids, so both have to be
// asked.
bool id_is_free(const ShadowDocument& document, std::int64_t id) {
  return !document.live_ids.contains(id) && !document.fixed_ids.contains(id);
}

bool can_create(const ShadowDocument& document, std::int64_t id) {
  return id_is_free(document, id) && document.live_ids.size() < kLiveIdLimit;
}

// An id already in use, or a full document, is ignored without a violation. Only text nodes are
// charged to the text budget; the empty old text means the full length of data is added.
void create_character_node(ShadowDocument& document, std::int64_t id, const JsonValue& op, NodeKind kind,
                           std::vector<JsonValue>& violations) {
  if (!can_create(document, id)) return;
  std::string_view data = string_member(op, "data");
  if (kind == NodeKind::kText && !update_text_budget(document, {}, data)) {
    push_violation(violations, "text limit");
    return;
  }
  ShadowNode node;
  node.kind = kind;
  node.text = data;
  insert_shadow_node(document, id, std::move(node));
}

// With a non-empty "adopt" the id is bound to one of the three fixed nodes; otherwise a new
// element is built completely before it enters the document.
void create_element(ShadowDocument& document, std::int64_t id, const JsonValue& op,
                    std::vector<JsonValue>& violations) {
  const JsonValue* adopt = json_object_get(op, "adopt");
  if (const std::string* fixed = adopt ? adopt->if_string() : nullptr; fixed && !fixed->empty()) {
    Slot slot;
    if (*fixed == "html") {
      slot = kRootSlot;
    } else if (*fixed == "head") {
      slot = kHeadSlot;
    } else if (*fixed == "body") {
      slot = kBodySlot;
    } else {
      return;
    }
    // An id that already names a different node cannot be rebound, but adopting the same fixed
    // node again under the same id is allowed.
    if (auto known = shadow_lookup_slot(document, id); known && *known != slot) return;
    document.patchable = false;
    adopt_fixed_node(document, id, slot, json_object_get(op, "attrs"), violations);
    return;
  }
  if (!can_create(document, id)) return;
  std::string_view tag = string_member(op, "tag");
  if (!css::css_is_valid_tag_name(tag)) {
    push_violation(violations, "element name");
    return;
  }
  ShadowNode node;
  // Later checks compare the tag exactly with names such as "img", "style" and "canvas", so it has
  // to be stored in lower case.
  node.tag = ascii_lowercase_copy(tag);
  node.svg = string_member(op, "ns") == "svg";
  // Style text becomes declarations and is not stored as an attribute. A pair that is refused for
  // its size is reported and the others still apply; pairs past kAttributeLimit are dropped
  // without a violation.
  for_each_attribute_pair(json_object_get(op, "attrs"), [&](const std::string& name, const std::string& value) {
    if (name == "style") {
      report_refusal(violations, set_inline_style_text(document, node, value));
    } else if (!report_refusal(violations, attribute_size_refusal(node, name, value)) &&
               node.attributes.size() < kAttributeLimit) {
      node.attributes.emplace_back(name, value);
    }
  });
  if (node.tag == "img" && !node.svg) document.pending_images.push_back(id);
  insert_shadow_node(document, id, std::move(node));
}

void set_character_data(ShadowDocument& document, Slot slot, const JsonValue& op,
                        std::vector<JsonValue>& violations) {
  ShadowNode& node = shadow_node_at_mut(document, slot);
  if (node.kind == NodeKind::kElement) return;
  std::string_view data = string_member(op, "data");
  // The budget swaps the old text for the new one, so it must be asked while node.text still holds
  // the old value. Comments are not charged.
  if (node.kind == NodeKind::kText && !update_text_budget(document, node.text, data)) {
    push_violation(violations, "text limit");
    return;
  }
  note_text_change(document, node.parent.has_value(), node.parent.value_or(0), slot);
  shadow_node_at_mut(document, slot).text = data;
}

// Replaces a style element's sheet while keeping the document's totals of rules and gradient stops
// in step with it.
void set_style_sheet(ShadowDocument& document, Slot slot, const JsonValue& op, std::vector<JsonValue>& violations) {
  if (shadow_node_is_attached(document, slot)) document.patchable = false;
  ShadowNode& node = shadow_node_at_mut(document, slot);
  if (node.kind != NodeKind::kElement || node.tag != "style") return;
  std::string_view text = string_member(op, "text");
  // Takes the old sheet's rules out and puts the new one's in: with 100 in the document, 30 old
  // and 50 new, the result is 120. The min keeps the unsigned subtraction from wrapping.
  std::uint64_t rules = document.style_rules - std::min(document.style_rules, count_style_rules(node.text)) +
                        count_style_rules(text);
  // A document already above the limit may still swap in a sheet that does not raise the count.
  if (rules > kStyleRuleLimit && rules > document.style_rules) {
    push_violation(violations, "stylesheet limit");
    return;
  }
  // This call also books the new stops, so it comes after the rule check: a sheet refused for its
  // rules must leave the stop count as it was.
  if (report_refusal(violations, move_gradient_stops(document, count_gradient_stops(node.text).total,
                                                     count_gradient_stops(text)))) {
    return;
  }
  document.style_rules = rules;
  node.text = text;
}

// Moves a node to a new parent, or only detaches it when the parent is absent, unknown or not an
// element. The html, head and body slots cannot be moved.
void insert_node(ShadowDocument& document, Slot slot, const JsonValue& op, std::vector<JsonValue>& violations) {
  if (slot <= kBodySlot) return;
  const std::int64_t parent_id = node_id_from_json(json_object_get(op, "parent"));
  std::optional<Slot> parent;
  if (parent_id != 0) parent = shadow_lookup_slot(document, parent_id);
  if (parent && shadow_node_at(document, *parent).kind != NodeKind::kElement) parent.reset();
  // A move under the node itself or one of its descendants is refused before
  // anything changes, as a DOM refuses it: the node keeps its place.
  std::size_t above = 0;
  // Walks from the parent up to the top, looking for the moved node and counting levels: a parent
  // chain of html, body, div leaves above at 3.
  for (std::optional<Slot> s = parent; s; s = shadow_node_at(document, *s).parent) {
    if (*s == slot) {
      push_violation(violations, "tree cycle");
      return;
    }
    ++above;
  }
  {
    // The old parent has to be noted before the detach, which takes the node away from it; the new
    // parent is noted separately below.
    const ShadowNode& node = shadow_node_at(document, slot);
    note_text_change(document, node.parent.has_value(), node.parent.value_or(0), slot);
  }
  detach_shadow_node(document, slot);
  if (!parent) return;
  note_text_change(document, true, *parent, slot);
  // The deepest level after the move is the parent's level plus the height of the moved subtree.
  // The detach has already happened, so a node refused here ends up without a parent.
  if (above + shadow_node_at(document, slot).height > kTreeDepthLimit) {
    push_violation(violations, "tree depth");
    return;
  }
  // The reference sibling counts only if it is a child of the new parent at this moment; otherwise
  // the node is attached without one.
  std::optional<Slot> before;
  const JsonValue* before_id = json_object_get(op, "before");
  if (before_id && before_id->is_number()) {
    if (auto sibling = shadow_lookup_slot(document, node_id_from_json(before_id));
        sibling && shadow_node_at(document, *sibling).parent == *parent) {
      before = *sibling;
    }
  }
  attach_shadow_node(document, *parent, slot, before);
}

// The parent is noted first, then the link is cut, and only then is the subtree removed, so the
// parent's child list does not keep a removed slot. The fixed nodes cannot be removed.
void remove_node(ShadowDocument& document, Slot slot, OperationContext& context) {
  if (slot <= kBodySlot) return;
  const ShadowNode& node = shadow_node_at(document, slot);
  note_text_change(document, node.parent.has_value(), node.parent.value_or(0), slot);
  detach_shadow_node(document, slot);
  remove_shadow_subtree(document, slot, context);
}

// Opening and closing are modelled by the "open" attribute alone; other methods go to the context.
// "call" is left out of the general dirty marking in apply_node_op, so a change made here has to
// mark the markup itself.
void call_method(ShadowDocument& document, Slot slot, const JsonValue& op, OperationContext& context,
                 std::vector<JsonValue>& violations) {
  std::string_view method = string_member(op, "method");
  ShadowNode& node = shadow_node_at_mut(document, slot);
  if (method == "show" || method == "showModal" || method == "showPopover") {
    if (has_attribute(node, "open")) return;
    node.attributes.emplace_back("open", "");
  } else if (method == "close" || method == "hidePopover") {
    remove_attributes(node, "open");
  } else {
    context.call_element_method(document, node.id, method, sandbox::json_object_get_or_null(op, "args"),
                                violations);
    return;
  }
  document.markup_dirty = true;
  if (shadow_node_is_attached(document, slot)) document.patchable = false;
}

// The size accounting of one operation; false when the document stopped.
bool account_op_size(ShadowDocument& document, const JsonValue& op, OperationContext& context) {
  // op_bytes is a cheap running estimate. Only when an operation would take it past
  // kOpBytesRecount is the tree really counted: with 864 bytes of room, an op of 1000 triggers a
  // count, and a tree of 10000000 bytes resets the estimate to 10001000.
  std::uint64_t size = op_size(op);
  // set_form_value adds to op_bytes directly, so the total can already be past the threshold; the
  // test avoids an unsigned wrap.
  std::uint64_t room = document.op_bytes < kOpBytesRecount ? kOpBytesRecount - document.op_bytes : 0;
  if (size <= room) {
    document.op_bytes += size;
    return true;
  }
  std::uint64_t total = count_document_bytes(document);
  if (size > kOneOpByteLimit || total > kTreeByteLimit) {
    std::string detail = "tree limit: " + std::to_string(total) + " bytes of text, attributes and styles, " +
                         std::to_string(size) + " more in one op";
    context.report_limit_violation(document, detail, "Document limit exceeded");
    return false;
  }
  // The tree and single-op limits add up to exactly kOpBytesRecount (50331648 + 16777216 =
  // 67108864), so the new estimate never starts above it.
  document.op_bytes = total + size;
  return true;
}

// Bookkeeping for one batch; all values are indexes into its operation array. first_canvas holds
// the first "canvas" operation of each id, and done has one flag per operation.
struct CanvasOrder {
  std::map<std::int64_t, std::size_t> first_canvas;
  // Per id, the indexes of its "attr" and "el" operations, ascending.
  std::map<std::int64_t, std::vector<std::size_t>> element_ops;
  std::vector<bool> done;
};

// Applies one operation, but first the work its drawImage sources depend on. If op 0 draws canvas
// 2 on canvas 1, op 1 sets an attribute of canvas 2 and op 2 paints canvas 2, the order becomes 1,
// 2, 0.
void apply_ordered(ShadowDocument& document, const JsonValue::Array& ops, std::size_t pos, int depth,
                   CanvasOrder& order, OperationContext& context, std::vector<JsonValue>& violations) {
  if (order.done[pos]) return;
  // Set before the recursion, so two canvases that draw each other end here instead of calling
  // back and forth.
  order.done[pos] = true;
  const JsonValue& op = ops[pos];
  // From depth 64 on, an operation is applied without looking for its sources, which bounds the
  // recursion on a long chain of canvases.
  if (depth < 64 && string_member(op, "op") == "canvas") {
    const JsonValue* cmds = json_object_get(op, "cmds");
    // A list kept as its text that neither names drawImage nor holds an
    // escape (which could spell it) orders nothing: its commands are not built.
    const std::string* text = cmds ? cmds->if_kept_list() : nullptr;
    if (text && text->find("drawImage") == std::string::npos && text->find('\\') == std::string::npos) cmds = nullptr;
    if (cmds) {
      sandbox::json_for_each_item(*cmds, [&](const JsonValue& cmd) {
        const JsonValue::Array* c = cmd.if_array();
        if (!c || c->size() < 2) return;
        const std::string* name = (*c)[1].if_string();
        if (!name || *name != "drawImage" || c->size() < 3 || !(*c)[2].is_object()) return;
        const JsonValue* n = json_object_get((*c)[2], "n");
        if (!n || !n->is_number()) return;
        std::int64_t source = node_id_from_json(n);
        auto end_it = order.first_canvas.find(source);
        if (end_it == order.first_canvas.end()) return;
        std::size_t end = end_it->second;
        // A source whose first canvas operation is this one, came earlier or has already been
        // applied needs nothing.
        if (pos >= end || order.done[end]) return;
        if (auto list_it = order.element_ops.find(source); list_it != order.element_ops.end()) {
          const auto& indexes = list_it->second;
          // Takes only the source's element operations between this one and its canvas operation,
          // so that the source exists with its attributes set before it is painted.
          for (auto it = std::upper_bound(indexes.begin(), indexes.end(), pos); it != indexes.end() && *it < end;
               ++it) {
            apply_ordered(document, ops, *it, depth + 1, order, context, violations);
          }
        }
        apply_ordered(document, ops, end, depth + 1, order, context, violations);
      });
    }
  }
  apply_node_op(document, op, context, violations);
}

}  // namespace

// Fractions drop toward zero, so 5.9 gives 5 and -0.5 gives 0, which callers treat as no id. The
// range test is negated as a whole so that NaN, which fails both comparisons, also gives 0.
std::int64_t node_id_from_json(const JsonValue* v) {
  const double* n = v ? v->if_number() : nullptr;
  if (!n || !(*n > -2147483649.0 && *n < 2147483648.0)) return 0;
  return static_cast<std::int64_t>(std::trunc(*n));
}

void push_violation(std::vector<JsonValue>& violations, std::string_view detail) {
  JsonValue v = JsonValue::object();
  sandbox::json_set_type(v, "violation");
  sandbox::json_set_text(v, "detail", detail);
  violations.push_back(std::move(v));
}

// Goes through live_ids instead of the tree, so live nodes that are currently detached count too.
// The three fixed slots are added separately.
std::uint64_t count_document_bytes(const ShadowDocument& document) {
  std::uint64_t total = 0;
  for (Slot fixed = kRootSlot; fixed <= kBodySlot; ++fixed) total += node_bytes(shadow_node_at(document, fixed));
  for (const auto& [id, slot] : document.live_ids) total += node_bytes(shadow_node_at(document, slot));
  return total;
}

void apply_node_op(ShadowDocument& document, const JsonValue& op, OperationContext& context,
                   std::vector<JsonValue>& violations) {
  if (document.stopped) return;
  if (!account_op_size(document, op, context)) return;
  std::string_view kind = string_member(op, "op");
  // Attribute and style operations mark the markup once they change it: a
  // refused one, or one that sets what is there, renders nothing again.
  if (kind != "canvas" && kind != "call" && kind != "attr" && kind != "style" &&
      !(kind == "prop" && (string_member(op, "name") == "scrollTop" || string_member(op, "name") == "scrollLeft"))) {
    document.markup_dirty = true;
  }
  std::int64_t id = node_id_from_json(json_object_get(op, "id"));
  // The size has been charged by now, so an operation without a usable id still counts toward
  // op_bytes.
  if (id == 0) return;
  // The creating kinds come before the lookup because they need an id that is still free; all
  // kinds below need an existing node.
  if (kind == "text" || kind == "comment") {
    create_character_node(document, id, op, kind == "text" ? NodeKind::kText : NodeKind::kComment, violations);
    return;
  }
  if (kind == "el") {
    create_element(document, id, op, violations);
    return;
  }
  auto slot = shadow_lookup_slot(document, id);
  if (!slot) return;
  if (kind == "data") {
    set_character_data(document, *slot, op, violations);
  } else if (kind == "css") {
    set_style_sheet(document, *slot, op, violations);
  } else if (kind == "ins") {
    insert_node(document, *slot, op, violations);
  } else if (kind == "rm") {
    remove_node(document, *slot, context);
  } else if (kind == "call") {
    call_method(document, *slot, op, context, violations);
  } else if (kind == "attr") {
    apply_attr_op(document, *slot, op, context, violations);
  } else if (kind == "rattr") {
    apply_rattr_op(document, *slot, op);
  } else if (kind == "style") {
    apply_style_op(document, *slot, op, violations);
  } else if (kind == "prop") {
    apply_prop_op(document, *slot, op, context, violations);
  } else if (kind == "canvas") {
    apply_canvas_op(document, *slot, op, context);
  }
}

void apply_node_ops(ShadowDocument& document, const JsonValue& ops, OperationContext& context,
                    std::vector<JsonValue>& violations) {
  const JsonValue::Array* list = ops.if_array();
  if (!list) return;
  CanvasOrder order;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const JsonValue& op = (*list)[i];
    if (string_member(op, "op") != "canvas") continue;
    std::int64_t id = node_id_from_json(json_object_get(op, "id"));
    // emplace does not overwrite, so a repeated id keeps the index of its first canvas operation.
    if (id != 0) order.first_canvas.emplace(id, i);
  }
  // With fewer than two painted canvases no canvas can wait for another, so the batch runs in its
  // given order.
  if (order.first_canvas.size() < 2) {
    for (const JsonValue& op : *list) apply_node_op(document, op, context, violations);
    return;
  }
  // Needs a second pass, because an "attr" or "el" may come before the canvas operation that puts
  // its id into first_canvas. Going forward keeps each index list ascending, as upper_bound
  // requires.
  for (std::size_t i = 0; i < list->size(); ++i) {
    std::string_view kind = string_member((*list)[i], "op");
    if (kind != "attr" && kind != "el") continue;
    std::int64_t id = node_id_from_json(json_object_get((*list)[i], "id"));
    if (order.first_canvas.contains(id)) order.element_ops[id].push_back(i);
  }
  order.done.assign(list->size(), false);
  for (std::size_t i = 0; i < list->size(); ++i) apply_ordered(document, *list, i, 0, order, context, violations);
}

}  // namespace shadow
