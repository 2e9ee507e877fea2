// The style snapshot of an element as folia-doc-dump's --snapshot prints it:
// "% <field> <value>" per field, in the record's group order.
#pragma once

#include <string>
#include <string_view>

#include "computed_style/style_snapshot.h"
#include "folia/document/document.h"

namespace computed_style::testing {

// The fields of `s`, each line's name after `prefix` ("before." and "after."
// for the pseudo-element snapshots). Lengths are unit/keyword/number/
// predefined, colours as the computed dumps print them, texts quoted, lists
// space-separated, an absent value "none".
std::string snapshot_lines(const StyleSnapshot& s, std::string_view prefix = "");

// "# snapshot #<id>" and the lines of the element's snapshot as the widget
// side asks it (depth 0); "# snapshot #<id> none" for an index outside the
// element table.
std::string element_snapshot_dump(folia::Document& doc, folia::DocumentContainerHandle& handle,
                                  std::uint64_t element);

}  // namespace computed_style::testing
