// The date-string parser behind Date.parse and new Date(string): the
// interchange format read strictly, then a lenient form of it, then the
// free-form legacy syntax. Never throws.
#pragma once

#include <string_view>

namespace kelvo {

class Agent;

// The clipped, truncated time value of the text (WTF-8 bytes), or NaN.
double parse_date_string(Agent& agent, std::string_view text);

}  // namespace kelvo
