/*
 * Joins operations into one JSON script line, runs such lines on a document with any script error
 * reported as a test failure, and cuts the body markup out of a page for comparison.
 */
#include "shadow/tests/test_support.h"

#include <gtest/gtest.h>

namespace shadow::test {

std::string run(testing::DocumentScript& script, std::string_view lines) {
  std::string out;
  auto error = script.run_script(lines, true, out);
  EXPECT_FALSE(error) << (error ? error->message : "");
  return out;
}

std::string ops_line(const std::vector<std::string>& ops) {
  std::string line = R"({"type":"ops","ops":[)";
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (i) line += ',';
    line += ops[i];
  }
  return line + "]}\n";
}

std::string body_of(const std::string& page) {
  std::size_t start = page.find("<body");
  std::size_t end = page.rfind("</body>");
  if (start == std::string::npos || end == std::string::npos) return {};
  // The 7 is the length of "</body>", which keeps the closing tag.
  return page.substr(start, end + 7 - start);
}

}  // namespace shadow::test
