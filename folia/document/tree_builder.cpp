#include "folia/document/tree_builder.h"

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
  if (tag.size() > 8) return ElementKind::kGeneric;
  for (const Entry& e : kKinds) {
    if (e.tag == tag) return e.kind;
  }
  return ElementKind::kGeneric;
}

// Whether one more text piece fits the document's budget; the first refusal
// is reported.
bool take_text_piece(Document& doc, DocumentContainerHandle& ctx) {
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

void build_element(Document& doc, DocumentContainerHandle& ctx, const tansy::HtmlParseOutput& tree,
                   tansy::NodeIndex node, std::vector<ElementId>& out, bool split_text) {
  const tansy::ElementData& data = tansy::node_element(tree.nodes[node]);
  std::map<std::string, std::string> attributes;
  for (const tansy::HtmlAttribute& a : data.attributes) {
    attributes.insert_or_assign(std::string(cut_at_nul(a.name)), std::string(cut_at_nul(a.value)));
  }
  std::string_view tag = tansy::tag_name_text(tree.nodes.data(), tree.nodes.size(), node, doc.html.data(),
                                              doc.html.size());
  if (tag.empty()) return;
  if (doc.build_depth >= kMaxBuildDepth || doc.build_count >= kMaxTagElements) {
    ctx.container.report_limit(doc.build_depth >= kMaxBuildDepth ? "depth" : "elements");
    doc.limit_hit = true;
    return;
  }
  if (!ctx.container.element_allowed(tag, data.ns == tansy::kNsSvg, attributes)) return;
  std::string name(cut_at_nul(tag));
  ElementId id = element_create_for_tag(doc, ctx.names, name, attributes);
  ++doc.build_count;
  if (name == "script") split_text = false;
  if (doc.record_node_map) doc.node_elements[node] = {id};
  ++doc.build_depth;
  // The children's ids are gathered at the end of `out` and moved from there
  // into the element, in order.
  const std::size_t mark = out.size();
  for (tansy::NodeIndex child : data.children) build_element_subtree(doc, ctx, tree, child, out, split_text);
  for (std::size_t i = mark; i < out.size(); ++i) element_append_child(doc, id, out[i]);
  out.resize(mark);
  --doc.build_depth;
  out.push_back(id);
}

}  // namespace

ElementId element_create_for_tag(Document& doc, StringIdTable& names, std::string_view tag,
                                 const std::map<std::string, std::string>& attributes) {
  ElementId id = element_create(doc, kind_for_tag(tag));
  element_set_tag_name(doc, names, id, tag);
  for (const auto& [name, value] : attributes) element_set_attribute(doc, names, id, name, value);
  return id;
}

void text_piece_sink(Document& doc, DocumentContainerHandle& ctx, std::vector<ElementId>& out,
                     std::string_view piece, bool space) {
  if (!take_text_piece(doc, ctx)) return;
  out.push_back(document_create_text_element(doc, piece, space));
}

void build_element_subtree(Document& doc, DocumentContainerHandle& ctx, const tansy::HtmlParseOutput& tree,
                           tansy::NodeIndex node, std::vector<ElementId>& out, bool split_text) {
  if (node >= tree.nodes.size()) kelvo::fatal("parse node " + std::to_string(node) + " out of bounds");
  const tansy::HtmlNode& n = tree.nodes[node];
  switch (n.type) {
    case tansy::kNodeElement: build_element(doc, ctx, tree, node, out, split_text); return;
    case tansy::kNodeText: {
      std::string_view text = cut_at_nul(tansy::node_text(n).text);
      std::vector<ElementId> made;
      if (split_text) {
        ctx.container.split_text(text, [&](std::string_view piece, bool space) {
          text_piece_sink(doc, ctx, made, piece, space);
        });
      } else {
        text_piece_sink(doc, ctx, made, text, false);
      }
      if (doc.record_node_map) doc.node_elements[node] = made;
      out.insert(out.end(), made.begin(), made.end());
      return;
    }
    case tansy::kNodeWhitespace: {
      std::string_view text = cut_at_nul(tansy::node_text(n).text);
      for (std::size_t i = 0; i < text.size(); ++i) text_piece_sink(doc, ctx, out, text.substr(i, 1), true);
      return;
    }
    case tansy::kNodeComment:
    case tansy::kNodeCdata: {
      ElementId id = element_create(doc, n.type == tansy::kNodeComment ? ElementKind::kComment : ElementKind::kCdata);
      document_element(doc, id).text = cut_at_nul(tansy::node_text(n).text);
      out.push_back(id);
      return;
    }
    default: return;
  }
}

}  // namespace folia
