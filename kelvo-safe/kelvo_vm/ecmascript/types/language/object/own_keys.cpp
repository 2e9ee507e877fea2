/*
 * Lists an object's own property keys, and the enumerable string and index keys among them. A
 * listing is dispatched on the object's tag: most kinds read the shape of an ordinary record, some
 * use their own list, and a proxy runs its trap and checks the result against its target. Shape
 * keys come out as ascending array indices, then other names in insertion order, then symbols.
 * Plain vectors are used while no user code can run; before it can, the object and the key lists
 * are rooted and then read again by position after each call.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/module.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/primitive_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr std::int64_t kLargestArrayIndex = 0xFFFFFFFEll;

// The upper bound is 2^32 - 2, so 4294967294 is sorted as an index, while the integer key
// 4294967295 and negative integers keep their insertion order among the strings.
bool is_array_index_key(PropertyKey k) {
  return k.is_integer() && k.integer_value() >= 0 && k.integer_value() <= kLargestArrayIndex;
}
bool is_symbol_key(PropertyKey k) { return k.tag_byte() == static_cast<std::uint8_t>(Tag::Symbol); }

// Ascending; short lists by insertion (the usual case), longer ones sorted.
void sort_indices(std::span<std::uint32_t> indices) {
  if (indices.size() <= 20) {
    for (std::size_t i = 1; i < indices.size(); ++i) {
      std::uint32_t x = indices[i];
      std::size_t j = i;
      for (; j > 0 && indices[j - 1] > x; --j) indices[j] = indices[j - 1];
      indices[j] = x;
    }
  } else {
    std::sort(indices.begin(), indices.end());
  }
}

// The array indices met during one walk: on the stack for the usual few,
// on the native heap beyond.
class IndexScratch {
 public:
  void add(std::uint32_t i) {
    if (count_ < local_.size()) {
      local_[count_] = i;
    } else {
      // Runs once, on the 33rd index: the 32 local ones are copied over first, so that from then
      // on `spilled_` alone holds the full list.
      if (count_ == local_.size()) spilled_.assign(local_.begin(), local_.end());
      spilled_.push_back(i);
    }
    ++count_;
  }
  // The span points into this object, so it is valid only while the scratch lives and until the
  // next `add`. Only the first `count_` local slots have been written.
  std::span<std::uint32_t> items() {
    if (count_ <= local_.size()) return std::span<std::uint32_t>(local_.data(), count_);
    return spilled_;
  }

 private:
  std::array<std::uint32_t, 32> local_;
  std::vector<std::uint32_t> spilled_;
  std::size_t count_ = 0;
};

// Appends `keys` in the standard order to `out`; `keep` filters each slot.
// The list grows once, before the walk; the indices are sorted on the side
// and moved in front of this walk's strings.
template <class Keep>
void append_in_key_order(KeyVector& out, std::span<const PropertyKey> keys, bool with_symbols, Keep&& keep) {
  IndexScratch indices;
  // Keys already in `out` stay in front and are not reordered. For the keys b, 2, sym, a, 1 the
  // walk first gives [b, a], then opens two slots for [1, 2, b, a], and last appends sym.
  std::size_t first_string = out.size();
  std::size_t symbols = 0;
  // Strings, indices and symbols of one walk can't outnumber `keys`, so this one reservation
  // covers the unchecked pushes and the resize below.
  out.reserve_for(out.size() + keys.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    PropertyKey k = keys[i];
    // `keep` is asked here and once more for symbols in the last pass, so it must give the same
    // answer for a slot both times.
    if (k.is_private_name() || !keep(i)) continue;
    if (is_symbol_key(k)) {
      ++symbols;
    } else if (is_array_index_key(k)) {
      indices.add(static_cast<std::uint32_t>(k.integer_value()));
    } else {
      out.push_back_reserved(k);
    }
  }
  std::span<std::uint32_t> sorted = indices.items();
  if (!sorted.empty()) {
    sort_indices(sorted);
    // Make room in front of the strings of this walk.
    std::size_t strings = out.size() - first_string;
    out.resize(out.size() + sorted.size(), PropertyKey());
    // Source and target overlap when there are more strings than indices, so the move has to run
    // from the back: with 3 strings and 1 index each string shifts by one slot.
    std::move_backward(out.begin() + static_cast<std::ptrdiff_t>(first_string),
                       out.begin() + static_cast<std::ptrdiff_t>(first_string + strings), out.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) out[first_string + i] = PropertyKey::integer(sorted[i]);
  }
  // Symbols need a second pass because they follow all strings and indices; the count avoids that
  // pass when the first one met none.
  if (with_symbols && symbols != 0) {
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
      if (is_symbol_key(keys[i]) && keep(i)) out.push_back_reserved(keys[i]);
    }
  }
}

// The keys of an ordinary record alone (its values and descriptors are not
// needed for the list).
void append_ordinary(Agent& agent, KeyVector& out, BaseIndex<ObjectRecord> record) {
  Heap& heap = agent.heap;
  const ObjectShape& shape = heap_shape(heap, heap.get(record).shape);
  if (shape.key_count == 0) return;
  std::span<const PropertyKey> keys =
      property_key_array_get(heap.elements, shape.keys.cls, shape.keys.index, shape.key_count);
  append_in_key_order(out, keys, true, [](std::uint32_t) { return true; });
}

void append_backing(Agent& agent, KeyVector& out, Object o) {
  if (auto b = object_get_backing_object(agent, o)) append_ordinary(agent, out, *b);
}

void append_text(Agent& agent, KeyVector& out, std::string_view text) {
  out.push_back(property_key_from_text(agent.heap, text));
}

// Tests a numeric range, so it holds only while the function tags lie next to each other between
// these two. A tag placed inside the range is treated as a function by the listing below.
constexpr bool is_function_kind(Tag t) {
  return static_cast<std::uint8_t>(t) >= static_cast<std::uint8_t>(Tag::BoundFunction) &&
         static_cast<std::uint8_t>(t) <= static_cast<std::uint8_t>(Tag::BuiltinPromiseFinallyFunction);
}

// The keys of every kind but Proxy; none for a proxy.
std::optional<KeyVector> kind_own_property_keys(Agent& agent, Object o) {
  return dispatch_object_kind(o.tag(), [&](auto k) -> std::optional<KeyVector> {
    using K = decltype(k);
    constexpr Tag T = K::kTag;
    KeyVector out;
    if constexpr (T == Tag::Proxy) {
      return std::nullopt;
    } else if constexpr (K::kMode == BackingMode::NotImplemented) {
      // The revoker and embedder objects carry no own keys here.
      return out;
    } else if constexpr (is_typed_array_tag(T)) {
      // Answered before the dispatch: their lists may throw.
      fatal_unreachable();
    } else if constexpr (T == Tag::Module) {
      return module_namespace_own_keys(agent, o);
    } else if constexpr (K::kMode == BackingMode::Self) {
      append_ordinary(agent, out, BaseIndex<ObjectRecord>::from_raw(o.handle()));
      return out;
    } else if constexpr (is_function_kind(T)) {
      // Without a backing object the function still reports its two default names, and listing
      // them doesn't create the backing. Once there is one, its keys alone are the answer, so a
      // deleted `name` doesn't come back.
      if (!kind_backing<K>(agent, o).is_none()) {
        append_backing(agent, out, o);
        return out;
      }
      out.reserve_exact(2);
      append_text(agent, out, "length");
      append_text(agent, out, "name");
      return out;
    } else if constexpr (T == Tag::Array) {
      return array_own_property_keys(agent, o);
    } else if constexpr (T == Tag::PrimitiveObject) {
      return primitive_object_own_property_keys(agent, o);
    } else if constexpr (T == Tag::Error) {
      return error_own_property_keys(agent, o);
    } else if constexpr (T == Tag::RegExp) {
      // Same rule as for functions: the default name is reported only while there is no backing
      // object, and afterwards the backing decides.
      if (kind_record<K>(agent.heap, o).backing.is_none()) {
        append_text(agent, out, "lastIndex");
      } else {
        append_backing(agent, out, o);
      }
      return out;
    } else {
      append_backing(agent, out, o);
      return out;
    }
  });
}

Thrown key_error(Agent& agent, std::string_view before, PropertyKey key, std::string_view after) {
  std::string text(before);
  text += property_key_display(agent.heap, key);
  text += after;
  return Thrown{error_from_owned_message(agent, ErrorKind::TypeError, std::move(text))};
}

// The length is whatever the array-like reports, so only this many slots are reserved up front; a
// longer list grows as elements really arrive.
constexpr std::uint64_t kListPresize = 1024;
constexpr std::uint64_t kLargestIntegerKey = (1ull << 53) - 1;

// CreateListFromArrayLike with the element types String and Symbol, into a
// new rooted key vector; answers its position.
Completion<std::uint32_t> key_list_from_array_like(Agent& agent, ScopedIndex array_like) {
  QW_TRY(length, length_of_array_like(agent, scoped_object_get(agent, array_like)));
  KeyVector presized;
  presized.reserve_exact(std::min(length, kListPresize));
  // Rooted before the loop because reading an element can run a getter, which may collect while
  // earlier keys are held only in this list. For the same reason the array-like is read from its
  // root on every turn.
  std::uint32_t list = scoped_root_property_key(agent, std::move(presized));
  for (std::uint64_t i = 0; i < length; ++i) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // True at i = 4095, 8191 and so on, so the allocation check runs once per 4096 elements, with
    // the size of the keys up to and including this one.
    if ((i & 0xFFF) == 0xFFF) {
      if (auto e = agent_check_allocation(agent, (i + 1) * sizeof(PropertyKey))) return Thrown{*e};
    }
    if (i > kLargestIntegerKey) engine_fatal("array-like index beyond the largest integer key");
    QW_TRY(element, get_try_first(agent, scoped_object_get(agent, array_like),
                                    PropertyKey::integer(static_cast<std::int64_t>(i))));
    if (!element.is_string() && element.tag() != Tag::Symbol) {
      return thrown_type_error(agent, "proxy [[OwnPropertyKeys]] must return an array with only string and symbol elements");
    }
    scoped_key_vec_push(agent, list, value_to_property_key(agent.heap, element));
  }
  return list;
}

}  // namespace

KeyVector ordinary_own_property_keys(Agent& agent, BaseIndex<ObjectRecord> record) {
  KeyVector out;
  append_ordinary(agent, out, record);
  return out;
}

// Answers without running user code. A proxy gives no list and so becomes "cannot answer", which
// tells the caller to use the full listing.
TryResult<KeyVector> object_try_own_property_keys(Agent& agent, Object o) {
  if (is_typed_array_tag(o.tag())) return typed_array_own_property_keys(agent, o);
  std::optional<KeyVector> keys = kind_own_property_keys(agent, o);
  if (!keys) return TryResult<KeyVector>::cannot_answer();
  // Integer division: 7 keys charge 1 step, and 3 or fewer charge none.
  if (auto e = agent_charge_bulk(agent, keys->size() / 4)) return TryResult<KeyVector>::thrown(*e);
  return TryResult<KeyVector>::answer(std::move(*keys));
}

// The listing of an object's keys, charged a step per four keys (the
// copy or the walk over its shape, index keys and string indices).
Completion<KeyVector> object_internal_own_property_keys(Agent& agent, Object o) {
  if (o.tag() == Tag::Proxy) return proxy_own_property_keys(agent, o);
  KeyVector keys;
  // Typed arrays must be taken out before the dispatch, which treats them as unreachable; their
  // error is passed on as a throw.
  if (is_typed_array_tag(o.tag())) {
    TryResult<KeyVector> r = typed_array_own_property_keys(agent, o);
    if (r.kind() == TryResult<KeyVector>::Kind::Thrown) return Thrown{r.error()};
    keys = r.take_value();
  } else {
    std::optional<KeyVector> listed = kind_own_property_keys(agent, o);
    // Only a proxy yields no list, and proxies have already returned above.
    if (!listed) fatal_unreachable();
    keys = std::move(*listed);
  }
  if (auto e = agent_charge_bulk(agent, keys.size() / 4)) return Thrown{*e};
  return keys;
}

Completion<KeyVector> proxy_own_property_keys(Agent& agent, Object proxy) {
  RootScope scope(agent);
  QW_TRY(f, proxy_trap_frame(agent, proxy, property_key_from_text(agent.heap, "ownKeys")));
  // Fetched from the root at each use, since the trap call and the lookups on the target can run
  // user code and collect.
  auto target = [&] { return scoped_object_get(agent, f.target); };
  // Without a trap the target's own listing is the answer; if the target is itself a proxy, this
  // recurses into its trap.
  if (!f.trap) return object_internal_own_property_keys(agent, target());
  Value args[1] = {target().value()};
  QW_TRY(result, call_function_checked(agent, *f.trap, scoped_object_get(agent, f.handler).value(), args));
  if (!result.is_object()) return thrown_type_error(agent, "Not an object");
  ScopedIndex array_like = scoped_root_object(agent, Object::make(result.tag(), result.handle()));
  QW_TRY(list, key_list_from_array_like(agent, array_like));

  // Duplicates: the rooted set keeps its keys valid across the charges.
  std::uint32_t length = scoped_key_vec_len(agent, list);
  PropertyKeySet fresh;
  fresh.reserve(length);
  std::uint32_t seen = scoped_collection_push_key_set(agent, std::move(fresh));
  for (std::uint32_t i = 0; i < length; ++i) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    PropertyKey k = scoped_key_vec_get(agent, list, i);
    if (scoped_key_set_contains(agent, seen, k)) {
      return key_error(agent, "proxy [[OwnPropertyKeys]] can't report property '", k, "' more than once");
    }
    scoped_key_set_insert(agent, seen, k);
  }

  // Extensibility is asked before the target's keys, and both before any descriptor. The order
  // follows the ECMAScript steps and can be observed when the target is a proxy with traps.
  QW_TRY(extensible, object_internal_is_extensible(agent, target()));
  QW_TRY(target_keys_owned, object_internal_own_property_keys(agent, target()));
  std::uint32_t target_keys = scoped_root_property_key(agent, std::move(target_keys_owned));
  std::uint32_t configurable = scoped_root_property_key(agent, KeyVector());
  std::uint32_t non_configurable = scoped_root_property_key(agent, KeyVector());
  std::uint32_t target_count = scoped_key_vec_len(agent, target_keys);
  for (std::uint32_t i = 0; i < target_count; ++i) {
    QW_TRY(d, object_internal_get_own_property(agent, target(), scoped_key_vec_get(agent, target_keys, i)));
    // A key whose descriptor is gone by now counts as configurable, so leaving it out is an error
    // only for a non-extensible target.
    bool fixed = d && !d->is_configurable();
    // The key is read again by position because the descriptor lookup may have run user code and
    // the collector may have rewritten the key.
    scoped_key_vec_push(agent, fixed ? non_configurable : configurable, scoped_key_vec_get(agent, target_keys, i));
  }

  KeyVector trap_keys = scoped_key_vec_collect(agent, scoped_key_vec_iter(agent, list));
  // An extensible target with no non-configurable key puts no further demand on the trap's list,
  // so the set below is not needed.
  if (extensible && scoped_key_vec_is_empty(agent, non_configurable)) return trap_keys;
  // No user code runs from here on: plain sets and owned vectors serve.
  KeyVector fixed_keys = scoped_key_vec_take(agent, non_configurable);
  KeyVector open_keys = scoped_key_vec_take(agent, configurable);
  // Starts with every reported key, and each target key is crossed off. If the trap gives a, b, c
  // and a non-extensible target has a and b, then c is left over and the call throws; with b
  // missing from the trap's list it throws earlier, in one of the loops.
  PlainKeySet unchecked(std::span<const PropertyKey>(trap_keys.data(), trap_keys.size()));
  for (PropertyKey k : fixed_keys) {
    if (!unchecked.remove(k)) return key_error(agent, "proxy can't skip a non-configurable property '", k, "'");
  }
  // An extensible target only requires its non-configurable keys to be reported: configurable ones
  // may be left out and extra ones added.
  if (extensible) return trap_keys;
  for (PropertyKey k : open_keys) {
    if (!unchecked.remove(k)) {
      return key_error(agent, "proxy can't report an existing own property '", k,
                       "' as non-existent on a non-extensible object");
    }
  }
  if (!unchecked.empty()) return thrown_type_error(agent, "trap returned extra keys but proxy target is non-extensible");
  return trap_keys;
}

// Symbols are left out and the order of the listing is kept. Ordinary objects are answered
// straight from their shape; other kinds first try lookups that run no user code, and switch to
// rooted lists at the first key that can't be answered that way.
Completion<KeyVector> enumerable_own_properties(Agent& agent, Object o) {
  Heap& heap = agent.heap;
  if (o.tag() == Tag::Object) {
    BaseIndex<ObjectRecord> record = BaseIndex<ObjectRecord>::from_raw(o.handle());
    // A tree shape of names alone without a descriptor set: its key list
    // is the answer as it stands.
    if (const std::optional<std::span<const PropertyKey>> keys = shape_plain_name_keys(heap, heap.get(record))) {
      KeyVector out;
      out.reserve_for(keys->size());
      for (PropertyKey k : *keys) out.push_back_in_room(k);
      return out;
    }
    PropertyStorageRef ref = shape_keys(heap, record);
    if (ref.keys.size() != ref.values.size()) engine_fatal("Mismatched PropertyStorageRef keys and values lengths");
    KeyVector out;
    append_in_key_order(out, ref.keys, false, [&](std::uint32_t i) {
      // Descriptors are looked up by slot number, and a slot without an entry counts as
      // enumerable; without a descriptor set every slot does.
      if (!ref.descriptors) return true;
      std::optional<ElementDescriptor> d = ref.descriptors->find(i);
      return !d || descriptor_is_enumerable(d->kind);
    });
    return out;
  }

  RootScope scope(agent);
  std::optional<ScopedIndex> rooted;
  // Uses the root as soon as there is one. Until then nothing has run that could collect, so the
  // plain handle is good.
  auto object = [&] { return rooted ? scoped_object_get(agent, *rooted) : o; };
  KeyVector keys;
  TryResult<KeyVector> fast = object_try_own_property_keys(agent, o);
  if (fast.kind() == TryResult<KeyVector>::Kind::Answer) {
    keys = fast.take_value();
  } else {
    // The full listing may run user code, so the object is rooted before the call.
    rooted = scoped_root_object(agent, o);
    QW_TRY(full, object_internal_own_property_keys(agent, o));
    keys = std::move(full);
  }
  KeyVector accepted;
  std::size_t i = 0;
  for (; i < keys.size(); ++i) {
    PropertyKey k = keys[i];
    if (is_symbol_key(k)) continue;
    auto d = object_try_get_own_property(agent, object(), k);
    // Leaves `i` on the unanswered key, so the rooted loop below asks for it again and no key is
    // skipped or accepted twice.
    if (d.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::CannotAnswer) break;
    // A namespace's binding in its dead zone.
    if (d.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::Thrown) return Thrown{d.error()};
    if (d.value() && d.value()->is_enumerable()) accepted.push_back(k);
  }
  if (i == keys.size()) return accepted;

  // The rest may run user code: root the object and both lists.
  if (!rooted) rooted = scoped_root_object(agent, o);
  // Holds the unanswered key and all after it: with 5 keys and a stop at i = 2, the keys 2, 3 and
  // 4 are copied, while `accepted` keeps what passed before.
  KeyVector remaining;
  remaining.reserve_exact(keys.size() - i);
  for (std::size_t j = i; j < keys.size(); ++j) remaining.push_back(keys[j]);
  // Drops the unrooted copy; from here on keys are read only through their rooted positions.
  keys = KeyVector();
  std::uint32_t todo = scoped_root_property_key(agent, std::move(remaining));
  std::uint32_t result = scoped_root_property_key(agent, std::move(accepted));
  std::uint32_t count = scoped_key_vec_len(agent, todo);
  for (std::uint32_t j = 0; j < count; ++j) {
    PropertyKey k = scoped_key_vec_get(agent, todo, j);
    if (is_symbol_key(k)) continue;
    QW_TRY(d, object_internal_get_own_property(agent, object(), k));
    // `k` may be out of date after the lookup, so the key that is pushed is read from the rooted
    // list again. Pushing behind the already accepted keys keeps the listing's order.
    if (d && d->is_enumerable()) scoped_key_vec_push(agent, result, scoped_key_vec_get(agent, todo, j));
  }
  return scoped_key_vec_collect(agent, scoped_key_vec_iter(agent, result));
}

}  // namespace kelvo
