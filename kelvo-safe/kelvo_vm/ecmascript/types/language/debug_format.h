// Diagnostic text of values and handles (fatal stops, assertions, dumps).
//
// Compact form: tuples as Name(field, ...). Alternate form: each field on its
// own line, indented by four spaces and followed by a comma.
#pragma once

#include <cstdint>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/element_array_class.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

struct JsError {
  Value value;
};

// "Name(index)" of a handle of a record kind (index = handle - 1).
std::string handle_debug_format(HeapKind kind, std::uint32_t handle, bool alternate = false);
std::string value_debug_format(Value v, bool alternate = false);
std::string object_debug_format(Object o, bool alternate = false);
std::string function_debug_format(Value f, bool alternate = false);
// "String(HeapString(n))" or "SmallString(\"text\")".
std::string string_debug_format(Value s, bool alternate = false);
// The quoted text of a small string.
std::string small_string_debug_format(SmallString s);
// The bare number of an Integer, SmallF64 or SmallBigInt payload.
std::string number_payload_debug_format(Value v);
std::string error_value_debug_format(const JsError& e, bool alternate = false);
std::string property_key_display(Heap& heap, PropertyKey key);
const char* element_array_class_debug_format(ElementArrayClass cls);

}  // namespace kelvo
