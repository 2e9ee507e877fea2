/*
 * Answers the property operations of a module namespace from the list of export names in its
 * record. String and integer keys are matched by text in find_export, while symbols are handled
 * apart, with Symbol.toStringTag as the one that exists. No export value is kept in the namespace:
 * module_namespace_get resolves the name on each call and reads the live binding. Reading and
 * defining an own property go through that read and pass on its error, whereas has, delete and own
 * keys need the names alone.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/module.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/abstract_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

ModuleNamespaceRecord& ns_record(Heap& heap, Object ns) {
  return heap.get(BaseIndex<ModuleNamespaceRecord>::from_raw(ns.handle()));
}

bool is_symbol_key(PropertyKey key) { return key.as_value().tag() == Tag::Symbol; }
// A well-known symbol's handle equals its enum number, so no symbol record has to be read.
bool is_to_string_tag(PropertyKey key) {
  return is_symbol_key(key) && key.handle() == static_cast<std::uint32_t>(WellKnownSymbol::ToStringTag);
}

// The key's text: a string key as is, an integer key in decimal.
std::string key_text(Heap& heap, PropertyKey key) {
  // Lets an export whose name is the string "0" be found by the integer key 0.
  if (key.is_integer()) return std::to_string(key.integer_value());
  return std::string(string_bytes(heap, key.as_value()));
}

// The export named by the key, none when it exports no such name.
std::optional<Value> find_export(Heap& heap, Object ns, PropertyKey key) {
  if (is_symbol_key(key) || key.is_private_name()) return std::nullopt;
  const std::string text = key_text(heap, key);
  for (Value name : ns_record(heap, ns).exports) {
    if (string_bytes(heap, name) == text) return name;
  }
  return std::nullopt;
}

// The dereference relies on the text being short enough for an inline string; a longer one would
// need a heap string.
Value module_text() { return Value::small_string(*SmallString::from_text("Module")); }

}  // namespace

TryResult<Value> module_namespace_get(Agent& agent, Object ns, PropertyKey key) {
  using R = TryResult<Value>;
  Heap& heap = agent.heap;
  if (is_symbol_key(key)) return R::answer(is_to_string_tag(key) ? module_text() : Value::undefined());
  std::optional<Value> name = find_export(heap, ns, key);
  if (!name) return R::answer(Value::undefined());
  ModuleIndex module = ns_record(heap, ns).module;
  ResolvedBinding b = resolve_export(agent, module, *name);
  // Listed names are taken to be resolvable, so a failure here is a broken invariant and stops the
  // engine instead of throwing.
  if (b.kind != ResolvedBinding::Kind::Resolved) fatal_unreachable("a namespace export resolves");
  // The export stands for a whole module, as with export * as name, so the answer is that module's
  // namespace object and no environment is read.
  if (b.is_namespace()) return R::answer(get_module_namespace(agent, b.module).value());
  std::uint32_t env = module_record(heap, b.module).environment;
  // Zero means the module has no environment to read from, which becomes a ReferenceError.
  if (env == 0) {
    return R::thrown(error_from_owned_message(agent, ErrorKind::ReferenceError,
                                              "Could not resolve module '" + key_text(heap, key) + "'."));
  }
  TryResult<Value> v = environment_get_binding_value_try(agent, EnvironmentHandle{4, env}, b.binding_name, true);
  if (v.kind() == TryResult<Value>::Kind::CannotAnswer) fatal_unreachable("a module binding always answers");
  return v;
}

bool module_namespace_has_property(Agent& agent, Object ns, PropertyKey key) {
  if (is_symbol_key(key)) return is_to_string_tag(key);
  return find_export(agent.heap, ns, key).has_value();
}

TryResult<std::optional<PropertyDescriptor>> module_namespace_get_own_property(Agent& agent, Object ns, PropertyKey key) {
  using R = TryResult<std::optional<PropertyDescriptor>>;
  if (is_symbol_key(key)) {
    if (!is_to_string_tag(key)) return R::answer(std::nullopt);
    // The tag is neither writable, enumerable nor configurable, whereas exports below are writable
    // and enumerable but not configurable.
    return R::answer(PropertyDescriptor::data(module_text(), false, false, false));
  }
  if (!find_export(agent.heap, ns, key)) return R::answer(std::nullopt);
  // The descriptor needs the value, so asking for it throws while the binding is still
  // uninitialised.
  TryResult<Value> v = module_namespace_get(agent, ns, key);
  if (v.kind() == TryResult<Value>::Kind::Thrown) return R::thrown(v.error());
  return R::answer(PropertyDescriptor::data(v.value(), true, true, false));
}

// Never writes anything: it answers true when the descriptor agrees with what is already there.
// For an export holding 1, an empty descriptor or value 1 gives true, while value 2 or writable
// false gives false.
TryResult<bool> module_namespace_define_own_property(Agent& agent, Object ns, PropertyKey key,
                                                     const PropertyDescriptor& d) {
  using R = TryResult<bool>;
  if (is_symbol_key(key)) {
    if (!is_to_string_tag(key)) return R::answer(false);
    if (d.writable == kFlagTrue) return R::answer(false);
    if (d.has_value() && !same_value(agent.heap, d.value, module_text())) return R::answer(false);
    return R::answer(!d.has_get() && !d.has_set() && d.enumerable != kFlagTrue && d.configurable != kFlagTrue);
  }
  // Read before the descriptor is judged, so an uninitialised binding throws even if the
  // descriptor would have been refused.
  TryResult<std::optional<PropertyDescriptor>> current = module_namespace_get_own_property(agent, ns, key);
  if (current.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::Thrown) return R::thrown(current.error());
  // Fields left out of the descriptor are accepted, since only explicit conflicts refuse. The test
  // for a missing export also guards the dereference in the last return.
  if (d.writable == kFlagFalse || d.has_get() || d.has_set() || d.configurable == kFlagTrue || !current.value() ||
      d.enumerable == kFlagFalse) {
    return R::answer(false);
  }
  if (!d.has_value()) return R::answer(true);
  return R::answer(same_value(agent.heap, d.value, current.value()->value));
}

// True means nothing is in the way: a name that is not exported counts as deleted, an export or
// the tag refuses.
bool module_namespace_delete(Agent& agent, Object ns, PropertyKey key) {
  if (is_symbol_key(key)) return !is_to_string_tag(key);
  return !find_export(agent.heap, ns, key).has_value();
}

KeyVector module_namespace_own_keys(Agent& agent, Object ns) {
  KeyVector out;
  const ModuleNamespaceRecord& r = ns_record(agent.heap, ns);
  // One place more than the exports, for the symbol that ends the list.
  out.reserve_exact(r.exports.size() + 1);
  for (Value name : r.exports) out.push_back(value_to_property_key(agent.heap, name));
  out.push_back(PropertyKey::from_value_unchecked(
      Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::ToStringTag))));
  return out;
}

}  // namespace kelvo
