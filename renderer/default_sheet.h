// The layout engine's default style sheet, extracted once from the text it is
// embedded in (a header-shaped text with the sheet in a raw string literal).
#pragma once

#include <string>
#include <string_view>

namespace renderer {

// The embedded text, byte for byte.
std::string_view embedded_master_text();
// The sheet of a header-shaped text: the raw string's content with CR LF
// turned into LF; empty when a marker is missing.
std::string extract_default_sheet(std::string_view embedded);
// The extracted embedded sheet (computed on first use, then shared).
const std::string& default_style_sheet_text();
std::string concat3(std::string_view a, std::string_view b, std::string_view c);

}  // namespace renderer
