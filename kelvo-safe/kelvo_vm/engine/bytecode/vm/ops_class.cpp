// Class definition: the constructors of a class body, its private methods,
// accessors and fields, their installation on each new instance, private
// references and the `#name in object` test. Default constructors run the
// class's field initializer through `class_field_initializer_run`.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/reference_ops.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

// Both keys are built from string handles fixed in the builtin string table, so no lookup is
// needed, and they can be compared with keys that come from script.
const PropertyKey kConstructorKey = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrConstructor));
const PropertyKey kPrototypeKey = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrPrototype));

// Kinds of the private element records of a class body (bit sets).
constexpr std::uint32_t kElementField = 0;
// Getter and setter are single bits whose union is the pair: 1 | 2 = 3. These values describe
// stored records. The instruction operand of define_private_method shares bits 1 and 2, but there
// bit 4 means static, not method.
constexpr std::uint32_t kElementGetter = 1;
constexpr std::uint32_t kElementSetter = 2;
constexpr std::uint32_t kElementPair = 3;
constexpr std::uint32_t kElementMethod = 4;

// Private element descriptors: a method is a read-only data slot, accessors
// keep their functions; none of them is enumerable.
constexpr std::uint8_t kMethodDescriptor = 6;
constexpr std::uint8_t kGetterDescriptor = 14;
constexpr std::uint8_t kSetterDescriptor = 18;
constexpr std::uint8_t kPairDescriptor = 22;

// Counts down from the top of the stack and never reaches below the running frame. With frame_base
// 10 and 12 values on the stack, below may be 0 or 1, while 2 panics because 12 <= 10 + 2. The
// result refers to the stack slot itself, so callers copy the value out before they push or pop.
Value& vm_peek(Vm& vm, std::size_t below = 0) {
  if (vm.stack.size() <= vm.frame_base + below) panic_get_empty_stack();
  return vm.stack[vm.stack.size() - 1 - below];
}

// For operands that the instruction sequence guarantees to be objects. A mismatch is an engine
// error and ends the process, so script input must be tested before it gets here.
Object expect_object(Value v) {
  if (!v.is_object()) fatal_unreachable("a class instruction's operand is an object");
  return Object::make(v.tag(), v.handle());
}

// Handle 0 stands for no private environment. Each caller passes the message to die with, since
// running a private-name instruction outside a class body is an engine error and not a script
// exception.
std::uint32_t running_private_environment(Agent& agent, std::string_view missing) {
  std::uint32_t env = agent_running_code_state(agent).private_environment;
  if (env == 0) engine_fatal(missing);
  return env;
}

// The class name popped by the constructor instructions, as the key the
// function is named from: a string or a symbol as it is, any other value
// through ToPropertyKey (parked).
Completion<PropertyKey> pop_class_name(Agent& agent, Vm& vm) {
  Value name = vm_pop(vm);
  // A heap string enters the key by its interned handle. The next test takes the strings held
  // under another tag, and symbols, without that step.
  if (name.tag() == Tag::String) return PropertyKey::from_value_unchecked(Value::heap(Tag::String, agent.heap.interned_string(name.handle())));
  if (name.is_string() || name.tag() == Tag::Symbol) return PropertyKey::from_value_unchecked(name);
  return vm_property_key_of(agent, vm, name);
}

// A class prototype without a [[Prototype]] is that of `extends null`,
// whose constructor is a derived one.
bool has_null_prototype(Heap& heap, Object prototype) {
  // The tag is tested first because the handle is then used as an index into the ordinary object
  // records, which would be wrong for any other kind of object.
  return prototype.tag() == Tag::Object &&
         heap_shape(heap, heap.get(BaseIndex<ObjectRecord>::from_raw(prototype.handle())).shape).prototype.is_none();
}

// Writable and configurable but not enumerable, as the language asks of a class prototype's
// "constructor". The prototype is new and has nothing that could refuse the definition, so a
// refusal or a failed allocation is fatal.
void define_constructor_property(Agent& agent, Object prototype, Value constructor) {
  AllocResult<bool> done = ordinary_define_own_property(agent, prototype, kConstructorKey,
                                                        PropertyDescriptor::data(constructor, true, false, true));
  if (!done.ok() || !done.value()) fatal_unreachable("a fresh class prototype defines \"constructor\"");
}

// Expects, from the top of the stack down, the class name, the parent when heritage is set, and
// the prototype. The first two are popped. The prototype stays for the instructions that follow,
// and the constructor goes to the result register.
Status define_constructor(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t index, bool heritage) {
  Completion<PropertyKey> name = pop_class_name(agent, vm);
  if (name.is_throw()) return Status::raise(name.error().value);
  Object parent = heritage ? expect_object(vm_pop(vm)) : Object::none();
  Value proto_value = vm_peek(vm);
  if (proto_value.tag() != Tag::Object) fatal_unreachable("a class prototype is an ordinary object");
  Object prototype = Object::make(Tag::Object, proto_value.handle());
  Heap& heap = agent.heap;
  // Two ways lead to a derived constructor: a parent was on the stack, or the prototype has a null
  // [[Prototype]]. `class A {}` meets neither test and gets the BaseClass kind.
  bool derived = heritage || has_null_prototype(heap, prototype);
  BaseIndex<ECMAScriptFunctionRecord> f = create_method_function(agent, executable, index, parent);
  // Named before the prototype is created, the same order that define_private_method keeps.
  set_function_name(agent, f, name.value());
  function_prototype_create(agent, f, false, OptionalIndex<ObjectRecord>(BaseIndex<ObjectRecord>::from_raw(prototype.handle())));
  // The record is looked up after the calls that may allocate, and its fields are all set before
  // the next such call, so the reference is not held across a change of the heap.
  ECMAScriptFunctionRecord& r = heap.get(f);
  r.home_object = prototype;
  r.constructor_kind = derived ? ConstructorKind::Derived : ConstructorKind::BaseClass;
  // Drops whatever entry the function had for plain calls, since its constructor kind has just
  // changed.
  r.plain_entry = PlainCallEntry::Unknown;
  define_constructor_property(agent, prototype, ecmascript_function_object(f).value());
  vm.result = ecmascript_function_object(f).value();
  return Status::ok();
}

// Handles a class body with no constructor of its own. It takes the same stack operands as
// define_constructor, but builds a builtin constructor record instead of a script function. The
// record captures the running scopes so that class_field_initializer_run can rebuild a context for
// the fields on each construction.
Status define_default_constructor(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t index) {
  Completion<PropertyKey> key = pop_class_name(agent, vm);
  if (key.is_throw()) return Status::raise(key.error().value);
  const ExecutableRecord& code = vm_executable(agent, executable);
  if (index >= code.classes.size()) panic_index_out_of_bounds("class table", index, code.classes.size());
  // Copied out of the executable, so the allocations below cannot disturb the entry.
  ClassRecord entry = code.classes[index];
  Heap& heap = agent.heap;
  // Without a parent on the stack the constructor inherits from the current realm's
  // %Function.prototype%. That includes `extends null`, where entry.derived is 0 and the flags
  // below still mark the constructor as derived.
  Object parent = entry.derived != 0
                      ? expect_object(vm_pop(vm))
                      : intrinsic_function(realm_intrinsics(agent, agent_current_realm(agent)),
                                           IntrinsicFunction::FunctionPrototype);
  Object prototype = expect_object(vm_peek(vm));
  Value name = string_from_owned(heap, function_base_name(agent, key.value()));

  // The order of the entries is the order in which script sees the own keys: length, name,
  // prototype. "prototype" alone has its configurable flag cleared, and
  // class_field_initializer_run relies on finding it unchanged.
  PropertyEntry entries[3];
  entries[0].key = property_key_from_text(heap, "length");
  entries[0].value = Value::integer(0);
  entries[1].key = property_key_from_text(heap, "name");
  entries[1].value = name;
  entries[2].key = kPrototypeKey;
  entries[2].value = prototype.value();
  entries[2].configurable = false;
  for (PropertyEntry& e : entries) {
    e.writable = false;
    e.enumerable = false;
  }
  AllocResult<BaseIndex<ObjectRecord>> backing =
      object_create_with_property_list(agent, parent, std::span<const PropertyEntry>(entries, 3));
  // A failed allocation here is fatal and does not become a script exception, unlike the private
  // element storage below, which reports through storage_status.
  if (!backing.ok()) engine_fatal("Should perform GC here");

  const ExecutionContext::CodeState& running = agent_running_code_state(agent);
  // The lexical and private environments, source code and realm are those running at the
  // definition. A later `new` may come from quite another context, so they have to be kept in the
  // record.
  BuiltinConstructorRecord r;
  r.name = name;
  r.environment_kind = running.lexical.kind;
  r.environment = running.lexical.handle;
  r.private_environment = running.private_environment;
  r.source_code = running.source_code;
  r.realm = agent_current_realm(agent);
  r.backing = backing.value();
  // Stays 0 for a class without a field initializer, which class_field_initializer_run takes as
  // nothing to do.
  r.field_initializer = entry.executable;
  // As for an explicit constructor, `extends null` makes it derived: its
  // construction then finds %Function.prototype%, no constructor, as parent.
  r.flags = entry.derived != 0 || has_null_prototype(heap, prototype) ? BuiltinConstructorRecord::kDerived : 0;
  // Handles are 32 bits wide, so the table must stop growing before an index no longer fits.
  if (heap.builtin_constructors.size() >= 0xFFFFFFFFu) fatal_arithmetic_overflow();
  FunctionValue constructor = heap_push_builtin_constructor(heap, std::move(r));
  // Has to follow the push, because the constructor has no handle, and so no value, before then.
  define_constructor_property(agent, prototype, constructor.value());
  vm.result = constructor.value();
  return Status::ok();
}

// Looks at the two accessor bits and ignores the static one: 5 (static getter) gives Get, 6
// (static setter) gives Set, and 4 (static method) gives None.
FunctionNamePrefix prefix_of(std::uint16_t bits) {
  if ((bits & kElementGetter) != 0) return FunctionNamePrefix::Get;
  if ((bits & kElementSetter) != 0) return FunctionNamePrefix::Set;
  return FunctionNamePrefix::None;
}

// Creates the function of a `#name` method or accessor. A static one is defined on its home object
// at once. An instance one is recorded in the private environment, from which
// initialize_private_elements installs it on each new object. The description comes in the result
// register.
Status define_private_method(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t index, std::uint16_t bits) {
  Value description = vm_take_result(vm);
  if (!description.is_string()) fatal_unreachable("a private name's description is a string");
  if (vm.stack.size() < vm.frame_base + 2) fatal_assertion("vm.stack.len() >= 2");
  const bool is_static = (bits & 4) != 0;
  // The top of the stack is the home of static elements and the value below it the home of
  // instance ones. Neither is popped, since further elements of the same class need them.
  Object home = expect_object(vm_peek(vm, is_static ? 0 : 1));
  std::uint32_t env = running_private_environment(agent, "called `Option::unwrap()` on a `None` value");
  Heap& heap = agent.heap;
  BaseIndex<ECMAScriptFunctionRecord> f = create_method_function(agent, executable, index);
  heap.get(f).home_object = home;
  // A getter and setter of one name share a single id: the second definition finds the name
  // already there and comes back with added false, which leads to the pairing below.
  PrivateNameEntry name = private_env_find_or_add_name(agent, env, description);
  PropertyKey key = PropertyKey::private_name(name.id);
  // Named before the prototype is defined: defining it makes the backing
  // object, whose "name" would then be the empty one.
  set_function_name(agent, f, key, prefix_of(bits));
  // Generators need a prototype object for the iterators they make; other kinds of method have
  // none.
  ECMAScriptFunctionKind kind = heap.get(f).function_kind;
  if (kind == ECMAScriptFunctionKind::Generator || kind == ECMAScriptFunctionKind::AsyncGenerator) {
    vm_define_generator_prototype(agent, f, kind);
  }
  Value function = ecmascript_function_object(f).value();

  // Turns the operand bits into a record kind without the static bit: 5 gives kElementGetter, 6
  // gives kElementSetter, and both 0 and 4 give kElementMethod.
  const std::uint32_t element_kind = (bits & kElementGetter) != 0   ? kElementGetter
                                     : (bits & kElementSetter) != 0 ? kElementSetter
                                                                    : kElementMethod;
  // The descriptor carries just the half at hand. The other accessor of a static pair arrives in
  // its own instruction under the same key. Nothing is added to the element records, so instances
  // do not receive static elements.
  if (is_static) {
    PropertyDescriptor d;
    d.enumerable = kFlagFalse;
    d.configurable = kFlagTrue;
    if (element_kind == kElementGetter) {
      d.get = function;
    } else if (element_kind == kElementSetter) {
      d.set = function;
    } else {
      d.value = function;
      d.writable = kFlagFalse;
    }
    Completion<void> done =
        vm_park_and_run(vm, agent, [&] { return define_property_or_throw_rooted(agent, home, key, d); });
    if (done.is_throw()) return Status::raise(done.error().value);
    return Status::ok();
  }
  // Fetched after the function is complete, so that no allocation comes between taking this
  // reference and changing the list.
  PrivateEnvironmentRecord& record = private_env_record(heap, env);
  if (name.added) {
    record.elements.push_back(PrivateElementRecord{element_kind, name.id, f.raw(), 0});
    return Status::ok();
  }
  // Joins the second accessor to the first. In a pair the getter is always first_function and the
  // setter second_function, whichever came first in the source. A setter with handle 7 followed by
  // a getter with handle 9 ends as first 9, second 7, which is the order element_init reads.
  for (PrivateElementRecord& e : record.elements) {
    if (e.name_id != name.id) continue;
    if (e.kind == kElementGetter && element_kind == kElementSetter) {
      e.second_function = f.raw();
    } else if (e.kind == kElementSetter && element_kind == kElementGetter) {
      e.second_function = e.first_function;
      e.first_function = f.raw();
    } else {
      // Two getters, two setters, or a method sharing a name with an accessor are early syntax
      // errors of the language, so such a class never gets as far as running.
      fatal_unreachable("a private accessor pair joins a getter and a setter");
    }
    e.kind = kElementPair;
    return Status::ok();
  }
  engine_fatal("Didn't add PrivateName but couldn't find field definition");
}

// An empty AllocStatus is success; a failure becomes an error that script can catch.
Status storage_status(Agent& agent, AllocStatus failure) {
  if (failure) return Status::raise(storage_failure_error(agent, *failure));
  return Status::ok();
}

// Declares a private field without giving it a value. A static field gets its slot on the object
// at the top of the stack right away, while an instance field becomes a record for
// initialize_private_elements. The value follows later through initialize_private_value.
Status define_private_property(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t index, bool is_static) {
  std::uint32_t env = running_private_environment(agent, "Attempted to define private property with no PrivateEnvironment");
  Value description = executable_constant_string(agent, executable, index);
  PrivateNameEntry name = private_env_find_or_add_name(agent, env, description);
  // Unlike accessors, a field cannot share its name with another element, so finding the name
  // already present is fatal.
  if (!name.added) fatal_assertion("added");
  if (is_static) {
    // The value is left empty and the descriptor has no accessor functions; store_private_field
    // fills the slot later.
    PrivateElementInit field{PropertyKey::private_name(name.id), Value(), ElementDescriptor{}};
    return storage_status(agent, object_add_private_elements(agent, expect_object(vm_peek(vm)),
                                                             std::span<const PrivateElementInit>(&field, 1)));
  }
  // The zeros stand in the function handle places, which element_init does not read for a field.
  private_env_record(agent.heap, env).elements.push_back(PrivateElementRecord{kElementField, name.id, 0, 0});
  return Status::ok();
}

// Element records keep bare handles, so the tag is put back here. This holds because
// define_private_method stores nothing but script functions in them.
Value function_value(std::uint32_t handle) { return Value::heap(Tag::ECMAScriptFunction, handle); }

// The element records of a class as the storage takes them.
PrivateElementInit element_init(const PrivateElementRecord& e) {
  // This start value is already the complete answer for a field. Accessors replace the descriptor
  // and leave the value empty, while a method puts its function in the value and has no accessor
  // functions.
  PrivateElementInit init{PropertyKey::private_name(e.name_id), Value(), ElementDescriptor{}};
  switch (e.kind) {
    case kElementField:
      break;
    case kElementGetter:
      init.descriptor = ElementDescriptor{kGetterDescriptor, function_value(e.first_function), Value()};
      break;
    case kElementSetter:
      init.descriptor = ElementDescriptor{kSetterDescriptor, function_value(e.first_function), Value()};
      break;
    case kElementPair:
      init.descriptor =
          ElementDescriptor{kPairDescriptor, function_value(e.first_function), function_value(e.second_function)};
      break;
    case kElementMethod:
      init.value = function_value(e.first_function);
      init.descriptor = ElementDescriptor{kMethodDescriptor, Value(), Value()};
      break;
    default:
      fatal_unreachable("a private element kind");
  }
  return init;
}

// Gives the object at the top of the stack all the instance private elements of the running class
// in one step: methods and accessors ready for use, fields as empty slots. It must run before
// initialize_private_value stores any of the fields.
Status initialize_private_elements(Agent& agent, Vm& vm) {
  Object target = expect_object(vm_peek(vm));
  if (target.tag() == Tag::Proxy) return Status::raise(proxy_private_error(agent));
  std::uint32_t env = running_private_environment(agent, "Expected PrivateEnvironment to be set");
  Heap& heap = agent.heap;
  const MeterVec<PrivateElementRecord>& elements = private_env_record(heap, env).elements;
  if (elements.empty()) fatal_unreachable("a class with instance private elements");
  // Testing the first name is enough, because the elements of a class are added together. The case
  // arises when a base constructor returns an object that has already been through this class: the
  // second construction finds the name and throws a TypeError.
  if (private_element_find(agent, target, PropertyKey::private_name(elements[0].name_id))) {
    return Status::raise(
        error_from_static_message(agent, ErrorKind::TypeError, "attempted to initialize private elements twice"));
  }
  MeterVec<PrivateElementInit> inits;
  // Reserved in full first, so running out of memory is reported before the target has been
  // changed.
  if (AllocStatus failure = inits.try_reserve_for(elements.size())) return storage_status(agent, failure);
  for (const PrivateElementRecord& e : private_env_record(heap, env).elements) inits.push_back(element_init(e));
  return storage_status(agent, object_add_private_elements(agent, target, std::span<const PrivateElementInit>(
                                                                              inits.data(), inits.size())));
}

// The first store of a private field: its slot is still empty, which the
// ordinary slot writers refuse.
bool store_private_field(Heap& heap, BaseIndex<ObjectRecord> object, std::uint32_t slot, Value value) {
  // Writes the value directly and leaves the shape alone, since the key was added with the empty
  // slot. The slot is checked against both the shape's key count and the storage span; a false
  // answer makes the caller stop with a fatal error.
  ObjectRecord r = heap.get(object);
  const ObjectShape& s = heap_shape(heap, r.shape);
  if (slot >= s.key_count) return false;
  std::span<Value> values = elements_get_mut(heap.elements, ElementsVector{s.key_count, r.values, s.values_class, true});
  if (slot >= values.size()) return false;
  values[slot] = value;
  return true;
}

// Stores the initial value of a field from the result register into the object at the top of the
// stack, which stays there for the next field.
Status initialize_private_value(Agent& agent, Vm& vm, std::uint16_t offset) {
  Object target = expect_object(vm_peek(vm));
  Value value = vm_take_result(vm);
  if (target.tag() == Tag::Proxy) return Status::raise(proxy_private_error(agent));
  std::uint32_t env = running_private_environment(agent, "Attempted to define private property with no PrivateEnvironment");
  const PrivateEnvironmentRecord& record = private_env_record(agent.heap, env);
  // The names of one private environment have consecutive ids, so a field is found by its offset:
  // with base_id 40, offset 2 is id 42. The range check keeps the sum from reaching an id of
  // another environment.
  if (offset >= record.names.count()) engine_fatal("Attempted to get PrivateName outside the Private Environment's range");
  PropertyKey name = PropertyKey::private_name(record.base_id + offset);
  std::optional<PrivateElementSlot> slot = private_element_find(agent, target, name);
  // A slot with a descriptor belongs to a method or accessor and cannot take a field value. A
  // missing slot means that the declaring step has not run on this object. Both are engine errors,
  // hence fatal.
  if (!slot || slot->descriptor || !store_private_field(agent.heap, slot->storage, slot->slot, value)) {
    fatal_assertion(
        "target.get_or_create_backing_object(agent).property_storage().set_private_field_value(agent,\n"
        "    private_name, offset, value)");
  }
  return Status::ok();
}

// Resolves the name when the reference is made, so later reads, writes and `#name in` tests
// compare ids, not text. Two classes that both declare `#x` therefore have different keys. The
// base is not checked here; has_private_element tests it for itself.
Status make_private_reference(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t index) {
  Value base = vm_take_result(vm);
  Value description = executable_constant_string(agent, executable, index);
  std::uint32_t env = running_private_environment(agent, "Attempted to make private reference in non-class environment");
  std::optional<std::uint32_t> id = private_env_resolve(agent, env, description);
  // Using an undeclared private name is an early syntax error, so a failed lookup here is not
  // something for script to catch.
  if (!id) engine_fatal("outerPrivateEnv is null");
  vm.reference = make_property_reference(base, PropertyKey::private_name(*id), true);
  return Status::ok();
}

// Answers whether the object carries the element, be it field, method or accessor. No getter runs,
// and a field that has a slot but no value yet counts as present.
Status has_private_element(Agent& agent, Vm& vm) {
  if (!reference_is(vm.reference, ReferenceVariant::Property) || !reference_key(vm.reference).is_private_name()) {
    fatal_unreachable("#name in takes a private reference");
  }
  Value base = reference_base(vm.reference);
  PropertyKey name = reference_key(vm.reference);
  // The base and key are read out first, then the register is cleared, so the reference is gone on
  // the throwing path as well.
  vm.reference = Reference{};
  if (!base.is_object()) return Status::raise(in_operand_type_error(agent, base));
  vm.result = Value::boolean(private_element_find(agent, Object::make(base.tag(), base.handle()), name).has_value());
  return Status::ok();
}

}  // namespace

// A proxy instance is refused only by the private-element steps of the
// field code; public fields are defined through its traps.
Completion<void> class_field_initializer_run(Agent& agent, Value this_value, FunctionValue constructor) {
  // Runs the initializer as a method of the constructor: a function environment with `this`
  // already bound, under the scopes saved by define_default_constructor, in a context of its own
  // that lasts for this one run.
  Heap& heap = agent.heap;
  const BuiltinConstructorRecord& r = heap.get(BaseIndex<BuiltinConstructorRecord>::from_raw(constructor.handle()));
  if (r.field_initializer == 0) return {};
  // "prototype" of a default constructor is neither writable nor
  // configurable, so its backing object still holds the class prototype.
  Object home = Object::none();
  // This is the try form of a property read. If it does not answer with an object, home stays none
  // and the initializer runs without a home object.
  TryResult<TryGetResult> proto = object_try_get(agent, Object::make(Tag::Object, r.backing.get().raw()), kPrototypeKey);
  if (proto.kind() == TryResult<TryGetResult>::Kind::Answer && proto.value().kind == TryGetResult::Kind::Value &&
      proto.value().value.is_object()) {
    home = Object::make(proto.value().value.tag(), proto.value().value.handle());
  }
  EnvironmentHandle outer{r.environment_kind, r.environment};
  // The new environment's parent is the scope of the class definition, not that of the caller of
  // `new`, so initializers see the names around the class.
  EnvironmentHandle env = push_function_environment_record(heap, constructor.value(), this_value, home, outer);
  RootScope scope(agent);
  ScopedIndex initializer = scoped_root_heap_record(agent, r.field_initializer);
  ExecutionContext context(r.realm);
  context.function = constructor.value();
  // Last use of the constructor record r. The initializer may run script that defines more classes
  // and grows the table r points into, so r must not be read after the run. The saved private
  // environment is what lets the initializer resolve the class's own `#names`.
  context.code = ExecutionContext::CodeState{env, env, r.private_environment, true, r.source_code};
  agent.execution_contexts.push_back(std::move(context));
  ExecutionOutcome outcome = vm_execute_executable(agent, initializer);
  // Popped before the outcome is examined, so a throwing initializer leaves the context stack as
  // it was, just as a returning one does.
  agent.execution_contexts.pop_back();
  switch (outcome.kind) {
    case ExecutionOutcome::Kind::Return:
      // The initializer's own return value is dropped; its effect is the fields it has defined.
      return {};
    case ExecutionOutcome::Kind::Throw:
      return Thrown{outcome.value};
    default:
      engine_fatal("Unexpected yield or await");
  }
}

// Maps each class instruction to its function: operand a is an index or offset, and b is a flag or
// the private method bits. An empty answer means that the instruction is not one of these, which
// differs from a Status that reports a throw.
std::optional<Status> op_class(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::ClassDefineConstructor:
      return define_constructor(agent, vm, executable, insn.a, insn.b != 0);
    case Op::ClassDefineDefaultConstructor:
      return define_default_constructor(agent, vm, executable, insn.a);
    case Op::ClassDefinePrivateMethod:
      return define_private_method(agent, vm, executable, insn.a, insn.b);
    case Op::ClassDefinePrivateProperty:
      return define_private_property(agent, vm, executable, insn.a, insn.b != 0);
    case Op::ClassInitializePrivateElements:
      return initialize_private_elements(agent, vm);
    case Op::ClassInitializePrivateValue:
      return initialize_private_value(agent, vm, insn.a);
    case Op::MakePrivateReference:
      return make_private_reference(agent, vm, executable, insn.a);
    case Op::HasPrivateElement:
      return has_private_element(agent, vm);
    case Op::IsConstructor: {
      // The heritage test of a class with an extends clause.
      Value v = vm_take_result(vm);
      // The callable test comes first because the unchecked conversion is valid for functions
      // alone. An arrow function passes it but is no constructor, so the answer is false; a plain
      // object or null is false at the first test.
      vm.result = Value::boolean(v.is_callable() && function_is_constructor(agent, FunctionValue::unchecked(v)));
      return Status::ok();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace kelvo
