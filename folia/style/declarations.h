// Declaration texts into an element's declarations, through the cache of
// parsed declarations that all documents of one container share.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cstd/keyed_hash.h"
#include "folia/css/style.h"

namespace folia {

class DocumentContainer;

using ParsedDeclarations = std::vector<std::pair<PropertyValue, StringId>>;

inline constexpr std::size_t kDeclarationCacheMaxEntries = 50000;
inline constexpr std::uint64_t kDeclarationCacheMaxKeyBytes = 1048576;
inline constexpr std::size_t kDeclarationCacheMaxKey = 512;
// Longer declarations (an element's inline style is parsed again at every
// restyle, one changed declaration among large unchanged ones) go into a
// map of their own, bounded by an estimate of what its entries hold: their
// texts and tokens, twice (the parsed values keep copies). An entry may take
// at most a quarter of the bound.
inline constexpr std::uint64_t kDeclarationCacheLargeBytes = 4194304;

struct DeclarationCache {
  std::mutex mutex;
  cstd::KeyedMap<std::string, ParsedDeclarations> entries;
  std::uint64_t key_bytes = 0;
  cstd::KeyedMap<std::string, ParsedDeclarations> large_entries;
  std::uint64_t large_bytes = 0;  // the estimate of large_entries
  // Counters for the tools.
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t clears = 0;

  std::size_t size() {
    std::lock_guard lock(mutex);
    return entries.size() + large_entries.size();
  }
};

// Adds the declarations of a declaration text (no braces) to `style`. Texts
// with comments, escapes, "}", DEL or unbalanced quotes and brackets are
// parsed whole and never cached; the others are split at top-level ";" and
// each declaration goes through the cache (the map of its length). After a "-fo-anim" marker the
// declarations apply without their raw copies, as in the whole-text parse.
void style_add_declarations(Style& style, StringIdTable& names, DeclarationCache& cache, std::string_view text,
                            const DocumentContainer* container);

// A dimension in vw, vh, vmin or vmax (with an s, l or d prefix too), at
// any depth.
bool tokens_use_viewport_units(const CssTokens& tokens);

}  // namespace folia
