// Remembered var() resolutions: what one declared value resolved to, with
// the custom property values its substitution read, so that another element
// that reads the same values takes the result without substituting and
// parsing again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "folia/css/style.h"

namespace folia {

class DocumentContainer;

// One custom property read by a substitution, and what it gave.
struct VarMemoRead {
  enum Outcome : std::uint8_t { kNone, kValue, kInvalid };
  StringId id = 0;
  Outcome outcome = kNone;
  // The value read; a payload is never changed, so the same payload is the
  // same value.
  std::shared_ptr<const PropertyPayload> value;
};

struct VarMemoEntry {
  std::vector<VarMemoRead> reads;
  // Component values the substitution charged to the budgets.
  std::uint64_t charged = 0;
  bool ok = false;
  // A custom property: its resolved value (or the initial keyword).
  PropertyValue custom;
  // Another property: the substituted tokens, and the values their parse
  // added to the table, in order.
  CssTokens tokens;
  bool parsed = false;
  std::vector<std::pair<PropertyValue, StringId>> writes;
};

struct VarMemoKey {
  const PropertyPayload* declared = nullptr;
  const DocumentContainer* container = nullptr;
  StringId id = 0;
  bool important = false;
  bool no_raw_copies = false;
  friend bool operator==(const VarMemoKey&, const VarMemoKey&) = default;
};

struct VarMemoKeyHash {
  std::size_t operator()(const VarMemoKey& k) const {
    std::size_t h = std::hash<const void*>()(k.declared);
    h ^= std::hash<const void*>()(k.container) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= (static_cast<std::size_t>(k.id) << 2 | (k.important ? 2u : 0u) | (k.no_raw_copies ? 1u : 0u)) +
         0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
  }
};

struct VarMemoSlot {
  // Holds the declared value, so that its address names no other value.
  std::shared_ptr<const PropertyPayload> declared;
  std::vector<VarMemoEntry> entries;
  std::size_t next = 0;
};

struct VarMemo {
  std::unordered_map<VarMemoKey, VarMemoSlot, VarMemoKeyHash> slots;
  std::size_t entries = 0;
  std::uint64_t hits = 0;
};

}  // namespace folia
