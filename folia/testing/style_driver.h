// Styling a whole document from an HTML text, for the tools and tests: the
// tree, the user-agent sheet and the page's style elements, then the style
// attribute, var() and the style pass for each element, parents first.
#pragma once

#include <string>
#include <string_view>

#include "folia/document/document.h"
#include "folia/style/declarations.h"
#include "folia/testing/oracle_container.h"

namespace folia::testing {

struct StyleRunStats {
  std::uint64_t elements = 0;
};

// Builds and styles `doc` through style_subtree from the root.
void style_document(Document& doc, DocumentContainerHandle& ctx, DeclarationCache& cache, std::string_view html,
                    const std::string* ua_sheet);

// A page styled in the oracle container, as the tools and benchmarks hold
// it: the container, a seeded name table, the handle over both and the
// document. Set the container's viewport before calling style().
template <class Container>
struct StyledPageIn {
  Container container;
  StringIdTable names;
  DocumentContainerHandle ctx{names, container};
  Document doc;
  StyledPageIn() { seed_name_table(names); }
  void style(DeclarationCache& cache, std::string_view html, const std::string* ua_sheet) {
    style_document(doc, ctx, cache, html, ua_sheet);
  }
};
using StyledPage = StyledPageIn<OracleContainer>;

// Styles the subtree of `id` again (after its declarations changed).
void style_subtree_again(Document& doc, DocumentContainerHandle& ctx, DeclarationCache& cache, ElementId id);

// Gives the element and its ancestors the pseudo-class, as the pointer's
// hover chain does.
void add_pseudo_class_chain(Document& doc, ElementId id, StringId name);

// Distinct computed records held by the document's elements.
std::size_t count_computed_styles(const Document& doc);

}  // namespace folia::testing
