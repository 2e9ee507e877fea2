/*
 * Converts values and keys to and from their rooted forms, and holds the stack operations that are
 * not inline. A value or key that needs no slot becomes a word by itself; a rooted one is kept as
 * a kind and a handle and rebuilt from them later. The stack operations here take the borrow flag
 * first, so a nested use stops before the entries are touched.
 */
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

void fatal_dropped_scoped() { engine_fatal("Attempted to access dropped Scoped"); }
void fatal_mismatched_scoped() { engine_fatal("Attempted to convert mismatched Scoped"); }
void fatal_heap_references_overflowed() { engine_fatal("Heap references overflowed"); }

std::optional<RootWord> root_inline_key_word(PropertyKey key) {
  switch (key.tag_byte()) {
    case 5:
    case 8:
      return RootWord{key.bits()};
    case PropertyKey::kPrivateNameTag:
      return RootWord{(key.bits() & 0xFFFFFFFF00000000ull) | PropertyKey::kPrivateNameTag};
    case 6:
      // Symbol handle 3 gives 6 | 2 << 8 = 0x206, which value_from_root_inline_word turns back
      // into handle 3.
      if (key.handle() >= 1 && key.handle() <= 13) return RootWord{6 | (std::uint64_t(key.handle() - 1) << 8)};
      return std::nullopt;
    case 4:
      return std::nullopt;
    default:
      fatal_unreachable("property key of tag " + std::to_string(key.tag_byte()));
  }
}

RootEntry root_entry_of_value(Value v) {
  RootRepr r = value_into_root_repr(v);
  return RootEntry{r.kind, static_cast<std::uint32_t>(r.payload)};
}

Value value_from_root_inline_word(RootWord w) {
  if ((w.bits & 0xFF) == 6) return Value::heap(Tag::Symbol, static_cast<std::uint32_t>((w.bits >> 8) & 0xFF) + 1);
  return Value::from_bits(w.bits);
}

std::optional<Value> value_from_kind_and_index(std::uint8_t kind, std::uint32_t handle) {
  if (kind == 0 || kind >= 128) return std::nullopt;
  Tag t = static_cast<Tag>(kind);
  if (t == Tag::BuiltinProxyRevokerFunction) return Value::from_bits(19);
  if (tag_info(t).form != TagForm::Heap) return std::nullopt;
  return Value::heap(t, handle);
}

std::size_t ScopedRoots::noted_height() {
  SharedBorrow b(flag);
  return entries_.size();
}

RootEntry ScopedRoots::take(std::uint32_t position) {
  ExclusiveBorrow b(flag);
  if (position >= entries_.size()) fatal_dropped_scoped();
  RootEntry e = entries_[position];
  entries_[position] = RootEntry{};
  // A slot emptied below the top stays, so later positions keep their meaning. With three entries,
  // taking position 1 leaves the height at 3; taking position 2 then drops it to 1, past both
  // empty slots.
  trim_after_take(entries_, position, [](const RootEntry& x) { return x.is_empty(); });
  return e;
}

void ScopedRoots::overwrite(std::uint32_t position, RootEntry entry) {
  ExclusiveBorrow b(flag);
  if (position >= entries_.size()) fatal_dropped_scoped();
  entries_[position] = entry;
}

}  // namespace kelvo
