// RegExp execution under the host: a run stopped by the host's interrupt,
// a run over the step budget or past the heap limit, the external-byte
// accounting of initialisation and of the UTF-16 subject buffer, the gate of
// the fast paths and the heap tests of the collecting loops.
#include <functional>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

Completion<Value> return_this(Agent&, Value this_value, ArgumentsList) { return this_value; }

class RegExpExecutionTest : public FullRealmTest {
 protected:
  Object make(const std::string& pattern, const std::string& flags = "") {
    Object o = ordinary_create_from_constructor(a, PrototypeIntrinsicId::RegExpPrototype, Object::none());
    auto r = regexp_initialize(a, o, str(pattern), str(flags));
    EXPECT_FALSE(r.is_throw()) << pattern;
    return r.is_throw() ? o : r.value();
  }
  // A script of its own: its completion value, undefined when it throws or
  // does not compile.
  Value run_script(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (std::get_if<azu::DiagList>(&compiled)) return Value::undefined();
    Completion<Value> c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    return c.is_throw() ? Value::undefined() : c.value();
  }
  std::string error_message(Value e) {
    return text(get_value(Object::make(Tag::Error, e.handle()), "message"));
  }
};

TEST_F(RegExpExecutionTest, TheHostsInterruptStopsTheRunAndTheAgent) {
  Object re = make("(a*)*b");
  hooks.interrupt = true;
  auto r = regexp_builtin_exec(a, re, str(std::string(40, 'a')));
  ASSERT_TRUE(r.is_throw());
  EXPECT_EQ(error_message(r.error().value), "Script terminated: interrupted");
  EXPECT_EQ(a.termination_state, TerminationState::Interrupted);
  EXPECT_EQ(a.step_countdown, 1u);
}

TEST_F(RegExpExecutionTest, TheStepBudgetFailsTheRunAndTheRegExpStaysUsable) {
  Object re = make("(a*)*b", "g");
  auto r = regexp_builtin_exec(a, re, str(std::string(40, 'a')));
  ASSERT_TRUE(r.is_throw());
  EXPECT_EQ(error_message(r.error().value), "regular expression is too complex to match");
  EXPECT_EQ(a.termination_state, TerminationState::Running);
  auto again = regexp_builtin_test(a, re, str("aab"));
  ASSERT_FALSE(again.is_throw());
  EXPECT_TRUE(again.value());
  EXPECT_EQ(regexp_record_of(heap, re).last_index, 3u);
}

TEST_F(RegExpExecutionTest, ExternalBytesCountTheSourceAndTheSubjectBuffer) {
  Value pattern = str("abcd");
  std::uint64_t before = heap.external_bytes;
  Object o = ordinary_create_from_constructor(a, PrototypeIntrinsicId::RegExpPrototype, Object::none());
  auto made = regexp_initialize(a, o, pattern, Value::undefined());
  ASSERT_FALSE(made.is_throw());
  Object re = made.value();
  EXPECT_EQ(heap.external_bytes - before, 4u * 64);
  // An ASCII subject is read in place; a non-ASCII one fills the buffer.
  // (The subjects are made first: their own text is counted apart.)
  Value ascii = str("xxabcdxx");
  Value subject = str("\xC3\xA9\xC3\xA9" "abcd");
  string_utf16_len(heap, subject);
  before = heap.external_bytes;
  ASSERT_FALSE(regexp_builtin_test(a, re, ascii).is_throw());
  EXPECT_EQ(heap.external_bytes, before);
  auto r = regexp_builtin_test(a, re, subject);
  ASSERT_FALSE(r.is_throw());
  EXPECT_TRUE(r.value());
  std::uint64_t capacity = regexp_record_of(heap, re).utf16.capacity();
  EXPECT_GE(capacity, 6u);
  EXPECT_EQ(heap.external_bytes - before, 2 * capacity * sizeof(std::uint16_t));
  // A second initialisation charges the new source again.
  Value source = str("xy");
  before = heap.external_bytes;
  ASSERT_FALSE(regexp_initialize(a, re, source, Value::undefined()).is_throw());
  EXPECT_EQ(heap.external_bytes - before, 2u * 64);
}

// A match call converts a subject that is not ASCII to UTF-16 once, into
// the RegExp's copy (the length test of a lastIndex and the run share it),
// reuses that copy while the subject stays, takes another RegExp's copy of
// the same subject when that was the last made, and cuts the match's texts
// from it: the subject's own index table is never built.
TEST_F(RegExpExecutionTest, AMatchCallConvertsASubjectOnceAndCutsFromTheCopy) {
  // Each step is a script of its own, so the counter is read between them;
  // its value is read at once (nothing collects before).
  auto run = [&](const std::string& source) { return run_script(source); };
  run("var words = 'caf\\u00e9 na\\u00efve stra\\u00dfe \\u65e5\\u672c pair \\ud83d\\ude00 end';"
      "var s = words + ' ' + words, o = '\\u00e9t\\u00e9 \\u00e0 la plage';"
      "var re = /(\\S+) (\\S+)/g, second = /\\u00e9(.)/g;"
      "function step(r, x) { var m = r.exec(x); return m === null ? 'null' : m.join('|'); }");
  struct Step {
    std::string source;
    std::string expected;
    std::uint64_t decodes;  // conversions the step makes
    std::uint64_t copies;   // and those it takes from another RegExp's copy
  };
  const Step steps[] = {
      {"step(re, s)", "caf\xC3\xA9 na\xC3\xAFve|caf\xC3\xA9|na\xC3\xAFve", 1, 0},
      {"step(re, s)", "stra\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC|stra\xC3\x9F" "e|\xE6\x97\xA5\xE6\x9C\xAC", 0, 0},
      {"step(re, s)", "pair \xF0\x9F\x98\x80|pair|\xF0\x9F\x98\x80", 0, 0},
      // lastIndex (28) is past the end of `o`: its length is taken from the
      // one conversion, no match, lastIndex 0.
      {"step(re, o)", "null", 1, 0},
      {"step(re, o)", "\xC3\xA9t\xC3\xA9 \xC3\xA0|\xC3\xA9t\xC3\xA9|\xC3\xA0", 0, 0},
      {"step(re, s)", "na\xC3\xAFve stra\xC3\x9F" "e|na\xC3\xAFve|stra\xC3\x9F" "e", 1, 0},
      // Another RegExp takes over the copy the last one made of the subject; a
      // subject the last copy is not of is decoded.
      {"step(second, s)", "\xC3\xA9 | ", 0, 1},
      {"second.lastIndex = 1000; '' + second.test(o)", "false", 1, 0},
      {"s.split(/([\\u00e9\\ud83d])/).length + ' ' + s.match(/\\S+\\s/g).length", "9 13", 1, 1},
      // A replacer's matches and groups are cut from the copy the match
      // runs made, which the call keeps while the replacer runs the same
      // RegExp on another subject (decoded once) ...
      {"s.replace(re, function (m, a, b) { return b.length + ',' + a.length + ';'; })",
       "5,4; 2,6; 2,4; 4,3; 6,5; 4,2; 3,2;", 0, 0},
      {"s.replace(re, function (m) { return step(re, o).length + ';'; })", "11; 17; 4; 11; 17; 4; 11;", 1, 0},
      {"step(re, s)", "na\xC3\xAFve stra\xC3\x9F" "e|na\xC3\xAFve|stra\xC3\x9F" "e", 1, 0},
      // ... and hands back to the RegExp when nothing else took its place.
      {"s.replace(re, function (m, a) { return a; })",
       "caf\xC3\xA9 stra\xC3\x9F" "e pair end na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", 0, 0},
      {"step(re, s)", "caf\xC3\xA9 na\xC3\xAFve|caf\xC3\xA9|na\xC3\xAFve", 0, 0},
  };
  for (const Step& step : steps) {
    // A collection forgets which RegExp made the last copy: a copy is then
    // decoded again (as under the collector's stress mode).
    const std::uint64_t epoch = heap.collection_epoch;
    const bool memo_stale = heap.last_regexp_subject_copy.epoch != epoch;
    const std::uint64_t before = heap.regexp_subject_conversions;
    Value v = run(step.source);
    ASSERT_TRUE(v.is_string()) << step.source;
    EXPECT_EQ(text(v), step.expected) << step.source;
    const std::uint64_t decodes = heap.regexp_subject_conversions - before;
    if (memo_stale || heap.collection_epoch != epoch) {
      EXPECT_GE(decodes, step.decodes) << step.source;
      EXPECT_LE(decodes, step.decodes + step.copies) << step.source;
    } else {
      EXPECT_EQ(decodes, step.decodes) << step.source;
    }
  }
  Value subject = run("s");
  ASSERT_EQ(subject.tag(), Tag::String);
  EXPECT_FALSE(heap.string_record(subject.handle()).cell.set);
}

// RegExps taking turns on one non-ASCII subject hold one UTF-16 copy of it
// between them: each takes the copy over from the one that ran last, and
// none decodes the text again.
TEST_F(RegExpExecutionTest, RegExpsTakingTurnsOnASubjectShareOneCopy) {
  auto run = [&](const std::string& source) { return run_script(source); };
  // Each script may collect under the stress pass: a value read by one is
  // rooted across the next.
  RootScope scope(a);
  auto kept = [&](const char* regexp, const char* subject) {
    RootWord re = scoped_root_value_word(a, run(regexp));
    Value s = run(subject);
    return regexp_subject_utf16_kept(heap, object_try_from_value(scoped_value_get(a, re)), s).size();
  };
  run("var t = 'caf\\u00e9 ' + 'x'.repeat(300) + ' \\ud83d\\ude00 end', r1 = /x+/g, r2 = /\\s/g, r3 = /d$/;");
  const std::uint64_t before = heap.regexp_subject_conversions;
  const std::uint64_t epoch = heap.collection_epoch;
  const std::string turns[] = {"r1", "r2", "r3", "r1", "r3", "r2"};
  for (const std::string& turn : turns) {
    EXPECT_EQ(text(run("'' + " + turn + ".test(t) + ' ' + " + turn + ".lastIndex")),
              turn == "r1" ? "true 305" : turn == "r2" ? "true 5" : "true 0") << turn;
    // A copy is taken over only from a run since the last collection: after
    // one, the others keep theirs (a short copy outlives a collection).
    const bool quiet = heap.collection_epoch == epoch;
    for (const char* held : {"r1", "r2", "r3"}) {
      const std::size_t size = kept(held, "t");
      if (held == turn) {
        EXPECT_EQ(size, 312u) << turn;
      } else if (quiet) {
        EXPECT_EQ(size, 0u) << turn << " " << held;
      }
    }
    run("r1.lastIndex = 0; r2.lastIndex = 0;");
  }
  if (heap.collection_epoch == epoch) {
    EXPECT_EQ(heap.regexp_subject_conversions - before, 1u);
  }
  // A collection gives back a long subject's copy and keeps a short one; the
  // next match decodes the long text again and finds what it found before.
  run("var long = t + 'y'.repeat(40000); r1.lastIndex = 0; r1.test(long); r2.test(t);");
  const std::uint64_t ran = heap.collection_epoch;
  const std::size_t long_copy = kept("r1", "long");
  if (heap.collection_epoch == ran) {
    EXPECT_EQ(long_copy, 40312u);
  }
  EXPECT_EQ(kept("r2", "t"), 312u);
  gc_collect(a);
  EXPECT_EQ(kept("r1", "long"), 0u);
  EXPECT_EQ(kept("r2", "t"), 312u);
  const std::uint64_t again = heap.regexp_subject_conversions;
  EXPECT_EQ(text(run("r1.lastIndex = 0; '' + r1.test(long) + ' ' + r1.lastIndex")), "true 305");
  EXPECT_EQ(heap.regexp_subject_conversions - again, 1u);
}

// The fast-path gate: the built-in exec and getters found without user
// code (a getter compared by its behaviour, so another realm's qualifies),
// no sticky flag, lastIndex held by the record or no backing object.
TEST_F(RegExpExecutionTest, OnlyAnUntouchedRegExpTakesTheFastPath) {
  auto other = create_realm(a);
  ASSERT_FALSE(other.is_throw());
  const RealmIntrinsics& other_in = heap.get(other.value().get()).intrinsics;
  auto getter = [&](Object holder, const std::string& k) {
    auto d = object_internal_get_own_property(a, holder, key(k));
    EXPECT_TRUE(!d.is_throw() && d.value() && d.value()->is_accessor_descriptor()) << k;
    return FunctionValue::unchecked(d.value()->get);
  };
  Object other_proto = intrinsic_object(other_in, IntrinsicObject::RegExpPrototype);
  Object proto = intrinsic_object(in(), IntrinsicObject::RegExpPrototype);
  auto assign = [&](Object r, const std::string& k, Value v) { ASSERT_FALSE(set_or_throw(a, r, key(k), v).is_throw()); };
  struct Case {
    const char* what;
    std::string flags;
    std::function<void(Object)> change;
    bool pristine, fast;
  };
  const Case cases[] = {
      {"untouched", "g", [](Object) {}, true, true},
      {"own exec", "g", [&](Object r) { assign(r, "exec", native(&return_this).value()); }, false, false},
      {"another realm's flags getter", "g", [&](Object r) { put_getter(r, "flags", getter(other_proto, "flags")); },
       true, true},
      {"unicode answered by the global getter", "g",
       [&](Object r) { put_getter(r, "unicode", getter(proto, "global")); }, false, false},
      {"a script getter", "", [&](Object r) { put_getter(r, "sticky", native(&return_this)); }, false, false},
      {"sticky", "gy", [](Object) {}, true, false},
      {"lastIndex a string", "g", [&](Object r) { assign(r, "lastIndex", str("1")); },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Object re = make("a", c.flags);
    c.change(re);
    EXPECT_EQ(regexp_is_pristine(a, re), c.pristine);
    EXPECT_EQ(regexp_takes_fast_path(a, re), c.fast);
  }
  EXPECT_FALSE(regexp_is_pristine(a, object()));
}

// A heap limit already passed when a run begins: with something a
// collection may free (external bytes counted since the last one) the hook
// asks for a collection and the run goes on; without, the agent is out of
// memory and the run stops with the termination error (made after the run).
TEST_F(RegExpExecutionTest, AHeapLimitPassedBeforeTheRunCollectsOrStopsIt) {
  Object re = make("(a*)*b");
  Value subject = str(std::string(14, 'a'));  // tens of thousands of steps, no match
  a.heap_limit = 1000;
  hooks.usage = 2000;
  heap.external_bytes = 1;
  a.next_collection_threshold = ~std::uint64_t{0};
  auto r = regexp_builtin_test(a, re, subject);
  ASSERT_FALSE(r.is_throw()) << thrown(r);
  EXPECT_FALSE(r.value());
  EXPECT_EQ(a.next_collection_threshold, 0u);
  EXPECT_EQ(a.termination_state, TerminationState::Running);

  heap.external_bytes = 0;
  heap.string_memory->bytes_since_collection.store(0);
  a.collect_before_refusing = false;
  r = regexp_builtin_test(a, re, subject);
  EXPECT_EQ(thrown(r), "0:Script terminated: out of memory");
  EXPECT_EQ(a.termination_state, TerminationState::OutOfMemory);
  EXPECT_EQ(a.step_countdown, 1u);
  a.heap_limit = 0;
}

// The collecting loops of replace test the heap limit every 4,096 items:
// 32 bytes per match on the fast path, 4 per result on the generic one.
TEST_F(RegExpExecutionTest, ReplaceTestsTheHeapLimitEvery4096Matches) {
  auto run = [&](const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (std::get_if<azu::DiagList>(&compiled)) return std::string("not compiled");
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  };
  // Requests up to 20,000 bytes pass; larger ones find no room even after a collection.
  a.heap_limit = 100'000'000;
  hooks.usage = a.heap_limit - 20'000;
  a.retained_bytes = a.heap_limit - 20'000;
  // The sticky flag keeps a RegExp off the fast path without script calls
  // (which would collect at every stress point).
  const std::string generic = "var r = /a/gy; ";
  struct Case {
    std::string source;
    std::string outcome;
  };
  const Case cases[] = {
      {"'a'.repeat(4095).replace(/a/g, '')", "ok"},
      {"'a'.repeat(4096).replace(/a/g, '')", "3:Out of memory: allocation over the heap limit"},
      {"'a'.repeat(4095).replace(/(a)/g, '$1')", "ok"},
      {"'a'.repeat(4096).replace(/(a)/g, '$1')", "3:Out of memory: allocation over the heap limit"},
      {"'a'.repeat(4096).replace(/a/g, function () { return ''; })", "3:Out of memory: allocation over the heap limit"},
      {generic + "'a'.repeat(8190).replace(r, '')", "ok"},
      {generic + "'a'.repeat(8191).replace(r, '')", "3:Out of memory: allocation over the heap limit"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.outcome) << c.source;
  a.heap_limit = 0;
}

// A global replace with captures or a replacer runs its matches with one
// scanner; with the switch each match is a fresh search. Both give the same
// answer, lastIndex and error: empty matches (in Unicode mode between the
// halves of a pair), captures that did not take part, UTF-16 subjects,
// lookbehind and back-references, a replacer that changes lastIndex, and a
// run over the step budget.
TEST_F(RegExpExecutionTest, ScannedReplaceLoopsAgreeWithFreshSearches) {
  auto run = [&](const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (std::get_if<azu::DiagList>(&compiled)) return std::string("not compiled");
    Completion<Value> c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    return c.is_throw() ? thrown(c) : shown(c.value());
  };
  const std::string sources[] = {
      "'Hello {{name}}, {{count}} {{what}}!'.replace(/\\{\\{(\\w+)\\}\\}/g, function (all, k, at) { return k + at; })",
      "'<b>x</b><b>y</b>'.replace(/<(\\/?)b>/g, '[$1strong$&$`]')",
      "'abc'.replace(/(x)?/g, function (m, c, at) { return '(' + c + at + ')'; })",
      "'a\\uD83D\\uDE00b'.replace(/(?:)/gu, '-') + '|' + 'a\\uD83D\\uDE00b'.replace(/(?:)/g, '-')",
      "'a\\uD83D\\uDE00b\\u00e9'.replace(/(.)/gu, '[$1]') + '|' + '\\u00e9t\\u00e9'.replace(/(\\u00e9|t)/g, '<$1>')",
      "'xaybzc'.replace(/(?<=[xyz])(\\w)/g, '$1$1') + '|' + 'aa bb cd'.replace(/(\\w)\\1/g, '<$1>')",
      "var r = /(\\d+)/g; '1 22 333'.replace(r, function (m) { r.lastIndex = 100; return m.length; }) + r.lastIndex",
      "var r = /(a*)*b/g; try { ('x' + 'a'.repeat(40)).replace(r, '$1') } catch (e) { e.message + r.lastIndex }",
      "var r = /(a)|b/g; r.lastIndex = 5; 'abab'.replace(r, '[$1]') + r.lastIndex",
      "'aaa'.replace(/(a)(?=(a))?/g, function () { return [].slice.call(arguments, 1, 3).join('/') + ';'; })",
  };
  for (const std::string& source : sources) {
    regexp_set_scan_loops_disabled(false);
    std::string scanned = run(source);
    regexp_set_scan_loops_disabled(true);
    std::string fresh = run(source);
    regexp_set_scan_loops_disabled(false);
    EXPECT_EQ(scanned, fresh) << source;
    EXPECT_NE(scanned.rfind("'", 0), std::string::npos) << source << " gave " << scanned;
  }
}

// String.prototype.replace runs the steps of a RegExp's built-in
// Symbol.replace in place, and those steps take a string and a replacement
// string without "$" unrooted; with the switch both read, call and root as
// for any object. Each script gives the same text both ways: the answer,
// lastIndex and what user code saw, for RegExps that must leave the
// shortcut (exec, Symbol.replace or a flag getter replaced on the prototype
// or own, a subclass, a proxy, lastIndex read-only or an object with
// valueOf) and for operands that need the rooted steps (a replacer, "$"
// patterns, named groups, sticky, global and unicode flags, UTF-16
// subjects, a this value or replacement that is no string). Scripts that
// change a prototype put it back.
TEST_F(RegExpExecutionTest, ReplaceShortcutsAgreeWithTheGeneralSteps) {
  const std::string sources[] = {
      "'a<b>&\"c\"'.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/\"/g, '&quot;') + 'x'.replace(/y/g, 'z')",
      "'aaaa'.replace(/aa/g, 'b') + '\\ud83dx\\ude00'.replace(/x/g, '').length + 'caf\\u00e9 & th\\u00e9'.replace(/&/g, "
      "'\\ud83d\\ude00') + 'aXaX'.replace(/X/, 'Y') + 'abcabcabc'.replace(/bcabc/g, '-')",
      "var r = /a/g; r.lastIndex = 3; 'aXa'.replace(r, 'b') + r.lastIndex",
      "var r = /a/; r.lastIndex = 2; 'aaa'.replace(r, 'b') + r.lastIndex + 'abc'.replace(/z/, 'y')",
      "var log = []; var exec = RegExp.prototype.exec; RegExp.prototype.exec = function (s) { log.push(this.lastIndex); "
      "return exec.call(this, s); }; try { 'abab'.replace(/b/g, 'x') + log } finally { RegExp.prototype.exec = exec; }",
      "var r = /a/g, n = 0; r.exec = function (s) { n++; return RegExp.prototype.exec.call(this, s); }; "
      "'aba'.replace(r, 'x') + n",
      "var n = 0; class R extends RegExp { exec(s) { n++; return super.exec(s); } } 'aba'.replace(new R('a', 'g'), 'x') + n",
      "class R extends RegExp { [Symbol.replace](s, v) { return 'own:' + s + v; } } 'ab'.replace(new R('a'), 'x')",
      "var r = /a/; r[Symbol.replace] = function (s, v) { return 'mine:' + s + v; }; 'a'.replace(r, 'b')",
      "var f = RegExp.prototype[Symbol.replace]; RegExp.prototype[Symbol.replace] = function (s, v) { return 'p:' + s; }; "
      "try { 'a'.replace(/a/g, 'b') } finally { RegExp.prototype[Symbol.replace] = f; }",
      "var log = []; var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags'); "
      "Object.defineProperty(RegExp.prototype, 'flags', { get() { log.push('flags'); return d.get.call(this); }, "
      "configurable: true }); try { 'aa'.replace(/a/g, 'b') + log } finally { Object.defineProperty(RegExp.prototype, "
      "'flags', d); }",
      "var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'global'); "
      "Object.defineProperty(RegExp.prototype, 'global', { get() { return false; }, configurable: true }); "
      "try { 'aa'.replace(/a/g, 'b') } finally { Object.defineProperty(RegExp.prototype, 'global', d); }",
      "var r = /a/g; Object.defineProperty(r, 'lastIndex', { writable: false }); "
      "try { 'a'.replace(r, 'b') } catch (e) { e.constructor.name + r.lastIndex }",
      "var r = /a/, n = 0; r.lastIndex = { valueOf() { n++; return 0; } }; 'aa'.replace(r, 'b') + n",
      "var r = /a/g, n = 0; r.lastIndex = { valueOf() { n++; return 0; } }; 'aa'.replace(r, 'b') + n + r.lastIndex",
      "'abcb'.replace(/b/g, function (m, i, s) { return '[' + m + i + s + ']'; })",
      "'abc'.replace(/(b)/g, '$1$1$&$$') + 'abc'.replace(/b/, \"$`$'\")",
      "'2020-01'.replace(/(?<y>\\d+)-(?<m>\\d+)/, '$<m>/$<y>') + 'ab'.replace(/(?<x>a)/, 'z') + "
      "'abab'.replace(/(?<x>a)/g, 'z')",
      "var r = /a/y; r.lastIndex = 1; 'baa'.replace(r, 'x') + r.lastIndex + 'aab'.replace(/a/gy, 'x')",
      "'\\u{1F600}a'.replace(/(?:)/gu, '-') + '\\u00e9a\\u00e9'.replace(/a/g, 'b') + 'a\\u00e9'.replace(/\\u00e9/, 'e')",
      "String.prototype.replace.call(new String('aXa'), /X/, 'y') + String.prototype.replace.call(12321, /2/g, 'x')",
      "var log = []; String.prototype.replace.call({ toString() { log.push('this'); return 'ab'; } }, /a/, 'z') + log",
      "var log = []; 'a1'.replace(/1/g, 2) + 'a1'.replace(/a/, { toString() { log.push('v'); return 'q'; } }) + log",
      "'abc'.replace(new Proxy(/b/, {}), 'x') + 'aXbX'.replaceAll(/X/g, '-')",
      "try { 'a'.replace(/a/g, { toString() { throw new RangeError('no'); } }) } catch (e) { e.message }",
      "try { String.prototype.replace.call(null, /a/, 'b') } catch (e) { e.constructor.name }",
  };
  for (const std::string& source : sources) {
    // A block each: the classes are declared again on the second run.
    const std::string block = "{ " + source + "\n}";
    regexp_set_replace_shortcut_disabled(false);
    std::string shortcut = script_text(block);
    regexp_set_replace_shortcut_disabled(true);
    std::string general = script_text(block);
    regexp_set_replace_shortcut_disabled(false);
    EXPECT_EQ(shortcut, general) << source;
    EXPECT_EQ(shortcut.find("not compiled"), std::string::npos) << source << " gave " << shortcut;
  }
}

}  // namespace
}  // namespace kelvo::testing_support
