/*
 * Expands one list of builtin behaviours twice: first into throwing bodies for the rows marked
 * stub, then into a static table of name, stored routine and stub flag that the two lookups read.
 * A row marked built gets no body here but its address is still taken for the table, so its
 * routine must be defined in another source or the link fails. The kind of a row picks the
 * signature in both expansions.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

#include <vector>

namespace kelvo {

namespace behaviours {

// The stubs: each throws an Error (not a TypeError, so that a test expecting
// a TypeError of an unbuilt builtin does not pass by accident).
#define QW_STUB_plain(name, qualified)                                                          \
  Completion<Value> name(Agent& agent, Value, ArgumentsList) {                                  \
    return Thrown{error_from_static_message(agent, ErrorKind::Error, qualified " is not implemented yet")}; \
  }
#define QW_STUB_constructor(name, qualified)                                                    \
  Completion<Value> name(Agent& agent, Value, ArgumentsList, OptionalObject) {                  \
    return Thrown{error_from_static_message(agent, ErrorKind::Error, qualified " is not implemented yet")}; \
  }
// The state and kind are pasted into macro names: (f, "F", plain, stub) goes through
// QW_DEFINE_stub to QW_STUB_plain, while the same row marked built expands to nothing.
#define QW_DEFINE_stub(name, qualified, kind) QW_STUB_##kind(name, qualified)
#define QW_DEFINE_built(name, qualified, kind)
#define QW_DEFINE_BEHAVIOUR(name, qualified, kind, state) QW_DEFINE_##state(name, qualified, kind)
QW_BUILTIN_BEHAVIOURS(QW_DEFINE_BEHAVIOUR)
#undef QW_DEFINE_BEHAVIOUR
#undef QW_DEFINE_built
#undef QW_DEFINE_stub
#undef QW_STUB_constructor
#undef QW_STUB_plain

}  // namespace behaviours

namespace {

#define QW_STORED_plain(name) stored_plain(&behaviours::name)
#define QW_STORED_constructor(name) stored_constructor(&behaviours::name)
#define QW_IS_STUB_stub true
#define QW_IS_STUB_built false
#define QW_BEHAVIOUR_ROW(name, qualified, kind, state) BehaviourInfo{qualified, QW_STORED_##kind(name), QW_IS_STUB_##state},
const std::vector<BehaviourInfo>& list() {
  // Filled on the first call and not changed after it, so the spans and row pointers handed out
  // below stay valid.
  static const std::vector<BehaviourInfo> rows = {QW_BUILTIN_BEHAVIOURS(QW_BEHAVIOUR_ROW)};
  return rows;
}
#undef QW_BEHAVIOUR_ROW
#undef QW_IS_STUB_built
#undef QW_IS_STUB_stub
#undef QW_STORED_constructor
#undef QW_STORED_plain

}  // namespace

std::span<const BehaviourInfo> builtin_behaviour_list() { return list(); }

const BehaviourInfo* builtin_behaviour_info(StoredBehaviour b) {
  for (const BehaviourInfo& row : list()) {
    // Kind and address must both match, as the erased address does not tell which signature it
    // has.
    if (row.behaviour.kind == b.kind && row.behaviour.routine == b.routine) return &row;
  }
  return nullptr;
}

}  // namespace kelvo
