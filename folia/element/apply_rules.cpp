#include "folia/element/apply_rules.h"

#include <algorithm>

#include "folia/document/document.h"
#include "folia/element/generated_content.h"
#include "folia/element/match.h"
#include "folia/element/tree_ops.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

bool is_generated_kind(ElementKind kind) { return kind == ElementKind::kBefore || kind == ElementKind::kAfter; }

// A generated box takes the rule with its `content`; other elements take the
// declarations alone.
void apply_declarations(Document& doc, DocumentContainerHandle& ctx, ElementId id, const Style& style) {
  if (is_generated_kind(document_element(doc, id).kind)) {
    pseudo_apply_content(doc, ctx, id, style);
  } else {
    element_add_style(doc, ctx, id, style);
  }
}

bool content_is_none(const Style& style) {
  const PropertyValue* content = style.find(names::kContent);
  if (!content || content->kind != ValueKind::Text) return false;
  const auto* text = content->get_if<std::string>();
  return text && *text == "none";
}

// The existing box: the last child for ::after, the first for ::before.
std::optional<ElementId> existing_box(const Document& doc, ElementId id, bool after) {
  const Element& e = document_element(doc, id);
  if (e.children.empty()) return std::nullopt;
  ElementId candidate = after ? e.children.back() : e.children.front();
  const Element& c = document_element(doc, candidate);
  if (c.is_tag() && c.tag_name == (after ? names::kTagAfter : names::kTagBefore)) return candidate;
  return std::nullopt;
}

// Unlinks the box and gives its generated-content charge back.
void remove_box(Document& doc, ElementId box) {
  Element& b = document_element(doc, box);
  if (!b.parent) return;
  element_remove_child(doc, *b.parent, box);
  generated_box_return_charge(doc, box);
}

}  // namespace

void generated_box_return_charge(Document& doc, ElementId box) {
  if (auto* generated = std::get_if<Generated>(&document_element(doc, box).content_state)) {
    doc.generated_pieces -= static_cast<std::int32_t>(
        std::min<std::uint64_t>(generated->pieces, static_cast<std::uint64_t>(std::max(doc.generated_pieces, 0))));
    doc.generated_bytes -= std::min(generated->bytes, doc.generated_bytes);
    generated->pieces = 0;
    generated->bytes = 0;
  }
}

bool element_apply_generated_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                  const std::shared_ptr<CssSelector>& rule, std::uint32_t flags) {
  const Style& style = *rule->style;
  const bool none = content_is_none(style);
  const bool named = !none && (rule->tag != names::kStar || rule->simple.size() >= 2);
  const bool after = (flags & kForAfter) != 0;
  std::optional<ElementId> box = existing_box(doc, id, after);
  if (!box) {
    if (!named) {
      // A bare ::before or ::after rule matched against the box itself.
      if (!none) apply_declarations(doc, ctx, id, style);
      return true;
    }
    ElementId made = element_create(doc, after ? ElementKind::kAfter : ElementKind::kBefore);
    document_element(doc, made).parent = id;
    ChildList& children = document_element(doc, id).children;
    if (after) {
      children.push_back(made);
    } else {
      children.insert(children.begin(), made);
    }
    box = made;
  }
  if (none) {
    remove_box(doc, *box);
  } else {
    apply_declarations(doc, ctx, *box, style);
  }
  return true;
}

bool element_rule_quick_reject(const Element& e, const CssSelector& rule) {
  if (rule.tag != names::kStar && rule.tag != e.tag_name) return true;
  return !rule.simple.empty() && rule.simple.front().kind == CssSimpleSelector::kClass &&
         !e.has_class(rule.simple.front().name);
}

void element_apply_sheet_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                              const std::shared_ptr<CssSelector>& rule) {
  const Element& e = document_element(doc, id);
  if (e.matched_rules.size() >= kMaxMatchedRules) return;
  if (element_rule_quick_reject(e, *rule)) return;
  const bool walking = doc.sheet_apply_depth > 0;
  const bool counted = walking || doc.restyle_depth > 0 || doc.patch_depth > 0;
  MatchContext match{doc, ctx.names, counted ? &doc.match_steps : nullptr,
                     ctx.short_circuit_combinators, walking && ctx.uncharged_sibling_scans};
  std::uint32_t flags = element_match_selector(match, id, *rule, false);
  if (flags == 0) return;
  bool applied = false;
  if (!rule->media || rule->media->matches) {
    if (!rule->style) kelvo::fatal("a sheet's selector has its rule's style");
    if (flags & kUnevaluated) flags = element_match_selector(match, id, *rule, true);
    if (flags & (kForBefore | kForAfter)) {
      applied = element_apply_generated_rule(doc, ctx, id, rule, flags);
    } else if (flags != 0) {
      apply_declarations(doc, ctx, id, *rule->style);
      applied = true;
    }
  }
  std::vector<MatchedRule>& matched = document_element(doc, id).matched_rules;
  // Most elements match a few rules: room for them at once.
  if (matched.capacity() == 0) matched.reserve(4);
  matched.push_back(MatchedRule{rule, applied});
}

}  // namespace folia
