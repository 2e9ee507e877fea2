// Byte-level scans of style attribute texts: the light declaration splitter
// and the classifiers that decide, before any CSS parsing, how an old and a
// new style text differ. All are pure functions of their arguments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folia/names/string_id.h"

namespace folia {

// The properties a compositor-only style change touches (ids in the order
// of the new text), the changed declarations as CSS text, and a flag that
// is cleared when opacity or transform changed.
struct StyleHoleChange {
  std::vector<StringId> properties;
  std::string text;
  bool flag = true;
};

struct StyleDeclaration {
  std::string name, value;
};

// Whether `needle` (never empty) occurs in `haystack`.
bool patch_find_substring(std::string_view haystack, std::string_view needle);
// Whether the text uses a counter: "counter" in any case followed by "(",
// "-", "s" or "S".
bool text_mentions_counter(std::string_view text);
// Whether the text contains "counter" or "var(".
bool text_mentions_counter_or_var(std::string_view text);

// Splits a style text at the ";" outside quotes and parentheses. Names are
// trimmed of tab, line feed and space and lower-cased (custom properties
// keep their case); values are kept as written. A last piece left inside
// quotes or parentheses is dropped; a piece without ":" becomes a name with
// an empty value.
std::vector<StyleDeclaration> style_declarations_split(std::string_view text);
// Pairwise equal names and values (lists of different lengths are not equal).
bool style_declarations_equal(const std::vector<StyleDeclaration>& a, const std::vector<StyleDeclaration>& b);
// Puts the declarations of a simple style text into `out` (later names
// replace earlier ones); false, with `out` unchanged, for a text with
// quotes, backslashes, braces, "/*" or "url(", or a piece without ":".
bool style_text_to_map(std::string_view text, std::map<std::string, std::string>& out);

// Whether only opacity, transform or background-color values changed (with
// the option set); records them in `change`.
bool style_change_compositor_only(bool option, std::string_view old_text, std::string_view new_text,
                                  StyleHoleChange& change);
// Whether the texts differ at most in a valid width declaration.
bool style_change_width_only(std::string_view old_text, std::string_view new_text);
// An old and a new style text split once, for the classifiers below that
// take both texts (the forms without it split the texts themselves).
struct StyleTextSplit {
  std::vector<StyleDeclaration> old_list, new_list;
};
StyleTextSplit style_texts_split(std::string_view old_text, std::string_view new_text);

// Whether the texts are equal once -fo-anim and background-color
// declarations are left out (with the option set).
bool style_change_same_declarations(bool option, std::string_view old_text, std::string_view new_text);
bool style_change_same_declarations(bool option, std::string_view old_text, std::string_view new_text,
                                    const StyleTextSplit& split);
// Whether the changed run of declarations (between the common prefix and
// suffix) declares no custom property.
bool style_change_keeps_custom_properties(std::string_view old_text, std::string_view new_text);
bool style_change_keeps_custom_properties(std::string_view old_text, std::string_view new_text,
                                          const StyleTextSplit& split);
// Name-to-value maps of the two texts (later names replace earlier ones).
std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
style_texts_to_maps(std::string_view old_text, std::string_view new_text);
std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
style_texts_to_maps(const StyleTextSplit& split);

// Whether a changed property of this name can be applied by a relayout of
// the element, optionally refusing offsets (insets, margins, paddings) and
// sizes.
bool style_property_is_patchable(bool exclude_offsets, bool exclude_sizes, std::string_view name);
// The repaint level after a change of the property: 1 repaints the element,
// 3 its text too, 2 SVG paint, 0 needs more than a repaint.
std::uint32_t style_property_repaint_level(std::uint32_t level, std::string_view name);

}  // namespace folia
