// folia-patch-dump: applies a script of hole patches to a page and compares
// the patched document with a fresh build of the markup it then shows.
#include <cstdio>
#include <iostream>
#include <string>

#include "folia/testing/patch_script.h"

namespace {

// Turns the command line into PatchScriptOptions, a page and an optional script, and leaves all
// the work and the exit status to run_patch_script. Anything malformed ends in usage and status 2
// before that call.
int usage() {
  std::cerr << "usage: folia-patch-dump [--ua FILE] [--viewport WxH] [--option NAME=0|1]... [--no-cache] [--holes] "
               "[--compare] PAGE.html [SCRIPT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  folia::testing::PatchScriptOptions options;
  std::string page;
  std::optional<std::string> script;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ua" || a == "--viewport" || a == "--option") {
      if (i + 1 >= argc) return usage();
      const std::string v = argv[++i];
      if (a == "--ua") {
        options.ua_path = v;
      } else if (a == "--viewport") {
        unsigned w = 0, h = 0;
        // Both numbers must be read and be non-zero: "800x600" gives 800 and 600, while "800"
        // yields only one and is refused.
        if (std::sscanf(v.c_str(), "%ux%u", &w, &h) != 2 || w == 0 || h == 0) return usage();
        options.viewport = {static_cast<float>(w), static_cast<float>(h)};
      } else {
        const std::size_t eq = v.find('=');
        if (eq == std::string::npos || (v.substr(eq + 1) != "0" && v.substr(eq + 1) != "1")) return usage();
        // The check above leaves exactly one character after the equals sign, so subtracting '0'
        // gives 0 or 1; "NAME=10" never gets here.
        options.options.emplace_back(v.substr(0, eq), v[eq + 1] - '0');
      }
    } else if (a == "--no-cache") {
      options.no_cache = true;
    } else if (a == "--holes") {
      options.holes = true;
    } else if (a == "--compare") {
      options.compare_at_end = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (page.empty()) {
      // The first plain argument is the page, the second the script; a third is an error.
      page = a;
    } else if (!script) {
      script = a;
    } else {
      return usage();
    }
  }
  if (page.empty()) return usage();
  return folia::testing::run_patch_script(options, page, script, std::cout, std::cerr);
}
