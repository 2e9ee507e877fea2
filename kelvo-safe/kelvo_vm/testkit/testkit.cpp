/*
 * Makes reproducible agents and realms for tests, and lets tests reach Set and Map data by record
 * index. A test makes an agent first, then a realm in it, and enters that realm itself when it
 * needs a running context. The Set and Map helpers wrap the index in a tagged object and call the
 * engine's own operations, while the rebuild helpers work on the record directly.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

#include <cstdio>
#include <cstdlib>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/set/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/testkit/gc_stress_switch.h"

namespace kelvo::testkit {

void seed_fixed_hash_keys() { thread_hash_keys_seed(0x0123456789abcdefull, 0xfedcba9876543210ull); }

namespace {

// Under the stress pass each test process adds its stress collections to the
// file the test script sums.
void append_stress_count() {
  const char* path = std::getenv("QM_GC_STRESS_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  // Append mode keeps the lines of earlier processes. If the file cannot be opened, this process's
  // count is left out silently.
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%llu\n", static_cast<unsigned long long>(gc_stress_process_collections()));
    std::fclose(f);
  }
}

}  // namespace

std::unique_ptr<Agent> make_test_agent(HostHooks* hooks) {
  // Comes before the agent is constructed, so that any hashing during construction already uses
  // the fixed keys.
  seed_fixed_hash_keys();
  auto agent = std::make_unique<Agent>(hooks);
  agent_begin_outermost_run(*agent);
  agent_seed_random(*agent, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
  if (gc_stress_tests()) {
    // A static initialiser runs once per process, so however many agents are made the exit handler
    // is registered once and the process total is written once.
    static const bool registered = std::atexit(append_stress_count) == 0;
    (void)registered;
    agent_set_gc_stress(*agent, GcStressOptions{1, 0, true});
  }
  return agent;
}

void set_add_member(Heap& heap, BaseIndex<SetRecord> set, Value member) {
  set_add_value(heap, Object::make(Tag::Set, set.raw()), member);
}

bool set_has_member(Heap& heap, BaseIndex<SetRecord> set, Value member) {
  return set_has_value(heap, Object::make(Tag::Set, set.raw()), member);
}

void rebuild_set_positions(Heap& heap, BaseIndex<SetRecord> set) {
  SetRecordRef r = heap.get(set);
  keyed_table_rebuild(heap, r.map_data, r.values);
  // The table now matches the keys as they stand, so the flag is lowered; left raised, it would
  // still mark the fresh table as stale.
  r.needs_rehash = 0;
}

void map_set_entry(Heap& heap, BaseIndex<MapRecord> map, Value key, Value value) {
  map_set_key(heap, Object::make(Tag::Map, map.raw()), key, value);
}

std::optional<Value> map_get_entry(Heap& heap, BaseIndex<MapRecord> map, Value key) {
  KeyedEntries e = map_entries(heap, Object::make(Tag::Map, map.raw()));
  // The search expects a normalised key. The position it answers indexes the values as well, and
  // an absent key gives none, which stays distinct from a stored undefined.
  auto at = keyed_entries_find(heap, e, keyed_key_normalise(key));
  if (!at) return std::nullopt;
  return (*e.values)[*at];
}

void rebuild_map_positions(Heap& heap, BaseIndex<MapRecord> map) {
  MapRecordRef r = heap.get(map);
  keyed_table_rebuild(heap, r.index, r.keys);
  r.needs_rehash = 0;
}

Completion<Value> test_returns_undefined(Agent&, Value, ArgumentsList) { return Value::undefined(); }

TestRealm make_test_realm(Agent& agent) {
  Completion<OptionalIndex<RealmRecord>> created = create_realm(agent);
  // A fresh realm's default bindings never throw.
  if (created.is_throw() || created.value().is_none()) engine_fatal("test realm creation failed");
  // Realm creation leaves its context running; tests enter the realm themselves.
  exit_realm(agent);
  TestRealm r;
  r.realm = created.value().get();
  // A reference into the heap's record: nothing is allocated while it is in use, only plain
  // numbers are copied out.
  const RealmIntrinsics& in = agent.heap.get(r.realm).intrinsics;
  r.objects_base = in.objects_base.raw();
  r.primitive_objects_base = in.primitive_objects_base.raw();
  r.builtin_functions_base = in.builtin_functions_base.raw();
  r.array = in.array.raw();
  r.shapes_base = in.shapes_base.index();
  return r;
}

EnvironmentHandle make_test_global(Agent& agent, BaseIndex<RealmRecord> realm) {
  return realm_global_environment_handle(agent, realm);
}

void enter_realm(Agent& agent, BaseIndex<RealmRecord> realm) {
  (void)agent.heap.get(realm);
  // Contexts nest, so each entry needs its own exit_realm.
  agent.execution_contexts.push_back(ExecutionContext{realm});
}

void exit_realm(Agent& agent) {
  // Popping an empty stack would be undefined behaviour, so an unmatched exit stops here.
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  agent.execution_contexts.pop_back();
}

}  // namespace kelvo::testkit
