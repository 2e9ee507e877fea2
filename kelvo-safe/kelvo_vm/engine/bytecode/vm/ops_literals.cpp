// Object and array literals: arrays with elisions and spread, plain objects
// and objects of a compile-time shape, computed properties, methods and
// accessors, the __proto__: form, object spread and the rest object of a
// destructuring assignment, the unmapped arguments object and a fresh
// RegExp per evaluation of a literal.
//
// Every handler runs on the general path. Steps that may run script code
// (a key's ToPrimitive, getters, proxy traps) run with the `Vm` parked;
// everything else works on raw handles, which nothing collects meanwhile.
#include <optional>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/spread.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

namespace {

constexpr std::uint32_t kLargestPlainPushLength = 4294967294u;

Object object_of(Value v) { return Object::make(v.tag(), v.handle()); }

Value& vm_top(Vm& vm) {
  if (vm.stack.size() <= vm.frame_base) [[unlikely]] panic_get_empty_stack();
  return vm.stack.back();
}
// The object under construction on top of the stack.
Object top_object(Vm& vm) {
  Value v = vm_top(vm);
  if (!v.is_object()) [[unlikely]] fatal_unreachable("a literal's object is an object");
  return object_of(v);
}
Object top_array(Vm& vm) {
  Value v = vm_top(vm);
  if (v.tag() != Tag::Array) [[unlikely]] fatal_unreachable("an array literal's array is an Array");
  return object_of(v);
}
// The top `n` values of the running frame, deepest first.
std::span<const Value> top_values(Vm& vm, std::uint64_t n) {
  if (vm.stack.size() - vm.frame_base < n) [[unlikely]] panic_pop_empty_stack();
  return std::span<const Value>(vm.stack.data() + (vm.stack.size() - n), n);
}

Object realm_object_prototype(Agent& agent) {
  return realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                           PrototypeIntrinsicId::ObjectPrototype);
}

bool is_generator_kind(ECMAScriptFunctionKind k) { return (static_cast<std::uint8_t>(k) & 6) == 2; }

Status array_create_op(Agent& agent, Vm& vm, std::uint16_t capacity) {
  Completion<Value> made = array_create(agent, 0, capacity);
  if (made.is_throw()) return Status::raise(made.error().value);
  vm.result = made.value();
  return Status::ok();
}

Status array_from_stack(Agent& agent, Vm& vm, std::uint16_t n) {
  std::span<const Value> values = top_values(vm, n);
  Completion<Value> made = array_create(agent, n, n);
  if (made.is_throw()) return Status::raise(made.error().value);
  Value array = made.value();
  if (n != 0) {
    Heap& heap = agent.heap;
    ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements;
    std::span<Value> slots = elements_get_mut(heap.elements, v);
    for (std::size_t i = 0; i < n; ++i) slots[i] = values[i];
  }
  vm.stack.truncate(vm.stack.size() - n);
  vm.result = array;
  return Status::ok();
}

// Appends in place to a plain array: no backing object (so extensible, on
// the realm's Array prototype and no prototype of anything), a writable
// length below the limit, no element descriptors, and storage reserved up
// to the length (holes past the storage go the general way). False leaves
// the array as it was.
bool array_try_push_plain(Heap& heap, Object array, Value value) {
  auto h = BaseIndex<ArrayRecord>::from_raw(array.handle());
  if (!heap.get(h).backing.is_none()) return false;
  ArrayElements e = array_elements(heap, array);
  ElementsVector v = e.vector;
  if (!v.length_writable || v.length >= kLargestPlainPushLength || e.descriptors != nullptr) return false;
  if (v.length > array_reserved_slots(heap, v)) return false;
  if (elements_push(v, heap.elements, value, std::nullopt)) return false;
  heap.get(h).elements = v;
  return true;
}

// CreateDataPropertyOrThrow: the define that runs no script code, the full
// one with the machine parked when that cannot answer.
Status create_data_property_parked(Agent& agent, Vm& vm, Object object, PropertyKey key, Value value) {
  TryResult<bool> fast = object_try_define_own_property(agent, object, key, PropertyDescriptor::data(value, true, true, true));
  switch (fast.kind()) {
    case TryResult<bool>::Kind::Thrown:
      return Status::raise(fast.error());
    case TryResult<bool>::Kind::Answer:
      return fast.value() ? Status::ok() : Status::raise(throw_cannot_create_property(agent, key));
    case TryResult<bool>::Kind::CannotAnswer:
      break;
  }
  Completion<void> done = vm_park_and_run(vm, agent, [&] { return create_data_property_or_throw(agent, object, key, value); });
  if (done.is_throw()) return Status::raise(done.error().value);
  return Status::ok();
}

Status array_push(Agent& agent, Vm& vm) {
  Value value = vm_take_result(vm);
  Object array = top_array(vm);
  if (array_try_push_plain(agent.heap, array, value)) return Status::ok();
  std::uint32_t length = agent.heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements.length;
  return create_data_property_parked(agent, vm, array, PropertyKey::integer(length), value);
}

Status array_elision(Agent& agent, Vm& vm) {
  Object array = top_array(vm);
  std::uint32_t length = agent.heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).elements.length;
  if (length == 0xFFFFFFFFu) [[unlikely]] fatal_arithmetic_overflow();
  Completion<void> done = vm_park_and_run(vm, agent, [&] {
    return set_or_throw(agent, array, kLengthKey, Value::integer(std::int64_t(length) + 1));
  });
  if (done.is_throw()) return Status::raise(done.error().value);
  return Status::ok();
}

Status object_create(Agent& agent, Vm& vm) {
  vm.stack.push_back(vm_object_create_empty(agent));
  return Status::ok();
}

// The object of a compile-time shape, its values in one allocation.
Status object_create_with_shape(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t index) {
  vm.result = vm_object_create_with_shape(agent.heap, vm, vm_executable(agent, executable), index);
  return Status::ok();
}

Status object_define_property(Agent& agent, Vm& vm) {
  Completion<PropertyKey> key = vm_property_key_of(agent, vm, vm_pop(vm));
  if (key.is_throw()) return Status::raise(key.error().value);
  Value value = vm_take_result(vm);
  return create_data_property_parked(agent, vm, top_object(vm), key.value(), value);
}

Value failed_to_define(Agent& agent, PropertyKey key) {
  return error_from_owned_message(agent, ErrorKind::TypeError,
                                  "Failed to defined property '" + property_key_display(agent.heap, key) + "' on object");
}

// DefinePropertyOrThrow: the define that runs no script code, the full one
// parked when that cannot answer.
Status define_property_or_throw_parked(Agent& agent, Vm& vm, Object object, PropertyKey key,
                                       const PropertyDescriptor& descriptor) {
  TryResult<bool> fast = object_try_define_own_property(agent, object, key, descriptor);
  switch (fast.kind()) {
    case TryResult<bool>::Kind::Thrown:
      return Status::raise(fast.error());
    case TryResult<bool>::Kind::Answer:
      if (!fast.value()) return Status::raise(failed_to_define(agent, key));
      return Status::ok();
    case TryResult<bool>::Kind::CannotAnswer:
      break;
  }
  RootScope scope(agent);
  RootWord key_root = scoped_root_single_property_key(agent, key);
  Completion<bool> full = vm_park_and_run(vm, agent, [&] {
    return object_internal_define_own_property(agent, object, key, descriptor);
  });
  if (full.is_throw()) return Status::raise(full.error().value);
  if (!full.value()) return Status::raise(failed_to_define(agent, scoped_key_read(agent, key_root)));
  return Status::ok();
}

enum class MethodForm : std::uint8_t { Method, Getter, Setter };

// A method, getter or setter of an object literal or class body: the
// function closes over the running environments, has the object as its
// home object and is named from the key; a generator method gets its own
// "prototype", nothing else does, and none is a constructor.
Status object_define_method(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn, MethodForm form) {
  Completion<PropertyKey> converted = vm_property_key_of(agent, vm, vm_pop(vm));
  if (converted.is_throw()) return Status::raise(converted.error().value);
  PropertyKey key = converted.value();
  Object object = top_object(vm);
  BaseIndex<ECMAScriptFunctionRecord> f = create_method_function(agent, executable, insn.a);
  agent.heap.get(f).home_object = object;
  constexpr FunctionNamePrefix kPrefix[] = {FunctionNamePrefix::None, FunctionNamePrefix::Get, FunctionNamePrefix::Set};
  set_function_name(agent, f, key, kPrefix[static_cast<int>(form)]);
  Value function = ecmascript_function_object(f).value();
  bool enumerable = insn.b != 0;
  PropertyDescriptor d;
  switch (form) {
    case MethodForm::Method: {
      ECMAScriptFunctionKind kind = agent.heap.get(f).function_kind;
      if (is_generator_kind(kind)) vm_define_generator_prototype(agent, f, kind);
      d = PropertyDescriptor::data(function, true, enumerable, true);
      break;
    }
    case MethodForm::Getter:
    case MethodForm::Setter:
      // Only the one function: the other half of an accessor pair defined
      // before stays as it is.
      (form == MethodForm::Getter ? d.get : d.set) = function;
      d.enumerable = PropertyDescriptor::flag(enumerable);
      d.configurable = kFlagTrue;
      break;
  }
  return define_property_or_throw_parked(agent, vm, object, key, d);
}

Status object_set_prototype(Agent& agent, Vm& vm) {
  Value value = vm_take_result(vm);
  Object object = top_object(vm);
  if (!value.is_object() && !value.is_null()) return Status::ok();
  Object prototype = value.is_null() ? Object::none() : object_of(value);
  if (object.tag() == Tag::Object) {
    // An ordinary object's prototype store runs no script code; a refusal
    // (a cycle) is ignored like any false answer.
    (void)ordinary_set_prototype_of(agent, object, prototype);
    return Status::ok();
  }
  Completion<bool> done = vm_park_and_run(vm, agent, [&] { return object_internal_set_prototype_of(agent, object, prototype); });
  if (done.is_throw()) return Status::raise(done.error().value);
  return Status::ok();
}

Status copy_data_properties_op(Agent& agent, Vm& vm) {
  Value source = vm_take_result(vm);
  Object target = top_object(vm);
  if (target.tag() != Tag::Object) fatal_unreachable("an object spread's target is an ordinary object");
  if (source.is_undefined() || source.is_null()) return Status::ok();
  // The target stays on the parked stack; the copy keeps its own root of it
  // in a stack of one.
  MeterVec<Value> target_stack;
  target_stack.push_back(target.value());
  Completion<void> done = vm_park_and_run(vm, agent, [&] { return copy_data_properties(agent, target_stack, source); });
  if (done.is_throw()) return Status::raise(done.error().value);
  return Status::ok();
}

// The rest object collected without script code: every enumerable own
// property of the source outside the excluded set, read by the forms that
// run no script code, in key order; none when any step would need script
// code (a getter, a proxy) or the keys cannot be listed that way.
std::optional<Completion<Object>> try_rest_object(Agent& agent, Object source, std::uint32_t excluded) {
  TryResult<KeyVector> listed = object_try_own_property_keys(agent, source);
  if (listed.kind() != TryResult<KeyVector>::Kind::Answer) return std::nullopt;
  KeyVector keys = listed.take_value();
  MeterVec<PropertyEntry> entries;
  for (PropertyKey key : keys) {
    if (scoped_key_set_contains(agent, excluded, key)) continue;
    TryResult<std::optional<PropertyDescriptor>> own = object_try_get_own_property(agent, source, key);
    if (own.kind() != TryResult<std::optional<PropertyDescriptor>>::Kind::Answer) return std::nullopt;
    const std::optional<PropertyDescriptor>& d = own.value();
    if (!d || !d->is_enumerable()) continue;
    PropertyEntry e;
    e.key = key;
    if (d->is_data_descriptor()) {
      e.value = d->value;
    } else {
      TryResult<TryGetResult> read = object_try_get(agent, source, key);
      if (read.kind() != TryResult<TryGetResult>::Kind::Answer || read.value().kind != TryGetResult::Kind::Value) {
        return std::nullopt;
      }
      e.value = read.value().value;
    }
    entries.push_back(e);
  }
  AllocResult<BaseIndex<ObjectRecord>> made = object_create_with_property_list(
      agent, realm_object_prototype(agent), std::span<const PropertyEntry>(entries.data(), entries.size()));
  if (!made.ok()) return Completion<Object>(Thrown{storage_failure_error(agent, made.error())});
  return Completion<Object>(Object::make(Tag::Object, made.value().raw()));
}

Status copy_data_properties_into_object(Agent& agent, Vm& vm, std::uint16_t n) {
  if (vm.result.is_empty()) [[unlikely]] panic_empty_result();
  if (!vm.result.is_object()) fatal_unreachable("an object rest's source is an object");
  if (!vm.reference.is_none()) fatal_assertion("vm.reference.is_none()");
  if (vm.reference_stack.size() < n) fatal_unreachable("an object rest's excluded keys are on the reference stack");
  // The excluded names, in a rooted set: a computed key that is an object
  // is converted with the machine parked, which may collect.
  PropertyKeySet set;
  set.reserve(n);
  std::uint32_t excluded = scoped_collection_push_key_set(agent, std::move(set));
  for (std::uint16_t i = 0; i < n; ++i) {
    Reference r = vm.reference_stack.back();
    PropertyKey key;
    if (reference_is(r, ReferenceVariant::Property)) {
      key = reference_key(r);
    } else if (reference_is(r, ReferenceVariant::PropertyExpression)) {
      // A computed key read through the reference: its key value is the
      // evaluated expression, converted here as the read converted it.
      Completion<PropertyKey> converted = vm_property_key_of(agent, vm, reference_key_value(r));
      if (converted.is_throw()) {
        (void)scoped_collection_take_key_set(agent, excluded);
        return Status::raise(converted.error().value);
      }
      key = converted.value();
    } else {
      fatal_unreachable("an object rest's excluded name is a property reference");
    }
    vm.reference_stack.pop_back();
    scoped_key_set_insert(agent, excluded, key);
  }
  Object source = object_of(vm.result);
  if (std::optional<Completion<Object>> fast = try_rest_object(agent, source, excluded)) {
    (void)scoped_collection_take_key_set(agent, excluded);
    if (fast->is_throw()) return Status::raise(fast->error().value);
    vm.result = fast->value().value();
    return Status::ok();
  }
  // The general path takes the set back on every exit.
  Completion<Object> rest = vm_park_and_run(vm, agent, [&] { return copy_data_properties_excluding(agent, source, excluded); });
  if (rest.is_throw()) return Status::raise(rest.error().value);
  vm.result = rest.value().value();
  return Status::ok();
}

Status create_arguments_object(Agent& agent, Vm& vm, ScopedIndex executable) {
  const ExecutableRecord& exe =
      agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(vm_frame_executable(agent, executable)));
  Completion<void> done = vm_create_arguments_object(agent, vm, exe);
  if (done.is_throw()) return Status::raise(done.error().value);
  return Status::ok();
}

Status instantiate_regexp_literal(Agent& agent, Vm& vm) {
  if (vm.result.tag() != Tag::RegExp) {
    fatal_unreachable("a RegExp literal's instruction without its RegExp");
  }
  vm.result = regexp_clone_from_template(agent, object_of(vm.result)).value();
  return Status::ok();
}

}  // namespace

Completion<void> vm_create_arguments_object(Agent& agent, Vm& vm, const ExecutableRecord& exe) {
  if (exe.direct_arguments == kKeptArguments) return create_unmapped_arguments_object_of(agent, vm, vm_kept_arguments(vm));
  return create_unmapped_arguments_object(agent, vm);
}

Completion<PropertyKey> vm_property_key_of(Agent& agent, Vm& vm, Value v) {
  if (std::optional<PropertyKey> key = primitive_try_to_property_key(agent, v)) return *key;
  return vm_park_and_run(vm, agent, [&] { return to_property_key(agent, v); });
}

std::optional<Status> op_literal(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::ArrayCreate:
      return array_create_op(agent, vm, insn.a);
    case Op::ArrayFromStack:
      return array_from_stack(agent, vm, insn.a);
    case Op::ArrayPush:
      return array_push(agent, vm);
    case Op::ArrayElision:
      return array_elision(agent, vm);
    case Op::CreateUnmappedArgumentsObject:
      return create_arguments_object(agent, vm, executable);
    case Op::CreateRestArgumentsArray: {
      // The rest parameter of a body that keeps its arguments: the kept
      // arguments from its position on (none when fewer were passed).
      const std::span<const Value> kept = vm_kept_arguments(vm);
      vm.result = create_array_from_list(agent, kept.subspan(std::min<std::size_t>(insn.a, kept.size())));
      return Status::ok();
    }
    case Op::CopyDataProperties:
      return copy_data_properties_op(agent, vm);
    case Op::CopyDataPropertiesIntoObject:
      return copy_data_properties_into_object(agent, vm, insn.a);
    case Op::ObjectCreate:
      return object_create(agent, vm);
    case Op::ObjectCreateWithShape:
      return object_create_with_shape(agent, vm, executable, insn.a);
    case Op::ObjectDefineProperty:
      return object_define_property(agent, vm);
    case Op::ObjectDefineMethod:
      return object_define_method(agent, vm, executable, insn, MethodForm::Method);
    case Op::ObjectDefineGetter:
      return object_define_method(agent, vm, executable, insn, MethodForm::Getter);
    case Op::ObjectDefineSetter:
      return object_define_method(agent, vm, executable, insn, MethodForm::Setter);
    case Op::ObjectSetPrototype:
      return object_set_prototype(agent, vm);
    case Op::InstantiateRegExpLiteral:
      return instantiate_regexp_literal(agent, vm);
    default:
      return std::nullopt;
  }
}

Value vm_object_create_with_shape(Heap& heap, Vm& vm, const ExecutableRecord& exe, std::uint16_t index) {
  const auto& table = exe.shapes;
  if (index >= table.size()) panic_index_out_of_bounds("shape table", index, table.size());
  ShapeWord shape = table[index];
  if (shape.index() == 0) fatal_unreachable("a shape-table entry names a shape");
  const ObjectShape& s = heap_shape(heap, shape);
  std::uint32_t k = s.key_count;
  ElementArrayClass shape_class = s.values_class;
  std::span<const Value> values = top_values(vm, k);
  ElementArrayClass cls = class_for_length(k);
  if (kElementArrayCapacity[static_cast<std::uint8_t>(cls)] != kElementArrayCapacity[static_cast<std::uint8_t>(shape_class)]) {
    engine_fatal("assertion failed: `(left == right)`: values class of the literal's shape");
  }
  // One or two values fill a two-slot array (the rest undefined), as the
  // general append pads it.
  AllocResult<std::uint32_t> storage =
      cls == ElementArrayClass::E1
          ? elements_allocate_pair(heap.elements, values[0].tag() == Tag::Empty ? Value() : values[0],
                                   k < 2 || values[1].tag() == Tag::Empty ? Value() : values[1])
          : elements_allocate_with_contents(heap.elements, cls, values, std::nullopt);
  if (!storage.ok() || (static_cast<std::uint8_t>(cls) >= 2 && elements_storage_reserve(heap.elements, cls, storage.value(), k))) {
    engine_fatal("Failed to create object");
  }
  BaseIndex<ObjectRecord> o = heap_push_object_record_with_values(heap, shape, storage.value());
  vm.stack.truncate(vm.stack.size() - k);
  return Value::heap(Tag::Object, o.raw());
}

Value vm_object_create_empty(Agent& agent) {
  return Value::heap(Tag::Object, ordinary_object_create_empty(agent, realm_object_prototype(agent)).raw());
}

}  // namespace kelvo
