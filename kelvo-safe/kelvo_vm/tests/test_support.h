// Helpers shared by the engine's tests; the agent, realm and host-hook
// helpers live in the test kit library.
#pragma once

#include <pthread.h>

#include <functional>
#include <string>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo::testing_support {

// Runs fn on a thread with a stack of `bytes` and waits for it.
inline void run_on_stack(std::size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  int created = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn));
  pthread_attr_destroy(&attr);
  if (created != 0) fatal("run_on_stack: the thread could not be created");
  pthread_join(thread, nullptr);
}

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

using testkit::enter_realm;
using testkit::exit_realm;
using testkit::make_test_agent;
using testkit::make_test_global;
using testkit::make_test_realm;
using testkit::seed_fixed_hash_keys;
using testkit::test_returns_undefined;
using testkit::TestHostHooks;
using testkit::TestRealm;

// First member of a fixture that owns a heap: seeds before the heap is built.
struct SeededHashKeys {
  SeededHashKeys() { seed_fixed_hash_keys(); }
};

}  // namespace kelvo::testing_support
