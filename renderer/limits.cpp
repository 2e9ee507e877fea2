/*
 * Turns a passed limit into a lasting stop of the widget. The layout and name checks both end in
 * report_limit_violation, where the stopped flag lets just the first violation through.
 */
#include "renderer/limits.h"

#include "folia/widget/layout_limit_text.h"

namespace renderer {

// The tree's "stopped" flag is the limit-violated mark; "frozen" is the stop.
void report_limit_violation(shadow::ShadowDocument& doc, std::string_view detail, std::string_view summary,
                            const std::function<void()>& on_fatal) {
  if (doc.stopped) return;
  doc.stopped = true;
  doc.diagnostics.emplace_back(detail);
  // A widget that is already frozen keeps its earlier fatal message and gets no on_fatal call; it
  // gains only the diagnostic and the pending render.
  if (!doc.frozen) {
    doc.frozen = true;
    doc.fatal_message = std::string(summary);
    doc.frozen_fatal = true;
    if (on_fatal) on_fatal();
  }
  doc.render_pending = true;
}

void report_layout_limit(shadow::ShadowDocument& doc, std::uint64_t count) {
  report_limit_violation(doc, folia::layout_limit_diagnostic(count), folia::kLayoutLimitFatal);
}

void check_name_totals(shadow::ShadowDocument& doc, std::uint64_t names, std::uint64_t bytes) {
  // Both limits are inclusive: 20000 names pass, 20001 are reported.
  if (names <= kNameLimit && bytes <= kNameByteLimit) return;
  report_limit_violation(doc,
                         "name limit: more than " + std::to_string(kNameLimit) + " names or " +
                             std::to_string(kNameByteLimit) + " bytes of names",
                         "Name limit exceeded");
}

}  // namespace renderer
