// The binding operations dispatched over the five environment kinds, name
// resolution over the chain and the this environment. Every walk is a loop.
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

using TryBool = TryResult<bool>;
using TryDone = TryResult<Done>;
using TryValue = TryResult<Value>;

// The switches below end here for a kind they do not list: the kind is a plain integer, so nothing
// but this stop rules out a value such as 6. Being noreturn, it also lets functions that answer a
// value end without a return.
[[noreturn]] void fatal_bad_environment() { engine_fatal("Invalid environment handle"); }

// Takes only an answered or thrown result. CannotAnswer has no counterpart in a Completion and
// would fall through to take_value, so callers sort it out first.
template <class T>
Completion<T> completion_of(TryResult<T>&& r) {
  if (r.kind() == TryResult<T>::Kind::Thrown) return Thrown{r.error()};
  return r.take_value();
}
// The overload for operations without a result: Completion<void> has no value to take over. As a
// non-template it wins over the template above for a TryDone.
Completion<void> completion_of(TryDone&& r) {
  if (r.kind() == TryDone::Kind::Thrown) return Thrown{r.error()};
  return {};
}

// The error value is built only when there is a fault. The name serves just that error, and
// success allocates nothing here.
TryDone done_or_fault(Agent& agent, BindingFault fault, Value name) {
  if (fault == BindingFault::None) return TryDone::answer(Done{});
  return TryDone::thrown(binding_fault_error(agent, fault, name));
}

// The table that holds a declarative-style record's own bindings.
BindingTable& own_bindings(Heap& heap, EnvironmentHandle env) {
  // Kind 0 shares the function case and is rewrapped as kind 2 with the same handle number. Kinds
  // 3 and 5 stop the engine: a global record's table is reached through
  // global_env_declarative_bindings, and an object record keeps its bindings as properties.
  switch (env.kind) {
    case 1: return declarative_env_bindings(heap, env);
    case 0:
    case 2: return function_env_bindings(heap, EnvironmentHandle{2, env.handle});
    case 4: return module_env_bindings(heap, env);
    default: fatal_bad_environment();
  }
}

// The object record a full form runs on when the short form could not
// answer: a global environment's object part, or the object record itself.
EnvironmentHandle object_part_of(Heap& heap, EnvironmentHandle env) {
  // Going straight to the object part skips no lexical binding. The short forms consult a global
  // record's declarative table first and settle there if it holds the name, so CannotAnswer means
  // that table has already missed.
  return env.kind == 3 ? global_env_object_part(heap, env) : env;
}

}  // namespace

// Handle 0 means the realm has no global environment yet, which is fatal here, so callers need not
// test the result for none.
EnvironmentHandle realm_global_environment_handle(Agent& agent, BaseIndex<RealmRecord> realm) {
  std::uint32_t h = realm_global_environment(agent, realm);
  if (h == 0) engine_fatal("called `Option::unwrap()` on a `None` value");
  return EnvironmentHandle{3, h};
}

// --- HasBinding -------------------------------------------------------------------

TryBool environment_has_binding_try(Agent& agent, EnvironmentHandle env, Value name) {
  Heap& heap = agent.heap;
  switch (env.kind) {
    case 0:
    case 1:
    case 2:
      return TryBool::answer(declarative_env_has_binding(own_bindings(heap, env), name));
    case 3:
      // Lexical declarations come first: with both a global `let x` and a property x on the global
      // object, the object is not asked at all.
      if (declarative_env_has_binding(global_env_declarative_bindings(heap, env), name)) return TryBool::answer(true);
      return object_env_has_binding_try(agent, global_env_object_part(heap, env), name);
    case 4:
      // Imports live in a table apart from the module's own declarations, so a miss here still
      // leaves the second table to check.
      if (module_env_has_indirect_binding(heap, env, name)) return TryBool::answer(true);
      return TryBool::answer(declarative_env_has_binding(module_env_bindings(heap, env), name));
    case 5:
      return object_env_has_binding_try(agent, env, name);
  }
  fatal_bad_environment();
}

Completion<bool> environment_has_binding(Agent& agent, EnvironmentHandle env, Value name) {
  TryBool quick = environment_has_binding_try(agent, env, name);
  // An answer and a throw are both final. Only CannotAnswer goes on to the form that may run
  // script code, after which handles the caller holds unrooted may be stale.
  if (quick.kind() != TryBool::Kind::CannotAnswer) return completion_of(std::move(quick));
  return object_env_has_binding(agent, object_part_of(agent.heap, env), name);
}

// --- CreateMutableBinding / CreateImmutableBinding ----------------------------------

TryDone environment_create_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, bool deletable) {
  switch (env.kind) {
    case 0:
    case 1:
    case 2:
    case 4:
      declarative_env_create_mutable_binding(own_bindings(agent.heap, env), name, deletable);
      return TryDone::answer(Done{});
    case 3: {
      // The global routine answers a Completion, so its error is unwrapped and wrapped again as a
      // thrown result. This case therefore ends in an answer or a throw, not in CannotAnswer.
      Completion<void> r = global_env_create_mutable_binding(agent, env, name, deletable);
      if (r.is_throw()) return TryDone::thrown(r.error().value);
      return TryDone::answer(Done{});
    }
    case 5:
      return object_env_create_mutable_binding_try(agent, env, name, deletable);
  }
  fatal_bad_environment();
}

Completion<void> environment_create_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable) {
  TryDone quick = environment_create_mutable_binding_try(agent, env, name, deletable);
  if (quick.kind() != TryDone::Kind::CannotAnswer) return completion_of(std::move(quick));
  // Only kind 5 can get here, since the other cases of the short form settle the matter. That is
  // why env is passed as it is, without object_part_of.
  return object_env_create_mutable_binding(agent, env, name, deletable);
}

TryDone environment_create_immutable_binding_try(Agent& agent, EnvironmentHandle env, Value name) {
  switch (env.kind) {
    case 0:
    case 1:
    case 2:
    case 4:
      declarative_env_create_immutable_binding(own_bindings(agent.heap, env), name);
      return TryDone::answer(Done{});
    case 3: {
      Completion<void> r = global_env_create_immutable_binding(agent, env, name);
      if (r.is_throw()) return TryDone::thrown(r.error().value);
      return TryDone::answer(Done{});
    }
    case 5:
      fatal_unreachable("an object environment never creates an immutable binding");
  }
  fatal_bad_environment();
}

Completion<void> environment_create_immutable_binding(Agent& agent, EnvironmentHandle env, Value name) {
  // No test for CannotAnswer is needed: each case of the short form answers, throws or stops the
  // engine. A case added there that cannot answer would need a fallback here.
  return completion_of(environment_create_immutable_binding_try(agent, env, name));
}

// --- InitializeBinding ----------------------------------------------------------------

bool environment_initialize_binding_at(Heap& heap, EnvironmentHandle env, Value name, Value value,
                                       std::uint32_t position) {
  // Kind 0 is refused here although the named form takes it as a function record; the caller then
  // simply falls back to that form.
  if (env.kind != 1 && env.kind != 2) return false;
  BindingTable& table = own_bindings(heap, env);
  // The bound is tested before the entry is read: in a table of 3 entries, position 3 is refused
  // without touching memory. The key comparison then catches a position that now belongs to
  // another name.
  if (position >= table.entries.size() || table.entries[position].key != name_key_of(name)) return false;
  binding_set_value(table.entries[position], value);
  return true;
}

TryDone environment_initialize_binding_try(Agent& agent, EnvironmentHandle env, Value name, Value value) {
  Heap& heap = agent.heap;
  switch (env.kind) {
    case 0:
    case 1:
    case 2:
    case 4:
      declarative_env_initialize_binding(own_bindings(heap, env), name, value);
      return TryDone::answer(Done{});
    // A name missing from the declarative table belongs to a var or function declaration, which
    // lives on the global object. Initializing it is then an ordinary property set.
    case 3: {
      BindingTable& table = global_env_declarative_bindings(heap, env);
      if (declarative_env_has_binding(table, name)) {
        declarative_env_initialize_binding(table, name, value);
        return TryDone::answer(Done{});
      }
      return object_env_set_mutable_binding_try(agent, global_env_object_part(heap, env), name, value, false);
    }
    case 5:
      // An object record has no uninitialized state to leave, so initialization is a set with
      // strict off, whatever the strictness of the running code. The full form below passes the
      // same false.
      return object_env_set_mutable_binding_try(agent, env, name, value, false);
  }
  fatal_bad_environment();
}

Completion<void> environment_initialize_binding(Agent& agent, EnvironmentHandle env, Value name, Value value) {
  TryDone quick = environment_initialize_binding_try(agent, env, name, value);
  if (quick.kind() != TryDone::Kind::CannotAnswer) return completion_of(std::move(quick));
  return object_env_set_mutable_binding(agent, object_part_of(agent.heap, env), name, value, false);
}

// --- SetMutableBinding ----------------------------------------------------------------

TryDone environment_set_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, Value value, bool strict,
                                            CacheHandle cache) {
  Heap& heap = agent.heap;
  switch (env.kind) {
    case 1:
      return done_or_fault(agent, declarative_env_set_mutable_binding(own_bindings(heap, env), name, value, strict),
                           name);
    // Function records pass a further true that the declarative case leaves out, so the two cases
    // cannot be merged without changing the call.
    case 0:
    case 2:
      return done_or_fault(
          agent, declarative_env_set_mutable_binding(own_bindings(heap, env), name, value, strict, true), name);
    case 3: {
      BindingTable& table = global_env_declarative_bindings(heap, env);
      // The presence test decides which half owns the name. Without it, assigning to a global var
      // would be put to a table that does not hold it. The cache serves only the property path.
      if (declarative_env_has_binding(table, name)) {
        return done_or_fault(agent, declarative_env_set_mutable_binding(table, name, value, strict), name);
      }
      return object_env_set_mutable_binding_try(agent, global_env_object_part(heap, env), name, value, strict, cache);
    }
    case 4:
      // An import cannot be assigned from the importing module, in any mode. The test must precede
      // the own table, which does not hold the name: assigning to an import `x` throws "Cannot
      // assign to immutable binding 'x'."
      if (module_env_has_indirect_binding(heap, env, name)) {
        return TryDone::thrown(error_from_owned_message(
            agent, ErrorKind::TypeError, "Cannot assign to immutable binding '" + string_as_wtf8(agent, name) + "'."));
      }
      // Module code is strict whatever the caller says.
      return done_or_fault(agent, declarative_env_set_mutable_binding(own_bindings(heap, env), name, value, true),
                           name);
    case 5:
      return object_env_set_mutable_binding_try(agent, env, name, value, strict, cache);
  }
  fatal_bad_environment();
}

Completion<void> environment_set_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, Value value,
                                                 bool strict) {
  // No cache is passed, so the default empty one is used. Code that has a lookup cache must call
  // the short form itself.
  TryDone quick = environment_set_mutable_binding_try(agent, env, name, value, strict);
  if (quick.kind() != TryDone::Kind::CannotAnswer) return completion_of(std::move(quick));
  return object_env_set_mutable_binding(agent, object_part_of(agent.heap, env), name, value, strict);
}

// --- GetBindingValue ------------------------------------------------------------------

TryValue environment_get_binding_value_try(Agent& agent, EnvironmentHandle env, Value name, bool strict,
                                           CacheHandle cache) {
  Heap& heap = agent.heap;
  // Turns a table read into a result: a fault becomes the error about `name`, otherwise the value
  // is handed on. The function-style, declarative and global cases share it.
  auto declarative = [&](BindingTable& table) {
    BindingRead read = declarative_env_get_binding_value(table, name);
    if (read.fault != BindingFault::None) return TryValue::thrown(binding_fault_error(agent, read.fault, name));
    return TryValue::answer(read.value);
  };
  switch (env.kind) {
    case 0:
    case 1:
    case 2:
      return declarative(own_bindings(heap, env));
    case 3: {
      BindingTable& table = global_env_declarative_bindings(heap, env);
      if (declarative_env_has_binding(table, name)) return declarative(table);
      return object_env_get_binding_value_try(agent, global_env_object_part(heap, env), name, strict, cache);
    }
    case 4: {
      // One call covers the module's own bindings and its imports. The error names the binding as
      // asked for here, so for a renamed import it shows the local name, not the exporter's.
      std::optional<Value> v = module_env_resolve_indirect_binding(agent, env, name);
      if (!v) return TryValue::thrown(throw_uninitialized_binding_error(agent, name));
      return TryValue::answer(*v);
    }
    case 5:
      return object_env_get_binding_value_try(agent, env, name, strict, cache);
  }
  fatal_bad_environment();
}

Completion<Value> environment_get_binding_value(Agent& agent, EnvironmentHandle env, Value name, bool strict) {
  TryValue quick = environment_get_binding_value_try(agent, env, name, strict);
  if (quick.kind() != TryValue::Kind::CannotAnswer) return completion_of(std::move(quick));
  // The short form may have stopped at a getter, and this call may run it. Anything the caller
  // needs afterwards must be rooted beforehand.
  return object_env_get_binding_value(agent, object_part_of(agent.heap, env), name, strict);
}

// --- Outer environments and this ------------------------------------------------------

EnvironmentHandle environment_outer(Heap& heap, EnvironmentHandle env) {
  switch (env.kind) {
    case 1: {
      // Handles are 1-based, so 0 has no slot. It is mapped to the largest index, which the bound
      // test below rejects together with handles past the end.
      const std::uint32_t slot = env.handle != 0 ? heap.slot_of(HeapKind::DeclarativeEnvironments, env.handle) : ~0u;
      if (slot >= heap.declarative_environments.size()) fatal_bad_environment();
      return heap.declarative_environments[slot].outer;
    }
    case 0:
    // A function record stores no outer link of its own; the link sits in its declarative part.
    // The call recurses one level only, because kind 1 answers directly. Module records work the
    // same way.
    case 2: {
      std::uint32_t d = function_env_record(heap, EnvironmentHandle{2, env.handle}).declarative;
      return environment_outer(heap, EnvironmentHandle{1, d});
    }
    case 3:
      global_env_record(heap, env);
      // The empty handle is what ends the loops that walk the chain.
      return EnvironmentHandle{};
    case 4:
      return environment_outer(heap, EnvironmentHandle{1, module_env_record(heap, env).declarative});
    case 5:
      return object_env_record(heap, env).outer;
  }
  fatal_bad_environment();
}

bool environment_has_this_binding(Heap& heap, EnvironmentHandle env) {
  switch (env.kind) {
    case 0:
    case 2:
      // An uninitialized `this` still counts as a binding. In a derived constructor before
      // super(), the walk must stop at that function so the read throws, rather than go on and
      // find an outer `this`. Arrow functions are lexical and are passed over.
      return function_env_record(heap, EnvironmentHandle{2, env.handle}).this_status != ThisStatus::Lexical;
    case 3:
    case 4:
      return true;
    case 1:
    case 5:
      return false;
  }
  fatal_bad_environment();
}

EnvironmentHandle get_this_environment(Agent& agent) {
  Heap& heap = agent.heap;
  // The walk starts at the innermost scope, so for `this` in a block inside an arrow function it
  // steps over the block and the arrow's record to the enclosing function, module or global
  // record.
  EnvironmentHandle env = agent_running_code_state(agent).lexical;
  while (!env.is_none()) {
    if (environment_has_this_binding(heap, env)) return env;
    env = environment_outer(heap, env);
  }
  // Global and module records both bind `this`, so a chain that ends in either returns from the
  // loop. Running out of records means the chain itself is broken.
  engine_fatal("internal error: entered unreachable code: environment chain without a this binding");
}

Completion<Value> get_this_binding(Agent& agent, EnvironmentHandle env) {
  switch (env.kind) {
    case 0:
    case 2: {
      const FunctionEnvironmentRecord& r = function_env_record(agent.heap, EnvironmentHandle{2, env.handle});
      if (r.this_status == ThisStatus::Initialized) return r.this_value;
      if (r.this_status == ThisStatus::Uninitialized) {
        return Thrown{error_from_static_message(agent, ErrorKind::ReferenceError, "Uninitialized this binding")};
      }
      // A lexical record has no `this` to give. Callers must pass a record that
      // environment_has_this_binding accepts, as get_this_environment does; kinds 1 and 5 stop at
      // the end for the same reason.
      fatal_unreachable();
    }
    case 3:
      return global_env_record(agent.heap, env).global_this.value();
    case 4:
      module_env_record(agent.heap, env);
      return Value::undefined();
  }
  fatal_unreachable();
}

Completion<Value> resolve_this_binding(Agent& agent) {
  // Tested first because size() - 1 below would wrap around on an empty stack.
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  ExecutionContext& c = agent.execution_contexts[agent.execution_contexts.size() - 1];
  // The shortcut holds only while the context's recorded environment is still the code's variable
  // environment. The value is then the realm's global this, fetched on first use and kept in the
  // context, with no walk of the chain.
  if (c.this_environment && c.code && *c.this_environment == c.code->variable) {
    if (c.cached_this.is_empty()) {
      c.cached_this = global_env_record(agent.heap, realm_global_environment_handle(agent, c.realm)).global_this.value();
    }
    return c.cached_this;
  }
  return get_this_binding(agent, get_this_environment(agent));
}

// --- ResolveBinding -------------------------------------------------------------------

namespace {

// Whether the record binds the name without script code: declarative-style
// records always answer; global, module and object records may not.
TryBool binds_here(Agent& agent, EnvironmentHandle env, Value name) {
  if (env.kind == 1 || env.kind == 2 || env.kind == 0) {
    return TryBool::answer(declarative_env_has_binding(own_bindings(agent.heap, env), name));
  }
  return environment_has_binding_try(agent, env, name);
}

// The found record: a function record by its own handle.
EnvironmentHandle reference_base_of(EnvironmentHandle env) { return env.kind == 0 ? EnvironmentHandle{2, env.handle} : env; }

}  // namespace

std::optional<Reference> resolve_binding_from(Agent& agent, EnvironmentHandle env, Value name, CacheHandle cache,
                                              bool strict) {
  while (!env.is_none()) {
    TryBool here = binds_here(agent, env, name);
    // A throw ends the walk like CannotAnswer, and its error is not passed on. None thus means
    // only that this form has no result, unlike the unresolvable reference below, which is a real
    // answer: the name is bound nowhere.
    if (here.kind() != TryBool::Kind::Answer) return std::nullopt;
    // The first record that binds the name wins, so inner declarations shadow outer ones. The
    // reference keeps that record as its base.
    if (here.value()) return make_variable_reference(name, reference_base_of(env), cache, strict);
    env = environment_outer(agent.heap, env);
  }
  return make_unresolvable_reference(name, strict);
}

// Takes both the starting scope and the strictness from the running code, so the reference is
// marked with the mode of the code that names it.
std::optional<Reference> resolve_binding(Agent& agent, Value name, CacheHandle cache) {
  const ExecutionContext::CodeState& code = agent_running_code_state(agent);
  return resolve_binding_from(agent, code.lexical, name, cache, code.strict);
}

Completion<Reference> resolve_binding_full(Agent& agent, EnvironmentHandle env, Value name, CacheHandle cache,
                                           bool strict) {
  RootScope scope(agent);
  // The name and the cache stay the same for the whole walk, so they are rooted once, before the
  // loop. The optional remembers whether there was a cache to read back.
  RootWord n = scoped_root_value_word(agent, name);
  std::optional<ScopedIndex> c;
  if (!cache.is_none()) c = scoped_root_property_lookup_cache(agent, cache.raw());
  while (!env.is_none()) {
    TryBool here = binds_here(agent, env, name);
    bool found = false;
    if (here.kind() == TryBool::Kind::Thrown) return Thrown{here.error()};
    if (here.kind() == TryBool::Kind::Answer) {
      found = here.value();
    } else {
      // Unlike the name, env changes at each step, so it is rooted only when script code may run.
      // Take a `with` over a proxy inside a function that declares x: the proxy's record needs the
      // full call, and the function's table then answers directly.
      ScopedIndex e = scoped_root_environment(agent, env);
      QW_TRY(has, environment_has_binding(agent, env, name));
      found = has;
      // The call may have collected, and the collector rewrites handles it moves. All three are
      // read back before `found` is used, because both the reference and the step outward are
      // built from them.
      env = scoped_environment_get(agent, e);
      name = scoped_value_get(agent, n);
      if (c) cache = CacheHandle::from_raw(scoped_get_single(agent, *c, 142));
    }
    if (found) return make_variable_reference(name, reference_base_of(env), cache, strict);
    env = environment_outer(agent.heap, env);
  }
  return make_unresolvable_reference(name, strict);
}

}  // namespace kelvo
