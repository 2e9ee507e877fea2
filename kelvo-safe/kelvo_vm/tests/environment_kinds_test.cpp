// The environment kinds through their dispatchers: global declarations and
// the object part, function records and this, module imports, private
// names, name resolution, and the collector's tracing of every record.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// Fixture that puts a global environment under the running execution context. Functions such as
// resolve_binding and resolve_this_binding take no environment argument, so they start from the
// code state set here, and a test picks its starting scope by replacing the lexical environment.
class EnvironmentKindsTest : public testing_support::ObjectsTest {
 protected:
  EnvironmentKindsTest() {
    global_env = testing_support::make_test_global(a, realm.realm);
    ExecutionContext& c = a.execution_contexts[a.execution_contexts.size() - 1];
    // Lexical and variable lookups both begin at the global environment, and 0 means that no
    // private environment is in force.
    c.code = ExecutionContext::CodeState{global_env, global_env, 0, false};
  }
  Value name(const std::string& text) { return string_from_text(heap, text); }
  Object global_object() { return realm_global_object(a, realm.realm); }
  // Replaces the lexical environment only; the private environment and the rest of the running
  // code state stay as they are.
  void set_lexical(EnvironmentHandle env) { agent_running_code_state(a).lexical = env; }

  // The thrown error's "Kind: message".
  std::string error_text(Value error) {
    // The value's handle is read as an ErrorRecord index without a check of its type, so the
    // argument must be an error object.
    const ErrorRecord& e = heap.get(BaseIndex<ErrorRecord>::from_raw(error.handle()));
    // The error kind is used as an index below, so the order of these names has to follow the
    // order of the enum.
    static const char* kKinds[] = {"Error", "AggregateError", "EvalError", "RangeError",
                                   "ReferenceError", "SyntaxError", "TypeError", "URIError"};
    return std::string(kKinds[static_cast<int>(e.kind)]) + ": " + string_as_wtf8(a, e.message);
  }
  // Gives a fixed text when nothing was thrown, so that a missing error shows up as a readable
  // mismatch instead of a read of an error that is not there.
  template <class T>
  std::string thrown(const Completion<T>& c) {
    return c.is_throw() ? error_text(c.error().value) : "<no error>";
  }
  // Any outcome other than Thrown gives the same fixed text.
  template <class T>
  std::string thrown(const TryResult<T>& r) {
    return r.kind() == TryResult<T>::Kind::Thrown ? error_text(r.error()) : "<no error>";
  }

  EnvironmentHandle global_env;
};

TEST_F(EnvironmentKindsTest, GlobalLexicalDeclarationsShadowTheGlobalObject) {
  Value x = name("x");
  ASSERT_FALSE(global_env_create_global_var_binding(a, global_env, x, false).is_throw());
  EXPECT_TRUE(global_env_has_var_name(heap, global_env, x));
  ASSERT_FALSE(environment_set_mutable_binding(a, global_env, x, Value::integer(1), true).is_throw());
  Completion<Value> from_object = environment_get_binding_value(a, global_env, x, true);
  ASSERT_FALSE(from_object.is_throw());
  EXPECT_EQ(from_object.value(), Value::integer(1));

  // The resolution finds the global object's property first, then the
  // lexical binding that shadows it; the cached location is dropped.
  std::optional<Reference> before = resolve_binding(a, x, CacheHandle());
  // With x held by the object part alone, the reference still names the global environment as a
  // whole, not one of its two parts.
  ASSERT_TRUE(before);
  EXPECT_EQ(reference_environment(*before), global_env);
  // The memo is filled by hand with values that differ from its empty markers, so that the reset
  // below can be observed.
  heap.global_binding_memo.values_class = 1;
  heap.global_binding_memo.site_key = 0;
  // A lexical x now exists beside the object's property. A memo kept from before would go on
  // pointing to the property and hide the new binding.
  ASSERT_FALSE(global_env_create_immutable_binding(a, global_env, x).is_throw());
  EXPECT_EQ(heap.global_binding_memo.values_class, kNoElementArrayClass);
  EXPECT_EQ(heap.global_binding_memo.site_key, Heap::GlobalBindingMemo::kNoSiteKey);
  // The lexical part answers first: the read throws although the property still holds 1 and the
  // read is not strict.
  EXPECT_EQ(thrown(environment_get_binding_value(a, global_env, x, false)),
            "ReferenceError: Could not get value of binding 'x': binding is uninitialized.");
  ASSERT_FALSE(environment_initialize_binding(a, global_env, x, Value::integer(2)).is_throw());
  EXPECT_EQ(environment_get_binding_value(a, global_env, x, false).value(), Value::integer(2));
  // A binding made by global_env_create_immutable_binding rejects writes from sloppy code too.
  EXPECT_EQ(thrown(environment_set_mutable_binding(a, global_env, x, Value::integer(3), false)),
            "TypeError: invalid assignment to const 'x'");
  // Lexical names are unique in the global environment, so a second declaration of x throws
  // whether or not it is mutable.
  EXPECT_EQ(thrown(global_env_create_mutable_binding(a, global_env, x, false)),
            "TypeError: Redeclaration of global binding 'x'.");

  // A strict read of a name neither part has.
  Value y = name("y");
  EXPECT_EQ(thrown(environment_get_binding_value_try(a, global_env, y, true)),
            "ReferenceError: Property 'y' does not exist in object.");
  // The same missing name gives undefined when the read is not strict.
  EXPECT_EQ(environment_get_binding_value(a, global_env, y, false).value(), Value::undefined());
  global_env_var_names_remove(heap, global_env, x);
  EXPECT_FALSE(global_env_has_var_name(heap, global_env, x));
}

TEST_F(EnvironmentKindsTest, GlobalDeclarationChecks) {
  Object g = global_object();
  auto define = [&](const char* k, PropertyDescriptor d) {
    // ASSERT_TRUE returns from the lambda only, so a failed definition marks the test as failed
    // while its body runs on.
    ASSERT_TRUE(object_internal_define_own_property(a, g, key(k), d).value());
  };
  // The three flags are writable, enumerable and configurable, in that order. All three properties
  // are non-configurable, since a configurable one could be redefined freely and would test
  // nothing.
  define("fixedData", PropertyDescriptor::data(Value::integer(1), true, true, false));
  define("fixedAccessor", PropertyDescriptor::accessor(Value::undefined(), Value::undefined(), true, false));
  define("hidden", PropertyDescriptor::data(Value::integer(1), true, false, false));
  // Expected answers per name. A var needs just an existing property or an extensible object, so
  // it passes everywhere here. A function over a non-configurable property needs a writable and
  // enumerable data property: the accessor fails, and so does hidden, which is not enumerable.
  struct Case {
    const char* name;
    bool function, var;
  } cases[] = {{"absent", true, true}, {"fixedData", true, true}, {"fixedAccessor", false, true}, {"hidden", false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(global_env_can_declare_global_function(a, global_env, name(c.name)).value(), c.function) << c.name;
    EXPECT_EQ(global_env_can_declare_global_var(a, global_env, name(c.name)).value(), c.var) << c.name;
  }

  // A function over a non-configurable writable property keeps its flags.
  Value f = Value::integer(42);
  // The last argument asks for a deletable binding, but the property is already non-configurable,
  // so just its value changes from 1 to 42.
  ASSERT_FALSE(global_env_create_global_function_binding(a, global_env, name("fixedData"), f, true).is_throw());
  std::optional<PropertyDescriptor> d = object_internal_get_own_property(a, g, key("fixedData")).value();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value, f);
  EXPECT_FALSE(d->is_configurable());

  // On a non-extensible global object a var only joins the var names.
  BaseIndex<ObjectRecord> record = BaseIndex<ObjectRecord>::from_raw(g.handle());
  // The flag is switched on in the record's shape directly, and it has to come after the
  // definitions above, which add properties.
  heap.get(record).shape = heap.get(record).shape.with_flag(true);
  EXPECT_FALSE(global_env_can_declare_global_var(a, global_env, name("fresh")).value());
  // Creation succeeds even though the check just before said no: it records the name and leaves
  // the object without a property.
  ASSERT_FALSE(global_env_create_global_var_binding(a, global_env, name("fresh"), true).is_throw());
  EXPECT_TRUE(global_env_has_var_name(heap, global_env, name("fresh")));
  EXPECT_FALSE(object_internal_has_property(a, g, key("fresh")).value());
  // The object part called directly has no such leniency and throws when the property cannot be
  // defined.
  EXPECT_EQ(thrown(object_env_create_mutable_binding(a, global_env_object_part(heap, global_env), name("fresh"), true)),
            "TypeError: Failed to defined property on object");
}

// Builds the chain block, arrow, f, global to show which record supplies this, then covers sloppy
// this, writes of missing names and super.
TEST_F(EnvironmentKindsTest, FunctionRecordsAndThis) {
  std::uint64_t charged = heap.allocation_counter;
  EnvironmentHandle f = new_function_environment_record(heap, Value(), Object::none(), global_env, false);
  // Creating one function record adds exactly 96 to the allocation counter; a change in that
  // charge shows up here.
  EXPECT_EQ(heap.allocation_counter - charged, 96u);
  // The last argument marks the record's this as lexical, so it has none of its own.
  EnvironmentHandle arrow = new_function_environment_record(heap, Value(), Object::none(), f, true);
  EnvironmentHandle block = new_declarative_environment(heap, arrow);
  set_lexical(block);
  // The walk starts at block, passes it because a declarative record has no this, passes arrow
  // because its this is lexical, and stops at f.
  EXPECT_EQ(get_this_environment(a), f);
  // Finding the record is not enough: f has not been given a this value yet, so resolving it
  // throws.
  EXPECT_EQ(thrown(resolve_this_binding(a)), "ReferenceError: Uninitialized this binding");
  ASSERT_FALSE(bind_this_value(a, f, Value::integer(7)).is_throw());
  EXPECT_EQ(resolve_this_binding(a).value(), Value::integer(7));
  // A this value can be bound once per record; the second attempt throws instead of replacing 7.
  EXPECT_EQ(thrown(bind_this_value(a, f, Value::integer(8))), "ReferenceError: [[ThisBindingStatus]] is INITIALIZED");

  // Sloppy functions called with undefined see the global this value.
  EnvironmentHandle sloppy = new_function_environment_record(heap, Value(), Object::none(), global_env, false);
  ordinary_call_bind_this(a, 2, realm.realm, sloppy, Value::undefined());
  set_lexical(sloppy);
  EXPECT_EQ(resolve_this_binding(a).value(), global_object().value());
  set_lexical(global_env);
  EXPECT_EQ(resolve_this_binding(a).value(), global_object().value());

  Value x = name("x");
  // f holds no x. A strict write reports that and creates nothing, which leaves the name free for
  // the sloppy write that follows.
  EXPECT_EQ(thrown(environment_set_mutable_binding(a, f, x, Value::integer(1), true)),
            "ReferenceError: Could not set mutable binding 'x'.");
  // The sloppy write creates x in f itself and does not pass outward to the global environment.
  ASSERT_FALSE(environment_set_mutable_binding(a, f, x, Value::integer(1), false).is_throw());
  EXPECT_TRUE(environment_has_binding(a, f, x).value());
  EXPECT_EQ(environment_outer(heap, f), global_env);

  // A class element environment: this bound, super from the home object.
  BaseIndex<ObjectRecord> home = make();
  // This form takes the this value at creation, so no bind_this_value call is needed before
  // reading it.
  EnvironmentHandle element = push_function_environment_record(heap, Value(), Value::integer(1), obj(home), global_env);
  EXPECT_EQ(get_this_binding(a, element).value(), Value::integer(1));
  // The super base is the prototype of the home object, not the home object itself.
  EXPECT_EQ(get_super_base(a, element), object_prototype().value());
  // f was created without a home object, which gives undefined and not an error.
  EXPECT_EQ(get_super_base(a, f), Value::undefined());
}

TEST_F(EnvironmentKindsTest, ModuleImportsReadThroughToTheExporter) {
  // Module 0 declares `v`; module 1 re-exports it as `w`; module 2 imports `w`.
  EnvironmentHandle envs[3];
  // Environment i belongs to module record i. Indirect bindings name their target by module index,
  // so the records have to be pushed in this order.
  for (std::uint32_t i = 0; i < 3; ++i) {
    envs[i] = new_module_environment(heap, global_env);
    SourceTextModuleRecord m;
    m.environment = envs[i].handle;
    heap.push(std::move(m));
  }
  Value v = name("v"), w = name("w"), imported = name("imported");
  environment_create_mutable_binding(a, envs[0], v, false).is_throw();
  // Each indirect binding stores a module index and a name there, no value. Reading imported goes
  // to w in module 1 and from there to v in module 0.
  module_env_add_indirect_binding(heap, envs[1], w, 0, v);
  module_env_add_indirect_binding(heap, envs[2], imported, 1, w);

  EXPECT_TRUE(environment_has_binding(a, envs[2], imported).value());
  // The exporter's v is still uninitialized, and the message gives the importer's own name for it,
  // not v.
  EXPECT_EQ(thrown(environment_get_binding_value(a, envs[2], imported, true)),
            "ReferenceError: attempted to access uninitialized binding imported");
  // Only module 0 is written; the importer sees 5 at once because its binding reads through.
  ASSERT_FALSE(environment_initialize_binding(a, envs[0], v, Value::integer(5)).is_throw());
  EXPECT_EQ(environment_get_binding_value(a, envs[2], imported, true).value(), Value::integer(5));
  // An import cannot be assigned from the importing side, even by a sloppy write.
  EXPECT_EQ(thrown(environment_set_mutable_binding(a, envs[2], imported, Value::integer(1), false)),
            "TypeError: Cannot assign to immutable binding 'imported'.");
  // Module code is strict: a missing name throws even from sloppy callers.
  EXPECT_EQ(thrown(environment_set_mutable_binding(a, envs[0], name("z"), Value::integer(1), false)),
            "ReferenceError: Cannot assign to nonexisting binding 'z'.");
  EXPECT_EQ(get_this_binding(a, envs[0]).value(), Value::undefined());

  // A cycle, which linking refuses, stops instead of spinning.
  module_env_add_indirect_binding(heap, envs[0], name("loop"), 1, name("loop"));
  // Completes the loop: module 0 sends the name to module 1, which sends it back to module 0.
  module_env_add_indirect_binding(heap, envs[1], name("loop"), 0, name("loop"));
  // The cycle ends in a fatal stop and not in a catchable error, hence fatal_message.
  EXPECT_EQ(fatal_message([&] { (void)module_env_resolve_indirect_binding(a, envs[0], name("loop")); }),
            "import bindings form a cycle");
}

TEST_F(EnvironmentKindsTest, PrivateNamesGetAgentWideIds) {
  // The second argument is the number of names to reserve ids for, the third the enclosing private
  // environment, with 0 for none. This call takes ids 0 and 1, the next one id 2.
  std::uint32_t outer = new_private_environment(a, 2, 0).value();
  std::uint32_t inner = new_private_environment(a, 1, outer).value();
  // Names are added after both ranges exist. The inner x getting 2 shows that ids are fixed when
  // an environment is created, not in the order names arrive.
  PrivateNameEntry x_outer = private_env_find_or_add_name(a, outer, name("x"));
  PrivateNameEntry y_outer = private_env_find_or_add_name(a, outer, name("y"));
  PrivateNameEntry x_inner = private_env_find_or_add_name(a, inner, name("x"));
  EXPECT_EQ(x_outer.id, 0u);
  EXPECT_EQ(y_outer.id, 1u);
  EXPECT_EQ(x_inner.id, 2u);
  // Adding a name that is already present finds the old entry and reports added as false.
  EXPECT_FALSE(private_env_find_or_add_name(a, outer, name("x")).added);
  // y is missing from the inner environment and is found in the outer one, while x below stops at
  // the inner entry that shadows it.
  EXPECT_EQ(private_env_resolve(a, inner, name("y")), 1u);
  EXPECT_EQ(private_env_resolve(a, inner, name("x")), 2u);
  EXPECT_EQ(private_env_resolve(a, inner, name("absent")), std::nullopt);
  // Ids are looked up through the chain too: 1 lies in the outer range, and 3 lies in neither.
  EXPECT_EQ(private_env_name_description(a, inner, 1).value(), name("y"));
  EXPECT_EQ(private_env_name_description(a, inner, 3), std::nullopt);

  // A second evaluation of the same body gets a disjoint range.
  std::uint32_t again = new_private_environment(a, 2, 0).value();
  // Ids 0 to 2 are taken, so the new x starts at 3 although an x with the same text already has an
  // id.
  EXPECT_EQ(private_env_find_or_add_name(a, again, name("x")).id, 3u);

  // Running the counter out is a catchable error that changes nothing.
  a.private_name_counter = std::numeric_limits<std::uint32_t>::max() - 1;
  // From the maximum less 1, two more ids would pass the 32-bit limit, while one more just reaches
  // it.
  EXPECT_EQ(thrown(new_private_environment(a, 2, 0)), "RangeError: too many private names");
  EXPECT_EQ(a.private_name_counter, std::numeric_limits<std::uint32_t>::max() - 1);
  // Possible only because the failed request left the counter where it was.
  EXPECT_FALSE(new_private_environment(a, 1, 0).is_throw());
}

// The chain runs inner, f, outer, global, with p bound in f and x in outer.
TEST_F(EnvironmentKindsTest, ResolutionWalksInnerRecordsFirst) {
  Value x = name("x");
  EnvironmentHandle outer = new_declarative_environment(heap, global_env);
  EnvironmentHandle f = new_function_environment_record(heap, Value(), Object::none(), outer, false);
  EnvironmentHandle inner = new_declarative_environment(heap, f);
  declarative_env_create_mutable_binding(declarative_env_bindings(heap, outer), x, false);
  declarative_env_create_mutable_binding(function_env_bindings(heap, f), name("p"), false);
  set_lexical(inner);
  // An unresolvable name still gives an engaged optional, as missing shows below, so the result is
  // dereferenced directly.
  auto base = [&](Value n) { return reference_environment(*resolve_binding(a, n, CacheHandle())); };
  // The walk passes inner, which is empty, and f, which binds only p.
  EXPECT_EQ(base(x), outer);
  EXPECT_EQ(base(name("p")), f);
  std::optional<Reference> missing = resolve_binding(a, name("nowhere"), CacheHandle());
  ASSERT_TRUE(missing);
  EXPECT_TRUE(reference_is(*missing, ReferenceVariant::Unresolvable));
  // Unlike resolve_binding, this form takes the starting environment and the strictness as
  // arguments, and the strictness ends up in the reference.
  Completion<Reference> full = resolve_binding_full(a, inner, x, CacheHandle(), true);
  ASSERT_FALSE(full.is_throw());
  EXPECT_TRUE(reference_is_strict(full.value()));
  EXPECT_EQ(reference_environment(full.value()), outer);
}

TEST_F(EnvironmentKindsTest, TheCollectorKeepsEnvironmentChainsAndRewritesThem) {
  // Garbage records first, so that the live ones move down.
  for (int i = 0; i < 3; ++i) {
    new_declarative_environment(heap, EnvironmentHandle{});
    new_function_environment_record(heap, Value(), Object::none(), EnvironmentHandle{}, true);
    (void)new_private_environment(a, 1, 0);
  }
  // A long name lives on the heap, so the collector also has to keep it alive and rewrite the keys
  // that refer to it.
  Value x = name("a binding name long enough for the heap");
  EnvironmentHandle outer = new_declarative_environment(heap, global_env);
  declarative_env_create_mutable_binding(declarative_env_bindings(heap, outer), x, false);
  EnvironmentHandle f = new_function_environment_record(heap, Value(), Object::none(), outer, false);
  // The inner call runs first. The three garbage environments took ids 0 to 2, so the enclosing
  // one reserves 3 and this one 4.
  std::uint32_t priv = new_private_environment(a, 1, new_private_environment(a, 1, 0).value()).value();
  private_env_find_or_add_name(a, priv, x);
  // From here the new records hang on the running code state alone: f through its lexical field,
  // outer through f, and both private environments through priv. The locals are not rewritten and
  // must not be used after the collection.
  set_lexical(f);
  agent_running_code_state(a).private_environment = priv;
  gc_collect(a);

  // Handles are renumbered (down after a compaction, up under stress
  // bases): the records are checked through the rewritten handles.
  const ExecutionContext::CodeState& code = agent_running_code_state(a);
  // Kind 2 is a function record and kind 1, checked below, a declarative one; a collection may
  // change the handle but not the kind.
  EXPECT_EQ(code.lexical.kind, 2);
  EnvironmentHandle moved_outer = environment_outer(heap, code.lexical);
  EXPECT_EQ(moved_outer.kind, 1);
  // Compared with the realm's handle and not with global_env, which is a plain copy held by the
  // fixture.
  EXPECT_EQ(environment_outer(heap, moved_outer), realm_global_environment_handle(a, realm.realm));
  // Built again from its text, since x still holds the handle from before the collection.
  Value moved_name = name("a binding name long enough for the heap");
  EXPECT_TRUE(declarative_env_has_binding(declarative_env_bindings(heap, moved_outer), moved_name));
  EXPECT_EQ(function_env_bindings(heap, code.lexical).entries.size(), 0u);
  EXPECT_NE(private_env_record(heap, code.private_environment).outer, 0u);
  // Private ids are not renumbered when environments move, so x keeps 4.
  EXPECT_EQ(private_env_resolve(a, code.private_environment, moved_name), 4u);
  // Five private environments were made and the three unreachable ones are gone.
  EXPECT_EQ(heap.private_environments.size(), 2u);
  // f never got a this value, and moving the record must not make it look bound.
  EXPECT_EQ(resolve_this_binding(a).is_throw(), true);
}

}  // namespace
}  // namespace kelvo
