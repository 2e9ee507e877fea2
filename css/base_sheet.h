// The base style sheet every widget document is laid out under: the layout
// engine's master sheet, the form-control sheet, and the widget profile's
// sheet with the root variables put in and its :where() wrappers taken off.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "css/root_variables.h"

namespace css {

// The form-control rules, one a line, with a newline before the first and
// after the last.
std::string_view form_control_sheet();

// Every var(NAME) or var(NAME, FALLBACK) replaced by the first root variable
// of that exact name, else by the trimmed fallback; one without either stays.
// Neither put-in values nor fallbacks are searched again.
std::string substitute_root_variables(std::string_view text, std::span<const RootVariable> vars);
// Every :where(ARGS) replaced by ARGS, unless ARGS is a list followed by more
// of the same selector (':where(a,b) c' stays). Arguments are not searched again.
std::string unwrap_where(std::string_view text);

// Master, form-control and profile sheet (the last one substituted and unwrapped).
std::string compose_base_style_sheet(std::string_view master, std::string_view profile,
                                     std::span<const RootVariable> vars);
// Stores the text unless it equals the stored one; true when it changed (the
// caller then releases its layout document and clears its rebuild-pending flag).
bool install_base_style_sheet(std::string& stored, std::string text);

}  // namespace css
