// Text words and white-space runs: the style they copy from their parent,
// the text they show, its measured width and its drawing.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// The text an element shows, up to its first NUL. In line: every text a
// layout measures or tests asks it.
inline std::string_view text_element_shown_text(const Element& e) {
  const std::string_view text = e.use_display_text ? std::string_view(e.display_text) : std::string_view(e.text);
  // Most texts are short words: a scan in line costs less than setting up
  // the library search, which takes the longer ones. The same cut either way.
  if (text.size() <= 16) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0') return text.substr(0, i);
    }
    return text;
  }
  return cut_at_nul(text);
}

// Copies the parent's text values into the element, derives the shown text
// and registers its font and variant so that its width gets measured.
// Siblings set up one after another pass the same `shared`: they take one
// record, since everything they copy comes from their parent.
void setup_text_element(Document& doc, DocumentContainerHandle& handle, ElementId id,
                        std::optional<ComputedStyleRef>* shared = nullptr);

// Whether inline layout may fit a word text part by part: it wraps (not
// nowrap or pre) and breaks anywhere or with overflow-wrap: break-word.
// In line: every word a line lays out asks it.
[[gnu::always_inline]] inline bool text_breaks_inside_words(const Element& e) {
  if (e.kind != ElementKind::kText) return false;
  const ComputedStyle& s = e.computed.read();
  if (s.white_space == WhiteSpace::kNowrap || s.white_space == WhiteSpace::kPre) return false;
  return s.word_break == WordBreak::kBreakAll || s.word_break == WordBreak::kBreakWord ||
         s.overflow_wrap == OverflowWrap::kAnywhere || s.overflow_wrap == OverflowWrap::kBreakWord;
}

// Measures the shown text when its width is stale; the second form of an
// element already looked up (measuring makes and moves no element).
void refresh_text_width(Document& doc, DocumentContainer& container, ElementId id);
void refresh_text_width(DocumentContainer& container, Element& e);
// A text's size: its measured width and its font's height.
inline std::array<float, 2> measured_text_size(DocumentContainer& container, Element& t) {
  // Tested here: a relayout finds most widths measured.
  if (t.text_width_stale) refresh_text_width(container, t);
  return {t.text_width, t.text_font_height};
}
inline std::array<float, 2> measured_text_size(Document& doc, DocumentContainer& container, ElementId id) {
  return measured_text_size(container, document_element(doc, id));
}

// The element's text run in the container, made on first use; 0 for none.
std::uint64_t element_text_run(Document& doc, DocumentContainer& container, ElementId id);

// Draws the visible text of a text item moved by (dx, dy), when the grown
// text rectangle meets `clip` (x, y, width, height); no clip culls nothing.
void draw_text_item(Document& doc, DocumentContainer& container, ElementId id, void* surface,
                    const std::optional<std::array<float, 4>>& clip, RenderItemRef item, float dx, float dy);
inline void draw_text_item(Document& doc, DocumentContainer& container, ElementId id, void* surface,
                           const std::array<float, 4>& clip, RenderItemRef item, float dx, float dy) {
  draw_text_item(doc, container, id, surface, std::optional<std::array<float, 4>>(clip), item, dx, dy);
}

}  // namespace folia
