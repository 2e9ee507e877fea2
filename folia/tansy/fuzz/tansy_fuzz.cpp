// libFuzzer target for the parse entry: any bytes must parse to a well-formed
// tree, and the walkers over the tree must accept it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "folia/tansy/html_parse.h"
#include "folia/tansy/queries.h"
#include "folia/tansy/tree_dump.h"

using namespace folia::tansy;

namespace {

// Aborts directly, so a failed check stops the run even in builds where assert is disabled.
void check(bool ok) {
  if (!ok) std::abort();
}

// Checks that each child's parent and position agree with the list holding it. The type test comes
// first because node_children is fatal for other kinds, and the range check comes before the child
// is indexed.
void check_links(const HtmlParseOutput& out) {
  for (NodeIndex i = 0; i < out.nodes.size(); ++i) {
    const HtmlNode& n = out.nodes[i];
    if (n.type == kNodeDocument || n.type == kNodeElement || n.type == kNodeTemplate) {
      const auto& kids = node_children(n);
      for (std::size_t k = 0; k < kids.size(); ++k) {
        check(kids[k] < out.nodes.size());
        check(out.nodes[kids[k]].parent == i);
        check(out.nodes[kids[k]].index_within_parent == k);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  HtmlParseOutput out;
  tansy_parse(out, text, size);
  check(!out.nodes.empty() && out.nodes[0].type == kNodeDocument);
  check_links(out);
  // The counts are dropped: this call, like the other walkers whose results go unused, is made to
  // exercise the tree, and fails only by crashing or aborting.
  parse_tree_count_elements(out.nodes.data(), out.nodes.size(), 0);
  // A tree compared with itself over the same text must be equal, whatever the input.
  check(subtree_equal(out.nodes.data(), out.nodes.size(), text, size, 0, out.nodes.data(), out.nodes.size(), text,
                      size, 0));
  subtree_has_listed_tag(out.nodes.data(), out.nodes.size(), 0);
  std::map<NodeIndex, std::vector<std::uint32_t>> holes;
  // Gives every node an entry holding its own number, so a lookup by any node index finds one.
  for (NodeIndex i = 0; i < out.nodes.size(); ++i) holes[i] = {static_cast<std::uint32_t>(i)};
  std::vector<TemplateHole> found;
  TemplateScan scan{text, size, &out, &holes, nullptr, &found, true};
  template_hole_scan(scan, 0, false);
  for (NodeIndex i = 0; i < out.nodes.size(); ++i) {
    if (out.nodes[i].type == kNodeElement || out.nodes[i].type == kNodeTemplate) {
      tag_name_text(out.nodes.data(), out.nodes.size(), i, text, size);
      element_source_id(out.nodes.data(), out.nodes.size(), i);
    }
  }
  dump_document(out, text, size);
  return 0;
}
