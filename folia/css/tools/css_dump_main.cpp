// folia-css-dump: parses a style sheet (a file, or standard input) and prints
// its rules: selectors with specificity and order, layer flag, media lists
// and typed declarations.
//
//   folia-css-dump sheet.css [--width W --height H]
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "folia/css/dump.h"
#include "folia/css/stylesheet.h"

// The path stays empty unless an argument other than a flag names a file, and an empty path means
// standard input. The exit status is 1 only when that file cannot be opened.
int main(int argc, char** argv) {
  std::string path;
  folia::MediaFeatures features;
  // Viewport and device share one size, here and in the flags below, so width and device-width
  // queries see the same number: 800 unless --width is given.
  features.width = features.device_width = 800;
  features.height = features.device_height = 600;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--width" && i + 1 < argc) {
      // strtof yields 0 for text that does not start with a number, so such a value sets a width
      // of 0.
      features.width = features.device_width = std::strtof(argv[++i], nullptr);
    } else if (a == "--height" && i + 1 < argc) {
      features.height = features.device_height = std::strtof(argv[++i], nullptr);
    } else {
      // With several paths the last one wins.
      path = a;
    }
  }
  std::string bytes;
  if (path.empty()) {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "folia-css-dump: cannot open " << path << "\n";
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
  }
  folia::StringIdTable names;
  // This one table serves the parser, the dump and the media matching, so an id made by one means
  // the same name to the others.
  folia::seed_name_table(names);
  folia::DocumentContainer container;
  folia::SheetContext context(names, &container);
  context.features = features;
  folia::StyleSheet sheet;
  sheet.origin = 1;
  folia::css_parse_stylesheet(sheet, bytes, "", context, nullptr, true);
  std::cout << folia::css_dump_sheet(sheet, names);
  for (const auto& list : context.media_lists) {
    list->matches = folia::media_list_matches(*list, names, features);
  }
  std::cout << "media lists: " << context.media_lists.size() << "\n";
  return 0;
}
