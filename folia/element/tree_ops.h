// Operations on the element tree shared by styling, form controls and the
// document builders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "folia/element/element.h"

namespace folia {

// Links `child` under `parent`. A table takes only tbody, thead, tfoot and
// caption; a script collects the child's text instead; a style keeps text
// and space children in `style_texts`; other non-tag parents ignore it.
void element_append_child(Document& doc, ElementId parent, ElementId child);
// Whether the element or an ancestor is an SVG root; the outermost one.
std::optional<ElementId> outermost_svg_root(const Document& doc, ElementId id);
// Unlinks `child` when `parent` is a tag element and is its parent.
void element_remove_child(Document& doc, ElementId parent, ElementId child);
// "script", "style", empty for kinds 25 to 28, else the interned tag name.
std::string element_tag_name(const Document& doc, const StringIdTable& names, ElementId id);
// Appends the texts of the subtree's text, space, comment and character-data
// elements; script and style subtrees add nothing.
void element_append_text_content(const Document& doc, ElementId id, std::string& out);
// Appends the text of the option a select shows: the first option with a
// "selected" attribute, or with `first_any` the first option at all, looking
// into optgroups. Sets `done` once an option was taken.
void select_selected_option_text(const Document& doc, ElementId id, bool first_any, std::string& out, bool& done);
// False exactly for the input types that show no editable text (byte-exact).
bool input_type_is_text_entry(std::string_view type);
// Unlinks every child whose tag name starts with "fo-".
void element_remove_anonymous_parts(Document& doc, const StringIdTable& names, ElementId id);
// The text content of the children that are not "fo-" parts.
std::string element_text_without_parts(const Document& doc, const StringIdTable& names, ElementId id);
// Creates a "fo-" part: a kind 0 element with the tag and style attribute, a
// text child when `content` is not empty, appended to `parent`.
ElementId element_add_anonymous_part(Document& doc, StringIdTable& names, ElementId parent, std::string_view tag,
                                     std::string_view style, std::string_view content);

}  // namespace folia
