/*
 * Finds which element holds a counter and turns the values in scope into text. The lookups share
 * counter_scope_owner, which reads the counters stored in each element's side data. Both text
 * routines can also change the document: when no counter is found they store one at 0, and later
 * lookups will see it.
 */
#include "folia/element/counters.h"

#include <algorithm>
#include <functional>

#include "folia/document/document.h"
#include "folia/names/text_split.h"
#include "folia/num_cvt/counter_text.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

// Siblings are tried nearest first, so the closest preceding one wins over earlier ones and over
// the parent. Returns nullopt once the root has been tested.
std::optional<ElementId> counter_scope_owner(const Document& doc, ElementId id, StringId name) {
  ElementId e = id;
  while (true) {
    const Element& el = document_element(doc, e);
    if (el.side.read().counters.count(name)) return e;
    if (!el.parent) return std::nullopt;
    ElementId p = *el.parent;
    const ChildList& siblings = document_element(doc, p).children;
    auto at = std::find(siblings.begin(), siblings.end(), e);
    for (auto it = at; it != siblings.begin();) {
      --it;
      if (document_element(doc, *it).side.read().counters.count(name)) return *it;
    }
    // The parent's own counters are tested at the top of the next pass, before its preceding
    // siblings.
    e = p;
  }
}

std::string counter_text(Document& doc, StringIdTable& names, ElementId id, std::string_view name,
                         std::string_view style) {
  StringId c = names.intern(name);
  std::optional<ElementId> owner = counter_scope_owner(doc, id, c);
  if (!owner) {
    doc.counters_used = true;
    // Storing the zero makes this element the owner for its descendants and following siblings.
    document_element(doc, id).side.write().counters[c] = 0;
    return format_counter(style, 0);
  }
  const Element& o = document_element(doc, *owner);
  auto it = o.side.read().counters.find(c);
  if (it == o.side.read().counters.end()) kelvo::fatal("no entry found for key");
  return format_counter(style, it->second);
}

void counters_pieces(Document& doc, StringIdTable& names, ElementId id, const std::vector<std::string>& args,
                     const std::function<bool(std::string_view)>& piece) {
  if (args.size() < 2) return;
  StringId c = names.intern(args[0]);
  std::string separator = html_trim_chars(args[1], kHtmlQuotes);
  std::vector<std::int32_t> values;
  // Each counter in scope, innermost first: the one the scope search finds,
  // then the one in scope at its owner's parent, and so on outwards (a
  // preceding sibling's counter is in scope for the sibling's followers).
  for (std::optional<ElementId> e = id; e;) {
    std::optional<ElementId> owner = counter_scope_owner(doc, *e, c);
    if (!owner) break;
    const Element& o = document_element(doc, *owner);
    values.push_back(o.side.read().counters.at(c));
    // Continuing from the owner's parent skips siblings before the owner, so one sibling list adds
    // at most one value. Each round climbs at least one level, which ends the loop.
    e = o.parent;
  }
  const std::string_view style = args.size() > 2 ? std::string_view(args[2]) : std::string_view("decimal");
  if (values.empty()) {
    doc.counters_used = true;
    document_element(doc, id).side.write().counters[c] = 0;
    piece(format_counter(style, 0));
    return;
  }
  // Values were gathered innermost first, so they are walked backwards: 3 then 1 with separator
  // "." hands out the text of 1, ".", then the text of 3.
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (it != values.rbegin() && !piece(separator)) return;
    if (!piece(format_counter(style, *it))) return;
  }
}

std::string counters_text(Document& doc, StringIdTable& names, ElementId id, const std::vector<std::string>& args) {
  std::string out;
  // Answering true each time keeps the pieces coming to the end.
  counters_pieces(doc, names, id, args, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

// A text that trims to nothing keeps its place, so results line up with the inputs by index.
std::vector<std::string> html_trim_each(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(html_trim_chars(t, kHtmlWhitespace));
  return out;
}

}  // namespace folia
