// The property access instructions past their hot paths: reads and writes
// of base.name and base[expr], the references that assignments, updates and
// method calls need, and the increment or decrement of a property. Every
// read and write goes through a property reference, so the short forms run
// first and the full forms run with the machine parked.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

bool running_strict(Agent& agent) { return agent_running_code_state(agent).strict; }

// The name of a binding site, rebuilt from its name key (a heap string's
// index or an inline string's payload).
Value site_name(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  const auto& sites = vm_executable(agent, executable).code->sites;
  if (index >= sites.size()) [[unlikely]] panic_index_out_of_bounds("binding sites", index, sites.size());
  const std::uint64_t key = sites[index].name_key;
  switch (key & 0xFF) {
    case 0: return Value::from_bits((((key >> 32) + 1) << 32) | static_cast<std::uint64_t>(Tag::String));
    case 1: return Value::from_bits((key & ~0xFFull) | static_cast<std::uint64_t>(Tag::SmallString));
    default: fatal_unreachable();
  }
}

// GetValue of the property reference (base, key) into the result register;
// `keep` leaves the reference in the reference register.
Status read_property(Agent& agent, Vm& vm, Value base, PropertyKey key, CacheHandle cache, bool keep) {
  vm.reference = make_property_reference(base, key, running_strict(agent));
  return vm_get_value(agent, vm, cache, keep);
}

// The base a this form reads from.
Status this_base(Agent& agent, Value& out) {
  Completion<Value> v = resolve_this_binding(agent);
  if (v.is_throw()) return Status::raise(v.error().value);
  out = v.value();
  return Status::ok();
}

// The cached reads: base in the result register (or found by the form),
// the value where the form puts it.
Status cached_read(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  const PropertyKey key = executable_constant_property_key(agent, executable, insn.a);
  const CacheHandle cache = executable_lookup_cache(agent, executable, insn.b);
  Value base;
  switch (insn.op) {
    case Op::GetPropertyWithCache:
    case Op::GetPropertyWithCacheKeepReference:
    case Op::LoadPropertyWithCachePushReference:
    case Op::LoadPropertyWithCachePushThis:
      base = vm_take_result(vm);
      break;
    case Op::GetThisPropertyWithCache:
    case Op::GetThisPropertyWithCacheKeepReference:
      if (Status s = this_base(agent, base); s.code != Status::Continue) return s;
      break;
    case Op::GetKeptPropertyWithCache:
      base = vm_slot(vm, insn.c);
      if (base.is_undefined()) {
        Status s = vm_resolve_binding(agent, vm, site_name(agent, executable, insn.d), CacheHandle());
        if (s.code != Status::Continue) return s;
        s = vm_get_value(agent, vm, CacheHandle(), false);
        if (s.code != Status::Continue) return s;
        base = vm_take_result(vm);
        vm_slot(vm, insn.c) = base;
      }
      break;
    default:
      base = vm_slot(vm, insn.c);
      vm.result = Value();
      break;
  }
  // The this forms and the kept form try the cache once more: their base
  // was not known to the loop.
  if (insn.op == Op::GetThisPropertyWithCache || insn.op == Op::GetThisPropertyWithCacheKeepReference ||
      insn.op == Op::GetKeptPropertyWithCache) {
    Value hit = vm_cached_property_get(agent, base, key, cache);
    if (!hit.is_empty()) {
      vm.result = hit;
      vm.reference = insn.op == Op::GetThisPropertyWithCacheKeepReference
                         ? make_property_reference(base, key, running_strict(agent))
                         : Reference{};
      return Status::ok();
    }
  }
  const bool keep = insn.op == Op::GetPropertyWithCacheKeepReference ||
                    insn.op == Op::GetThisPropertyWithCacheKeepReference ||
                    insn.op == Op::GetIndexPropertyWithCacheKeepReference ||
                    insn.op == Op::LoadPropertyWithCachePushReference || insn.op == Op::LoadPropertyWithCachePushThis ||
                    insn.op == Op::LoadIndexPropertyWithCachePushThis;
  // Primitives and functions are recorded by a lookup of their own, which
  // answers a plain data value at once.
  if (Value quick = vm_cached_read_fill(agent, base, key, cache); !quick.is_empty()) {
    vm.result = quick;
    vm.reference = keep ? make_property_reference(base, key, running_strict(agent)) : Reference{};
  } else if (Status s = read_property(agent, vm, base, key, cache, keep); s.code != Status::Continue) {
    return s;
  }
  switch (insn.op) {
    case Op::LoadPropertyWithCachePushReference:
      vm.reference_stack.push_back(vm.reference);
      vm.reference = Reference{};
      vm.stack.push_back(vm_take_result(vm));
      break;
    case Op::LoadPropertyWithCachePushThis:
    case Op::LoadIndexPropertyWithCachePushThis:
      // The reference kept the base, which a collection may have moved.
      vm.stack.push_back(reference_base(vm.reference));
      vm.reference = Reference{};
      vm.stack.push_back(vm_take_result(vm));
      break;
    case Op::LoadIndexPropertyWithCache:
      vm.stack.push_back(vm_take_result(vm));
      break;
    default:
      break;
  }
  return Status::ok();
}

// PutPropertyWithCache (base popped) and PutIndexPropertyWithCache (base in
// its slot): the value comes from the result register.
Status cached_write(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  const PropertyKey key = executable_constant_property_key(agent, executable, insn.a);
  const CacheHandle cache = executable_lookup_cache(agent, executable, insn.b);
  if (vm.result.is_empty()) [[unlikely]] panic_empty_result();
  Value base = insn.op == Op::PutPropertyWithCache ? vm_pop(vm) : vm_slot(vm, insn.c);
  vm_cached_fill(agent, base, key, cache);
  vm.reference = make_property_reference(base, key, running_strict(agent));
  return vm_put_value(agent, vm, cache);
}

// The expression-key forms: the key value is converted when the reference
// is read or written.
Status expression_read(Agent& agent, Vm& vm, Value base, Value key) {
  vm.reference = make_property_expression_reference(base, key, running_strict(agent));
  return vm_get_value(agent, vm, CacheHandle(), false);
}

// StepValueWithCache: bit 0 decrements, bit 1 keeps the new value, bit 2
// the old one. The reference is in the register and the old value in the
// result.
Status step_value(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  const CacheHandle cache = executable_lookup_cache(agent, executable, insn.a);
  const std::uint16_t flags = insn.b;
  // The compiler keeps at most one of the two values.
  if ((flags & 6) == 6) [[unlikely]] fatal_unreachable();
  if (vm.reference.is_none()) [[unlikely]] panic_empty_reference();
  Value old = vm_take_result(vm);
  if (!old.is_number()) {
    Completion<Value> n = old.is_object() ? vm_park_and_run(vm, agent, [&] { return to_numeric(agent, old); })
                                          : to_numeric_primitive(agent, old);
    if (n.is_throw()) return Status::raise(n.error().value);
    old = n.value();
  }
  // The kept value stays on the stack (rooted) while the write may run
  // script code.
  if ((flags & 4) != 0) vm.stack.push_back(old);
  vm.result = old;
  Status s = op_unary_operator(agent, vm, (flags & 1) != 0 ? Op::Decrement : Op::Increment);
  if (s.code != Status::Continue) return s;
  if ((flags & 2) != 0) vm.stack.push_back(vm.result);
  s = vm_put_value(agent, vm, cache);
  if (s.code != Status::Continue) return s;
  if ((flags & 6) != 0) vm.result = vm_pop(vm);
  return Status::ok();
}

}  // namespace

std::optional<Status> op_property(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::GetPropertyWithCache:
    case Op::GetPropertyWithCacheKeepReference:
    case Op::LoadPropertyWithCachePushReference:
    case Op::LoadPropertyWithCachePushThis:
    case Op::GetThisPropertyWithCache:
    case Op::GetThisPropertyWithCacheKeepReference:
    case Op::GetIndexPropertyWithCache:
    case Op::GetIndexPropertyWithCacheKeepReference:
    case Op::LoadIndexPropertyWithCachePushThis:
    case Op::GetKeptPropertyWithCache:
    case Op::LoadIndexPropertyWithCache:
      return cached_read(agent, vm, executable, insn);
    case Op::PutPropertyWithCache:
    case Op::PutIndexPropertyWithCache:
      return cached_write(agent, vm, executable, insn);
    case Op::GetValueWithExpressionKey: {
      Value key = vm_take_result(vm);
      Value base = vm_pop(vm);
      return expression_read(agent, vm, base, key);
    }
    case Op::GetValueWithIndexKey: {
      Value key = vm_slot(vm, insn.a);
      Value base = vm_take_result(vm);
      return expression_read(agent, vm, base, key);
    }
    case Op::PutValueWithExpressionKey: {
      if (vm.result.is_empty()) [[unlikely]] panic_empty_result();
      Value key = vm_pop(vm);
      Value base = vm_pop(vm);
      vm.reference = make_property_expression_reference(base, key, running_strict(agent));
      return vm_put_value(agent, vm, CacheHandle());
    }
    case Op::StepValueWithCache:
      return step_value(agent, vm, executable, insn);
    default:
      return std::nullopt;
  }
}

}  // namespace kelvo
