/*
 * Implements the methods functions inherit: calling with a chosen this value, binding, and showing
 * source text. Each method first checks its receiver and answers a wrong one with a TypeError.
 * Reading an argument list, a length or a name can run user code, so apply and bind root their
 * objects first and fetch them again afterwards. A bound function keeps its length and name in its
 * own record, and also on a backing object when one exists or the length does not fit the record.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_prototype.h"

#include <cmath>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/instanceof.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/bound_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/property_access.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/argument_count.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// A bound function's name keeps its "bound " prefix only up to this size.
constexpr std::size_t kMaxPrefixedNameBytes = 4096;

// Keeps the tag and handle unchecked; callers pass only values already known to be functions.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// A missing argument reads as undefined, so callers need no length test of their own.
Value argument(ArgumentsList args, std::size_t i) { return i < args.size() ? args[i] : Value::undefined(); }

// Writes "length" or "name" (read-only, hidden, configurable) on the
// function's backing object, made for it when there is none.
void define_on_backing(Agent& agent, Object f, PropertyKey key, Value value, const char* failure) {
  BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(agent, f);
  // A true result means the store failed. That stops the engine, as no error is handed back to
  // script from here.
  if (property_storage_set(agent, backing, f, key, PropertyDescriptor::data(value, false, false, true))) {
    engine_fatal(failure);
  }
}

// The tag is not checked, so f must be a bound function. Bind calls this again after steps that
// may allocate instead of holding on to the reference.
BoundFunctionRecord& bound_record(Heap& heap, Object f) {
  return heap.get(BaseIndex<BoundFunctionRecord>::from_raw(f.handle()));
}

// The bound function's "length": L from the target's own "length" less the
// bound arguments, +Infinity kept, -Infinity and non-numbers 0.
Completion<double> bound_length(Agent& agent, ScopedIndex target_root, std::size_t bound_count) {
  Object target = scoped_object_get(agent, target_root);
  // Only an own "length" counts: if the target merely inherits one, the answer is 0 and the
  // property is never read.
  QW_TRY(own, object_internal_get_own_property(agent, target, kLengthKey));
  if (!own) return 0.0;
  // The target is taken from its root again because the lookup before may have collected.
  QW_TRY(length, get(agent, scoped_object_get(agent, target_root), kLengthKey));
  if (!length.is_number()) return 0.0;
  double x = number_to_f64(agent.heap, length);
  // Both infinities are settled before the integer step, since an int64 cannot hold them.
  if (x == INFINITY) return x;
  if (x == -INFINITY) return 0.0;
  std::int64_t n = number_to_integer_or_infinity(agent.heap, length);
  // Made signed so that a negative length compares correctly. Length 3 with 1 bound argument gives
  // 2, length 1 with 3 gives 0, and length -5 with none gives 0.
  std::int64_t bound = static_cast<std::int64_t>(bound_count);
  return n > bound ? static_cast<double>(n - bound) : 0.0;
}

}  // namespace

std::optional<FunctionValue> function_value_of(Value v) {
  // This kind is accepted by its tag alone; all others are left to value_to_function, which gives
  // none for what is not a function.
  if (v.tag() == Tag::BuiltinPromiseFinallyFunction) return FunctionValue::unchecked(v);
  return value_to_function(v);
}

namespace behaviours {

Completion<Value> Function_prototype_call(Agent& agent, Value this_value, ArgumentsList args) {
  std::optional<CallableValue> f = value_to_callable(agent, this_value);
  if (!f) return thrown_type_error(agent, "Not a callable value");
  Value this_arg = argument(args, 0);
  // f.call(o, 1, 2) calls f with this set to o and the arguments 1 and 2. The empty test is needed
  // because subspan(1) of an empty span is undefined behaviour.
  return call_function_checked(agent, *f, this_arg, args.empty() ? args : args.subspan(1));
}

Completion<Value> Function_prototype_apply(Agent& agent, Value this_value, ArgumentsList args) {
  std::optional<CallableValue> f = value_to_callable(agent, this_value);
  if (!f) return thrown_type_error(agent, "Not a callable value");
  Value this_arg = argument(args, 0);
  Value array_like = argument(args, 1);
  // A null or missing list means a call with no arguments, and nothing has to be rooted for it.
  if (array_like.is_undefined() || array_like.is_null()) return call_function_checked(agent, *f, this_arg, ArgumentsList());
  RootScope scope(agent);
  ScopedIndex function_root = scoped_root_object(agent, as_object(f->value()));
  RootWord this_root = scoped_root_value_word(agent, this_arg);
  // Reading the array-like can run getters, so the function and this value are rooted before it
  // and read back for the call.
  QW_TRY(list, create_list_from_array_like(agent, array_like));
  Completion<Value> result =
      call_function_checked(agent, scoped_callable_get(agent, function_root), scoped_value_get(agent, this_root), list);
  // The list goes back to the pool whether the call returned or threw, which is why the result is
  // held and not returned at once.
  agent.value_vector_pool.give(std::move(list));
  return result;
}

Completion<Value> Function_prototype_bind(Agent& agent, Value this_value, ArgumentsList args) {
  std::optional<FunctionValue> target = function_value_of(this_value);
  if (!target) return thrown_type_error(agent, "Cannot bind a non-callable object");
  // The first argument is the bound this value, so only those after it count as bound and reduce
  // the length.
  std::span<const Value> bound = args.empty() ? std::span<const Value>() : std::span<const Value>(args).subspan(1);
  RootScope scope(agent);
  ScopedIndex target_root = scoped_root_object(agent, as_object(target->value()));
  FunctionValue made = bound_function_create(agent, *target, argument(args, 0), bound);
  ScopedIndex f_root = scoped_root_object(agent, as_object(made.value()));

  // Length is read before name, as the language orders it; getters on the target can observe this.
  QW_TRY(length, bound_length(agent, target_root, bound.size()));
  Object f = scoped_object_get(agent, f_root);
  // The record has one byte for the length, so larger values are stored as 255.
  bound_record(agent.heap, f).length = length < 255 ? static_cast<std::uint8_t>(length) : 255;
  // 255 itself fits the byte exactly, so only 256 and above, +Infinity included, need the
  // property. For a length of 300 the byte holds 255 and the backing object holds 300. An existing
  // backing object gets the property for small lengths too.
  if (length >= 256 || !bound_record(agent.heap, f).backing.is_none()) {
    define_on_backing(agent, f, kLengthKey, number_from_f64(agent.heap, length),
                      "Failed to allocate memory for the function length");
  }

  QW_TRY(target_name, get(agent, scoped_object_get(agent, target_root), kNameKey));
  // A name that is not a string counts as empty, so the bound function is then named "bound ".
  std::string_view text = target_name.is_string() ? string_bytes(agent.heap, target_name) : std::string_view();
  // Each bind of a bound function adds another six bytes, as in "bound bound f". Past the limit
  // the target's own string is reused, so repeated binding stops growing the name.
  Value name = text.size() > kMaxPrefixedNameBytes ? target_name
                                                   : string_from_owned(agent.heap, "bound " + std::string(text));
  f = scoped_object_get(agent, f_root);
  BoundFunctionRecord& r = bound_record(agent.heap, f);
  // The name is written once, here; a record that already has one means the engine's state is
  // broken, so it stops.
  if (!r.name.is_empty()) engine_fatal("assertion failed: the function already has a name");
  r.name = name;
  if (!r.backing.is_none()) define_on_backing(agent, f, kNameKey, name, "Failed to allocate memory for the function name");
  return f.value();
}

Completion<Value> Function_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  Heap& heap = agent.heap;
  switch (this_value.tag()) {
    case Tag::BoundFunction:
    case Tag::BuiltinPromiseResolvingFunction:
    case Tag::BuiltinPromiseFinallyFunction:
      return string_from_static(heap, "function () { [ native code ] }");
    case Tag::BuiltinFunction: {
      Value name = heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(this_value.handle())).name;
      // A builtin without a name, or whose name is not a string, shows the nameless form.
      if (name.is_empty() || !name.is_string()) return string_from_static(heap, "function () { [ native code ] }");
      // WTF-8 can hold lone surrogates, which UTF-8 cannot, so the name is converted before it is
      // joined to the text.
      LossyUtf8 text = wtf8_to_string_lossy(string_bytes(heap, name));
      return string_from_owned(heap, "function " + std::string(text.text()) + "() { [ native code ] }");
    }
    case Tag::ECMAScriptFunction: {
      const ECMAScriptFunctionRecord& r = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(this_value.handle()));
      // Compiled code made without a source text (the tools' fixtures) has
      // no slice to show.
      if (r.source_code == 0) return string_from_static(heap, "function () { [ native code ] }");
      std::uint32_t start = r.source_start, end = r.source_end;
      std::string_view source = source_code_text(agent, BaseIndex<SourceCodeRecord>::from_raw(r.source_code));
      // The end is exclusive. Testing start against end first keeps the unsigned subtraction below
      // from wrapping, and the second test keeps the slice inside the text.
      if (start > end || end > source.size()) engine_fatal("a function's source span lies outside its source text");
      return string_from_text(heap, source.substr(start, end - start));
    }
    case Tag::BuiltinConstructorFunction:
      return string_from_static(heap, "class { [ native code ] }");
    case Tag::BuiltinProxyRevokerFunction:
      fatal_unreachable();
    default:
      // Callables without a case of their own show the native form; only a receiver that cannot be
      // called throws.
      if (value_to_callable(agent, this_value)) return string_from_static(heap, "function () { [ native code ] }");
      return thrown_type_error(agent, "Not a callable value");
  }
}

Completion<Value> Function_prototype_Symbol_hasInstance(Agent& agent, Value this_value, ArgumentsList args) {
  return function_prototype_has_instance(agent, this_value, args);
}

}  // namespace behaviours

}  // namespace kelvo
