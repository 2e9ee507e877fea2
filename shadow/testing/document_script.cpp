/*
 * Splits a script into lines, parses each as a JSON message and applies it to the document by its
 * type. Operations go through the shared context, which logs the calls they cause, while an
 * overlay message is only stored and takes effect when page() builds the markup. The document,
 * context and overlay live across messages, so the order of lines matters and a later run_script
 * call continues from the state the earlier one left.
 */
#include "shadow/testing/document_script.h"

#include "cstd/cstd.h"
#include "shadow/node_ops.h"
#include "shadow/page.h"
#include "shadow/testing/invariants.h"
#include "shadow/testing/renderer_standins.h"
#include "shadow/tree_walks.h"

namespace shadow::testing {

namespace {

using sandbox::json_object_get;
using sandbox::json_object_get_or_null;

void print_changed(bool changed, std::string& out) { out += changed ? "changed true\n" : "changed false\n"; }

// Builds a fresh overlay, so a message without animated entries clears those of the message before
// it.
StyleOverlay overlay_from(const JsonValue& message) {
  StyleOverlay overlay;
  if (const JsonValue::Object* animated = json_object_get_or_null(message, "animated").if_object()) {
    for (const sandbox::JsonEntry& entry : *animated) {
      std::int64_t id = cstd::cstd_atoi(entry.key.data(), entry.key.size()).value;
      // Indexing creates the entry even when the value is no array, which leaves that id with an
      // empty list. Pairs that are not two strings are skipped one by one.
      auto& list = overlay.animated_overrides[id];
      const JsonValue::Array* pairs = entry.value.if_array();
      if (!pairs) continue;
      for (const JsonValue& pair : *pairs) {
        const JsonValue::Array* p = pair.if_array();
        if (p && p->size() >= 2 && (*p)[0].is_string() && (*p)[1].is_string()) {
          list.emplace_back((*p)[0].as_string(), (*p)[1].as_string());
        }
      }
    }
  }
  overlay.edited_node_id = node_id_from_json(json_object_get(message, "edited"));
  return overlay;
}

}  // namespace

bool DocumentScript::run_message(std::string_view line, std::string& out) {
  std::optional<JsonValue> parsed = sandbox::json_parse(line);
  if (!parsed || !parsed->is_object()) return false;
  const JsonValue& message = *parsed;
  const JsonValue& type = json_object_get_or_null(message, "type");
  std::string_view kind = type.is_string() ? std::string_view(type.as_string()) : std::string_view();
  if (kind == "ops") {
    std::vector<JsonValue> violations;
    const JsonValue& ops = json_object_get_or_null(message, "ops");
    // The size is tested before the first operation runs, so a batch of 200,001 leaves the
    // document untouched and yields one violation.
    if (ops.is_array() && ops.as_array().size() > kOpsPerMessageLimit) {
      push_violation(violations,
                     "ops limit: " + std::to_string(ops.as_array().size()) + " operations in one batch");
    } else {
      apply_node_ops(document, ops, context, violations);
    }
    out += "violations " + sandbox::json_to_string(JsonValue(std::move(violations))) + '\n';
  } else if (kind == "frozen") {
    const JsonValue& reason = json_object_get_or_null(message, "reason");
    const JsonValue& fatal = json_object_get_or_null(message, "fatal");
    freeze_shadow_document(document, reason.is_string() ? std::string_view(reason.as_string()) : std::string_view(),
                           fatal.is_bool() && fatal.as_bool(), context);
  } else if (kind == "theme") {
    // The flag marks the variables as coming from a client theme. The script test expects a later
    // scheme message to leave them alone.
    document.root_variables.explicit_theme = true;
    print_changed(css::theme_css_custom_properties(document.root_variables, json_object_get_or_null(message, "theme")),
                  out);
  } else if (kind == "safeArea") {
    print_changed(set_content_safe_area(document, json_object_get_or_null(message, "inset")), out);
  } else if (kind == "scheme") {
    const JsonValue& dark = json_object_get_or_null(message, "dark");
    print_changed(set_dark_color_scheme(document, dark.is_bool() && dark.as_bool()), out);
  } else if (kind == "overlay") {
    overlay = overlay_from(message);
  }
  // An unknown or missing type is accepted without effect; false is kept for lines that are not
  // JSON objects.
  return true;
}

std::optional<ScriptError> DocumentScript::run_script(std::string_view script, bool check, std::string& out) {
  std::size_t number = 0;
  while (!script.empty()) {
    std::size_t end = script.find('\n');
    std::string_view line = script.substr(0, end);
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the number in an error is the line's
    // place in the script.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!run_message(line, out)) return ScriptError{2, "line " + std::to_string(number) + ": not a JSON object"};
    if (check) {
      // Checking after each message ties a broken invariant to the first message that caused it.
      if (auto broken = check_shadow_invariants(document)) return ScriptError{1, "invariant broken: " + *broken};
    }
  }
  return std::nullopt;
}

std::string DocumentScript::page() const { return build_frozen_page(document, overlay); }

std::string DocumentScript::style_sheet_lines() const {
  std::vector<Slot> slots;
  std::string texts;
  // The walk from the root also fills texts, which is not needed here: the lines quote the text
  // each node holds.
  collect_style_elements(document, kRootSlot, slots, texts);
  std::string out;
  for (Slot slot : slots) out += std::to_string(slot) + ' ' + quote_text(shadow_node_at(document, slot).text) + '\n';
  return out;
}

std::string DocumentScript::call_lines() const {
  std::string out;
  for (const std::string& call : context.calls) out += call + '\n';
  return out;
}

}  // namespace shadow::testing
