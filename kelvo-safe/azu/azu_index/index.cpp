/*
 * Raises the fatal error for an index that no id can hold.
 */
#include "kelvo-safe/azu/azu_index/index.h"

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {

void nonmax_overflow() { kelvo::fatal("NonMaxU32 cannot hold u32::MAX"); }

}  // namespace kelvo::azu
