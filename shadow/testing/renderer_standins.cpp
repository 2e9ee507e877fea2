/*
 * Applies the document-level steps by setting flags and messages on the document and telling the
 * caller through a callback, the context or the return value.
 */
#include "shadow/testing/renderer_standins.h"

namespace shadow::testing {

void report_limit_violation(ShadowDocument& document, std::string_view detail, std::string_view summary,
                            const std::function<void()>& on_fatal) {
  document.stopped = true;
  document.diagnostics.emplace_back(detail);
  // A document already paused by an earlier freeze is stopped too, but keeps its first message and
  // non-fatal state.
  if (!document.frozen) {
    document.frozen = true;
    document.frozen_fatal = true;
    document.fatal_message = summary;
    on_fatal();
  }
  document.render_pending = true;
}

void freeze_shadow_document(ShadowDocument& document, std::string_view reason, bool fatal,
                            OperationContext& context) {
  if (document.frozen) return;
  document.frozen = true;
  document.fatal_message = reason;
  document.frozen_fatal = fatal;
  context.clear_pointer_states();
}

bool set_content_safe_area(ShadowDocument& document, const JsonValue& inset) {
  std::vector<css::RootVariable> vars = css::content_safe_area_css_vars(inset);
  if (vars == document.root_variables.safe_area) return false;
  document.root_variables.safe_area = std::move(vars);
  // Unchanged variables return earlier, so this rebuild runs only for a real change.
  css::rebuild_root_variables(document.root_variables);
  return true;
}

}  // namespace shadow::testing
