// The diagnostic record shared by the parser, semantic analysis and the
// regular-expression check, and the operations on its labels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu {

// A constant text referred to, or a formatted text owned. Never relies on a
// terminating NUL: messages may carry any byte.
class DiagText {
 public:
  DiagText() = default;
  static DiagText constant(std::string_view text) {
    DiagText t;
    t.borrowed_ = text;
    return t;
  }
  static DiagText owned(std::string text) {
    DiagText t;
    t.owned_ = std::move(text);
    t.is_owned_ = true;
    return t;
  }
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  bool is_owned() const { return is_owned_; }

 private:
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

struct ParseDiagnostic {
  DiagText message;
  std::unique_ptr<std::vector<DiagnosticLabel>> labels;
  std::optional<DiagText> help;
  std::optional<std::string_view> code_scope;   // "TS" whenever a code is set
  std::optional<std::string_view> code_number;  // e.g. "2528"
  uint8_t severity = 2;

  std::string_view text() const { return message.view(); }
  std::unique_ptr<ParseDiagnostic> clone() const;
};

using DiagPtr = std::unique_ptr<ParseDiagnostic>;
using DiagList = std::vector<DiagPtr>;

// Label operations.
ParseDiagnostic& diagnostic_with_label(ParseDiagnostic& d, Span span);
ParseDiagnostic& diagnostic_with_text_label(ParseDiagnostic& d, DiagnosticLabel label);
ParseDiagnostic& diagnostic_with_two_labels(ParseDiagnostic& d, DiagnosticLabel first, DiagnosticLabel second);
ParseDiagnostic& diagnostic_add_label(ParseDiagnostic& d, DiagnosticLabel label);

}  // namespace kelvo::azu
