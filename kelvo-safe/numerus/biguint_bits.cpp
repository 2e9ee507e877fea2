// Bitwise operations on magnitudes.
#include <algorithm>

#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

// ORs b into a's digits in place; normalised inputs need no normalising after, as OR clears no top
// digit.
BigUint biguint_or_owned(BigUint&& a, const BigUint& b) {
  std::size_t n = std::min(a.size(), b.size());
  Digit* p = a.data();
  for (std::size_t i = 0; i < n; ++i) p[i] |= b[i];
  // With sizes 2 and 5, digits 2 to 4 of b are appended unchanged.
  if (b.size() > a.size()) a.append(b.digits().subspan(a.size()));
  return std::move(a);
}

}  // namespace kelvo::numerus
