// The requests of an `AsyncFromSyncGenericIterator` record: a synchronous
// iterator used where an asynchronous one is required answers each next,
// return and throw with a new promise. Promise records do not exist yet, so
// every request stops as not yet implemented until they land.
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

[[noreturn]] void needs_promises(std::string_view request) {
  fatal_not_implemented(std::string("async-from-sync iterator ") + std::string(request) + " (promise records)");
}

void check_record(Agent& agent) {
  if (vm_parked_top_iterator(agent).kind != VmIteratorRecord::AsyncFromSyncGenericIterator) fatal_unreachable();
}

}  // namespace

Completion<Value> async_from_sync_next(Agent& agent, std::optional<Value>) {
  check_record(agent);
  needs_promises("next");
}

Completion<Value> async_from_sync_return(Agent& agent, std::optional<Value>) {
  check_record(agent);
  needs_promises("return");
}

Completion<Value> async_from_sync_throw(Agent& agent, Value) {
  check_record(agent);
  needs_promises("throw");
}

}  // namespace kelvo
