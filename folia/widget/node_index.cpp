/*
 * Finds the elements that carry a widget node id and hands them to a callback or files them in a
 * map, and separately scans raw text for viewport units. The id walk runs a parsed attribute
 * selector over the tree, then reads each match's attribute as an integer. The unit scan needs no
 * document: it jumps between the letters v and V and tests the bytes around each.
 */
#include "folia/widget/node_index.h"

#include <algorithm>
#include <vector>

#include "folia/widget/node_ids.h"
#include "folia/widget/queries.h"

namespace folia {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool number_end(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Whether a viewport unit starts with the 'v' at `v`.
bool unit_at(std::string_view t, std::size_t v) {
  // For "100dvh" the 'v' is at 4; the 'd' moves this back to 3, and the '0' before it satisfies
  // the number test.
  std::size_t before = v;  // the byte before the unit, or before its prefix
  if (before == 0) return false;
  const char p = lower(t[before - 1]);
  if (p == 'd' || p == 'l' || p == 's') {
    if (before < 2) return false;
    --before;
  }
  if (!number_end(t[before - 1])) return false;
  std::size_t end = 0;
  const std::string_view rest = t.substr(v);
  auto starts = [&](std::string_view unit) {
    if (rest.size() < unit.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i) {
      if (lower(rest[i]) != unit[i]) return false;
    }
    end = v + unit.size();
    return true;
  };
  for (std::string_view unit : {"vmin", "vmax", "vh", "vw"}) {
    // The byte after the unit decides: "10vh;" passes, while "10vhx" fails because a letter
    // follows.
    if (starts(unit) && (end >= t.size() || !is_letter(t[end]))) return true;
  }
  return false;
}

}  // namespace

bool text_uses_viewport_units(std::string_view t) {
  if (t.size() < 3) return false;
  // The search below starts at index 2, so a unit right after a single leading digit, as in "5vh",
  // is tested here.
  if (lower(t[1]) == 'v' && number_end(t[0]) && unit_at(t, 1)) return true;
  // The next 'v' and the next 'V', each found once: most of a long text holds neither.
  std::size_t lower_v = t.find('v', 2), upper_v = t.find('V', 2);
  for (std::size_t v = 2; v + 1 < t.size(); ++v) {
    // A position is searched again only once the scan has passed it. A letter that is absent stays
    // at npos, which is never below v, so it is not searched for twice.
    if (lower_v < v) lower_v = t.find('v', v);
    if (upper_v < v) upper_v = t.find('V', v);
    v = std::min(lower_v, upper_v);
    if (v == std::string_view::npos || v + 1 >= t.size()) break;
    if (unit_at(t, v)) return true;
  }
  return false;
}

std::int64_t node_id_of_value(std::string_view value) {
  // A value without leading digits, such as "abc", gives 0, the same as "0".
  if (const std::size_t nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
  return document_atoi(value);
}

void for_each_node_id(const Document& doc, const DocumentContainerHandle& handle,
                      const std::function<void(std::int64_t, ElementId)>& sink) {
  if (!doc.root) return;
  const std::shared_ptr<CssSelector> selector = parse_query_selector(handle.names, doc, kNodeIdSelector);
  if (!selector) return;
  // All matches are collected before the first sink call, so the sink never runs in the middle of
  // the tree walk.
  std::vector<ElementId> matches;
  query_selector_all(query_match_context(doc, handle), *doc.root, *selector, matches);
  for (ElementId id : matches) {
    const Element& e = document_element(doc, id);
    const auto it = e.attributes.find(std::string(kNodeIdAttribute));
    if (it == e.attributes.end()) continue;
    sink(node_id_of_value(it->second), id);
  }
}

void index_node_ids(const Document& doc, const DocumentContainerHandle& handle,
                    std::map<std::int64_t, ElementId>& node_map) {
  // Clearing first means a document without a root leaves an empty map, not the ids of an earlier
  // walk.
  node_map.clear();
  for_each_node_id(doc, handle, [&](std::int64_t node, ElementId id) { node_map.insert_or_assign(node, id); });
}

}  // namespace folia
