#include "folia/document/template_index.h"

#include <algorithm>
#include <ostream>

#include "folia/tansy/queries.h"

namespace folia {

namespace {

bool selector_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
         c == '_';
}

// The stored name of the attribute whose quoted value begins just before
// `start`.
std::string attribute_at(const tansy::HtmlParseOutput& tree, tansy::NodeIndex node, std::uint64_t start) {
  if (node >= tree.nodes.size()) return {};
  const tansy::HtmlNode& n = tree.nodes[node];
  if (n.type != tansy::kNodeElement && n.type != tansy::kNodeTemplate) return {};
  for (const tansy::HtmlAttribute& a : tansy::node_element(n).attributes) {
    if (a.source_value.present && a.source_value.start + 1 == start) return std::string(a.name);
  }
  return {};
}

// The node map with the place after the entry last found. The scan asks for
// nodes mostly in the map's order, a text node at times just before or after
// the element next to it (a text is numbered when the next tag ends it): the
// entries near that place are tried before a search.
struct NodeElementCursor {
  const NodeElementMap* map = nullptr;
  mutable std::size_t next = 0;
};

std::optional<std::span<const std::uint32_t>> cursor_lookup(const void* state, tansy::NodeIndex node) {
  const NodeElementCursor& cursor = *static_cast<const NodeElementCursor*>(state);
  const NodeElementMap& map = *cursor.map;
  const auto at = [&](std::size_t i) { return map.begin() + static_cast<std::ptrdiff_t>(i); };
  const std::size_t next = std::min(cursor.next, map.size());
  auto it = map.end();
  for (std::size_t i = next >= 2 ? next - 2 : 0, last = std::min(next + 3, map.size()); i < last; ++i) {
    if (at(i)->first == node) {
      it = at(i);
      break;
    }
  }
  if (it == map.end()) {
    // Between the entry last found and the next one: not in the map.
    if ((next == map.size() || at(next)->first > node) && (next == 0 || at(next - 1)->first < node)) {
      return std::nullopt;
    }
    it = map.find(node);
    if (it == map.end()) return std::nullopt;
  }
  cursor.next = static_cast<std::size_t>(it - map.begin()) + 1;
  return std::span<const std::uint32_t>(it->second.begin(), it->second.end());
}

// The shortest hole text kept as a view of the source.
constexpr std::size_t kViewedHoleLength = 64;

TemplateHole hole_from_record(const Document& doc, const tansy::HtmlParseOutput& tree, tansy::TemplateHole& record) {
  TemplateHole h;
  if (record.has_node) h.node = record.node;
  h.recorded_name = std::move(record.attribute_name);
  h.is_text = record.quote == 0;
  if (!h.is_text && record.has_node) h.attribute = attribute_at(tree, record.node, record.start);
  // The value as written: patches and markup updates compare source bytes.
  // A long one stays in doc.html (a text too long for a string's inline
  // room, so that its bytes keep their place when the document moves).
  const std::string_view source = std::string_view(doc.html).substr(record.start, record.end - record.start);
  h.text = source.size() >= kViewedHoleLength ? HoleText::of_source(source) : HoleText(std::string(source));
  if (h.is_text) h.element_ids = std::move(record.holes);
  h.kind = record.kind;
  h.element = record.hole;
  h.is_src = record.kind == 1;
  h.is_class = record.is_class;
  h.quote = record.quote;
  h.start = record.start;
  h.end = record.end;
  return h;
}

}  // namespace

std::set<std::string> template_selector_names(std::string_view html) {
  std::set<std::string> out;
  for (std::size_t i = html.find('['); i != std::string_view::npos; i = html.find('[', i)) {
    std::size_t end = ++i;
    while (end < html.size() && selector_name_byte(html[end])) ++end;
    if (end > i) out.emplace(html.substr(i, end - i));
    i = end;
  }
  return out;
}

void document_drop_template_index(Document& doc) {
  doc.template_ready = false;
  doc.template_literals.clear();
  doc.template_holes.clear();
  doc.holes_by_node.clear();
  doc.holes_by_element.clear();
  doc.holes_by_element_ready = false;
  doc.diverged_elements.clear();
  doc.holes_sharing_start = 0;
  doc.patch_pending_texts.clear();
  doc.patch_pending_styles.clear();
}

void document_build_template_index(Document& doc) {
  document_drop_template_index(doc);
  if (!doc.parse_tree) return;
  const tansy::HtmlParseOutput& tree = *doc.parse_tree;

  const std::set<std::string> selector_names = template_selector_names(doc.html);
  std::vector<tansy::TemplateHole> records;
  tansy::TemplateScan scan;
  scan.text = doc.html.data();
  scan.length = doc.html.size();
  scan.parse = &tree;
  const NodeElementCursor cursor{&doc.node_elements};
  scan.hole_map = &cursor;
  scan.hole_lookup = &cursor_lookup;
  scan.excluded = &selector_names;
  scan.out = &records;
  scan.with_values = false;  // the index reads the source bytes
  scan.with_source = false;  // ... from doc.html itself
  tansy::template_hole_scan(scan, tree.document, false);
  if (!scan.ok) return;

  // The scan lists holes in document order but for a few: sorting an
  // ordered list would only move every record through a buffer.
  const auto by_start = [](const tansy::TemplateHole& a, const tansy::TemplateHole& b) { return a.start < b.start; };
  if (!std::is_sorted(records.begin(), records.end(), by_start)) std::stable_sort(records.begin(), records.end(), by_start);
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].start == records[i - 1].start) ++doc.holes_sharing_start;
  }
  std::uint64_t p = 0;
  doc.template_literals.reserve(records.size() + 1);
  doc.template_holes.reserve(records.size());
  for (tansy::TemplateHole& record : records) {
    if (record.start < p) return;  // overlapping holes: no usable template
    doc.template_literals.push_back({p, record.start - p});
    p = record.end;
    doc.template_holes.push_back(hole_from_record(doc, tree, record));
  }
  doc.template_literals.push_back({p, doc.html.size() - p});
  for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
    if (doc.template_holes[i].node) doc.holes_by_node[*doc.template_holes[i].node].push_back(i);
  }
  doc.template_ready = true;
}

std::ostream& operator<<(std::ostream& out, const HoleText& t) { return out << t.view(); }

}  // namespace folia
