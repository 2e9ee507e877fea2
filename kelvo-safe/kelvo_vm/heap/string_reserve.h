// Room for many new heap strings at once, for a loop that is about to make
// them: the string records and the intern table grow once instead of step
// by step.
#pragma once

#include <cstdint>

namespace kelvo {

class Heap;

// Makes room for `additional` more strings; a refused allocation leaves the
// records to grow as they would have.
void heap_reserve_strings(Heap& heap, std::uint64_t additional);

}  // namespace kelvo
