// Primitive wrapper objects and property reads on primitives: the wrapper's
// own properties and keys, the GetValue read on a primitive base (which
// makes no wrapper), and the append of a String value's text to WTF-8.
#pragma once

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"

namespace kelvo {

// [[GetOwnProperty]] of a wrapper: a wrapped string's index keys and
// "length" (slot 0), else the backing object's own property.
OwnLookup primitive_object_get_own_property(Agent& agent, Object wrapper, PropertyKey key, CacheHandle cache);
// [[OwnPropertyKeys]] of a wrapper: a wrapped string's indices, the backing
// object's larger integer keys, "length", then its other keys.
KeyVector primitive_object_own_property_keys(Agent& agent, Object wrapper);

// GetValue for a property of a primitive base, without user code: a private
// name is TypeError "can't access private field or method: object is not
// the right class"; undefined and null throw "Cannot read property 'KEY' of
// undefined." (or null); a string answers its index keys and "length"; then
// the running realm's prototype for the primitive's type is read. A getter
// found there is to be called with the primitive as this; a proxy on the way
// is cannot-answer.
TryResult<TryGetResult> primitive_base_try_get(Agent& agent, PropertyKey key, Value base);

// Appends the string's text, joining a lone lead surrogate at the end of
// the buffer with a lone trail surrogate at the start of the text.
void string_value_to_wtf8(Heap& heap, Value string, std::string& buffer);

}  // namespace kelvo
