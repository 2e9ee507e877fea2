/*
 * Walks the displayed part of the document and gathers, per node id, the declared texts of the
 * requested properties. The answer is kept with the request lists and the document revision it was
 * made from, so a repeated request on an unchanged document skips the walk. Such a hit returns the
 * serial of the run that made the answer, which lets a caller recognise it as the same one.
 */
#include "folia/widget/declared_values.h"

#include <algorithm>
#include <limits>

#include "folia/element/html_microsyntaxes.h"
#include "folia/widget/node_index.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

DeclaredValues collect_declared_values(const Document* doc, StringIdTable& table, DeclaredValueCache& cache,
                                       const std::vector<std::string>& names,
                                       const std::vector<std::string>& triggers,
                                       const std::vector<std::int64_t>& node_ids) {
  if (!doc || !doc->root) return {};
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    // The lists are compared in order, so the same names in another order miss the cache.
    if (it->revision == doc->revision && it->names == names && it->triggers == triggers &&
        it->node_ids == node_ids) {
      // Moves the hit to the front and shifts those before it back: A, B, C with a hit on C
      // becomes C, A, B. The iterator then points at another entry, which is why front() is read
      // afterwards.
      std::rotate(cache.entries.begin(), it, it + 1);
      return {cache.entries.front().by_node, cache.entries.front().serial};
    }
  }
  DeclaredByNode by_node;
  std::vector<ElementId> stack{*doc->root};
  while (!stack.empty()) {
    const ElementId id = stack.back();
    stack.pop_back();
    const Element& e = document_element(*doc, id);
    // Skipping before the children are pushed drops the whole subtree, listed nodes included.
    if (e.computed.read().display == Display::kNone) continue;
    // Pushed in reverse so that they are popped in document order; for a repeated node id the
    // later element therefore wins.
    for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.push_back(*c);
    if (!e.is_tag()) continue;
    const auto attr = e.attributes.find(std::string(kNodeIdAttribute));
    if (attr == e.attributes.end()) continue;
    const std::int64_t node = node_id_of_value(attr->second);
    const bool listed = std::find(node_ids.begin(), node_ids.end(), node) != node_ids.end();
    bool selected = listed;
    for (std::size_t t = 0; !selected && t < triggers.size(); ++t) {
      selected = !element_raw_property_text(*doc, table, id, triggers[t]).empty();
    }
    if (!selected) continue;
    std::map<std::string, std::string> values;
    for (const std::string& name : names) {
      if (values.contains(name)) continue;
      std::string text = element_raw_property_text(*doc, table, id, name);
      if (!text.empty()) values.emplace(name, std::move(text));
    }
    // A listed node is answered even with no texts, as an empty map. One selected only by a
    // trigger is left out in that case.
    if (!values.empty() || listed) by_node.insert_or_assign(node, std::move(values));
  }
  if (cache.runs == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("declared-value run counter overflow");
  // Counting starts at 1, which keeps 0 free for the answer without a document.
  const std::uint64_t serial = ++cache.runs;
  cache.entries.insert(cache.entries.begin(),
                       DeclaredValueCacheEntry{names, triggers, node_ids, doc->revision, serial, by_node});
  // The new entry went in at the front, so a fifth one pushes out the least recently used.
  if (cache.entries.size() > kDeclaredCacheEntries) cache.entries.pop_back();
  return {std::move(by_node), serial};
}

}  // namespace folia
