// CSS counters as generated content sees them: the owner of a counter in
// scope, and the texts of counter() and counters().
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folia/element/element.h"

namespace folia {

// The element that owns counter `name` for `id`: the element itself, a
// preceding sibling, or the same for each ancestor in turn (descendants of
// siblings are not searched).
std::optional<ElementId> counter_scope_owner(const Document& doc, ElementId id, StringId name);
// The value of the counter in scope as text in the counter style `style`
// (a lower-case name). Creates the counter at 0 on the element when nobody
// holds it.
std::string counter_text(Document& doc, StringIdTable& names, ElementId id, std::string_view name,
                         std::string_view style = "decimal");
// counters(name, separator[, style]): the values of every counter of that name in
// scope (each found by the scope search, the next from its owner's parent),
// outermost first, joined by the separator (stripped of quotes).
// Creates the counter at 0 on the element when nobody holds it. Fewer than
// two arguments give an empty text.
std::string counters_text(Document& doc, StringIdTable& names, ElementId id, const std::vector<std::string>& args);
// counters_text's pieces in order (values and separators), each handed to
// `piece` as it is made; a false answer ends the text there.
void counters_pieces(Document& doc, StringIdTable& names, ElementId id, const std::vector<std::string>& args,
                     const std::function<bool(std::string_view)>& piece);
// Each text trimmed of HTML white space.
std::vector<std::string> html_trim_each(const std::vector<std::string>& texts);

}  // namespace folia
