// Builtin behaviours: the native routines of builtin functions, their two
// call signatures and the list of every behaviour the intrinsic tables use.
//
// The arguments are borrowed words of the caller, unrooted and writable (a
// callee may store rooted values back into them). Behaviour identity is the
// routine's address, so every routine of the list must stay distinct.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

using ArgumentsList = std::span<Value>;
// The new target of a construct call; `Object::none()` for a plain call.
using OptionalObject = Object;

using PlainBehaviour = Completion<Value> (*)(Agent& agent, Value this_value, ArgumentsList arguments);
using ConstructorBehaviour = Completion<Value> (*)(Agent& agent, Value this_value, ArgumentsList arguments,
                                                   OptionalObject new_target);

// The behaviour kind word of a builtin function record.
enum class BehaviourKind : std::uint64_t { Plain = 0, Constructor = 1 };

// A behaviour as a record stores it: the kind and the type-erased routine.
struct StoredBehaviour {
  BehaviourKind kind = BehaviourKind::Plain;
  void (*routine)() = nullptr;
};
inline StoredBehaviour stored_plain(PlainBehaviour b) {
  return StoredBehaviour{BehaviourKind::Plain, reinterpret_cast<void (*)()>(b)};
}
inline StoredBehaviour stored_constructor(ConstructorBehaviour b) {
  return StoredBehaviour{BehaviourKind::Constructor, reinterpret_cast<void (*)()>(b)};
}

namespace behaviours {
#define QW_DECLARE_BEHAVIOUR_plain(name) Completion<Value> name(Agent&, Value, ArgumentsList);
#define QW_DECLARE_BEHAVIOUR_constructor(name) Completion<Value> name(Agent&, Value, ArgumentsList, OptionalObject);
#define QW_DECLARE_BEHAVIOUR(name, qualified, kind, state) QW_DECLARE_BEHAVIOUR_##kind(name)
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviours.def"
QW_BUILTIN_BEHAVIOURS(QW_DECLARE_BEHAVIOUR)
#undef QW_DECLARE_BEHAVIOUR
#undef QW_DECLARE_BEHAVIOUR_plain
#undef QW_DECLARE_BEHAVIOUR_constructor
}  // namespace behaviours

// One row of the behaviour list, for tools and tests.
struct BehaviourInfo {
  std::string_view qualified_name;
  StoredBehaviour behaviour;
  bool stub = false;
};
std::span<const BehaviourInfo> builtin_behaviour_list();
// The row of a stored behaviour, or null for routines outside the list.
const BehaviourInfo* builtin_behaviour_info(StoredBehaviour behaviour);

}  // namespace kelvo
