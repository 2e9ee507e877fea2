// Script function records: creation, naming and making constructors.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/bound_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/property_access.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::enter_realm;
using testing_support::exit_realm;
using testing_support::fatal_message;
using testing_support::make_test_global;

// Gives the base context a code state before the test body runs, because creating a function reads
// the source code, strictness and private environment of the running code. Without that state,
// creation stops the agent, as the end of the first test shows.
class ScriptFunctionTest : public testing_support::ObjectsTest {
 protected:
  ScriptFunctionTest() {
    a.execution_contexts.back().code = ExecutionContext::CodeState{};
    // A placeholder record: the collector checks every source-code handle.
    a.execution_contexts.back().code->source_code = heap.push(SourceCodeRecord{}).raw();
  }
  BaseIndex<ECMAScriptFunctionRecord> create(OrdinaryFunctionParams p = {}) { return ordinary_function_create(a, p); }
  const ECMAScriptFunctionRecord& record(BaseIndex<ECMAScriptFunctionRecord> f) { return heap.get(f); }
  // A missing property fails the test but still answers an empty descriptor, so the caller can go
  // on comparing fields without touching an empty optional.
  PropertyDescriptor own(BaseIndex<ECMAScriptFunctionRecord> f, const std::string& k) {
    auto d = function_get_own_property(a, ecmascript_function_object(f), key(k));
    EXPECT_TRUE(d.has_value()) << k;
    return d.value_or(PropertyDescriptor{});
  }
  std::string text(Value v) { return std::string(string_bytes(heap, v)); }
  // No description and an empty one are different symbols for naming: the first stores undefined
  // and gives an empty name, the second stores "" and gives "[]".
  Value symbol(std::optional<std::string> description) {
    SymbolHeapData s;
    s.description = description ? string_from_text(heap, *description) : Value::undefined();
    s.id = 1000 + heap.ecmascript_functions.size();
    return Value::heap(Tag::Symbol, heap.push(std::move(s)).raw());
  }

  // The base context's record (kept current by the collector).
  std::uint32_t current_source() { return a.execution_contexts[0].code->source_code; }
};

TEST_F(ScriptFunctionTest, CreationTakesContextStateAndModes) {
  // The script is set on the outer context and left out of the inner one entered next, so finding
  // it in the new record shows that creation looks outward through the contexts.
  a.execution_contexts.back().script_or_module = ScriptOrModule{1, 3};
  enter_realm(a, realm.realm);  // an inner context without a script of its own
  a.execution_contexts.back().code = ExecutionContext::CodeState{};
  a.execution_contexts.back().code->strict = true;
  a.execution_contexts.back().code->source_code = 9;
  // Read right before the creation, so the growth of 72 belongs to this one function record; a
  // backing object made at the same time would add to it.
  std::uint64_t before = heap.allocation_counter;

  OrdinaryFunctionParams p;
  p.expected_argument_count = 2;
  p.environment = EnvironmentHandle{1, 4};
  p.executable = 5;
  BaseIndex<ECMAScriptFunctionRecord> f = create(p);
  // This reference is used up before the next creation adds a record to the heap; the later checks
  // look the record up again.
  const ECMAScriptFunctionRecord& r = record(f);
  EXPECT_EQ(heap.allocation_counter - before, 72u);
  EXPECT_EQ(r.script_or_module, (ScriptOrModule{1, 3}));
  EXPECT_EQ(r.source_code, 9u);
  EXPECT_TRUE(r.strict);  // the running code's strictness
  EXPECT_EQ(r.this_mode, ThisMode::Strict);
  // A new function is no constructor. It becomes one when function_prototype_create runs or, in
  // some tests below, when the kind is written into the record by hand.
  EXPECT_EQ(r.constructor_kind, ConstructorKind::None);
  EXPECT_EQ(r.realm, realm.realm);
  EXPECT_EQ(r.environment, (EnvironmentHandle{1, 4}));
  EXPECT_EQ(r.executable, 5u);
  EXPECT_EQ(r.length, 2);
  EXPECT_TRUE(r.backing_slot.is_none());
  EXPECT_TRUE(r.name.is_empty());

  // A given source code brings its own strictness; lexical this wins.
  a.execution_contexts.back().code->strict = false;
  p.source_code = 11;
  EXPECT_EQ(record(create(p)).this_mode, ThisMode::Global);
  // Strict is switched on together with the lexical this, so the answer Lexical shows that it wins
  // over Strict as well as over Global.
  p.lexical_this = true;
  p.strict = true;
  EXPECT_EQ(record(create(p)).this_mode, ThisMode::Lexical);
  EXPECT_EQ(record(create(p)).source_code, 11u);

  // Back in the base context the code state is removed. A source code of 0 makes creation ask the
  // running code for one, and with none to ask it must stop instead of storing a bad handle.
  exit_realm(a);
  a.execution_contexts.back().code.reset();
  p.source_code = 0;
  EXPECT_EQ(fatal_message([&] { create(p); }), "Agent is corrupted");
}

TEST_F(ScriptFunctionTest, LongParameterListsAndOtherPrototypesGetTheirBackingAtOnce) {
  struct Case {
    std::uint32_t count;
    bool own_prototype;
    bool backing;
    std::uint8_t byte;
  };
  // The record holds the length in one byte, which stops at 255. A count of 255 still fits, so no
  // backing is made; 256 does not, so the byte reads 255 and the true count goes into the backing
  // object's "length". The last case needs a backing for another reason: its prototype is kept in
  // that object's shape.
  for (Case c : {Case{254, false, false, 254}, Case{255, false, false, 255}, Case{256, false, true, 255},
                 Case{300, false, true, 255}, Case{1, true, true, 1}}) {
    OrdinaryFunctionParams p;
    p.expected_argument_count = c.count;
    if (c.own_prototype) p.prototype = object_prototype();
    BaseIndex<ECMAScriptFunctionRecord> f = create(p);
    // The backing is looked at before the property questions below, so what is seen is the work of
    // the creation itself.
    EXPECT_EQ(!record(f).backing_slot.is_none(), c.backing) << c.count;
    EXPECT_EQ(record(f).length, c.byte) << c.count;
    // Whoever reads "length" gets the full count on either path: 300 comes out as 300 although the
    // byte says 255.
    EXPECT_EQ(own(f, "length"), PropertyDescriptor::data(Value::integer(c.count), false, false, true)) << c.count;
    if (c.own_prototype) {
      EXPECT_EQ(ordinary_shape_prototype(heap, record(f).backing_slot.get()), object_prototype());
    }
    // Naming must also work when a backing already exists: the name then has to be added there as
    // a property, after "length" at position 0, and not just stored in the record.
    set_function_name(a, f, key("g"));
    EXPECT_EQ(text(own(f, "name").value), "g");
    if (c.backing) {
      // "length" then "name", both read-only and configurable.
      EXPECT_EQ(own(f, "name").configurable, kFlagTrue);
      EXPECT_EQ(own(f, "name").writable, kFlagFalse);
      EXPECT_EQ(shape_find_key(heap, record(f).backing_slot.get(), key("name")).position, 1u);
    }
  }
}

TEST_F(ScriptFunctionTest, NamesFromEveryKeyKind) {
  std::uint32_t env = new_private_environment(a, 1, 0).value();
  // A private environment keeps a name's description without its '#'.
  std::uint32_t id = private_env_find_or_add_name(a, env, string_from_text(heap, "x")).id;
  // A private name is looked up through the running code's private environment, so the environment
  // has to be in place before the name is used as a key.
  a.execution_contexts.back().code->private_environment = env;
  struct Case {
    PropertyKey key;
    FunctionNamePrefix prefix;
    const char* name;
  };
  // A symbol's description is put in brackets and a prefix is joined with a space. A symbol
  // without a description gives an empty name, so the prefix and its space remain: "get ". The '#'
  // missing from the stored private name is put back, giving "set #x".
  const Case cases[] = {
      {key("f"), FunctionNamePrefix::None, "f"},
      {key(""), FunctionNamePrefix::None, ""},
      {PropertyKey::integer(5), FunctionNamePrefix::None, "5"},
      {key("f"), FunctionNamePrefix::Bound, "bound f"},
      {PropertyKey::from_value_unchecked(symbol("Symbol.iterator")), FunctionNamePrefix::Get, "get [Symbol.iterator]"},
      {PropertyKey::from_value_unchecked(symbol(std::nullopt)), FunctionNamePrefix::Get, "get "},
      {PropertyKey::from_value_unchecked(symbol("")), FunctionNamePrefix::None, "[]"},
      {PropertyKey::private_name(id), FunctionNamePrefix::Set, "set #x"},
  };
  for (const Case& c : cases) {
    // A new function for each case, since a function may be named once and a second naming stops
    // the agent, as checked below.
    BaseIndex<ECMAScriptFunctionRecord> f = create();
    set_function_name(a, f, c.key, c.prefix);
    EXPECT_EQ(text(record(f).name), c.name);
  }

  BaseIndex<ECMAScriptFunctionRecord> f = create();
  set_function_name(a, f, key("once"));
  EXPECT_NE(fatal_message([&] { set_function_name(a, f, key("twice")); }), "<no fatal stop>");
  a.execution_contexts.back().code->private_environment = 0;
  // The function is created inside the call and has no name yet, so the stop comes from the failed
  // lookup of the private name and not from a second naming.
  EXPECT_EQ(fatal_message([&] { set_function_name(a, create(), PropertyKey::private_name(id)); }),
            "Should always find PrivateName in scope when calling SetFunctionName");
}

TEST_F(ScriptFunctionTest, MakingAConstructorAddsPrototypeAndConstructor) {
  // The flag reaches two properties: "prototype" on the function and "constructor" on the
  // prototype object. Both values are tried so that a fixed flag in either place would be noticed.
  for (bool writable : {true, false}) {
    BaseIndex<ECMAScriptFunctionRecord> f = create();
    // Named before the backing object exists, so the name has to be carried over when
    // function_prototype_create makes one; that puts "prototype" third, at position 2.
    set_function_name(a, f, key("C"));
    function_prototype_create(a, f, writable);
    EXPECT_EQ(record(f).constructor_kind, ConstructorKind::Base);
    ASSERT_FALSE(record(f).backing_slot.is_none());
    // The backing object made on demand holds "length", "name", "prototype".
    EXPECT_EQ(shape_find_key(heap, record(f).backing_slot.get(), key("prototype")).position, 2u);
    PropertyDescriptor proto = own(f, "prototype");
    EXPECT_EQ(proto.writable, PropertyDescriptor::flag(writable));
    EXPECT_EQ(proto.enumerable, kFlagFalse);
    EXPECT_EQ(proto.configurable, kFlagFalse);
    // The tag is asserted first because the handle is then used as an index of an ordinary object,
    // which would be wrong for another kind of value.
    ASSERT_EQ(proto.value.tag(), Tag::Object);
    BaseIndex<ObjectRecord> p = BaseIndex<ObjectRecord>::from_raw(proto.value.handle());
    EXPECT_EQ(ordinary_shape_prototype(heap, p), object_prototype());
    // Closes the circle: the function's "prototype" leads to an object whose "constructor" leads
    // back to the function. Unlike "prototype", it is configurable.
    auto constructor = ordinary_find_own_property(a, obj(p), p, key("constructor"));
    ASSERT_TRUE(constructor.has_value());
    EXPECT_EQ(*constructor,
              PropertyDescriptor::data(ecmascript_function_object(f).value(), writable, false, true));
    EXPECT_EQ(text(own(f, "name").value), "C");
  }

  // A given prototype is used as is.
  BaseIndex<ECMAScriptFunctionRecord> f = create();
  BaseIndex<ObjectRecord> given = make();
  // With a prototype handed in, the function just points to it. The object is not changed, so it
  // gains no "constructor" of its own.
  function_prototype_create(a, f, true, given);
  EXPECT_EQ(own(f, "prototype").value, obj(given).value());
  EXPECT_FALSE(ordinary_find_own_property(a, obj(given), given, key("constructor")).has_value());
}

// --- Running an executable -------------------------------------------------------

class RunExecutableTest : public ScriptFunctionTest {
 protected:
  // Puts the executable's heading line in front of the body, so tests write directives and
  // instructions alone. The result is rooted, which lets a test run the same executable several
  // times though a run may collect.
  ScopedIndex assemble(const std::string& body) {
    AssembleResult r = assemble_executables(a, "### executable 1: script\n" + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    return scoped_root_heap_record(a, r.executables.at(0).index);
  }
  // The arguments come by reference because a run may write into the caller's words, and the tests
  // look at them afterwards.
  Value run(ScopedIndex exe, std::vector<Value>& args) {
    ExecutionOutcome o = vm_execute_executable(a, exe, std::span<Value>(args));
    EXPECT_EQ(o.kind, ExecutionOutcome::Kind::Return);
    return o.value;
  }
};

TEST_F(RunExecutableTest, SimpleParameterListsTakeTheirSlotsStraightFromTheArguments) {
  // Two slots are filled from the arguments and the code reads the second one. With one argument
  // that slot is undefined, with three it is 2 and the third argument has no slot.
  ScopedIndex second = assemble(".direct_arguments 2\nGetValueFromIndex(1)\nReturn\n");
  std::vector<Value> one{Value::integer(1)};
  EXPECT_EQ(run(second, one), Value::undefined());
  std::vector<Value> three{Value::integer(1), Value::integer(2), Value::integer(3)};
  EXPECT_EQ(run(second, three), Value::integer(2));
  // The values now belong to the interpreter: the caller's words are gone.
  for (Value v : three) EXPECT_EQ(v, Value::undefined());
  std::vector<Value> none;
  EXPECT_EQ(run(second, none), Value::undefined());
  // The direct path leaves no scoped collection behind, whether there were too few arguments, too
  // many or none.
  EXPECT_EQ(a.scoped_collections.height(), 0u);
}

TEST_F(RunExecutableTest, OtherParameterListsAreRootedForTheRunAndCopiedBack) {
  // Without the direct-arguments directive the executable takes the general path, where the
  // caller's words must come back unchanged instead of being cleared.
  ScopedIndex exe = assemble("StoreConstant(7)\nReturn\n");
  std::size_t height = a.scoped_collections.height();
  std::vector<Value> args{Value::integer(1), string_from_text(heap, "two")};
  std::vector<Value> before = args;
  EXPECT_EQ(run(exe, args), Value::integer(7));
  EXPECT_EQ(args, before);
  // What was rooted for the run must be released again; otherwise the height would grow with the
  // number of calls.
  EXPECT_EQ(a.scoped_collections.height(), height);
  // Without arguments there is nothing to root either.
  ExecutionOutcome o = vm_execute_executable(a, exe);
  EXPECT_EQ(o.value, Value::integer(7));
  EXPECT_EQ(a.scoped_collections.height(), height);
}

TEST_F(RunExecutableTest, ValueStacksArePooledUpToTheirCapacityBound) {
  ScopedIndex small = assemble(".direct_arguments 2\nGetValueFromIndex(0)\nReturn\n");
  std::vector<Value> args{Value::integer(4)};
  // Emptied so that the first run has to make a new stack; the one found in the pool afterwards
  // then shows the capacity a fresh stack gets.
  a.pools.value_buffers.clear();
  EXPECT_EQ(run(small, args), Value::integer(4));
  ASSERT_EQ(a.pools.value_buffers.size(), 1u);
  EXPECT_EQ(a.pools.value_buffers.back().values.capacity(), 32u);  // a fresh stack's room
  // If a run failed to reuse the pooled stack, or gave back more than it took, the pool would not
  // still hold one entry after a thousand runs.
  for (int i = 0; i < 1000; ++i) {
    std::vector<Value> again{Value::integer(i)};
    EXPECT_EQ(run(small, again), Value::integer(i));
  }
  EXPECT_EQ(a.pools.value_buffers.size(), 1u);

  // A stack grown past 1024 values goes back to the system.
  ScopedIndex wide = assemble(".direct_arguments 2000\nGetValueFromIndex(0)\nReturn\n");
  a.pools.value_buffers.clear();
  std::vector<Value> one{Value::integer(9)};
  EXPECT_EQ(run(wide, one), Value::integer(9));
  EXPECT_EQ(a.pools.value_buffers.size(), 0u);
}

// --- [[Call]] and [[Construct]] ---------------------------------------------------

class ScriptCallTest : public RunExecutableTest {
 protected:
  // Every call may collect and move every record (the stress builds do at
  // each entry): handles kept across a call are rooted and read back.
  ScriptCallTest() { make_test_global(a, realm.realm); }
  EnvironmentHandle global() { return realm_global_environment_handle(a, realm.realm); }
  // `keep` and `back` belong together: root a value before a call that may collect, then read its
  // present handle from the root word. A plain handle held across the call may be out of date.
  RootWord keep(Value v) { return scoped_root_value_word(a, v); }
  RootWord keep(BaseIndex<ECMAScriptFunctionRecord> f) { return keep(ecmascript_function_object(f).value()); }
  Value back(RootWord r) { return scoped_value_get(a, r); }
  BaseIndex<ECMAScriptFunctionRecord> back_function(RootWord r) {
    return BaseIndex<ECMAScriptFunctionRecord>::from_raw(back(r).handle());
  }
  // Meant for values with the tag Object, as the handle is used directly as the index of an
  // ordinary object record.
  Value prototype_of(Value object) {
    return ordinary_shape_prototype(heap, BaseIndex<ObjectRecord>::from_raw(object.handle())).value();
  }
  // A function whose body is `body`, closed over the global environment.
  BaseIndex<ECMAScriptFunctionRecord> function(const std::string& body, bool strict = false, int need = 0) {
    ScopedIndex exe = assemble(".environment_need " + std::to_string(need) + "\n" + body);
    OrdinaryFunctionParams p;
    p.executable = scoped_get_single(a, exe, 0x80);
    p.environment = global();
    p.strict = strict;
    // Naming the source code makes creation use the strictness given here rather than that of the
    // running code.
    p.source_code = current_source();
    return create(p);
  }
  FunctionValue value(BaseIndex<ECMAScriptFunctionRecord> f) {
    return FunctionValue::unchecked(ecmascript_function_object(f).value());
  }
  Completion<Value> call(BaseIndex<ECMAScriptFunctionRecord> f, Value this_value) {
    std::vector<Value> none;
    return call_function(a, value(f).value(), this_value, none);
  }
  Completion<Value> construct(BaseIndex<ECMAScriptFunctionRecord> f) {
    std::vector<Value> none;
    return construct_value(a, value(f), none);
  }
  // Fits throws of Error objects, since the handle is used to look up an error record. Where a
  // body throws a plain number, the tests compare the thrown value itself.
  std::string thrown_text(const Completion<Value>& c) {
    if (!c.is_throw()) return "<no throw>";
    Object e = Object::make(Tag::Error, c.error().value.handle());
    return std::string(string_bytes(heap, heap.get(BaseIndex<ErrorRecord>::from_raw(e.handle())).message));
  }
  // Read from the realm record on each use, because a call may move the global object and leave an
  // older copy of the value pointing elsewhere.
  Value global_object() { return heap.get(realm.realm).global_object.value(); }
};

TEST_F(ScriptCallTest, ThisValuesOnBothPathsByMode) {
  const std::size_t depth = a.execution_contexts.size();
  // The answers must not depend on the environment need, which decides how a call is set up. A
  // function that is not strict sees 5 as an object, while a strict one sees the number itself and
  // keeps undefined.
  for (int need : {0, 1, 2}) {
    const std::string type_of_this = "ResolveThisBinding\nTypeof\nReturn\n";
    EXPECT_EQ(text(call(function(type_of_this, false, need), Value::integer(5)).value()), "object") << need;
    EXPECT_EQ(text(call(function(type_of_this, true, need), Value::integer(5)).value()), "number") << need;
    EXPECT_EQ(text(call(function(type_of_this, true, need), Value::undefined()).value()), "undefined") << need;
    for (Value nothing : {Value::undefined(), Value::null()}) {
      // The call is finished before the global object is read for the comparison; reading it first
      // could leave a handle from before a collection.
      Value seen = call(function("ResolveThisBinding\nReturn\n", false, need), nothing).value();
      EXPECT_EQ(seen, global_object()) << need;
    }
    EXPECT_EQ(a.execution_contexts.size(), depth);
  }
  // A lexical this is the enclosing one: here the global environment's.
  OrdinaryFunctionParams p;
  p.executable = scoped_get_single(a, assemble(".environment_need 2\nResolveThisBinding\nReturn\n"), 0x80);
  p.environment = global();
  p.source_code = current_source();
  // The parameters are filled in by hand because `function` has no lexical option. The 5 passed as
  // this is ignored, and the global environment's own this answers.
  p.lexical_this = true;
  Value seen = call(create(p), Value::integer(5)).value();
  EXPECT_EQ(seen, global_object());
}

// A plain function with a simple parameter list whose code needs no
// environment of its own runs on the agent's spare interpreter state when
// called from native code: the pool is left alone, the state is idle and
// empty after every way out, an inner call while it is held takes a pooled
// state, and storage grown past the pool's bound goes.
TEST_F(ScriptCallTest, PlainCallsFromNativeCodeRunOnTheSpareState) {
  const std::size_t depth = a.execution_contexts.size();
  // The state is made on demand, so a null pointer counts as a failure here. Besides empty stacks
  // it demands a bounded capacity, as clearing a stack does not give its storage back.
  auto idle = [&] {
    if (!a.one_call_vm) return false;
    const Vm& s = *a.one_call_vm;
    return !a.one_call_vm_busy && s.stack.empty() && s.iterator_stack.empty() && s.reference_stack.empty() &&
           s.exception_handler_stack.empty() && s.ip == 0 && s.result.is_empty() && s.depth == 0 &&
           s.stack.capacity() <= VmPools::kMaxBufferCapacity;
  };
  RootWord second = keep(function(".direct_arguments 2\nGetValueFromIndex(1)\nReturn\n", false, 2));
  const std::size_t pooled = a.pools.value_buffers.size();
  // The first pass leaves the spare state free. The second marks it busy by hand, as if an outer
  // call were using it, so the same calls have to fall back on a pooled state.
  for (bool spare_held : {false, true}) {
    a.one_call_vm_busy = spare_held;
    for (int i = 0; i < 3; ++i) {
      std::vector<Value> args{Value::integer(1), Value::integer(i), Value::integer(3)};
      EXPECT_EQ(call_function(a, back(second), Value::undefined(), args).value(), Value::integer(i));
      // The values belong to the interpreter, as on the general path.
      for (Value v : args) EXPECT_EQ(v, Value::undefined());
      std::vector<Value> one{Value::integer(1)};
      EXPECT_EQ(call_function(a, back(second), Value::undefined(), one).value(), Value::undefined());
    }
    // A call clears the mark when it set it itself; on the second pass the mark belongs to the
    // pretended outer call and must survive.
    EXPECT_EQ(a.one_call_vm_busy, spare_held);
    // On the spare state the pool keeps its size. When the spare is held, an empty pool gains the
    // one stack that the calls then share, and a pool with entries gets back what it lent.
    EXPECT_EQ(a.pools.value_buffers.size(), std::max<std::size_t>(pooled, spare_held ? 1 : 0)) << spare_held;
    a.one_call_vm_busy = false;
    EXPECT_TRUE(idle()) << spare_held;
  }

  // The this value by mode, on this path too.
  const std::string type_of_this = ".direct_arguments 1\nResolveThisBinding\nTypeof\nReturn\n";
  EXPECT_EQ(text(call(function(type_of_this, false, 2), Value::integer(5)).value()), "object");
  EXPECT_EQ(text(call(function(type_of_this, true, 2), Value::integer(5)).value()), "number");
  // Read after the call, which may collect and move the global object.
  Value seen = call(function(".direct_arguments 1\nResolveThisBinding\nReturn\n", false, 2), Value::null()).value();
  EXPECT_EQ(seen, global_object());

  // A throw, and a run that grew the value stack past the bound.
  Completion<Value> thrown = call(function(".direct_arguments 1\nStoreConstant(3)\nThrow\n", false, 2),
                                  Value::undefined());
  ASSERT_TRUE(thrown.is_throw());
  EXPECT_EQ(thrown.error().value, Value::integer(3));
  // A throw leaves the run by another way than a return, so the stacks, the instruction position
  // and the busy mark are checked again.
  EXPECT_TRUE(idle());
  std::vector<Value> wide_args{Value::integer(9)};
  // Two thousand slots push the stack past the pool's bound, so the idle check that follows passes
  // just when the oversized storage has been dropped.
  RootWord wide = keep(function(".direct_arguments 2000\nGetValueFromIndex(0)\nReturn\n", false, 2));
  EXPECT_EQ(call_function(a, back(wide), Value::undefined(), wide_args).value(), Value::integer(9));
  EXPECT_TRUE(idle());
  EXPECT_EQ(a.execution_contexts.size(), depth);
}

TEST_F(ScriptCallTest, ClassConstructorsRefuseACallWithoutNew) {
  for (ConstructorKind kind : {ConstructorKind::BaseClass, ConstructorKind::Derived}) {
    BaseIndex<ECMAScriptFunctionRecord> c = function("Return\n", true, 2);
    // Written into the record directly, since creation gives no constructor kind and
    // function_prototype_create would make the function a plain Base one, which may be called
    // without new.
    heap.get(c).constructor_kind = kind;
    Completion<Value> r = call(c, Value::undefined());
    EXPECT_EQ(thrown_text(r), "class constructors must be invoked with 'new'");
    // A refused call must not leave a context behind; the base one is the single context in this
    // test.
    EXPECT_EQ(a.execution_contexts.size(), 1u);
  }
  // A throw from the body comes out as the call's throw.
  BaseIndex<ECMAScriptFunctionRecord> thrower = function("StoreConstant(3)\nThrow\n");
  Completion<Value> r = call(thrower, Value::undefined());
  ASSERT_TRUE(r.is_throw());
  EXPECT_EQ(r.error().value, Value::integer(3));
}

TEST_F(ScriptCallTest, BaseConstructorsAnswerTheirObjectUnlessTheBodyReturnsOne) {
  // One body returns a number, which construction ignores, and the other returns its this. Both
  // must give the new object, recognised by its prototype.
  for (const char* body : {"StoreConstant(1)\nReturn\n", "ResolveThisBinding\nReturn\n"}) {
    BaseIndex<ECMAScriptFunctionRecord> f = function(body, true);
    // Makes the function a constructor and supplies the "prototype" that new objects are expected
    // to get.
    function_prototype_create(a, f);
    RootWord expected = keep(own(f, "prototype").value);
    Value made = construct(f).value();
    ASSERT_TRUE(made.is_object()) << body;
    EXPECT_EQ(prototype_of(made), back(expected)) << body;
  }

  // A regular expression is an object, so here the body's result replaces the object made for the
  // call.
  BaseIndex<ECMAScriptFunctionRecord> returns_object = function("StoreConstant(/x/g)\nReturn\n", true);
  function_prototype_create(a, returns_object);
  EXPECT_EQ(construct(returns_object).value().tag(), Tag::RegExp);

  // A "prototype" that is no object gives %Object.prototype% of the realm.
  BaseIndex<ECMAScriptFunctionRecord> odd = function("Return\n", true);
  function_prototype_create(a, odd, true, OptionalIndex<ObjectRecord>());
  BaseIndex<ObjectRecord> backing = heap.get(odd).backing_slot.get();
  // Overwrites "prototype" with the number 1 in the backing's storage, so that construction finds
  // the property but cannot use its value as a prototype.
  ASSERT_FALSE(property_storage_set(a, backing, ecmascript_function_object(odd), key("prototype"),
                                    PropertyDescriptor::data(Value::integer(1), true, false, false)));
  Value plain = construct(odd).value();
  EXPECT_EQ(prototype_of(plain), object_prototype().value());
}

TEST_F(ScriptCallTest, DerivedConstructorsCheckWhatTheyReturn) {
  struct Case {
    const char* body;
    const char* message;
  };
  // A derived constructor starts without a this. Returning a primitive is an error that quotes the
  // value, and returning nothing fails because no code here has bound this.
  for (Case c : {Case{"StoreConstant(1)\nReturn\n", "derived class constructor returned invalid value 1"},
                 Case{"StoreConstant(\"s\")\nReturn\n", "derived class constructor returned invalid value s"},
                 Case{"Return\n", "Uninitialized this binding"}}) {
    BaseIndex<ECMAScriptFunctionRecord> d = function(c.body, true);
    heap.get(d).constructor_kind = ConstructorKind::Derived;
    EXPECT_EQ(thrown_text(construct(d)), c.message) << c.body;
  }
  BaseIndex<ECMAScriptFunctionRecord> d = function("StoreConstant(/x/)\nReturn\n", true);
  heap.get(d).constructor_kind = ConstructorKind::Derived;
  // An object result is accepted although this was never bound, so the returned value is examined
  // before the binding is asked for.
  EXPECT_EQ(construct(d).value().tag(), Tag::RegExp);
  EXPECT_EQ(a.execution_contexts.size(), 1u);
}

TEST_F(ScriptCallTest, FieldInitialisersRunOnTheNewObjectWithTheStateParked) {
  RootWord seen = keep(string_from_text(heap, "seen"));
  ASSERT_FALSE(global_env_create_mutable_binding(a, global(), back(seen), false).is_throw());
  // The binding needs a value before the initialiser's code can assign to it; undefined also
  // differs from the object expected there later.
  ASSERT_FALSE(environment_initialize_binding(a, global(), back(seen), Value::undefined()).is_throw());
  BaseIndex<ECMAScriptFunctionRecord> c = function("Return\n", true);
  ScopedIndex init = assemble("ResolveBinding(seen)\nResolveThisBinding\nPutValue\nReturn\n");
  ScopedIndex thrower = assemble("StoreConstant(8)\nThrow\n");
  // The initialiser hangs on the constructor's executable, not on the function record. Its code
  // stores this into the global `seen`, which lets the test read afterwards which object it ran
  // on.
  heap.get(BaseIndex<ExecutableRecord>::from_raw(heap.get(c).executable)).derived_constructor_initialiser =
      scoped_get_single(a, init, 0x80);
  RootWord o = keep(obj(make()).value());
  RootWord constructor = keep(c);

  // Outside a function's this environment there is nothing to initialise.
  Vm vm;
  a.execution_contexts.back().code->lexical = global();
  Completion<void> outside = ecmascript_function_initialize_instance_fields(a, vm, Object::make(Tag::Object, back(o).handle()));
  ASSERT_TRUE(outside.is_throw());

  EnvironmentHandle env = push_function_environment_record(heap, back(constructor), back(o), Object::none(), global());
  // The call is handed just the state and the object; it reaches the constructor, and through it
  // the initialiser, by way of the running code's environment.
  a.execution_contexts.back().code->lexical = env;
  // A marker on the caller's stack: the initialiser runs with this same state, so 42 has to be put
  // aside and returned for the caller to continue.
  vm.stack.push_back(Value::integer(42));
  ASSERT_FALSE(ecmascript_function_initialize_instance_fields(a, vm, Object::make(Tag::Object, back(o).handle())).is_throw());
  EXPECT_EQ(vm.result, back(o));
  ASSERT_EQ(vm.stack.size(), 1u);  // the caller's state is back
  EXPECT_EQ(vm.stack[0], Value::integer(42));
  EXPECT_TRUE(a.vm_stack.empty());
  EXPECT_EQ(a.execution_contexts.size(), 1u);
  EXPECT_EQ(environment_get_binding_value(a, global(), back(seen), true).value(), back(o));

  // A throwing initialiser's error is the answer; the state is restored.
  heap.get(BaseIndex<ExecutableRecord>::from_raw(heap.get(back_function(constructor)).executable))
      .derived_constructor_initialiser = scoped_get_single(a, thrower, 0x80);
  Completion<void> thrown =
      ecmascript_function_initialize_instance_fields(a, vm, Object::make(Tag::Object, back(o).handle()));
  ASSERT_TRUE(thrown.is_throw());
  EXPECT_EQ(thrown.error().value, Value::integer(8));
  // The marker is still there after a throw, and nothing stays parked on the agent, so the caller
  // can handle the error with its own stack.
  EXPECT_EQ(vm.stack.size(), 1u);
  EXPECT_TRUE(a.vm_stack.empty());
}

// --- Bound functions ---------------------------------------------------------------

// The this value and arguments of the last call of `record_call`.
std::vector<Value> g_seen_arguments;
Value g_seen_this;
// The arguments are copied, since the list is just a view of the caller's words. The count is
// returned so that a test can check it without looking at the copy.
Completion<Value> record_call(Agent&, Value this_value, ArgumentsList arguments) {
  g_seen_this = this_value;
  g_seen_arguments.assign(arguments.begin(), arguments.end());
  return Value::integer(static_cast<std::int64_t>(arguments.size()));
}

class BoundFunctionTest : public ScriptCallTest {
 protected:
  FunctionValue bind(FunctionValue target, Value this_value, std::vector<Value> args) {
    return bound_function_create(a, target, this_value, args);
  }
  Completion<Value> call_value(FunctionValue f, std::vector<Value> args) {
    // The this value 99 is there to be ignored: a bound function that let the caller's this
    // through would show it in g_seen_this.
    return call_function(a, f.value(), Value::integer(99), args);
  }
  std::vector<Value> ints(std::initializer_list<int> v) {
    std::vector<Value> out;
    for (int i : v) out.push_back(Value::integer(i));
    return out;
  }
};

TEST_F(BoundFunctionTest, CallsPassTheBoundThisAndInnerArgumentsFirst) {
  RootWord recorder = keep(create_native_function(a, record_call, realm.realm).value());
  // Reads the native function from its root on each use, because binding and calling in between
  // may move it.
  auto recorder_fn = [&] { return FunctionValue::unchecked(back(recorder)); };
  // The outer function puts 3 before 4 and 5 and calls the inner one with this 7; the inner puts 1
  // and 2 in front and replaces 7 by its own undefined.
  FunctionValue inner = bind(recorder_fn(), Value::undefined(), ints({1, 2}));
  FunctionValue outer = bind(inner, Value::integer(7), ints({3}));
  ASSERT_FALSE(call_value(outer, ints({4, 5})).is_throw());
  EXPECT_EQ(g_seen_arguments, ints({1, 2, 3, 4, 5}));
  EXPECT_EQ(g_seen_this, Value::undefined());  // the innermost bound this; the caller's is ignored

  FunctionValue plain = bind(recorder_fn(), Value::null(), {});
  // The recorder is a native function that cannot construct, and binding does not change that.
  EXPECT_FALSE(function_is_constructor(a, plain));
  EXPECT_EQ(function_try_get_prototype_of(a, plain),
            intrinsic_function(heap.get(realm.realm).intrinsics, IntrinsicFunction::FunctionPrototype));
  // No backing object has been made: the prototype question above was answered without one.
  EXPECT_TRUE(heap.get(BaseIndex<BoundFunctionRecord>::from_raw(plain.handle())).backing.is_none());
  EXPECT_EQ(call_value(plain, {}).value(), Value::integer(0));
  EXPECT_EQ(g_seen_this, Value::null());

  // More than 65535 arguments in all is refused before the target runs.
  std::vector<Value> many(65535, Value::integer(0));
  RootWord full = keep(bind(recorder_fn(), Value::undefined(), many).value());
  g_seen_arguments.clear();
  EXPECT_EQ(call_value(FunctionValue::unchecked(back(full)), {}).value(), Value::integer(65535));
  // Cleared again after the successful call, so that an empty list at the end shows the target did
  // not run.
  g_seen_arguments.clear();
  Completion<Value> over = call_value(FunctionValue::unchecked(back(full)), ints({1}));
  EXPECT_EQ(thrown_text(over), "Too many arguments in function call (only 65535 allowed)");
  EXPECT_TRUE(g_seen_arguments.empty());
}

TEST_F(BoundFunctionTest, ConstructionUsesTheTargetUnlessANewTargetIsGiven) {
  BaseIndex<ECMAScriptFunctionRecord> base = function("Return\n", true);
  function_prototype_create(a, base);
  RootWord expected = keep(own(base, "prototype").value);
  FunctionValue bound = bind(value(base), Value::undefined(), ints({1}));
  RootWord bound_root = keep(bound.value());
  RootWord twice = keep(bind(bound, Value::undefined(), {}).value());
  EXPECT_TRUE(function_is_constructor(a, FunctionValue::unchecked(back(twice))));
  std::vector<Value> none;
  // Binding twice changes nothing: each bound function hands construction on to its target with
  // the target as new target, so the object gets the prototype of `base`.
  for (RootWord f : {bound_root, twice}) {
    Value made = construct_value(a, FunctionValue::unchecked(back(f)), none).value();
    EXPECT_EQ(prototype_of(made), back(expected));
  }
  // A subclass reaching the bound function keeps itself as new target.
  BaseIndex<ECMAScriptFunctionRecord> sub = function("Return\n", true);
  function_prototype_create(a, sub);
  RootWord sub_prototype = keep(own(sub, "prototype").value);
  // With an explicit new target the prototype comes from `sub`, though the code that runs is still
  // that of `base`. Replacing it by the target here would break subclasses of bound functions.
  Value made = construct_value(a, FunctionValue::unchecked(back(bound_root)), none, ecmascript_function_object(sub)).value();
  EXPECT_EQ(prototype_of(made), back(sub_prototype));

  // The bound function's prototype follows its target's.
  BaseIndex<ECMAScriptFunctionRecord> odd = function("Return\n", true);
  // Changed before binding, so that the bound function's prototype can be told apart from the
  // usual %Function.prototype% seen in the test above.
  ASSERT_TRUE(ordinary_set_prototype_of(a, ecmascript_function_object(odd), object_prototype()));
  FunctionValue odd_bound = bind(value(odd), Value::undefined(), {});
  EXPECT_EQ(function_try_get_prototype_of(a, odd_bound), object_prototype());
}

}  // namespace
}  // namespace kelvo
