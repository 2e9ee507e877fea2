// folia-css-decl: parses a declaration block and prints the typed property
// values it stores, one per line.
//
//   folia-css-decl 'margin: 1px 2px; color: red'
//   echo 'border: 2px dashed' | folia-css-decl
#include <iostream>
#include <iterator>
#include <string>

#include "folia/css/declaration.h"
#include "folia/css/dump.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) text += std::string(i > 1 ? " " : "") + argv[i];
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::Style style;
  folia::css_parse_style_block(style, names, folia::css_parse_component_values(text, folia::parse_mode::kNested), "",
                               nullptr);
  std::cout << folia::css_dump_style(style, names);
  return 0;
}
