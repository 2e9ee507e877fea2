// Exporting compiled scripts out of their agent and importing them into
// others: the exported lists and indices, the refusals, and the same results
// from an imported script as from compiling it in place.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script/compiled_script.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/lazy_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

// One agent with a full realm.
struct Engine {
  // Declared before the agent, which is given its address. Members are destroyed in reverse order,
  // so the hooks are still alive while the agent is torn down.
  testing_support::TestHostHooks hooks;
  std::unique_ptr<Agent> agent = testing_support::make_test_agent(&hooks);
  // A placeholder until the constructor stores the index of the realm it creates; the agent must
  // exist before a realm can be made in it.
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  Engine() {
    auto r = create_realm(*agent);
    EXPECT_FALSE(r.is_throw());
    realm = r.value().get();
  }
  // Compiles without running, which matters to the export tests because an evaluated script can no
  // longer be exported. A syntax error is recorded as a test failure with the first diagnostic,
  // and a handle of raw 0 is returned because a function with a return value cannot use the fatal
  // ASSERT macros.
  ScriptHandle compile(const std::string& source) {
    auto r = compile_script_executable(*agent, string_from_text(agent->heap, source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&r)) {
      ADD_FAILURE() << source << ": " << (*d)[0]->text();
      return ScriptHandle::from_raw(0);
    }
    return std::get<ScriptHandle>(r);
  }
  // The completion as text: a string's text, "throw" for an abrupt end,
  // else the value's debug form.
  std::string run(ScriptHandle script) {
    // The completion is turned into a std::string before the jobs run, so the text shows the state
    // at the end of the script itself. A script that ends with log.join() while an awaited push is
    // still queued yields "early", not "early,late".
    Completion<Value> c = script_evaluation(*agent, script);
    std::string text = "throw";
    if (!c.is_throw()) {
      Value v = c.value();
      text = v.is_string() ? std::string(string_bytes(agent->heap, v)) : value_debug_format(v);
    }
    // The queued jobs run before the agent goes (they hold its globals).
    hooks.run_jobs(*agent);
    return text;
  }
};

// Compiles and exports in one step for tests that expect success. A failure is recorded and an
// empty export returned, so callers that index into its lists check the sizes first.
ExportedScript exported(Engine& e, const std::string& source) {
  auto r = copy_compiled_script(*e.agent, e.compile(source));
  if (auto* f = std::get_if<ExportFailure>(&r)) {
    // A failure without a message is how the exporter reports a script that was already evaluated,
    // so the pointer is tested before it is read.
    ADD_FAILURE() << source << ": " << (f->message ? *f->message : "already evaluated");
    return {};
  }
  return std::move(std::get<ExportedScript>(r));
}

// Reduces an export attempt to one comparable string: "exported" on success, the refusal's
// message, or "no message" when the failure carries none. The exported data itself is discarded.
std::string failure(Agent& agent, ScriptHandle script) {
  auto r = copy_compiled_script(agent, script);
  if (std::holds_alternative<ExportedScript>(r)) return "exported";
  const ExportFailure& f = std::get<ExportFailure>(r);
  return f.message ? std::string(*f.message) : "no message";
}

// Returns the script's own top-level executable by reference, so tests can alter its constants,
// shapes or nested functions between compiling and exporting.
ExecutableRecord& body_of(Agent& agent, ScriptHandle script) {
  return agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(agent.heap.get(script).executable));
}

// A script whose source is a part of a larger text (a page's script cut
// from it) is parsed from the part's own bytes, in place, and keeps the part
// as its source: its functions' text and its error places read it, before
// and after a collection that drops the larger text and makes the part copy
// its window.
TEST(ScriptSource, APartOfALargerTextIsCompiledInPlace) {
  Engine e;
  Heap& heap = e.agent->heap;
  const std::string code =
      "function add(a, b) { return a + b; }\n"
      "var late = function () { return late.caller; };\n"
      "add.toString() + ' ' + add(2, 3) + ' ' + (function () { try { null.x; } catch (e) { return e.constructor.name; } })();";
  // 3 + 300 + 4 + 8 = 315 bytes come before the code, so the part is a window that starts well
  // inside the page and ends before its closing tag.
  const std::string head = "<p>" + std::string(300, 'h') + "</p><script>";
  const std::string page = head + code + "</script>" + std::string(100, 't');
  Value part = heap_string_byte_substring(heap, string_from_text(heap, page).handle(), head.size(), head.size() + code.size());
  // Guards the premise: if the substring had been copied into a string of its own, the pointer
  // comparison below would say nothing about reading a larger text in place.
  ASSERT_TRUE(heap.string_record(part.handle()).substring_text());
  {
    // The borrowed text points straight into the string's bytes. A collection may make the part
    // copy its window, which would leave that pointer behind, so none may happen while the text is
    // in use.
    NoGcGuard no_gc(heap);
    SourceText text = source_text_to_utf8(*e.agent, part, SourceBytes::BorrowedWithoutCollection);
    // Compares addresses, not contents: equal text at another address would mean the conversion
    // had made a copy.
    EXPECT_EQ(text.text().data(), heap.string_record(part.handle()).plain_bytes().data());
    EXPECT_EQ(text.source, part);
  }
  auto compiled = compile_script_executable(*e.agent, part, e.realm);
  ASSERT_TRUE(std::get_if<ScriptHandle>(&compiled));
  EXPECT_EQ(e.run(std::get<ScriptHandle>(compiled)), "function add(a, b) { return a + b; } 5 TypeError");
  gc_collect(*e.agent);
  // A second script in the same realm still sees add and late as globals. Function late was not
  // called before the collection, and its text "function () { return late.caller; }" is 35
  // characters long, so a wrong offset or length after the copy would show here.
  EXPECT_EQ(e.run(e.compile("add.toString() + ' ' + String(late).length")), "function add(a, b) { return a + b; } 35");
}

// Executables are listed with nested functions ahead of the code that contains them: inner is 0,
// outer is 1 and the script body is last, at 2. Other tests rely on this when they take
// executables.back() as the script's own.
TEST(CompiledScriptExport, ExecutableOrderAndSharing) {
  Engine e;
  ExportedScript plain = exported(e, "var x = 1 + 2; x");
  EXPECT_EQ(plain.executables.size(), 1u);

  ExportedScript nested = exported(e,
                                   "function outer() { return function inner() { return 'a shared long text'; }; }\n"
                                   "var t = 'a shared long text';");
  ASSERT_EQ(nested.executables.size(), 3u);
  ASSERT_EQ(nested.functions_to_initialize.size(), 1u);
  std::uint32_t outer = *nested.functions_to_initialize[0].data.executable;
  EXPECT_EQ(outer, 1u);
  ASSERT_EQ(nested.executables[outer].functions.size(), 1u);
  EXPECT_EQ(*nested.executables[outer].functions[0].data.executable, 0u);
  // The text is used both in inner and at the top level, so two executables refer to it, yet the
  // export's string list must hold it once.
  int copies = 0;
  for (const ExportedStringData& s : nested.strings) copies += s.bytes == "a shared long text";
  EXPECT_EQ(copies, 1);
  // The instruction bytes are shared, not copied.
  ScriptHandle again = e.compile("var y = 2;");
  auto r = copy_compiled_script(*e.agent, again);
  ASSERT_TRUE(std::holds_alternative<ExportedScript>(r));
  // The two pointers must be the same, which shows that the export holds the very block the
  // executable uses and not an equal copy.
  EXPECT_EQ(std::get<ExportedScript>(r).executables.back().instructions.get(),
            body_of(*e.agent, again).instructions.get());
}

// A lone surrogate such as U+D800 has no valid UTF-8 form, so a string holding one must be flagged
// as WTF-8, while ordinary text must not be. Both results start as false, so a string missing from
// the list fails the test too.
TEST(CompiledScriptExport, StringForms) {
  Engine e;
  ExportedScript s = exported(e, "var a = '\\uD800 lone surrogate'; var b = 'plain ordinary text';");
  bool wtf8 = false, utf8 = false;
  for (const ExportedStringData& d : s.strings) {
    if (d.bytes.find("lone surrogate") != std::string::npos) wtf8 = d.wtf8;
    if (d.bytes == "plain ordinary text") utf8 = !d.wtf8;
  }
  EXPECT_TRUE(wtf8);
  EXPECT_TRUE(utf8);
}

// Each block compiles a fresh script, and most then alter its heap records directly to reach a
// state the exporter must refuse. The exact message is compared, so a refusal for some other
// reason does not pass.
TEST(CompiledScriptExport, Refusals) {
  Engine e;
  Agent& a = *e.agent;
  // A RegExp literal touched by script (here: its lastIndex slot).
  {
    ScriptHandle s = e.compile("var r = /ab+c/g;");
    // The RegExp object sits among the script's constants before anything runs, so its last_index
    // can be changed without evaluating the script, which would itself cause a different refusal.
    for (Value c : body_of(a, s).code->constants) {
      if (c.tag() == Tag::RegExp) a.heap.get(BaseIndex<RegExpRecord>::from_raw(c.handle())).last_index = 5;
    }
    EXPECT_EQ(failure(a, s), "a RegExp literal that was used");
  }
  // An executable whose nested function is itself.
  {
    ScriptHandle s = e.compile("var f = function () { return 1; };");
    std::uint32_t self = a.heap.get(s).executable;
    ExecutableRecord& body = body_of(a, s);
    ASSERT_FALSE(body.functions.empty());
    // Points the function's slot back at the script body. Since nested executables are listed
    // before their container, a cycle has no valid order and must be detected.
    body.functions[0].executable = self;
    EXPECT_EQ(failure(a, s), "an executable that refers to itself");
  }
  // An object literal shape whose prototype is not %Object.prototype%.
  {
    ScriptHandle s = e.compile("var o = {alpha: 1, beta: 2};");
    ExecutableRecord& body = body_of(a, s);
    ASSERT_FALSE(body.shapes.empty());
    Object array_prototype = realm_intrinsic_default_prototype(a.heap.get(e.realm).intrinsics,
                                                               PrototypeIntrinsicId::ArrayPrototype);
    // Builds a shape that starts from the root for Array.prototype and has one key, then puts it
    // in place of the literal's own shape. Only the prototype matters to the expected message.
    ShapeWord other = shape_root_for_prototype(a, array_prototype);
    body.shapes[0] = shape_add_key(a.heap, other, PropertyKey::integer(1)).value();
    EXPECT_EQ(failure(a, s), "an object literal shape with another prototype");
  }
  // A plain object as a constant.
  {
    ScriptHandle s = e.compile("var x = 1.5;");
    // No instruction loads this extra constant. The refusal comes from examining the constant
    // list, not from running or following the code.
    body_of(a, s).code->constants.push_back(
        Object::make(Tag::Object, ordinary_object_create_empty(a, Object::none()).raw()).value());
    EXPECT_EQ(failure(a, s), "an object constant that is not a RegExp or template literal's");
  }
  // An evaluated script fails without a message; exporting first leaves it runnable.
  {
    ScriptHandle s = e.compile("var evaluated = 'after the export';  evaluated");
    // This export has to come before the run. It shows that the script was exportable, so the
    // later refusal is due to evaluation alone, and that exporting does not use the script up.
    EXPECT_EQ(failure(a, s), "exported");
    // The run may collect: the script is read back from its root.
    ScopedIndex root = scoped_root_single(a, kScriptRootKind, s.raw());
    EXPECT_EQ(e.run(s), "after the export");
    EXPECT_EQ(failure(a, ScriptHandle::from_raw(scoped_get_single(a, root, kScriptRootKind))), "no message");
  }
}

TEST(CompiledScriptExport, LeavesAndTheirRefusals) {
  Engine e;
  Agent& a = *e.agent;
  // A literal of three 64-bit digits keeps them; a small one stays inline.
  {
    ExportedScript s = exported(e, "var big = 0x1000000000000000000000000000000000000000000n, small = 5n;");
    // Starting at -1 tells "no BigInt constant was found" apart from a BigInt with no digits. The
    // large literal needs more than 128 bits and so fills three 64-bit digits, while 5n is counted
    // under its own kind.
    int digits = -1, small = 0;
    for (const ExportedConstant& c : s.executables.back().constants) {
      if (c.kind == ExportedConstant::Kind::BigInt) digits = static_cast<int>(c.digits.size());
      small += c.kind == ExportedConstant::Kind::SmallBigInt;
    }
    EXPECT_EQ(digits, 3);
    EXPECT_EQ(small, 1);
  }
  // One object constant per value, however many executables use it.
  {
    ScriptHandle s = e.compile("function f() { return String.raw`one ${1} two`; } f();");
    ExecutableRecord& body = body_of(a, s);
    std::uint32_t f = a.heap.get(s).functions_to_initialize[0].data.executable;
    // Not called yet: its code is made now.
    compile_lazy_function(a, f);
    // Taken only after the lazy compile, because the function's code, and with it this constant
    // list, does not exist before that call.
    CompactVec<Value>& inner = a.heap.get(BaseIndex<ExecutableRecord>::from_raw(f)).code->constants;
    Value templ;
    for (Value c : inner) {
      if (c.tag() == Tag::Array) templ = c;
    }
    ASSERT_EQ(templ.tag(), Tag::Array);
    const RealmIntrinsics& in = a.heap.get(e.realm).intrinsics;
    Value object_prototype = realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ObjectPrototype).value();
    Value function_prototype = realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::FunctionPrototype).value();
    // Both prototypes go into both lists and the template object is added to the outer one as
    // well, giving six uses of three distinct objects. The export must therefore list three.
    for (CompactVec<Value>* list : {&body.code->constants, &inner}) {
      list->push_back(object_prototype);
      list->push_back(function_prototype);
    }
    body.code->constants.push_back(templ);
    auto r = copy_compiled_script(a, s);
    ASSERT_TRUE(std::holds_alternative<ExportedScript>(r));
    const std::vector<ObjectConstant>& objects = std::get<ExportedScript>(r).object_constants;
    ASSERT_EQ(objects.size(), 3u);
    // The order follows the walk. The nested function's list is read first and begins with its
    // template object; had the script body been read first, Object.prototype would be at index 0.
    EXPECT_EQ(objects[0].kind, ObjectConstant::Kind::TemplateObject);
    // The substitution splits the literal into two raw strings, "one " and " two".
    EXPECT_EQ(objects[0].raw.size(), 2u);
    EXPECT_EQ(objects[1].kind, ObjectConstant::Kind::ObjectPrototype);
    EXPECT_EQ(objects[2].kind, ObjectConstant::Kind::FunctionPrototype);
  }
  struct Case {
    const char* what;
    // A function rather than a value, so each constant is created when its case runs, after that
    // case's script has been compiled, and not while the table is being built.
    std::function<Value()> constant;
    const char* message;
  } cases[] = {
      {"a 7-byte heap string", [&] { return a.heap.create_string(StringRecord::owned("sevenby")); },
       "a heap string short enough to be a small string"},
      {"a symbol", [&] { return a.heap.create_symbol(Value()); },
       "an object constant that is not a RegExp or template literal's"},
      {"a plain object",
       [&] { return Object::make(Tag::Object, ordinary_object_create_empty(a, Object::none()).raw()).value(); },
       "an object constant that is not a RegExp or template literal's"},
      {"an array without \"raw\"", [&] { return create_array_from_list(a, {}); },
       "an array constant that is not a template object"},
  };
  for (const Case& c : cases) {
    ScriptHandle s = e.compile("var x = 1.5;");
    body_of(a, s).code->constants.push_back(c.constant());
    EXPECT_EQ(failure(a, s), c.message) << c.what;
  }
  // A lookup cache of a symbol key.
  {
    ScriptHandle s = e.compile("var x = 1.5;");
    Value symbol = a.heap.create_symbol(Value());
    // The key is placed in a lookup cache instead of the constants, so this covers a separate
    // path: property keys are checked as well as constant values.
    body_of(a, s).code->lookup_caches.push_back(LookupCacheSite{property_lookup_cache_for_key(a, PropertyKey::from_value_unchecked(symbol))});
    EXPECT_EQ(failure(a, s), "a symbol or private name property key");
  }
}

TEST(CompiledScriptImport, ConstantValues) {
  Engine e;
  // Both lists are empty, which is enough for constants that carry their own data, and makes an
  // index into the lists out of range.
  ImportState state{e.agent.get(), {}, {}};
  using K = ExportedConstant::Kind;
  // A Number travels as the bit pattern of its double. The import turns a whole value such as 42.0
  // back into the integer form, as the tag check requires.
  ExportedConstant number{K::Number, std::bit_cast<std::uint64_t>(42.0), {}, {}};
  EXPECT_EQ(import_constant_value(state, number).tag(), Tag::Integer);
  // For a BigInt the same field carries the sign, and the magnitude is in the digit list: here one
  // digit of 2^62, negative.
  ExportedConstant big{K::BigInt, static_cast<std::uint8_t>(numerus::Sign::Minus), {}, {1ull << 62}};
  Value b = import_constant_value(state, big);
  ASSERT_EQ(b.tag(), Tag::BigInt);
  const numerus::SignedBigInt& value = e.agent->heap.get(BaseIndex<BigIntHeapData>::from_raw(b.handle())).value;
  EXPECT_EQ(value.sign, numerus::Sign::Minus);
  ASSERT_EQ(value.magnitude.digits().size(), 1u);
  EXPECT_EQ(value.magnitude.digits()[0], 1ull << 62);
  // Index 3 into an empty list. Import treats this as a fatal error and does not return a failure
  // the caller could handle.
  ExportedConstant outside{K::ObjectConstant, 3, {}, {}};
  EXPECT_EQ(testing_support::fatal_message([&] { (void)import_constant_value(state, outside); }),
            "an exported script index outside its list");
}

// Each script gives the same completion compiled in place and imported
// into two other agents from one export.
TEST(CompiledScriptImport, SameResultsAsCompilingInPlace) {
  // Each entry exercises a different kind of exported data, such as strings, BigInts, templates,
  // RegExps, shapes, closures or classes. The last one throws, so for it the comparison is only
  // that both sides give "throw".
  const char* scripts[] = {
      "var n = 1 + 2 * 3; String(n)",
      "'short'",
      "var s = 'a string of some length'; s + s.length",
      "String(12345678901234567890n * -3n) + ' ' + String(0n) + ' ' + String(2n ** 130n)",
      "String(0.1 + 0.2) + ' ' + String(-0 === 0) + ' ' + String(1e300 * 10)",
      "function tag(c, ...v) { return c.raw.join('|') + c.join('|') + v.join(',') + (tag.last === c); }\n"
      "function t(x) { var r = tag`a${x}b\\n${x + 1}`; tag.last = tag.last || r; return r; } t(1) + t(2)",
      "String(tag`\\unicode`); function tag(c) { return c[0] === undefined && c.raw[0] === '\\\\unicode'; }",
      "var r = /(\\d+)-(\\w+)/g; var m = r.exec('x 12-ab 34-cd'); m[1] + m[2] + r.lastIndex + /[\\u{1F600}]/u.test('\\u{1F600}')",
      "var o = {alpha: 1, beta: 'two', gamma: [3]}; var p = {alpha: 4, beta: 5, gamma: 6};"
      "JSON.stringify([o, p, Object.keys(p), {__proto__: null, zeta: 1}.zeta, Object.getPrototypeOf(o) === Object.prototype])",
      "function outer(a) { function inner(b) { return a * b; } return [1, 2, 3].map(x => inner(x) + a); }"
      "outer(10).join(',')",
      "class A { #secret = 7; static count = 0; constructor(x) { this.x = x; A.count++; } get twice() { return this.x * 2; }"
      " peek() { return this.#secret; } }\n"
      "class B extends A { constructor() { super(21); this.y = 'why'; } toString() { return 'B' + this.twice; } }\n"
      "var b = new B(); String(b) + b.peek() + A.count + b.y + (b instanceof A)",
      "let counter = 0; const limit = 3; function* gen() { while (counter < limit) yield counter++; } [...gen()].join('')",
      "var log = []; async function f() { await null; log.push('late'); } f(); log.push('early'); log.join()",
      "try { undefinedName; } catch (e) { e.constructor.name + ': ' + e.message }",
      "switch (3) { case 1: 'one'; break; case 3: 'three'; break; default: 'other'; }",
      "var x = 'outer'; { let x = 'block'; } (function () { 'use strict'; return typeof this; })() + x",
      "throw new TypeError('a thrown error')",
  };
  for (const char* source : scripts) {
    SCOPED_TRACE(source);
    // The reference result gets an agent of its own, because running the script in the compiling
    // agent would make it impossible to export.
    Engine direct;
    std::string expected = direct.run(direct.compile(source));
    std::shared_ptr<const ExportedScript> shared;
    {
      Engine compiler;
      auto r = copy_compiled_script(*compiler.agent, compiler.compile(source));
      if (auto* f = std::get_if<ExportFailure>(&r)) {
        ADD_FAILURE() << (f->message ? *f->message : "already evaluated");
        // Without an export there is nothing to import, so only this script is given up and the
        // remaining ones are still checked.
        continue;
      }
      shared = std::make_shared<const ExportedScript>(std::move(std::get<ExportedScript>(r)));
    }
    // The compiling agent is gone; the export is still whole.
    for (int run = 0; run < 2; ++run) {
      // A new agent for each round. The second round would differ if the first import or its run
      // had altered the shared export.
      Engine importer;
      ScriptHandle imported = import_compiled_script(*importer.agent, importer.realm, *shared);
      EXPECT_EQ(importer.run(imported), expected) << "run " << run;
    }
  }
}

// One export read by two threads at once, each importing into its own agent.
TEST(CompiledScriptImport, SharedBetweenThreads) {
  const std::string source =
      "class P { constructor(n) { this.n = n; } get label() { return `p${this.n}`; } }\n"
      "[1, 2, 3].map(n => new P(n).label + /\\d/.test(String(n))).join(' ')";
  std::shared_ptr<const ExportedScript> shared;
  std::string expected;
  {
    Engine compiler;
    shared = std::make_shared<const ExportedScript>(exported(compiler, source));
    Engine direct;
    expected = direct.run(direct.compile(source));
  }
  std::string results[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value because the loop variable changes while the threads start.
    // Each thread writes only its own slot of results, so the export is the only script data they
    // share, and it is const.
    threads[i] = std::thread([&, i] {
      testing_support::seed_fixed_hash_keys();
      Engine importer;
      results[i] = importer.run(import_compiled_script(*importer.agent, importer.realm, *shared));
    });
  }
  // Joining before the comparisons ensures that both results are written, and that no thread still
  // refers to these locals when the test returns.
  for (std::thread& t : threads) t.join();
  // Checked against a literal as well, so that a failure common to the direct and imported runs,
  // such as both giving "throw", cannot pass as agreement.
  EXPECT_EQ(expected, "p1true p2true p3true");
  EXPECT_EQ(results[0], expected);
  EXPECT_EQ(results[1], expected);
}

TEST(CompiledScriptImport, ShortSourceIsPadded) {
  Engine e;
  ExportedScript s;
  {
    Engine compiler;
    s = exported(compiler, "1+1");
  }
  // Set to the bare three bytes, so the trailing spaces found below can only have been added by
  // the import.
  s.source_text = "1+1";
  ScriptHandle imported = import_compiled_script(*e.agent, e.realm, s);
  std::string_view text =
      source_code_text(*e.agent, BaseIndex<SourceCodeRecord>::from_raw(e.agent->heap.get(imported).source_code));
  EXPECT_EQ(text, "1+1          ");
  // The padding is only white space and leaves the result at 2. The expected text goes through the
  // same debug format that run uses for values that are not strings.
  EXPECT_EQ(e.run(imported), value_debug_format(Value::integer(2)));
}

}  // namespace
}  // namespace kelvo
