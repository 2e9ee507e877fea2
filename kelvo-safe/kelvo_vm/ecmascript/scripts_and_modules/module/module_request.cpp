/*
 * Builds module requests and compares them. Both creators sort the attributes by key and pass the
 * record to one function that hashes and stores it, so two requests that differ just in the order
 * of their attributes become equal. The comparison relies on this: it trusts a differing hash to
 * mean a different request and walks the attributes index by index.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_request.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"

namespace kelvo {

namespace {

// The hash keys, drawn from the thread keys the host seeded, once per
// process: every request of every agent is hashed alike.
void request_hash_keys(std::uint64_t& k0, std::uint64_t& k1) {
  static std::once_flag once;
  static std::uint64_t keys[2] = {0, 0};
  // Two threads may make their first request at the same moment; call_once lets one draw the keys
  // while the other waits. After that they are only read.
  std::call_once(once, [] { thread_hash_keys_take(keys[0], keys[1]); });
  k0 = keys[0];
  k1 = keys[1];
}

// Byte order; on a common prefix the shorter key first.
bool key_before(std::string_view a, std::string_view b) { return a < b; }

// 0xFF closes each part, a byte that no UTF-8 text contains. Without it the specifier "ab" with
// key "c" would feed the hash the same bytes as "a" with "bc". The attributes are hashed in their
// stored order, so they must be sorted by now.
std::uint64_t request_hash(Heap& heap, const ModuleRequestRecord& r) {
  std::string bytes(string_bytes(heap, r.specifier));
  bytes += '\xFF';
  for (const ImportAttributeEntry& a : r.attributes) {
    bytes += string_bytes(heap, a.key);
    bytes += '\xFF';
    bytes += string_bytes(heap, a.value);
    bytes += '\xFF';
  }
  std::uint64_t k0 = 0, k1 = 0;
  request_hash_keys(k0, k1);
  return siphash13(k0, k1, bytes);
}

// The hash is taken when the record is complete; changing the specifier or an attribute afterwards
// would make it wrong.
ModuleRequest push_request(Agent& agent, ModuleRequestRecord record) {
  Heap& heap = agent.heap;
  if (heap.module_requests.size() >= 0xFFFFFFFEull) engine_fatal("ModuleRequest count overflowed");
  record.hash = request_hash(heap, record);
  heap.charge(sizeof(ModuleRequestRecord));
  return heap.push(std::move(record)).raw();
}

// The same word means the same string. Two separate heap strings can still hold equal text, so the
// bytes decide otherwise.
bool same_string(Heap& heap, Value a, Value b) { return a == b || string_bytes(heap, a) == string_bytes(heap, b); }

}  // namespace

ModuleRequest create_module_request(Agent& agent, std::string_view specifier,
                                    const std::vector<std::pair<std::string_view, std::string_view>>& attributes) {
  std::vector<std::pair<std::string_view, std::string_view>> sorted = attributes;
  // Sorts a copy, since the caller's list is const: type, lang becomes lang, type. Equal keys keep
  // their source order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return key_before(a.first, b.first); });
  // The strings made below are held just by the local record, which is no root, until it is
  // pushed.
  NoGcGuard no_gc(agent.heap);
  ModuleRequestRecord r;
  r.specifier = string_from_text(agent.heap, specifier);
  r.attributes.reserve_exact(sorted.size());
  for (const auto& [key, value] : sorted) {
    r.attributes.push_back(ImportAttributeEntry{string_from_text(agent.heap, key), string_from_text(agent.heap, value)});
  }
  return push_request(agent, std::move(r));
}

ModuleRequest create_module_request_from_strings(Agent& agent, Value specifier,
                                                 std::vector<ImportAttributeEntry> attributes) {
  Heap& heap = agent.heap;
  // The same order as for source text, so that import() and a static import of the same module
  // give equal requests.
  std::stable_sort(attributes.begin(), attributes.end(), [&](const ImportAttributeEntry& a, const ImportAttributeEntry& b) {
    return key_before(string_bytes(heap, a.key), string_bytes(heap, b.key));
  });
  ModuleRequestRecord r;
  r.specifier = specifier;
  r.attributes.reserve_exact(attributes.size());
  for (const ImportAttributeEntry& a : attributes) r.attributes.push_back(a);
  return push_request(agent, std::move(r));
}

ModuleRequestRecord& module_request_record(Heap& heap, ModuleRequest request) {
  return heap.get(BaseIndex<ModuleRequestRecord>::from_raw(request));
}

// The cheap tests come first: handle, hash, number of attributes. Equal hashes prove nothing by
// themselves, so the strings are compared as well.
bool module_requests_equal(Heap& heap, ModuleRequest a, ModuleRequest b) {
  if (a == b) return true;
  const ModuleRequestRecord& x = module_request_record(heap, a);
  const ModuleRequestRecord& y = module_request_record(heap, b);
  if (x.hash != y.hash || x.attributes.size() != y.attributes.size()) return false;
  if (!same_string(heap, x.specifier, y.specifier)) return false;
  for (std::size_t i = 0; i < x.attributes.size(); ++i) {
    if (!same_string(heap, x.attributes[i].key, y.attributes[i].key) ||
        !same_string(heap, x.attributes[i].value, y.attributes[i].value)) {
      return false;
    }
  }
  return true;
}

}  // namespace kelvo
