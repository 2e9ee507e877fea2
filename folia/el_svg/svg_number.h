// The number grammar of SVG attributes, path data and point lists.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace folia {

struct SvgNumber {
  bool found = false;
  float value = 0;
};

// Skips white space (bytes 9 to 13, space) and commas from `pos`, then
// reads one number: sign, digits, a fraction, an exponent. On success
// `pos` ends after the number; "1.5.5" reads 1.5 then .5, "2em" reads 2.
SvgNumber svg_read_number(std::string_view text, std::size_t& pos);

// The numbers of a list, letters and one "%" after each dropped (units are
// never applied); the list ends at the first text that is no number.
std::vector<float> svg_read_number_list(std::string_view text);

}  // namespace folia
