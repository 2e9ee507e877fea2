// Helpers shared by the shadow tree's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shadow/testing/document_script.h"

namespace shadow::test {

// The root style of a new light document: each root variable as `name:value !important`.
inline std::string root_style(bool dark = false) {
  static const char* const kLight[] = {"#ffffff", "#000000", "#707579", "#3390ec", "#3390ec", "#ffffff", "#f4f4f5",
                                       "#3390ec", "#707579", "#e53935", "#ffffff", "#3390ec", "#e7e7e7", "#ffffff",
                                       "#ffffff"};
  static const char* const kDark[] = {"#212121", "#ffffff", "#aaaaaa", "#8774e1", "#8774e1", "#ffffff", "#181818",
                                      "#8774e1", "#aaaaaa", "#ff595a", "#212121", "#8774e1", "#3d3d3d", "#212121",
                                      "#212121"};
  static const char* const kNames[] = {"bg-color", "text-color", "hint-color", "link-color", "button-color",
                                       "button-text-color", "secondary-bg-color", "accent-text-color",
                                       "subtitle-text-color", "destructive-text-color", "section-bg-color",
                                       "section-header-text-color", "section-separator-color", "header-bg-color",
                                       "bottom-bar-bg-color"};
  std::string out;
  for (int i = 0; i < 15; ++i) {
    out += std::string("--qm-theme-") + kNames[i] + ':' + (dark ? kDark[i] : kLight[i]) + " !important;";
  }
  out += std::string("--qm-color-scheme:") + (dark ? "dark" : "light") + " !important;";
  out += "--qm-text-font-size:15px !important;--qm-text-line-height:1.35 !important;";
  out += "--qm-text-padding:8px 12px !important";
  for (const char* side : {"inset-top", "inset-right", "inset-bottom", "inset-left", "corner-left", "corner-right"}) {
    out += std::string(";--qm-content-safe-area-") + side + ":0px !important";
  }
  return out;
}

inline constexpr std::string_view kAdoptBody = R"({"op":"el","id":2,"adopt":"body"})";

// Runs the script lines and returns what they printed; fails the test on a script error.
std::string run(testing::DocumentScript& script, std::string_view lines);
// One "ops" message of the operations.
std::string ops_line(const std::vector<std::string>& ops);
// The body's markup in the page: from "<body" to "</body>".
std::string body_of(const std::string& page);

}  // namespace shadow::test
