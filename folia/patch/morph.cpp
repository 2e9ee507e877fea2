/*
 * Compares the parse tree a document was built from with the tree of its new markup and lists what
 * must change, while leaving the element tree itself as it is. morph_children pairs up two child
 * lists and calls morph_element for element pairs; that compares attributes and calls
 * morph_children again one level down. Findings go into the result lists of the shared
 * MorphContext, which the caller applies after the walk has succeeded. An old node is tied to its
 * elements through the document's node table or, while the template is ready, through its holes,
 * whose texts count as the current values. A pair ends as kept, as rebuilt within its parent's
 * list, or as a give-up that climbs through both functions and ends the diff.
 */
#include "folia/patch/morph.h"

#include <algorithm>
#include <set>

#include "folia/tansy/queries.h"
#include "folia/tansy/tags.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

using tansy::HtmlNode;
using tansy::NodeIndex;

// A parse tree together with the text its source spans index into. The two must belong together,
// or source_span would cut the wrong bytes.
struct TreeView {
  const tansy::HtmlParseOutput& tree;
  std::string_view html;

  // A bad index ends the program here instead of reading past the node array.
  const HtmlNode& node(NodeIndex i) const {
    if (i >= tree.nodes.size()) {
      kelvo::fatal("parse node " + std::to_string(i) + " out of bounds (" + std::to_string(tree.nodes.size()) +
                   " nodes)");
    }
    return tree.nodes[i];
  }
  const HtmlNode* nodes() const { return tree.nodes.data(); }
  std::size_t count() const { return tree.nodes.size(); }
};

bool is_element_node(const HtmlNode& n) { return n.type == tansy::kNodeElement || n.type == tansy::kNodeTemplate; }

// Node types without a child list share one static empty list, so the returned reference stays
// valid and callers can loop without a test.
const tansy::NodeList& children_of(const HtmlNode& n) {
  static const tansy::NodeList kNone;
  if (n.type == tansy::kNodeDocument || is_element_node(n)) return tansy::node_children(n);
  return kNone;
}

using tansy::until_nul;

std::string_view source_span(std::string_view html, const tansy::SourceSpan& span) {
  // The start is tested first so that the subtraction cannot wrap, and no sum of start and length
  // is formed that could overflow. With 10 bytes of html, start 8 and length 3, 3 > 2 gives an
  // empty view.
  if (!span.present || span.start > html.size() || span.length > html.size() - span.start) return {};
  return html.substr(span.start, span.length);
}

// The namespace is part of the test, so an SVG element with an equal tag value does not match.
bool html_tag_is(const HtmlNode& n, std::uint32_t tag) {
  if (!is_element_node(n)) return false;
  const tansy::ElementData& e = tansy::node_element(n);
  return e.ns == tansy::kNsHtml && e.tag == tag;
}

// Elements whose content is raw text: any change rebuilds them.
bool raw_content_element(const HtmlNode& n) {
  static constexpr tansy::TagSet kRaw{tansy::T_title,    tansy::T_style,    tansy::T_script,  tansy::T_noscript,
                                      tansy::T_iframe,   tansy::T_textarea, tansy::T_noframes, tansy::T_xmp,
                                      tansy::T_noembed,  tansy::T_plaintext};
  if (!is_element_node(n)) return false;
  const tansy::ElementData& e = tansy::node_element(n);
  // Limited to the HTML namespace: a title or style element inside SVG is morphed like an ordinary
  // element.
  return e.ns == tansy::kNsHtml && kRaw.has_token(e.tag);
}

// The one element the tree builder made for an old node, if exactly one.
std::optional<ElementId> recorded_element(const Document& doc, NodeIndex node) {
  // No entry, an empty entry and an entry with several elements all give nullopt, because there is
  // then no single element to morph.
  auto it = doc.node_elements.find(node);
  if (it == doc.node_elements.end() || it->second.size() != 1) return std::nullopt;
  return it->second.front();
}

// Unlike recorded_element this accepts several ids, as a text can be shown by several pieces. An
// unknown node gives an empty list.
std::vector<ElementId> recorded_elements(const Document& doc, NodeIndex node) {
  auto it = doc.node_elements.find(node);
  return it == doc.node_elements.end() ? std::vector<ElementId>{} : it->second.to_vector();
}

// The node's first hole that is (or is not) a text hole, with the template ready.
const TemplateHole* node_hole(const Document& doc, NodeIndex node, bool text, std::string_view attribute = {}) {
  // Without a ready template callers get null and fall back to the values in the old parse tree.
  if (!doc.template_ready) return nullptr;
  auto it = doc.holes_by_node.find(node);
  if (it == doc.holes_by_node.end()) return nullptr;
  for (std::uint64_t index : it->second) {
    if (index >= doc.template_holes.size()) continue;
    const TemplateHole& h = doc.template_holes[index];
    if (h.is_text != text) continue;
    // An element can have several attribute holes, so the name picks the one; for text holes the
    // name is ignored.
    if (!text && h.attribute != attribute) continue;
    return &h;
  }
  return nullptr;
}

bool style_attribute_selected(MorphContext& ctx) {
  Document& doc = ctx.document;
  // A negative value means not worked out yet. The first call scans the three sheets and stores 0
  // or 1 in the document, so later calls skip the scan.
  if (doc.style_attr_selected < 0) {
    bool selected = false;
    for (const StyleSheet* sheet : {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet}) {
      for (const auto& rule : sheet->selectors) {
        if (rule && ctx.services.rule_selects_style_attribute(ctx.container.names, *rule)) selected = true;
      }
    }
    doc.style_attr_selected = selected ? 1 : 0;
  }
  return doc.style_attr_selected == 1;
}

bool has_generated_box(const Document& doc, ElementId id) {
  // Looks at direct children only; a generated box deeper down belongs to another element.
  for (ElementId child : document_element(doc, id).children) {
    ElementKind kind = document_element(doc, child).kind;
    if (kind == ElementKind::kBefore || kind == ElementKind::kAfter) return true;
  }
  return false;
}

// A plain substring search that may say yes too often: a file name such as a--b.png counts as
// well. That costs a rebuild of the element but keeps no stale value.
bool uses_counters_or_variables(std::string_view style) {
  return style.find("counter") != std::string_view::npos || style.find("var(") != std::string_view::npos ||
         style.find("--") != std::string_view::npos;
}

// Whether the two child lists line up: same length, kinds, elements and keys.
bool same_shape(const MorphContext& ctx, const tansy::NodeList& p, const tansy::NodeList& q) {
  // Texts need only be texts on both sides, since their contents are compared later. One added or
  // removed child, even a white space text, makes the lists differ in shape.
  if (p.size() != q.size()) return false;
  const TreeView o{ctx.old_tree, ctx.old_html}, n{ctx.new_tree, ctx.new_html};
  for (std::size_t i = 0; i < p.size(); ++i) {
    const HtmlNode& a = o.node(p[i]);
    const HtmlNode& b = n.node(q[i]);
    if (a.type != b.type) return false;
    if (!is_element_node(a)) continue;
    if (!tansy::same_element(o.nodes(), o.count(), o.html.data(), o.html.size(), p[i], n.nodes(), n.count(),
                             n.html.data(), n.html.size(), q[i])) {
      return false;
    }
    // Differing ids fail the shape even for equal tags, so that morph_children can pair reordered
    // children by key and not by position.
    if (tansy::element_source_id(o.nodes(), o.count(), p[i]) != tansy::element_source_id(n.nodes(), n.count(), q[i])) {
      return false;
    }
  }
  return true;
}

struct ResultLengths {
  std::size_t styles, attributes, replacements, elements, texts, text_updates;
};

// The lists grow at their end during the walk, so their lengths are enough to undo a part of it:
// cut_back drops whatever was added since, nested levels included.
ResultLengths remember(const MorphContext& ctx) {
  return {ctx.style_updates.size(),  ctx.attribute_updates.size(), ctx.child_replacements.size(),
          ctx.kept_elements.size(),  ctx.kept_texts.size(),        ctx.text_updates.size()};
}

void cut_back(MorphContext& ctx, const ResultLengths& l) {
  ctx.style_updates.resize(l.styles);
  ctx.attribute_updates.resize(l.attributes);
  ctx.child_replacements.resize(l.replacements);
  ctx.kept_elements.resize(l.elements);
  ctx.kept_texts.resize(l.texts);
  ctx.text_updates.resize(l.text_updates);
}

// Whether an old text child and a new one hold the same text: a template
// hole's current text, or the parsed texts.
bool texts_equal(const MorphContext& ctx, NodeIndex old_text, NodeIndex new_text) {
  const TreeView o{ctx.old_tree, ctx.old_html}, n{ctx.new_tree, ctx.new_html};
  const tansy::TextData& b = tansy::node_text(n.node(new_text));
  // A hole's text is kept as written in the markup, so it is compared with the new source bytes
  // and not with the parsed text. An absent span reads as empty and matches only an empty hole.
  if (const TemplateHole* h = node_hole(ctx.document, old_text, true)) return source_span(n.html, b.source_text) == h->text;
  return until_nul(tansy::node_text(o.node(old_text)).text) == until_nul(b.text);
}

// Whether an attribute of an old element keeps its value in the new one
// (the two of one name). A hole's text is the attribute's current value: a
// patch may have rewritten it since the old tree was parsed. `old_value` is
// set to the current old value.
template <typename Attribute>
bool attribute_unchanged(const MorphContext& ctx, NodeIndex old_node, const Attribute& old_attr,
                         const Attribute& new_attr, std::string_view& old_value) {
  const TreeView n{ctx.new_tree, ctx.new_html};
  old_value = until_nul(old_attr.value);
  if (const TemplateHole* h = node_hole(ctx.document, old_node, false, until_nul(old_attr.name))) {
    old_value = h->text;
    // The span includes the quotes: for "red" it has 5 bytes and substr(1, 3) is the value. The
    // size test protects front(), back() and the subtraction; a value with other quotes or none
    // counts as changed.
    const std::string_view span = source_span(n.html, new_attr.source_value);
    return span.size() >= 2 && span.front() == h->quote && span.back() == h->quote &&
           span.substr(1, span.size() - 2) == h->text;
  }
  return old_value == until_nul(new_attr.value);
}

// Whether two elements have the same attributes, in the same order and with
// the same current values.
bool same_attributes(const MorphContext& ctx, NodeIndex old_child, const HtmlNode& a, const HtmlNode& b) {
  const auto& x = tansy::node_element(a).attributes;
  const auto& y = tansy::node_element(b).attributes;
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k) {
    std::string_view old_value;
    if (until_nul(x[k].name) != until_nul(y[k].name) || !attribute_unchanged(ctx, old_child, x[k], y[k], old_value))
      return false;
  }
  return true;
}

// Whether an old child without a key may stand for a new one at the ends of
// two child lists of unequal length: equal texts, or the same element with
// the same attributes, without a key on either side and with one recorded
// element (its content is morphed as usual).
bool keyless_match(const MorphContext& ctx, NodeIndex old_child, NodeIndex new_child) {
  const TreeView o{ctx.old_tree, ctx.old_html}, n{ctx.new_tree, ctx.new_html};
  const HtmlNode& a = o.node(old_child);
  const HtmlNode& b = n.node(new_child);
  if (a.type != b.type) return false;
  if (a.type == tansy::kNodeText) return texts_equal(ctx, old_child, new_child);
  // Comments and the like are rebuilt with the list, but equal ones do not end the run.
  if (!is_element_node(a)) return until_nul(tansy::node_text(a).text) == until_nul(tansy::node_text(b).text);
  // The recorded element must stay part of this test: morph_children dereferences it for matched
  // pairs without checking again.
  return tansy::same_element(o.nodes(), o.count(), o.html.data(), o.html.size(), old_child, n.nodes(), n.count(),
                             n.html.data(), n.html.size(), new_child) &&
         tansy::element_source_id(o.nodes(), o.count(), old_child).empty() &&
         tansy::element_source_id(n.nodes(), n.count(), new_child).empty() &&
         same_attributes(ctx, old_child, a, b) && recorded_element(ctx.document, old_child).has_value();
}

}  // namespace

std::vector<ElementId> text_node_element_ids(const Document& doc, NodeIndex node) {
  // While the template is ready the hole's own id list takes precedence over the node table.
  if (const TemplateHole* h = node_hole(doc, node, true)) return h->element_ids;
  return recorded_elements(doc, node);
}

// Returns true when the list needs no replacement or one was recorded, and false when the diff
// must be given up. After false the result lists may hold partial findings, so the caller has to
// drop them. The document node is passed with may_replace false, so a change directly in its list
// gives up.
bool morph_children(MorphContext& ctx, NodeIndex old_node, NodeIndex new_node, bool may_replace,
                    ElementId old_element, bool inside_select) {
  const Document& doc = ctx.document;
  const TreeView o{ctx.old_tree, ctx.old_html}, n{ctx.new_tree, ctx.new_html};
  const HtmlNode& old_parent = o.node(old_node);
  const tansy::NodeList& p = children_of(old_parent);
  const tansy::NodeList& q = children_of(n.node(new_node));
  const ResultLengths lengths = remember(ctx);

  // Both vectors are indexed by the new child list: marked[i] = 1 means the child is built from
  // the new tree, 0 that it keeps the elements in ids[i].
  std::vector<std::uint8_t> marked(q.size(), 0);
  std::vector<std::vector<ElementId>> ids(q.size());
  if (same_shape(ctx, p, q)) {
    bool any_marked = false, element_rebuilt = false;
    for (std::size_t i = 0; i < q.size(); ++i) {
      const HtmlNode& a = o.node(p[i]);
      const HtmlNode& b = n.node(q[i]);
      bool mark = false;
      if (is_element_node(a)) {
        if (std::optional<ElementId> e = recorded_element(doc, p[i])) {
          int r = morph_element(ctx, p[i], q[i], *e, inside_select);
          if (r == kMorphGiveUp) return false;
          // A child to be rebuilt does not end the loop: its siblings are still compared, and
          // later ones may give up the diff.
          if (r == kMorphRebuild) mark = element_rebuilt = true;
        } else if (!tansy::subtree_equal(o.nodes(), o.count(), o.html.data(), o.html.size(), p[i], n.nodes(),
                                         n.count(), n.html.data(), n.html.size(), q[i])) {
          mark = element_rebuilt = true;
        }
      } else if (a.type == tansy::kNodeText) {
        const std::string_view new_text = tansy::node_text(b).text;
        if (texts_equal(ctx, p[i], q[i])) {
          // Stored under the new node's index, because the caller fills the document's next node
          // table from these pairs.
          ctx.kept_texts.push_back({q[i], text_node_element_ids(doc, p[i])});
        } else if (inside_select) {
          mark = true;  // an option's text is not replaced in place
        } else {
          std::vector<ElementId> shown = text_node_element_ids(doc, p[i]);
          std::vector<std::string> pieces;
          if (ctx.services.text_fit_pieces(doc, ctx.container, shown, new_text, pieces)) {
            // The ids are copied here and moved on the next line; in the other order the text
            // update would get an empty list.
            ctx.text_updates.push_back({shown, std::move(pieces)});
            ctx.kept_texts.push_back({q[i], std::move(shown)});
          } else {
            mark = true;
          }
        }
      } else {
        mark = until_nul(tansy::node_text(a).text) != until_nul(tansy::node_text(b).text);
      }
      marked[i] = mark;
      any_marked = any_marked || mark;
    }
    // Nothing in this list is replaced. Changes deeper down are already in the result lists
    // through the morph_element calls.
    if (!any_marked) return true;
    // Where selectors look at siblings, one rebuilt element means the whole list is rebuilt. What
    // was recorded for these children is dropped first, as it refers to elements that are about to
    // leave the tree. A marked text alone does not trigger this.
    if (ctx.rebuild_siblings && element_rebuilt) {
      cut_back(ctx, lengths);
      std::fill(marked.begin(), marked.end(), 1);
    }
    for (std::size_t i = 0; i < q.size(); ++i) {
      const HtmlNode& b = n.node(q[i]);
      // These nodes are marked even when equal: they have no elements to carry over into the
      // replaced list.
      if (!is_element_node(b) && b.type != tansy::kNodeText) marked[i] = 1;
      if (marked[i]) continue;
      ids[i] = b.type == tansy::kNodeText ? text_node_element_ids(doc, p[i]) : recorded_elements(doc, p[i]);
    }
  } else {
    // Each child starts as rebuilt; pairing by key and then by position at the two ends clears
    // marks again.
    std::fill(marked.begin(), marked.end(), 1);
    if (!ctx.keys_disabled) {
      std::map<std::string_view, std::size_t> old_keys;
      std::set<std::string_view> ambiguous, new_keys;
      for (std::size_t i = 0; i < p.size(); ++i) {
        std::string_view key = tansy::element_source_id(o.nodes(), o.count(), p[i]);
        if (key.empty()) continue;
        // A key found twice in either list does not identify one child, so children with it are
        // not paired by key. With old keys a, b, c and new keys c, a, d, the elements of c and a
        // can be kept and d is built.
        if (!old_keys.emplace(key, i).second) ambiguous.insert(key);
      }
      for (NodeIndex child : q) {
        std::string_view key = tansy::element_source_id(n.nodes(), n.count(), child);
        if (!key.empty() && !new_keys.insert(key).second) ambiguous.insert(key);
      }
      for (std::size_t j = 0; j < q.size(); ++j) {
        std::string_view key = tansy::element_source_id(n.nodes(), n.count(), q[j]);
        if (key.empty() || ambiguous.count(key)) continue;
        auto found = old_keys.find(key);
        if (found == old_keys.end()) continue;
        NodeIndex old_child = p[found->second];
        if (!tansy::same_element(o.nodes(), o.count(), o.html.data(), o.html.size(), old_child, n.nodes(), n.count(),
                                 n.html.data(), n.html.size(), q[j])) {
          continue;
        }
        std::optional<ElementId> e = recorded_element(doc, old_child);
        if (!e) continue;
        int r = morph_element(ctx, old_child, q[j], *e, inside_select);
        if (r == kMorphGiveUp) return false;
        // Otherwise the mark stays and the child is built from the new tree at its new place.
        if (r == kMorphKept) {
          marked[j] = 0;
          ids[j] = {*e};
        }
      }
    }
    // Children without keys: the runs that line up at the start and at the
    // end of the two lists keep their elements, so that an append, an
    // insert or a removal rebuilds only what it brought, not the list.
    const std::size_t shorter = may_replace && !inside_select ? std::min(p.size(), q.size()) : 0;
    // The bound on head + tail keeps the runs from sharing an old child. Old A B C against new A X
    // B C: shorter is 3, head stops at 1 because B is not X, tail takes C and B and stops at the
    // bound, and X alone is built.
    std::size_t head = 0, tail = 0;
    while (ctx.keep_head && head < shorter && marked[head] && keyless_match(ctx, p[head], q[head])) ++head;
    while (ctx.keep_tail && head + tail < shorter && marked[q.size() - 1 - tail] &&
           keyless_match(ctx, p[p.size() - 1 - tail], q[q.size() - 1 - tail])) {
      ++tail;
    }
    // The run's element next to the change, where a selector asks whether it
    // has an element sibling on that side, is rebuilt with what follows it.
    if (ctx.head_edge) {
      while (head > 0 && !is_element_node(n.node(q[head - 1]))) --head;
      // The loop first gives back the nodes after the run's last element, then this gives back
      // that element. A run of li, li, text goes from 3 to 2 to 1; a run without elements goes to
      // 0.
      if (head > 0) --head;
    }
    if (ctx.tail_edge) {
      while (tail > 0 && !is_element_node(n.node(q[q.size() - tail]))) --tail;
      // The mirror case: nodes before the tail's first element are given back, then that element.
      if (tail > 0) --tail;
    }
    for (std::size_t k = 0; k < head + tail; ++k) {
      // The first head steps index from the front, the others from the end of each list. With 3
      // old and 4 new children, head 1 and tail 2, k = 1 pairs old 1 with new 2, and k = 2 pairs
      // old 2 with new 3.
      const std::size_t i = k < head ? k : p.size() - (head + tail - k);
      const std::size_t j = k < head ? k : q.size() - (head + tail - k);
      const HtmlNode& b = n.node(q[j]);
      if (b.type == tansy::kNodeText) {
        ids[j] = text_node_element_ids(doc, p[i]);
        ctx.kept_texts.push_back({q[j], ids[j]});
        marked[j] = 0;
        continue;
      }
      if (!is_element_node(b)) continue;
      // Not empty here, since keyless_match accepted the pair only with a recorded element.
      const ElementId e = *recorded_element(doc, p[i]);
      const int r = morph_element(ctx, p[i], q[j], e, inside_select);
      if (r == kMorphGiveUp) return false;
      // Equal attributes do not guarantee this result: a raw text element with changed content
      // asks for a rebuild and stays marked.
      if (r == kMorphKept) {
        marked[j] = 0;
        ids[j] = {e};
      }
    }
  }

  // Replacing the list.
  if (!may_replace || inside_select) return false;
  // The child lists of html and head are not replaced; a change that would need it gives up the
  // diff.
  if (html_tag_is(old_parent, tansy::T_html) || html_tag_is(old_parent, tansy::T_head)) return false;
  std::set<ElementId> kept;
  for (const auto& list : ids) kept.insert(list.begin(), list.end());
  for (std::size_t j = 0; j < q.size(); ++j) {
    // A child that would be built anew must not contain a listed tag. Kept children are not
    // tested, as their elements stay.
    if (marked[j] && tansy::subtree_has_listed_tag(n.nodes(), n.count(), q[j])) return false;
  }
  for (NodeIndex child : p) {
    if (!is_element_node(o.node(child))) continue;
    std::optional<ElementId> e = recorded_element(doc, child);
    // The same test for the old side: an old child whose element is kept is exempt, while one that
    // would leave the tree must not contain a listed tag.
    if (e && kept.count(*e)) continue;
    if (tansy::subtree_has_listed_tag(o.nodes(), o.count(), child)) return false;
  }
  // Both vectors have one entry per child of new_node, and the caller reads them by that position
  // when it builds the list.
  ctx.child_replacements.push_back({std::move(ids), std::move(marked), new_node, old_element});
  return true;
}

// Each kMorphRebuild return comes before the first push to the result lists, so an element to be
// rebuilt leaves no updates behind. Keep that order when adding tests. A kMorphGiveUp may leave
// some.
int morph_element(MorphContext& ctx, NodeIndex old_node, NodeIndex new_node, ElementId old_element,
                  bool inside_select) {
  const TreeView o{ctx.old_tree, ctx.old_html}, n{ctx.new_tree, ctx.new_html};
  const HtmlNode& old_n = o.node(old_node);
  const HtmlNode& new_n = n.node(new_node);
  const auto& old_attrs = tansy::node_element(old_n).attributes;
  const auto& new_attrs = tansy::node_element(new_n).attributes;

  bool attributes_changed = false, style_changed = false;
  bool same_names = old_attrs.size() == new_attrs.size();
  for (std::size_t k = 0; same_names && k < old_attrs.size(); ++k) {
    // Names are compared by position, so the same attributes in another order count as an
    // attribute change.
    same_names = until_nul(old_attrs[k].name) == until_nul(new_attrs[k].name);
  }
  // Attributes a patch set past the old tree are compared as a whole.
  if (!same_names || ctx.document.diverged_elements.contains(old_element)) attributes_changed = true;
  for (std::size_t k = 0; same_names && !attributes_changed && k < old_attrs.size(); ++k) {
    const std::string_view name = until_nul(old_attrs[k].name);
    std::string_view old_value;
    if (attribute_unchanged(ctx, old_node, old_attrs[k], new_attrs[k], old_value)) continue;
    // A change outside style makes the whole new set an attribute update, so the remaining values
    // need no look. If style came earlier and also changed, both kinds of update are recorded.
    if (name != "style") {
      attributes_changed = true;
      break;
    }
    const std::string_view new_value = until_nul(new_attrs[k].value);
    // Tested before the two give-ups below, so such a style costs this element's rebuild and not
    // the whole diff.
    if (uses_counters_or_variables(old_value) || uses_counters_or_variables(new_value)) return kMorphRebuild;
    // A rule that tests the style attribute could match differently after the change, which a
    // restyle of this one element would not cover.
    if (style_attribute_selected(ctx)) return kMorphGiveUp;
    if (has_generated_box(ctx.document, old_element) &&
        ctx.services.style_change_matters_to_generated_content(old_value, new_value)) {
      return kMorphGiveUp;
    }
    style_changed = true;
  }

  if (raw_content_element(old_n)) {
    // Raw text elements are not updated in place: they are kept whole or rebuilt.
    if (attributes_changed || style_changed) return kMorphRebuild;
    if (!tansy::subtree_equal(o.nodes(), o.count(), o.html.data(), o.html.size(), old_node, n.nodes(), n.count(),
                              n.html.data(), n.html.size(), new_node)) {
      return kMorphRebuild;
    }
  } else {
    if (attributes_changed) {
      std::map<std::string, std::string> attributes;
      // emplace keeps the first of two attributes with one name, in line with the style loop
      // below, which stops at the first match.
      for (const auto& a : new_attrs) attributes.emplace(until_nul(a.name), until_nul(a.value));
      std::string_view tag = tansy::tag_name_text(n.nodes(), n.count(), new_node, n.html.data(), n.html.size());
      bool svg = tansy::node_element(new_n).ns == tansy::kNsSvg;
      if (!ctx.services.element_update_in_place(ctx.document, ctx.container, old_element, tag, svg, attributes,
                                                inside_select || ctx.rebuild_siblings)) {
        return kMorphRebuild;
      }
      ctx.attribute_updates.push_back({old_element, std::move(attributes)});
    }
    // Once a select is entered the flag holds for its whole subtree. There a changed text or child
    // list cannot be replaced, so it gives up the diff.
    if (!morph_children(ctx, old_node, new_node, true, old_element,
                        inside_select || html_tag_is(old_n, tansy::T_select))) {
      return kMorphGiveUp;
    }
    if (style_changed) {
      std::string style;
      for (const auto& a : new_attrs) {
        if (until_nul(a.name) == "style") {
          style = until_nul(a.value);
          break;
        }
      }
      // The style was found: style_changed is set only when the names on both sides line up, so
      // the new element has the attribute too.
      ctx.style_updates.push_back({old_element, std::move(style)});
    }
  }
  // Reached only when the attributes, the content and the children were accepted, so a recorded
  // pair stands for an element that stays in place.
  ctx.kept_elements.push_back({new_node, old_element});
  return kMorphKept;
}

}  // namespace folia
