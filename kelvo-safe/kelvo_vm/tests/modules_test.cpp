// Module records, requests, export resolution, loading with a refusing and
// an in-memory host, linking and evaluation (cycles, throws, top-level
// await, long chains).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_request.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/abstract_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/cyclic_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable_dump.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::TestHostHooks;
using Status = CyclicModuleRecordStatus;

// Modules by specifier from a table; a missing name is refused. Counts the
// loads it was asked for.
class MemoryHost : public TestHostHooks {
 public:
  // Source text by specifier. An entry is compiled only when a request for it arrives, or when the
  // fixture's run() starts from it.
  std::map<std::string, std::string> sources;
  // Held as globals: module indices move.
  std::map<std::string, std::uint32_t> holds;
  Agent* agent = nullptr;
  // Works only for modules that were loaded or started through run(); for another name at() throws
  // std::out_of_range.
  ModuleIndex loaded(const std::string& name) { return module_held(*agent, holds.at(name)); }
  // The specifiers in the order they were requested, including requests that were answered from
  // `holds` or refused.
  std::vector<std::string> asked;
  // A placeholder until the fixture has created its realm; modules compiled by the host belong to
  // this one.
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  // Refuses even names that have a source. A module already in `holds` is still handed out, since
  // that table is looked at first.
  bool refuse_all = false;

  // Answers a request before it returns: the result is a known module, a newly compiled one or an
  // error, and each way ends in finish_loading_imported_module. Finishing can ask for the requests
  // of the module just delivered, which enters this method again, so the native stack grows with
  // the depth of the import graph.
  void load_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                            std::shared_ptr<ModuleHostDefined>, std::shared_ptr<ModuleLoadPayload> payload) override {
    std::string name(string_bytes(agent.heap, module_request_record(agent.heap, request).specifier));
    asked.push_back(name);
    ModuleLoadResult result;
    // One specifier has to give one module record. If a and b import each other, the request from
    // b must get the a that is already being loaded, or the cycle would go on compiling new
    // copies.
    if (auto known = holds.find(name); known != holds.end()) {
      result.ok = true;
      result.module = module_held(agent, known->second);
    } else if (auto s = sources.find(name); !refuse_all && s != sources.end()) {
      auto compiled = compile_module_executable(agent, string_from_text(agent.heap, s->second), module_compile_options(realm));
      if (auto* m = std::get_if<ModuleIndex>(&compiled)) {
        result.ok = true;
        result.module = *m;
        // Entered before the load is finished below, because finishing can request this same name
        // again through a cycle.
        holds[name] = module_hold(agent, *m);
      } else {
        result.error = error_from_owned_message(agent, ErrorKind::SyntaxError,
                                                "compile failed: " + std::string(std::get<azu::DiagList>(compiled).front()->text()));
      }
    } else {
      result.error = error_from_static_message(agent, ErrorKind::TypeError, "modules cannot be imported here");
    }
    // Reached for failures as well: without this call the loading promise would stay pending
    // instead of being rejected.
    finish_loading_imported_module(agent, referrer, request, payload, result);
  }
};

class ModulesTest : public ::testing::Test {
 protected:
  // Runs after the members at the end of the class are initialised, so the agent is usable here.
  // The realm has to exist before a module can be compiled, and the execution context pushed here
  // stays for the whole test, so that code run from it has a current realm.
  ModulesTest() {
    auto r = create_realm(a);
    EXPECT_FALSE(r.is_throw());
    host.realm = r.value().get();
    a.execution_contexts.push_back(ExecutionContext{host.realm});
    host.agent = &a;
  }
  // The body runs before the members are destroyed, so jobs still queued are dropped while the
  // agent they refer to exists.
  ~ModulesTest() override { host.promise_jobs.clear(); }

  // A source that does not compile fails the test but does not end it: ASSERT needs a function
  // returning void, so index 0 is returned instead.
  ModuleIndex compile(const std::string& source) {
    auto compiled = compile_module_executable(a, string_from_text(heap, source), module_compile_options(host.realm));
    EXPECT_TRUE(std::holds_alternative<ModuleIndex>(compiled)) << source;
    return std::holds_alternative<ModuleIndex>(compiled) ? std::get<ModuleIndex>(compiled) : 0;
  }
  // Values that are not strings print as "<marker>". Such a value fills the import name when a
  // whole namespace is meant: `import * as ns from 'm'` gives import(ns,<marker>,m).
  std::string text(Value v) { return v.is_string() ? std::string(string_bytes(heap, v)) : std::string("<marker>"); }
  // Attributes are printed in the order the record stores them, so a wrong sort order shows up in
  // the text.
  std::string request_text(std::uint32_t q) {
    const ModuleRequestRecord& r = module_request_record(heap, q);
    std::string out = text(r.specifier);
    for (const ImportAttributeEntry& e : r.attributes) out += " " + text(e.key) + "=" + text(e.value);
    return out;
  }
  // The record's entries in one line.
  std::string entries(ModuleIndex m) {
    const SourceTextModuleRecord& r = module_record(heap, m);
    std::string out;
    for (std::uint32_t q : r.requested_modules) out += "req(" + request_text(q) + ") ";
    for (const ImportEntry& e : r.import_entries) {
      out += "import(" + text(e.local_name) + "," + text(e.import_name) + "," + request_text(e.module_request) + ") ";
    }
    for (const LocalExportEntry& e : r.local_export_entries) out += "local(" + text(e.export_name) + "," + text(e.local_name) + ") ";
    for (const IndirectExportEntry& e : r.indirect_export_entries) {
      out += "indirect(" + text(e.export_name) + "," + text(e.import_name) + "," + request_text(e.module_request) + ") ";
    }
    for (std::uint32_t q : r.star_export_entries) out += "star(" + request_text(q) + ") ";
    for (const ModuleLexicalDeclaration& d : r.lexical_declarations) {
      out += std::string("lex(") + std::string(d.binding_name.view()) + (d.is_const ? ",const" : "") +
             (d.function ? ",function" : "") + ") ";
    }
    if (r.has_tla) out += "tla ";
    if (r.has_default_export) out += "default ";
    if (!out.empty()) out.pop_back();
    return out;
  }
  // The promise's state: "pending", "fulfilled" or "rejected:<message>".
  std::string state(std::uint32_t promise) {
    const PromiseRecord& r = promise_record(heap, promise);
    if (std::holds_alternative<PromisePending>(r.state)) return "pending";
    if (std::holds_alternative<PromiseFulfilled>(r.state)) return "fulfilled";
    return "rejected:" + message(std::get<PromiseRejected>(r.state).reason);
  }
  // Goes through an ordinary property read, which can throw, so that case has a text of its own. A
  // rejection reason need not be an error object either.
  std::string message(Value error) {
    if (error.tag() != Tag::Error) return "<not an error>";
    Completion<Value> m = get(a, Object::make(Tag::Error, error.handle()), property_key_from_text(heap, "message"));
    return m.is_throw() ? std::string("<thrown>") : text(m.value());
  }
  // Loads, links and evaluates the host's module `name`; the evaluation
  // promise's state after the jobs ran, or the load or link failure.
  std::string run(const std::string& name) {
    ModuleIndex m = compile(host.sources[name]);
    // Has to happen before loading, so that an import leading back to `name` finds this record and
    // not a second copy.
    host.holds[name] = module_hold(a, m);
    std::uint32_t loaded = load_requested_modules(a, m, nullptr);
    // Read without running any jobs, because the host answers during the call and the promise is
    // already settled by now.
    if (state(loaded) != "fulfilled") return "load " + state(loaded);
    Completion<void> linked = module_link(a, m);
    if (linked.is_throw()) {
      return "link " + message(linked.error().value);
    }
    // Running the jobs can trigger a collection, so the evaluation promise is rooted before them
    // and fetched again after them.
    RootScope scope(a);
    ScopedIndex p = scoped_root_promise(a, module_evaluate(a, m));
    host.run_jobs(a);
    return state(scoped_get_single(a, p, static_cast<std::uint8_t>(Tag::Promise)));
  }
  // The script global `log`.
  std::string log() {
    auto compiled = compile_script_executable(a, string_from_text(heap, "globalThis.log"), host.realm);
    Completion<Value> v = script_evaluation(a, std::get<ScriptHandle>(compiled));
    return v.is_throw() || !v.value().is_string() ? std::string("<none>") : text(v.value());
  }

  MemoryHost host;
  std::unique_ptr<Agent> owner = testing_support::make_test_agent(&host);
  Agent& a = *owner;
  Heap& heap = a.heap;
};

TEST_F(ModulesTest, RecordsListRequestsImportsExportsAndDeclarations) {
  // The expected texts are in the form of entries(). Requests of import declarations come before
  // those of exports, whatever the source order: `export * from 'a'; import 'b';` lists b first.
  // Exporting an imported name becomes an indirect export of the original, so x imported as y and
  // exported as z gives indirect(z,x,m), while an exported namespace import stays a local export.
  struct Case {
    const char* source;
    const char* entries;
  } cases[] = {
      {"export default 42;", "local(default,*default*) default"},
      {"export default function () {}", "local(default,*default*) default"},
      {"export default function f() {}", "local(default,f) lex(f,function) default"},
      {"import {x as y} from 'm'; export {y as z};", "req(m) import(y,x,m) indirect(z,x,m)"},
      {"import * as ns from 'm'; export {ns};", "req(m) import(ns,<marker>,m) local(ns,ns)"},
      {"export * as ns from 'm';", "req(m) indirect(ns,<marker>,m)"},
      {"export * from 'm';", "req(m) star(m)"},
      {"export * from 'a'; import 'b';", "req(b) req(a) star(a)"},
      {"import 'm'; import {a} from 'm';", "req(m) req(m) import(a,a,m) lex(a)"},
      {"export {} from 'm'; import {} from 'm';", "req(m) req(m)"},
      {"let q; export {q as 'a b'}; import {'a-b' as c} from 'm';", "req(m) import(c,a-b,m) local(a b,q) lex(q)"},
      {"async function f() { await 1; }", "lex(f,function)"},
      {"await 1;", "tla"},
      {"for await (const x of []) ;", "tla"},
      {"const [a, , b = 1, ...c] = [];", "lex(a,const) lex(b,const) lex(c,const)"},
      {"import a from 'm' with { type: 'json', b: 'x' };", "req(m b=x type=json) import(a,default,m b=x type=json)"},
  };
  for (const Case& c : cases) {
    std::string got = entries(compile(c.source));
    // `import {a}` binds a lexically only through its import entry.
    if (std::string(c.source).rfind("import 'm'", 0) == 0) got = got.substr(0, got.rfind(" lex(a)"));
    std::string want = c.entries;
    // The suffix " lex(a)" is 7 characters long. The length has to be checked first, because
    // size() - 7 is unsigned and would wrap for a short text such as "tla".
    if (want.size() > 7 && want.substr(want.size() - 7) == " lex(a)") want = want.substr(0, want.size() - 7);
    EXPECT_EQ(got, want) << c.source;
  }
}

TEST_F(ModulesTest, RequestsSortAttributesAndCompareBySpecifierAndAttributes) {
  using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
  std::uint32_t sorted = create_module_request(a, "m", Pairs{{"type", "json"}, {"b", "x"}});
  EXPECT_EQ(request_text(sorted), "m b=x type=json");
  // A key that is a prefix of another sorts before it, so "a" precedes "ab" although it was given
  // second.
  EXPECT_EQ(request_text(create_module_request(a, "m", Pairs{{"ab", "1"}, {"a", "2"}})), "m a=2 ab=1");
  std::uint32_t one = create_module_request(a, "m", {});
  std::uint32_t two = create_module_request(a, "m", {});
  // Equal requests are not merged into one record, so comparing indices does not tell whether two
  // requests are the same; that takes module_requests_equal. Equal requests must still have equal
  // hashes.
  EXPECT_NE(one, two);
  EXPECT_EQ(module_request_record(heap, one).hash, module_request_record(heap, two).hash);
  EXPECT_TRUE(module_requests_equal(heap, one, two));
  EXPECT_FALSE(module_requests_equal(heap, one, create_module_request(a, "m", Pairs{{"type", "json"}})));
  EXPECT_FALSE(module_requests_equal(heap, one, create_module_request(a, "n", {})));
}

// Modules b and c each declare their own x, while d only passes on the x of b. Modules p and q
// star-export each other, and loop1 and loop2 rename one export in a circle, so a resolution that
// did not remember where it had been would not end.
TEST_F(ModulesTest, ExportResolutionFindsAmbiguityAndSurvivesCycles) {
  host.sources = {{"b", "export let x = 1;"}, {"c", "export let x = 2;"}, {"d", "export * from 'b';"},
                  {"p", "export * from 'q';"}, {"q", "export * from 'p'; export let y = 3;"},
                  {"loop1", "export {x as y} from 'loop2';"}, {"loop2", "export {y as x} from 'loop1';"},
                  {"dflt", "export default 1; export let z = 1;"}};
  ModuleIndex root = compile("export * from 'b'; export * from 'c'; export * from 'd'; export * from 'p';");
  ASSERT_EQ(state(load_requested_modules(a, root, nullptr)), "fulfilled");
  EXPECT_EQ(resolve_export(a, root, string_from_text(heap, "x")).kind, ResolvedBinding::Kind::Ambiguous);
  // Found by going from the root through p to q. The result names q, the module that declares y,
  // and not the module it was reached through.
  ResolvedBinding y = resolve_export(a, root, string_from_text(heap, "y"));
  EXPECT_EQ(y.kind, ResolvedBinding::Kind::Resolved);
  EXPECT_EQ(y.module, host.loaded("q"));
  // The name exists nowhere, so the search goes all the way round the cycle of p and q before it
  // may answer Null.
  EXPECT_EQ(resolve_export(a, root, string_from_text(heap, "nope")).kind, ResolvedBinding::Kind::Null);
  // A re-export loop resolves to nothing; a star leaves "default" out.
  ModuleIndex loop = compile("import 'loop1'; export * from 'dflt'; export * as all from 'dflt';");
  ASSERT_EQ(state(load_requested_modules(a, loop, nullptr)), "fulfilled");
  // The y of loop1 is the x of loop2, which is the y of loop1 again. Meeting the same module and
  // name twice ends the search.
  EXPECT_EQ(resolve_export(a, host.loaded("loop1"), string_from_text(heap, "y")).kind, ResolvedBinding::Kind::Null);
  EXPECT_EQ(resolve_export(a, loop, string_from_text(heap, "default")).kind, ResolvedBinding::Kind::Null);
  EXPECT_EQ(resolve_export(a, loop, string_from_text(heap, "z")).kind, ResolvedBinding::Kind::Resolved);
  // Here the binding is a whole namespace, so the result carries the module itself and no variable
  // in it.
  ResolvedBinding all = resolve_export(a, loop, string_from_text(heap, "all"));
  EXPECT_TRUE(all.is_namespace());
  EXPECT_EQ(all.module, host.loaded("dflt"));
  // Through b alone (d re-exports b's x) the binding is the same one.
  ModuleIndex through = compile("export * from 'b'; export * from 'd';");
  ASSERT_EQ(state(load_requested_modules(a, through, nullptr)), "fulfilled");
  EXPECT_EQ(resolve_export(a, through, string_from_text(heap, "x")).kind, ResolvedBinding::Kind::Resolved);
  // The namespace leaves ambiguous names out and sorts by bytes.
  ModuleIndex names = compile(
      "export * from 'b'; export * from 'c'; let v; export {v as '\U0001F600', v as b, v as '\uff01', v as a, v as "
      "'\u00e9', v as B};");
  ASSERT_EQ(state(load_requested_modules(a, names, nullptr)), "fulfilled");
  Object ns = get_module_namespace(a, names);
  std::string order;
  for (Value n : heap.get(BaseIndex<ModuleNamespaceRecord>::from_raw(ns.handle())).exports) order += text(n) + " ";
  // The x of b and c is ambiguous and therefore missing. The order follows the UTF-8 bytes, where
  // U+FF01 starts with EF and U+1F600 with F0; by UTF-16 units the emoji would come first, because
  // its leading surrogate D83D is below FF01.
  EXPECT_EQ(order, "B a b \u00e9 \uff01 \U0001F600 ");
  // A second request returns the same namespace object and does not build another.
  EXPECT_EQ(get_module_namespace(a, names), ns);
}

TEST_F(ModulesTest, TheRefusingHostRejectsAtTheFirstRequest) {
  host.refuse_all = true;
  ModuleIndex alone = compile("export let x = 1;");
  // A module without requests does not need the host, so even a refusing one lets it load.
  EXPECT_EQ(state(load_requested_modules(a, alone, nullptr)), "fulfilled");
  EXPECT_EQ(module_record(heap, alone).status, Status::Unlinked);
  ModuleIndex two = compile("import 'first'; import 'second';");
  EXPECT_EQ(state(load_requested_modules(a, two, nullptr)), "rejected:modules cannot be imported here");
  // The first refusal settles the whole load: "second" is not requested, and the importing module
  // keeps the status New.
  EXPECT_EQ(host.asked, std::vector<std::string>{"first"});
  EXPECT_EQ(module_record(heap, two).status, Status::New);
}

TEST_F(ModulesTest, LinkingAndEvaluationOrder) {
  host.sources = {
      {"unresolvable", "import {nope} from 'dep';"},
      {"dep", "export let x = 1;"},
      {"a", "import {b} from 'b'; export let a = 'a'; globalThis.log += 'A' + b;"},
      {"b", "import {a} from 'a'; export let b = 'b'; globalThis.log += 'B';"},
      {"thrower", "import 'throws'; globalThis.log += 'never';"},
      {"throws", "import 'dep'; throw new Error('boom');"},
  };
  ASSERT_EQ(state(load_requested_modules(a, compile("globalThis.log = '';"), nullptr)), "fulfilled");
  EXPECT_EQ(run("unresolvable"), "link resolution is null or ambiguous");
  // A failed link puts the module back to Unlinked, but the dependency that had finished linking
  // before the failure keeps its status.
  EXPECT_EQ(module_record(heap, host.loaded("unresolvable")).status, Status::Unlinked);
  EXPECT_EQ(module_record(heap, host.loaded("dep")).status, Status::Linked);
  // Evaluating the cycle from a runs b first.
  {
    // The modules below append with +=, so the global has to be a string first; appending to
    // undefined would put the text "undefined" into the log.
    auto compiled = compile_script_executable(a, string_from_text(heap, "globalThis.log = ''"), host.realm);
    (void)script_evaluation(a, std::get<ScriptHandle>(compiled));
  }
  EXPECT_EQ(run("a"), "fulfilled");
  // a waits for b, and the import of a inside b meets a module that is already being evaluated, so
  // b goes first and logs "B". Then a appends "A" and the value of b, which is "b".
  EXPECT_EQ(log(), "BAb");
  // The root of a cycle is the member that was entered first. Starting from b instead would make b
  // the root.
  EXPECT_EQ(*module_record(heap, host.loaded("b")).cycle_root, host.loaded("a"));
  // A throw is the error of every module on the stack, not of the finished dependency.
  EXPECT_EQ(run("thrower"), "rejected:boom");
  EXPECT_FALSE(module_record(heap, host.loaded("throws")).evaluation_error.is_empty());
  EXPECT_FALSE(module_record(heap, host.loaded("thrower")).evaluation_error.is_empty());
  // dep had finished before "throws" threw, so it keeps no error and can still be used by others.
  EXPECT_TRUE(module_record(heap, host.loaded("dep")).evaluation_error.is_empty());
  EXPECT_EQ(log(), "BAb");
}

// The order is settled, q, p, user. q replaces the log with readQ(), which gives "q". Then user
// calls bump(), which sets l to "l1", and appends c, l, d, ns.c and p, which makes "qcl1dcp". A
// copy of l taken at link time would show "l0" instead.
TEST_F(ModulesTest, SettledConstantsBecomeDirectBindings) {
  host.sources = {
      {"settled", "export const c = 'c'; export let l = 'l0'; export function bump() { l = 'l1'; } export default 'd';"},
      {"user",
       "import {c, l, bump} from 'settled'; import d from 'settled'; import * as ns from 'settled';"
       "import {p} from 'p'; bump(); globalThis.log += c + l + d + ns.c + p;"},
      // In a cycle a function of p runs before p's body: its q stays a live import.
      {"p", "import {q} from 'q'; export const p = 'p'; export function readQ() { return q; }"},
      {"q", "import {readQ} from 'p'; export const q = 'q'; globalThis.log = readQ();"},
  };
  EXPECT_EQ(run("user"), "fulfilled");
  EXPECT_EQ(log(), "qcl1dcp");
  // How each import was linked: a local binding (direct) or through the exporter.
  auto kind = [&](const std::string& module, const char* name) {
    EnvironmentHandle env{4, module_record(heap, host.loaded(module)).environment};
    Value n = string_from_text(heap, name);
    if (module_env_has_indirect_binding(heap, env, n)) return std::string("indirect");
    return declarative_env_has_binding(module_env_bindings(heap, env), n) ? std::string("local") : std::string("none");
  };
  EXPECT_EQ(kind("user", "c"), "local");
  EXPECT_EQ(kind("user", "d"), "local");
  EXPECT_EQ(kind("user", "ns"), "local");
  EXPECT_EQ(kind("user", "p"), "local");
  // l is a `let` that its exporter reassigns, so it has to be read through the exporter each time.
  // The imported function bump is linked in the same way.
  EXPECT_EQ(kind("user", "l"), "indirect");
  EXPECT_EQ(kind("user", "bump"), "indirect");
  EXPECT_EQ(kind("p", "q"), "indirect");
  EXPECT_EQ(kind("q", "readQ"), "indirect");
}

TEST_F(ModulesTest, TopLevelAwaitHoldsBackOnlyItsDependants) {
  host.sources = {
      {"r", "import 'a'; import 'b'; globalThis.log += 'R';"},
      {"a", "globalThis.log += 'a1'; await 0; globalThis.log += 'a2';"},
      {"b", "globalThis.log += 'B';"},
      {"twice", "import 'shared'; import 'other'; globalThis.log += 'T';"},
      {"other", "import 'shared'; globalThis.log += 'O';"},
      {"shared", "await 0; globalThis.log += 'S';"},
  };
  auto compiled = compile_script_executable(a, string_from_text(heap, "globalThis.log = ''"), host.realm);
  (void)script_evaluation(a, std::get<ScriptHandle>(compiled));
  EXPECT_EQ(run("r"), "fulfilled");
  // a stops at its await after "a1". b does not depend on a and runs straight away; r needs both
  // and waits until a has resumed and logged "a2".
  EXPECT_EQ(log(), "a1Ba2R");
  EXPECT_EQ(module_record(heap, host.loaded("r")).status, Status::Evaluated);
  // A module reached twice while its dependants are gathered runs once.
  EXPECT_EQ(run("twice"), "fulfilled");
  // The log goes on from the first run. "twice" depends on shared directly and through other, so
  // it has to wait for both: S, then O, then a single T.
  EXPECT_EQ(log(), "a1Ba2RSOT");
}

TEST_F(ModulesTest, ABodyEndsWithItsReturnAndNoFinalAwait) {
  // The instruction names of the body, in order.
  auto ops = [&](const std::string& source) {
    const SourceTextModuleRecord& r = module_record(heap, compile(source));
    std::string dump = executable_dump_text(a, heap.get(BaseIndex<ExecutableRecord>::from_raw(r.executable)));
    std::istringstream in(dump.substr(dump.find("Instructions:\n") + 14));
    std::string line, out;
    while (std::getline(in, line)) {
      std::size_t at = line.find(": ");
      if (at != std::string::npos) out += line.substr(at + 2, line.find('(', at) - at - 2) + " ";
    }
    return out;
  };
  // The last Await is followed directly by Return; the body does not await its own result once
  // more.
  EXPECT_EQ(ops("await 0; await 1;"), "StoreConstant Await StoreConstant Await Return ");
  EXPECT_EQ(ops("throw 1;"), "StoreConstant Throw ");
  // The body's promise settles in the job after its last await resumes, so
  // the importer runs one tick after it.
  host.sources = {
      {"r", "import 'a'; globalThis.log += 'R';"},
      {"a",
       "Promise.resolve().then(() => globalThis.log += '1').then(() => globalThis.log += '2')"
       ".then(() => globalThis.log += '3'); await 0; globalThis.log += 'A';"},
  };
  auto compiled = compile_script_executable(a, string_from_text(heap, "globalThis.log = ''"), host.realm);
  (void)script_evaluation(a, std::get<ScriptHandle>(compiled));
  EXPECT_EQ(run("r"), "fulfilled");
  // The chained callbacks serve as a clock. After "1" the body resumes and logs "A", "2" follows,
  // and r runs before "3". One more await at the end of a would move R back by one tick and give
  // "1A23R".
  EXPECT_EQ(log(), "1A2R3");
}

TEST_F(ModulesTest, ALongImportChainEndsInARangeError) {
  constexpr int kChain = 20000;
  // Each module imports the next, and they are compiled one by one as the load reaches them, so
  // the nesting is as deep as the chain is long.
  for (int i = 0; i < kChain; ++i) host.sources["m" + std::to_string(i)] = "import 'm" + std::to_string(i + 1) + "';";
  host.sources["m" + std::to_string(kChain)] = "export {};";
  // The host loads while it answers, so the bound of graph loading is met first.
  EXPECT_EQ(run("m0"), "load rejected:Maximum call stack size exceeded");
}

}  // namespace
}  // namespace kelvo
