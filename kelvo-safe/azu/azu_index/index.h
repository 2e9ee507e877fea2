// Identity cells of the syntax tree. Each stores the bitwise complement of an
// index, so the all-zero value means "not assigned" and u32::MAX cannot be held.
#pragma once

#include <cstdint>

namespace kelvo::azu {

[[noreturn]] void nonmax_overflow();

// A 32-bit index that is never u32::MAX, stored complemented.
template <class Tag>
class NonMaxId {
 public:
  constexpr NonMaxId() = default;
  static constexpr NonMaxId from_index(uint32_t index) {
    if (index == UINT32_MAX) nonmax_overflow();
    NonMaxId id;
    id.raw_ = ~index;
    return id;
  }
  static constexpr NonMaxId from_raw(uint32_t raw) {
    NonMaxId id;
    id.raw_ = raw;
    return id;
  }
  constexpr bool has() const { return raw_ != 0; }
  constexpr uint32_t index() const { return ~raw_; }
  constexpr uint32_t raw() const { return raw_; }
  friend constexpr bool operator==(NonMaxId, NonMaxId) = default;

 private:
  uint32_t raw_ = 0;
};

struct NodeTag;
struct ScopeTag;
struct SymbolTag;
struct ReferenceTag;
using NodeId = NonMaxId<NodeTag>;
using ScopeId = NonMaxId<ScopeTag>;
using SymbolId = NonMaxId<SymbolTag>;
using ReferenceId = NonMaxId<ReferenceTag>;
// A class-table index is stored as is; where it is optional a separate
// present flag goes with it.
using ClassId = uint32_t;

// The parser writes all ones into every node's id (reads as index 0).
inline constexpr NodeId kUnsetNodeId = NodeId::from_raw(0xFFFF'FFFFu);

}  // namespace kelvo::azu
