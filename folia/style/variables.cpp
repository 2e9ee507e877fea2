#include "folia/style/variables.h"

#include <algorithm>
#include <set>

#include "folia/css/declaration.h"
#include "folia/css/document_container.h"
#include "folia/document/document.h"

namespace folia {

namespace {

bool is_custom_name(StringIdTable& names, StringId id) {
  SharedName n = names.name(id);
  return n && n->size() >= 2 && (*n)[0] == '-' && (*n)[1] == '-';
}

bool is_unresolved(StringIdTable& names, StringId id, const PropertyValue& v) {
  return v.has_var || is_custom_name(names, id);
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

}  // namespace

bool inherited_custom_property_lookup(const Document& doc, std::optional<ElementId> parent, StringId id,
                                      CssTokens& out, bool& invalid) {
  while (parent) {
    const Element& e = document_element(doc, *parent);
    if (!e.is_tag()) return false;
    if (const PropertyValue* v = e.declarations.find(id)) {
      if (v->kind == ValueKind::Tokens) {
        out = v->get<CssTokens>();
        return true;
      }
      if (v->kind == ValueKind::Global) {
        invalid = true;
        return false;
      }
    }
    parent = e.parent;
  }
  return false;
}

void resolve_style_variables(Style& style, StringIdTable& names, const CustomPropertyLookup& parent_lookup,
                             VarDocumentBudget* document_budget, const DocumentContainer* container) {
  std::vector<Pending> pending;
  for (const auto& [id, v] : style.values) {
    if (is_unresolved(names, id, v)) pending.push_back({id, v});
  }
  if (pending.empty()) return;
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return a.value.order < b.value.order; });
  VarBudget budget;
  budget.document = document_budget;
  // The element's own table first, then the ancestors.
  VarResolver resolver = [&](StringId id, CssTokens& out, bool& stop) {
    if (const PropertyValue* v = style.find(id)) {
      if (v->kind == ValueKind::Global) {
        stop = true;
        return false;
      }
      if (v->kind == ValueKind::Tokens) {
        out = v->get<CssTokens>();
        return true;
      }
    }
    return parent_lookup ? parent_lookup(id, out, stop) : false;
  };
  for (Pending& p : pending) {
    if (p.value.kind != ValueKind::Tokens) continue;
    CssTokens tokens = p.value.get<CssTokens>();
    const bool custom = is_custom_name(names, p.id);
    bool ok = false;
    if (!budget.exhausted) {
      budget.failed = false;
      std::set<StringId> visiting;
      ok = css_substitute_var(names, tokens, resolver, visiting, 0, budget) && !budget.failed;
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
      if (!container->accept_declaration(name ? *name : std::string(), tokens)) tokens = unset_tokens();
    }
    // Keep the longhands declared after this one as they are, unless this
    // one is important and they are not.
    std::span<const StringId> longhands = style_shorthand_longhands(p.id);
    std::vector<StringId> ids(longhands.begin(), longhands.end());
    if (ids.empty()) ids.push_back(p.id);
    std::vector<std::pair<StringId, PropertyValue>> kept;
    for (StringId l : ids) {
      const PropertyValue* v = style.find(l);
      if (v && v->order > p.value.order && !(p.value.important && !v->important)) kept.emplace_back(l, *v);
    }
    if (custom) {
      PropertyValue resolved = PropertyValue::tokens(tokens, false, p.value.important);
      style.values[p.id] = std::move(resolved);
    } else {
      css_parse_declaration(style, names, p.id, tokens, "", p.value.important, container);
    }
    for (StringId l : ids) {
      auto it = style.values.find(l);
      if (it != style.values.end()) it->second.order = p.value.order;
    }
    for (auto& [l, v] : kept) style.values[l] = std::move(v);
  }
}

}  // namespace folia
