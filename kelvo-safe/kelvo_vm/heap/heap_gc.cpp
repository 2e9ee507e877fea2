#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_size.h"
#include "kelvo-safe/kelvo_vm/heap/rekey_handle_table.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

// --- Visitors ------------------------------------------------------------------

GcRun::GcRun(Agent& a)
    : agent(a), heap(a.heap), bitmap(heap_slot_counts(a.heap), a.heap.handle_base), queues(heap_slot_counts(a.heap)) {}

void MarkVisitor::push_value(Tag tag, std::uint32_t handle) {
  const TagInfo& info = tag_info(tag);
  switch (info.form) {
    case TagForm::Heap:
      push(info.kind, handle);
      return;
    case TagForm::Inline:
      return;
    case TagForm::TagOnly:
      fatal_not_implemented();
    case TagForm::Absent:
      if (tag == Tag::Empty) return;
      __builtin_trap();
  }
}

void MarkVisitor::object_values(ObjectRecord& r) {
  Heap& heap = run_.heap;
  std::uint32_t slot = heap.slot_of(HeapKind::ObjectShapes, r.shape.index());
  if (slot >= heap.object_shapes.size()) heap.fatal_handle(HeapKind::ObjectShapes, r.shape.index());
  ElementArrayClass cls = heap.object_shapes[slot].values_class;
  if (static_cast<std::uint8_t>(cls) >= 2) push(element_class_kind(cls, false), r.values);
}

namespace {

// Pushes `count` handles from `base` (a 0 base names no run yet).
void push_run(MarkVisitor& v, HeapKind k, std::uint32_t base, std::uint32_t count) {
  if (base == 0) return;
  if (std::uint64_t(base) + count - 1 >= 0xFFFFFFFFull) engine_fatal("assertion failed: index != u32::MAX");
  for (std::uint32_t i = 0; i < count; ++i) v.push(k, base + i);
}

}  // namespace

void MarkVisitor::intrinsics(RealmIntrinsics& i) {
  // The whole reserved block: every intrinsic is reached as a base plus a
  // fixed offset, so all of them must survive and keep their order.
  const RealmIntrinsicCounts& n = kRealmIntrinsicCounts;
  push_run(*this, HeapKind::OrdinaryObjects, i.objects_base.raw(), n.objects);
  push_run(*this, HeapKind::BuiltinFunctions, i.builtin_functions_base.raw(), n.builtin_functions);
  push_run(*this, HeapKind::PrimitiveObjects, i.primitive_objects_base.raw(), n.primitive_objects);
  push_run(*this, HeapKind::Arrays, i.array.raw(), n.arrays);
  if (!i.shapes_base.is_none()) {
    std::uint32_t s = i.shapes_base.index();
    if (std::uint64_t(s) + n.shapes - 1 > ShapeWord::kIndexMask) engine_fatal("ObjectShape index is a non-zero u31");
    for (std::uint32_t k : {0u, 2u, 3u, 1u}) push(HeapKind::ObjectShapes, s + k);
  }
}

void MarkVisitor::root_entry(RootEntry& e) {
  if (e.is_empty()) return;
  if (e.kind < 128) {
    Tag t = static_cast<Tag>(e.kind);
    if (tag_info(t).form == TagForm::TagOnly) fatal_not_implemented();
    if (tag_info(t).form != TagForm::Heap) fatal_assertion("root entry of an inline value");
    push(tag_info(t).kind, e.handle);
    return;
  }
  HeapKind k = root_entry_heap_kind(e.kind);
  if (k == HeapKind::None) fatal_unreachable();
  push(k, e.kind == kRootSourceTextModule ? e.handle + 1 : e.handle);
}

void RetargetVisitor::object_values(ObjectRecord& r) {
  Heap& heap = run_.heap;
  std::uint32_t slot = heap.slot_of(HeapKind::ObjectShapes, r.shape.index());
  if (slot >= heap.object_shapes.size()) heap.fatal_handle(HeapKind::ObjectShapes, r.shape.index());
  ElementArrayClass cls = heap.object_shapes[slot].values_class;
  if (static_cast<std::uint8_t>(cls) >= 2) r.values = shift(element_class_kind(cls, false), r.values);
}

void RetargetVisitor::intrinsics(RealmIntrinsics& i) {
  base(i.objects_base, HeapKind::OrdinaryObjects);
  shape(i.shapes_base);
  base(i.primitive_objects_base, HeapKind::PrimitiveObjects);
  base(i.array, HeapKind::Arrays);
  base(i.builtin_functions_base, HeapKind::BuiltinFunctions);
}

void RetargetVisitor::root_entry(RootEntry& e) {
  if (e.is_empty()) return;
  HeapKind k = root_entry_heap_kind(e.kind);
  if (k == HeapKind::None) return;
  if (e.kind == kRootSourceTextModule) {
    e.handle = shift(k, e.handle + 1) - 1;
  } else {
    e.handle = shift(k, e.handle);
  }
}

void MarkVisitor::weak_entries(WeakEntryTable& t, KeyedHasher&) {
  t.for_each_live_mut([&](WeakEntry& e) {
    const TagInfo& info = tag_info(e.key.tag());
    if (info.form != TagForm::Heap) fatal_assertion("weak key without a record");
    if (run_.bitmap.is_marked(info.kind, e.key.handle())) {
      value(e.value);
    } else {
      run_.queues.ephemerons.park(info.kind, e.key.handle(), e.value);
    }
  });
}

WeakKey RetargetVisitor::shift_weak_key(WeakKey k) const {
  if (k.is_empty()) return k;
  HeapKind kind = heap_kind_of(k.tag());
  if (kind == HeapKind::None) fatal_assertion("weak key without a record");
  std::uint32_t to = shift_weak(kind, k.handle());
  return to == 0 ? WeakKey::empty() : k.with_handle(to);
}

void RetargetVisitor::weak_entries(WeakEntryTable& t, KeyedHasher& hasher) {
  if (t.count() == 0 && t.group_count() == 0) return;
  MeterVec<WeakEntry> moved;
  for (std::uint32_t pos = 0; pos < t.group_count() * 8; ++pos) {
    WeakEntry& e = t.slot_at(pos);
    if (WeakEntryTraits::is_vacant(e)) continue;
    WeakKey to = shift_weak_key(e.key);
    if (to.is_empty()) {
      t.erase(pos);
      continue;
    }
    value(e.value);
    if (to == e.key) continue;
    moved.push_back(WeakEntry{to, e.value});
    t.erase(pos);
  }
  auto hash_of = [&hasher](const WeakEntry& e) { return weak_key_hash(hasher, e.key); };
  for (const WeakEntry& e : moved) t.insert_growing(hash_of(e), e, hash_of);
  // Spare room back: a table above 4n + 16 is re-sized for 2n entries.
  std::uint64_t n = t.count();
  if (std::uint64_t(t.count()) + t.growth_left() <= 4 * n + 16) return;
  if (n == 0) {
    t = WeakEntryTable();
    return;
  }
  std::uint64_t groups = engine_table_new_group_count(0, 0, 2 * n);
  if (groups >= t.group_count()) return;
  MeterVec<WeakEntry> kept;
  kept.reserve_exact(n);
  t.for_each_live([&](const WeakEntry& e) { kept.push_back_reserved(e); });
  t.with_capacity(groups);
  for (const WeakEntry& e : kept) t.insert_new(hash_of(e), e);
}

void RetargetVisitor::weak_members(WeakKeySet& t, KeyedHasher& hasher) {
  if (t.group_count() == 0) return;
  MeterVec<WeakKey> kept;
  kept.reserve_exact(t.count());
  t.for_each_live([&](WeakKey k) {
    WeakKey to = shift_weak_key(k);
    if (!to.is_empty()) kept.push_back_reserved(to);
  });
  t = WeakKeySet();
  if (kept.empty()) return;
  weak_table_seed(hasher);
  for (WeakKey k : kept) weak_members_add(t, hasher, k);
}

void RetargetVisitor::registry_cells(FinalizationRegistryCells& c, MeterVec<Value>& pending) {
  if (c.cells.count() == 0) {
    if (c.tokens.count() != 0) c.tokens = WeakEntryTable();
    return;
  }
  WeakEntryTable cells;
  c.cells.for_each_live_mut([&](WeakEntry& e) {
    value(e.value);
    WeakKey target = shift_weak_key(e.key);
    if (target.is_empty()) {
      pending.push_back(e.value);
    } else {
      weak_entries_set(cells, c.cells_hasher, target, e.value);
    }
  });
  c.cells = std::move(cells);
  if (c.cells.count() == 0 || c.tokens.count() == 0) {
    c.tokens = WeakEntryTable();
    return;
  }
  WeakEntryTable tokens;
  c.tokens.for_each_live([&](const WeakEntry& e) {
    WeakKey token = shift_weak_key(e.key);
    WeakKey target = shift_weak_key(WeakKey::of(e.value));
    if (!token.is_empty() && !target.is_empty()) weak_entries_set(tokens, c.tokens_hasher, token, target.value());
  });
  c.tokens = std::move(tokens);
}

KELVO_POPCNT void RetargetVisitor::wide_value_block(Value* first, std::uint64_t n) {
  const ShiftTable& numbers = shifts_.of(HeapKind::HeapNumbers);
  const bool plain = numbers.moves_without_bases();
  for_each_word_of_block(first, n, [&](Value& v) {
    if (v.tag() == Tag::Number && plain) {
      if constexpr (kGcCheckedBuild) {
        if (!numbers.is_live(v.handle())) fatal_dead_strong(HeapKind::HeapNumbers, v.handle());
      }
      v = rehandle(v, numbers.shift_index_inline(v.handle() - 1u) + 1u);
      return;
    }
    value(v);
  });
}

void RetargetVisitor::fatal_dead_strong(HeapKind k, std::uint32_t handle) const {
  engine_fatal(std::string("strong handle to a dead record: ") + kHeapKindName[static_cast<std::size_t>(k)] + "(" +
               std::to_string(shifts_.of(k).old_slot(handle)) + ")");
}

namespace {

// --- Roots ---------------------------------------------------------------------

template <class V>
void visit_root_realm_list(GcRun& run, V& v) {
  for (std::uint32_t& r : run.realms) {
    if (r == 0) continue;
    BaseIndex<RealmRecord> h = BaseIndex<RealmRecord>::from_raw(r);
    v.realm(h);
    r = h.raw();
  }
}
template <class V>
void visit_root_execution_contexts(GcRun& run, V& v) {
  for (ExecutionContext& c : run.agent.execution_contexts) visit_handles(c, v);
}
template <class V>
void visit_root_scoped_roots(GcRun& run, V& v) {
  ScopedRoots& roots = run.agent.scoped_roots;
  typename V::Borrow borrow(roots.flag);
  for (std::size_t i = 0; i < roots.height(); ++i) v.root_entry(roots.at_mut(i));
}
template <class V>
void visit_root_scoped_collections(GcRun& run, V& v) {
  ScopedCollections& colls = run.agent.scoped_collections;
  typename V::Borrow borrow(colls.flag);
  for (std::size_t i = 0; i < colls.height(); ++i) {
    ScopedCollection& c = colls.at_mut(i);
    if (auto* args = std::get_if<ScopedArgumentsList>(&c)) {
      for (std::size_t k = args->cursor; k < args->values.size(); ++k) v.value(args->values[k]);
    } else if (auto* values = std::get_if<MeterVec<Value>>(&c)) {
      for (Value& x : *values) v.value(x);
    } else if (auto* keys = std::get_if<MeterVec<PropertyKey>>(&c)) {
      for (PropertyKey& k : *keys) v.key(k);
    } else if (auto* set = std::get_if<PropertyKeySet>(&c)) {
      set->for_each_key_mut([&](PropertyKey& k) { v.key(k); });
    } else if (auto* groups = std::get_if<std::unique_ptr<KeyedGroups>>(&c)) {
      if (!*groups) continue;
      KeyedGroups& g = **groups;
      for (Value& x : g.keys) {
        Value before = x;
        v.value(x);
        // Symbols hash by id under both grouping hashes; a moved object key
        // leaves the table to be rebuilt before the next lookup (records
        // cannot be read for hashing while the sweep runs).
        if (x != before && x.is_object()) g.needs_rehash = 1;
      }
      for (MeterVec<Value>& g : (*groups)->groups) {
        for (Value& x : g) v.value(x);
      }
    }
  }
}
// The interpreter states parked on the agent's stack (the running one is
// parked there before a collection): their value, reference, iterator and
// handler stacks, result registers and pending references. The symbol
// registry belongs to the Symbol builtins, which do not exist yet.
template <class V>
void visit_root_suspended_interpreters(GcRun& run, V& v) {
  for (Vm* vm : run.agent.vm_stack) visit_handles(*vm, v);
}
// The active inline frames (the first `frames_in_use`; the records above
// are idle and overwritten when taken): the function environment a derived
// constructor's frame reads its this from, the generator a resumed
// generator's frame belongs to (its run, with the emptied saved state, is
// the generator's), and the caller's and the callee's executable handles.
// Each of the first two is visited only in the frames whose return kind
// reads it: the plain entry leaves whatever an earlier call wrote there.
template <class V>
void visit_root_call_frames(GcRun& run, V& v) {
  VmPools& pools = run.agent.pools;
  for (std::size_t i = 0; i < pools.frames_in_use; ++i) {
    InlineCallFrame& f = pools.frames[i];
    const bool derived = f.return_kind == InlineCallFrame::DerivedConstruct ||
                         f.return_kind == InlineCallFrame::SuperDerived;
    if (derived && f.function_environment != 0) {
      EnvironmentHandle env{2, f.function_environment};
      v.environment(env);
      f.function_environment = env.handle;
    }
    if (f.return_kind == InlineCallFrame::Generator && f.generator != 0) {
      Value g = Value::heap(Tag::Generator, f.generator);
      v.value(g);
      f.generator = g.handle();
    }
    if (f.caller_executable != 0) v.executable(f.caller_executable);
    if (f.callee_executable != 0) v.executable(f.callee_executable);
  }
}
template <class V>
void visit_root_symbol_registry(GcRun& run, V& v) {
  for (GlobalSymbolEntry& e : run.agent.global_symbol_registry) {
    v.value(e.key);
    v.value(e.symbol);
  }
}
// The sweep holds the globals exclusively for its whole run; marking
// borrows them shared here.
template <class V>
void visit_root_globals(GcRun& run, V& v) {
  typename V::GlobalsBorrow borrow(run.heap.globals.slots_flag);
  for (RootEntry& e : run.heap.globals.slots) v.root_entry(e);
}

// Every row of the root list, in its order.
template <class V>
void visit_agent_roots(GcRun& run, V& v) {
#define QW_VISIT_ROOT(name, ...) visit_root_##name(run, v);
  QW_AGENT_ROOTS(QW_VISIT_ROOT)
#undef QW_VISIT_ROOT
}

// The lookup fill waiting to be recorded (receiver tag 0: none): all strong.
template <class V>
void visit_pending_fill(Heap::PendingCacheFill& p, V& v) {
  if (p.receiver.tag() == Tag::Empty) return;
  v.value(p.receiver);
  v.cache(p.cache);
  v.key(p.key);
  v.shape(p.shape);
}

void mark_heap_tables(GcRun& run, MarkVisitor& v) {
  Heap& heap = run.heap;
  v.push(HeapKind::ObjectShapes, 1);
  heap.proto_root_shapes.for_each_live_mut([&](ProtoRootShapeSlot& s) { v.object(s.prototype); });
  heap.cache_key_table.for_each_live_mut([&](KeyValueSlot& s) { v.key(s.key); });
  // The caches of the keys the engine's own steps read live as long as the
  // agent: no compiled code holds them, and their entries (with the memos
  // resting on them) would otherwise be lost at every collection.
  for (PropertyKey key : kAgentHeldCacheKeys) {
    if (std::uint32_t id = heap.cache_key_table.find(heap, key); id != 0) v.push(HeapKind::PropertyLookupCaches, id);
  }
  visit_pending_fill(heap.pending_fill, v);
  // A compiled module lives as long as the agent, as a host's module map
  // keeps every module it loaded; module indices therefore never move.
  for (std::size_t k = 0; k < heap.source_text_modules.size(); ++k) {
    if (heap.source_text_modules[k].source_code == 0) continue;
    v.push(HeapKind::SourceTextModules, heap.handle_of(HeapKind::SourceTextModules, k));
  }
}

}  // namespace

// --- Mark phase ----------------------------------------------------------------

void GcMarkPhase::set_up() {
  Heap& heap = run_.heap;
  if (heap.collection_epoch == ~0ull) fatal_arithmetic_overflow();
  ++heap.collection_epoch;
  heap.lookup_caches_changed();
  heap.absent_keys_may_appear();
  heap.expression_key_caches_made = 0;
  heap.global_binding_memo.forget();
  // The builtin strings and the well-known symbols are permanent.
  run_.bitmap.set_prefix(HeapKind::HeapStrings, kPermanentPrefix[record_slot(HeapKind::HeapStrings)]);
  run_.bitmap.set_prefix(HeapKind::Symbols, kPermanentPrefix[record_slot(HeapKind::Symbols)]);
}

void GcMarkPhase::push_roots() {
  // Marking depends only on the set of roots, not on their order.
  mark_heap_tables(run_, mark_);
  visit_agent_roots(run_, mark_);
  globals_trim_after_mark(run_.heap);
}

void GcMarkPhase::park_ephemeron(Value key, Value value) {
  const TagInfo& info = tag_info(key.tag());
  if (info.form != TagForm::Heap) fatal_assertion("weak key without a record");
  if (run_.bitmap.is_marked(info.kind, key.handle())) {
    mark_.value(value);
    return;
  }
  run_.queues.ephemerons.park(info.kind, key.handle(), value);
}

namespace {

constexpr std::array<HeapKind, kHeapKindCount> kDrainOrder = [] {
  std::array<HeapKind, kHeapKindCount> order{};
  for (std::size_t k = 0; k < kHeapKindCount; ++k) order[kDrainPosition[k]] = static_cast<HeapKind>(k);
  return order;
}();

}  // namespace

void GcMarkPhase::drain() {
  MarkBitmap& bitmap = run_.bitmap;
  EphemeronIndex& ephemerons = run_.queues.ephemerons;
  // Rounds over the queues in drain order, each emptied in turn (a queue
  // filled by a later one waits for the next round), visiting only those
  // pushed to; when none is waiting, a last check looks at every queue.
  MarkQueues& queues = run_.queues;
  for (;;) {
    for (std::size_t p = queues.next_waiting(0); p < kHeapKindCount; p = queues.next_waiting(p + 1)) {
      const HeapKind k = kDrainOrder[p];
      MeterVec<std::uint32_t>& queue = queues.of(k);
      const MarkRange& range = bitmap.range(k);
      while (!queue.empty()) {
        std::uint32_t h = queue.back();
        queue.pop_back();
        std::uint64_t slot = run_.heap.slot_of(k, h);
        // The bound first: a handle past its vector must not set a bit of
        // the next kind's range.
        bool past = slot >= range.size() ||
                    (k == HeapKind::PropertyLookupCaches && slot >= run_.heap.cache_holders.size());
        if (past) [[unlikely]] run_.heap.fatal_handle(k, h);
        if (k == HeapKind::FinalizationRegistries) run_.registry_seen = true;
        if (bitmap.test_and_set(range.start + slot)) continue;
        trace(k, h);
        if (!ephemerons.empty()) ephemerons.release(k, h, [&](Value v) { mark_.value(v); });
      }
      queues.clear_waiting(p);
    }
    if (queues.next_waiting(0) < kHeapKindCount) continue;
    if (queues.all_empty()) return;
    queues.wait_for_every_queue();
  }
}

void GcMarkPhase::trace(HeapKind k, std::uint32_t handle) {
  Heap& heap = run_.heap;
  std::uint32_t slot = heap.slot_of(k, handle);
  switch (k) {
#define QW_TRACE_KIND(kind, record, member, ...) \
  case HeapKind::kind: {                         \
    auto&& row = heap.member[slot];              \
    visit_handles(row, mark_);                   \
    break;                                       \
  }
    QW_HEAP_RECORD_KINDS(QW_TRACE_KIND)
#undef QW_TRACE_KIND
    default:
      trace_element_array(k, handle);
      return;
  }
  if (k == HeapKind::ObjectShapes) visit_handles(heap.shape_transitions[slot], mark_);
  if (k == HeapKind::PropertyLookupCaches) visit_handles(heap.cache_holders[slot], mark_);
}

namespace {

template <class SlotT, class F>
void for_each_array_slot(ClassStorage<SlotT>& s, ElementArrayClass cls, std::uint32_t index, F&& f) {
  std::size_t at = index - 1u;
  if (s.separate_mode) {
    for (SlotT& x : s.separate[at]) f(x);
    return;
  }
  std::uint64_t n = kElementArrayCapacity[static_cast<std::uint8_t>(cls)];
  SlotT* first = s.flat.data() + at * n;
  for (std::uint64_t i = 0; i < n; ++i) f(first[i]);
}

}  // namespace

void GcMarkPhase::trace_element_array(HeapKind k, std::uint32_t index) {
  ElementClassOfKind e = kElementClassOfKind[static_cast<std::size_t>(k)];
  if (e.keys) {
    for_each_array_slot(run_.heap.elements.keys(e.cls), e.cls, index, [&](PropertyKey& key) { mark_.key(key); });
    return;
  }
  ValueClassStorage& s = run_.heap.elements.values(e.cls);
  if (s.separate_mode) {
    MeterVec<Value>& own = s.separate[index - 1u];
    mark_.value_block(own.data(), own.size());
  } else {
    const std::uint64_t n = kElementArrayCapacity[static_cast<std::uint8_t>(e.cls)];
    mark_.value_block(s.flat.data() + (index - 1u) * n, n);
  }
  if (const ElementDescriptorSet* set = elements_descriptor_set(s, index)) {
    const bool first = set == s.kept_descriptors.get();
    if (first || set == s.second_kept_descriptors.get()) {
      bool& marked = kept_set_marked_[static_cast<std::size_t>(e.cls)][first ? 0 : 1];
      if (marked) return;
      marked = true;
    }
    set->for_each([&](std::uint32_t, const ElementDescriptor& d) {
      Value first = d.first, second = d.second;
      mark_.value(first);
      mark_.value(second);
    });
  }
}

// --- Sweep ---------------------------------------------------------------------

namespace {

// Visits the live slots of a kind in order with their write position
// (live i moves to j <= i); answers the new length.
template <class F>
std::size_t sweep_live_slots(const MarkBitmap& bitmap, HeapKind k, std::size_t n, F&& on_live) {
  const MarkRange& r = bitmap.range(k);
  if (n != r.size()) {
    fatal_assertion(std::string("assertion `left == right` failed\n  left: ") + std::to_string(n) +
                    "\n right: " + std::to_string(r.size()));
  }
  std::size_t j = 0;
  for (std::size_t c = 0; c < n; c += 64) {
    std::uint64_t bits = read_mark_bits(bitmap, r.start, c, static_cast<unsigned>(std::min<std::size_t>(64, n - c)));
    while (bits != 0) {
      std::size_t i = c + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
      on_live(i, j);
      ++j;
    }
  }
  return j;
}

// Record vectors with one record per slot: MeterVec (PlainMeterVec too).
template <class V>
concept SlotVector = !requires(V& v) { v.swap_rows(0, 0); };

template <SlotVector V>
void swap_slots(V& v, std::size_t i, std::size_t j) {
  // A record kind's own exchange where it has one.
  using std::swap;
  if (i != j) swap(v[i], v[j]);
}
template <class R>
void swap_slots(SoAVec<R>& v, std::size_t i, std::size_t j) {
  if (i != j) v.swap_rows(i, j);
}

// Whether the sweep keeps room as near a limit: a host's measure counts
// kept capacity against the limit, and a heap past an eighth of its limit
// leaves the room to live data.
bool room_is_tight(const Agent& a) {
  return a.heap_limit != 0 && (a.host_measure || a.retained_bytes > a.heap_limit / 8);
}

// `before`: the length before the sweep, `limited`: whether room is tight
// (see vec_keep_room_capacity).
template <class V>
void shrink_keeping_room(V& v, std::uint64_t before, bool limited) {
  using Item = std::remove_reference_t<decltype(v[0])>;
  if (auto c = vec_keep_room_capacity(v.capacity(), v.size(), before, sizeof(Item), limited)) v.shrink_to(*c);
}
template <SlotVector V>
void shrink_per_rule(V& v, ShrinkRule rule, std::uint64_t before, bool limited) {
  if (rule == ShrinkRule::Never) return;
  if (rule != ShrinkRule::KeepRoom) {
    vec_shrink_after_sweep(v);
    return;
  }
  shrink_keeping_room(v, before, limited);
}
template <class R>
void shrink_per_rule(SoAVec<R>&, ShrinkRule, std::uint64_t, bool) {}

}  // namespace

// Compacts one record vector: live records are rewritten where they are and
// swapped down; the dead ones end at the tail and are dropped there.
template <class Vec>
void sweep_record_vector(Vec& v, GcRun& run, HeapKind k, RetargetVisitor& rv) {
  std::size_t n = v.size();
  if (n == 0) return;
  std::size_t live = sweep_live_slots(run.bitmap, k, n, [&](std::size_t i, std::size_t j) {
    auto&& row = v[i];
    visit_handles(row, rv);
    swap_slots(v, i, j);
  });
  v.truncate(live);
  shrink_per_rule(v, kShrinkRule[record_slot(k)], n, room_is_tight(run.agent));
}

namespace {

void sweep_proto_root_shapes(GcRun& run, RetargetVisitor& rv) {
  Heap& heap = run.heap;
  if (heap.proto_root_shapes.count() == 0) return;
  // Placed by the prototype's handle: an entry whose shape died is dropped,
  // one whose prototype moved is re-keyed.
  struct Rule {
    Heap& heap;
    RetargetVisitor& rv;
    std::uint64_t key(const ProtoRootShapeSlot& s) const { return s.prototype.value().bits(); }
    std::optional<std::uint64_t> rewrite(ProtoRootShapeSlot& s) {
      rv.weak_shape(s.shape);
      if (s.shape.is_none()) return std::nullopt;
      Object prototype = s.prototype;
      rv.object(prototype);
      return prototype.value().bits();
    }
    static Object prototype_of(std::uint64_t key) {
      return Object::make(static_cast<Tag>(key & 0xFF), static_cast<std::uint32_t>(key >> 32));
    }
    std::uint64_t hash(std::uint64_t key) const { return proto_root_shape_hash(heap, prototype_of(key)); }
    void set_key(ProtoRootShapeSlot& s, std::uint64_t key) const { s.prototype = prototype_of(key); }
    void collision(std::uint64_t key) const {
      engine_fatal("Failed to insert key " + std::to_string(key >> 32));
    }
  };
  rekey_handle_table(heap.proto_root_shapes, Rule{heap, rv});
}

// A record vector with a parallel side vector (one mark range for both):
// each live pair is rewritten by `rewrite(first, second)` and moved down
// together.
template <class A, class B, class Rewrite>
void sweep_parallel_pair(GcRun& run, HeapKind k, MeterVec<A>& first, MeterVec<B>& second, Rewrite&& rewrite) {
  std::size_t n = first.size();
  if (n == 0) return;
  if (second.size() != n) fatal_invalid_handle(static_cast<std::size_t>(k), static_cast<std::uint32_t>(n));
  std::size_t live = sweep_live_slots(run.bitmap, k, n, [&](std::size_t i, std::size_t j) {
    rewrite(first[i], second[i]);
    swap_slots(first, i, j);
    swap_slots(second, i, j);
  });
  first.truncate(live);
  second.truncate(live);
  vec_shrink_after_sweep(first);
  vec_shrink_after_sweep(second);
}

void sweep_lookup_caches(GcRun& run, RetargetVisitor& rv) {
  Heap& heap = run.heap;
  sweep_parallel_pair(run, HeapKind::PropertyLookupCaches, heap.caches, heap.cache_holders,
                      [&](PropertyLookupCacheRecord& r, PropertyLookupCacheHolders& h) {
                        visit_handles(r, rv);
                        visit_handles(h, rv);
                        // An entry whose receiver shape died is free.
                        for (int e = 0; e < 4; ++e) {
                          if (!r.shapes[e].is_none()) continue;
                          r.classes[e] = 0;
                          r.flags[e] = 0;
                          h.holders[e] = Object();
                        }
                      });
}

// A class's flat vector down to what its live arrays need, keeping room
// for a cycle like the last one (`before`: its length before the sweep), as
// the Numbers do: the small arrays of objects made and dropped by the
// thousand would otherwise give their block back only to grow it again,
// touching fresh pages. A values buffer shrinks through the routine that
// watches it move.
void shrink_flat_after_sweep(KeyClassStorage& s, std::uint64_t before, bool limited) {
  shrink_keeping_room(s.flat, before, limited);
}
void shrink_flat_after_sweep(ValueClassStorage& s, std::uint64_t before, bool limited) {
  (void)elements_values_flat_change(s, [before, limited](MeterVec<Value>& flat) {
    shrink_keeping_room(flat, before, limited);
    return AllocStatus();
  });
}

// `rewrite(first, n)` rewrites the handles of one array's n slots.
template <class Storage, class Rewrite>
void compact_class_storage(Storage& s, GcRun& run, HeapKind k, ElementArrayClass cls, Rewrite&& rewrite) {
  std::uint64_t count = element_class_array_count(run.heap.elements, cls, kElementClassOfKind[static_cast<std::size_t>(k)].keys);
  if (count == 0) return;
  const std::uint64_t before = s.flat.size();
  if (s.separate_mode) {
    std::size_t live = sweep_live_slots(run.bitmap, k, s.separate.size(), [&](std::size_t i, std::size_t j) {
      rewrite(s.separate[i].data(), s.separate[i].size());
      swap_slots(s.separate, i, j);
    });
    s.separate.truncate(live);
  } else {
    std::uint64_t width = kElementArrayCapacity[static_cast<std::uint8_t>(cls)];
    std::size_t live = sweep_live_slots(run.bitmap, k, count, [&](std::size_t i, std::size_t j) {
      auto* from = s.flat.data() + i * width;
      rewrite(from, width);
      if (i != j) std::copy(from, from + width, s.flat.data() + j * width);
    });
    s.flat.truncate(live * width);
  }
  shrink_flat_after_sweep(s, before, room_is_tight(run.agent));
  vec_shrink_after_sweep(s.separate);
}

// The descriptor side table of a value class follows its live arrays: sets
// of dead arrays are freed, the bitmap is moved bit by bit, a kept set that
// no live array shares any more is released, and the store-check cache is
// emptied.
void sweep_descriptor_side_table(ValueClassStorage& s, GcRun& run, HeapKind k, RetargetVisitor& rv) {
  const ShiftTable& t = run.shifts->of(k);
  auto rewrite_set = [&](ElementDescriptorSet& set) {
    set.for_each_descriptor_mut([&](ElementDescriptor& d) {
      rv.value(d.first);
      rv.value(d.second);
    });
  };
  s.rekey_descriptors([&](std::uint32_t array, ElementDescriptorSet& set) -> std::uint32_t {
    if (!t.is_live(array)) return 0;
    rewrite_set(set);
    return t.shift(array);
  });
  bool shared = false;
  if (!t.is_identity() && !s.bitmap.empty()) {
    MeterVec<DescriptorBitmapWord> fresh;
    fresh.assign_exact(s.bitmap.size(), DescriptorBitmapWord{});
    for (std::size_t w = 0; w < s.bitmap.size(); ++w) {
      for (std::uint64_t bits = s.bitmap[w].has | s.bitmap[w].shares; bits != 0; bits &= bits - 1) {
        std::uint32_t array = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)) + 1);
        if (!t.is_live(array)) continue;
        std::uint64_t mask = std::uint64_t(1) << std::countr_zero(bits);
        std::uint32_t to = t.new_slot(array);
        if (s.bitmap[w].has & mask) fresh[to / 64].has |= std::uint64_t(1) << (to % 64);
        if (s.bitmap[w].shares & mask) fresh[to / 64].shares |= std::uint64_t(1) << (to % 64);
        if (s.bitmap[w].second & s.bitmap[w].shares & mask) fresh[to / 64].second |= std::uint64_t(1) << (to % 64);
      }
    }
    s.bitmap = std::move(fresh);
  }
  bool second_shared = false;
  for (const DescriptorBitmapWord& w : s.bitmap) {
    shared = shared || (w.shares & ~w.second) != 0;
    second_shared = second_shared || (w.shares & w.second) != 0;
  }
  for (const bool second : {false, true}) {
    std::unique_ptr<ElementDescriptorSet>& kept = s.kept_slot(second);
    if (!(second ? second_shared : shared)) {
      kept.reset();
    } else if (kept) {
      rewrite_set(*kept);
    }
  }
  s.forget_store_checks();
}

void sweep_element_arrays(GcRun& run, RetargetVisitor& rv) {
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    HeapKind k = element_class_kind(cls, false);
    ValueClassStorage& s = run.heap.elements.values(cls);
    if (element_class_array_count(run.heap.elements, cls, false) == 0) continue;
    sweep_descriptor_side_table(s, run, k, rv);
    compact_class_storage(s, run, k, cls, [&](Value* first, std::uint64_t n) { rv.value_block(first, n); });
  }
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    compact_class_storage(run.heap.elements.keys(cls), run, element_class_kind(cls, true), cls,
                          [&](PropertyKey* first, std::uint64_t n) {
                            for (std::uint64_t i = 0; i < n; ++i) rv.key(first[i]);
                          });
  }
}

// A shape's transitions: the parent is strong, the keys strong, the
// children weak. The table hashes keys by handle, so it is rebuilt when a
// key moved or a child died.
void sweep_transitions(ObjectShapeTransitions& t, Heap& heap, RetargetVisitor& rv) {
  rv.shape(t.parent);
  if (t.transitions.table().count() == 0) return;
  bool changed = false;
  MeterVec<KeyValueSlot> kept;
  kept.reserve_exact(t.transitions.table().count());
  t.transitions.for_each_live_mut([&](KeyValueSlot& s) {
    ShapeWord child = ShapeWord::from_bits(s.value);
    rv.weak_shape(child);
    if (child.is_none()) {
      changed = true;
      return;
    }
    PropertyKey key = s.key;
    rv.key(key);
    changed = changed || key != s.key;
    s.value = child.bits();
    kept.push_back_reserved(KeyValueSlot{key, child.bits()});
  });
  if (!changed) return;
  t.transitions = PropertyKeyTable();
  for (const KeyValueSlot& s : kept) t.transitions.insert(heap.transition_hasher, s.key, s.value);
}

void sweep_shapes(GcRun& run, RetargetVisitor& rv) {
  Heap& heap = run.heap;
  sweep_parallel_pair(run, HeapKind::ObjectShapes, heap.shape_transitions, heap.object_shapes,
                      [&](ObjectShapeTransitions& t, ObjectShape& shape) {
                        sweep_transitions(t, heap, rv);
                        visit_handles(shape, rv);
                      });
}

// Dead strings leave the intern table; live ones get their new handle in
// place (their hashes come from their text).
void prune_intern_table(GcRun& run) {
  InternTable& intern = run.heap.intern;
  if (intern.count() == 0 || intern.group_count() == 0) return;
  const ShiftTable& t = run.shifts->of(HeapKind::HeapStrings);
  if (t.is_identity()) return;
  for (std::uint32_t pos = 0; pos < intern.group_count() * 8; ++pos) {
    std::uint32_t& h = intern.slot_at(pos);
    if (h == 0) continue;
    if (t.is_live(h)) {
      h = t.shift(h);
    } else {
      intern.erase(pos);
    }
  }
}

// The handle-keyed side tables follow the records of their kind: entries
// of dead records are left out, the others go under the new handles.
void rebuild_side_tables(RetargetVisitor& rv, HeapKind k, std::initializer_list<HandleSideTable*> tables) {
  auto shift = [&rv, k](std::uint32_t h) { return rv.shift_weak(k, h); };
  for (HandleSideTable* t : tables) t->rebuild(shift);
}

constexpr std::array<HeapKind, kHeapRecordKindCount> kSweepOrder = [] {
  std::array<HeapKind, kHeapRecordKindCount> order{};
  for (std::size_t k = 0; k < kHeapRecordKindCount; ++k) order[kSweepPosition[k]] = static_cast<HeapKind>(k + 22);
  return order;
}();

void sweep_records(GcRun& run, RetargetVisitor& rv) {
  Heap& heap = run.heap;
  for (HeapKind k : kSweepOrder) {
    if (k == HeapKind::PropertyLookupCaches) continue;  // with the heap tables
    if (k == HeapKind::ObjectShapes) {
      sweep_shapes(run, rv);
      continue;
    }
    switch (k) {
#define QW_SWEEP_KIND(kind, record, member, ...)    \
  case HeapKind::kind:                              \
    sweep_record_vector(heap.member, run, k, rv);   \
    break;
        QW_HEAP_RECORD_KINDS(QW_SWEEP_KIND)
#undef QW_SWEEP_KIND
      default:
        __builtin_unreachable();
    }
  }
}

// Every heap table of the root list, rewritten by its policy. The tables
// read only the shift tables, never a record, so they go before the
// vectors are compacted.
void sweep_heap_tables(GcRun& run, RetargetVisitor& rv) {
  Heap& heap = run.heap;
  sweep_proto_root_shapes(run, rv);
  heap.cache_key_table.sweep_mut([&](KeyValueSlot& s) {
    rv.key(s.key);
    if (s.value != 0) s.value = rv.shift_weak(HeapKind::PropertyLookupCaches, s.value);
  });
  heap.cache_front.fill(Heap::FrontCacheSlot{});
  visit_pending_fill(heap.pending_fill, rv);
  if (!heap.position_index.entries.empty()) heap.position_index.clear();
  prune_intern_table(run);
  rebuild_side_tables(rv, HeapKind::DataViews, {&heap.data_view_byte_lengths, &heap.data_view_byte_offsets});
  rebuild_side_tables(rv, HeapKind::TypedArrays,
                      {&heap.typed_array_byte_lengths, &heap.typed_array_byte_offsets, &heap.typed_array_lengths});
  rebuild_side_tables(rv, HeapKind::ArrayBuffers, {&heap.array_buffer_set});
}

}  // namespace

namespace {

// The handle bases after a stress collection: every kind with records past
// its prefix starts its new handles above every handle it gave before (the
// old base plus the old length), so a handle kept from before names no
// record. Near the end of the handle space the base wraps to 0, which is
// disjoint from the old range only while the old base is at least the
// number of survivors.
std::array<std::uint32_t, kHeapKindCount> stress_handle_bases(const GcRun& run) {
  std::array<std::uint32_t, kHeapKindCount> bases = run.heap.handle_base;
  for (std::size_t k = 22; k < kHeapKindCount; ++k) {
    std::uint64_t n = run.bitmap.range(static_cast<HeapKind>(k)).size();
    if (n <= kHandlePrefix[k]) continue;
    bases[k] = gc_stress_next_base(bases[k], n, run.bitmap.population_of(static_cast<HeapKind>(k)));
  }
  return bases;
}

}  // namespace

std::uint32_t gc_stress_next_base(std::uint32_t base, std::uint64_t length, std::uint64_t live) {
  std::uint64_t next = std::uint64_t(base) + length;
  if (next + live + 1 <= kHandleSpaceLimit) return static_cast<std::uint32_t>(next);
  if (base < live) engine_fatal("gc stress: handle space exhausted");
  return 0;
}

void heap_gc_sweep_compact(GcRun& run) {
  Heap& heap = run.heap;
  std::array<std::uint32_t, kHeapKindCount> bases =
      run.agent.gc_stress.options.period != 0 ? stress_handle_bases(run) : heap.handle_base;
  run.shifts.emplace(run.bitmap, heap.handle_base, bases);
  // Records are read by their new handles from here on (an object's shape
  // is looked up after the shapes are compacted).
  heap.handle_base = bases;
  heap.handles_moved = false;
  for (std::uint32_t b : bases) heap.handles_moved = heap.handles_moved || b != 0;
  RetargetVisitor rv(run);
  // Held until the sweep ends: no root may be made or taken meanwhile.
  ExclusiveBorrow globals(heap.globals.slots_flag);
  visit_agent_roots(run, rv);

  heap.allocation_counter = 0;
  std::uint64_t live = run.bitmap.population();
  if (live >= (1ull << 60)) fatal_arithmetic_overflow();
  heap.growth_allowance = std::max<std::uint64_t>(16 * live, kMinimumGrowthAllowance);

  sweep_heap_tables(run, rv);
  sweep_lookup_caches(run, rv);
  sweep_element_arrays(run, rv);
  sweep_records(run, rv);
  gc_last_temporary_bytes = run.bitmap.byte_count() + run.queues.owned_bytes() + run.shifts->owned_bytes();
}

namespace {

// After the sweep: every registry with pending held values and no job yet
// gets one, handed to the host.
void queue_cleanup_jobs(GcRun& run) {
  if (!run.registry_seen) return;
  Heap& heap = run.heap;
  MeterVec<std::uint32_t> due;
  for (std::size_t i = 0; i < heap.finalization_registries.size(); ++i) {
    FinalizationRegistryCleanup& c = heap.finalization_registries[i].cleanup;
    if (c.pending_held_values.empty() || c.cleanup_pending != 0) continue;
    c.cleanup_pending = 1;
    due.push_back(heap.handle_of(HeapKind::FinalizationRegistries, i));
  }
  for (std::uint32_t registry : due) {
    FinalizationCleanupJob job = finalization_cleanup_job_new(run.agent, registry);
    if (run.agent.host_hooks != nullptr) {
      run.agent.host_hooks->enqueue_finalization_cleanup_job(run.agent, job);
    } else {
      finalization_cleanup_job_release(run.agent, job);
    }
  }
}

}  // namespace

namespace {

// Substring records whose parent nothing else marked: the parent stays when
// the live substrings over it cover at least half its bytes; otherwise each
// of them copies its window into a text of its own and the parent goes, so
// that a short part never holds a long text alive.
void settle_substring_parents(GcRun& run) {
  Heap& heap = run.heap;
  if (heap.substring_records == 0) return;
  const MarkRange& range = run.bitmap.range(HeapKind::HeapStrings);
  auto parent_slot = [&](const SubstringText& w) {
    const std::uint64_t p = heap.slot_of(HeapKind::HeapStrings, w.parent);
    if (p >= range.size() || p >= heap.strings.size()) heap.fatal_handle(HeapKind::HeapStrings, w.parent);
    return p;
  };
  std::unordered_map<std::uint64_t, std::uint64_t> unmarked_parents;  // slot: bytes of live windows
  std::uint64_t live = 0;
  for (std::size_t i = 0; i < heap.strings.size(); ++i) {
    const SubstringText* w = heap.strings[i].substring_text();
    if (w == nullptr || !run.bitmap.bit(range.start + i)) continue;
    ++live;
    const std::uint64_t p = parent_slot(*w);
    if (run.bitmap.bit(range.start + p)) continue;
    std::uint64_t& sum = unmarked_parents[p];
    sum = sum + w->length < sum ? ~0ull : sum + w->length;
  }
  heap.substring_records = live;
  if (unmarked_parents.empty()) return;
  for (std::size_t i = 0; i < heap.strings.size(); ++i) {
    StringRecord& r = heap.strings[i];
    const SubstringText* w = r.substring_text();
    if (w == nullptr || !run.bitmap.bit(range.start + i)) continue;
    const std::uint64_t p = parent_slot(*w);
    auto it = unmarked_parents.find(p);
    if (it == unmarked_parents.end()) continue;
    if (it->second < heap.strings[p].byte_len() / 2) {
      r.own_substring_copy();
      --heap.substring_records;
    } else {
      run.bitmap.test_and_set(range.start + p);
    }
  }
}

// The UTF-16 copy a RegExp keeps of the last subject it ran on is a cache:
// a long one is given back at each collection (the next match decodes the
// text again), so that a text a RegExp once read is not held a second time
// at two bytes a unit for as long as the RegExp lives.
constexpr std::size_t kLongestKeptSubjectUnits = 32768;

void drop_long_subject_copies(Heap& heap) {
  for (std::size_t i = 0; i < heap.regexps.size(); ++i) {
    RegExpRecord& r = heap.regexps[i];
    if (r.utf16.capacity() < kLongestKeptSubjectUnits) continue;
    r.utf16 = MeterVec<std::uint16_t>();
    r.last_subject = Value::undefined();
  }
}

}  // namespace

void heap_gc_mark_and_sweep(Agent& agent, MeterVec<std::uint32_t>& realms) {
  GcRun run(agent);
  run.realms = std::move(realms);
  GcMarkPhase mark(run);
  mark.set_up();
  mark.push_roots();
  run.registry_seen = false;
  mark.drain();
  settle_substring_parents(run);
  heap_gc_sweep_compact(run);
  // Named by a handle the sweep may have moved.
  run.heap.substring_units = Heap::SubstringUnits{};
  drop_long_subject_copies(run.heap);
  queue_cleanup_jobs(run);
  realms = std::move(run.realms);
}

void gc_collect(Agent& agent) {
  Heap& heap = agent.heap;
  heap_collection_entry_check(heap);
  ++agent.collection_count;
  const std::uint64_t allocated = agent_heap_counted(agent) - agent.retained_bytes;
  MeterVec<std::uint32_t> realms;
  if (!heap.realms.empty()) {
    realms.reserve_exact(heap.realms.size());
    for (std::size_t k = 0; k < heap.realms.size(); ++k) realms.push_back_reserved(static_cast<std::uint32_t>(k + 1));
  }
  heap_gc_mark_and_sweep(agent, realms);
  agent.started_over_limit = false;
  heap.external_bytes = 0;
  heap.string_memory->bytes_since_collection.store(0, std::memory_order_relaxed);
  heap_schedule_next_collection(agent, heap_size_estimate(agent), allocated);
  gc_stress_after_collection(agent);
}

void clear_kept_objects(Agent& agent) {
  if (!agent.kept_objects) return;
  agent.kept_objects = false;
  for (WeakRefRecord& r : agent.heap.weak_refs) r.kept_alive = false;
}

void gc_visit_agent_roots(Agent& agent, VerifyVisitor& v) {
  GcRun run(agent);
  visit_agent_roots(run, v);
}

void gc_visit_element_arrays(Heap& heap, VerifyVisitor& v) {
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    std::uint64_t values = element_class_array_count(heap.elements, cls, false);
    ValueClassStorage& s = heap.elements.values(cls);
    for (std::uint64_t i = 1; i <= values; ++i) {
      v.set_where(std::string(kHeapKindName[static_cast<std::size_t>(element_class_kind(cls, false))]) + "(" +
                  std::to_string(i - 1) + ")");
      std::uint32_t index = static_cast<std::uint32_t>(i);
      for_each_array_slot(s, cls, index, [&](Value& x) { v.value(x); });
      if (const ElementDescriptorSet* set = elements_descriptor_set(s, index)) {
        set->for_each([&](std::uint32_t, const ElementDescriptor& d) {
          Value first = d.first, second = d.second;
          v.value(first);
          v.value(second);
        });
      }
    }
    std::uint64_t keys = element_class_array_count(heap.elements, cls, true);
    for (std::uint64_t i = 1; i <= keys; ++i) {
      v.set_where(std::string(kHeapKindName[static_cast<std::size_t>(element_class_kind(cls, true))]) + "(" +
                  std::to_string(i - 1) + ")");
      for_each_array_slot(heap.elements.keys(cls), cls, static_cast<std::uint32_t>(i), [&](PropertyKey& k) { v.key(k); });
    }
  }
}

std::vector<std::pair<HeapKind, std::uint32_t>> gc_root_pushes(Agent& agent) {
  GcRun run(agent);
  MarkVisitor v(run);
  mark_heap_tables(run, v);
  visit_agent_roots(run, v);
  std::vector<std::pair<HeapKind, std::uint32_t>> out;
  for (std::size_t k = 0; k < kHeapKindCount; ++k) {
    for (std::uint32_t h : run.queues.of(static_cast<HeapKind>(k))) out.emplace_back(static_cast<HeapKind>(k), h);
  }
  return out;
}

void gc_retarget_roots(Agent& agent, std::uint32_t dead) {
  GcRun run(agent);
  run.shifts.emplace(dead);
  RetargetVisitor rv(run);
  ExclusiveBorrow globals(run.heap.globals.slots_flag);
  visit_agent_roots(run, rv);
  sweep_heap_tables(run, rv);
}

std::string gc_mark_report(Agent& agent) {
  heap_collection_entry_check(agent.heap);
  GcRun run(agent);
  for (std::size_t k = 0; k < agent.heap.realms.size(); ++k) run.realms.push_back(static_cast<std::uint32_t>(k + 1));
  GcMarkPhase mark(run);
  mark.set_up();
  mark.push_roots();
  mark.drain();
  settle_substring_parents(run);
  std::string out;
  for (std::size_t k = 0; k < kHeapKindCount; ++k) {
    const MarkRange& r = run.bitmap.range(static_cast<HeapKind>(k));
    std::string runs;
    for (std::uint64_t s = 0; s < r.size();) {
      if (!run.bitmap.bit(r.start + s)) {
        ++s;
        continue;
      }
      std::uint64_t e = s;
      while (e + 1 < r.size() && run.bitmap.bit(r.start + e + 1)) ++e;
      if (!runs.empty()) runs += ",";
      runs += std::to_string(s + 1);
      if (e != s) runs += "-" + std::to_string(e + 1);
      s = e + 1;
    }
    if (runs.empty()) continue;
    if (!out.empty()) out += " ";
    out += std::string(kHeapKindName[k]) + "=" + runs;
  }
  return out;
}

}  // namespace kelvo

namespace kelvo {
#define QW_CHECK_COLLECTED(kind, record, ...) static_assert(CollectedRecord<record>, "collector contract of " #record);
QW_HEAP_RECORD_KINDS(QW_CHECK_COLLECTED)
#undef QW_CHECK_COLLECTED
static_assert(CollectedRecord<ObjectShapeTransitions> && CollectedRecord<PropertyLookupCacheHolders>);
}  // namespace kelvo
