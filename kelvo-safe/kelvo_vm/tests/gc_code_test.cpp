// The collector over environments, function records, compiled code and the
// interpreter's call frames: what each record keeps alive, and how its
// name-keyed lookups and module indexes come through a compaction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_bits.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// Root kind of a private environment (a bare 1-based handle).
constexpr std::uint8_t kRootPrivateEnvironment = 141;

class GcCodeTest : public testing_support::ObjectsTest {
 protected:
  // Interned: the same text answers the same string, wherever it moved.
  Value name(const std::string& text) { return string_from_text(heap, text); }
  // A string that nothing keeps: the strings made after it move down.
  void garbage_string() { name("a string nothing keeps alive"); }
  // Handle numbers compared across a collection: no stress bases.
  void without_stress() { agent_set_gc_stress(a, GcStressOptions{}); }
  std::string text(Value string) { return string_as_wtf8(a, string); }
};

// --- Environments ------------------------------------------------------------------

TEST_F(GcCodeTest, ADeclarativeIndexIsRebuiltWithFreshKeysEvenWhenNoNameMoved) {
  without_stress();
  EnvironmentHandle env = new_declarative_environment(heap, EnvironmentHandle{});
  ScopedIndex root = scoped_root_environment(a, env);
  garbage_string();
  auto binding = [](int i) { return "binding number " + std::to_string(i); };
  for (int i = 0; i < 20; ++i) {
    declarative_env_create_mutable_binding(declarative_env_bindings(heap, env), name(binding(i)), false);
  }
  ASSERT_TRUE(declarative_env_bindings(heap, env).index);
  std::uint64_t first_key = declarative_env_bindings(heap, env).entries[0].key;

  // The names move over the dead string, and are found through the index.
  gc_collect(a);
  env = scoped_environment_get(a, root);
  BindingTable& moved = declarative_env_bindings(heap, env);
  EXPECT_NE(moved.entries[0].key, first_key);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(declarative_env_has_binding(moved, name(binding(i)))) << i;

  // Nothing dies now: the names keep their keys, the index still gets new
  // hash keys.
  std::uint64_t kept_key = moved.entries[0].key;
  KeyedHasher before = moved.index->hasher;
  gc_collect(a);
  BindingTable& kept = declarative_env_bindings(heap, scoped_environment_get(a, root));
  EXPECT_EQ(kept.entries[0].key, kept_key);
  ASSERT_TRUE(kept.index);
  EXPECT_TRUE(kept.index->hasher.seed != before.seed || kept.index->hasher.multiplier != before.multiplier);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(declarative_env_has_binding(kept, name(binding(i)))) << i;
}

TEST_F(GcCodeTest, GlobalVarNamesAreFoundUnderTheirNewHandles) {
  without_stress();
  garbage_string();
  Value first = name("the first var name");
  Value second = name("the second var name");
  EnvironmentHandle g = realm_global_environment_handle(a, realm.realm);
  std::uint64_t count = global_env_record(heap, g).var_names.table().count();
  global_env_record(heap, g).var_names.insert(heap, value_to_property_key(heap, first));
  global_env_record(heap, g).var_names.insert(heap, value_to_property_key(heap, second));
  gc_collect(a);
  // The second name's new handle is the first one's old handle.
  EXPECT_EQ(name("the first var name").handle(), first.handle() - 1);
  EXPECT_EQ(name("the second var name").handle(), first.handle());
  g = realm_global_environment_handle(a, realm.realm);
  EXPECT_TRUE(global_env_has_var_name(heap, g, name("the first var name")));
  EXPECT_TRUE(global_env_has_var_name(heap, g, name("the second var name")));
  EXPECT_EQ(global_env_record(heap, g).var_names.table().count(), count + 2);
}

TEST_F(GcCodeTest, ModuleIndirectBindingsKeepTheirKeysTargetsAndModules) {
  without_stress();
  // Modules 0 to 3; only 1 is named by no binding.
  for (int i = 0; i < 4; ++i) heap.push(SourceTextModuleRecord{});
  EnvironmentHandle env = new_module_environment(heap, EnvironmentHandle{});
  ScopedIndex root = scoped_root_environment(a, env);
  garbage_string();
  struct Import {
    const char* local;
    const char* target;
    std::uint32_t module, moved_module;
  };
  const Import imports[] = {{"first import", "first export", 0, 0},
                            {"second import", "second export", 3, 2},
                            {"third import", "third export", 2, 1}};
  for (const Import& i : imports) module_env_add_indirect_binding(heap, env, name(i.local), i.module, name(i.target));
  gc_collect(a);
  EXPECT_EQ(heap.source_text_modules.size(), 3u);
  env = scoped_environment_get(a, root);
  ModuleEnvironmentRecord& r = module_env_record(heap, env);
  EXPECT_EQ(r.indirect.count(), 3u);
  for (const Import& i : imports) {
    SCOPED_TRACE(i.local);
    EXPECT_TRUE(module_env_has_indirect_binding(heap, env, name(i.local)));
    PropertyKey local = value_to_property_key(heap, name(i.local));
    bool found = false;
    r.indirect.for_each_live([&](const IndirectBindingSlot& s) {
      if (s.name != local) return;
      found = true;
      EXPECT_EQ(s.module, i.moved_module);
      EXPECT_EQ(s.target_name, value_to_property_key(heap, name(i.target)));
    });
    EXPECT_TRUE(found);
  }
}

TEST_F(GcCodeTest, PrivateNamesThatMoveOntoEachOthersHandlesAreAllFound) {
  without_stress();
  std::uint32_t env = new_private_environment(a, 2, 0).value();
  scoped_root_single(a, kRootPrivateEnvironment, env);
  garbage_string();
  Value first = name("#first private name");
  Value second = name("#second private name");
  std::uint32_t first_id = private_env_find_or_add_name(a, env, first).id;
  std::uint32_t second_id = private_env_find_or_add_name(a, env, second).id;
  gc_collect(a);
  ASSERT_EQ(heap.private_environments.size(), 1u);
  env = heap.handle_of(HeapKind::PrivateEnvironments, 0);
  EXPECT_EQ(name("#second private name").handle(), first.handle());
  EXPECT_EQ(private_env_resolve(a, env, name("#first private name")), first_id);
  EXPECT_EQ(private_env_resolve(a, env, name("#second private name")), second_id);
  EXPECT_EQ(private_env_record(heap, env).names.count(), 2u);
}

TEST(GcCodeFatal, ABindingNameIndexOfAllOnesStops) {
  auto agent = testing_support::make_test_agent();
  DeclarativeEnvironmentRecord r;
  NameEntry e{};
  e.key = std::uint64_t(0xFFFFFFFFu) << 32;
  r.bindings.entries.push_back(e);
  EnvironmentHandle env{1, agent->heap.push(std::move(r)).raw()};
  scoped_root_environment(*agent, env);
  EXPECT_EQ(fatal_message([&] { gc_collect(*agent); }), "assertion failed: index != u32::MAX");
}

// --- Function records ----------------------------------------------------------------

// A class's default constructor is the only holder of its class scope, its
// source text, its field initialiser and its private names.
TEST_F(GcCodeTest, ADefaultClassConstructorKeepsItsScopeSourceInitialiserAndPrivateNames) {
  // Dead records of each kind in front, so that the live ones move.
  new_declarative_environment(heap, EnvironmentHandle{});
  heap.push(SourceCodeRecord{name("source text nothing keeps")});
  heap_push_executable(heap, ExecutableRecord{});
  (void)new_private_environment(a, 1, 0);

  EnvironmentHandle scope = new_declarative_environment(heap, EnvironmentHandle{});
  declarative_env_create_mutable_binding(declarative_env_bindings(heap, scope), name("class scope binding"), false);
  std::uint32_t source = heap.push(SourceCodeRecord{name("class C { x = 1; #p; }"), 1}).raw();
  std::uint32_t initialiser = heap_push_executable(heap, ExecutableRecord{});
  std::uint32_t privates = new_private_environment(a, 1, 0).value();
  PrivateNameEntry p = private_env_find_or_add_name(a, privates, name("#p"));

  BuiltinConstructorRecord c;
  c.name = name("C");
  c.realm = realm.realm;
  c.environment_kind = 1;
  c.environment = scope.handle;
  c.source_code = source;
  c.field_initializer = initialiser;
  c.private_environment = privates;
  RootWord ctor = scoped_root_value_word(a, heap_push_builtin_constructor(heap, std::move(c)).value());
  gc_collect(a);

  const BuiltinConstructorRecord& r =
      heap.get(BaseIndex<BuiltinConstructorRecord>::from_raw(scoped_value_get(a, ctor).handle()));
  EXPECT_TRUE(declarative_env_has_binding(declarative_env_bindings(heap, EnvironmentHandle{1, r.environment}),
                                          name("class scope binding")));
  ASSERT_LT(heap.slot_of(HeapKind::SourceCodes, r.source_code), heap.source_codes.size());
  EXPECT_EQ(text(heap.get(BaseIndex<SourceCodeRecord>::from_raw(r.source_code)).source), "class C { x = 1; #p; }");
  EXPECT_LT(heap.slot_of(HeapKind::Executables, r.field_initializer), heap.executables.size());
  EXPECT_EQ(private_env_resolve(a, r.private_environment, name("#p")), p.id);
  EXPECT_EQ(text(r.name), "C");
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}

// --- Compiled code ---------------------------------------------------------------------

// Constants are rewritten by their tags; a heap string named only by a
// binding site's name key stays alive and the key follows it.
TEST_F(GcCodeTest, ExecutableConstantsAndSiteNamesFollowTheirRecords) {
  garbage_string();
  heap_push_object_record(heap);
  Value site_name = name("a name only a binding site holds");
  ExecutableRecord exe;
  exe.code = CodeRef(new ExecutableCode());
  exe.code->constants.push_back(obj(make()).value());
  exe.code->constants.push_back(name("a constant string"));
  exe.code->constants.push_back(Value::heap(Tag::Number, heap.push(NumberHeapData{2.5}).raw()));
  exe.code->constants.push_back(Value::integer(42));
  exe.code->sites.push_back(BindingSiteCache{0x0000FFFF00000000ull, binding_site_name_key(site_name)});
  ScopedIndex root = scoped_root_heap_record(a, heap_push_executable(heap, std::move(exe)));
  gc_collect(a);

  const ExecutableRecord& r = heap.get(BaseIndex<ExecutableRecord>::from_raw(scoped_get_single(a, root, 128)));
  const auto& k = r.code->constants;
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[0].tag(), Tag::Object);
  EXPECT_LT(heap.slot_of(HeapKind::OrdinaryObjects, k[0].handle()), heap.objects.size());
  EXPECT_EQ(text(k[1]), "a constant string");
  EXPECT_EQ(heap.get(BaseIndex<NumberHeapData>::from_raw(k[2].handle())).value, 2.5);
  EXPECT_EQ(k[3].bits(), Value::integer(42).bits());
  std::uint64_t key = r.code->sites[0].name_key;
  ASSERT_EQ(key & 0xFF, 0u);
  EXPECT_EQ(text(Value::heap(Tag::String, static_cast<std::uint32_t>(key >> 32) + 1)), "a name only a binding site holds");
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}

// A lookup-cache handle whose moved slot is all ones saturates there; the
// strong rule of every other kind stops.
TEST(GcCodeShift, LookupCacheHandlesSaturateWhereOtherHandlesStop) {
  std::uint8_t no_bits = 0;
  ShiftTable t = ShiftTable::build(&no_bits, 1, 0, 0, 0, 0, 5);
  EXPECT_EQ(t.shift_saturating(0), 0xFFFFFFFFu);
  EXPECT_EQ(fatal_message([&] { (void)t.shift(0); }), "assertion failed: index != u32::MAX");
  EXPECT_EQ(t.shift_saturating(3), t.shift(3));
}

// --- Call frames ---------------------------------------------------------------------

// An active frame's function environment and generator are roots only in
// the frames whose return kind reads them (3 and 5; 6): the plain entry
// leaves an earlier call's values there, which the collector must not follow.
TEST_F(GcCodeTest, FrameRecordsKeepOnlyTheHandlesTheirReturnKindReads) {
  without_stress();
  EnvironmentHandle global_env = realm_global_environment_handle(a, realm.realm);
  new_function_environment_record(heap, Value(), Object::none(), global_env, false);
  heap_push_generator(heap, GeneratorRecord{});
  const EnvironmentHandle env = new_function_environment_record(heap, Value(), Object::none(), global_env, false);
  const std::uint32_t generator = heap_push_generator(heap, GeneratorRecord{}).handle();
  constexpr std::uint32_t kStale = 0xFFFFFFFFu;
  const std::uint8_t kinds[] = {InlineCallFrame::Plain, InlineCallFrame::Setter, InlineCallFrame::Construct,
                                InlineCallFrame::SuperBase, InlineCallFrame::DerivedConstruct,
                                InlineCallFrame::SuperDerived, InlineCallFrame::Generator};
  for (std::uint8_t kind : kinds) {
    InlineCallFrame f;
    f.return_kind = kind;
    const bool derived = kind == InlineCallFrame::DerivedConstruct || kind == InlineCallFrame::SuperDerived;
    f.function_environment = derived ? env.handle : kStale;
    f.generator = kind == InlineCallFrame::Generator ? generator : kStale;
    a.pools.frames.push_back(f);
  }
  a.pools.frames_in_use = a.pools.frames.size();
  gc_collect(a);
  // The two kept records moved over the two dead ones made before them.
  for (std::size_t i = 0; i < a.pools.frames.size(); ++i) {
    const InlineCallFrame& f = a.pools.frames[i];
    const bool derived =
        f.return_kind == InlineCallFrame::DerivedConstruct || f.return_kind == InlineCallFrame::SuperDerived;
    EXPECT_EQ(f.function_environment, derived ? env.handle - 1 : kStale) << i;
    EXPECT_EQ(f.generator, f.return_kind == InlineCallFrame::Generator ? generator - 1 : kStale) << i;
  }
  a.pools.frames_in_use = 0;
  a.pools.frames.clear();
}

// A frame record above the frame depth keeps handles of an earlier call: a
// stress collection poisons it, and taking it for a new call overwrites it.
TEST_F(GcCodeTest, IdleFrameRecordsArePoisonedByAStressCollectionAndOverwrittenWhenTaken) {
  agent_set_gc_stress(a, GcStressOptions{1, 0, false});
  a.pools.frames.push_back(InlineCallFrame{});
  a.pools.frames[0].return_kind = InlineCallFrame::Generator;
  a.pools.frames[0].caller_executable = 5;
  a.pools.frames[0].generator = 7;
  gc_collect(a);
  const InlineCallFrame& poisoned = a.pools.frames[0];
  EXPECT_EQ(poisoned.return_kind, InlineCallFrame::Poisoned);
  EXPECT_EQ(poisoned.caller_executable, 0xFFFFFFFFu);
  EXPECT_EQ(poisoned.generator, 0xFFFFFFFFu);

  // Reading it as the running frame stops at once.
  Vm vm;
  vm.depth = 1;
  a.pools.frames_in_use = 1;
  EXPECT_EQ(fatal_message([&] { (void)vm_leave_inline_frame(a, vm, true); }), "a stale call frame was read");
  a.pools.frames_in_use = 0;

  InlineCallFrame& taken = vm_take_frame_record(a);
  EXPECT_EQ(&taken, &a.pools.frames[0]);
  EXPECT_EQ(taken.return_kind, InlineCallFrame::Plain);
  EXPECT_EQ(taken.caller_executable, 0u);
  EXPECT_EQ(taken.generator, 0u);
  EXPECT_EQ(taken.function_environment, 0u);
}

}  // namespace
}  // namespace kelvo
