/*
 * Errors start as one small heap record and move to a backing object when a property needs the
 * full object model. The throw-site functions push a record with a message and the running realm,
 * while the constructors push one without a message and define message, cause and errors as hidden
 * properties. Own-property reads, key listing and stores check for a backing object first and use
 * the record's fields only while there is none. The string conversion uses ordinary property
 * reads, so it works on either form and on objects that are not errors.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kErrorRecordBytes = 24;

// The result refers into the heap, so error_record_set fetches it anew after its prototype walk
// instead of holding it across the calls.
ErrorRecord& error_record(Heap& heap, Object e) { return heap.get(BaseIndex<ErrorRecord>::from_raw(e.handle())); }

// Does no check of its own: callers test is_object first or pass a value they know to be an error.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// A hidden, writable, configurable data property on a fresh backing object;
// it cannot be refused there.
void define_hidden(Agent& agent, Object error, std::string_view name, Value value) {
  // Made before the lookup below, so a message or cause held in the record is already a property
  // there and is redefined rather than shadowed.
  BaseIndex<ObjectRecord> backing = error_get_or_create_backing_object(agent, error);
  PropertyKey key = property_key_from_text(agent.heap, name);
  AllocResult<bool> r =
      validate_and_apply_property_descriptor(agent, StorageTarget{backing, error}, key, true,
                                             PropertyDescriptor::data(value, true, false, true),
                                             kind_get_own_property(agent, error, key).descriptor);
  // Both a failed allocation and a refused definition end the engine here, so callers have no
  // result to check.
  if (!r.ok() || !r.value()) engine_fatal("defining a property of a fresh error cannot fail");
}

}  // namespace

void error_define_hidden_property(Agent& agent, Object error, std::string_view name, Value value) {
  define_hidden(agent, error, name, value);
}

ErrorRecord error_record_in_running_realm(const Agent& agent, ErrorKind kind, Value message) {
  OptionalIndex<RealmRecord> realm;
  // Without a running context there is no realm to ask for, and the record's realm stays none.
  if (agent_has_running_context(agent)) realm = agent_current_realm(agent);
  // The cause starts as the empty Value, which means the key is absent; undefined would be a
  // present property holding undefined.
  return ErrorRecord{kind, message, Value(), BackingSlot(), realm};
}

Value create_error_object(Heap& heap, ErrorRecord record) {
  // The index of the pushed record becomes the value's handle, which error_record turns back into
  // an index.
  BaseIndex<ErrorRecord> h = heap.push(record);
  heap.charge(kErrorRecordBytes);
  return Value::heap(Tag::Error, h.raw());
}

Value error_from_static_message(Agent& agent, ErrorKind kind, std::string_view message) {
  Value text = string_from_static(agent.heap, message);
  return create_error_object(agent.heap, error_record_in_running_realm(agent, kind, text));
}

Value error_from_owned_message(Agent& agent, ErrorKind kind, std::string message) {
  Value text = string_from_owned(agent.heap, std::move(message));
  return create_error_object(agent.heap, error_record_in_running_realm(agent, kind, text));
}

BaseIndex<ObjectRecord> error_get_or_create_backing_object(Agent& agent, Object error) {
  return object_get_or_create_backing_object(agent, error);
}

OwnLookup error_get_own_property(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  const ErrorRecord& r = error_record(heap, o);
  // Once a backing object exists the record's fields are ignored, even for a key it lacks;
  // otherwise a deleted message would reappear from the record.
  if (!r.backing.is_none()) return storage_own(agent, o, r.backing.get(), key, cache);
  if (key == kMessageKey && !r.message.is_empty()) return OwnLookup{PropertyDescriptor::data(r.message, true, false, true), 0};
  if (key == kCauseKey && !r.cause.is_empty()) return OwnLookup{PropertyDescriptor::data(r.cause, true, false, true), 1};
  return OwnLookup{};
}

KeyVector error_own_property_keys(Agent& agent, Object o) {
  const ErrorRecord& r = error_record(agent.heap, o);
  if (!r.backing.is_none()) return ordinary_own_property_keys(agent, r.backing.get());
  KeyVector out;
  bool message = !r.message.is_empty();
  bool cause = !r.cause.is_empty();
  // The two flags add up to 0, 1 or 2 keys, the exact size needed. Message goes before cause, in
  // line with their slots 0 and 1.
  out.reserve_exact(static_cast<std::size_t>(message) + static_cast<std::size_t>(cause));
  if (message) out.push_back(kMessageKey);
  if (cause) out.push_back(kCauseKey);
  return out;
}

ErrorRecordStore error_record_set(Agent& agent, Object o, PropertyKey key, Value value, Value receiver) {
  Heap& heap = agent.heap;
  // A different receiver, such as an object that inherits from this error, must get the property
  // itself, so the record is left alone.
  if (receiver != o.value() || !error_record(heap, o).backing.is_none()) return ErrorRecordStore::NotTaken;
  bool message = key == kMessageKey;
  if (!message && key != kCauseKey) return ErrorRecordStore::NotTaken;
  Value held = message ? error_record(heap, o).message : error_record(heap, o).cause;
  bool taken = !message || value.is_string();
  // A key the record already holds is an own writable data property, so the prototype chain has no
  // say and the walk is skipped.
  if (taken && held.is_empty()) {
    // Nothing up the chain may intercept the store: a setter or a read-only
    // property there is honoured by the ordinary path.
    for (Object p = object_internal_prototype(agent, o); !p.is_none(); p = object_internal_prototype(agent, p)) {
      // Returns before anything has changed: no backing object is made and no field is written.
      if (p.tag() == Tag::Proxy) return ErrorRecordStore::Unknown;
      check_kind_implemented(p);
      if (p.tag() == Tag::Module) {
        taken = false;
        break;
      }
      OwnLookup own = kind_get_own_property(agent, p, key);
      if (!own.descriptor) continue;
      // The nearest property decides. A writable data property still lets the error gain its own
      // key in the record; an accessor or a read-only one does not.
      taken = !own.descriptor->is_accessor_descriptor() && own.descriptor->writable == kFlagTrue;
      break;
    }
  }
  // For example, setting message to 42 gives taken = false without a walk: the old message moves
  // to the backing object and the caller stores 42 there.
  if (!taken) {
    // The record's keys move to the backing object before the ordinary path.
    (void)error_get_or_create_backing_object(agent, o);
    return ErrorRecordStore::NotTaken;
  }
  (message ? error_record(heap, o).message : error_record(heap, o).cause) = value;
  return ErrorRecordStore::Stored;
}

Completion<Value> error_constructor_common(Agent& agent, ErrorKind kind, ArgumentsList arguments,
                                           OptionalObject new_target) {
  // The prototype lookup, the string conversion and the options reads below can run user code, so
  // the arguments, constructor and error are held in roots and read back after each such step.
  RootScope scope(agent);
  RootWord message_root = scoped_root_value_word(agent, arguments.size() > 0 ? arguments[0] : Value::undefined());
  RootWord options_root = scoped_root_value_word(agent, arguments.size() > 1 ? arguments[1] : Value::undefined());
  Object constructor = new_target;
  if (constructor.is_none()) {
    if (!agent_has_running_context(agent)) panic_agent_corrupted();
    // The top execution context belongs to the constructor being called; the check above keeps
    // size() - 1 from wrapping on an empty stack.
    Value active = agent.execution_contexts[agent.execution_contexts.size() - 1].function;
    if (!active.is_object()) engine_fatal("an error constructor without a new target or an active function");
    constructor = as_object(active);
  }
  ScopedIndex constructor_root = scoped_root_object(agent, constructor);
  Value error = create_error_object(agent.heap, error_record_in_running_realm(agent, kind, Value()));
  ScopedIndex error_root = scoped_root_object(agent, as_object(error));
  PrototypeIntrinsicId id = error_kind_prototype(kind);
  // Comes before the message is converted, an order user code can observe through a prototype
  // getter and a toString method. A throw here ends construction.
  QW_TRY_VOID(set_prototype_from_new_target(agent, scoped_object_get(agent, error_root),
                                            scoped_object_get(agent, constructor_root), id));

  Value message = scoped_value_get(agent, message_root);
  // An undefined message leaves the error without an own message, so the inherited one shows; null
  // is converted and becomes "null".
  if (!message.is_undefined()) {
    if (!message.is_string()) {
      QW_TRY(text, to_string(agent, message));
      message = text;
    }
    define_hidden(agent, scoped_object_get(agent, error_root), "message", message);
  }
  Value options = scoped_value_get(agent, options_root);
  if (options.is_object()) {
    PropertyKey cause_key = property_key_from_text(agent.heap, "cause");
    // Presence is asked before the value is read: {cause: undefined} defines a cause of undefined,
    // while {} defines none. Options that are not an object are ignored.
    QW_TRY(has, object_internal_has_property(agent, as_object(options), cause_key));
    if (has) {
      QW_TRY(cause, get(agent, as_object(scoped_value_get(agent, options_root)), cause_key));
      define_hidden(agent, scoped_object_get(agent, error_root), "cause", cause);
    }
  }
  return scoped_object_get(agent, error_root).value();
}

namespace behaviours {

// The second parameter must be an ErrorKind enumerator, which can differ in case from the
// function's name, as UriError does below.
#define QW_ERROR_CONSTRUCTOR(name, kind)                                                         \
  Completion<Value> name(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) { \
    return error_constructor_common(agent, ErrorKind::kind, arguments, new_target);              \
  }
QW_ERROR_CONSTRUCTOR(Error_constructor, Error)
QW_ERROR_CONSTRUCTOR(EvalError_constructor, EvalError)
QW_ERROR_CONSTRUCTOR(RangeError_constructor, RangeError)
QW_ERROR_CONSTRUCTOR(ReferenceError_constructor, ReferenceError)
QW_ERROR_CONSTRUCTOR(SyntaxError_constructor, SyntaxError)
QW_ERROR_CONSTRUCTOR(TypeError_constructor, TypeError)
QW_ERROR_CONSTRUCTOR(URIError_constructor, UriError)
#undef QW_ERROR_CONSTRUCTOR

Completion<Value> AggregateError_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  RootScope scope(agent);
  RootWord errors_root = scoped_root_value_word(agent, arguments.size() > 0 ? arguments[0] : Value::undefined());
  // Drops the leading errors argument so the shared routine finds its usual positions: (list, "m",
  // opts) is passed on as ("m", opts).
  Value rest[2] = {arguments.size() > 1 ? arguments[1] : Value::undefined(),
                   arguments.size() > 2 ? arguments[2] : Value::undefined()};
  QW_TRY(error, error_constructor_common(agent, ErrorKind::AggregateError, ArgumentsList(rest, 2), new_target));
  ScopedIndex error_root = scoped_root_object(agent, as_object(error));
  // The height is noted so that a throw halfway through iteration can discard the collections
  // added since.
  std::size_t collections = agent.scoped_collections.noted_height();
  // Inside the lambda, QW_TRY returns into list instead of leaving the constructor, so the cleanup
  // below runs for a failure in either step.
  Completion<std::uint32_t> list = [&]() -> Completion<std::uint32_t> {
    QW_TRY(iterator, get_iterator_from_method(agent, scoped_value_get(agent, errors_root)));
    std::optional<CallableValue> next = iterator.next_method.get();
    return iterator_to_list(agent, iterator.iterator, next ? next->value() : Value::undefined());
  }();
  if (list.is_throw()) {
    agent.scoped_collections.cut_to(collections);
    return list.error();
  }
  // A successful list is an index into the scoped collections; taking it yields the values for the
  // array.
  MeterVec<Value> values = scoped_collection_take(agent, list.value());
  Value array = create_array_from_list(agent, values);
  define_hidden(agent, scoped_object_get(agent, error_root), "errors", array);
  return scoped_object_get(agent, error_root).value();
}

Completion<Value> Error_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "'this' is not an object")};
  }
  RootScope scope(agent);
  ScopedIndex this_root = scoped_root_object(agent, as_object(this_value));
  QW_TRY(name_value, get(agent, as_object(this_value), property_key_from_text(agent.heap, "name")));
  Value name = string_from_static(agent.heap, "Error");
  if (!name_value.is_undefined()) {
    QW_TRY(text, to_string(agent, name_value));
    name = text;
  }
  // Reading and converting the message can run user code, so the name is rooted meanwhile and read
  // back afterwards.
  RootWord name_root = scoped_root_value_word(agent, name);
  QW_TRY(message_value,
         get(agent, scoped_object_get(agent, this_root), property_key_from_text(agent.heap, "message")));
  Value message = kEmptyString;
  if (!message_value.is_undefined()) {
    QW_TRY(text, to_string(agent, message_value));
    message = text;
  }
  name = scoped_value_get(agent, name_root);
  Heap& heap = agent.heap;
  // An empty part also drops the separator: "TypeError" with no message gives "TypeError", and
  // with "bad" gives "TypeError: bad".
  if (string_utf16_len(heap, name) == 0) return message;
  if (string_utf16_len(heap, message) == 0) return name;
  Value parts[3] = {name, string_from_static(heap, ": "), message};
  // Checks the three lengths together, so a result that is too long throws before either
  // concatenation starts.
  if (auto e = string_concat_check_lengths(agent, parts)) return Thrown{*e};
  return string_concat(heap, string_concat(heap, name, string_from_static(heap, ": ")), message);
}

}  // namespace behaviours

}  // namespace kelvo
