#include "kelvo-safe/kelvo_vm/ecmascript/types/language/name_list.h"

namespace kelvo {

std::uint64_t name_key_of(Value s) {
  if (s.tag() == Tag::String) return std::uint64_t(s.handle() - 1u) << 32;
  return 1 | (s.payload() << 8);
}

unsigned name_filter_bit(Value s) {
  std::uint64_t k = s.tag() == Tag::String ? std::uint64_t(s.handle() - 1u) : (s.payload() | (1ull << 63));
  return static_cast<unsigned>((k * 0x9E3779B97F4A7C15ull) >> 56);
}

void name_list_index_insert(NameListIndex& index, Value s, std::uint32_t position) {
  unsigned bit = name_filter_bit(s);
  index.filter[bit / 64] |= std::uint64_t(1) << (bit % 64);
  index.map.emplace(s.bits(), position);
}

std::optional<std::uint32_t> name_list_find(NameList& list, Value s) {
  std::uint64_t key = name_key_of(s);
  if (list.index) {
    if (list.last_hit < list.entries.size() && list.entries[list.last_hit].key == key) return list.last_hit;
    unsigned bit = name_filter_bit(s);
    if ((list.index->filter[bit / 64] & (std::uint64_t(1) << (bit % 64))) == 0 || list.index->map.empty()) {
      return std::nullopt;
    }
    auto it = list.index->map.find(s.bits());
    if (it == list.index->map.end()) return std::nullopt;
    list.last_hit = it->second;
    return it->second;
  }
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (list.entries[i].key == key) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

}  // namespace kelvo
