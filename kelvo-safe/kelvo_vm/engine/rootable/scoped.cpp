/*
 * Moves engine handles onto the agent's scoped root stack and back, so that code can hold them
 * across a collection. Values, keys, strings and numbers travel as a RootWord, which either
 * carries the whole value inline or marks a stack slot; objects, functions and environments always
 * take a slot and travel as a ScopedIndex. A get leaves the slot filled, while a take empties it,
 * so a position is not to be read again after its take. Slot entries pass through the checking
 * helpers below, where a kind that does not fit the requested type is a fatal stop.
 */
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

namespace {

RootWord push_word(Agent& agent, RootEntry e) { return RootWord::slot(agent.scoped_roots.push(e)); }

// The entry of a word-form root, or none for an inline word.
std::optional<RootEntry> read_word(Agent& agent, RootWord s, bool take) {
  // An inline word owns no slot, so `take` has nothing to release and the same word can be read
  // again.
  if (!s.is_slot()) return std::nullopt;
  return take ? agent.scoped_roots.take(s.position()) : agent.scoped_roots.read(s.position());
}

Value entry_value(RootEntry e) {
  auto v = value_from_kind_and_index(e.kind, e.handle);
  if (!v) fatal_mismatched_scoped();
  return *v;
}

// Rebuilds a key from a word without a slot, going by its low byte. 5 and 8 are already key bits;
// 6 is rebuilt as a value first; a private name keeps its 32-bit number in the upper half, so the
// shift by 32 recovers it.
PropertyKey inline_key(RootWord s) {
  std::uint8_t t = s.bits & 0xFF;
  if (t == 5 || t == 8) return PropertyKey::from_bits(s.bits);
  if (t == 6) return PropertyKey::from_value_unchecked(value_from_root_inline_word(s));
  if (t == PropertyKey::kPrivateNameTag) return PropertyKey::private_name(static_cast<std::uint32_t>(s.bits >> 32));
  fatal_mismatched_scoped();
}

// Kind 6 is accepted here and in inline_key, since such a key may arrive in either form; kind 4 is
// only ever a slot entry.
PropertyKey entry_key(RootEntry e) {
  if (e.kind != 4 && e.kind != 6) fatal_mismatched_scoped();
  return PropertyKey::from_value_unchecked(Value::heap(static_cast<Tag>(e.kind), e.handle));
}

// A kind that is no object yields the none object, which stops here instead of reaching the
// caller.
Object entry_object(RootEntry e) {
  Object o = object_try_from_heap_value(e.kind, e.handle);
  if (o.is_none()) fatal_mismatched_scoped();
  return o;
}

// Kind 19 has no handle, so its value is the bare tag bits; 13 to 17 are rebuilt from tag and
// handle. 18 lies between them and is refused.
FunctionValue entry_function(RootEntry e) {
  if (e.kind == 19) return FunctionValue::unchecked(Value::from_bits(19));
  if (e.kind < 13 || e.kind > 17) fatal_mismatched_scoped();
  return FunctionValue::unchecked(Value::heap(static_cast<Tag>(e.kind), e.handle));
}

Object entry_typed_array(RootEntry e) {
  if (!is_typed_array_tag(static_cast<Tag>(e.kind))) fatal_mismatched_scoped();
  return Object::make(static_cast<Tag>(e.kind), e.handle);
}

// Undoes the offset of scoped_root_environment: 138 becomes kind 3, the global environment.
EnvironmentHandle entry_environment(RootEntry e) {
  if (e.kind < 136 || e.kind > 140) fatal_mismatched_scoped();
  return EnvironmentHandle{static_cast<std::uint8_t>(e.kind - 135), e.handle};
}

Value numeric_entry(RootEntry e) {
  if (e.kind != 7 && e.kind != 10) fatal_mismatched_scoped();
  return Value::heap(static_cast<Tag>(e.kind), e.handle);
}

// The check covers slot entries only; the callers decode inline words without it.
Value primitive_entry(RootEntry e) {
  Value v = entry_value(e);
  if (!v.is_primitive()) fatal_mismatched_scoped();
  return v;
}

}  // namespace

ScopedIndex scoped_root_value(Agent& agent, std::uint8_t kind, std::uint32_t handle) {
  return ScopedIndex{agent.scoped_roots.push(RootEntry{kind, kind == 19 ? 0u : handle})};
}

RootWord scoped_root_value_word(Agent& agent, Value v) {
  if (auto w = root_inline_word(v)) return *w;
  return push_word(agent, root_entry_of_value(v));
}

Value scoped_value_get(Agent& agent, RootWord s) {
  auto e = read_word(agent, s, false);
  return e ? entry_value(*e) : value_from_root_inline_word(s);
}

Value scoped_value_take(Agent& agent, RootWord s) {
  auto e = read_word(agent, s, true);
  return e ? entry_value(*e) : value_from_root_inline_word(s);
}

// On return `word` is the only valid mark for the value, which is why it is taken by reference.
void scoped_value_replace(Agent& agent, RootWord& word, Value v) {
  if (auto inline_word = root_inline_word(v)) {
    // Must come before the assignment: once `word` is overwritten, the position of its old slot is
    // lost and the slot would stay filled until the scope ends. The value read is dropped.
    scoped_value_take(agent, word);
    word = *inline_word;
    return;
  }
  if (word.is_slot()) {
    agent.scoped_roots.overwrite(word.position(), root_entry_of_value(v));
    return;
  }
  word = push_word(agent, root_entry_of_value(v));
}

// With an inline `word` the object lands in a slot that the caller's word does not mark, so the
// object can be reached only through the returned index.
ScopedIndex scoped_value_set_object(Agent& agent, RootWord word, Object object) {
  RootEntry entry{static_cast<std::uint8_t>(object.tag()), object.tag() == Tag::BuiltinProxyRevokerFunction ? 0u : object.handle()};
  if (word.is_slot()) {
    agent.scoped_roots.overwrite(word.position(), entry);
    return ScopedIndex{word.position()};
  }
  return ScopedIndex{agent.scoped_roots.push(entry)};
}

Value scoped_primitive_get(Agent& agent, RootWord s) {
  auto e = read_word(agent, s, false);
  return e ? primitive_entry(*e) : value_from_root_inline_word(s);
}

Value scoped_primitive_take(Agent& agent, RootWord s) {
  auto e = read_word(agent, s, true);
  return e ? primitive_entry(*e) : value_from_root_inline_word(s);
}

// Keys without an inline form are pushed with their own tag byte as the kind, which entry_key
// later requires to be 4 or 6.
RootWord scoped_root_single_property_key(Agent& agent, PropertyKey key) {
  if (auto w = root_inline_key_word(key)) return *w;
  return push_word(agent, RootEntry{key.tag_byte(), key.handle()});
}

PropertyKey scoped_key_read(Agent& agent, RootWord s) {
  auto e = read_word(agent, s, false);
  return e ? entry_key(*e) : inline_key(s);
}

PropertyKey scoped_key_take(Agent& agent, RootWord s) {
  auto e = read_word(agent, s, true);
  return e ? entry_key(*e) : inline_key(s);
}

// A small string holds its text in its own bits and needs no slot; a heap string is pushed as kind
// 4.
RootWord scoped_root_string(Agent& agent, StringValue s) {
  if (s.tag() == Tag::SmallString) return RootWord{s.value().bits()};
  return push_word(agent, RootEntry{4, s.handle()});
}

namespace {
// Shared by get and take. Inline words must have low byte 5, the small string tag, and slots kind
// 4, so a word rooted as another type stops here.
StringValue string_of(std::optional<RootEntry> e, RootWord s) {
  if (!e) {
    if ((s.bits & 0xFF) != 5) fatal_mismatched_scoped();
    return StringValue::unchecked(Value::from_bits(s.bits));
  }
  if (e->kind != 4) fatal_mismatched_scoped();
  return StringValue::unchecked(Value::heap(Tag::String, e->handle));
}
}  // namespace

StringValue scoped_string_get(Agent& agent, RootWord s) { return string_of(read_word(agent, s, false), s); }
StringValue scoped_string_take(Agent& agent, RootWord s) { return string_of(read_word(agent, s, true), s); }

std::string scoped_string_text(Agent& agent, RootWord s) {
  Value v = scoped_string_get(agent, s);
  // Copies the bytes out, so the text stays valid after a later collection or once the slot is
  // emptied.
  return std::string(string_bytes(agent.heap, v));
}

// `old` is passed by value, so the caller must go on with the returned word. After a small
// replacement, `old` still marks the slot just emptied.
RootWord scoped_string_replace(Agent& agent, RootWord old, StringValue replacement) {
  if (replacement.tag() != Tag::String) {
    scoped_value_take(agent, old);
    return RootWord{replacement.value().bits()};
  }
  if (old.is_slot()) {
    agent.scoped_roots.overwrite(old.position(), RootEntry{4, replacement.handle()});
    return old;
  }
  return push_word(agent, RootEntry{4, replacement.handle()});
}

RootWord scoped_number_push(Agent& agent, NumberValue n) {
  if (n.tag() != Tag::Number) return RootWord{n.value().bits()};
  return push_word(agent, RootEntry{7, n.handle()});
}

// Only the two heap forms need a slot, kind 7 for Number and 10 for BigInt; other values are kept
// as their bits, and scoped_numeric_take checks their tag when reading back.
RootWord scoped_numeric_push(Agent& agent, Value numeric) {
  if (numeric.tag() != Tag::Number && numeric.tag() != Tag::BigInt) return RootWord{numeric.bits()};
  return push_word(agent, RootEntry{static_cast<std::uint8_t>(numeric.tag()), numeric.handle()});
}

Value scoped_numeric_take(Agent& agent, RootWord s) {
  auto e = read_word(agent, s, true);
  if (e) return numeric_entry(*e);
  Value v = Value::from_bits(s.bits);
  if (v.tag() != Tag::Integer && v.tag() != Tag::SmallF64 && v.tag() != Tag::SmallBigInt) fatal_mismatched_scoped();
  return v;
}

ScopedIndex scoped_root_ordinary_object(Agent& agent, std::uint32_t handle) {
  return ScopedIndex{agent.scoped_roots.push(RootEntry{12, handle})};
}

ScopedIndex scoped_root_object(Agent& agent, Object object) {
  // Goes through scoped_root_value so that kind 19 is stored with handle 0.
  return scoped_root_value(agent, static_cast<std::uint8_t>(object.tag()), object.handle());
}
ScopedIndex scoped_root_object_agent_first(Agent& agent, Object object) { return scoped_root_object(agent, object); }

Object scoped_object_get(Agent& agent, ScopedIndex s) { return entry_object(agent.scoped_roots.read(s.position)); }
Object scoped_object_take(Agent& agent, ScopedIndex s) { return entry_object(agent.scoped_roots.take(s.position)); }

std::uint32_t scoped_ordinary_object_take(Agent& agent, ScopedIndex s) {
  // Needs kind 12 and a handle other than 0.
  return scoped_single_handle(agent.scoped_roots.take(s.position), 12);
}

FunctionValue scoped_function_get(Agent& agent, ScopedIndex s) {
  return entry_function(agent.scoped_roots.read(s.position));
}
FunctionValue scoped_any_function_take(Agent& agent, ScopedIndex s) {
  return entry_function(agent.scoped_roots.take(s.position));
}
// A proxy is rebuilt from its kind and a non-zero handle without asking again whether it can be
// called; anything else must pass the function check.
CallableValue scoped_callable_get(Agent& agent, ScopedIndex s) {
  RootEntry e = agent.scoped_roots.read(s.position);
  if (e.kind == static_cast<std::uint8_t>(Tag::Proxy)) {
    if (e.handle == 0) fatal_mismatched_scoped();
    return CallableValue::unchecked(Value::heap(Tag::Proxy, e.handle));
  }
  return entry_function(e);
}

Object scoped_typed_array_get(Agent& agent, ScopedIndex s) { return entry_typed_array(agent.scoped_roots.read(s.position)); }
Object scoped_typed_array_take(Agent& agent, ScopedIndex s) {
  return entry_typed_array(agent.scoped_roots.take(s.position));
}

ScopedIndex scoped_root_environment(Agent& agent, EnvironmentHandle env) {
  // Checked before the push: 0 would be stored as 135 and 6 as 141, outside the range that
  // entry_environment accepts.
  if (env.kind < 1 || env.kind > 5) fatal_unreachable("environment kind " + std::to_string(env.kind));
  return ScopedIndex{agent.scoped_roots.push(RootEntry{static_cast<std::uint8_t>(env.kind + 135), env.handle})};
}
EnvironmentHandle scoped_environment_get(Agent& agent, ScopedIndex s) {
  return entry_environment(agent.scoped_roots.read(s.position));
}
EnvironmentHandle scoped_environment_take(Agent& agent, ScopedIndex s) {
  return entry_environment(agent.scoped_roots.take(s.position));
}

std::uint32_t scoped_take_single(Agent& agent, ScopedIndex s, std::uint8_t kind) {
  return scoped_single_handle(agent.scoped_roots.take(s.position), kind);
}
// Unlike scoped_take_single, this hands back handle 0 as it is.
std::uint32_t scoped_source_text_module_take(Agent& agent, ScopedIndex s) {
  RootEntry e = agent.scoped_roots.take(s.position);
  if (e.kind != static_cast<std::uint8_t>(RootKind::SourceTextModule)) fatal_mismatched_scoped();
  return e.handle;
}

}  // namespace kelvo
