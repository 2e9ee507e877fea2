/*
 * Answers questions about a finished parse tree by walking its flat node array, and cuts names and
 * values from the source text through recorded spans. Each function takes the array with its
 * count, or a scan that points to the parse, and an index outside the array is fatal. Tree walks
 * keep an explicit stack instead of recursing, so depth costs heap and not call stack. The
 * template scan appends to the caller's list and reports trouble through a flag, so its result is
 * the list and the flag together.
 */
#include "folia/tansy/queries.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "folia/tansy/tags.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia::tansy {
namespace {

const HtmlNode& at(const HtmlNode* nodes, std::size_t count, NodeIndex i) {
  if (i >= count) kelvo::fatal("node index " + std::to_string(i) + " out of bounds (" + std::to_string(count) + " nodes)");
  return nodes[i];
}

// Folds ASCII letters only; bytes outside A to Z must match exactly.
bool eq_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Template nodes carry element data too, so both types pass. Callers test this before reading
// attributes or children.
bool is_el(const HtmlNode& n) { return n.type == kNodeElement || n.type == kNodeTemplate; }

bool is_text_kind(std::uint32_t t) { return t == kNodeText || t == kNodeCdata || t == kNodeComment || t == kNodeWhitespace; }

}  // namespace

// The result is a view, for unknown tags into `text`, which must outlive it. A span that is absent
// or does not fit the text gives an empty name.
std::string_view tag_name_text(const HtmlNode* nodes, std::size_t count, NodeIndex node, const char* text,
                               std::size_t length) {
  const ElementData& e = node_element(at(nodes, count, node));
  if (e.tag > kTagNone) kelvo::fatal("tag number " + std::to_string(e.tag) + " out of bounds");
  if (e.tag < kTagUnknown) return tag_name(e.tag);
  // The start is tested first so that the subtraction cannot wrap: with 10 bytes of text, start 8
  // and length 5, 5 exceeds the 2 bytes left and the name is empty.
  if (!e.source_tag.present || e.source_tag.start > length || e.source_tag.length > length - e.source_tag.start)
    return {};
  std::string_view s(text + e.source_tag.start, e.source_tag.length);
  if (s.size() > 1 && s.front() == '<' && s.back() == '>') {
    // An end tag has two characters before its name: "</Foo-Bar x>" loses "</" and is cut at the
    // space, giving "Foo-Bar" with its case kept. A span without angle brackets is returned whole.
    s.remove_prefix(s[1] == '/' ? 2 : 1);
    std::size_t n = 0;
    while (n < s.size() && s[n] != '\t' && s[n] != '\n' && s[n] != '\f' && s[n] != ' ' && s[n] != '\r' && s[n] != '/' &&
           s[n] != '>')
      ++n;
    return s.substr(0, n);
  }
  return s;
}

std::string_view element_source_id(const HtmlNode* nodes, std::size_t count, NodeIndex node) {
  const HtmlNode& n = at(nodes, count, node);
  if (!is_el(n)) return {};
  const auto& attrs = node_element(n).attributes;
  // A shortcut for the attribute standing first in its usual spelling; the loop below would find
  // the same one. Among several matches the first wins.
  if (!attrs.empty() && until_nul(attrs[0].name) == "data-fo-id") return until_nul(attrs[0].value);
  for (const auto& a : attrs)
    if (eq_ci(until_nul(a.name), "data-fo-id")) return until_nul(a.value);
  return {};
}

bool same_element(const HtmlNode* na, std::size_t ca, const char* ta, std::size_t la, NodeIndex a, const HtmlNode* nb,
                  std::size_t cb, const char* tb, std::size_t lb, NodeIndex b) {
  const HtmlNode& x = at(na, ca, a);
  const HtmlNode& y = at(nb, cb, b);
  if (x.type != y.type || !is_el(x)) return false;
  const ElementData& ex = node_element(x);
  const ElementData& ey = node_element(y);
  if (ex.tag != ey.tag || ex.ns != ey.ns) return false;
  // Unknown tags share one number, so only the written name tells them apart, and case counts:
  // "<Foo>" and "<foo>" differ.
  if (ex.tag == kTagUnknown) return tag_name_text(na, ca, a, ta, la) == tag_name_text(nb, cb, b, tb, lb);
  return true;
}

// Walks both trees in step, stopping at the first difference. Attributes are compared by position,
// so the same attributes in another order make the trees unequal. Strings count only up to their
// first NUL.
bool subtree_equal(const HtmlNode* na, std::size_t ca, const char* ta, std::size_t la, NodeIndex a, const HtmlNode* nb,
                   std::size_t cb, const char* tb, std::size_t lb, NodeIndex b) {
  std::vector<std::pair<NodeIndex, NodeIndex>> stack{{a, b}};
  while (!stack.empty()) {
    auto [i, j] = stack.back();
    stack.pop_back();
    const HtmlNode& x = at(na, ca, i);
    const HtmlNode& y = at(nb, cb, j);
    if (x.type != y.type) return false;
    if (is_el(x)) {
      if (!same_element(na, ca, ta, la, i, nb, cb, tb, lb, j)) return false;
      const auto& ax = node_element(x).attributes;
      const auto& ay = node_element(y).attributes;
      if (ax.size() != ay.size()) return false;
      for (std::size_t k = 0; k < ax.size(); ++k)
        if (until_nul(ax[k].name) != until_nul(ay[k].name) || until_nul(ax[k].value) != until_nul(ay[k].value)) return false;
    } else if (is_text_kind(x.type)) {
      if (until_nul(node_text(x).text) != until_nul(node_text(y).text)) return false;
      continue;
    }
    if (x.type == kNodeDocument || is_el(x)) {
      const auto& kx = node_children(x);
      const auto& ky = node_children(y);
      // Equal counts are required before pairing, since the loop indexes both lists with one
      // counter. Pushing from the back makes the first children come off the stack first.
      if (kx.size() != ky.size()) return false;
      for (std::size_t k = kx.size(); k-- > 0;) stack.emplace_back(kx[k], ky[k]);
    }
  }
  return true;
}

// The start node itself counts. Only presence matters, so the order of the walk is free.
bool subtree_has_listed_tag(const HtmlNode* nodes, std::size_t count, NodeIndex node) {
  static constexpr TagSet kListed{T_html,   T_head,   T_title,    T_base,     T_link,   T_meta,  T_style,
                                  T_script, T_body,   T_select,   T_datalist, T_optgroup, T_option, T_frameset};
  std::vector<NodeIndex> stack{node};
  while (!stack.empty()) {
    NodeIndex i = stack.back();
    stack.pop_back();
    const HtmlNode& n = at(nodes, count, i);
    if (is_el(n)) {
      // Only the tag number is passed, so an SVG title gets the same answer as an HTML one.
      if (kListed.has_token(node_element(n).tag)) return true;
    }
    if (n.type == kNodeDocument || is_el(n))
      for (NodeIndex c : node_children(n)) stack.push_back(c);
  }
  return false;
}

// `map` must point to a HoleMap. A missing node gives nullopt and a node with an empty list gives
// an empty span; the template scan treats the two differently for elements. The span views the
// map's own vector.
std::optional<std::span<const std::uint32_t>> hole_map_lookup(const void* map, NodeIndex node) {
  const HoleMap& holes = *static_cast<const HoleMap*>(map);
  auto it = holes.find(node);
  if (it == holes.end()) return std::nullopt;
  return std::span<const std::uint32_t>(it->second);
}

// `scan.parse` must be set, and `scan.out` as soon as a place is found. `scan.ok` is only ever
// cleared here, so it must be true on entry; places collected before or after a failure stay in
// the list.
void template_hole_scan(TemplateScan& scan, NodeIndex start, bool start_raw) {
  static constexpr std::string_view kSvgHoles[] = {
      "points", "d", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "dx", "dy", "transform",
      "fill", "stroke", "stroke-width", "stroke-dasharray", "stroke-dashoffset", "opacity", "fill-opacity",
      "stroke-opacity", "offset", "stop-color", "stop-opacity", "text-anchor", "width", "height", "display",
      "visibility"};
  const HtmlNode* nodes = scan.parse->nodes.data();
  const std::size_t count = scan.parse->nodes.size();
  // An explicit stack: a parse tree can be far deeper than the open-element
  // limit, since one token may reconstruct many formatting elements.
  std::vector<std::pair<NodeIndex, bool>> stack{{start, start_raw}};
  // Pushed in reverse, so nodes are visited in tree order and the places are appended in that
  // order.
  auto push_children = [&](const HtmlNode& n, bool raw) {
    const auto& kids = node_children(n);
    for (std::size_t k = kids.size(); k-- > 0;) stack.emplace_back(kids[k], raw);
  };
  while (!stack.empty()) {
    auto [i, raw] = stack.back();
    stack.pop_back();
    const HtmlNode& n = at(nodes, count, i);
    if (n.type == kNodeDocument) {
      push_children(n, false);
      continue;
    }
    if (is_el(n)) {
      if (!scan.hole_map) continue;
      const std::optional<std::span<const std::uint32_t>> entry = scan.hole_lookup(scan.hole_map, i);
      // An element without an entry is skipped with its whole subtree; one with an empty entry
      // still has its children visited.
      if (!entry) continue;
      const ElementData& e = node_element(n);
      bool stop = false;
      for (const auto& a : e.attributes) {
        std::string_view name = until_nul(a.name);
        std::uint32_t kind = 0;
        bool cls = false, candidate = false;
        std::string recorded;
        if (name == "src" && e.ns == kNsHtml && (e.tag == T_img || e.tag == T_canvas)) {
          candidate = true;
          kind = 1;
        } else if (e.ns == kNsSvg && e.tag != T_svg &&
                   std::find(std::begin(kSvgHoles), std::end(kSvgHoles), name) != std::end(kSvgHoles) &&
                   !(scan.excluded && scan.excluded->count(std::string(name)))) {
          candidate = true;
          recorded = std::string(name);
        } else if (name == "class" && e.ns == kNsHtml) {
          candidate = true;
          cls = true;
        } else if (name == "style") {
          candidate = true;
        }
        if (!candidate) continue;
        const SourceSpan& v = a.source_value;
        // The span must include its quotes, hence at least 2 bytes, and lie within the text before
        // its first byte is read. Exactly one made element is required, so that the place has a
        // single target.
        bool qualifies = v.present && v.length >= 2 && v.start <= scan.length && v.length <= scan.length - v.start &&
                         (scan.text[v.start] == '"' || scan.text[v.start] == '\'') && entry->size() == 1;
        // A class that cannot be patched is merely passed over. Any other candidate clears `ok`
        // and drops the element's remaining attributes and its children, while the rest of the
        // tree is still scanned.
        if (!qualifies) {
          if (cls) continue;
          scan.ok = false;
          stop = true;
          break;
        }
        TemplateHole& h = scan.out->emplace_back();
        // Leaves out the quotes: a value span at 10 of length 5, such as "abc" in quotes, gives
        // the range 11 to 14, end exclusive.
        h.start = v.start + 1;
        h.end = v.start + v.length - 1;
        h.has_node = true;
        h.node = i;
        h.attribute_name = std::move(recorded);
        if (scan.with_values) h.value = a.value;
        if (scan.with_source) h.source.assign(scan.text + h.start, h.end - h.start);
        h.hole = (*entry)[0];
        h.kind = kind;
        h.is_class = cls;
        h.quote = scan.text[v.start];
      }
      if (stop) continue;
      // Worked out afresh for each element, so it affects only text that is a direct child, not
      // text deeper down.
      bool child_raw = false;
      if (e.ns == kNsHtml && (e.tag == T_title || e.tag == T_style || e.tag == T_script || e.tag == T_noscript)) {
        child_raw = true;
      } else if (e.ns == kNsHtml && e.tag == T_textarea && e.source_tag.present) {
        // HTML parsing drops a newline right after the textarea start tag, so the text node would
        // not match the source from that point; such text is left out.
        std::uint64_t after = e.source_tag.start + e.source_tag.length;
        if (after < scan.length && (scan.text[after] == '\n' || scan.text[after] == '\r')) child_raw = true;
      }
      push_children(n, child_raw);
      continue;
    }
    if (n.type == kNodeText) {
      if (raw) continue;
      const TextData& d = node_text(n);
      if (!scan.hole_map) continue;
      const std::optional<std::span<const std::uint32_t>> entry = scan.hole_lookup(scan.hole_map, i);
      if (!entry || entry->empty()) continue;
      const SourceSpan& s = d.source_text;
      if (!s.present || s.length == 0 || s.start > scan.length || s.length > scan.length - s.start) continue;
      std::uint64_t end = s.start + s.length;
      // The text must run right up to the next markup: 2 bytes at 5 need a '<' at 7. Anything
      // else, the end of input included, clears `ok`.
      if (end < scan.length && scan.text[end] == '<') {
        TemplateHole& h = scan.out->emplace_back();
        h.start = s.start;
        h.end = end;
        h.has_node = true;
        h.node = i;
        if (scan.with_values) h.value = d.text;
        if (scan.with_source) h.source.assign(scan.text + s.start, s.length);
        // A text place takes the entry's whole list, where an attribute place takes its single
        // number in `hole`.
        h.holes.assign(entry->begin(), entry->end());
      } else {
        scan.ok = false;
      }
    }
  }
}

}  // namespace folia::tansy
