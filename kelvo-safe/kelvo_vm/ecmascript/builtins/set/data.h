// Set records: creation and the member operations over the shared entry
// operations of Map (a Set's value vector is its key vector).
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// A Set with an empty table and vector.
Object heap_create_set(Heap& heap, SetRecord data);

bool set_has_value(Heap& heap, Object set, Value value);
// Appends an absent value; 16 outside-record bytes are counted either way.
void set_add_value(Heap& heap, Object set, Value value);
bool set_delete_value(Heap& heap, Object set, Value value);
void set_clear(Heap& heap, Object set);
std::uint32_t set_size(Heap& heap, Object set);

}  // namespace kelvo
