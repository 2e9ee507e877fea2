#include "folia/style/variables.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>

#include "folia/css/declaration.h"
#include "folia/css/document_container.h"
#include "folia/css/var.h"
#include "folia/document/document.h"
#include "folia/element/element.h"
#include "folia/style/var_memo.h"

namespace folia {

namespace {

bool is_custom_name(StringIdTable& names, StringId id) { return names.starts_with_two_hyphens(id); }

// A custom property whose value is not tokens (a CSS-wide keyword) has
// nothing to resolve.
bool is_unresolved(StringIdTable& names, StringId id, const PropertyValue& v) {
  return v.has_var || (v.kind == ValueKind::Tokens && is_custom_name(names, id));
}

struct Pending {
  StringId id;
  PropertyValue value;
};

CssTokens unset_tokens() {
  CssToken t;
  t.kind = tok::kIdent;
  t.name = "unset";
  return {t};
}

// The nearest ancestor's value of a custom property: from `parent` upwards
// over tag elements, the first raw value wins; a CSS-wide keyword ends the
// search, setting `invalid`.
const PropertyValue* inherited_custom_property(const Document& doc, std::optional<ElementId> parent, StringId id,
                                               bool& invalid) {
  while (parent) {
    const Element& e = document_element(doc, *parent);
    if (!e.is_tag()) return nullptr;
    if (const PropertyValue* v = e.declarations.find(id)) {
      if (v->kind == ValueKind::Tokens) return v;
      if (v->kind == ValueKind::Global) {
        invalid = true;
        return nullptr;
      }
    }
    parent = e.parent;
  }
  return nullptr;
}

// A custom property as a substitution reads it: the element's own table
// first, then the ancestors.
VarMemoRead::Outcome read_custom_property(const Document& doc, std::optional<ElementId> parent, const Style& style,
                                          StringId id, const PropertyValue*& value) {
  if (const PropertyValue* v = style.find(id)) {
    if (v->kind == ValueKind::Global) return VarMemoRead::kInvalid;
    if (v->kind == ValueKind::Tokens) {
      value = v;
      return VarMemoRead::kValue;
    }
  }
  bool invalid = false;
  value = inherited_custom_property(doc, parent, id, invalid);
  return value ? VarMemoRead::kValue : invalid ? VarMemoRead::kInvalid : VarMemoRead::kNone;
}

// The remembered resolution whose reads give the same values now and whose
// charge the budgets still hold, if any.
VarMemoEntry* memo_hit(VarMemoSlot& slot, const Document& doc, std::optional<ElementId> parent, const Style& style,
                       const VarBudget& budget) {
  for (VarMemoEntry& entry : slot.entries) {
    if (budget.remaining < entry.charged || (budget.document && budget.document->remaining < entry.charged)) continue;
    bool same = true;
    for (const VarMemoRead& r : entry.reads) {
      const PropertyValue* v = nullptr;
      const VarMemoRead::Outcome outcome = read_custom_property(doc, parent, style, r.id, v);
      if (outcome != r.outcome || (outcome == VarMemoRead::kValue && v->payload != r.value)) {
        same = false;
        break;
      }
    }
    if (same) return &entry;
  }
  return nullptr;
}

// Resolutions kept per declared value, and over the document (per element).
constexpr std::size_t kMemoEntriesPerValue = 8;
constexpr std::size_t kMemoEntriesPerElement = 4;

}  // namespace

VarMemoRead inherited_custom_property_read(const Document& doc, std::optional<ElementId> parent, StringId id) {
  bool invalid = false;
  const PropertyValue* v = inherited_custom_property(doc, parent, id, invalid);
  if (v) return {id, VarMemoRead::kValue, v->payload};
  return {id, invalid ? VarMemoRead::kInvalid : VarMemoRead::kNone, nullptr};
}

bool inherited_custom_property_lookup(const Document& doc, std::optional<ElementId> parent, StringId id,
                                      CssTokens& out, bool& invalid) {
  if (const PropertyValue* v = inherited_custom_property(doc, parent, id, invalid)) {
    out = v->get<CssTokens>();
    return true;
  }
  return false;
}

void resolve_element_variables(Document& doc, DocumentContainerHandle& handle, ElementId self, Style& style,
                               VarResolutionRecord* record) {
  const std::optional<ElementId> parent = document_element(doc, self).parent;
  StringIdTable& names = handle.names;
  const DocumentContainer* container = &handle.container;
  std::size_t unresolved = 0;
  for (const auto& [id, v] : style.values) unresolved += is_unresolved(names, id, v) ? 1 : 0;
  if (unresolved == 0) return;
  // A few entries sit on the stack; more take one block.
  constexpr std::size_t kInPlace = 8;
  std::array<Pending, kInPlace> in_place;
  std::vector<Pending> spilled;
  if (unresolved > kInPlace) spilled.resize(unresolved);
  const std::span<Pending> pending(unresolved > kInPlace ? spilled.data() : in_place.data(), unresolved);
  std::size_t filled = 0;
  for (const auto& [id, v] : style.values) {
    if (is_unresolved(names, id, v)) pending[filled++] = {id, v};
  }
  const auto by_order = [](const Pending& a, const Pending& b) { return a.value.order < b.value.order; };
  if (pending.size() <= 16) {
    // A stable insertion sort: the order std::stable_sort gives, without
    // its buffer.
    for (std::size_t i = 1; i < pending.size(); ++i) {
      for (std::size_t j = i; j > 0 && by_order(pending[j], pending[j - 1]); --j) std::swap(pending[j], pending[j - 1]);
    }
  } else {
    std::stable_sort(pending.begin(), pending.end(), by_order);
  }
  VarBudget budget;
  budget.document = &doc.var_budget;
  // Where the running substitution records the custom properties it reads.
  std::vector<VarMemoRead>* reads = nullptr;
  // The resolver captures one pointer, so that the function keeps it in place.
  struct Captures {
    Document& doc;
    std::optional<ElementId> parent;
    Style& style;
    std::vector<VarMemoRead>*& reads;
    VarResolutionRecord* record;
  } captures{doc, parent, style, reads, record};
  VarResolver resolver = [c = &captures](StringId id, CssTokens& out, bool& stop) {
    const PropertyValue* v = nullptr;
    const VarMemoRead::Outcome outcome = read_custom_property(c->doc, c->parent, c->style, id, v);
    if (c->record) c->record->reads.push_back(id);
    if (c->reads) c->reads->push_back({id, outcome, outcome == VarMemoRead::kValue ? v->payload : nullptr});
    if (outcome == VarMemoRead::kInvalid) {
      stop = true;
      return false;
    }
    if (outcome == VarMemoRead::kNone) return false;
    out = v->get<CssTokens>();
    return true;
  };
  const AttrLookup attribute = [&doc, self](std::string_view name) {
    return element_attribute_value(doc, self, name);
  };
  VarMemo& memo = doc.var_memo;
  for (Pending& p : pending) {
    if (p.value.kind != ValueKind::Tokens) continue;
    const bool custom = is_custom_name(names, p.id);
    // A value that reads the element's attributes is resolved afresh.
    const bool reads_attributes = !custom && css_tokens_have_attr(p.value.get<CssTokens>());
    // The remembered resolution taken (hit), or the one being recorded.
    VarMemoEntry* hit = nullptr;
    VarMemoEntry* recorded = nullptr;
    VarMemoEntry fresh;
    VarMemoSlot* slot = nullptr;
    if (handle.memo_variables && !budget.exhausted && !reads_attributes) {
      if (memo.entries >= kMemoEntriesPerElement * doc.elements.size() + 256) {
        memo.slots.clear();
        memo.entries = 0;
      }
      slot = &memo.slots[VarMemoKey{p.value.payload.get(), container, p.id, p.value.important, style.no_raw_copies}];
      if (!slot->declared) slot->declared = p.value.payload;
      hit = memo_hit(*slot, doc, parent, style, budget);
    }
    CssTokens tokens;
    bool ok = false;
    if (hit) {
      ++memo.hits;
      if (record) {
        for (const VarMemoRead& r : hit->reads) record->reads.push_back(r.id);
      }
      budget.remaining -= hit->charged;
      budget.document->remaining -= hit->charged;
      ok = hit->ok;
    } else if (!budget.exhausted) {
      tokens = p.value.get<CssTokens>();
      budget.failed = false;
      const std::uint64_t before = budget.remaining;
      if (slot) reads = &fresh.reads;
      std::set<StringId> visiting;
      ok = (!reads_attributes || css_substitute_attr(tokens, attribute, container, budget)) &&
           css_substitute_var(names, tokens, resolver, visiting, 0, budget) && !budget.failed;
      reads = nullptr;
      if (slot && !budget.exhausted) {
        fresh.charged = before - budget.remaining;
        fresh.ok = ok;
        if (ok && !custom) fresh.tokens = tokens;
        if (slot->entries.size() < kMemoEntriesPerValue) {
          slot->entries.push_back(std::move(fresh));
          recorded = &slot->entries.back();
          ++memo.entries;
        } else {
          recorded = &slot->entries[slot->next];
          *recorded = std::move(fresh);
          slot->next = (slot->next + 1) % kMemoEntriesPerValue;
        }
      }
    }
    if (!ok) {
      if (custom) {
        PropertyValue& entry = style.values[p.id];
        PropertyValue initial = PropertyValue::global(GlobalKeyword::Initial, p.value.important);
        initial.order = entry.order;
        entry = std::move(initial);
        continue;
      }
      tokens = unset_tokens();
    } else if (!custom && container) {
      SharedName name = names.name(p.id);
      if (!container->accept_declaration(name ? *name : std::string(), hit ? hit->tokens : tokens)) {
        tokens = unset_tokens();
        ok = false;
      }
    }
    // Keep the longhands declared after this one as they are, unless this
    // one is important and they are not.
    const StringId alone[1] = {p.id};
    const std::span<const StringId> longhands = style_shorthand_longhands(p.id);
    const std::span<const StringId> ids = longhands.empty() ? std::span<const StringId>(alone) : longhands;
    std::vector<std::pair<StringId, PropertyValue>> kept;
    for (StringId l : ids) {
      const PropertyValue* v = style.find(l);
      if (v && v->order > p.value.order && !(p.value.important && !v->important)) kept.emplace_back(l, *v);
    }
    if (custom) {
      if (hit) {
        style.values[p.id] = hit->custom;
      } else {
        PropertyValue resolved = PropertyValue::tokens(tokens, false, p.value.important);
        if (recorded) recorded->custom = resolved;
        style.values[p.id] = std::move(resolved);
      }
    } else if (VarMemoEntry* entry = hit ? hit : recorded; entry && ok) {
      // The substituted tokens, accepted: their parse adds the same values
      // wherever they are parsed, as it reads nothing of the table but its
      // raw-copy flag (part of the memo's key).
      if (!entry->parsed) {
        Style scratch;
        scratch.no_raw_copies = style.no_raw_copies;
        scratch.log.emplace();
        css_parse_declaration(scratch, names, p.id, entry->tokens, "", p.value.important, container);
        entry->writes = std::move(*scratch.log);
        entry->parsed = true;
      }
      for (const auto& [v, l] : entry->writes) style_add_property(style, l, v);
    } else {
      css_parse_declaration(style, names, p.id, tokens, "", p.value.important, container);
    }
    for (StringId l : ids) {
      auto it = style.values.find(l);
      if (it != style.values.end()) it->second.order = p.value.order;
    }
    for (auto& [l, v] : kept) style.values[l] = std::move(v);
  }
  if (record) record->exhausted = budget.exhausted;
}

}  // namespace folia
