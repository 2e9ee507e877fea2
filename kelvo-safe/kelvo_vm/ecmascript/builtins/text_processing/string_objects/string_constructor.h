// The String constructor and String.fromCharCode, String.fromCodePoint and
// String.raw. Their behaviours are declared with the behaviour list.
#pragma once

#include <cstdint>
#include <span>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// The string of UTF-16 code units: pairs joined, lone surrogates in their
// three-byte form.
Value string_from_utf16_units(Heap& heap, std::span<const std::uint16_t> units);

}  // namespace kelvo
