// The morph diff: compares the document's kept parse tree with the parse
// tree of a new HTML text and lists which elements stay (and what they need:
// new attributes, a new style text, new piece texts) and which child lists
// must be rebuilt. It changes no element; the patch code applies the lists,
// or rebuilds the document when the trees cannot be morphed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// The operations of the patch code the morph asks.
class MorphServices {
 public:
  virtual ~MorphServices() = default;
  // Splits `text` into one piece per element of `ids`; false when it cannot.
  virtual bool text_fit_pieces(const Document& doc, DocumentContainerHandle& ctx, const std::vector<ElementId>& ids,
                               std::string_view text, std::vector<std::string>& pieces) = 0;
  // Whether the element can take the new attribute set without a rebuild.
  virtual bool element_update_in_place(const Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                       std::string_view tag_name, bool svg,
                                       const std::map<std::string, std::string>& attributes,
                                       bool inside_select_or_rebuilding) = 0;
  // Whether the selector (or one nested in it) tests the style attribute.
  virtual bool rule_selects_style_attribute(StringIdTable& names, const CssSelector& selector) = 0;
  // Whether a style text change may alter generated ::before/::after content.
  virtual bool style_change_matters_to_generated_content(std::string_view old_style, std::string_view new_style) = 0;
};

struct MorphStyleUpdate {
  ElementId element = 0;
  std::string style;
};
struct MorphAttributeUpdate {
  ElementId element = 0;
  std::map<std::string, std::string> attributes;
};
// A child list to rebuild: per new child, the ids of its kept elements (empty
// for a child to build) and whether to build it from the new tree.
struct ChildReplacement {
  std::vector<std::vector<ElementId>> child_ids;
  std::vector<std::uint8_t> changed;
  tansy::NodeIndex new_parent = 0;
  ElementId parent = 0;
};
struct MorphKeptElement {
  tansy::NodeIndex node = 0;  // in the new tree
  ElementId element = 0;
};
struct MorphKeptText {
  tansy::NodeIndex node = 0;  // in the new tree
  std::vector<ElementId> elements;
};
struct MorphTextUpdate {
  std::vector<ElementId> elements;
  std::vector<std::string> pieces;  // one per element
};

struct MorphContext {
  MorphContext(Document& doc, DocumentContainerHandle& handle, const tansy::HtmlParseOutput& old_parse,
               std::string_view old_text, const tansy::HtmlParseOutput& new_parse, std::string_view new_text,
               MorphServices& morph_services)
      : document(doc),
        container(handle),
        old_tree(old_parse),
        old_html(old_text),
        new_tree(new_parse),
        new_html(new_text),
        services(morph_services) {}

  std::vector<MorphStyleUpdate> style_updates;
  std::vector<MorphAttributeUpdate> attribute_updates;
  std::vector<ChildReplacement> child_replacements;
  std::vector<MorphKeptElement> kept_elements;
  std::vector<MorphKeptText> kept_texts;
  std::vector<MorphTextUpdate> text_updates;
  Document& document;  // read only, apart from its style_attr_selected cache
  DocumentContainerHandle& container;
  const tansy::HtmlParseOutput& old_tree;
  std::string_view old_html;
  const tansy::HtmlParseOutput& new_tree;
  std::string_view new_html;
  bool rebuild_siblings = false;  // one child to rebuild rebuilds the whole list
  bool keys_disabled = false;     // do not match children by data-fo-id
  // Children without keys may keep their elements in a run that lines up at
  // the start (or the end) of two child lists of unequal length where no
  // selector counts the siblings after (or before) an element, so that a
  // change beyond the run leaves their styles as they are; where a selector
  // asks whether an element sibling follows (or precedes), the run's last
  // (or first) element is rebuilt.
  bool keep_head = false, keep_tail = false, head_edge = false, tail_edge = false;
  MorphServices& services;
};

// Results of morph_element.
inline constexpr int kMorphKept = 0;
inline constexpr int kMorphRebuild = 1;
inline constexpr int kMorphGiveUp = 2;

// Whether the child lists of the two nodes morph. The top-level call passes
// the two document nodes, may_replace and inside_select false.
bool morph_children(MorphContext& ctx, tansy::NodeIndex old_node, tansy::NodeIndex new_node, bool may_replace,
                    ElementId old_element, bool inside_select);
// kMorphKept, kMorphRebuild or kMorphGiveUp for an element the tree builder
// made (`old_element`) and its counterpart in the new tree.
int morph_element(MorphContext& ctx, tansy::NodeIndex old_node, tansy::NodeIndex new_node, ElementId old_element,
                  bool inside_select);
// The elements that show a text node of the kept tree: its text hole's
// elements when the template is ready, else the node's recorded elements.
std::vector<ElementId> text_node_element_ids(const Document& doc, tansy::NodeIndex node);

}  // namespace folia
