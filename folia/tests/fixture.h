// A document with its name table and recording container, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "folia/css/declaration.h"
#include "folia/css/component.h"
#include "folia/document/document.h"
#include "folia/testing/doc_dump.h"
#include "folia/testing/recording_container.h"

namespace folia {

// The first element in id order with this tag name.
inline ElementId first_with_tag(const Document& doc, StringIdTable& names, std::string_view tag_name) {
  const StringId want = names.intern(tag_name);
  for (ElementId i = 0; i < doc.elements.size(); ++i) {
    if (doc.elements[i].is_tag() && doc.elements[i].tag_name == want) return i;
  }
  ADD_FAILURE() << "no " << tag_name;
  return 0;
}

struct DocFixture {
  DocFixture() { seed_name_table(names); }

  // Builds the tree of `html` as folia-doc-dump --tree does.
  void build(std::string_view html) { testing::build_tree_document(doc, ctx, html); }
  std::string dump(testing::DumpOptions options = {}) {
    return testing::dump_document(doc, names, container, options);
  }
  ElementId tag(std::string_view name, ElementKind kind = ElementKind::kGeneric) {
    ElementId id = element_create(doc, kind);
    element_set_tag_name(doc, names, id, name);
    return id;
  }
  Element& el(ElementId id) { return document_element(doc, id); }
  ElementId find(std::string_view tag_name) { return first_with_tag(doc, names, tag_name); }
  // A declaration set parsed from "name: value; ..." text.
  Style style(std::string_view text) {
    Style s;
    css_parse_style_block(s, names, css_parse_component_values(text, parse_mode::kNested), "", nullptr);
    return s;
  }

  StringIdTable names;
  testing::RecordingContainer container;
  Document doc;
  DocumentContainerHandle ctx{names, container};
};

}  // namespace folia
