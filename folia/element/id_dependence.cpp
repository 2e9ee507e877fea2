/*
 * Tells whether a selector can depend on an element's id, by following the chain leftwards through
 * its compounds and recursing into argument selectors. A document's answer is worked out over its
 * three sheets on first use and kept in rules_use_ids, where 2 means not computed yet.
 */
#include "folia/element/id_dependence.h"

#include "folia/css/tokenizer.h"
#include "folia/document/document.h"

namespace folia {

bool selector_uses_id(const StringIdTable& names, const CssSelector& selector) {
  for (const CssSelector* compound = &selector; compound; compound = compound->left.get()) {
    for (const CssSimpleSelector& simple : compound->simple) {
      if (simple.kind == CssSimpleSelector::kId) return true;
      if (simple.kind == CssSimpleSelector::kAttribute) {
        SharedName name = names.name(simple.name);
        if (name && css_ascii_iequal(*name, "id")) return true;
      }
      if (simple.arguments) {
        for (const std::shared_ptr<CssSelector>& argument : *simple.arguments) {
          if (argument && selector_uses_id(names, *argument)) return true;
        }
      }
    }
  }
  return false;
}

bool document_rules_use_ids(Document& doc, const StringIdTable& names) {
  if (doc.rules_use_ids == 2) {
    // Stored as "no" before the scan, so a scan without a hit leaves a finished answer behind. The
    // first hit overwrites it with 1 and ends the search.
    doc.rules_use_ids = 0;
    for (const StyleSheet* sheet : {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet}) {
      for (const std::shared_ptr<CssSelector>& rule : sheet->selectors) {
        if (rule && selector_uses_id(names, *rule)) {
          doc.rules_use_ids = 1;
          return true;
        }
      }
    }
  }
  return doc.rules_use_ids == 1;
}

}  // namespace folia
