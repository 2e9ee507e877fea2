// tansy_dump: reads markup (UTF-8 bytes) from standard input and prints its
// parse tree in the html5lib "#document" format on standard output.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "folia/tansy/html_parse.h"
#include "folia/tansy/tree_dump.h"

int main() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  folia::tansy::HtmlParseOutput out;
  folia::tansy::tansy_parse(out, input.data(), input.size());
  std::string text = "#document\n" + folia::tansy::dump_document(out, input.data(), input.size());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
