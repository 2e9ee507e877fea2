/*
 * Parses the command line, writes the profile files it names, runs one script through a
 * DocumentScript and prints the chosen views of the document that is left. The arguments are read
 * to the end before a file is touched, so a usage error found there has no side effects. The views
 * share one script object, so they show the state after its last message, and a script that fails
 * returns before they are made.
 */
#include "shadow/testing/document_dump.h"

#include <fstream>
#include <sstream>

#include "shadow/testing/document_script.h"
#include "shadow/testing/invariants.h"
#include "shadow/widget_profile.h"

namespace shadow::testing {

namespace {

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

bool write_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace

int run_document_dump(const std::vector<std::string_view>& args, std::string& out, std::string& err) {
  std::string script_path, markup_path, ua_sheet_path, profile_path;
  bool tree = false, calls = false, check = false, style_sheets = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // A file option that comes last has no value, matches no branch with has_value and ends in the
    // usage error.
    bool has_value = i + 1 < args.size();
    if (a == "--markup" && has_value) {
      markup_path = args[++i];
    } else if (a == "--ua-sheet" && has_value) {
      ua_sheet_path = args[++i];
    } else if (a == "--profile" && has_value) {
      profile_path = args[++i];
    } else if (a == "--tree") {
      tree = true;
    } else if (a == "--calls") {
      calls = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--style-sheets") {
      style_sheets = true;
    } else if (!a.starts_with("--") && script_path.empty()) {
      // A second plain argument also lands in the usage error, because only an empty script_path
      // takes one.
      script_path = a;
    } else {
      err += kDocumentDumpUsage;
      return 2;
    }
  }
  auto cannot = [&](std::string_view what, const std::string& path) {
    err += "widget_document_dump: cannot " + std::string(what) + ' ' + path + '\n';
    return 2;
  };
  if (!ua_sheet_path.empty() && !write_file(ua_sheet_path, widget_profile_ua_stylesheet())) {
    return cannot("write", ua_sheet_path);
  }
  if (!profile_path.empty() && !write_file(profile_path, widget_profile_text())) return cannot("write", profile_path);
  // No script is fine when a profile file was asked for: --ua-sheet FILE alone returns 0, while
  // --tree alone has no document to show and returns 2.
  if (script_path.empty()) {
    if (!ua_sheet_path.empty() || !profile_path.empty()) return 0;
    err += kDocumentDumpUsage;
    return 2;
  }
  std::string text;
  if (!read_file(script_path, text)) return cannot("read", script_path);
  DocumentScript script;
  if (auto error = script.run_script(text, check, out)) {
    out += error->message + '\n';
    return error->exit_code;
  }
  if (!markup_path.empty() && !write_file(markup_path, script.page())) return cannot("write", markup_path);
  if (tree) out += "== tree\n" + shadow_tree_lines(script.document);
  if (calls) out += "== calls\n" + script.call_lines();
  if (style_sheets) out += "== style-sheets\n" + script.style_sheet_lines();
  return 0;
}

}  // namespace shadow::testing
