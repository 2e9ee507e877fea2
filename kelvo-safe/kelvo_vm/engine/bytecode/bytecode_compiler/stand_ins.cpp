// Stand-ins for services whose owners have not landed yet. Each is replaced
// whole by the real one; nothing else in the compiler depends on how they
// work.
#include <unordered_map>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/stand_ins.h"

namespace kelvo {

// STAND-IN (replaced by the object model's property lookup caches, issue
// [objects-core]): one placeholder cache record per key and agent. The
// per-agent table lives beside the agent, keyed by its address and checked
// against the heap's cache count so that a new agent never sees an old
// agent's table.
namespace {
struct CacheTable {
  std::unordered_map<std::uint64_t, std::uint32_t> by_key;
  std::vector<PropertyKey> keys;  // by handle - 1
};
CacheTable& cache_table(Agent& agent) {
  thread_local std::unordered_map<const Agent*, CacheTable> tables;
  CacheTable& t = tables[&agent];
  if (t.keys.size() != agent.heap.caches.size()) t = CacheTable{};
  return t;
}
}  // namespace

std::uint32_t property_lookup_cache_for_key(Agent& agent, PropertyKey key) {
  CacheTable& t = cache_table(agent);
  auto it = t.by_key.find(key.bits());
  if (it != t.by_key.end()) return it->second;
  std::uint32_t handle = agent.heap.push(PropertyLookupCacheRecord{}).raw();
  t.keys.push_back(key);
  t.by_key.emplace(key.bits(), handle);
  return handle;
}

std::optional<PropertyKey> property_lookup_cache_key(Agent& agent, std::uint32_t handle) {
  CacheTable& t = cache_table(agent);
  if (handle == 0 || handle > t.keys.size()) return std::nullopt;
  return t.keys[handle - 1];
}

// STAND-IN (replaced by RegExp objects, issue [kind-records]): a placeholder
// RegExp record; the pattern and flags are kept beside it for the dump.
namespace {
std::unordered_map<std::uint32_t, RegExpLiteralText>& regexp_texts(Agent& agent) {
  thread_local std::unordered_map<const Agent*, std::unordered_map<std::uint32_t, RegExpLiteralText>> texts;
  auto& m = texts[&agent];
  if (m.size() > agent.heap.regexps.size()) m.clear();
  return m;
}
}  // namespace

Value regexp_create_from_literal(Agent& agent, Value pattern, std::uint8_t flags) {
  std::uint32_t handle = agent.heap.push(RegExpRecord{}).raw();
  regexp_texts(agent)[handle] = RegExpLiteralText{pattern, flags};
  return Value::heap(Tag::RegExp, handle);
}

std::optional<RegExpLiteralText> regexp_literal_text(Agent& agent, Value regexp) {
  auto& m = regexp_texts(agent);
  auto it = m.find(regexp.handle());
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace kelvo
