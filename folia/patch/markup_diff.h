// Updating a document from new markup by comparing parse trees: the kept
// tree and the new one are diffed (the morph), and what differs is applied to
// the existing elements: style texts, attribute sets, texts and rebuilt
// child lists. The template is then built again for the new tree.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cstd/shared_text.h"
#include "folia/document/document.h"
#include "folia/patch/morph.h"

namespace folia {

// The morph's questions, answered by the patch code's own checks.
class PatchMorphServices : public MorphServices {
 public:
  // Same pieces, same kinds and equal white space as the elements show now.
  bool text_fit_pieces(const Document& doc, DocumentContainerHandle& ctx, const std::vector<ElementId>& ids,
                       std::string_view text, std::vector<std::string>& pieces) override;
  bool element_update_in_place(const Document& doc, DocumentContainerHandle& ctx, ElementId id,
                               std::string_view tag_name, bool svg,
                               const std::map<std::string, std::string>& attributes,
                               bool inside_select_or_rebuilding) override;
  bool rule_selects_style_attribute(StringIdTable& names, const CssSelector& selector) override;
  // A change that is more than a width may change generated content.
  bool style_change_matters_to_generated_content(std::string_view old_style, std::string_view new_style) override;
};

// The diff path of update_document_markup. False: refused, and nothing the
// caller must undo changed (only the counters and the per-update fields);
// the caller rebuilds. True: the document shows the markup, `changed` tells
// whether anything was updated.
bool update_document_by_diff(Document& doc, DocumentContainerHandle& ctx, const cstd::SharedText& markup, bool& changed);

}  // namespace folia
