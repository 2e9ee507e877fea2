// Merging declaration sets into elements (with CSS counters), and the
// children a ::before or ::after box generates from its `content`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "folia/css/style.h"
#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

// Generated content budget of a document.
inline constexpr std::uint64_t kMaxGeneratedPieceBytes = 32768;
inline constexpr std::int32_t kMaxGeneratedPieces = 20000;
inline constexpr std::uint64_t kMaxGeneratedBytes = 1048576;
// How often one pseudo element takes generated content.
inline constexpr std::uint32_t kMaxContentApplications = 8;

// Merges `style` into the element's declarations (order numbers continue the
// element's), then applies counter-reset, or else a changed counter-increment
// (at most twice between restyles).
void element_add_style(Document& doc, DocumentContainerHandle& ctx, ElementId id, const Style& style);

// element_add_style, then the children of the pseudo element from the
// `content` of `style`: text, spaces, quotes, counters, attributes and
// images, charged to the document's budget. Content that generates nothing
// keeps the earlier children.
void pseudo_apply_content(Document& doc, DocumentContainerHandle& ctx, ElementId id, const Style& style);

// The element's ::before and ::after boxes whose content holds a quote take
// it again: the quotes the element declares are known only once all its
// rules are applied, after the generated rules that made the boxes.
void element_refresh_quote_boxes(Document& doc, DocumentContainerHandle& ctx, ElementId id);

// The element's counter-reset (with the increments of the same names), or
// else its counter-increment, applied to the counters in scope.
void apply_counter_declarations(Document& doc, StringIdTable& names, ElementId id);

// The generated text that depends on other elements made again from the
// declared values, in tree order: every counter of a document that uses
// them counted again, and the boxes that show a counter or a quote filled
// again (a restyle applies a subtree's rules children first and may apply an
// increment twice; a quote's marks come from its ancestors' quotes and
// nesting). Answers the boxes given new children.
std::vector<ElementId> document_refresh_generated_text(Document& doc, DocumentContainerHandle& ctx);

// A CSS escape's hex digits (after an optional "0x") as UTF-8, cut at its
// first NUL: an empty or zero escape gives nothing.
std::string css_escape_decode(std::string_view text);

}  // namespace folia
