// Declarations: one property value into a Style, whole declaration blocks,
// and @supports conditions.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "folia/css/style.h"

namespace folia {

class DocumentContainer;

inline constexpr std::string_view kRawPropertyPrefix = "-fo-raw-";
// The "-fo-raw-" copies of the properties whose text the element side reads
// back; built once per name table.
const RawPropertyTable& css_raw_property_table(StringIdTable& names);
// The 48 properties that keep a "-fo-raw-" copy: the ones animations and
// transitions drive.
std::span<const std::string_view> css_raw_property_names();

// The widget's declaration filter: outside the built-in sheet, a single-token
// display of list-item or inline-text and position sticky are refused.
bool widget_declaration_allowed(bool builtin_sheet_mode, std::string_view name, const CssTokens& value);

void css_parse_declaration(Style& style, StringIdTable& names, StringId id, CssTokens tokens,
                           const std::string& base_url, bool important, const DocumentContainer* container);

// One declaration of a block: the name as written, the value trimmed and
// without "!important".
struct CssRawDeclaration {
  std::string name;
  CssTokens value;
  bool important = false;
};
struct CssBlockItem {
  bool is_rule = false;
  CssRawRule rule;  // a nested rule, read so that it is skipped whole
  CssRawDeclaration declaration;
};
// The declarations and nested rules of a block's contents, in order.
std::vector<CssBlockItem> css_read_block_items(CssTokens values);

// Reads a block's contents (component values) into `style`.
void css_parse_style_block(Style& style, StringIdTable& names, CssTokens values, const std::string& base_url,
                           const DocumentContainer* container);

struct SupportsContext {
  StringIdTable& names;
  const DocumentContainer* container = nullptr;
};
bool supports_condition_eval(const CssTokens& values, std::size_t& position, bool& result, const SupportsContext& ctx);
bool supports_in_parens(const CssToken& value, bool& result, const SupportsContext& ctx);
std::string supports_next_word(const CssTokens& values, std::size_t& position);

}  // namespace folia
