/*
 * Forces extra garbage collections at a seeded, repeatable rhythm and then checks that the heap is
 * still consistent. Setting the options arms two countdowns kept in the agent's stress state: one
 * turns stress points into collections, the other decides which safepoints are let through. The
 * step that runs after a collection moves heap storage to fresh buffers, poisons idle frames and,
 * if asked, runs the verifier. The verifier walks records, element arrays, roots and side tables
 * with a visitor that range-checks handles, and gathers its findings as strings, of which the
 * first one becomes a fatal error.
 */
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"

#include <atomic>
#include <string>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"
#include "kelvo-safe/kelvo_vm/heap/gc_visit.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"

namespace kelvo {

namespace {
// Shared by all agents in the process. Relaxed order is enough because it is a bare tally and no
// other data is published through it.
std::atomic<std::uint64_t> process_collections{0};
}  // namespace

std::uint64_t gc_stress_process_collections() { return process_collections.load(std::memory_order_relaxed); }

// The earlier stress state is read before the options are overwritten, because
// agent_note_safepoint_stress needs it to see what changed.
void agent_set_gc_stress(Agent& agent, GcStressOptions options) {
  const bool was = agent_safepoint_stress(agent);
  agent.gc_stress.options = options;
  // The seed picks where in the first period the first collection falls: period 10 and seed 23
  // give 1 + 3 = 4, so points 4, 14 and 24 collect. Period 0 means stress is off and must not
  // reach the modulo.
  agent.gc_stress.countdown = options.period == 0 ? 0 : 1 + static_cast<std::uint32_t>(options.seed % options.period);
  // Starting at 1 lets the first safepoint that reaches the countdown through; random gaps begin
  // after it.
  agent.gc_stress.safepoint_countdown = 1;
  // The added 1 turns seed 0 into state 1. Xorshift maps a zero state to zero, so the gaps would
  // otherwise never vary.
  agent.gc_stress.safepoint_gaps = options.seed * 0x9E3779B97F4A7C15ull + 1;
  agent_note_safepoint_stress(agent, was);
}

void gc_stress_point(Agent& agent) {
  GcStressState& s = agent.gc_stress;
  if (s.options.period == 0) return;
  // Runs at each point while stress is on, including those that do not collect, so a caller in a
  // state unfit for collection is caught whatever the countdown says.
  heap_collection_entry_check(agent.heap);
  ++s.points;
  if (--s.countdown != 0) return;
  // Rearmed before collecting, so the state already describes the next period while gc_collect
  // runs.
  s.countdown = s.options.period;
  gc_collect(agent);
}

// Returns true when the safepoint should pass without collecting. Period 1 never skips, and period
// 0 leaves the decision to the normal schedule. A collection due by the heap's own threshold
// returns before the countdown is touched, so it does not use up a stress gap.
bool gc_stress_skips_safepoint(Agent& agent) {
  GcStressState& s = agent.gc_stress;
  if (s.options.period <= 1 || agent.collect_at_every_safepoint) return false;
  // Due by the heap's own schedule: collects as without stress.
  if (agent.heap.allocation_counter >= agent.unstressed_collection_threshold) return false;
  if (--s.safepoint_countdown != 0) return true;
  std::uint64_t x = s.safepoint_gaps;  // xorshift64
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  s.safepoint_gaps = x;
  // Draws the next gap from 1 to 2 * period - 1, which averages about one period: for period 4, x
  // % 7 gives 0 to 6 and the gap is 1 to 7. The 2ull widens the product so that a large period
  // cannot overflow 32 bits.
  s.safepoint_countdown = 1 + static_cast<std::uint32_t>(x % (2ull * s.options.period - 1));
  return false;
}

namespace {

// Every record vector, column and element-array buffer to fresh storage.
void reallocate_heap_storage(Heap& heap) {
#define QW_REALLOCATE_KIND(kind, record, member, ...) heap.member.reallocate();
  QW_HEAP_RECORD_KINDS(QW_REALLOCATE_KIND)
#undef QW_REALLOCATE_KIND
  heap.shape_transitions.reallocate();
  heap.cache_holders.reallocate();
  // Starts at 2 because classes 0 and 1, Empty and EmptyIntrinsic, have no storage to move.
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    (void)elements_values_flat_change(heap.elements.values(cls), [](MeterVec<Value>& flat) {
      // The flat value buffer is changed through elements_values_flat_change, while the separate
      // and key buffers below are reallocated directly. The callback has to return a status; this
      // one is the default and the result is discarded.
      flat.reallocate();
      return AllocStatus();
    });
    heap.elements.values(cls).separate.reallocate();
    heap.elements.keys(cls).flat.reallocate();
    heap.elements.keys(cls).separate.reallocate();
  }
}

}  // namespace

// Storage moves before verification, so the verifier reads the new buffers and a bad move shows up
// too. A pointer or reference into the old storage that was kept across the collection no longer
// refers to the live data. With verify off, the move, the poisoning and both counts still happen.
void gc_stress_after_collection(Agent& agent) {
  GcStressState& s = agent.gc_stress;
  if (s.options.period == 0) return;
  reallocate_heap_storage(agent.heap);
  vm_poison_idle_frames(agent.pools);
  ++s.collections;
  process_collections.fetch_add(1, std::memory_order_relaxed);
  if (!s.options.verify) return;
  std::vector<std::string> problems = heap_verify(agent);
  if (!problems.empty()) {
    engine_fatal("heap verify after collection " + std::to_string(agent.heap.collection_epoch) + ": " + problems[0]);
  }
}

// --- The verifier --------------------------------------------------------------

VerifyVisitor::VerifyVisitor(Heap& heap, std::vector<std::string>& problems)
    : heap_(heap), problems_(problems), counts_(heap_slot_counts(heap)) {}

// Handle 0 is never valid here. The limit is the slot count taken when the visitor was built, so
// the heap must not gain or lose records while one visitor is in use.
void VerifyVisitor::check(HeapKind k, std::uint32_t handle) {
  std::uint64_t slot = heap_.slot_of(k, handle);
  if (handle != 0 && slot < counts_[static_cast<std::size_t>(k)]) return;
  report(std::string("handle out of range: ") + kHeapKindName[static_cast<std::size_t>(k)] + " " +
         std::to_string(handle) + " of " + std::to_string(counts_[static_cast<std::size_t>(k)]));
}

// Inline and tag-only values carry no handle to check. Among tags with no known form, Empty alone
// is accepted, as it marks a hole or a removed entry.
void VerifyVisitor::check_tag(Tag tag, std::uint32_t handle) {
  const TagInfo& info = tag_info(tag);
  switch (info.form) {
    case TagForm::Heap:
      check(info.kind, handle);
      return;
    case TagForm::Inline:
    case TagForm::TagOnly:
      return;
    case TagForm::Absent:
      if (tag == Tag::Empty) return;
      report("unknown value tag " + std::to_string(static_cast<unsigned>(tag)));
  }
}

void VerifyVisitor::weak_key(WeakKey k) {
  if (!WeakKey::can_hold(k.value())) {
    report("weak key of tag " + std::to_string(static_cast<unsigned>(k.tag())));
    // Stops here because the tag is already wrong for a weak key, and a second report about its
    // handle would add nothing.
    return;
  }
  check_tag(k.tag(), k.handle());
}

void VerifyVisitor::weak_entries(WeakEntryTable& t, KeyedHasher& hasher) {
  t.for_each_live_mut([&](WeakEntry& e) {
    weak_key(e.key);
    value(e.value);
    // Looks the entry up by hash as well as visiting it. An entry whose key was changed without
    // being placed anew is still seen by the walk but can no longer be found.
    if (!weak_entries_get(t, hasher, e.key)) report("weak map entry " + std::to_string(e.key.handle()) + " not found by its key");
  });
}

void VerifyVisitor::weak_members(WeakKeySet& t, KeyedHasher& hasher) {
  t.for_each_live_mut([&](WeakKey& k) {
    weak_key(k);
    if (!weak_members_has(t, hasher, k)) report("weak set member " + std::to_string(k.handle()) + " not found by its key");
  });
}

// Both halves of a token entry are weak keys: the value is converted with WeakKey::of and checked
// like the key. The second parameter is not examined here.
void VerifyVisitor::registry_cells(FinalizationRegistryCells& c, MeterVec<Value>&) {
  weak_entries(c.cells, c.cells_hasher);
  c.tokens.for_each_live_mut([&](WeakEntry& e) {
    weak_key(e.key);
    weak_key(WeakKey::of(e.value));
    if (!weak_entries_get(c.tokens, c.tokens_hasher, e.key)) {
      report("unregistration token " + std::to_string(e.key.handle()) + " not found by its key");
    }
  });
}

void VerifyVisitor::report(std::string problem) {
  if (!where_.empty()) problem = where_ + ": " + problem;
  problems_.push_back(std::move(problem));
}

// The record's values handle does not say which capacity class it belongs to; that comes from the
// shape, so the shape has to be checked first.
void VerifyVisitor::object_values(ObjectRecord& r) {
  if (r.shape.index() == 0) {
    report("object without a shape");
    return;
  }
  shape(r.shape);
  std::uint32_t slot = heap_.slot_of(HeapKind::ObjectShapes, r.shape.index());
  // An out-of-range shape was already reported by the visit above. Returning keeps the next line
  // from reading past the end of object_shapes.
  if (slot >= heap_.object_shapes.size()) return;
  ElementArrayClass cls = heap_.object_shapes[slot].values_class;
  if (static_cast<std::uint8_t>(cls) >= 2) check(element_class_kind(cls, false), r.values);
}

// Checks a block of consecutive handles by its two ends: base 5 and count 3 check 5 and 7. Base 0
// means the block was not allocated. The count must be at least 1, or the second check would look
// at base - 1.
void VerifyVisitor::run(HeapKind k, std::uint32_t base, std::uint32_t count) {
  if (base == 0) return;
  check(k, base);
  check(k, base + count - 1);
}

void VerifyVisitor::intrinsics(RealmIntrinsics& i) {
  const RealmIntrinsicCounts& n = kRealmIntrinsicCounts;
  run(HeapKind::OrdinaryObjects, i.objects_base.raw(), n.objects);
  run(HeapKind::BuiltinFunctions, i.builtin_functions_base.raw(), n.builtin_functions);
  run(HeapKind::PrimitiveObjects, i.primitive_objects_base.raw(), n.primitive_objects);
  run(HeapKind::Arrays, i.array.raw(), n.arrays);
  if (!i.shapes_base.is_none()) run(HeapKind::ObjectShapes, i.shapes_base.index(), n.shapes);
}

void VerifyVisitor::root_entry(RootEntry& e) {
  if (e.is_empty()) return;
  // Kinds below 128 are value tags, and only tags with a heap form may appear as roots. Higher
  // kinds are mapped by root_entry_heap_kind.
  if (e.kind < 128) {
    Tag t = static_cast<Tag>(e.kind);
    if (tag_info(t).form != TagForm::Heap) {
      report("root entry of kind " + std::to_string(e.kind) + " holds no heap value");
      return;
    }
    check(tag_info(t).kind, e.handle);
    return;
  }
  HeapKind k = root_entry_heap_kind(e.kind);
  if (k == HeapKind::None) {
    report("root entry of unknown kind " + std::to_string(e.kind));
    return;
  }
  // Source text module entries hold a number counted from zero, so entry 0 is checked as handle 1;
  // the other kinds hold the handle itself.
  check(k, e.kind == kRootSourceTextModule ? e.handle + 1 : e.handle);
}

namespace {

// count + growth left + deleted bytes = 7 x groups.
template <class Table>
void verify_table_accounting(const Table& t, const char* name, std::vector<std::string>& problems) {
  std::uint64_t deleted = 0;
  for (std::size_t g = 0; g < t.group_count(); ++g) {
    std::uint64_t ctrl = t.control_word(g);
    // Each control word packs eight one-byte slots, of which at most seven may be used up. With 2
    // groups the sum must be 14, for example count 9, growth left 3 and 2 deleted.
    for (int b = 0; b < 8; ++b) deleted += ((ctrl >> (8 * b)) & 0xFF) == kCtrlDeleted;
  }
  if (t.count() + t.growth_left() + deleted != 7 * t.group_count()) {
    problems.push_back(std::string(name) + ": count " + std::to_string(t.count()) + " + growth left " +
                       std::to_string(t.growth_left()) + " + deleted " + std::to_string(deleted) + " != 7 x " +
                       std::to_string(t.group_count()) + " groups");
  }
}

// Each value class's descriptor side table: every array in the descriptor
// map exists and has its has-descriptors bit, and a shares bit has the
// class's kept set to share.
void verify_descriptor_bitmaps(Heap& heap, std::vector<std::string>& problems) {
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    ValueClassStorage& s = heap.elements.values(cls);
    std::uint64_t arrays = element_class_array_count(heap.elements, cls, false);
    std::string name = kHeapKindName[static_cast<std::size_t>(element_class_kind(cls, false))];
    s.descriptors.for_each_live([&](const DescriptorMapSlot& e) {
      // Array handles count from 1, so a handle equal to the array count is the last valid one.
      // The bitmap is consulted only once the handle is known to be in range.
      if (e.array == 0 || e.array > arrays) {
        problems.push_back(name + " descriptors: array " + std::to_string(e.array) + " of " + std::to_string(arrays));
      } else if (!descriptor_has_bit(s, e.array)) {
        problems.push_back(name + " descriptors: array " + std::to_string(e.array) + " without its bitmap bit");
      }
    });
    bool shares = false, second = false;
    for (const DescriptorBitmapWord& w : s.bitmap) {
      // A shares bit refers to the second kept set if the same bit is set in second, otherwise to
      // the first. With shares 0110 and second 0100, one array needs each set.
      shares = shares || (w.shares & ~w.second) != 0;
      second = second || (w.shares & w.second) != 0;
    }
    if (shares && !s.kept_descriptors) problems.push_back(name + " descriptors: a shares bit without the kept set");
    if (second && !s.second_kept_descriptors) {
      problems.push_back(name + " descriptors: a shares bit without the second kept set");
    }
  }
}

template <class Vec>
void verify_record_vector(Vec& v, HeapKind k, VerifyVisitor& vv) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    vv.set_where(std::string(kHeapKindName[static_cast<std::size_t>(k)]) + "(" + std::to_string(i) + ")");
    // auto&& binds both to a plain record reference and to a row object returned by value, as
    // column-stored kinds such as sets and maps do.
    auto&& row = v[i];
    visit_handles(row, vv);
  }
}

// A keyed collection's index: its accounting, and, unless it awaits its
// rebuild, every present entry found at its own position.
void verify_keyed_index(const Heap& heap, const KeyedTable& index, const MeterVec<Value>& entries,
                        std::uint8_t needs_rehash, const std::string& where, std::vector<std::string>& problems) {
  verify_table_accounting(index, (where + " index").c_str(), problems);
  // Positions in an index awaiting its rebuild may be stale, so lookups would report false
  // problems; its slot accounting must hold even then.
  if (needs_rehash != 0) return;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    Value e = entries[i];
    if (e.tag() == Tag::Empty) continue;
    // A key hashed by content must name a record to be hashed; one that does
    // not is reported by the handle check.
    std::size_t records = e.tag() == Tag::String   ? heap.strings.size()
                          : e.tag() == Tag::Number ? heap.numbers.size()
                          : e.tag() == Tag::BigInt ? heap.bigints.size()
                                                   : ~std::size_t(0);
    // The all-ones value marks tags that need no record to be hashed. For the others, an
    // out-of-range handle is skipped before keyed_value_hash could read the missing record.
    if (records != ~std::size_t(0) && heap.slot_of(tag_info(e.tag()).kind, e.handle()) >= records) continue;
    auto slot = keyed_table_find(heap, index, entries, keyed_value_hash(heap, e), e);
    // The position must match too: if equal keys sat at positions 2 and 5, a lookup would return
    // one of them and the other would be reported.
    if (!slot || index.slot_at(*slot).position != i) {
      problems.push_back(where + ": entry " + std::to_string(i) + " not found by its key");
    }
  }
}

}  // namespace

// Returns every problem found, or an empty vector for a consistent heap; it does not stop at the
// first.
std::vector<std::string> heap_verify(Agent& agent) {
  Heap& heap = agent.heap;
  std::vector<std::string> problems;
  VerifyVisitor vv(heap, problems);
#define QW_VERIFY_KIND(kind, record, member, ...) verify_record_vector(heap.member, HeapKind::kind, vv);
  QW_HEAP_RECORD_KINDS(QW_VERIFY_KIND)
#undef QW_VERIFY_KIND
  for (std::size_t i = 0; i < heap.shape_transitions.size(); ++i) {
    vv.set_where("transitions of ObjectShape(" + std::to_string(i) + ")");
    visit_handles(heap.shape_transitions[i], vv);
    // The transition keys are strong and every child a live shape.
    heap.shape_transitions[i].transitions.for_each_live_mut([&](KeyValueSlot& s) {
      vv.key(s.key);
      ShapeWord child = ShapeWord::from_bits(s.value);
      if (child.index() == 0 || heap.slot_of(HeapKind::ObjectShapes, child.index()) >= heap.object_shapes.size()) {
        problems.push_back("transitions of ObjectShape(" + std::to_string(i) + "): child " +
                           std::to_string(child.index()) + " is not a live shape");
      }
    });
  }
  for (std::size_t i = 0; i < heap.cache_holders.size(); ++i) {
    vv.set_where("holders of PropertyLookupCache(" + std::to_string(i) + ")");
    visit_handles(heap.cache_holders[i], vv);
  }
  for (std::size_t i = 0; i < heap.sets.size(); ++i) {
    SetRecordRef r = heap.sets[i];
    verify_keyed_index(heap, r.map_data, r.values, r.needs_rehash, "Set(" + std::to_string(i) + ")", problems);
  }
  for (std::size_t i = 0; i < heap.maps.size(); ++i) {
    MapRecordRef r = heap.maps[i];
    verify_keyed_index(heap, r.index, r.keys, r.needs_rehash, "Map(" + std::to_string(i) + ")", problems);
    // Keys and values are parallel columns, and the index check above looks at keys alone, so a
    // length mismatch has to be tested separately.
    if (r.keys.size() != r.values.size()) {
      problems.push_back("Map(" + std::to_string(i) + "): " + std::to_string(r.keys.size()) + " keys for " +
                         std::to_string(r.values.size()) + " values");
    }
  }
  gc_visit_element_arrays(heap, vv);
  vv.set_where("roots");
  gc_visit_agent_roots(agent, vv);
  vv.set_where("");

  verify_table_accounting(heap.intern, "intern table", problems);
  verify_table_accounting(heap.proto_root_shapes, "prototype root shapes", problems);
  // The check's lookups are no work of the script's: they charge nothing.
  std::uint32_t* const countdown = std::exchange(heap.owner_step_countdown, nullptr);
  heap.intern.for_each_live([&](std::uint32_t handle) {
    if (handle == 0 || heap.slot_of(HeapKind::HeapStrings, handle) >= heap.strings.size()) {
      problems.push_back("intern table: string " + std::to_string(handle) + " out of range");
      return;
    }
    std::uint64_t raw = 0;
    // Read without freezing: a check must leave a growing buffer growable.
    auto found = heap.find_string(record_bytes_unfrozen(heap.string_record(handle)), raw);
    // Finding a different handle is also a problem, since it means two interned strings have the
    // same text.
    if (!found || *found != handle) problems.push_back("intern table: string " + std::to_string(handle) + " not found by its text");
  });
  // Must be put back before returning, or later script work would go uncharged. The return inside
  // the lambda leaves only the lambda, so this line is still reached.
  heap.owner_step_countdown = countdown;
  verify_descriptor_bitmaps(heap, problems);
  struct SideTable {
    const HandleSideTable& table;
    HeapKind kind;
    std::size_t records;
    const char* name;
  };
  for (const SideTable& t : {SideTable{heap.data_view_byte_lengths, HeapKind::DataViews, heap.data_views.size(), "data view side table"},
                             SideTable{heap.data_view_byte_offsets, HeapKind::DataViews, heap.data_views.size(), "data view side table"},
                             SideTable{heap.typed_array_byte_lengths, HeapKind::TypedArrays, heap.typed_arrays.size(), "typed array side table"},
                             SideTable{heap.typed_array_byte_offsets, HeapKind::TypedArrays, heap.typed_arrays.size(), "typed array side table"},
                             SideTable{heap.typed_array_lengths, HeapKind::TypedArrays, heap.typed_arrays.size(), "typed array side table"},
                             SideTable{heap.array_buffer_set, HeapKind::ArrayBuffers, heap.array_buffers.size(), "array buffer set"}}) {
    verify_table_accounting(t.table.table(), t.name, problems);
    t.table.table().for_each_live([&](const HandleSideEntry& e) {
      // Side entries are keyed by handle, so one left behind for a record that is gone could be
      // picked up by a later record given the same handle.
      if (heap.slot_of(t.kind, e.handle) >= t.records) {
        problems.push_back(std::string(t.name) + ": " + kHeapKindName[static_cast<std::size_t>(t.kind)] + " " +
                           std::to_string(e.handle) + " is not live");
      }
    });
  }
  // Transitions are matched to shapes by index, so the two vectors must have the same length.
  if (heap.shape_transitions.size() != heap.object_shapes.size()) {
    problems.push_back("shape transitions: " + std::to_string(heap.shape_transitions.size()) + " for " +
                       std::to_string(heap.object_shapes.size()) + " shapes");
  }
  return problems;
}

}  // namespace kelvo
