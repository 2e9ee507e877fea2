// The URI functions (encodeURI, encodeURIComponent, decodeURI,
// decodeURIComponent) and escape and unescape, over WTF-8 strings. Their
// behaviours are declared with the behaviour list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

// Appends one UTF-16 code unit: a trail surrogate right after a lead
// surrogate at the end of `out` joins it into one four-byte character.
void wtf8_append_code_unit(std::string& out, std::uint16_t unit);

}  // namespace kelvo
