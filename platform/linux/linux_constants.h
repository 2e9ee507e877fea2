// Kernel interface numbers that older system headers may not define yet.
#pragma once

namespace platform {

inline constexpr int kPrSetMdwe = 65;
inline constexpr int kPrGetMdwe = 66;
inline constexpr long kMdweRefuseExecGain = 1;
inline constexpr long kMdweNoInherit = 2;
inline constexpr unsigned long kAddrNoRandomize = 0x0040000;
inline constexpr unsigned long kPersonalityQuery = 0xffffffff;

}  // namespace platform
