// Lookup of a string key in a name list (environment bindings and other
// keyed lists of the engine).
//
// Entries begin with the 8-byte `NameKey` of a string value (heap string: low
// 32 bits 0, high 32 bits handle - 1; small string: low byte 1, then its seven
// payload bytes); the other 12 bytes belong to the list's owner. An optional
// hash index answers repeated lookups, with a 256-bit filter whose clear bits
// prove absence (bits are never cleared).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

struct NameEntry {
  std::uint64_t key;
  std::uint32_t owner[3];
};

struct NameListIndex {
  std::unordered_map<std::uint64_t, std::uint32_t> map;  // string value word -> position
  std::array<std::uint64_t, 4> filter{};
};

struct NameList {
  std::vector<NameEntry> entries;
  std::optional<NameListIndex> index;
  std::uint32_t last_hit = 0;
};

std::uint64_t name_key_of(Value string);
// The filter bit of a string key.
unsigned name_filter_bit(Value string);
// Records a key in the index (the owner calls it when it indexes an entry).
void name_list_index_insert(NameListIndex& index, Value string, std::uint32_t position);
std::optional<std::uint32_t> name_list_find(NameList& list, Value string);

}  // namespace kelvo
