// Builtin function objects made outside the intrinsic builders (host
// functions, the shell's own), the prototype of the function kinds without
// user code. The behaviours of %Function.prototype%, %ThrowTypeError% and
// "return the this value" are rows of the behaviour list defined here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

struct BuiltinFunctionDescription {
  Object prototype;  // none: %Function.prototype%
  std::string_view name;
  std::optional<std::string_view> prefix;
  std::uint32_t length = 0;
  std::uint32_t realm = 0;  // 0: the running context's realm
};

// A new plain builtin function; a backing object with "length" then "name"
// only when the prototype is not the realm's %Function.prototype%. A length
// above 255 is kept whole in that backing object ("length" of the record
// reads 255 otherwise). Needs a running execution context.
BaseIndex<BuiltinFunctionRecord> create_builtin_function(Agent& agent, PlainBehaviour behaviour,
                                                         const BuiltinFunctionDescription& description);

// [[GetPrototypeOf]] of the function kinds (bound, builtin, script, builtin
// constructor, promise resolving and finally functions): the backing
// object's prototype, else the kind's default.
Object function_kind_get_prototype_of(Agent& agent, Object function);

}  // namespace kelvo
