// Scoped roots: handles that survive a collection until their scope ends.
//
// Engine code that holds a heap handle across anything that may collect (a
// call that runs script code, a conversion, an allocation check) roots it
// here first and reads it back afterwards. `RootScope` notes both stack
// heights on entry and cuts them back on every exit, so every root made
// inside becomes invalid at once.
#pragma once

#include <cstdint>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/environment_handle.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

// --- General members -------------------------------------------------------
// Pushes an entry of the given kind (the general push where the kind is
// computed); handle 0 for kind 19.
ScopedIndex scoped_root_value(Agent& agent, std::uint8_t kind, std::uint32_t handle);

// Values (word form).
RootWord scoped_root_value_word(Agent& agent, Value v);
Value scoped_value_get(Agent& agent, RootWord s);
Value scoped_value_take(Agent& agent, RootWord s);
// Makes `word` hold `v` from now on, reusing its slot: an inline value
// releases the slot it held, a heap value overwrites it or pushes one.
void scoped_value_replace(Agent& agent, RootWord& word, Value v);
// Roots an object (functions included) in the slot `word` marks, or in a
// new slot when it marks none (the word itself is left as it was); answers
// the slot.
ScopedIndex scoped_value_set_object(Agent& agent, RootWord word, Object object);
// Primitives: as values, with the entry checked to be a primitive kind.
Value scoped_primitive_get(Agent& agent, RootWord s);
Value scoped_primitive_take(Agent& agent, RootWord s);

// Property keys (word form).
RootWord scoped_root_single_property_key(Agent& agent, PropertyKey key);
PropertyKey scoped_key_read(Agent& agent, RootWord s);
PropertyKey scoped_key_take(Agent& agent, RootWord s);

// Strings (word form; a slot holds kind 4).
RootWord scoped_root_string(Agent& agent, StringValue s);
StringValue scoped_string_get(Agent& agent, RootWord s);
StringValue scoped_string_take(Agent& agent, RootWord s);
std::string scoped_string_text(Agent& agent, RootWord s);
// Gives a rooted string a new value, reusing its slot when it has one.
RootWord scoped_string_replace(Agent& agent, RootWord old, StringValue replacement);

// Numbers and BigInts (word form; slots hold 7 or 10).
RootWord scoped_number_push(Agent& agent, NumberValue n);
RootWord scoped_numeric_push(Agent& agent, Value numeric);
Value scoped_numeric_take(Agent& agent, RootWord s);

// Objects of any kind (index form).
ScopedIndex scoped_root_ordinary_object(Agent& agent, std::uint32_t handle);
ScopedIndex scoped_root_object(Agent& agent, Object object);
ScopedIndex scoped_root_object_agent_first(Agent& agent, Object object);
Object scoped_object_get(Agent& agent, ScopedIndex s);
Object scoped_object_take(Agent& agent, ScopedIndex s);
std::uint32_t scoped_ordinary_object_take(Agent& agent, ScopedIndex s);

// Functions: kinds 13-17 with their handle, 19 with handle 0.
FunctionValue scoped_function_get(Agent& agent, ScopedIndex s);
FunctionValue scoped_any_function_take(Agent& agent, ScopedIndex s);
// Callables: the function kinds above, or a proxy (kind 31) that the caller
// found callable before rooting it.
CallableValue scoped_callable_get(Agent& agent, ScopedIndex s);
// Typed arrays of the eleven kinds.
Object scoped_typed_array_get(Agent& agent, ScopedIndex s);
Object scoped_typed_array_take(Agent& agent, ScopedIndex s);

// Environments: kind 1-5 (declarative, function, global, module, object),
// rooted as 136-140.
ScopedIndex scoped_root_environment(Agent& agent, EnvironmentHandle env);
EnvironmentHandle scoped_environment_get(Agent& agent, ScopedIndex s);
EnvironmentHandle scoped_environment_take(Agent& agent, ScopedIndex s);

// --- Single-kind members -----------------------------------------------------
// Roots of one fixed kind (Array 22, Promise 30, Executable 128, ...): the
// push writes the kind; get and take need that kind and a non-zero handle.
// Push and read are inline: generator and await resumptions root and read
// back their owner and code on every step.
inline ScopedIndex scoped_root_single(Agent& agent, std::uint8_t kind, std::uint32_t handle) {
  return ScopedIndex{agent.scoped_roots.push(RootEntry{kind, handle})};
}
// The handle of an entry of one fixed kind (a stop on any other).
inline std::uint32_t scoped_single_handle(RootEntry e, std::uint8_t kind) {
  if (e.kind != kind || e.handle == 0) [[unlikely]] fatal_mismatched_scoped();
  return e.handle;
}
inline std::uint32_t scoped_get_single(Agent& agent, ScopedIndex s, std::uint8_t kind) {
  return scoped_single_handle(agent.scoped_roots.read(s.position), kind);
}
std::uint32_t scoped_take_single(Agent& agent, ScopedIndex s, std::uint8_t kind);
// The SourceTextModule take checks the kind byte only.
std::uint32_t scoped_source_text_module_take(Agent& agent, ScopedIndex s);

inline ScopedIndex scoped_root_bound_function(Agent& a, std::uint32_t h) { return scoped_root_single(a, 13, h); }
inline ScopedIndex scoped_root_ecmascript_function(Agent& a, std::uint32_t h) { return scoped_root_single(a, 15, h); }
// Reads a rooted script function back and empties its slot (the stack
// shortens past trailing empty slots when it was the top one).
inline std::uint32_t scoped_ecmascript_function_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 15); }
inline ScopedIndex scoped_root_array(Agent& a, std::uint32_t h) { return scoped_root_single(a, 22, h); }
inline std::uint32_t scoped_take_array(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 22); }
inline std::uint32_t scoped_array_get(Agent& a, ScopedIndex s) { return scoped_get_single(a, s, 22); }
inline ScopedIndex scoped_root_tag27(Agent& a, std::uint32_t h) { return scoped_root_single(a, 27, h); }
inline std::uint32_t scoped_take_tag27(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 27); }
inline ScopedIndex scoped_root_map(Agent& a, std::uint32_t h) { return scoped_root_single(a, 29, h); }
inline std::uint32_t scoped_map_get(Agent& a, ScopedIndex s) { return scoped_get_single(a, s, 29); }
inline ScopedIndex scoped_root_promise(Agent& a, std::uint32_t h) { return scoped_root_single(a, 30, h); }
inline std::uint32_t scoped_promise_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 30); }
inline ScopedIndex scoped_root_regexp(Agent& a, std::uint32_t h) { return scoped_root_single(a, 32, h); }
inline std::uint32_t scoped_regexp_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 32); }
inline ScopedIndex scoped_root_set(Agent& a, std::uint32_t h) { return scoped_root_single(a, 33, h); }
inline std::uint32_t scoped_set_get(Agent& a, ScopedIndex s) { return scoped_get_single(a, s, 33); }
inline std::uint32_t scoped_weak_set_get(Agent& a, ScopedIndex s) { return scoped_get_single(a, s, 36); }
inline ScopedIndex scoped_root_tag37(Agent& a, std::uint32_t h) { return scoped_root_single(a, 37, h); }
inline ScopedIndex scoped_root_tag65(Agent& a, std::uint32_t h) { return scoped_root_single(a, 65, h); }
inline ScopedIndex scoped_root_tag71(Agent& a, std::uint32_t h) { return scoped_root_single(a, 71, h); }
inline std::uint32_t scoped_generator_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 71); }
inline ScopedIndex scoped_root_heap_record(Agent& a, std::uint32_t h) { return scoped_root_single(a, 128, h); }
inline std::uint32_t scoped_heap_record_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 128); }
inline ScopedIndex scoped_root_await_reaction(Agent& a, std::uint32_t h) { return scoped_root_single(a, 129, h); }
inline std::uint32_t scoped_await_reaction_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 129); }
inline ScopedIndex scoped_root_promise_reaction(Agent& a, std::uint32_t h) { return scoped_root_single(a, 130, h); }
inline std::uint32_t scoped_promise_reaction_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 130); }
inline ScopedIndex scoped_root_source_text_module(Agent& a, std::uint32_t h) { return scoped_root_single(a, 134, h); }
inline ScopedIndex scoped_root_tag138(Agent& a, std::uint32_t h) { return scoped_root_single(a, 138, h); }
inline std::uint32_t scoped_global_environment_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 138); }
inline ScopedIndex scoped_root_object_environment(Agent& a, std::uint32_t h) { return scoped_root_single(a, 140, h); }
inline std::uint32_t scoped_object_environment_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 140); }
inline ScopedIndex scoped_root_property_lookup_cache(Agent& a, std::uint32_t h) { return scoped_root_single(a, 142, h); }
inline std::uint32_t scoped_property_lookup_cache_take(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 142); }
inline ScopedIndex scoped_root_typed_array_tag41(Agent& a, std::uint32_t h) { return scoped_root_single(a, 41, h); }
inline std::uint32_t scoped_take_typed_array_tag41(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 41); }
inline ScopedIndex scoped_root_typed_array_tag42(Agent& a, std::uint32_t h) { return scoped_root_single(a, 42, h); }
inline std::uint32_t scoped_take_typed_array_tag42(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 42); }
inline ScopedIndex scoped_root_typed_array_tag43(Agent& a, std::uint32_t h) { return scoped_root_single(a, 43, h); }
inline std::uint32_t scoped_take_typed_array_tag43(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 43); }
inline ScopedIndex scoped_root_typed_array_tag44(Agent& a, std::uint32_t h) { return scoped_root_single(a, 44, h); }
inline std::uint32_t scoped_take_typed_array_tag44(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 44); }
inline ScopedIndex scoped_root_typed_array_tag45(Agent& a, std::uint32_t h) { return scoped_root_single(a, 45, h); }
inline std::uint32_t scoped_take_typed_array_tag45(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 45); }
inline ScopedIndex scoped_root_typed_array_tag46(Agent& a, std::uint32_t h) { return scoped_root_single(a, 46, h); }
inline std::uint32_t scoped_take_typed_array_tag46(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 46); }
inline ScopedIndex scoped_root_typed_array_tag47(Agent& a, std::uint32_t h) { return scoped_root_single(a, 47, h); }
inline std::uint32_t scoped_take_typed_array_tag47(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 47); }
inline ScopedIndex scoped_root_typed_array_tag48(Agent& a, std::uint32_t h) { return scoped_root_single(a, 48, h); }
inline std::uint32_t scoped_take_typed_array_tag48(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 48); }
inline ScopedIndex scoped_root_typed_array_tag49(Agent& a, std::uint32_t h) { return scoped_root_single(a, 49, h); }
inline std::uint32_t scoped_take_typed_array_tag49(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 49); }
inline ScopedIndex scoped_root_typed_array_tag51(Agent& a, std::uint32_t h) { return scoped_root_single(a, 51, h); }
inline std::uint32_t scoped_take_typed_array_tag51(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 51); }
inline ScopedIndex scoped_root_typed_array_tag52(Agent& a, std::uint32_t h) { return scoped_root_single(a, 52, h); }
inline std::uint32_t scoped_take_typed_array_tag52(Agent& a, ScopedIndex s) { return scoped_take_single(a, s, 52); }

// --- Scopes ------------------------------------------------------------------
// Notes the heights of the scoped-roots stack and of the rooted collections
// and cuts both back when it ends, on a normal exit and on a fatal stop
// unwinding through it alike. If a stack is borrowed at that moment (a fatal
// stop is unwinding out of a stack operation; the engine has failed for good)
// the cut is skipped rather than stopping again.
// Inline: every resumption and most builtins open one, and the common exit
// only compares two heights.
class RootScope {
 public:
  [[gnu::always_inline]] explicit RootScope(Agent& agent)
      : agent_(agent),
        roots_(shared_height(agent.scoped_roots)),
        collections_(shared_height(agent.scoped_collections)) {}
  // A stack no higher than noted is left alone: the cut would not change it.
  [[gnu::always_inline]] ~RootScope() {
    if (agent_.scoped_roots.flag.is_free() && agent_.scoped_roots.height() > roots_) agent_.scoped_roots.cut_to(roots_);
    if (agent_.scoped_collections.flag.is_free() && agent_.scoped_collections.height() > collections_) {
      agent_.scoped_collections.cut_to(collections_);
    }
  }
  RootScope(const RootScope&) = delete;
  RootScope& operator=(const RootScope&) = delete;
  std::size_t roots_height() const { return roots_; }

 private:
  // A stack's height read under a shared borrow, as its noted_height does.
  template <class Stack>
  static std::size_t shared_height(Stack& stack) {
    SharedBorrow b(stack.flag);
    return stack.height();
  }
  Agent& agent_;
  std::size_t roots_;
  std::size_t collections_;
};

}  // namespace kelvo
