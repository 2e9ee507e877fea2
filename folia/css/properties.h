// Property readers: each reads a declaration's component values (whitespace
// removed) and stores typed values into a Style; a refused value stores
// nothing.
#pragma once

#include "folia/css/style.h"

namespace folia {

// The URL of a url token, or of a url()/src() function holding one string.
std::optional<std::string> css_url_from_token(const CssToken& token);

// Borders, outlines and box sides.
CssLength css_parse_border_width(const CssToken& token);  // absent when invalid
struct BorderParts {
  CssLength width = CssLength::px(3);
  std::int32_t style = 0;
  WebColor color = WebColor::current();
};
BorderParts css_parse_border_parts(const CssTokens& tokens, const DocumentContainer* container);
std::vector<CssLength> css_parse_length_list(const CssTokens& tokens, int flags, KeywordList keywords);
void css_parse_border(Style& style, const CssTokens& tokens, bool important, const DocumentContainer* container);
void css_parse_border_side(Style& style, StringIdTable& names, StringId id, const CssTokens& tokens, bool important,
                           const DocumentContainer* container);
void css_parse_border_radius(Style& style, const CssTokens& tokens, bool important);
// Every property of this family, by id; false when `id` is not one of them.
bool css_parse_box_property(Style& style, StringIdTable& names, StringId id, const CssTokens& tokens, bool important,
                            const DocumentContainer* container);

// Fonts, text decoration and emphasis, list styles.
std::optional<std::string> css_parse_font_family(const CssTokens& tokens);
std::optional<CssLength> css_parse_font_weight(const CssToken& token);
std::optional<std::string> css_parse_font_variant_numeric(const CssTokens& tokens);
std::optional<std::string> css_parse_font_feature_settings(const CssTokens& tokens);
bool css_parse_text_decoration_color(Style& style, const CssToken& token, bool important,
                                     const DocumentContainer* container);
void css_parse_text_decoration_line(Style& style, const CssTokens& tokens, bool important);
void css_parse_text_decoration(Style& style, const CssTokens& tokens, bool important,
                               const DocumentContainer* container);
bool css_parse_text_emphasis_color(Style& style, const CssToken& token, bool important,
                                   const DocumentContainer* container);
void css_parse_text_emphasis_position(Style& style, const CssTokens& tokens, bool important);
void css_parse_text_emphasis(Style& style, const CssTokens& tokens, bool important,
                             const DocumentContainer* container);
std::optional<std::string> css_parse_list_style_image(const CssToken& token);
void css_parse_list_style(Style& style, const CssTokens& tokens, const std::string& base_url, bool important);

// Flex, alignment, grid, font shorthand and counters.
void css_parse_flex(Style& style, const CssTokens& tokens, bool important);
void css_parse_flex_flow(Style& style, const CssTokens& tokens, bool important);
void css_parse_alignment(Style& style, StringId id, const CssTokens& tokens, bool important);
// `safe` or `unsafe` before a positional keyword of justify-content or
// align-content: the keyword's index with the overflow bit of the alignment
// codes (unsafe 1024, safe 2048); nothing for any other value.
std::optional<std::int32_t> css_parse_content_overflow(StringId id, const CssTokens& tokens);
void css_parse_grid_template(Style& style, StringId id, const CssTokens& tokens, bool important);
void css_parse_font(Style& style, CssTokens tokens, bool important);
std::vector<std::string> css_parse_counter_list(const CssTokens& tokens);

// Backgrounds.
void css_parse_background(Style& style, StringIdTable& names, const CssTokens& tokens, const std::string& base_url,
                          bool important, const DocumentContainer* container);
void css_parse_background_image(Style& style, StringIdTable& names, const CssTokens& tokens,
                                const std::string& base_url, bool important, const DocumentContainer* container);
void css_parse_background_position(Style& style, const CssTokens& tokens, bool important);
void css_parse_background_size(Style& style, const CssTokens& tokens, bool important);
void css_parse_background_keywords(Style& style, StringId id, const CssTokens& tokens, bool important);
void css_parse_background_repeat(Style& style, const CssTokens& tokens, bool important);

// A background-repeat value: the four single keywords keep their codes (0
// repeat, 1 repeat-x, 2 repeat-y, 3 no-repeat); any other pair of per-axis
// styles is 4 + 4 * x + y. An axis style is 0 repeat, 1 space, 2 round, 3
// no-repeat.
struct BackgroundRepeatAxes {
  std::uint32_t x = 0, y = 0;
};
std::uint32_t background_repeat_code(BackgroundRepeatAxes axes);
BackgroundRepeatAxes background_repeat_axes(std::uint32_t code);
// The repeat of one layer from tokens[i] on (one keyword, or two axis
// styles); `i` moves past what it read. Nothing when tokens[i] is none.
std::optional<std::uint32_t> css_parse_layer_repeat(const CssTokens& tokens, std::size_t& i);

}  // namespace folia
