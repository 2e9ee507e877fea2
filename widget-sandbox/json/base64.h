// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <string>
#include <string_view>

namespace sandbox {

// Appends the encoding of `bytes` to `out`, growing it once.
void base64_encode_into(std::string_view bytes, std::string& out);
std::string base64_encode(std::string_view bytes);

}  // namespace sandbox
