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
