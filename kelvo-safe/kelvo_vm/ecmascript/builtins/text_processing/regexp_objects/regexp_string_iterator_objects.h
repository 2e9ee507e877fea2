// RegExp String Iterator objects: the record push and the iterator value.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// Appends the record (its size counted) and answers its object.
Object heap_create_regexp_string_iterator(Heap& heap, RegExpStringIteratorRecord record);
// CreateRegExpStringIterator(R, S, global, fullUnicode).
Value create_regexp_string_iterator(Agent& agent, Object regexp, Value string, bool global, bool full_unicode);

}  // namespace kelvo
