// Private environments: the private names of one class body, with ids
// unique within the agent.
#include <algorithm>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {

// Keeps the private names of class bodies in records chained through their outer handle, where 0
// ends the chain. Creating a record claims a run of ids from the agent's counter, and names added
// later take ids from the record's base upward. Lookup by description walks outward until a record
// has the name, while lookup by id uses the bases to pick the record.
PrivateEnvironmentRecord& private_env_record(Heap& heap, std::uint32_t env) {
  // Handle 0 becomes all ones, which no vector size here exceeds, so it ends in the same fatal
  // stop as an out-of-range handle.
  const std::uint32_t slot = env != 0 ? heap.slot_of(HeapKind::PrivateEnvironments, env) : ~0u;
  if (slot >= heap.private_environments.size()) engine_fatal("PrivateEnvironment did not match to any vector index");
  return heap.private_environments[slot];
}

Completion<std::uint32_t> new_private_environment(Agent& agent, std::uint32_t count, std::uint32_t outer) {
  Heap& heap = agent.heap;
  const std::uint32_t base = agent.private_name_counter;
  // Ids are never reused, so a script could otherwise run the counter out
  // and stop the engine: running out is a catchable error instead.
  if (count > std::numeric_limits<std::uint32_t>::max() - base) {
    // Nothing has been changed yet when this is thrown. With a base of 4294967290, a count of 5
    // still fits and 6 lands here.
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "too many private names")};
  }
  if (heap.private_environments.size() >= std::numeric_limits<std::uint32_t>::max()) fatal_arithmetic_overflow();
  PrivateEnvironmentRecord r;
  r.outer = outer;
  r.base_id = base;
  r.reserved = count;
  // Room for the declared names up front (the table grows past a large count).
  if (count > 0) r.names.with_capacity(engine_table_new_group_count(0, 0, std::min<std::uint32_t>(count, 1024)));
  // The whole run is claimed before any name is added: base 10 with count 3 moves the counter to
  // 13, where the next environment starts.
  agent.private_name_counter = base + count;
  heap.charge(96);
  return heap.push(std::move(r)).raw();
}

namespace {

std::optional<std::uint32_t> find_name(Heap& heap, const PrivateEnvironmentRecord& r, PropertyKey description) {
  if (r.names.count() == 0) return std::nullopt;
  auto pos = r.names.find(property_key_sip_hash(heap, description),
                          [description](const KeyValueSlot& s) { return s.key == description; });
  if (!pos) return std::nullopt;
  return r.names.slot_at(*pos).value;
}

}  // namespace

PrivateNameEntry private_env_find_or_add_name(Agent& agent, std::uint32_t env, Value description) {
  Heap& heap = agent.heap;
  PrivateEnvironmentRecord& r = private_env_record(heap, env);
  PropertyKey key = binding_name_key(description);
  // The flag tells the caller whether the name is new; a repeated description gets its first id
  // back with false.
  if (std::optional<std::uint32_t> id = find_name(heap, r, key)) return {*id, false};
  if (r.names.count() > std::numeric_limits<std::uint32_t>::max() - r.base_id) fatal_arithmetic_overflow();
  // The count of names so far is the offset, so ids are dense in order of insertion. The lookup by
  // id depends on this.
  const std::uint32_t id = r.base_id + r.names.count();
  r.names.insert_growing(property_key_sip_hash(heap, key), KeyValueSlot{key, id},
                         [&heap](const KeyValueSlot& s) { return property_key_sip_hash(heap, s.key); });
  return {id, true};
}

std::optional<Value> private_env_name_description(Agent& agent, std::uint32_t env, std::uint32_t id) {
  Heap& heap = agent.heap;
  while (env != 0) {
    const PrivateEnvironmentRecord& r = private_env_record(heap, env);
    // An id below this base can only belong to an environment further out. With base 10 and three
    // names, 7 moves outward, 12 is found here and 13 gives nothing.
    if (id < r.base_id) {
      env = r.outer;
      continue;
    }
    if (id - r.base_id >= r.names.count()) return std::nullopt;
    std::optional<Value> found;
    r.names.for_each_live([&](const KeyValueSlot& s) {
      if (s.value == id) found = s.key.as_value();
    });
    // Ids are dense, so one that passed the range test must be in the table.
    if (!found) fatal_unreachable();
    return found;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> private_env_resolve(Agent& agent, std::uint32_t env, Value description) {
  Heap& heap = agent.heap;
  PropertyKey key = binding_name_key(description);
  // The innermost environment is searched first, so an inner name shadows an outer one with the
  // same description.
  for (; env != 0; env = private_env_record(heap, env).outer) {
    if (std::optional<std::uint32_t> id = find_name(heap, private_env_record(heap, env), key)) return id;
  }
  return std::nullopt;
}

}  // namespace kelvo
