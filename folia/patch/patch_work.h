// The working records of one apply_patch call, shared by its passes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "folia/element/tree_ops.h"
#include "folia/patch/patch.h"
#include "folia/patch/style_scan.h"

namespace folia {

struct PatchWork {
  std::span<const PatchEntry> entries;
  std::vector<std::size_t> accepted;  // entries other than class holes, in order
  std::vector<std::pair<std::size_t, std::map<std::string, std::string>>> class_list;
  std::vector<StyleHoleChange> changes;  // one per entry
  // The style entries' old and new texts split (empty until the check splits them).
  std::vector<StyleTextSplit> splits;
  std::vector<std::uint8_t> width_only, same_declarations;
  // Style entries whose subtree is matched against the sheets again.
  std::vector<std::uint8_t> refill_subtree;
  bool light = true, keep_layout = true, shallow_flag = true;
  std::vector<ElementId> restyled, created, texted;
  std::set<ElementId> background;
  std::map<ElementId, StyleHoleChange> hole_changes;
  std::set<ElementId> shallow;
  struct Size {
    ElementId element = 0;
    float width = 0, height = 0;
  };
  std::vector<Size> sizes;
  std::vector<std::string> words;
};

// The class entries (false: the pass stopped, the patch answers -1).
bool apply_class_entries(Document& doc, DocumentContainerHandle& ctx, PatchWork& work);
// The accepted text, src, attribute and style entries.
void apply_hole_entries(Document& doc, DocumentContainerHandle& ctx, PatchWork& work);
// The restyle and whether the last layout stands.
void close_patch(Document& doc, DocumentContainerHandle& ctx, PatchWork& work);

}  // namespace folia
