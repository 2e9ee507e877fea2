/*
 * Copies diagnostics and sets their labels. The label list is allocated only when a label is
 * added, so null means none. The setters for one or two labels throw away earlier labels, while
 * diagnostic_add_label keeps them; all return the same diagnostic for chaining.
 */
#include "kelvo-safe/azu/azu_span/diagnostic.h"

namespace kelvo::azu {

std::unique_ptr<ParseDiagnostic> ParseDiagnostic::clone() const {
  auto d = std::make_unique<ParseDiagnostic>();
  d->message = message;
  // The list has a single owner, so the copy needs its own. Borrowed message text is not
  // duplicated: both diagnostics view the same characters.
  if (labels) d->labels = std::make_unique<std::vector<DiagnosticLabel>>(*labels);
  d->help = help;
  d->code_scope = code_scope;
  d->code_number = code_number;
  d->severity = severity;
  return d;
}

ParseDiagnostic& diagnostic_with_label(ParseDiagnostic& d, Span span) {
  return diagnostic_with_text_label(d, label_at(span));
}
ParseDiagnostic& diagnostic_with_text_label(ParseDiagnostic& d, DiagnosticLabel label) {
  d.labels = std::make_unique<std::vector<DiagnosticLabel>>();
  d.labels->push_back(std::move(label));
  return d;
}
ParseDiagnostic& diagnostic_with_two_labels(ParseDiagnostic& d, DiagnosticLabel first, DiagnosticLabel second) {
  d.labels = std::make_unique<std::vector<DiagnosticLabel>>();
  d.labels->push_back(std::move(first));
  d.labels->push_back(std::move(second));
  return d;
}
ParseDiagnostic& diagnostic_add_label(ParseDiagnostic& d, DiagnosticLabel label) {
  if (!d.labels) d.labels = std::make_unique<std::vector<DiagnosticLabel>>();
  d.labels->push_back(std::move(label));
  return d;
}

}  // namespace kelvo::azu
