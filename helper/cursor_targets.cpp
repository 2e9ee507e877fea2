/*
 * Passes data-qwid text on to the layout library's node index.
 */
#include "helper/cursor_targets.h"

#include "folia/widget/node_index.h"

namespace helper {

std::int64_t parse_node_id(std::string_view value) { return folia::node_id_of_value(value); }

}  // namespace helper
