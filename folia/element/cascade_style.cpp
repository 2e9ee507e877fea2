#include "folia/element/cascade_style.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "folia/element/id_dependence.h"
#include "folia/element/style_pass.h"
#include "folia/render_item/invalidation.h"
#include "folia/style/declarations.h"
#include "folia/style/variables.h"

namespace folia {

namespace {

bool declares_var(const Style& style) {
  for (const auto& [id, value] : style.values) {
    if (value.has_var) return true;
  }
  return false;
}

// Whether a value reads the element's attributes (attr()), which the
// sharing key does not cover.
bool declares_attr(const Style& style) {
  for (const auto& [id, value] : style.values) {
    if (value.has_var && value.kind == ValueKind::Tokens && css_tokens_have_attr(value.get<CssTokens>())) return true;
  }
  return false;
}

// The same declared values: the same payloads in the same cascade order.
bool same_declarations(const Style& a, const Style& b) {
  if (a.log || b.log || a.counter != b.counter || a.no_raw_copies != b.no_raw_copies ||
      a.values.size() != b.values.size()) {
    return false;
  }
  return std::equal(a.values.begin(), a.values.end(), b.values.begin(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.same_value(y.second);
  });
}

// Token lists alike in every field a substitution copies.
bool same_tokens(const CssTokens& a, const CssTokens& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const CssToken& x = a[i];
    const CssToken& y = b[i];
    if (x.kind != y.kind || x.value != y.value || x.number_type != y.number_type || x.hash_is_id != y.hash_is_id ||
        x.name != y.name || x.raw.view() != y.raw.view() || !same_tokens(x.children, y.children)) {
      return false;
    }
  }
  return true;
}

// A custom property read alike: the same outcome and, for a value, the same
// payload or equal tokens (a substitution copies the tokens, so equal ones
// give the same result; an ancestor styled by itself holds its own copy).
bool same_read(const VarMemoRead& a, const VarMemoRead& b) {
  if (a.outcome != b.outcome) return false;
  if (a.value == b.value) return true;
  if (!a.value || !b.value) return false;
  const CssTokens* x = std::get_if<CssTokens>(a.value.get());
  const CssTokens* y = std::get_if<CssTokens>(b.value.get());
  return x && y && same_tokens(*x, *y);
}

// Whether the element's substitution would do what the record's did: its
// values are the same before substitution, every custom property read
// gives the same from the ancestors, the filter is the same container's and
// the restyle's budget still holds the charge (so that it runs out where
// the plain pass's would).
bool var_hit_ok(const Document& doc, const DocumentContainerHandle& handle, const Element& e,
                const SharedVarResolution& vars) {
  if (vars.container != &handle.container || doc.var_budget.remaining < vars.charged) return false;
  if (!same_declarations(e.declarations, vars.declared)) return false;
  for (const VarMemoRead& r : vars.inherited) {
    if (!same_read(inherited_custom_property_read(doc, e.parent, r.id), r)) return false;
  }
  return true;
}

bool may_share(Document& doc, DocumentContainerHandle& handle, const Element& e) {
  // An anonymous element's declarations come from its style text, which
  // the sharing key does not cover.
  if (!handle.share_styles || e.counted || e.is_anonymous || !e.pseudo_classes.empty()) return false;
  // A ::before or ::after box takes its declarations from the rules its
  // element matched for it, which its own (empty) matched list does not
  // show: two such boxes of one element would otherwise share a style.
  if (e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter) return false;
  if (e.attributes.count("style") != 0) return false;
  // A var() value's substitution reads the ancestors: the hit checks what it
  // read (see var_hit_ok).
  if ((!handle.share_var_styles || !e.is_tag()) && declares_var(e.declarations)) return false;
  if (declares_attr(e.declarations)) return false;
  bool ids_matter = false;
  bool ids_known = false;
  auto rules_use_ids = [&] {
    if (!ids_known) {
      ids_matter = document_rules_use_ids(doc, handle.names, handle.scan_rules_for_ids);
      ids_known = true;
    }
    return ids_matter;
  };
  if (e.id_name != names::kEmptyName && rules_use_ids()) return false;
  for (const auto& [name, value] : e.attributes) {
    if (name == "class" || name.starts_with("data-")) continue;
    if (name == "id" && !rules_use_ids()) continue;
    return false;
  }
  return true;
}

}  // namespace

void style_cache_key_into(const Document& doc, ElementId id, std::string& key) {
  const Element& e = document_element(doc, id);
  // At most twelve bytes a rule; cut to the written length at the end.
  key.resize(8 + 12 * e.matched_rules.size());
  char* const start = key.data();
  char* out = start;
  const std::uint64_t parent_serial = e.parent ? document_element(doc, *e.parent).computed.read().style_serial : 0u;
  std::memcpy(out, &parent_serial, sizeof parent_serial);
  out += sizeof parent_serial;
  for (const MatchedRule& m : e.matched_rules) {
    const std::uint32_t origin = m.rule ? m.rule->origin : 0;
    const std::uint32_t order = m.rule ? m.rule->order : 0;
    const std::uint32_t applied = m.applied ? 1 : 0;
    if (origin < 8 && order < (1u << 27)) {
      const std::uint32_t word = origin << 28 | order << 1 | applied;
      std::memcpy(out, &word, sizeof word);
      out += sizeof word;
    } else {
      const std::uint32_t mark = 0x80000000u | applied;
      const std::uint64_t full = static_cast<std::uint64_t>(origin) << 32 | order;
      std::memcpy(out, &mark, sizeof mark);
      std::memcpy(out + sizeof mark, &full, sizeof full);
      out += sizeof mark + sizeof full;
    }
  }
  key.resize(static_cast<std::size_t>(out - start));
}

std::string style_cache_key(const Document& doc, ElementId id) {
  std::string key;
  style_cache_key_into(doc, id, key);
  return key;
}

const StyleShareEntry* style_cache_lookup(const StyleShareCache& cache, std::string_view key) {
  auto it = cache.find(key);
  return it == cache.end() ? nullptr : &it->second;
}

bool document_rules_use_ids(Document& doc, StringIdTable& names, bool scan) {
  if (doc.rules_use_ids == 0 || doc.rules_use_ids == 1) return doc.rules_use_ids == 1;
  if (!scan) {
    doc.rules_use_ids = 1;
    return true;
  }
  return document_rules_use_ids(doc, static_cast<const StringIdTable&>(names));
}

void element_cascade_style(Document& doc, DocumentContainerHandle& handle, ElementId id) {
  ++doc.style_computations;
  // A restyled element's boxes (and the boxes around them) are laid out again.
  element_mark_for_layout(doc, handle.release_option != 0, id);

  std::optional<std::string> key;
  bool has_var = false;
  if (may_share(doc, handle, document_element(doc, id))) {
    has_var = declares_var(document_element(doc, id).declarations);
    // Written into the document's buffer, copied only when it is stored.
    style_cache_key_into(doc, id, doc.style_key_scratch);
    if (const StyleShareEntry* hit = style_cache_lookup(doc.style_cache, doc.style_key_scratch)) {
      Element& e = document_element(doc, id);
      // An element with var() values takes the record of one that resolved
      // the same way, with the declarations it resolved to; neither kind
      // takes the other's.
      const bool fits = hit->vars ? has_var && var_hit_ok(doc, handle, e, *hit->vars) : !has_var;
      if (fits) {
        if (hit->vars) {
          e.declarations = hit->vars->resolved;
          doc.var_budget.remaining -= hit->vars->charged;
        }
        e.computed.set(hit->style, doc.style_writes);
        ++doc.share_hits;
        return;
      }
    }
    key = doc.style_key_scratch;
  }
  std::shared_ptr<SharedVarResolution> vars;

  Element& e = document_element(doc, id);
  if (e.is_tag()) {
    if (auto it = e.attributes.find("style"); it != e.attributes.end()) {
      if (!e.base_style_saved) {
        e.side.write().base_style = e.declarations;
        e.base_style_saved = true;
      }
      DeclarationCache* cache = handle.declaration_cache;
      if (!cache) {
        if (!doc.declaration_cache) doc.declaration_cache = std::make_shared<DeclarationCache>();
        cache = doc.declaration_cache.get();
      }
      style_add_declarations(e.declarations, handle.names, *cache, it->second, &handle.container);
    }
    Style declared = std::move(e.declarations);
    e.declarations = Style{};
    if (key && has_var) {
      vars = std::make_shared<SharedVarResolution>();
      vars->declared = declared;
      vars->container = &handle.container;
      const std::uint64_t before = doc.var_budget.remaining;
      VarResolutionRecord record;
      resolve_element_variables(doc, handle, id, declared, &record);
      vars->charged = before - doc.var_budget.remaining;
      if (record.exhausted) {
        // Where a budget ran out depends on the restyle: kept from no one.
        key.reset();
      } else {
        std::sort(record.reads.begin(), record.reads.end());
        record.reads.erase(std::unique(record.reads.begin(), record.reads.end()), record.reads.end());
        const std::optional<ElementId> parent = document_element(doc, id).parent;
        for (const StringId read : record.reads) {
          vars->inherited.push_back(inherited_custom_property_read(doc, parent, read));
        }
        vars->resolved = declared;
      }
    } else {
      resolve_element_variables(doc, handle, id, declared);
    }
    document_element(doc, id).declarations = std::move(declared);
  }

  // The pass writes every field from the initial values, so the previous
  // record is not needed; the new one is computed in its own block.
  ComputedStyleRef result;
  ComputedStyle& fresh = result.write();
  StyleContext context{doc, handle, id, nullptr, {}, std::nullopt, nullptr, {}};
  compute_element_style(fresh, context);
  if (doc.style_serial == std::numeric_limits<std::uint64_t>::max()) std::abort();
  fresh.style_serial = ++doc.style_serial;
  if (key) {
    // Keys start with the parent's serial, so entries of earlier styles never
    // hit again: the cache is emptied once it holds a style per element.
    if (doc.style_cache.size() >= doc.elements.size()) doc.style_cache.clear();
    doc.style_cache.insert_or_assign(std::move(*key), StyleShareEntry{result, std::move(vars)});
  }
  document_element(doc, id).computed.set(std::move(result), doc.style_writes);
}

}  // namespace folia
