/*
 * Runs a callback over a list of pages and sends each page's text to standard output or to a file
 * of its own. Failures that stop the run give status 2 at once, while a page answering 1 only
 * marks the final status. Two small helpers read files and the viewport argument for the tools.
 */
#include "folia/testing/page_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace folia::testing {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::optional<std::pair<float, float>> parse_viewport(std::string_view text) {
  unsigned w = 0, h = 0;
  char tail = 0;
  // The extra %c catches anything after the height: "360x640" converts two values and passes,
  // "360x640px" converts three and is refused.
  if (std::sscanf(std::string(text).c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0) return std::nullopt;
  return std::pair{static_cast<float>(w), static_cast<float>(h)};
}

int run_page_tool(const char* tool, const std::string& ua_path, const std::string& out_dir,
                  const std::vector<std::string>& pages, const char* suffix, const PageText& page) {
  std::string ua;
  if (!ua_path.empty() && !read_file(ua_path, ua)) {
    std::cerr << tool << ": cannot read " << ua_path << "\n";
    return 2;
  }
  if (!out_dir.empty()) {
    // With an error_code the call reports failure without throwing, and a folder that already
    // exists is no error.
    std::error_code error;
    std::filesystem::create_directories(out_dir, error);
    if (error) {
      std::cerr << tool << ": cannot create " << out_dir << "\n";
      return 2;
    }
  }
  int status = 0;
  for (const std::string& path : pages) {
    std::string html;
    if (!read_file(path, html)) {
      std::cerr << tool << ": cannot read " << path << "\n";
      return 2;
    }
    const std::string name = std::filesystem::path(path).stem().string();
    std::string out;
    // The null pointer lets the callback tell "no sheet given" from a sheet that was read and is
    // empty.
    const int result = page(path, name, html, ua_path.empty() ? nullptr : &ua, out);
    if (result == 2) return 2;
    if (out_dir.empty()) {
      std::cout << out;
    } else {
      std::ofstream f(std::filesystem::path(out_dir) / (name + suffix), std::ios::binary);
      if (!f || !(f << out)) {
        std::cerr << tool << ": cannot write into " << out_dir << "\n";
        return 2;
      }
    }
    // Status 1 sticks: later pages still run, and a later 0 does not clear it.
    if (result != 0) status = 1;
  }
  return status;
}

}  // namespace folia::testing
