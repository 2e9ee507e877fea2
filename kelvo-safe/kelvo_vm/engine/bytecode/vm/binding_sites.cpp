// The binding and global site caches: each site instruction remembers where
// its name was found (hops up the chain and a table position, or the global
// declarative record) and reaches the binding directly while the remembered
// place still holds the same name; every doubt is a miss that the general
// path answers.
//
// Descriptor: bits 0-31 position, 32-47 mode (0-65530 hops, 0xFFFB global
// but not cached, 0xFFFC cached global property, 0xFFFD global declarative,
// 0xFFFE uncacheable, 0xFFFF unfilled), 48-62 slot.
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

constexpr std::uint32_t kMaxHops = 65530;
constexpr std::uint32_t kModeNotCached = 0xFFFB;
constexpr std::uint32_t kModeGlobalDeclarative = 0xFFFD;
constexpr std::uint32_t kModeUncacheable = 0xFFFE;
constexpr std::uint32_t kModeUnfilled = 0xFFFF;

constexpr std::uint64_t descriptor(std::uint32_t mode, std::uint32_t position) {
  return position | (std::uint64_t(mode) << 32);
}
constexpr std::uint32_t mode_of(std::uint64_t d) { return static_cast<std::uint32_t>((d >> 32) & 0xFFFF); }
constexpr std::uint32_t position_of(std::uint64_t d) { return static_cast<std::uint32_t>(d); }
constexpr std::uint64_t kUnfilled = descriptor(kModeUnfilled, 0);
constexpr std::uint64_t kStickyUncacheable = descriptor(kModeUncacheable, 0);

// The site record of an operand, or none past the table (such a site is
// uncacheable and never written).
BindingSiteCache* site_at(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  MeterVec<BindingSiteCache>& sites = const_cast<ExecutableRecord&>(vm_executable(agent, executable)).code->sites;
  return index < sites.size() ? &sites[index] : nullptr;
}

void count_site(Agent& agent, ScopedIndex executable, std::uint32_t index, bool hit) {
  VmCounters* c = agent.vm_counters;
  if (c == nullptr) return;
  ++(hit ? c->site_hits : c->site_misses);
  SiteCount& s = c->sites[{vm_executable(agent, executable).code.get(), index}];
  ++(hit ? s.hits : s.misses);
}

// The declarative-style table of a record on a cached walk: declarative
// records and function records (their declarative part); none otherwise.
BindingTable* walk_table(Heap& heap, EnvironmentHandle env) {
  if (env.kind == 1) {
    const std::uint32_t slot = env.handle != 0 ? heap.slot_of(HeapKind::DeclarativeEnvironments, env.handle) : ~0u;
    return slot < heap.declarative_environments.size() ? &heap.declarative_environments[slot].bindings : nullptr;
  }
  if (env.kind == 2) {
    const std::uint32_t slot = env.handle != 0 ? heap.slot_of(HeapKind::FunctionEnvironments, env.handle) : ~0u;
    if (slot >= heap.function_environments.size()) return nullptr;
    return walk_table(heap, EnvironmentHandle{1, heap.function_environments[slot].declarative});
  }
  return nullptr;
}

struct CachedPlace {
  EnvironmentHandle env;  // the record holding the binding (a function record by its own handle)
  NameEntry* entry = nullptr;
};

// The place a descriptor names, when it still holds the site's name.
std::optional<CachedPlace> cached_place(Agent& agent, const BindingSiteCache& site) {
  if (agent.execution_contexts.empty()) return std::nullopt;
  ExecutionContext& c = agent.execution_contexts[agent.execution_contexts.size() - 1];
  if (!c.code) return std::nullopt;
  Heap& heap = agent.heap;
  const std::uint32_t mode = mode_of(site.descriptor);
  EnvironmentHandle env;
  BindingTable* table = nullptr;
  if (mode <= kMaxHops) {
    env = c.code->lexical;
    for (std::uint32_t hop = 0;; ++hop) {
      table = walk_table(heap, env);
      if (table == nullptr) return std::nullopt;
      if (hop == mode) break;
      env = environment_outer(heap, env);
    }
  } else if (mode == kModeGlobalDeclarative) {
    std::uint32_t global = heap.get(c.realm).global_environment;
    if (global == 0) return std::nullopt;
    env = EnvironmentHandle{3, global};
    table = &global_env_declarative_bindings(heap, env);
  } else {
    return std::nullopt;
  }
  const std::uint32_t position = position_of(site.descriptor);
  if (position >= table->entries.size() || table->entries[position].key != site.name_key) return std::nullopt;
  return CachedPlace{env, &table->entries[position]};
}

// The descriptor of a resolved reference at a binding (global = false) or
// global site.
std::uint64_t descriptor_for(Agent& agent, const Reference& r, Value name, bool global) {
  if (!reference_is(r, ReferenceVariant::Variable)) return descriptor(global ? kModeUnfilled : kModeUncacheable, 0);
  Heap& heap = agent.heap;
  EnvironmentHandle base = reference_environment(r);
  if (base.kind == 3) {
    if (!global || base != realm_global_environment_handle(agent, agent_current_realm(agent))) {
      return kStickyUncacheable;
    }
    if (std::optional<std::uint32_t> at = name_list_find(global_env_declarative_bindings(heap, base), name)) {
      return descriptor(kModeGlobalDeclarative, *at);
    }
    // Global object properties are always resolved.
    return descriptor(kModeNotCached, 0);
  }
  if (base.kind != 1 && base.kind != 2) return kStickyUncacheable;
  EnvironmentHandle env = agent_running_code_state(agent).lexical;
  for (std::uint32_t hops = 0; hops <= kMaxHops; ++hops) {
    if (walk_table(heap, env) == nullptr) return kStickyUncacheable;
    if (env == base) {
      std::optional<std::uint32_t> at = name_list_find(*walk_table(heap, env), name);
      return at ? descriptor(hops, *at) : kStickyUncacheable;
    }
    env = environment_outer(heap, env);
  }
  return kStickyUncacheable;
}

void rewrite(Agent& agent, ScopedIndex executable, std::uint32_t index, const Reference& r, Value name, bool global) {
  BindingSiteCache* site = site_at(agent, executable, index);
  if (site == nullptr) return;
  const std::uint64_t old = site->descriptor;
  if (!global && old != kUnfilled) return;
  if (global && old == kStickyUncacheable) return;
  const std::uint64_t fresh = descriptor_for(agent, r, name, global);
  site = site_at(agent, executable, index);
  if (fresh == old) return;
  site->descriptor = fresh;
  if (agent.vm_counters != nullptr) ++agent.vm_counters->site_rewrites;
}

// The reference a descriptor names without a lookup.
std::optional<Reference> validate(Agent& agent, ScopedIndex executable, std::uint32_t index, Value name) {
  BindingSiteCache* site = site_at(agent, executable, index);
  if (site == nullptr) return std::nullopt;
  std::optional<CachedPlace> place = cached_place(agent, *site);
  if (!place) return std::nullopt;
  return make_variable_reference(name, place->env, CacheHandle(), agent_running_code_state(agent).strict);
}

std::optional<Value> direct_read(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  BindingSiteCache* site = site_at(agent, executable, index);
  if (site == nullptr) return std::nullopt;
  std::optional<CachedPlace> place = cached_place(agent, *site);
  if (!place) return std::nullopt;
  Value v = binding_value(*place->entry);
  if (v.is_empty()) return std::nullopt;
  return v;
}

bool direct_write(Agent& agent, ScopedIndex executable, std::uint32_t index, Value value) {
  BindingSiteCache* site = site_at(agent, executable, index);
  if (site == nullptr) return false;
  std::optional<CachedPlace> place = cached_place(agent, *site);
  if (!place || binding_value(*place->entry).is_empty() || !binding_flags(*place->entry).mutable_) return false;
  binding_set_value(*place->entry, value);
  return true;
}

Reference global_variable_reference(Agent& agent, Value name) {
  return make_variable_reference(name, realm_global_environment_handle(agent, agent_current_realm(agent)),
                                 CacheHandle(), agent_running_code_state(agent).strict);
}

Status read_at_site(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn, bool global) {
  if (std::optional<Value> v = direct_read(agent, executable, insn.b)) {
    count_site(agent, executable, insn.b, true);
    vm.result = *v;
    vm.reference = Reference{};
    return Status::ok();
  }
  count_site(agent, executable, insn.b, false);
  Value name = executable_constant_string(agent, executable, insn.a);
  Status s = vm_resolve_binding(agent, vm, name, CacheHandle());
  if (s.code != Status::Continue) return s;
  rewrite(agent, executable, insn.b, vm.reference, executable_constant_string(agent, executable, insn.a), global);
  return vm_get_value(agent, vm, CacheHandle(), false);
}

Status write_at_site(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn, bool global) {
  if (!vm.result.is_empty() && direct_write(agent, executable, insn.b, vm.result)) {
    count_site(agent, executable, insn.b, true);
    if (insn.op != Op::PutBindingAtSiteAndGet) vm.result = Value();
    return Status::ok();
  }
  count_site(agent, executable, insn.b, false);
  Value name = executable_constant_string(agent, executable, insn.a);
  BindingSiteCache* site = site_at(agent, executable, insn.b);
  const std::uint32_t mode = site ? mode_of(site->descriptor) : kModeUncacheable;
  if (global && mode >= kModeNotCached && mode <= kModeGlobalDeclarative) {
    vm.reference = global_variable_reference(agent, name);
    std::uint64_t fresh = descriptor_for(agent, vm.reference, name, true);
    site = site_at(agent, executable, insn.b);
    if (site != nullptr && fresh != site->descriptor) {
      site->descriptor = fresh;
      if (agent.vm_counters != nullptr) ++agent.vm_counters->site_rewrites;
    }
  } else {
    Status s = vm_resolve_binding(agent, vm, name, CacheHandle());
    if (s.code != Status::Continue) return s;
    rewrite(agent, executable, insn.b, vm.reference, executable_constant_string(agent, executable, insn.a), global);
  }
  Status s = vm_put_value(agent, vm, CacheHandle());
  if (s.code != Status::Continue || insn.op != Op::PutBindingAtSiteAndGet) return s;
  return read_at_site(agent, vm, executable, insn, global);
}

}  // namespace

std::optional<Status> op_binding_site(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::ResolveBindingAtSite:
    case Op::ResolveGlobalAtSite:
    case Op::CheckGlobalAtSite: {
      const bool global = insn.op != Op::ResolveBindingAtSite;
      Value name = executable_constant_string(agent, executable, insn.a);
      if (std::optional<Reference> r = validate(agent, executable, insn.b, name)) {
        count_site(agent, executable, insn.b, true);
        // A valid global site needs no reference for a following check.
        vm.reference = insn.op == Op::CheckGlobalAtSite ? Reference{} : *r;
        return Status::ok();
      }
      count_site(agent, executable, insn.b, false);
      Status s = vm_resolve_binding(agent, vm, name, CacheHandle());
      if (s.code != Status::Continue) return s;
      rewrite(agent, executable, insn.b, vm.reference, executable_constant_string(agent, executable, insn.a), global);
      return s;
    }
    case Op::GetBindingAtSite:
    case Op::GetGlobalAtSite:
      return read_at_site(agent, vm, executable, insn, insn.op == Op::GetGlobalAtSite);
    case Op::LoadBindingAtSite: {
      Status s = read_at_site(agent, vm, executable, insn, false);
      if (s.code != Status::Continue) return s;
      vm.stack.push_back(vm_take_result(vm));
      return s;
    }
    case Op::GetBindingAtSiteOnce:
    case Op::LoadBindingAtSiteOnce: {
      Value& memo = vm_slot(vm, insn.c);
      Value v;
      if (!memo.is_undefined()) {
        v = memo;
      } else if (std::optional<Value> direct = direct_read(agent, executable, insn.b)) {
        count_site(agent, executable, insn.b, true);
        vm_slot(vm, insn.c) = *direct;
        v = *direct;
      } else {
        count_site(agent, executable, insn.b, false);
        Value name = executable_constant_string(agent, executable, insn.a);
        Status s = vm_resolve_binding(agent, vm, name, CacheHandle());
        if (s.code != Status::Continue) return s;
        rewrite(agent, executable, insn.b, vm.reference, executable_constant_string(agent, executable, insn.a), false);
        s = vm_get_value(agent, vm, CacheHandle(), false);
        if (s.code != Status::Continue) return s;
        v = vm_take_result(vm);
      }
      vm.reference = Reference{};
      if (insn.op == Op::LoadBindingAtSiteOnce) {
        vm.stack.push_back(v);
      } else {
        vm.result = v;
      }
      return Status::ok();
    }
    case Op::PutBindingAtSite:
    case Op::PutBindingAtSiteAndGet:
      return write_at_site(agent, vm, executable, insn, false);
    case Op::PutGlobalAtSite:
      return write_at_site(agent, vm, executable, insn, true);
    case Op::PutValueAtSite: {
      Value name = executable_constant_string(agent, executable, insn.a);
      if (vm.reference.is_none()) {
        BindingSiteCache* site = site_at(agent, executable, insn.b);
        const std::uint32_t mode = site ? mode_of(site->descriptor) : kModeUncacheable;
        if (mode == kModeGlobalDeclarative && !vm.result.is_empty() &&
            direct_write(agent, executable, insn.b, vm.result)) {
          count_site(agent, executable, insn.b, true);
          vm.result = Value();
          return Status::ok();
        }
        count_site(agent, executable, insn.b, false);
        vm.reference = global_variable_reference(agent, name);
      }
      return vm_put_value(agent, vm, CacheHandle());
    }
    default:
      return std::nullopt;
  }
}

}  // namespace kelvo
