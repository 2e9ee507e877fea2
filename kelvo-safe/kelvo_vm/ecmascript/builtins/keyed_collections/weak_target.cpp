/*
 * Decides which values the weak collections and FinalizationRegistry accept, and words the
 * TypeError for the others.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/weak_target.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/symbol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"

namespace kelvo {

bool can_be_held_weakly(const Agent& agent, Value v) {
  if (v.is_object()) return true;
  // Symbol("a") passes, Symbol.for("a") does not: script can get a registered symbol back by its
  // key at any time.
  return v.tag() == Tag::Symbol && !symbol_is_registered(agent, v);
}

Value weak_target_error(Agent& agent, Value v) {
  return error_from_owned_message(agent, ErrorKind::TypeError,
                                  value_message_text(agent, v) + " is not a non-null object or unique symbol");
}

}  // namespace kelvo
