// Reading integers from attribute texts (node ids and the like).
#pragma once

#include <cstdint>
#include <string_view>

namespace folia {

// Leading white space (bytes 9 to 13, space), an optional sign, decimal
// digits up to the first other byte; saturates at the signed 64-bit range.
// No digit gives 0.
std::int64_t document_atoi(std::string_view text);

}  // namespace folia
