// Queries on a parse tree together with the input it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "folia/tansy/html_parse.h"

namespace folia::tansy {

// The element's tag name: from the tag list for known tags, else as written.
std::string_view tag_name_text(const HtmlNode* nodes, std::size_t count, NodeIndex node, const char* text,
                               std::size_t length);
// The value of the element's data-fo-id attribute; empty when it has none.
std::string_view element_source_id(const HtmlNode* nodes, std::size_t count, NodeIndex node);
bool same_element(const HtmlNode* nodes_a, std::size_t count_a, const char* text_a, std::size_t length_a, NodeIndex a,
                  const HtmlNode* nodes_b, std::size_t count_b, const char* text_b, std::size_t length_b, NodeIndex b);
bool subtree_equal(const HtmlNode* nodes_a, std::size_t count_a, const char* text_a, std::size_t length_a, NodeIndex a,
                   const HtmlNode* nodes_b, std::size_t count_b, const char* text_b, std::size_t length_b, NodeIndex b);
bool subtree_has_listed_tag(const HtmlNode* nodes, std::size_t count, NodeIndex node);

struct TemplateHole {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool has_node = false;
  NodeIndex node = 0;
  std::string attribute_name;
  std::string value;
  std::string source;
  std::vector<std::uint32_t> holes;
  std::uint32_t hole = 0;
  std::uint32_t kind = 0;  // 1 for a src attribute
  bool is_class = false;
  char quote = 0;
};

// The plain node map a template scan may take: the elements made from each
// node; hole_map_lookup reads it.
using HoleMap = std::map<NodeIndex, std::vector<std::uint32_t>>;
std::optional<std::span<const std::uint32_t>> hole_map_lookup(const void* map, NodeIndex node);

struct TemplateScan {
  const char* text = nullptr;
  std::size_t length = 0;
  const HtmlParseOutput* parse = nullptr;
  // The elements the tree builder made from each node (an entry may be
  // empty), read through `hole_lookup`: a HoleMap unless set otherwise.
  const void* hole_map = nullptr;
  const std::set<std::string>* excluded = nullptr;
  std::vector<TemplateHole>* out = nullptr;
  bool ok = true;
  std::optional<std::span<const std::uint32_t>> (*hole_lookup)(const void* map, NodeIndex node) = &hole_map_lookup;
  // Whether each hole carries the stored value (`TemplateHole::value`); a
  // reader of the source bytes alone leaves it empty.
  bool with_values = true;
  // Whether each hole carries a copy of its source bytes
  // (`TemplateHole::source`); a reader of the text itself leaves it empty.
  bool with_source = true;
};

// Collects the patchable places under the node (start at the document, 0).
void template_hole_scan(TemplateScan& scan, NodeIndex node, bool raw_text);

}  // namespace folia::tansy
