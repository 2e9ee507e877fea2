// The declared texts of chosen properties per widget node, for the
// animation side, with the last four answers cached.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "folia/document/document.h"

namespace folia {

using DeclaredByNode = std::map<std::int64_t, std::map<std::string, std::string>>;

struct DeclaredValues {
  DeclaredByNode by_node;
  std::uint64_t serial = 0;  // the run that made the answer; 0 for no document
};

struct DeclaredValueCacheEntry {
  std::vector<std::string> names, triggers;
  std::vector<std::int64_t> node_ids;
  std::uint64_t revision = 0;
  std::uint64_t serial = 0;
  DeclaredByNode by_node;
};

inline constexpr std::size_t kDeclaredCacheEntries = 4;

struct DeclaredValueCache {
  std::vector<DeclaredValueCacheEntry> entries;  // most recently used first
  std::uint64_t runs = 0;
};

// Selects the displayed elements carrying a node id that are listed in
// `node_ids` or declare one of `triggers`, and answers each one's non-empty
// declared texts of `names`. `doc` may be null (no document).
DeclaredValues collect_declared_values(const Document* doc, StringIdTable& names_table, DeclaredValueCache& cache,
                                       const std::vector<std::string>& names,
                                       const std::vector<std::string>& triggers,
                                       const std::vector<std::int64_t>& node_ids);

}  // namespace folia
