// The requests of an `AsyncFromSyncGenericIterator` record: a synchronous
// iterator used where an asynchronous one is required answers each next,
// return and throw with a new promise, settled through the continuation
// that resolves the result's value. No request throws: every error rejects
// its promise.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr std::uint8_t kPromise = static_cast<std::uint8_t>(Tag::Promise);

// The record's synchronous iterator, read again after every call (the
// parked `Vm` roots it and a collection rewrites it in place).
const VmIteratorRecord& sync_record(Agent& agent) {
  const VmIteratorRecord& r = vm_parked_top_iterator(agent);
  if (r.kind != VmIteratorRecord::AsyncFromSyncGenericIterator) fatal_unreachable();
  return r;
}
Object sync_iterator(Agent& agent) {
  Value v = sync_record(agent).iterator;
  return Object::make(v.tag(), v.handle());
}

// One request's promise, pending and rooted for the request.
class RequestPromise {
 public:
  explicit RequestPromise(Agent& agent)
      : agent_(agent), root_(scoped_root_promise(agent, push_pending_promise(agent).handle())) {}
  std::uint32_t handle() const { return scoped_get_single(agent_, root_, kPromise); }
  Value value() const { return Value::heap(Tag::Promise, handle()); }
  // Rejects the promise while it is still pending; answers it.
  Value rejected(Value reason) const {
    if (promise_is_pending(agent_.heap, handle())) reject_promise(agent_, handle(), reason);
    return value();
  }
  Value rejected_with_type_error(std::string_view message) const {
    return rejected(error_from_static_message(agent_, ErrorKind::TypeError, message));
  }

 private:
  Agent& agent_;
  ScopedIndex root_;
};

// A request's value (when there is one), rooted for the request.
class RequestValue {
 public:
  RequestValue(Agent& agent, std::optional<Value> value) : agent_(agent) {
    if (value) root_ = scoped_root_value_word(agent, *value);
  }
  std::optional<Value> get() const {
    if (!root_) return std::nullopt;
    return scoped_value_get(agent_, *root_);
  }

 private:
  Agent& agent_;
  std::optional<RootWord> root_;
};

// The continuation over a method's result object, or the rejection for a
// result that is not one.
Value continue_with(Agent& agent, const RequestPromise& p, Value result, bool close_on_rejection,
                    std::string_view not_an_object) {
  if (!result.is_object()) return p.rejected_with_type_error(not_an_object);
  Completion<Value> settled = async_from_sync_iterator_continuation(
      agent, Object::make(result.tag(), result.handle()), p.value(), sync_iterator(agent), close_on_rejection);
  return settled.is_throw() ? p.rejected(settled.error().value) : settled.value();
}

// Get(iterator, name): the method, or none when undefined or null; a thrown
// read or a value that is not callable is the error to reject with.
Completion<std::optional<Value>> request_method(Agent& agent, std::string_view name) {
  QW_TRY(method, get(agent, sync_iterator(agent), property_key_from_text(agent.heap, name)));
  if (method.is_undefined() || method.is_null()) return std::optional<Value>();
  if (!function_is_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  return std::optional<Value>(method);
}

}  // namespace

Completion<Value> async_from_sync_next(Agent& agent, std::optional<Value> value) {
  (void)sync_record(agent);
  RootScope scope(agent);
  RequestValue received(agent, value);
  RequestPromise p(agent);
  std::optional<Value> argument = received.get();
  const VmIteratorRecord& r = sync_record(agent);
  Completion<Value> result = vm_call_with_optional(agent, r.next_method, r.iterator, argument);
  if (result.is_throw()) return p.rejected(result.error().value);
  return continue_with(agent, p, result.value(), true, "The iterator result was not an object");
}

Completion<Value> async_from_sync_return(Agent& agent, std::optional<Value> value) {
  (void)sync_record(agent);
  RootScope scope(agent);
  RequestValue received(agent, value);
  RequestPromise p(agent);
  Completion<std::optional<Value>> method = request_method(agent, "return");
  if (method.is_throw()) return p.rejected(method.error().value);
  if (!method.value()) {
    // No return method: the iteration ends with the received value.
    Completion<Value> done =
        create_iter_result_object(agent, agent_current_realm(agent), received.get().value_or(Value::undefined()), true);
    if (done.is_throw()) engine_fatal("Should perform GC here");
    promise_capability_resolve_or_defer(agent, PromiseCapability{p.handle(), true}, done.value());
    return p.value();
  }
  Completion<Value> result = vm_call_with_optional(agent, *method.value(), sync_iterator(agent).value(), received.get());
  if (result.is_throw()) return p.rejected(result.error().value);
  return continue_with(agent, p, result.value(), false,
                       "Iterator protocol violation: return method returned non-object value");
}

Completion<Value> async_from_sync_throw(Agent& agent, Value value) {
  (void)sync_record(agent);
  RootScope scope(agent);
  RequestValue received(agent, value);
  RequestPromise p(agent);
  Completion<std::optional<Value>> method = request_method(agent, "throw");
  if (method.is_throw()) return p.rejected(method.error().value);
  if (!method.value()) {
    // Without a throw method the delegation ends: the sync iterator is
    // closed, and the protocol violation rejects unless closing threw.
    Completion<Value> closed = iterator_close_scoped(agent, sync_iterator(agent), Value::undefined());
    if (closed.is_throw()) return p.rejected(closed.error().value);
    return p.rejected_with_type_error("Iterator protocol violation: no throw method found");
  }
  Completion<Value> result =
      vm_call_with_optional(agent, *method.value(), sync_iterator(agent).value(), received.get());
  if (result.is_throw()) return p.rejected(result.error().value);
  return continue_with(agent, p, result.value(), true,
                       "Iterator protocol violation: throw method returned non-object value");
}

}  // namespace kelvo
