// The renderer's document-level steps that the tree's tests and tools need:
// the limit stop, the freeze and the safe area, written to the renderer's rules.
#pragma once

#include <functional>
#include <string_view>

#include "shadow/operation_context.h"
#include "shadow/shadow_tree.h"

namespace shadow::testing {

// Stops the document; the first time it also freezes it as fatal with the
// summary and runs on_fatal. Always asks for a render.
void report_limit_violation(ShadowDocument&, std::string_view detail, std::string_view summary,
                            const std::function<void()>& on_fatal);
// The first freeze wins; it empties the pointer states through the context.
void freeze_shadow_document(ShadowDocument&, std::string_view reason, bool fatal, OperationContext&);
// True when the safe-area variables changed.
bool set_content_safe_area(ShadowDocument&, const JsonValue& inset);

}  // namespace shadow::testing
