// The widget document driven by script lines, as the renderer's decoder
// would drive it: one JSON message per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shadow/markup.h"
#include "shadow/shadow_tree.h"
#include "shadow/testing/plain_context.h"

namespace shadow::testing {

inline constexpr std::size_t kOpsPerMessageLimit = 200000;

struct ScriptError {
  int exit_code = 0;  // 2 for a bad line, 1 for a broken invariant
  std::string message;
};

class DocumentScript {
 public:
  ShadowDocument document = new_shadow_document();
  PlainOperationContext context;
  StyleOverlay overlay;

  // Runs one message and appends what it prints; false when the line is not a JSON object.
  bool run_message(std::string_view line, std::string& out);
  // Runs a whole script (empty lines and lines starting with '#' skipped); with
  // check, the invariants after every line. The error names the line.
  std::optional<ScriptError> run_script(std::string_view script, bool check, std::string& out);

  std::string page() const;
  // `SLOT "TEXT"` for each style element collected from the root.
  std::string style_sheet_lines() const;
  std::string call_lines() const;
};

}  // namespace shadow::testing
