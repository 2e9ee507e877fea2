// Style sheet parsing: decoding, rules, @import, @media, @supports and
// @layer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folia/css/selector.h"

namespace folia {

// What a sheet parse needs of its document.
struct SheetContext {
  explicit SheetContext(StringIdTable& table, DocumentContainer* doc_container = nullptr)
      : names(table), container(doc_container) {}
  StringIdTable& names;
  DocumentContainer* container = nullptr;
  int quirks = 0;  // 0 no quirks, 1 quirks, 2 limited quirks
  MediaFeatures features;
  float root_font_size = 0;
  // Every MediaList the parse used, for the document to evaluate.
  std::vector<std::shared_ptr<MediaList>> media_lists;
  bool media_lists_borrowed = false;
  // How deep imported sheets currently nest.
  int import_depth = 0;
};

// Imported sheets nest at most this deep; deeper @import rules are skipped.
inline constexpr int kMaxImportDepth = 8;

void sheet_context_push_media_list(SheetContext& context, const std::shared_ptr<MediaList>& list);

// BOM detection and decoding of UTF-8 or UTF-16 sheet bytes.
std::string css_decode_sheet_bytes(std::string_view bytes);

// Parses sheet bytes into `sheet`.
void css_parse_stylesheet(StyleSheet& sheet, std::string_view bytes, std::string base_url, SheetContext& context,
                          std::shared_ptr<MediaList> media, bool imports_allowed);
// Parses already built component values (the contents of a block).
void css_parse_stylesheet_values(StyleSheet& sheet, CssTokens values, std::string base_url, SheetContext& context,
                                 std::shared_ptr<MediaList> media, bool imports_allowed);

}  // namespace folia
