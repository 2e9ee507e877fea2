// The binding and global site caches: each site instruction remembers where
// its name was found (hops up the chain and a table position, or the global
// declarative record) and reaches the binding directly while the remembered
// place still holds the same name; every doubt is a miss that the general
// path answers.
//
// Descriptor: bits 0-31 position, 32-47 mode (0-65530 hops, 0xFFFB global
// but not cached, 0xFFFC cached global property, 0xFFFD global declarative,
// 0xFFFE uncacheable, 0xFFFF unfilled), 48-62 slot. A cached global
// property names the heap's global binding memo by its id (the position)
// and the property's slot in the global object's values.
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/declarative_site_entry.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/global_site_slot.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

constexpr std::uint32_t kMaxHops = kSiteMaxHops;
constexpr std::uint32_t kModeNotCached = 0xFFFB;
constexpr std::uint32_t kModeGlobalProperty = kSiteModeGlobalProperty;
constexpr std::uint32_t kModeGlobalDeclarative = kSiteModeGlobalDeclarative;
constexpr std::uint32_t kModeUncacheable = 0xFFFE;
constexpr std::uint32_t kModeUnfilled = 0xFFFF;

// Global properties at this slot or beyond are never cached.
constexpr std::uint32_t kGlobalSlotLimit = 8192;
// The id from which the memo stays invalid.
constexpr std::uint32_t kMemoIdLimit = 0xFFFFFFFE;

constexpr std::uint64_t descriptor(std::uint32_t mode, std::uint32_t position, std::uint32_t slot = 0) {
  return position | (std::uint64_t(mode) << 32) | (std::uint64_t(slot & 0x7FFF) << 48);
}
constexpr std::uint32_t mode_of(std::uint64_t d) { return static_cast<std::uint32_t>((d >> 32) & 0xFFFF); }
constexpr std::uint32_t position_of(std::uint64_t d) { return static_cast<std::uint32_t>(d); }
constexpr std::uint32_t slot_of(std::uint64_t d) { return static_cast<std::uint32_t>((d >> 48) & 0x7FFF); }
constexpr std::uint64_t kUnfilled = descriptor(kModeUnfilled, 0);
constexpr std::uint64_t kStickyUncacheable = descriptor(kModeUncacheable, 0);

// The site record of an operand, or none past the table (such a site is
// uncacheable and never written).
BindingSiteCache* site_at(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  auto& sites = const_cast<ExecutableRecord&>(vm_executable(agent, executable)).code->sites;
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

// --- Cached global properties ----------------------------------------------

// Stores the entry for `object` of `realm`, answering its id: the same id
// while the entry is unchanged, the next one otherwise.
std::uint32_t global_binding_memo_store(Heap& heap, BaseIndex<RealmRecord> realm, EnvironmentHandle env, Object object,
                                        ShapeWord shape, ElementArrayClass cls, std::uint32_t values) {
  Heap::GlobalBindingMemo& m = heap.global_binding_memo;
  auto observe = [](std::uint32_t realm_raw, std::uint32_t env_handle, Object o, ShapeWord w, std::uint8_t c) {
    ChangeStampObservation obs;
    obs.word = w.bits();
    obs.words[0] = realm_raw;
    obs.words[1] = env_handle;
    obs.words[2] = o.handle();
    obs.cls = c;
    return obs;
  };
  ChangeStamp stamp{observe(m.realm, m.environment, m.object, m.shape, m.values_class), m.id};
  const std::uint32_t id =
      change_stamp_update(stamp, observe(realm.raw(), env.handle, object, shape, static_cast<std::uint8_t>(cls)));
  m.object = object;
  m.shape = shape;
  m.values_class = id >= kMemoIdLimit ? kNoElementArrayClass : stamp.stored.cls;
  m.any_realm = false;
  m.values = values;
  m.realm = realm.raw();
  m.environment = env.handle;
  m.id = id;
  // The words the interpreter's hit compares and reads (see global_site_slot).
  ObjectRecord record{shape, values};
  std::memcpy(&m.record, &record, sizeof m.record);
  m.object_slot = heap.slot_of(HeapKind::OrdinaryObjects, object.handle());
  m.values_at = nullptr;
  if (m.values_class != kNoElementArrayClass) {
    ValueClassStorage& s = heap.elements.values(cls);
    m.storage = &s;
    // The storage empties the memo when its flat buffer moves, so the
    // address stays current while the entry is valid. A class in separate
    // mode keeps no values in its flat vector (the callers never store one):
    // the entry stays invalid.
    s.address_memo = &m;
    const unsigned stride_log2 = kElementArrayStrideLog2[static_cast<std::uint8_t>(cls)];
    const std::uint64_t base = (std::uint64_t{values} - 1u) << stride_log2;
    if (!s.separate_mode && base + (std::uint64_t{1} << stride_log2) <= s.flat.size()) {
      m.values_at = s.flat.data() + base;
    } else {
      m.values_class = kNoElementArrayClass;
    }
  }
  m.site_key = m.values_class == kNoElementArrayClass ? Heap::GlobalBindingMemo::kNoSiteKey : global_site_key(id);
  return id;
}

// The descriptor of a global-object property at a global site: 0xFFFC when
// the property is an own data property of a plain global object at a slot
// below the limit, else 0xFFFB.
std::uint64_t global_property_descriptor(Agent& agent, EnvironmentHandle env, Value name) {
  Heap& heap = agent.heap;
  const BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  const Object global = realm_global_object(agent, realm);
  if (global.tag() != Tag::Object) return descriptor(kModeNotCached, 0);
  const BaseIndex<ObjectRecord> record = BaseIndex<ObjectRecord>::from_raw(global.handle());
  const KeyPosition at = shape_find_key(heap, record, value_to_property_key(heap, name));
  const ObjectRecord r = heap.get(record);
  const ElementArrayClass cls = heap_shape(heap, r.shape).values_class;
  if (!at.found || at.position >= kGlobalSlotLimit || cls > ElementArrayClass::E16) {
    return descriptor(kModeNotCached, 0);
  }
  const Value* v = elements_try_read(heap.elements, cls, r.values, at.position);
  if (v == nullptr || v->is_empty()) return descriptor(kModeNotCached, 0);
  const std::uint32_t id = global_binding_memo_store(heap, realm, env, global, r.shape, cls, r.values);
  return descriptor(kModeGlobalProperty, id, at.position);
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
  if (mode <= kMaxHops) {
    EnvironmentHandle env;
    NameEntry* entry = declarative_site_entry(agent, site, &env);
    if (entry == nullptr) return std::nullopt;
    return CachedPlace{env, entry};
  }
  EnvironmentHandle env;
  BindingTable* table = nullptr;
  if (mode == kModeGlobalDeclarative) {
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
    return global_property_descriptor(agent, base, name);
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

// The record holding the binding a descriptor names, while it does.
std::optional<EnvironmentHandle> validated_environment(Agent& agent, const BindingSiteCache& site) {
  if (mode_of(site.descriptor) == kModeGlobalProperty) {
    if (global_site_slot(agent, site.descriptor)->is_empty()) return std::nullopt;
    return EnvironmentHandle{3, agent.heap.global_binding_memo.environment};
  }
  std::optional<CachedPlace> place = cached_place(agent, site);
  if (!place) return std::nullopt;
  return place->env;
}

// The reference a descriptor names without a lookup.
std::optional<Reference> reference_at(Agent& agent, const BindingSiteCache& site, Value name) {
  std::optional<EnvironmentHandle> env = validated_environment(agent, site);
  if (!env) return std::nullopt;
  return make_variable_reference(name, *env, CacheHandle(), agent_running_code_state(agent).strict);
}

std::optional<Reference> validate(Agent& agent, ScopedIndex executable, std::uint32_t index, Value name) {
  BindingSiteCache* site = site_at(agent, executable, index);
  if (site == nullptr) return std::nullopt;
  return reference_at(agent, *site, name);
}

// The value a declarative-style descriptor names, when initialized.
std::optional<Value> site_read_declarative(Agent& agent, const BindingSiteCache& site) {
  std::optional<CachedPlace> place = cached_place(agent, site);
  if (!place) return std::nullopt;
  Value v = binding_value(*place->entry);
  if (v.is_empty()) return std::nullopt;
  return v;
}

std::optional<Value> site_read(Agent& agent, const BindingSiteCache& site) {
  if (mode_of(site.descriptor) == kModeGlobalProperty) {
    const Value v = global_site_cached_value(agent, site.descriptor);
    if (v.is_empty()) return std::nullopt;
    return v;
  }
  return site_read_declarative(agent, site);
}

// A direct read at the site of an instruction (its name is operand a, its
// site operand b).
std::optional<Value> direct_read(Agent& agent, ScopedIndex executable, const Insn& insn) {
  BindingSiteCache* site = site_at(agent, executable, insn.b);
  if (site == nullptr) return std::nullopt;
  return site_read(agent, *site);
}

// Stores into the binding a descriptor names when it is initialized and
// mutable (a declarative-style binding, the global declarative record's, or
// a writable data property of the global object); false sends the caller
// to the general path.
bool global_binding_cache_try_set(Agent& agent, const BindingSiteCache& site, Value value) {
  if (mode_of(site.descriptor) == kModeGlobalProperty) return global_site_cached_store(agent, site.descriptor, value);
  std::optional<CachedPlace> place = cached_place(agent, site);
  if (!place || binding_value(*place->entry).is_empty() || !binding_flags(*place->entry).mutable_) return false;
  binding_set_value(*place->entry, value);
  return true;
}

bool direct_write(Agent& agent, ScopedIndex executable, const Insn& insn, Value value) {
  BindingSiteCache* site = site_at(agent, executable, insn.b);
  if (site == nullptr) return false;
  return global_binding_cache_try_set(agent, *site, value);
}

// PutValueAtSite's direct write: the global writer serves an empty
// reference and a reference to the running realm's global environment; the
// site is only read.
bool put_value_hit(Agent& agent, const BindingSiteCache& site, const Reference& reference, Value value) {
  const std::uint32_t mode = mode_of(site.descriptor);
  if (mode != kModeGlobalProperty && mode != kModeGlobalDeclarative) return false;
  const bool to_global = reference.is_none() ||
                         (reference_is(reference, ReferenceVariant::Variable) &&
                          reference_environment(reference) ==
                              realm_global_environment_handle(agent, agent_current_realm(agent)));
  return to_global && global_binding_cache_try_set(agent, site, value);
}

Reference global_variable_reference(Agent& agent, Value name) {
  return make_variable_reference(name, realm_global_environment_handle(agent, agent_current_realm(agent)),
                                 CacheHandle(), agent_running_code_state(agent).strict);
}

Status read_at_site(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn, bool global) {
  if (std::optional<Value> v = direct_read(agent, executable, insn)) {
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
  if (!vm.result.is_empty() && direct_write(agent, executable, insn, vm.result)) {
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

Value binding_site_cached_read(Agent& agent, const BindingSiteCache& site) {
  std::optional<Value> v = site_read(agent, site);
  return v ? *v : Value();
}

bool binding_site_cached_write(Agent& agent, const BindingSiteCache& site, Value value) {
  return global_binding_cache_try_set(agent, site, value);
}

std::optional<Reference> binding_site_cached_reference(Agent& agent, const BindingSiteCache& site, Value name) {
  std::optional<Reference> r = reference_at(agent, site, name);
  // A binding a hop count names lies at the descriptor's position: its
  // initialisation (`let x = ...` of a captured x) finds it there.
  if (r && mode_of(site.descriptor) <= kMaxHops && position_of(site.descriptor) != 0xFFFFFFFFu) {
    reference_set_binding_position_hint(*r, position_of(site.descriptor));
  }
  return r;
}

bool binding_site_initialize_uninitialized(Agent& agent, const BindingSiteCache& site, Value value) {
  NameEntry* entry = declarative_site_entry(agent, site);
  if (entry == nullptr || !binding_value(*entry).is_empty()) return false;
  binding_set_value(*entry, value);
  return true;
}

bool binding_site_cached_check(Agent& agent, const BindingSiteCache& site) {
  return validated_environment(agent, site).has_value();
}

bool binding_site_cached_put_value(Agent& agent, const BindingSiteCache& site, const Reference& reference, Value value) {
  return put_value_hit(agent, site, reference, value);
}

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
      } else if (std::optional<Value> direct = direct_read(agent, executable, insn)) {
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
      BindingSiteCache* site = site_at(agent, executable, insn.b);
      if (site != nullptr && !vm.result.is_empty() && put_value_hit(agent, *site, vm.reference, vm.result)) {
        count_site(agent, executable, insn.b, true);
        vm.result = Value();
        vm.reference = Reference{};
        return Status::ok();
      }
      if (vm.reference.is_none()) {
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
