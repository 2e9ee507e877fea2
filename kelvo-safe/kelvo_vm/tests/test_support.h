// Helpers shared by the engine's tests.
#pragma once

#include <string>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"

namespace kelvo::testing_support {

// Runs fn inside a fatal boundary and answers the fatal stop's message.
template <class F>
std::string fatal_message(F&& fn) {
  FatalBoundary boundary;
  try {
    fn();
  } catch (const FatalError& e) {
    return e.message;
  }
  return "<no fatal stop>";
}

// Fixed hash keys, so hashes and table layouts are reproducible.
inline void seed_fixed_hash_keys() { thread_hash_keys_seed(0x0123456789abcdefull, 0xfedcba9876543210ull); }

// First member of a fixture that owns a heap: seeds before the heap is built.
struct SeededHashKeys {
  SeededHashKeys() { seed_fixed_hash_keys(); }
};

}  // namespace kelvo::testing_support

#include <memory>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo::testing_support {

// Host hooks with settable answers and counters of the calls.
class TestHostHooks : public HostHooks {
 public:
  bool interrupt = false;
  std::optional<std::uint64_t> usage;
  int interrupt_calls = 0;
  int usage_calls = 0;
  bool should_interrupt() override {
    ++interrupt_calls;
    return interrupt;
  }
  std::optional<std::uint64_t> heap_usage() override {
    ++usage_calls;
    return usage;
  }
};

// An agent with seeded hash keys, the given hooks and the native stack base
// recorded (the guard is never off in tests).
inline std::unique_ptr<Agent> make_test_agent(HostHooks* hooks = nullptr) {
  seed_fixed_hash_keys();
  auto agent = std::make_unique<Agent>(hooks);
  agent_begin_outermost_run(*agent);
  return agent;
}

// Until realms exist: a realm record and the block of intrinsic records a
// realm reserves (98 ordinary objects, 3 primitive wrappers, 70 builtin
// functions, 1 array) followed by its 4 root shapes, so that handles in tests
// sit where they will once realms are built.
struct TestRealm {
  std::uint32_t realm = 0;
  std::uint32_t objects_base = 0;
  std::uint32_t primitive_objects_base = 0;
  std::uint32_t builtin_functions_base = 0;
  std::uint32_t array = 0;
  std::uint32_t shapes_base = 0;
};

inline Completion<Value> test_returns_undefined(Agent&, Value, std::span<const Value>) { return Value::undefined(); }

inline TestRealm make_test_realm(Agent& agent) {
  Heap& heap = agent.heap;
  TestRealm r;
  r.realm = heap.push(RealmRecord{}).raw();
  r.objects_base = static_cast<std::uint32_t>(heap.objects.size() + 1);
  for (int i = 0; i < 98; ++i) heap.push(ObjectRecord{});
  r.primitive_objects_base = static_cast<std::uint32_t>(heap.primitive_objects.size() + 1);
  for (int i = 0; i < 3; ++i) heap.push(PrimitiveObjectRecord{Value::undefined(), Object()});
  r.builtin_functions_base = static_cast<std::uint32_t>(heap.builtin_functions.size() + 1);
  for (int i = 0; i < 70; ++i) create_native_function(agent, test_returns_undefined);
  r.array = heap.push(ArrayRecord{}).raw();
  r.shapes_base = static_cast<std::uint32_t>(heap.object_shapes.size() + 1);
  for (int i = 0; i < 4; ++i) heap_push_object_shape(heap, ObjectShape{}, 0);
  return r;
}

}  // namespace kelvo::testing_support
