// A styled document from an HTML text, for the cascade tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "folia/document/document.h"
#include "folia/element/computed_style.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/style_driver.h"

namespace folia {

// A test that passes its own sheet replaces this one, so tests that only need a few extra rules
// append them to a copy.
inline constexpr std::string_view kTestUa =
    "html,body,div,p,ul,ol,table,h1{display:block} li{display:list-item} span,b{display:inline} "
    "head,style,script{display:none} table{display:table} thead,tbody,tfoot{display:table-row-group} tr{display:table-row} td,th{display:table-cell} "
    "b{font-weight:bold} th{text-align:-internal-th-center}";

struct StyleFixture {
  StyleFixture() { seed_name_table(names); }

  // Wraps the text in html and body elements; a test that has to style the root itself uses
  // style_page.
  void style(std::string_view body, std::string_view ua = kTestUa) {
    std::string sheet(ua);
    testing::style_document(doc, ctx, cache, "<!DOCTYPE html><html><body>" + std::string(body) + "</body></html>",
                            &sheet);
  }
  void style_page(std::string_view html, std::string_view ua = kTestUa) {
    std::string sheet(ua);
    testing::style_document(doc, ctx, cache, html, &sheet);
  }
  // The first match in element order wins. An unknown id records a failure and yields element 0,
  // so the test runs on against the wrong element instead of stopping.
  ElementId id(std::string_view want) {
    for (ElementId i = 0; i < doc.elements.size(); ++i) {
      auto it = doc.elements[i].attributes.find("id");
      if (it != doc.elements[i].attributes.end() && it->second == want) return i;
    }
    ADD_FAILURE() << "no #" << want;
    return 0;
  }
  const ComputedStyle& cs(std::string_view want) { return document_element(doc, id(want)).computed.read(); }

  StringIdTable names;
  testing::OracleContainer container;
  Document doc;
  DeclarationCache cache;
  // Built from names and container, so it has to stay declared after both: members are initialized
  // in order of declaration.
  DocumentContainerHandle ctx{names, container};
};

inline float px(const CssLength& l) { return css_length_plain_px(l); }

}  // namespace folia
