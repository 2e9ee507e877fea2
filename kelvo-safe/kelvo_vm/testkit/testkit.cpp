#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

#include <cstdio>
#include <cstdlib>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"

namespace kelvo::testkit {

void seed_fixed_hash_keys() { thread_hash_keys_seed(0x0123456789abcdefull, 0xfedcba9876543210ull); }

namespace {

// Stress builds: each test process adds its stress collections to the file
// the stress stage of the test script sums.
void append_stress_count() {
#ifdef QM_GC_STRESS_COUNT_FILE
  if (std::FILE* f = std::fopen(QM_GC_STRESS_COUNT_FILE, "a")) {
    std::fprintf(f, "%llu\n", static_cast<unsigned long long>(gc_stress_process_collections()));
    std::fclose(f);
  }
#endif
}

}  // namespace

std::unique_ptr<Agent> make_test_agent(HostHooks* hooks) {
  seed_fixed_hash_keys();
  auto agent = std::make_unique<Agent>(hooks);
  agent_begin_outermost_run(*agent);
  if constexpr (kGcStress) {
    static const bool registered = std::atexit(append_stress_count) == 0;
    (void)registered;
    agent_set_gc_stress(*agent, GcStressOptions{1, 0, true});
  }
  return agent;
}

void set_add_member(Heap& heap, BaseIndex<SetRecord> set, Value member) {
  if (set_has_member(heap, set, member)) return;
  SetRecordRef r = heap.get(set);
  r.values.push_back(member);
  keyed_positions_insert(heap, r.map_data, r.values, static_cast<std::uint32_t>(r.values.size() - 1));
}

bool set_has_member(Heap& heap, BaseIndex<SetRecord> set, Value member) {
  if (heap.get(set).needs_rehash != 0) rebuild_set_positions(heap, set);
  SetRecordRef r = heap.get(set);
  return keyed_positions_find(heap, r.map_data, r.values, member).has_value();
}

void rebuild_set_positions(Heap& heap, BaseIndex<SetRecord> set) {
  SetRecordRef r = heap.get(set);
  keyed_positions_rebuild(heap, r.map_data, r.values);
  r.needs_rehash = 0;
}

void map_set_entry(Heap& heap, BaseIndex<MapRecord> map, Value key, Value value) {
  if (heap.get(map).needs_rehash != 0) rebuild_map_positions(heap, map);
  MapRecordRef r = heap.get(map);
  if (auto at = keyed_positions_find(heap, r.index, r.keys, key)) {
    r.values[*at] = value;
    return;
  }
  r.keys.push_back(key);
  r.values.push_back(value);
  keyed_positions_insert(heap, r.index, r.keys, static_cast<std::uint32_t>(r.keys.size() - 1));
}

std::optional<Value> map_get_entry(Heap& heap, BaseIndex<MapRecord> map, Value key) {
  if (heap.get(map).needs_rehash != 0) rebuild_map_positions(heap, map);
  MapRecordRef r = heap.get(map);
  auto at = keyed_positions_find(heap, r.index, r.keys, key);
  if (!at) return std::nullopt;
  return r.values[*at];
}

void rebuild_map_positions(Heap& heap, BaseIndex<MapRecord> map) {
  MapRecordRef r = heap.get(map);
  keyed_positions_rebuild(heap, r.index, r.keys);
  r.needs_rehash = 0;
}

Completion<Value> test_returns_undefined(Agent&, Value, ArgumentsList) { return Value::undefined(); }

TestRealm make_test_realm(Agent& agent) {
  Heap& heap = agent.heap;
  TestRealm r;
  r.realm = heap.push(RealmRecord{});
  r.objects_base = heap.next_handle<ObjectRecord>().raw();
  for (std::uint32_t i = 0; i < kRealmIntrinsicCounts.objects; ++i) heap_push_object_record(heap);
  r.primitive_objects_base = heap.next_handle<PrimitiveObjectRecord>().raw();
  for (Value v : {kFalse, Value::integer(0), kEmptyString}) heap.push(PrimitiveObjectRecord{v, BackingSlot()});
  r.builtin_functions_base = heap.next_handle<BuiltinFunctionRecord>().raw();
  for (std::uint32_t i = 0; i < kRealmIntrinsicCounts.builtin_functions; ++i) {
    create_native_function(agent, test_returns_undefined, r.realm);
  }
  r.array = heap.push(ArrayRecord{}).raw();
  Object object_prototype = Object::make(Tag::Object, r.objects_base);
  Object root_prototypes[4] = {object_prototype, Object::make(Tag::Array, r.array),
                               Object::make(Tag::PrimitiveObject, r.primitive_objects_base + 1),
                               Object::make(Tag::PrimitiveObject, r.primitive_objects_base + 2)};
  r.shapes_base = heap.next_handle<ObjectShape>().raw();
  for (Object p : root_prototypes) heap_push_object_shape(heap, ObjectShape{p, 0, KeyArrayRef{}, ElementArrayClass::Empty}, ShapeWord());
  RealmRecord& realm = heap.get(r.realm);
  realm.intrinsics.objects_base = BaseIndex<ObjectRecord>::from_raw(r.objects_base);
  realm.intrinsics.shapes_base = ShapeWord::make(r.shapes_base);
  realm.intrinsics.primitive_objects_base = BaseIndex<PrimitiveObjectRecord>::from_raw(r.primitive_objects_base);
  realm.intrinsics.array = BaseIndex<ArrayRecord>::from_raw(r.array);
  realm.intrinsics.builtin_functions_base = BaseIndex<BuiltinFunctionRecord>::from_raw(r.builtin_functions_base);

  // Every ordinary intrinsic but %Object.prototype% inherits from it; the
  // intrinsic prototypes of other kinds get a backing object on its root
  // shape, so that they do not answer themselves as their own prototype.
  ShapeWord object_root = ShapeWord::make(r.shapes_base);
  for (std::uint32_t i = 1; i < kRealmIntrinsicCounts.objects; ++i) {
    heap.get(BaseIndex<ObjectRecord>::from_raw(r.objects_base + i)).shape = object_root;
  }
  const RealmIntrinsics in = realm.intrinsics;
  for (PrototypeIntrinsicId id : {PrototypeIntrinsicId::FunctionPrototype, PrototypeIntrinsicId::BooleanPrototype,
                                  PrototypeIntrinsicId::NumberPrototype, PrototypeIntrinsicId::StringPrototype,
                                  PrototypeIntrinsicId::ArrayPrototype}) {
    Object p = realm_intrinsic_default_prototype(in, id);
    BaseIndex<ObjectRecord> backing = ordinary_object_create(agent, object_root, {});
    switch (p.tag()) {
      case Tag::BuiltinFunction:
        heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(p.handle())).backing = backing;
        break;
      case Tag::PrimitiveObject:
        heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(p.handle())).backing = backing;
        break;
      default:
        heap.get(BaseIndex<ArrayRecord>::from_raw(p.handle())).backing = backing;
        break;
    }
  }
  return r;
}

EnvironmentHandle make_test_global(Agent& agent, BaseIndex<RealmRecord> realm) {
  Heap& heap = agent.heap;
  Object global = Object::make(
      Tag::Object, ordinary_object_create_empty(agent, Object::make(Tag::Object, heap.get(realm).intrinsics.objects_base.raw())).raw());
  EnvironmentHandle env = new_global_environment(heap, global);
  heap.get(realm).global_object = global;
  heap.get(realm).global_environment = env.handle;
  return env;
}

void enter_realm(Agent& agent, BaseIndex<RealmRecord> realm) {
  (void)agent.heap.get(realm);
  agent.execution_contexts.push_back(ExecutionContext{realm});
}

void exit_realm(Agent& agent) {
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  agent.execution_contexts.pop_back();
}

}  // namespace kelvo::testkit
