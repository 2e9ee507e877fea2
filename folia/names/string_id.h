// The process-wide table of interned names.
//
// Tag names, attribute names, CSS properties, keywords, pseudo-classes and
// media features are named by a StringId, the position of the name in one
// table. Equal names have equal ids; ids are handed out densely in the order
// names are first interned and are never reused. The built-in names are
// interned first (seed_name_table) so that each has the fixed id listed in
// builtin_names.def.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"

namespace folia {

using StringId = std::uint32_t;

// A shared, immutable name text; handing one out raises its reference count
// without copying the bytes.
using SharedName = std::shared_ptr<const std::string>;

// The fixed ids of the built-in names.
namespace names {
enum BuiltinName : StringId {
#define FOLIA_NAME(constant, stored) constant,
#include "folia/names/builtin_names.def"
#undef FOLIA_NAME
  kEmptyName,     // 381: where there is no name (default tag and id)
  kStar,          // 382: the universal tag "*"
  kUnicodeBidi,   // 383: "unicode-bidi", added after the fixed names
  kEmptyCells,    // 384: "empty-cells", added after the fixed names
  kBuiltinCount,  // 385: the first id a document-made name gets
};
}  // namespace names

// The seed text: every built-in name in stored form, each followed by ", ".
extern const std::string_view kBuiltinNameSeed;

// Property ids and their "-fo-raw-" copies; built once per table by the
// declaration parser and never changed afterwards.
struct RawPropertyTable {
  std::map<StringId, StringId> raw_of;  // property id -> id of its raw name
  std::set<StringId> raw_ids;           // every raw name's id
};

class StringIdTable {
 public:
  StringIdTable() = default;
  StringIdTable(const StringIdTable&) = delete;
  StringIdTable& operator=(const StringIdTable&) = delete;

  // Interns the bytes (byte-exact, case-sensitive; any bytes, the empty text
  // included) and returns their id. A new name bumps the calling thread's
  // name counters.
  StringId intern(std::string_view name);
  // The id of a name already in the table; adds nothing.
  std::optional<StringId> find(std::string_view name) const;
  // The name of an id; an empty text for an id the table does not hold.
  SharedName name(StringId id) const;
  // Whether the name of an id begins with "--" (a custom property's name),
  // read in place; false for an id the table does not hold.
  bool starts_with_two_hyphens(StringId id) const;
  // Number of names and their total bytes.
  std::size_t size() const;
  std::uint64_t total_bytes() const;

  // Whether every built-in name has its fixed id: the table was seeded
  // while empty. Callers then compare ids with the constants, no look-up.
  bool holds_builtin_ids() const { return builtin_ids_.load(std::memory_order_acquire); }

  // The raw-property table, built by `build` on first use (which may intern
  // through this table).
  const RawPropertyTable& raw_properties(
      const std::function<void(StringIdTable&, RawPropertyTable&)>& build);

 private:
  mutable std::mutex mutex_;
  std::vector<SharedName> names_;
  // Looked up by a view of the name, without a string made for the key.
  cstd::KeyedMap<std::string, StringId> ids_;
  std::uint64_t total_bytes_ = 0;

  std::once_flag raw_once_;
  std::unique_ptr<RawPropertyTable> raw_;
  std::atomic<bool> builtin_ids_{false};

  friend void seed_name_table(StringIdTable& table);
};

StringId string_id_intern(StringIdTable& table, std::string_view name);
std::optional<StringId> string_id_find(const StringIdTable& table, std::string_view name);
SharedName string_id_name(const StringIdTable& table, StringId id);

// Interns the built-in names, then the empty name, then "*". Done once on a
// fresh table, before anything else uses it.
void seed_name_table(StringIdTable& table);

// Names and name bytes newly interned by the calling thread, since it began.
struct NameCounters {
  std::uint64_t names = 0;
  std::uint64_t bytes = 0;
};
NameCounters string_id_thread_counters();

}  // namespace folia
