#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/sorting.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

constexpr std::size_t kInsertionRun = 16;

// Sorts the positions stably; `before(a, b)` answers whether position b
// must come before position a (b strictly smaller), and may fail.
template <class Before>
Completion<void> merge_sort(MeterVec<std::uint32_t>& order, MeterVec<std::uint32_t>& scratch, Before before) {
  std::size_t n = order.size();
  for (std::size_t run = 0; run < n; run += kInsertionRun) {
    std::size_t end = std::min(n, run + kInsertionRun);
    for (std::size_t i = run + 1; i < end; ++i) {
      std::uint32_t moving = order[i];
      std::size_t j = i;
      while (j > run) {
        QW_TRY(smaller, before(order[j - 1], moving));
        if (!smaller) break;
        order[j] = order[j - 1];
        --j;
      }
      order[j] = moving;
    }
  }
  MeterVec<std::uint32_t>* from = &order;
  MeterVec<std::uint32_t>* to = &scratch;
  for (std::size_t width = kInsertionRun; width < n; width *= 2) {
    for (std::size_t left = 0; left < n; left += 2 * width) {
      std::size_t mid = std::min(n, left + width), right = std::min(n, left + 2 * width);
      std::size_t i = left, j = mid, out = left;
      while (i < mid && j < right) {
        QW_TRY(smaller, before((*from)[i], (*from)[j]));
        (*to)[out++] = smaller ? (*from)[j++] : (*from)[i++];
      }
      while (i < mid) (*to)[out++] = (*from)[i++];
      while (j < right) (*to)[out++] = (*from)[j++];
    }
    std::swap(from, to);
  }
  if (from != &order) {
    for (std::size_t i = 0; i < n; ++i) order[i] = (*from)[i];
  }
  return {};
}

Value list_at(Agent& agent, std::uint32_t list, std::uint32_t i) {
  return agent.scoped_collections.value_vector_at(list)[i];
}

}  // namespace

Completion<double> sort_compare(Agent& agent, PreparedCall& comparator, Value x, Value y) {
  if (x.is_undefined()) return y.is_undefined() ? 0.0 : 1.0;
  if (y.is_undefined()) return -1.0;
  Value arguments[2] = {x, y};
  QW_TRY(result, call_prepared_callback(agent, comparator, Value::undefined(), arguments));
  QW_TRY(number, to_number(agent, result));
  double v = number_to_f64(agent.heap, number);
  return std::isnan(v) ? 0.0 : v;
}

Completion<std::uint32_t> sort_indexed_properties(Agent& agent, ScopedIndex object, std::uint64_t length,
                                                  SortHoles holes, RootWord comparefn) {
  std::uint32_t items = scoped_collection_push(agent, MeterVec<Value>());
  MeterVec<std::uint32_t> order;
  std::uint32_t undefined_count = 0;
  for (std::uint64_t k = 0; k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    Value v;
    if (holes == SortHoles::Skip) {
      QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, object), k));
      if (!present) continue;
      v = *present;
    } else {
      QW_TRY(element, rooted_get_index(agent, object, k));
      v = element;
    }
    if (v.is_undefined()) {
      ++undefined_count;
      continue;
    }
    order.push_back(value_vec_len(agent, items));
    value_vec_push(agent, items, v);
  }
  MeterVec<std::uint32_t> scratch;
  scratch.resize(order.size(), 0);
  Value function = scoped_value_get(agent, comparefn);
  if (order.size() < 2) {
    // Nothing is compared, so nothing is converted or called.
  } else if (function.is_undefined()) {
    // The default order: every value's string first (user code may run),
    // then a sort that runs none, so the strings stay where they are.
    std::uint32_t keys = scoped_collection_push(agent, MeterVec<Value>());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      QW_TRY(key, to_string(agent, list_at(agent, items, i)));
      value_vec_push(agent, keys, key);
    }
    MeterVec<Value>& key_list = agent.scoped_collections.value_vector_at(keys);
    Heap& heap = agent.heap;
    QW_TRY_VOID(merge_sort(order, scratch, [&](std::uint32_t a, std::uint32_t b) -> Completion<bool> {
      return wtf8_compare_utf16(string_bytes(heap, key_list[b]), string_bytes(heap, key_list[a])) < 0;
    }));
  } else {
    std::optional<FunctionValue> f = value_to_function(function);
    if (!f) fatal_unreachable("sort without a callable comparator");
    ScopedIndex callee = scoped_value_set_object(agent, comparefn, Object::make(f->tag(), f->handle()));
    PreparedCall call = prepare_callback_call(agent, callee);
    QW_TRY_VOID(merge_sort(order, scratch, [&](std::uint32_t a, std::uint32_t b) -> Completion<bool> {
      QW_TRY(v, sort_compare(agent, call, list_at(agent, items, b), list_at(agent, items, a)));
      return v < 0;
    }));
  }
  MeterVec<Value> sorted;
  sorted.reserve_exact(order.size() + undefined_count);
  MeterVec<Value>& values = agent.scoped_collections.value_vector_at(items);
  for (std::uint32_t p : order) sorted.push_back_reserved(values[p]);
  for (std::uint32_t i = 0; i < undefined_count; ++i) sorted.push_back_reserved(Value::undefined());
  values = std::move(sorted);
  return items;
}

}  // namespace kelvo
