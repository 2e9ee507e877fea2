/*
 * Builds WeakMaps by handing kWeakMap to the shared construction steps.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"

namespace kelvo {

namespace {

// There is no shortcut, so even a plain array of pairs goes through the iteration protocol and a
// call of `set` per pair.
constexpr KeyedConstructor kWeakMap{PrototypeIntrinsicId::WeakMapPrototype, "WeakMap Constructor requires 'new'", "set",
                                    "WeakMap.prototype.set is not callable", true, nullptr};

}  // namespace

namespace behaviours {

Completion<Value> WeakMap_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  return keyed_collection_construct(agent, arguments, new_target, kWeakMap);
}

}  // namespace behaviours

}  // namespace kelvo
