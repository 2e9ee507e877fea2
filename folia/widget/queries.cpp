/*
 * Answers selector and property questions about a document outside the cascade. A selector text is
 * parsed once, then matched against each tag element of a subtree using a context that says
 * whether matching steps are counted. The property query uses no selector: it goes from a node id
 * to an element, climbs until it finds a declared token list, and turns the tokens back into text.
 */
#include "folia/widget/queries.h"

#include "folia/css/component.h"
#include "folia/css/declaration.h"
#include "folia/widget/snapshot.h"

namespace folia {

MatchContext query_match_context(const Document& doc, const DocumentContainerHandle& handle) {
  // The counter is scratch state of the running operation, shared by its
  // matches even when the caller only reads the document.
  std::uint64_t* steps = (doc.patch_depth > 0 || doc.budgeted_depth > 0)
                             ? const_cast<std::uint64_t*>(&doc.match_steps)
                             : nullptr;
  return MatchContext{doc, handle.names, steps, handle.short_circuit_combinators, handle.uncharged_sibling_scans};
}

void query_selector_all(const MatchContext& ctx, ElementId start, const CssSelector& selector,
                        std::vector<ElementId>& out) {
  const Element& e = document_element(ctx.document, start);
  if (!e.is_tag()) return;
  // Any nonzero result counts, so an element matched only for its before or after part is listed
  // too. Results are appended; earlier contents of `out` stay.
  if (selector_chain_matches(ctx, start, selector) != 0) out.push_back(start);
  for (ElementId child : e.children) query_selector_all(ctx, child, selector, out);
}

std::uint32_t selector_chain_matches(const MatchContext& ctx, ElementId id, const CssSelector& selector) {
  return element_match_selector(ctx, id, selector, true);
}

// For "div .a", an element of class a outside any div matches here, while selector_chain_matches
// answers 0.
std::uint32_t selector_compound_matches(const MatchContext& ctx, ElementId id, const CssSelector& selector) {
  return element_match_compound(ctx, id, selector, true);
}

std::shared_ptr<CssSelector> parse_query_selector(StringIdTable& names, const Document& doc, std::string_view text) {
  // The counters are local and dropped after the parse. Only quirks value 1 selects mode 1; every
  // other value parses as 0.
  SelectorCounters counters;
  return complex_selector_parse(names, css_parse_component_values(text, parse_mode::kNested), doc.quirks == 1 ? 1 : 0,
                                counters);
}

namespace {

// The property's own token list wins over its raw copy, and a value of another kind is passed
// over. The pointer leads into the element's declarations, so it holds only while they stay
// unchanged.
const CssTokens* declared_tokens(const Element& e, StringId id, const RawPropertyTable& raw) {
  if (const PropertyValue* v = e.declarations.find(id); v && v->kind == ValueKind::Tokens) return &v->get<CssTokens>();
  const auto r = raw.raw_of.find(id);
  if (r == raw.raw_of.end()) return nullptr;
  if (const PropertyValue* v = e.declarations.find(r->second); v && v->kind == ValueKind::Tokens) {
    return &v->get<CssTokens>();
  }
  return nullptr;
}

}  // namespace

std::string node_property_text(const Document* doc, StringIdTable& names,
                               const std::map<std::int64_t, ElementId>& node_map, std::int64_t node,
                               std::string_view property) {
  if (!doc) return {};
  const auto it = node_map.find(node);
  if (it == node_map.end() || !document_element(*doc, it->second).is_tag()) return {};
  const std::optional<StringId> id = names.find(property);
  if (!id) return {};
  const RawPropertyTable& raw = css_raw_property_table(names);
  const CssTokens* tokens = nullptr;
  // The climb does not ask whether the property inherits. An empty token list also ends it,
  // because the pointer is then not null, and gives an empty text.
  for (std::optional<ElementId> at = it->second; at && !tokens; at = document_element(*doc, *at).parent) {
    const Element& e = document_element(*doc, *at);
    if (e.is_tag()) tokens = declared_tokens(e, *id, raw);
  }
  if (!tokens) return {};
  std::string out;
  std::int32_t previous = 0;
  for (const CssToken& t : *tokens) {
    // Only two neighbours with negative kinds get a space. Kinds negative, positive, negative are
    // joined without one, and the starting 0 prevents a leading space.
    if (previous < 0 && t.kind < 0) out += ' ';
    out += css_token_to_text(t);
    previous = t.kind;
  }
  return std::string(css_trim(out));
}

}  // namespace folia
