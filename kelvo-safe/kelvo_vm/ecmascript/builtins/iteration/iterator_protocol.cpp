#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Completion<IteratorRecord> get_iterator_from_method(Agent& agent, Value object, Value method) {
  QW_TRY(iterator, call_function(agent, method, object, {}));
  if (!iterator.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Iterator is not an object")};
  }
  RootScope scope(agent);
  RootWord iterator_root = scoped_root_value_word(agent, iterator);
  QW_TRY(next, get_v(agent, iterator, property_key_from_text(agent.heap, "next")));
  iterator = scoped_value_get(agent, iterator_root);
  return IteratorRecord{Object::make(iterator.tag(), iterator.handle()), next, false};
}

Completion<IteratorRecord> get_iterator(Agent& agent, Value object) {
  RootScope scope(agent);
  RootWord object_root = scoped_root_value_word(agent, object);
  PropertyKey key = PropertyKey::from_value_unchecked(
      Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  QW_TRY(method, get_v(agent, object, key));
  if (method.is_undefined() || method.is_null()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Iterator method cannot be undefined")};
  }
  if (!function_is_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  return get_iterator_from_method(agent, scoped_value_get(agent, object_root), method);
}

Completion<Object> iterator_next_result(Agent& agent, const IteratorRecord& record) {
  return require_iterator_result_object(agent, record.iterator.value(), record.next_method);
}

}  // namespace kelvo
