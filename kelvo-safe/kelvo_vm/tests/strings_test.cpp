// The String constructor and String.prototype, run from scripts in a full
// realm: values, stored bytes, error texts, the fast calls and the limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

namespace b = behaviours;

struct Case {
  const char* source;
  const char* outcome;
};

class StringsTest : public testing_support::FullRealmTest {
 protected:
  // The completion value as ToString gives it, or "<kind>:<message>".
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    Completion<Value> c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    if (c.is_throw()) return thrown(c);
    last = c.value();
    Completion<Value> s = to_string(a, c.value());
    return s.is_throw() ? "<unprintable>" : text(s.value());
  }
  // The stored bytes of the string a script yields, in hexadecimal.
  std::string bytes_of(const std::string& source) {
    run(source);
    if (!last.is_string()) return "not a string";
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : string_bytes(heap, last)) {
      if (!out.empty()) out.push_back(' ');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    return out;
  }
  void expect_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.source), c.outcome) << c.source;
  }
  // Arrays get a join of their own (the Array methods are not needed here).
  void SetUp() override {
    ASSERT_EQ(run("Object.defineProperty(Object.prototype, 'join_', { value: function (sep) { var r = '';"
                  " for (var i = 0; i < this.length; i++) r += (i ? sep : '') + this[i]; return r; } }); 1"),
              "1");
  }
  Value last;
};

TEST_F(StringsTest, ConstructorAndStatics) {
  expect_cases({
      {"String()", ""},
      {"String(Symbol.iterator)", "Symbol(Symbol.iterator)"},
      {"try { new String(Symbol.iterator) } catch (e) { e.message }", "Cannot turn Symbol into string"},
      {"var w = new String('ab'); typeof w + w.length + w[1] + (Object.getPrototypeOf(w) === String.prototype)",
       "object2btrue"},
      {"String(null) + String(12.5) + String(true)", "null12.5true"},
      {"String.fromCharCode(0xD83D, 0xDE00).length + ' ' + String.fromCharCode(0xD83D).length", "2 1"},
      {"String.fromCharCode(65601) + String.fromCharCode(-1).charCodeAt(0)", "A65535"},
      {"String.fromCharCode()", ""},
      {"String.fromCodePoint(0x1F600).codePointAt(0) + ' ' + String.fromCodePoint(-0).charCodeAt(0)", "128512 0"},
      {"String.fromCodePoint(0xD83D, 0xDE00) === '\\u{1F600}'", "true"},
      {"try { String.fromCodePoint(1114112) } catch (e) { e.name + ': ' + e.message }",
       "RangeError: 1114112 is not a valid code point"},
      {"try { String.fromCodePoint(65, 1114112) } catch (e) { e.message }", "0x110000 is not a valid code point"},
      {"try { String.fromCodePoint(65, -1) } catch (e) { e.message }", "0xFFFFFFFFFFFFFFFF is not a valid code point"},
      {"try { String.fromCodePoint(1.5) } catch (e) { e.message }", "1.5 is not a valid code point"},
      {"try { String.fromCodePoint(Infinity) } catch (e) { e.message }", "inf is not a valid code point"},
      {"try { String.fromCodePoint(-Infinity) } catch (e) { e.message }", "-inf is not a valid code point"},
      {"try { String.fromCodePoint(NaN) } catch (e) { e.message }", "NaN is not a valid code point"},
      // The first throwing argument stops the conversions.
      {"var seen = ''; try { String.fromCharCode({ valueOf() { throw 1 } }, { valueOf() { seen += 'x'; return 1 } }) }"
       " catch (e) { 'threw ' + e + seen }",
       "threw 1"},
      {"String.raw({ raw: ['a', 'b', 'c'] }, 1, 2, 3, 4)", "a1b2c"},
      {"String.raw({ raw: { length: 3, 0: 'x', 1: 'y', 2: 'z' } }, 1)", "x1yz"},
      {"String.raw({ raw: [] }, 1)", ""},
      {"try { String.raw({}) } catch (e) { e.message }", "Argument cannot be converted into an object"},
  });
  EXPECT_EQ(bytes_of("String.fromCharCode(0xD83D, 0xDE00)"), "F0 9F 98 80");
  EXPECT_EQ(bytes_of("String.fromCharCode(0xD83D)"), "ED A0 BD");
  // Whole characters at each encoding length's edges, then pairs and lone
  // halves after them (the rest of the list joins a pair as above).
  EXPECT_EQ(bytes_of("String.fromCharCode(0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF)"),
            "41 7F C2 80 DF BF E0 A0 80 ED 9F BF EE 80 80 EF BF BF");
  EXPECT_EQ(bytes_of("String.fromCharCode(0xE9, 0xD83D, 0xDE00, 0x42, 0xDE00, 0xD83D, 0x43)"),
            "C3 A9 F0 9F 98 80 42 ED B8 80 ED A0 BD 43");
  EXPECT_EQ(bytes_of("String.fromCharCode(0xFF, 0xFE, 0xFD, 0x100, 0x1, 0x2, 0x3, 0x4, 0x5)"),
            "C3 BF C3 BE C3 BD C4 80 01 02 03 04 05");
  EXPECT_EQ(bytes_of("String.raw({ raw: ['\\uD83D', '!'] }, '\\uDE00')"), "F0 9F 98 80 21");
}

TEST_F(StringsTest, SearchExtractionAndPadding) {
  expect_cases({
      {"'abc'.repeat(0) + '|' + 'abc'.repeat(NaN) + '|' + 'ab'.repeat(3)", "||ababab"},
      {"try { 'a'.repeat(Infinity) } catch (e) { e.message }", "count must be less than infinity"},
      {"try { 'a'.repeat(-1) } catch (e) { e.message }", "count must not be negative"},
      {"try { 'a'.repeat(2 ** 30) } catch (e) { e.message }", "Invalid string length"},
      {"try { ''.repeat(-1) } catch (e) { e.message }", "count must not be negative"},
      {"'abc'.padStart(10, '12345') + ' ' + 'abc'.padEnd(6) + '|'", "1234512abc abc   |"},
      {"'abc'.padStart(2, { toString() { throw 1 } }) + 'abc'.padStart(9, '')", "abcabc"},
      {"try { 'a'.padEnd(2 ** 30) } catch (e) { e.message }", "Invalid string length"},
      {"'ab'.charCodeAt(-1) + ' ' + 'ab'.charCodeAt(2) + ' ' + ('ab'.charAt(2) === '') + 'ab'.charAt(1.9)",
       "NaN NaN trueb"},
      {"'\\u{1F600}'.charCodeAt(1) + ' ' + ('\\u{1F600}'.charAt(1) === '\\uDE00')", "56832 true"},
      {"'abcde'.slice(-2) + '|' + 'abcde'.slice(3, 1) + '|' + 'abcde'.slice(1, -1)", "de||bcd"},
      {"'abcde'.substring(3, 1) + '|' + 'abcde'.substring(-4, 2) + '|' + 'abcde'.substring(NaN, Infinity)",
       "bc|ab|abcde"},
      {"var o = {}; o[Symbol.match] = true; try { 'abc'.startsWith(o) } catch (e) { e.message }",
       "searchString is RegExp"},
      {"var f = { toString() { return 'ab' } }; f[Symbol.match] = false; 'abc'.startsWith(f)", "true"},
      {"'abc'.startsWith('', 99) + ' ' + 'abc'.startsWith('bc', 1) + ' ' + 'abc'.startsWith('a', 1)",
       "true true false"},
      {"'abc'.endsWith('b', 2) + ' ' + 'abc'.endsWith('a', -1) + ' ' + 'abc'.endsWith('', -1)", "true false true"},
      {"'abc'.indexOf('', 10) + ' ' + 'abcabc'.indexOf('c', 3) + ' ' + 'abc'.indexOf('d')", "3 5 -1"},
      {"'abc'.includes('c', -5) + ' ' + 'abc'.includes('a', 1)", "true false"},
      {"try { String.prototype.indexOf.call(null, 'a') } catch (e) { e.message }",
       "Argument cannot be converted into an object"},
      // This converts before the argument.
      {"var order = ''; String.prototype.slice.call({ toString() { order += 't'; return 'xy' } },"
       " { valueOf() { order += 's'; return 1 } }); order",
       "ts"},
  });
  // A lone trail then a lone lead, twice: the seam joins into one pair.
  EXPECT_EQ(bytes_of("'\\uDE00\\uD83D'.repeat(2)"), "ED B8 80 F0 9F 98 80 ED A0 BD");
  EXPECT_EQ(run("'\\uDE00\\uD83D'.repeat(2).length"), "4");
  // A filler cut inside a pair keeps its lead half.
  EXPECT_EQ(bytes_of("'a'.padEnd(2, '\\u{1F600}')"), "61 ED A0 BD");
}

TEST_F(StringsTest, AccessSearchAndComparison) {
  expect_cases({
      {"'abc'.at(-1) + 'abc'.at(NaN) + String('abc'.at(3)) + String('abc'.at(-4))", "caundefinedundefined"},
      {"('\\u{1F600}'.at(0) === '\\uD83D') + ' ' + '\\u{1F600}'.codePointAt(0) + ' ' + '\\u{1F600}'.codePointAt(1)",
       "true 128512 56832"},
      {"String('a'.codePointAt(1)) + 'a\\uD800'.codePointAt(1)", "undefined55296"},
      {"'abc'.lastIndexOf('', 99) + ' ' + 'abc'.lastIndexOf('a', -5) + ' ' + 'abca'.lastIndexOf('a', NaN) + ' ' +"
       " 'ab'.lastIndexOf('abc')",
       "3 0 3 -1"},
      {"'\\u{1F600}'.lastIndexOf('\\uDE00') + ' ' + '\\u{1F600}'.lastIndexOf('\\uD83D')", "1 0"},
      {"'xabcabcx'.lastIndexOf('abc') + ' ' + 'xabcabcx'.lastIndexOf('abc', 3) + ' ' + 'aaaa'.lastIndexOf('aa', 1)",
       "4 1 1"},
      {"'\\u00e9t\\u00e9\\u00e9'.lastIndexOf('\\u00e9', 2) + ' ' + 'a\\u{1F600}b'.lastIndexOf('b', 2)", "2 -1"},
      {"'a'.localeCompare('b') + ' ' + 'Z'.localeCompare('a') + ' ' + 'ab'.localeCompare('a') + ' ' +"
       " 'undefined'.localeCompare()",
       "-1 -1 1 0"},
      {"'a\\uD800'.isWellFormed() + ' ' + 'ab'.isWellFormed() + ' ' + ('a\\uD800'.toWellFormed() === 'a\\uFFFD')",
       "false true true"},
      {"[...'a\\u{1F600}'].length", "2"},
      {"String.prototype.toString.call(new String('x')) + String.prototype.valueOf.call('y')", "xy"},
      {"try { String.prototype.toString.call(1) } catch (e) { e.message }", "Not a string value"},
      {"'abcdef'.substr(-3, 2) + '|' + 'abcdef'.substr(2) + '|' + 'abcdef'.substr(1, -1) + '|' +"
       " 'abcdef'.substr(-Infinity, 1)",
       "de|cdef||a"},
      {"try { String.prototype.at.call(undefined, { valueOf() { throw 1 } }) } catch (e) { e.message }",
       "Argument cannot be converted into an object"},
  });
}

// The backward Two-Way search against a plain reverse search, over small
// alphabets where periodic needles are common.
TEST_F(StringsTest, LastIndexOfAgreesWithAPlainSearch) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const char* alphabet = round % 2 ? "ab" : "abc\xC3\xA9";
    std::string hay, needle;
    auto pick = [&](std::string& out, int n) {
      for (int i = 0; i < n; ++i) {
        std::size_t k = random() % (round % 2 ? 2 : 4);
        out += k == 3 ? std::string("\xC3\xA9") : std::string(1, alphabet[k]);
      }
    };
    pick(hay, static_cast<int>(random() % 40));
    pick(needle, 1 + static_cast<int>(random() % 6));
    Value h = str(hay), n = str(needle);
    std::uint64_t max_start = random() % 48;
    // The plain answer over UTF-16 units (every character here is one unit).
    std::u16string hu, nu;
    for (std::uint16_t u : string_to_utf16_units(heap, h)) hu.push_back(static_cast<char16_t>(u));
    for (std::uint16_t u : string_to_utf16_units(heap, n)) nu.push_back(static_cast<char16_t>(u));
    std::size_t plain = hu.rfind(nu, max_start);
    auto found = string_last_index_of(heap, h, n, max_start);
    ASSERT_EQ(found.has_value(), plain != std::u16string::npos) << hay << " / " << needle << " / " << max_start;
    if (found) {
      EXPECT_EQ(*found, plain) << hay << " / " << needle << " / " << max_start;
    }
  }
}

TEST_F(StringsTest, Replacement) {
  expect_cases({
      {"'aaa'.replaceAll('', '-')", "-a-a-a-"},
      {"'xay'.replace('a', '$&$&') + ' ' + 'xay'.replace('a', '$$') + ' ' + 'xay'.replace('a', '[$`|$\\']')",
       "xaay x$y x[x|y]y"},
      {"'xay'.replace('a', '$1$0$00$<x>$<x$')", "x$1$0$00$<x>$<x$y"},
      {"'abc'.replace('b', function (m, p, s) { 'use strict'; return m + p + s + arguments.length + typeof this })",
       "ab1abc3undefinedc"},
      {"'a.a.a'.replaceAll('.', '') + ' ' + 'abc'.replace('z', 'y') + ' ' + '1212'.replace(2, 'x')",
       "aaa abc 1x12"},
      {"var r = { flags: 'i' }; r[Symbol.match] = true; try { 'a'.replaceAll(r, '') } catch (e) { e.message }",
       "replaceAll must be called with a global RegExp"},
      {"var u = { flags: undefined }; u[Symbol.match] = true; try { 'a'.replaceAll(u, '') } catch (e) { e.message }",
       "Argument cannot be converted into an object"},
      {"var s = {}; s[Symbol.replace] = function (o, v) { return o + v + (this === s) }; 'a'.replace(s, 'b')",
       "abtrue"},
      {"var n = {}; n[Symbol.replace] = 1; try { 'a'.replace(n, 'b') } catch (e) { e.message }", "not a function"},
      {"Number.prototype[Symbol.replace] = function () { return 'looked' }; var q = '151'.replace(5, 'x');"
       " delete Number.prototype[Symbol.replace]; q",
       "1x1"},
  });
  // A replacement starting with a lone trail joins a kept lone lead.
  EXPECT_EQ(bytes_of("'\\uD83Dx'.replace('x', '\\uDE00')"), "F0 9F 98 80");
  EXPECT_EQ(bytes_of("'\\uD83Dx'.replace('x', '$$\\uDE00')"), "ED A0 BD 24 ED B8 80");
}

// GetSubstitution with captures, as the RegExp replacement calls it.
TEST_F(StringsTest, SubstitutionWithCaptures) {
  std::vector<Value> one = {str("A")};
  std::vector<Value> ten;
  for (char c = 'a'; c < 'k'; ++c) ten.push_back(str(std::string(1, c)));
  ten[1] = Value::undefined();
  Object named = object();
  put(named, "x", str("X"));
  struct Row {
    const std::vector<Value>* captures;
    Value named_captures;
    const char* replacement;
    const char* expected;
  } rows[] = {
      {&one, Value::undefined(), "[$1|$10|$01|$2|$0]", "[A|A0|A|$2|$0]"},
      {&ten, Value::undefined(), "[$10|$2|$011|$1$]", "[j||a1|a$]"},
      {&one, named.value(), "[$<x>|$<y>|$<x]", "[X||$<x]"},
      {&one, Value::undefined(), "[$<x>]", "[$<x>]"},
  };
  for (const Row& r : rows) {
    Completion<Value> v = get_substitution(a, str("m"), str("-m-"), 1, *r.captures, r.named_captures, str(r.replacement));
    ASSERT_FALSE(v.is_throw()) << r.replacement;
    EXPECT_EQ(text(v.value()), r.expected) << r.replacement;
  }
}

TEST_F(StringsTest, Splitting) {
  expect_cases({
      {"'a,b,,c'.split(',', 3).join_('|') + ' ' + 'a,b'.split(',', 0).length + ' ' + 'a,b'.split(undefined, 0).length",
       "a|b| 0 0"},
      {"'a,b'.split().length + ' ' + 'a,b,c'.split(',', -1).length + ' ' + 'a,b,c'.split(',', 2.7).length", "1 3 2"},
      {"''.split(',').length + ' ' + ''.split('').length + ' ' + ',a,'.split(',').join_('|')", "1 0 |a|"},
      {"'x\\u{1F600}'.split('').length + ' ' + ('\\u{1F600}'.split('', 1)[0] === '\\uD83D')", "3 true"},
      {"var p = '\\u{1F600}x'.split('\\uDE00'); p.length + ' ' + (p[0] === '\\uD83D') + p[1]", "2 truex"},
      {"'1a1'.split(1).join_('|')", "|a|"},
      {"var sp = {}; sp[Symbol.split] = function (o, l) { return typeof o + typeof l }; 'ab'.split(sp, { n: 1 })",
       "stringobject"},
      {"var lim = { valueOf() { return 2 } }; 'a b c'.split(' ', lim).join_('|')", "a|b"},
      {"'a\\u00e9b\\u00e9c'.split('\\u00e9').join_('|')", "a|b|c"},
  });
}

TEST_F(StringsTest, ConcatenationCaseTrimAndHtml) {
  expect_cases({
      {"'a'.concat() + 'a'.concat(1, null, undefined)", "aa1nullundefined"},
      {"try { 'a'.concat(Symbol.iterator, { toString() { throw 2 } }) } catch (e) { e.message }",
       "Cannot turn Symbol into string"},
      {"'a'.concat({ toString() { return 'b' } }, 'c')", "abc"},
      {"'\\u0130'.toLowerCase().length + ' ' + '\\u00df'.toUpperCase() + ' ' + ('\\u0391\\u03a3'.toLowerCase() ==="
       " '\\u03b1\\u03c2')",
       "2 SS true"},
      {"('\\u03a3'.toLowerCase() === '\\u03c3') + ' ' + ('\\u03a3a'.toLowerCase() === '\\u03c3a') + ' ' +"
       " ('a\\u03a3.'.toLowerCase() === 'a\\u03c2.') + ' ' + ('a\\u03a3b'.toLowerCase() === 'a\\u03c3b')",
       "true true true true"},
      {"'\\u0390'.toUpperCase().length + ' ' + 'abc'.toLocaleUpperCase() + 'XyZ'.toLocaleLowerCase()", "3 ABCxyz"},
      {"(String.prototype.toLocaleUpperCase !== String.prototype.toUpperCase) + ' ' +"
       " (String.prototype.trimLeft === String.prototype.trimStart)",
       "true true"},
      {"' \\uFEFF\\u3000x\\u0085'.trim().length + ' ' + ('\\u200Bx'.trim().length) + '|' + ' x '.trimStart() + '|' +"
       " ' x '.trimEnd() + '|'",
       "2 2|x | x|"},
      {"'ab'.anchor('\"q\"') + ' ' + 'x'.fontcolor('red') + ' ' + 'x'.big(1) + 'x'.sup() + 'x'.link('<&>')",
       "<a name=\"&quot;q&quot;\">ab</a> <font color=\"red\">x</font> <big>x</big><sup>x</sup><a href=\"<&>\">x</a>"},
      {"try { String.prototype.bold.call(null) } catch (e) { e.message }",
       "Argument cannot be converted into an object"},
  });
  // Lone surrogates are kept by case mapping, trimming and the HTML methods.
  EXPECT_EQ(run("('a\\uD800b'.toUpperCase() === 'A\\uD800B') + ' ' + (' \\uD800 '.trim() === '\\uD800')"),
            "true true");
  EXPECT_EQ(bytes_of("'\\uDC00'.sub()"), "3C 73 75 62 3E ED B0 80 3C 2F 73 75 62 3E");
  EXPECT_EQ(bytes_of("'\\uD83D'.concat('\\uDE00')"), "F0 9F 98 80");
  EXPECT_EQ(bytes_of("'\\uD83D'.concat('a', '\\uDE00', '\\uDE00')"), "ED A0 BD 61 ED B8 80 ED B8 80");
}

TEST_F(StringsTest, NormalizeAndCanonicalEquivalence) {
  expect_cases({
      {"('e\\u0301'.normalize() === '\\u00e9') + ' ' + '\\uFDFA'.normalize('NFKD').length + ' ' +"
       " ('\\u00e9'.normalize('NFD') === 'e\\u0301') + ' ' + ('\\u1E9B\\u0323'.normalize('NFKC') === '\\u1E69')",
       "true 18 true true"},
      {"'abc'.normalize(undefined) + 'x'.normalize('NFKC')", "abcx"},
      {"try { 'a'.normalize('nfc') } catch (e) { e.name + ': ' + e.message }",
       "RangeError: The normalization form should be one of NFC, NFD, NFKC, NFKD."},
      {"try { String.prototype.normalize.call(null, { toString() { throw 1 } }) } catch (e) { e.message }",
       "Argument cannot be converted into an object"},
      {"'o\\u0308'.localeCompare('\\u00f6') + ' ' + '\\u00f6'.localeCompare('o\\u0308') + ' ' +"
       " '\\u00e9'.localeCompare('f') + ' ' + 'a'.localeCompare('\\u00e9')",
       "0 0 1 -1"},
  });
  // A lone surrogate passes through normalization unchanged.
  EXPECT_EQ(bytes_of("'\\uD800e\\u0301'.normalize()"), "ED A0 80 C3 A9");
}

// Case mapping and splitting under a small heap limit: the error, never a
// stop.
TEST_F(StringsTest, LargeResultsMeetTheHeapLimit) {
  EXPECT_EQ(run("var big = 'x'.repeat(1 << 24); big.length"), "16777216");
  a.heap_limit = std::uint64_t{24} << 20;
  EXPECT_EQ(run("try { big.split(''); 'no error' } catch (e) { e.name + ': ' + e.message }"),
            "RangeError: Out of memory: allocation over the heap limit");
  EXPECT_EQ(run("try { big.toUpperCase(); 'no error' } catch (e) { e.name + ': ' + e.message }"),
            "RangeError: Out of memory: allocation over the heap limit");
  a.heap_limit = 0;
}

// With a collection at every call, the values held across user code
// (converted strings, arguments, the pieces built so far) survive.
TEST_F(StringsTest, ValuesSurviveCollectionsInUserCode) {
  agent_set_gc_stress(a, GcStressOptions{1, 0, true});
  const std::uint64_t before = a.gc_stress.collections;
  expect_cases({
      {"var t = { toString() { return 'head-' + 'x'.repeat(20) } };"
       " 'a'.repeat(9).concat(t, { toString() { return 'tail-' + 'y'.repeat(20) } }, 'z'.repeat(9))",
       "aaaaaaaaahead-xxxxxxxxxxxxxxxxxxxxtail-yyyyyyyyyyyyyyyyyyyyzzzzzzzzz"},
      {"'one two three four'.replace('two', function (m) { return m.toUpperCase() + '!'.repeat(12) })",
       "one TWO!!!!!!!!!!!! three four"},
      {"'alpha beta gamma delta'.split(' ', { valueOf() { return 3 } }).join_('+')", "alpha+beta+gamma"},
      {"'abc'.padEnd(24, { toString() { return '<' + 'f'.repeat(9) + '>' } })", "abc<fffffffff><fffffffff"},
      {"String.raw({ raw: { length: 2, get 0() { return 'first-' + 'p'.repeat(9) }, 1: 'end' } },"
       " { toString() { return 'middle-' + 'q'.repeat(9) } })",
       "first-pppppppppmiddle-qqqqqqqqqend"},
      {"String.fromCharCode({ valueOf() { return 65 } }, 66, { valueOf() { return 67 } })", "ABC"},
      {"'xyxy'.replaceAll('y', function (m, p) { return '[' + p + ']' + 'w'.repeat(8) })",
       "x[1]wwwwwwwwx[3]wwwwwwww"},
      {"String.prototype.lastIndexOf.call({ toString() { return 'needle in a haystack needle' } },"
       " { toString() { return 'needle' } })",
       "21"},
  });
  EXPECT_GT(a.gc_stress.collections, before);
  agent_set_gc_stress(a, GcStressOptions{});
}

// Every fast-path row answers what its builtin answers; the other forms
// decline.
TEST_F(StringsTest, FastCallsAgreeWithTheBuiltins) {
  struct Row {
    std::uint8_t id;
    PlainBehaviour behaviour;
    std::vector<Value> args;
  };
  Value s = str("ab\xF0\x9F\x98\x80" "cab");
  std::vector<Row> rows = {
      {25, &b::String_prototype_repeat, {Value::integer(3)}},
      {25, &b::String_prototype_repeat, {Value::integer(0)}},
      {26, &b::String_prototype_padStart, {Value::integer(12), str("xy")}},
      {27, &b::String_prototype_padEnd, {Value::integer(12)}},
      {28, &b::String_prototype_charCodeAt, {Value::integer(3)}},
      {28, &b::String_prototype_charCodeAt, {Value::integer(-1)}},
      {29, &b::String_prototype_charAt, {Value::integer(2)}},
      {30, &b::String_prototype_slice, {Value::integer(-4), Value::integer(6)}},
      {30, &b::String_prototype_slice, {Value::integer(3)}},
      {31, &b::String_prototype_substring, {Value::integer(5), Value::integer(1)}},
      {32, &b::String_prototype_startsWith, {str("ab"), Value::integer(5)}},
      {32, &b::String_prototype_startsWith, {str(""), Value::integer(99)}},
      {33, &b::String_prototype_endsWith, {str("ab")}},
      {33, &b::String_prototype_endsWith, {str("c"), Value::integer(5)}},
      {34, &b::String_prototype_indexOf, {str("ab"), Value::integer(1)}},
      {34, &b::String_prototype_indexOf, {str(""), Value::integer(99)}},
      {35, &b::String_prototype_includes, {str("\xF0\x9F\x98\x80"), Value::integer(-3)}},
  };
  for (Row& r : rows) {
    std::optional<Value> quick = builtin_fast_path_call(r.id, a, s, r.args);
    ASSERT_TRUE(quick) << int(r.id);
    Completion<Value> general = r.behaviour(a, s, ArgumentsList(r.args.data(), r.args.size()));
    ASSERT_FALSE(general.is_throw());
    EXPECT_EQ(shown(*quick), shown(general.value())) << int(r.id);
  }
  std::vector<Value> long_repeat = {Value::integer(5000)};
  EXPECT_FALSE(builtin_fast_path_call(25, a, str("x"), long_repeat));
  std::vector<Value> long_pad = {Value::integer(1025)};
  EXPECT_FALSE(builtin_fast_path_call(26, a, s, long_pad));
  std::vector<Value> number_search = {Value::integer(1)};
  EXPECT_FALSE(builtin_fast_path_call(34, a, s, number_search));
  EXPECT_FALSE(builtin_fast_path_call(29, a, Value::integer(1), number_search));
  // The same scripts with the interpreter's fast calls off.
  const char* script = "'abc'.padStart(10, '12345') + 'ab'.repeat(2) + 'abc'.indexOf('c') + 'abc'.slice(1)";
  std::string on = run(script);
  a.fast_paths_disabled = true;
  EXPECT_EQ(run(script), on);
  a.fast_paths_disabled = false;
}

}  // namespace
}  // namespace kelvo
