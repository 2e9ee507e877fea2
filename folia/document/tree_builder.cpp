/*
 * Turns parse nodes into document elements by a recursive walk, in which one output vector doubles
 * as the stack of ids waiting for their parent. An element takes the ids behind its own mark as
 * children and leaves just its own id in their place. The size limits and the container's veto are
 * applied before a tag element's record is created, so a refused element leaves no record and its
 * subtree is not visited. The counters live in the document, not in the walk, so a later build
 * goes on from where they stand.
 */
#include "folia/document/tree_builder.h"

#include <array>

#include "folia/css/tokenizer.h"
#include "folia/element/tree_ops.h"
#include "folia/tansy/queries.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

ElementKind kind_for_tag(std::string_view tag) {
  struct Entry {
    std::string_view tag;
    ElementKind kind;
  };
  static constexpr Entry kKinds[] = {
      {"a", ElementKind::kAnchor},         {"base", ElementKind::kBase},         {"body", ElementKind::kBody},
      {"br", ElementKind::kLineBreak},     {"div", ElementKind::kDivision},      {"font", ElementKind::kFont},
      {"img", ElementKind::kImage},        {"canvas", ElementKind::kImage},      {"link", ElementKind::kLink},
      {"p", ElementKind::kParagraph},      {"table", ElementKind::kTable},       {"td", ElementKind::kTableCell},
      {"th", ElementKind::kTableCell},     {"title", ElementKind::kTitle},       {"tr", ElementKind::kTableRow},
      {"svg", ElementKind::kSvg},          {"input", ElementKind::kInput},       {"select", ElementKind::kSelect},
      {"button", ElementKind::kButton},    {"textarea", ElementKind::kTextArea}, {"fieldset", ElementKind::kFieldSet},
      {"meter", ElementKind::kMeter},      {"progress", ElementKind::kMeter},    {"script", ElementKind::kScript},
      {"style", ElementKind::kStyle},
  };
  // The longest names in the table ("textarea", "fieldset", "progress") have 8 bytes, so longer
  // tags skip the scan. A longer name added to the table needs this bound raised, or it would
  // never match.
  if (tag.size() > 8) return ElementKind::kGeneric;
  for (const Entry& e : kKinds) {
    if (e.tag == tag) return e.kind;
  }
  return ElementKind::kGeneric;
}

// Whether one more text piece fits the document's budget; the first refusal
// is reported.
bool take_text_piece(Document& doc, DocumentContainerHandle& ctx) {
  // A refusal leaves the count as it is, so later pieces are refused too; each sets `limit_hit`,
  // while the container hears of it once.
  if (doc.piece_count < kMaxTextPieces) {
    ++doc.piece_count;
    return true;
  }
  if (!doc.piece_limit_reported) {
    doc.piece_limit_reported = true;
    ctx.container.report_limit("elements");
  }
  doc.limit_hit = true;
  return false;
}

// `Names` is the plain name table or the builder's memo over it. Kinds that is_tag_element rejects
// get their attributes but no tag name.
template <class Names>
ElementId create_with_attributes(Document& doc, Names& names, ElementKind kind, StringId tag,
                                 std::map<std::string, std::string> attributes) {
  ElementId id = element_create(doc, kind);
  if (is_tag_element(kind)) document_element(doc, id).tag_name = tag;
  element_take_attributes(doc, names, id, std::move(attributes));
  return id;
}

// An element of a tag the parser does not know, named in lower case.
template <class Names>
ElementId create_for_tag(Document& doc, Names& names, std::string_view tag,
                         std::map<std::string, std::string> attributes) {
  // The kind is chosen from the tag as given and the name from its lower-cased form, so "DIV"
  // becomes a generic element named "div".
  return create_with_attributes(doc, names, kind_for_tag(tag), names.intern(css_ascii_lower(cut_at_nul(tag))),
                                std::move(attributes));
}

// One build: the walk over the parse tree, with the kinds and interned names
// of the parser's known tags looked up once.
class Builder {
 public:
  Builder(Document& doc, DocumentContainerHandle& ctx, const tansy::HtmlParseOutput& tree)
      : doc_(doc), ctx_(ctx), tree_(tree), names_(ctx.names) {}

  // Only appends to `out`: the ids already there belong to callers further up the recursion, whose
  // marks point past them.
  void node(tansy::NodeIndex node, std::vector<ElementId>& out, bool split_text) {
    if (node >= tree_.nodes.size()) kelvo::fatal("parse node " + std::to_string(node) + " out of bounds");
    const tansy::HtmlNode& n = tree_.nodes[node];
    switch (n.type) {
      case tansy::kNodeElement: element(node, out, split_text); return;
      case tansy::kNodeText: {
        std::string_view text = cut_at_nul(tansy::node_text(n).text);
        const std::size_t mark = out.size();
        if (split_text) {
          ctx_.container.split_text(text, [&](std::string_view piece, bool space) {
            text_piece_sink(doc_, ctx_, out, piece, space);
          });
        } else {
          text_piece_sink(doc_, ctx_, out, text, false);
        }
        // Records exactly the ids this node added, possibly none once the budget is spent, so
        // `mark` has to be taken before the first piece is made.
        if (doc_.record_node_map) {
          doc_.node_elements[node].assign(out.begin() + static_cast<long>(mark), out.end());
        }
        return;
      }
      case tansy::kNodeWhitespace: {
        std::string_view text = cut_at_nul(tansy::node_text(n).text);
        // Each byte becomes a space element of its own and counts against the text-piece budget: a
        // newline and two blanks make three.
        for (std::size_t i = 0; i < text.size(); ++i) text_piece_sink(doc_, ctx_, out, text.substr(i, 1), true);
        return;
      }
      case tansy::kNodeComment:
      case tansy::kNodeCdata: {
        ElementId id =
            element_create(doc_, n.type == tansy::kNodeComment ? ElementKind::kComment : ElementKind::kCdata);
        document_element(doc_, id).text = cut_at_nul(tansy::node_text(n).text);
        out.push_back(id);
        return;
      }
      default: return;  // the document node, templates and their content
    }
  }

 private:
  // `ready` tells a filled slot from an unused one; the kind cannot, since kGeneric is also a
  // valid result of the lookup.
  struct KnownTag {
    bool ready = false;
    ElementKind kind = ElementKind::kGeneric;
    StringId name = names::kEmptyName;
  };

  void element(tansy::NodeIndex node, std::vector<ElementId>& out, bool split_text) {
    const tansy::ElementData& data = tansy::node_element(tree_.nodes[node]);
    std::map<std::string, std::string> attributes;
    for (const tansy::HtmlAttribute& a : data.attributes) {
      // Names are cut before they become keys, so two that differ only after a NUL collide, and
      // the later value wins.
      attributes.insert_or_assign(std::string(cut_at_nul(a.name)), std::string(cut_at_nul(a.value)));
    }
    std::string_view tag =
        tansy::tag_name_text(tree_.nodes.data(), tree_.nodes.size(), node, doc_.html.data(), doc_.html.size());
    if (tag.empty()) return;
    // Unlike the text budget, this reports every refused element. When both limits are reached,
    // "depth" is the one named.
    if (doc_.build_depth >= kMaxBuildDepth || doc_.build_count >= kMaxTagElements) {
      ctx_.container.report_limit(doc_.build_depth >= kMaxBuildDepth ? "depth" : "elements");
      doc_.limit_hit = true;
      return;
    }
    // The container sees the tag before it is cut at a NUL. Children of a vetoed element are
    // dropped with it, not moved up to its parent.
    if (!ctx_.container.element_allowed(tag, data.ns == tansy::kNsSvg, attributes)) return;
    tag = cut_at_nul(tag);
    ElementId id;
    if (data.tag < tansy::kTagUnknown) {
      // Known tags have their canonical lower-case name.
      KnownTag& known = known_[data.tag];
      if (!known.ready) known = {true, kind_for_tag(tag), ctx_.names.intern(tag)};
      id = create_with_attributes(doc_, names_, known.kind, known.name, std::move(attributes));
    } else {
      id = create_for_tag(doc_, names_, tag, std::move(attributes));
    }
    ++doc_.build_count;
    // A script's or a style sheet's text is never laid out: one element
    // holds it whole, rather than one per word of a large sheet.
    if (tag == "script" || tag == "style") split_text = false;
    if (doc_.record_node_map) doc_.node_elements[node] = {id};
    // Undone once the children are attached, so while a child is checked the field counts its open
    // ancestors.
    ++doc_.build_depth;
    // The children's ids are gathered at the end of `out` and moved from
    // there into the element, in order.
    const std::size_t mark = out.size();
    // Each child element has shrunk `out` back to its own mark, so only direct children lie past
    // `mark` after the loop. With 3 ids before and two children, `out` grows to 5, is cut to 3 and
    // ends at 4 with this element's id.
    for (tansy::NodeIndex child : data.children) this->node(child, out, split_text);
    // A tag element other than a table keeps every child, as
    // element_append_child would one by one: all are appended at once.
    if (Element& e = document_element(doc_, id); e.is_tag() && e.kind != ElementKind::kTable) {
      for (std::size_t i = mark; i < out.size(); ++i) document_element(doc_, out[i]).parent = id;
      e.children.insert(e.children.end(), out.begin() + static_cast<long>(mark), out.end());
      // The child list was filled without element_append_child, so what the sibling index holds
      // may no longer match it.
      doc_.sibling_index.forget();
    } else {
      for (std::size_t i = mark; i < out.size(); ++i) element_append_child(doc_, id, out[i]);
    }
    out.resize(mark);
    --doc_.build_depth;
    out.push_back(id);
  }

  Document& doc_;
  DocumentContainerHandle& ctx_;
  const tansy::HtmlParseOutput& tree_;
  // The ids and classes of a page repeat a few names.
  NameMemo names_;
  std::array<KnownTag, tansy::kTagCount> known_{};
};

}  // namespace

// Applies neither the size limits nor the container's veto; those belong to the tree walk.
ElementId element_create_for_tag(Document& doc, StringIdTable& names, std::string_view tag,
                                 std::map<std::string, std::string> attributes) {
  return create_for_tag(doc, names, tag, std::move(attributes));
}

void text_piece_sink(Document& doc, DocumentContainerHandle& ctx, std::vector<ElementId>& out,
                     std::string_view piece, bool space) {
  // A refused piece appends nothing, so callers cannot count on one id per piece.
  if (!take_text_piece(doc, ctx)) return;
  out.push_back(document_create_text_element(doc, piece, space));
}

void build_element_subtree(Document& doc, DocumentContainerHandle& ctx, const tansy::HtmlParseOutput& tree,
                           tansy::NodeIndex node, std::vector<ElementId>& out, bool split_text) {
  Builder(doc, ctx, tree).node(node, out, split_text);
}

}  // namespace folia
