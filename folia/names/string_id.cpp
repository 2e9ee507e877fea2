/*
 * Hands out ids in order of first interning and finds names both ways, through a map from text to
 * id and a list from id to text that grow together under one mutex. Seeding must come first, on an
 * empty table, because the built-in constants rely on that order. The raw property table is built
 * separately, on first request.
 */
#include "folia/names/string_id.h"

#include "folia/names/text_split.h"

namespace folia {

const std::string_view kBuiltinNameSeed =
#define FOLIA_NAME(constant, stored) stored ", "
#include "folia/names/builtin_names.def"
#undef FOLIA_NAME
    ;

namespace {
thread_local NameCounters t_counters;
}

StringId StringIdTable::intern(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto it = ids_.find(name); it != ids_.end()) return it->second;
  // The id is the position the name is about to take: a freshly seeded table of 385 names gives
  // 385 next.
  auto id = static_cast<StringId>(names_.size());
  names_.push_back(std::make_shared<const std::string>(name));
  ids_.emplace(std::string(name), id);
  total_bytes_ += name.size();
  t_counters.names += 1;
  t_counters.bytes += name.size();
  return id;
}

std::optional<StringId> StringIdTable::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  if (auto it = ids_.find(name); it != ids_.end()) return it->second;
  return std::nullopt;
}

SharedName StringIdTable::name(StringId id) const {
  {
    std::lock_guard lock(mutex_);
    if (id < names_.size()) return names_[id];
  }
  return std::make_shared<const std::string>();
}

bool StringIdTable::starts_with_two_hyphens(StringId id) const {
  // No built-in name begins with "--": a seeded table answers them unlocked.
  if (id < names::kBuiltinCount && holds_builtin_ids()) return false;
  // The lock is held for the whole read, because an intern on another thread may move the list's
  // storage.
  std::lock_guard lock(mutex_);
  if (id >= names_.size()) return false;
  const std::string& n = *names_[id];
  return n.size() >= 2 && n[0] == '-' && n[1] == '-';
}

std::size_t StringIdTable::size() const {
  std::lock_guard lock(mutex_);
  return names_.size();
}

std::uint64_t StringIdTable::total_bytes() const {
  std::lock_guard lock(mutex_);
  return total_bytes_;
}

const RawPropertyTable& StringIdTable::raw_properties(
    const std::function<void(StringIdTable&, RawPropertyTable&)>& build) {
  // Runs without mutex_ held: `build` may intern through this table, which takes that mutex and
  // would deadlock. Once a build has succeeded, later callers' `build` is ignored.
  std::call_once(raw_once_, [&] {
    auto raw = std::make_unique<RawPropertyTable>();
    build(*this, *raw);
    raw_ = std::move(raw);
  });
  return *raw_;
}

StringId string_id_intern(StringIdTable& table, std::string_view name) { return table.intern(name); }

std::optional<StringId> string_id_find(const StringIdTable& table, std::string_view name) {
  return table.find(name);
}

SharedName string_id_name(const StringIdTable& table, StringId id) { return table.name(id); }

void seed_name_table(StringIdTable& table) {
  for (const std::string& entry : html_split_string(kBuiltinNameSeed, ",", "\"")) {
    std::string name = html_trim_chars(entry, kHtmlWhitespace);
    // The seed's closing comma leaves a blank piece, which is dropped here.
    if (name.size() < 2) continue;
    name = name.substr(1, name.size() - 2);
    for (char& c : name) {
      if (c == '_') c = '-';
    }
    table.intern(name);
  }
  // These four follow the listed names in the order of the last enum constants, 381 to 384.
  table.intern("");
  table.intern("*");
  table.intern("unicode-bidi");
  table.intern("empty-cells");
  if (table.size() == names::kBuiltinCount) table.builtin_ids_.store(true, std::memory_order_release);
}

NameCounters string_id_thread_counters() { return t_counters; }

}  // namespace folia
