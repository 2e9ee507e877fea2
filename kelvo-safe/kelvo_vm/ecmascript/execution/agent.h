// The engine instance: the heap, the rooted collections, the host hooks and
// the limits the value layer consults, and the engine's throw routines.
//
// Script-visible failures are error values (tag 27) made by
// `create_error_object`; callers return them unchanged as their failure.
// Broken invariants are fatal stops (engine/fatal.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

class Agent;

// The embedding's answers to the engine.
class HostHooks {
 public:
  virtual ~HostHooks() = default;
  virtual bool should_interrupt() { return false; }
  virtual std::optional<std::uint64_t> heap_usage() { return std::nullopt; }
};

// A record of the agent's stack of rooted collections: kind 2 is a list of
// values.
struct ScopedCollection {
  std::uint8_t kind = 0;
  std::vector<std::uint64_t> words;
};

class Agent {
 public:
  explicit Agent(HostHooks* hooks = nullptr) : host_hooks(hooks) {}

  Heap heap;
  HostHooks* host_hooks;
  std::vector<ScopedCollection> scoped_collections;
  int scoped_collections_borrow = 0;  // 0 free, >0 readers, -1 writer
  // 0: no heap limit.
  std::uint64_t heap_limit = 0;
  // The allocation check of the limits; answers an error value to throw. The
  // limits subsystem installs its own; by default everything is admitted.
  std::optional<Value> (*allocation_check)(Agent&, std::uint64_t bytes) = nullptr;
};

// Creates an error object of the kind with the interned message.
Value create_error_object(Agent& agent, ErrorKind kind, std::string_view message);

Value throw_stack_overflow_error(Agent& agent);
Value throw_not_a_function_error(Agent& agent);
Value throw_new_target_or_super_unavailable_error(Agent& agent);
Value throw_index_out_of_range_error(Agent& agent);
Value throw_constructor_not_object_error(Agent& agent);
Value throw_species_not_constructor_error(Agent& agent);
Value throw_too_many_arguments_error(Agent& agent);

// Appends a value to the rooted collection at `index` (kind 2).
void value_vec_push(Agent& agent, std::size_t index, Value v);

// Length and memory checks before a concatenation; an error value to throw.
std::optional<Value> string_concat_check_length(Agent& agent, Value left, Value right);
std::optional<Value> string_concat_check_lengths(Agent& agent, std::span<const Value> parts);
std::optional<Value> string_check_length(Agent& agent, std::uint64_t length);
std::optional<Value> string_check_repeat_length(Agent& agent, std::uint64_t utf16_length, std::uint64_t byte_length);

// The ConcatStrings instruction: the result, an error, or not done (the
// caller runs it again with checks done, outside its fast loop).
struct ConcatOutcome {
  enum class Kind : std::uint8_t { Done, Thrown, NotDone } kind;
  Value value;
};
ConcatOutcome concat_strings(Agent& agent, std::span<const Value> parts, bool checks_done);

}  // namespace kelvo
