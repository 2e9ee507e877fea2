// GetValue and PutValue through a reference: the fast forms the interpreter
// runs first (no script code, no collection) and the full forms that may
// run script code, rooting what they still need across every such step.
#pragma once

#include <optional>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/reference.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"

namespace kelvo {

// What a fast form answers: a value (reads) or done (writes), a thrown
// error, or that the full form must run (a getter, a setter, a proxy, a key
// that needs conversion).
struct FastReferenceOutcome {
  enum class Kind : std::uint8_t { Value, Thrown, NeedsFull };
  Kind kind = Kind::NeedsFull;
  Value value;  // the read value, or the error
  static FastReferenceOutcome answer(Value v) { return {Kind::Value, v}; }
  static FastReferenceOutcome thrown(Value e) { return {Kind::Thrown, e}; }
  static FastReferenceOutcome needs_full() { return {}; }
};

FastReferenceOutcome reference_get_value(Agent& agent, const Reference& reference, CacheHandle cache = CacheHandle());
// May rewrite an expression reference into its converted form.
FastReferenceOutcome reference_put_value(Agent& agent, Reference& reference, Value value,
                                         CacheHandle cache = CacheHandle());

Completion<Value> get_value(Agent& agent, const Reference& reference);
Completion<void> put_value(Agent& agent, const Reference& reference, Value value);
// The receiver and this value of a reference.
Value get_this_value(Agent& agent, const Reference& reference);

// TypeError "Cannot read property 'KEY' of undefined." (or null); the key is
// rendered without running script code.
Value throw_cannot_read_property(Agent& agent, Value key, Value base);

// The Error (not a TypeError: proxies are refused by this engine, not by
// the language) of installing a private element on a proxy.
Value proxy_private_error(Agent& agent);
// Reading or writing one: since no proxy ever holds a private element, the
// language's TypeError for an object without it, under the same text.
Value proxy_private_access_error(Agent& agent);

// A private element of an object's storage: its slot, value (empty for an
// accessor) and descriptor (none for a field).
struct PrivateElementSlot {
  BaseIndex<ObjectRecord> storage = BaseIndex<ObjectRecord>::from_raw(0);
  std::uint32_t slot = 0;
  Value value;
  std::optional<ElementDescriptor> descriptor;
};
std::optional<PrivateElementSlot> private_element_find(Agent& agent, Object object, PropertyKey name);

// The text of a reference for diagnostics: the variant, the payload's type
// and its fields.
std::string reference_debug_text(const Reference& reference);

}  // namespace kelvo
