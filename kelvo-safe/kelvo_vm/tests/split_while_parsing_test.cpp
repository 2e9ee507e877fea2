// Plain functions, arrows and methods split as the parse closes their bodies: which
// functions the parse tells and with what strictness, the same split as after the
// parse, and a tree that never holds more than the functions still open.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/split_functions.h"

namespace kelvo {
namespace {

azu::ParserArguments script_arguments(std::string_view source, azu::AllocationContext& store) {
  azu::ParserArguments args;
  args.source = source.data();
  args.length = source.size();
  args.alloc = &store;
  args.options = azu::SourceType::script();
  args.block_if_functions = true;
  return args;
}

// The functions the parse tells of, in order: the name (or "anon", or
// "arrow" for an arrow, "method" for a method, getter or setter) and
// "strict" or "sloppy".
std::string told(std::string_view source) {
  struct Log {
    std::string text;
  } log;
  azu::AllocationContext store;
  azu::ParserArguments args = script_arguments(source, store);
  args.closed_function = [](void* ctx, azu::Function* f, bool strict) {
    auto& text = static_cast<Log*>(ctx)->text;
    if (!text.empty()) text += ' ';
    text += f->id ? std::string(f->id->name) : std::string("anon");
    text += strict ? ":strict" : ":sloppy";
  };
  args.closed_arrow = [](void* ctx, azu::ArrowFunction*, bool strict) {
    auto& text = static_cast<Log*>(ctx)->text;
    if (!text.empty()) text += ' ';
    text += strict ? "arrow:strict" : "arrow:sloppy";
  };
  args.closed_function_ctx = &log;
  args.closed_method = [](void* ctx, azu::Function*, bool strict) {
    auto& text = static_cast<Log*>(ctx)->text;
    if (!text.empty()) text += ' ';
    text += strict ? "method:strict" : "method:sloppy";
  };
  azu::ParseResult parsed = azu::run_parser(args);
  EXPECT_TRUE(parsed.errors.empty()) << source;
  return log.text;
}

TEST(SplitWhileParsing, TellsEachFunctionOutsideWhatStaysWhole) {
  struct Case {
    const char* source;
    const char* told;
  };
  const Case cases[] = {
      {"function a() {} var b = function () {}; function* g() {}", "a:sloppy anon:sloppy g:sloppy"},
      {"'x'; 'use strict'; function a() {}", "a:strict"},
      // Strictness goes with the body that gave it; a string after the
      // directives is none.
      {"function o() { 'use strict'; function i() {} } function after() { var x; 'use strict'; function j() {} }",
       "i:strict o:sloppy j:sloppy after:sloppy"},
      {"var f = () => { 'use strict'; return function i() {}; }; var g = x => function j() {};",
       "i:strict arrow:sloppy j:sloppy arrow:sloppy"},
      // Arrows inside arrows close first; an expression body in a for head
      // (where `in` is no operator) is left whole, one in parentheses there
      // or a block body told.
      {"'use strict'; var k = a => b => c => a + b + c;", "arrow:strict arrow:strict arrow:strict"},
      {"for (var f = x => x, g = y => { return y in {}; }, h = (z => z in {}); ;) break;",
       "arrow:sloppy arrow:sloppy"},
      // One followed by `)(` is most often called where it stands.
      {"(() => { var k = () => 1; })(); f(y => { return y; })(1); f(z => z)", "arrow:sloppy arrow:sloppy"},
      // Parameter lists, the arrow heads the parse tries, a class's
      // heritage, field initialisers and static blocks, and computed keys
      // (not the methods they name) are left to the walk after the parse; a
      // head that was none is parsed again and told.
      {"function p(a = function d() {}) { function i() {} }", "i:sloppy p:sloppy"},
      {"var f = (a, b = function d() {}) => { function i() {} };", "i:sloppy arrow:sloppy"},
      {"function p(a = () => 1) { return () => 2; }", "arrow:sloppy p:sloppy"},
      {"var s = (a, function e() {});", "e:sloppy"},
      // Class code is strict; its constructor stays with the class.
      {"class C { m() { function i() {} } static f = function s() {}; } function after() {}",
       "i:strict method:strict after:sloppy"},
      {"var D = class extends (function h() {}) { constructor() { function c() {} } static s() {}"
       " get g() {} set g(v) {} #p() {} [function k() {}]() {} static { function b() {} } };",
       "c:strict method:strict method:strict method:strict method:strict method:strict"},
      {"class C { m() { return () => this; } g = () => this; }", "arrow:strict method:strict"},
      {"var o = { m() { function i() {} }, get g() { function j() {} }, k: function v() {},"
       " [function c() {}]: function w() {}, [function c2() {}]() { function i2() {} } };",
       "i:sloppy method:sloppy j:sloppy method:sloppy v:sloppy w:sloppy i2:sloppy method:sloppy"},
  };
  for (const Case& c : cases) EXPECT_EQ(told(c.source), c.told) << c.source;
}

struct Split {
  azu::AllocationContext store;
  SplitFunctions functions;
  SplitWhileParsing while_parsing{&functions, &store.nodes};
  azu::AstProgram* program = nullptr;
  size_t most_reserved = 0;

  Split(std::string_view source, bool during_parse) {
    functions.source_text = source;
    azu::ParserArguments args = script_arguments(source, store);
    if (during_parse) {
      args.closed_function = [](void* ctx, azu::Function* f, bool strict) {
        auto* self = static_cast<Split*>(ctx);
        split_closed_function(&self->while_parsing, f, strict);
        self->most_reserved = std::max(self->most_reserved, self->store.nodes.bytes_reserved());
      };
      args.closed_arrow = [](void* ctx, azu::ArrowFunction* a, bool strict) {
        auto* self = static_cast<Split*>(ctx);
        split_closed_arrow(&self->while_parsing, a, strict);
      };
      args.closed_function_ctx = this;
      args.closed_method = [](void* ctx, azu::Function* f, bool strict) {
        split_closed_method(&static_cast<Split*>(ctx)->while_parsing, f, strict);
      };
    }
    azu::ParseResult parsed = azu::run_parser(args);
    EXPECT_TRUE(parsed.errors.empty());
    program = parsed.program;
    most_reserved = std::max(most_reserved, store.nodes.bytes_reserved());
    EXPECT_TRUE(split_plain_functions(*program, store.nodes, functions));
  }
};

std::string table_text(const SplitTable& t, std::string_view text) {
  std::string out;
  for (const SplitTable::Entry& e : t.entries) {
    out += std::to_string(e.open) + "-" + std::to_string(e.close) + "/" + std::to_string(e.flags) + "/" +
           std::to_string(e.form) + "[";
    for (std::uint32_t i = 0; i < e.name_count; ++i) {
      const SplitTable::Name& n = t.names[e.first_name + i];
      out += std::string(t.name(n, text)) + ((n.bits & 1) != 0 ? "=" : "") + " ";
    }
    out += "] ";
  }
  return out;
}

TEST(SplitWhileParsing, SplitsAsTheWalkAfterTheParse) {
  const std::string source =
      "var top = 1; function a(x) { top = x; function b() { return x + c + \\u0064; } return b; }\n"
      "'use strict';\n"
      "var f = (p, q = function inParams() { return p; }) => function afterHead() { return q; };\n"
      "var o = { [function inKey() { return k1; }()]() { return function inMethod() { return k2; }; },\n"
      "          m() { 'use strict'; return function strictInMethod() { k3 = 1; }; } };\n"
      "class C { m() { return function inClass() { return k4; }; } static s() { return super.k7; }\n"
      "          get #g() { return k8; } p() { return this.#g; } }\n"
      "function withEval(s) { function inner() { return k5; } return eval(s); }\n"
      "function outer() { 'use strict'; return function () { arguments; return k6 + this; }; }\n"
      // Arrows: an expression body's span is the expression's; `this` is a
      // flag, `arguments` a name; super, new.target and direct eval keep an
      // arrow whole, as a for head keeps an expression body.
      "function arrows() { var t = () => this.k7, a = x => arguments[x] + k8, w = () => { k9 = 1; };\n"
      "  var nt = () => new.target, e = () => eval('k10'), s = { m() { return () => super.k11; } };\n"
      "  for (var inHead = z => z;;) break; return v => v => k12; }\n"
      // Arrows called where they stand, one inside the other, stay whole.
      "(() => { var inner = (() => { return k13; })(); var kept = () => k14; })();\n";
  Split during(source, true), after(source, false);
  std::string expected = table_text(make_split_table(after.functions, source), source);
  EXPECT_EQ(table_text(make_split_table(during.functions, source), source), expected);
  EXPECT_NE(expected.find("c d "), std::string::npos) << expected;
  EXPECT_NE(expected.find("k3= "), std::string::npos) << expected;
  // The arrows of `arrows` and the function itself, by the offsets their
  // bodies take.
  std::string_view text = source;
  auto entry_of = [&](std::string_view body) {
    std::size_t open = text.find(body);
    std::size_t at = expected.find(std::to_string(open) + "-" + std::to_string(open + body.size()) + "/");
    return at == std::string::npos ? std::string("none") : expected.substr(at, expected.find(']', at) - at + 1);
  };
  auto at_of = [&](std::string_view body) { return std::to_string(text.find(body)) + "-"; };
  EXPECT_EQ(entry_of("this.k7"), at_of("this.k7") + std::to_string(text.find("this.k7") + 7) + "/4/1[]");
  // Names in the analysis's order.
  std::string both = entry_of("arguments[x] + k8");
  EXPECT_EQ(both.substr(0, both.find('[')),
            at_of("arguments[x] + k8") + std::to_string(text.find("arguments[x] + k8") + 17) + "/0/1");
  EXPECT_TRUE(both.find("[arguments k8 ]") != std::string::npos || both.find("[k8 arguments ]") != std::string::npos)
      << both;
  EXPECT_EQ(entry_of("{ k9 = 1; }"), at_of("{ k9 = 1; }") + std::to_string(text.find("{ k9 = 1; }") + 11) + "/0/1[k9= ]");
  for (std::string_view whole : {"new.target", "eval('k10')", "super.k11", "z;;"}) {
    EXPECT_EQ(entry_of(whole.substr(0, whole.size() == 3 ? 1 : whole.size())), "none") << whole;
  }
  EXPECT_EQ(entry_of("k12"), at_of("k12") + std::to_string(text.find("k12") + 3) + "/0/1[k12 ]");
  EXPECT_EQ(entry_of("k14"), at_of("k14") + std::to_string(text.find("k14") + 3) + "/0/1[k14 ]");
  EXPECT_EQ(expected.find("k13"), std::string::npos) << expected;
  // The four class methods are split in class code (strict, form 2), the
  // one that reads a private name too.
  EXPECT_NE(expected.find("/1/2[k4 ]"), std::string::npos) << expected;
  EXPECT_NE(expected.find("/1/2[k8 ]"), std::string::npos) << expected;
  std::size_t class_methods = 0;
  for (std::size_t at = expected.find("/1/2["); at != std::string::npos; at = expected.find("/1/2[", at + 1)) {
    ++class_methods;
  }
  EXPECT_EQ(class_methods, 4u) << expected;
}

TEST(SplitWhileParsing, TreeHoldsOnlyTheOpenFunctions) {
  std::string source;
  for (int i = 0; i < 3000; ++i) {
    source += "function item_" + std::to_string(i) + "(list, limit) { var total = 0;\n"
              "  for (var k = 0; k < list.length && k < limit; k++) total += list[k] * 2;\n"
              "  return {name: 'item', total: total}; }\n";
  }
  Split during(source, true), after(source, false);
  EXPECT_EQ(during.functions.functions.size(), 3000u);
  // What stays of each function is its node and its parameters' (some 400
  // bytes), against the whole tree of the walk's parse.
  EXPECT_LT(during.most_reserved, 3000u * 512) << during.most_reserved;
  EXPECT_GT(after.most_reserved, 3 * during.most_reserved) << after.most_reserved;
}

}  // namespace
}  // namespace kelvo
