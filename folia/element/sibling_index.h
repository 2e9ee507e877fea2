// Positions of elements among their parent's counted children, for the
// structural pseudo-classes: each parent's list is walked once (from the
// front and from the back, overall and by type) and then answered from the
// record, so a style pass matches :nth-child and its kin in linear time.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "folia/element/element.h"
#include "folia/names/string_id.h"

namespace folia {

// 1-based positions; front 0 marks a child that is not counted.
struct SiblingPositions {
  std::int32_t front = 0;
  std::int32_t back = 0;
  std::int32_t type_front = 0;
  std::int32_t type_back = 0;
};

class SiblingIndexCache {
 public:
  // Drops every record: at the start of a pass and at each tree change.
  void forget() {
    if (++generation_ == 0) {
      entries_.clear();
      generation_ = 1;
    }
  }
  // The positions of `id` among the children of `parent` (a tag element);
  // none when it is not one of its counted children.
  std::optional<SiblingPositions> find(const Document& doc, ElementId parent, ElementId id);

 private:
  struct Entry {
    SiblingPositions positions;
    std::uint32_t child_generation = 0;  // positions and slot hold for this generation
    std::uint32_t slot = 0;              // index in the parent's child list
    std::uint32_t parent_generation = 0;  // this element's children were walked in this generation
    std::uint32_t child_count = 0;        // how many children they were
  };
  void fill(const Document& doc, ElementId parent);
  Entry& entry(ElementId id);

  std::vector<Entry> entries_;  // index = element id
  std::unordered_map<StringId, std::int32_t> type_counts_;
  std::uint32_t generation_ = 1;
};

}  // namespace folia
