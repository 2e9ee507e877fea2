// Classes, members and modifiers; import and export declarations and the
// module record.
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_parser/tests/parse_util.h"

namespace kelvo::azu::test {
namespace {

using Messages = std::vector<std::string>;

// One row of the table-driven test: a source text and the exact diagnostics that parsing it must
// give. The rows are built as aggregates, so field order matters, and leaving out the last field
// keeps its default.
struct Case {
  // Points at a string literal, which lives for the whole program, so the copies of a row that
  // gtest stores and hands out stay valid.
  const char* source;
  // The complete expected list in the order reported. The vectors are compared for equality, so an
  // extra, missing or reordered message fails the row. An empty list means that the source must
  // parse without any diagnostic.
  Messages messages;
  // Handed to parse() as its second argument. Only the rows of the Modules table set it; the rows
  // of the other tables are parsed with false, even those that test classes or type syntax.
  bool module = false;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the same namespace
// as Case. Without it, gtest has no way to print a row and falls back to dumping the bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

// Carries no state of its own. The five tables below all instantiate this one fixture, and their
// prefixes keep the test names apart, as in Classes/ClassModuleDiagnostics.Messages/0. The number
// is the row's position, so inserting a row renumbers the ones after it.
class ClassModuleDiagnostics : public ::testing::TestWithParam<Case> {};

// The body runs once for each row of each table. It looks at message texts only; labels, help
// texts, tree shape and the module record need the separate tests further down.
TEST_P(ClassModuleDiagnostics, Messages) {
  const Case& c = GetParam();
  // The source is streamed as well because a mismatch otherwise shows just two lists of messages,
  // and similar rows can share the same expected text.
  EXPECT_EQ(parse(c.source, c.module).messages(), c.messages) << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ClassModuleDiagnostics,
    ::testing::Values(
        Case{"class A extends B { constructor(a) { super(a) } static x = 1; #y; get z() { return 1 } set z(v) {} "
             "static { this.q = 1 } *g() {} async m() {} static async *n() {} accessor w = 2 }",
             {}},
        Case{"class A extends B, D {}", {"Classes can only extend a single class."}},
        Case{"class A extends B extends D {}", {"'extends' clause already seen"}},
        Case{"class A extends (B, D) {}", {}},
        Case{"class A implements I {}", {"'implements' clauses can only be used in TypeScript files."}},
        Case{"class A implements I extends B {}",
             {"'implements' clauses can only be used in TypeScript files.",
              "'extends' clause must precede 'implements' clause"}},
        Case{"class {}", {}}, Case{"(class extends B {})", {}}, Case{"class A { ;;; }", {}},
        Case{"if (a) class C {}", {"Invalid class declaration"}},
        Case{"class A { static static() {} static\n m() {} async\n foo() {} }", {}},
        Case{"class A { @d static {} }", {"Decorators are not valid here."}},
        Case{"class A { async static {} }", {"Modifiers cannot appear here."}},
        Case{"class A { public static {} }", {"Modifiers cannot appear here."}},
        Case{"class A { 'constructor'() {} ['constructor']() {} static constructor() {} }", {}},
        Case{"class A { 'constructor' = 1 }", {"Classes can't have a field named 'constructor'"}},
        Case{"class A { constructor = 1 }", {"Expected `(` but found `=`"}},
        Case{"class A { get() {} set = 1; get\n x() {} }", {}},
        Case{"class A { [k: string]: T }", {"Unexpected token"}},
        // A computed key may itself be an array literal.
        Case{"class A { [[1]]() {} [[k]] = 1; [a]() {} [b] = 1 }", {}},
        Case{"class A { export m() {} }", {"'export' modifier cannot appear on class elements of this kind."}},
        Case{"class A { #constructor }", {"Classes can't have an element named '#constructor'"}},
        Case{"class A { x?() {} y? = 1; z!; }", {}},
        Case{"class A { x?! }", {"A property cannot be both optional and definite."}},
        Case{"class A { x = 1 y = 2 }", {"Expected `;` but found `Identifier`"}},
        Case{"class A { x = 1\n y = 2 }", {}},
        Case{"class A { x = 1, y = 2 }", {"Expected `;` but found `,`"}},
        Case{"class A { accessor x = 1 accessor y }",
             {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
        Case{"class A { 'constructor' = 1; accessor 'constructor' = 2; static accessor constructor = 3 }",
             {"Classes can't have a field named 'constructor'", "Classes may not have a field named 'constructor'",
              "Classes may not have a field named 'constructor'"}},
        Case{"class A { static prototype() {} static prototype = 1; static get prototype() {} }",
             {"Classes may not have a static property named 'prototype'",
              "Classes may not have a static property named 'prototype'",
              "Classes may not have a static property named 'prototype'"}},
        Case{"class A { prototype() {} static ['prototype'] = 1; static accessor prototype = 1 }", {}},
        Case{"class A { get constructor() {} }", {"Constructor can't have get/set modifier"}},
        Case{"class A { async *constructor() {} }",
             {"Constructor can't be an async method", "Constructor can't be a generator"}},
        Case{"class A { get x(a) {} }", {"A 'get' accessor must not have any formal parameters."}},
        Case{"class A { set x() {} }", {"A 'set' accessor must have exactly one parameter."}},
        Case{"class A { set x(...a) {} }", {"A 'set' accessor cannot have rest parameter."}},
        Case{"class A { set x(a = 1) {} }", {}},
        Case{"({ get x(a) {} })", {"A 'get' accessor must not have any formal parameters."}},
        Case{"({ #x: 1 })", {"Private identifier '#x' is not allowed in property names"}},
        Case{"class A { abstract m() {} }", {"Method 'm' cannot have an implementation because it is marked abstract."}},
        Case{"class A { abstract [k]() {} }", {"Method 'k' cannot have an implementation because it is marked abstract."}},
        Case{"class A { declare x = 1 }", {"Initializers are not allowed in ambient contexts."}},
        Case{"class A { declare readonly x = 1 }", {}}, Case{"class A { async x = 1 }", {}},
        Case{"class A { public public x }", {"Accessibility modifier already seen."}},
        Case{"class A { static public x }", {"'public' modifier must precede 'static' modifier."}},
        Case{"class A { readonly readonly x }", {"'readonly' modifier already seen."}},
        Case{"class A { declare m() {} }",
             {"'declare' modifier cannot appear on class elements of this kind.",
              "An implementation cannot be declared in ambient contexts."}},
        Case{"class A { const x = 1 }", {"A class member cannot have the 'const' keyword."}},
        Case{"class A { const\n x = 1 }", {}}, Case{"class A { default m() {} }", {}},
        Case{"async function f() { class await {} }", {"Cannot use `await` as an identifier in an async context"}},
        Case{"class A { g\\u0065t m() {} }", {"Keywords cannot contain escape characters"}},
        Case{"({ g\\u0065t m() {} })", {"Keywords cannot contain escape characters"}}));

// Covers modifiers on object literal members and on parameters. A modifier word is only a name
// when `,`, `:`, `(` or `}` follows, so `{ get, set: 1, static() {} }` parses without messages,
// and `f(async, static, get)` simply has three parameters. For `f(public [a])` two messages are
// due, the general refusal of the modifier first and then the one about the binding pattern.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, ClassModuleDiagnostics,
    ::testing::Values(
        Case{"({ static x: 1 })", {"'static' modifier cannot be used here."}},
        Case{"({ public async m() {} })", {"'public' modifier cannot be used here."}},
        Case{"({ default m() {} })", {"'default' modifier cannot be used here."}},
        Case{"({ async get x() {} })", {"'async' modifier cannot be used here."}},
        Case{"({ async: 1, async() {}, async *g() {}, get, set: 1, get a() {}, static() {}, async\n})", {}},
        Case{"function f(@dec a) {}", {"Decorators are not valid here."}},
        Case{"function f(public a) {}", {"Parameter modifiers can only be used in TypeScript files."}},
        Case{"function f(public [a]) {}",
             {"Parameter modifiers can only be used in TypeScript files.",
              "A parameter property may not be declared using a binding pattern."}},
        Case{"function f(async, static, get) {}", {}}));

// The help text depends on where the modifier stands, which the tables can't show because they
// compare messages alone. A plain property allows no modifier, an object method allows `async`,
// and class members, class declarations and index signatures each have their own list.
TEST(Modifiers, HelpTextsNameTheAllowedModifiers) {
  // Reads the help of the first error only. For `class A { declare m() {} }`, which reports two
  // errors, that is the one about the modifier and not the one about the implementation.
  auto help_of = [](const char* source) {
    auto p = parse(source);
    // Both branches build a std::string, so the text is copied out before the local parse result
    // is destroyed on return. A parse with no errors, or a first error without help, gives an
    // empty string, and the comparison then fails normally instead of dereferencing something
    // absent.
    return p.result.errors.empty() || !p.result.errors[0]->help ? std::string()
                                                                 : std::string(p.result.errors[0]->help->view());
  };
  EXPECT_EQ(help_of("({ static x: 1 })"), "No modifiers are allowed here.");
  EXPECT_EQ(help_of("({ public async m() {} })"), "Only 'async' modifier is allowed here.");
  EXPECT_EQ(help_of("class A { declare m() {} }"),
            "Allowed modifiers are: private, protected, public, static, abstract, override, async");
  EXPECT_EQ(help_of("@d public class A {}"), "Allowed modifiers are: declare, abstract");
  // The same `public` modifier gets a shorter list here than on a method, because the member turns
  // out to be an index signature. The suggestion therefore depends on the kind of member that
  // follows the modifiers.
  EXPECT_EQ(help_of("class A { public [k: string]: T }"), "Allowed modifiers are: static, readonly");
}

// Words such as `from`, `source` and `defer` are keywords by position only: `import source from
// "m"` binds the name `source`, while `import source from from "m"` uses a phase and binds `from`.
// Reserved words and strings may be exported when `from` follows, because they then name something
// in the other module; without it they would have to be local bindings. Exporting an undeclared
// name, as in `export { let }`, expects no message. Quoting makes no difference to duplicates: `a
// as "default"` collides with `export default 1` just as the unquoted form does.
INSTANTIATE_TEST_SUITE_P(
    Modules, ClassModuleDiagnostics,
    ::testing::Values(
        Case{"import a, {b as c, \"d\" as e} from \"m\"; import * as ns from \"n\"; import \"x\"; "
             "export { a, c as f }; export default function () {} export const [p, {q}, ...r] = v; "
             "export * from \"z\"; export * as w from \"z\"; export class K {} export async function g() {}",
             {}, true},
        Case{"import from from \"m\"; import source from \"m\"; import source from from \"m\"; "
             "import source x from \"m\"; import defer * as ns from \"m\"; import defer from \"m\"",
             {}, true},
        Case{"import defer x from \"m\"", {"Default imports are not allowed in a deferred import."}, true},
        Case{"import defer {a} from \"m\"", {"Named imports are not allowed in a deferred import."}, true},
        Case{"import source {a} from \"m\"", {"Only a single default import is allowed in a source phase import."}, true},
        Case{"import { a as \"b\" } from \"m\"", {"Identifier expected."}, true},
        Case{"import { if } from \"m\"", {"Identifier expected. 'if' is a reserved word that cannot be used here."}, true},
        Case{"import { let, \"a\" as b, c, } from \"m\"", {}, true},
        Case{"import { a b } from \"m\"", {"Expected `,` or `}` but found `Identifier`"}, true},
        Case{"import a, b from \"m\"", {"Unexpected token"}, true},
        Case{"import source x, {a} from \"m\"", {"Expected `from` but found `,`"}, true},
        Case{"import x from \"m\"\nwith {type: \"json\"}", {}, true},
        Case{"import x from \"m\" with { type: \"json\", type: \"css\" }",
             {"Identifier `type` has already been declared"}, true},
        Case{"import x from \"m\" with { type: json }",
             {"Only string literals are allowed as module attribute values."}, true},
        Case{"import x from \"m\" with { \"type\": \"json\", }", {}, true},
        Case{"import x = require(\"y\");", {"'import ... =' can only be used in TypeScript files."}, true},
        Case{"export { \"a\" };", {"A string literal cannot be used as an exported binding without `from`"}, true},
        Case{"export { if };", {"A reserved word cannot be used as an exported binding without `from`"}, true},
        Case{"export { let }; export { if } from \"m\";", {}, true},
        Case{"export { a } from x;", {"Expected a semicolon or an implicit semicolon after a statement, but found none"},
             true},
        Case{"export { a } from 42;", {"Unexpected token"}, true},
        Case{"export *;", {"Expected `from` but found `;`"}, true},
        Case{"export * as \"a b\" from \"m\"", {}, true},
        Case{"export using x = y;", {"Using declarations cannot be exported directly."}, true},
        Case{"export enum E {}", {"Unexpected token"}, true},
        Case{"export import a from \"m\"", {"Unexpected export."}, true},
        Case{"export export var a", {"'export' modifier already seen."}, true},
        // `interface` is not a declaration here: the default form reads an
        // expression and fails, instead of building a type-syntax node.
        Case{"export default interface I {}",
             {"Expected a semicolon or an implicit semicolon after a statement, but found none"}, true},
        Case{"export { a }; export { b as a }; export { c as a };",
             {"Duplicated export 'a'", "Duplicated export 'a'"}, true},
        Case{"export { a as default }; export default 1;", {"A module cannot have multiple default exports."}, true},
        Case{"var a; export { a as \"default\" }; export default 1;", {"A module cannot have multiple default exports."},
             true},
        // The module record's diagnostics come after the parser's.
        Case{"export { a }; export { a }; const b;",
             {"Missing initializer in const declaration", "Duplicated export 'a'"}, true}));

// The type is parsed first and the assertion is refused afterwards, so a recoverable problem
// inside the type comes before the refusal: `x as [a?, b]` gives two messages, the tuple rule and
// then the refusal. When the type can't be parsed at all, as in `x as { a: number }`, only that
// error remains. `as` must stand on the same line as its operand; after `a\n` it starts a new
// statement, which then fails at `b`. Type arguments after `extends` give no message, and an
// `implements` list gives one message however many entries it has.
INSTANTIATE_TEST_SUITE_P(
    TypeSyntax, ClassModuleDiagnostics,
    ::testing::Values(
        Case{"a as b; c", {"Type assertion expressions can only be used in TypeScript files."}},
        Case{"a satisfies b", {"Type satisfaction expressions can only be used in TypeScript files."}},
        Case{"a\nas b", {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
        Case{"x as readonly string",
             {"'readonly' type modifier is only permitted on array and tuple literal types.",
              "Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as readonly string[]", {"Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as (a: number) => void", {"Expected `,` or `)` but found `:`"}},
        Case{"x as () => void", {"Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as <T>() => T", {"Expected `(` but found `<`"}},
        Case{"x as A extends B ? P : Q", {"Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as A extends B ? P", {"Expected `:` but found `EOF`"}},
        Case{"x as {}", {"Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as { a: number }", {"Unexpected token"}},
        Case{"x as string.foo", {"Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as Array<>",
             {"Type argument list cannot be empty.", "Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as [a?, b]",
             {"A required element cannot follow an optional element.",
              "Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as [...a, ...b]",
             {"A rest element cannot follow another rest element.",
              "Type assertion expressions can only be used in TypeScript files."}},
        Case{"x as `a${b}c` | import(\"m\").T<U> | { [K in keyof T]?: T[K] } | (typeof y)[]",
             {"Type assertion expressions can only be used in TypeScript files."}},
        Case{"class A extends B<X> {} class C extends D\n<X> {}", {}},
        Case{"class A implements B.C<D>, E {}", {"'implements' clauses can only be used in TypeScript files."}},
        // `<<` opens the type arguments; type parameters are not read.
        Case{"x as A<<T>() => T>", {"Expected `(` but found `<`"}}));

// An element that parses to its end is refused once as a whole, however many elements it contains.
// Recoverable errors inside it are kept and come before the refusal, as with the empty `b={}`. The
// two closing-tag rows differ for this reason: `<>x</y>` recovers and gives two messages, whereas
// `<div></span>` does not and gives one. The `@flow` comment matters only when the code fails to
// parse; above plain `var x = 1;` it has no effect.
INSTANTIATE_TEST_SUITE_P(
    Markup, ClassModuleDiagnostics,
    ::testing::Values(
        Case{"x = <div/>;", {"Unexpected JSX expression"}}, Case{"x = <div>text</div>;", {"Unexpected JSX expression"}},
        Case{"<data-x-1 a=\"1\n2\" {...p} c={d}><b>{x}</b>t<></>{/* c */}</data-x-1>", {"Unexpected JSX expression"}},
        Case{"<a:b c:d='e'></a:b>", {"Unexpected JSX expression"}},
        // A fatal error inside the attempt rewinds it: the `<` is reported.
        Case{"x = <div></span>;", {"Unexpected token"}}, Case{"x = < 1;", {"Unexpected token"}},
        Case{"<a>x > y</a>", {"Unexpected token"}}, Case{"<a.b-c/>", {"Unexpected token"}},
        Case{"<a b={}></a>",
             {"JSX attributes must only be assigned a non-empty 'expression'.", "Unexpected JSX expression"}},
        Case{"<>x</y>", {"Expected corresponding closing tag for JSX fragment.", "Unexpected JSX expression"}},
        Case{"// @flow\nvar x: number = 1;", {"Flow is not supported"}}, Case{"// @flow\nvar x = 1;", {}}));

// The tables ignore positions, so the label of the refusal is checked here.
TEST(Markup, TheRefusalSpansTheWholeElement) {
  auto p = parse("x = <div>text</div>;");
  ASSERT_EQ(p.result.errors.size(), 1u);
  // The labels are optional and are dereferenced just below, so this has to be a fatal check.
  ASSERT_TRUE(p.result.errors[0]->labels);
  // `x = ` takes up offsets 0 to 3, so the element starts at 4. Its length is 5 for `<div>`, 4 for
  // `text` and 6 for `</div>`, 15 in total; the semicolon is not part of it.
  EXPECT_EQ((*p.result.errors[0]->labels)[0].offset, 4u);
  EXPECT_EQ((*p.result.errors[0]->labels)[0].length, 15u);
}

// Each `keyof ` opens one more nested type, so 200000 of them go far beyond what the parser
// accepts. The input must end in one ordinary diagnostic rather than exhaust the stack, and the
// usual refusal of type assertions must not be added to it.
TEST(TypeSyntax, DeepTypesStopWithTheNestingDiagnostic) {
  std::string src = "x as ";
  for (int i = 0; i < 200000; ++i) src += "keyof ";
  src += "T";
  on_script_stack([&] {
    EXPECT_EQ(parse(src).messages(), Messages{"Source text nests too deeply to be parsed"});
  });
}

// Scans the list in order and returns the first entry with this exported name, or null when there
// is none. The pointer refers into the vector passed in, so it is valid only while the parse
// result that owns the vector exists.
const ExportEntry* find_export(const std::vector<ExportEntry>& list, std::string_view name) {
  for (const ExportEntry& e : list) {
    if (e.export_name.text == name) return &e;
  }
  return nullptr;
}

// Where an export lands depends on the binding behind it. `a` is declared here and is local. `x`
// and `e` re-export imported names, so they become indirect and carry the request they came from,
// although their export statements have no `from`. `ns` is bound by a namespace import and stays
// local. `z` is indirect because its statement names a source, and `export *` has a list of its
// own.
TEST(ModuleRecord, SplitsLocalIndirectAndStarExports) {
  auto p = parse(
      "var a; export { a };\n"
      "import { x } from \"m\"; export { x };\n"
      "import d from \"m\"; export { d as e };\n"
      "import * as ns from \"n\"; export { ns };\n"
      "export * from \"s\"; export { y as z } from \"t\";\n"
      "export const [b, { c }, ...f] = v;\n"
      "function g() { import \"inner\"; }\n"
      "{ import \"block\"; }",
      true);
  // The message is looked up only if the assertion fails, which means that the error list is not
  // empty and index 0 exists.
  ASSERT_TRUE(p.result.errors.empty()) << p.messages()[0];
  const ModuleRecord& r = p.result.module_record;
  EXPECT_TRUE(r.has_module_syntax);
  // The three entries are the bindings `x`, `d` and `ns`. A bare import such as `import "block"`
  // binds nothing and adds no entry, though it can still add a module request.
  EXPECT_EQ(r.import_entries.size(), 3u);  // nothing from inside the function
  ASSERT_NE(find_export(r.local_export_entries, "a"), nullptr);
  ASSERT_NE(find_export(r.local_export_entries, "ns"), nullptr);
  const ExportEntry* x = find_export(r.indirect_export_entries, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->import_name.text, "x");
  ASSERT_TRUE(x->module_request);
  EXPECT_EQ(x->module_request->text, "m");
  const ExportEntry* e = find_export(r.indirect_export_entries, "e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->import_name.text, "d");  // the local binding, not "default"
  ASSERT_NE(find_export(r.indirect_export_entries, "z"), nullptr);
  ASSERT_EQ(r.star_export_entries.size(), 1u);
  EXPECT_EQ(r.star_export_entries[0].import_name_kind, 2);
  // Destructured names in source order, each spanning the declaration.
  std::vector<std::string_view> names;
  for (const ExportEntry& l : r.local_export_entries) names.push_back(l.export_name.text);
  // `x`, `e` and `z` must be absent because they belong to the indirect list. The comparison also
  // fixes the order, and it shows that nested and rest bindings (`c` and `f`) are collected.
  EXPECT_EQ(names, (std::vector<std::string_view>{"a", "ns", "b", "c", "f"}));
  EXPECT_EQ(find_export(r.local_export_entries, "b")->span, find_export(r.local_export_entries, "f")->span);
  std::vector<std::string_view> requested;
  for (auto& [text, list] : r.requested_modules) requested.push_back(text);
  // Requests are listed in the order in which the modules are first mentioned. An import inside a
  // plain block counts, so "block" is present, while "inner" from the function body is not.
  EXPECT_EQ(requested, (std::vector<std::string_view>{"m", "n", "s", "t", "block"}));
  // Repeated requests share one entry: "m" is imported twice, so it appears once in the list above
  // with two occurrences recorded under it.
  EXPECT_EQ(r.requested_modules[0].second.size(), 2u);
}

// The record tells apart what stands behind a default export: a named function gives local kind 0
// and keeps its name, an anonymous function gives 2, and the expression `x` gives 1 and still
// records the identifier's text.
TEST(ModuleRecord, DefaultExportsAndDuplicates) {
  auto p = parse("export default function f() {}", true);
  ASSERT_EQ(p.result.module_record.local_export_entries.size(), 1u);
  const ExportEntry& f = p.result.module_record.local_export_entries[0];
  EXPECT_EQ(f.export_name_kind, 1);
  EXPECT_EQ(f.local_name_kind, 0);
  EXPECT_EQ(f.local_name.text, "f");
  EXPECT_EQ(parse("export default function () {}", true).result.module_record.local_export_entries[0].local_name_kind,
            2);
  auto x = parse("export default x;", true);
  EXPECT_EQ(x.result.module_record.local_export_entries[0].local_name_kind, 1);
  EXPECT_EQ(x.result.module_record.local_export_entries[0].local_name.text, "x");

  // Three exports of one name: two diagnostics, both pointing at the third.
  auto d = parse("export { a }; export { b as a }; export { c as a };", true);
  ASSERT_EQ(d.result.errors.size(), 2u);
  for (const auto& diag : d.result.errors) {
    ASSERT_TRUE(diag->labels);
    // The first statement with its trailing space is 14 characters long and the second is 19, so
    // the third starts at 33 and its `a` lies 14 further on, at 47.
    EXPECT_EQ((*diag->labels)[1].offset, 47u);
  }
  // The first label of each diagnostic points at one of the earlier exports, in source order: `a`
  // at 9 in the first statement, and the `a` after `as` at 28 in the second.
  EXPECT_EQ((*d.result.errors[0]->labels)[0].offset, 9u);
  EXPECT_EQ((*d.result.errors[1]->labels)[0].offset, 28u);

  // `export default async` then a line break: the value is `async`.
  auto a = parse("export default async\nfunction f() {}", true);
  // The second statement is the ordinary function declaration `f`. Had the line break been
  // ignored, there would be a single statement exporting an async function.
  ASSERT_EQ(a.result.program->body.size, 2u);
  EXPECT_EQ(a.result.program->body[0].as<ExportDefaultDeclaration>()->declaration.tag, expr_tag::IdentifierReference);
}

TEST(ImportDeclarations, SpecifierListsAndPhases) {
  auto p = parse("import \"m\"; import {} from \"m\"; import source from from \"m\"; import defer * as n from \"m\"", true);
  ASSERT_TRUE(p.result.errors.empty());
  auto body = p.result.program->body;
  // `import "m"` and `import {} from "m"` both bind nothing, but the tree keeps them apart: the
  // first has no specifier list, the second has one that is present and empty.
  EXPECT_FALSE(body[0].as<ImportDeclaration>()->specifiers.present);
  EXPECT_TRUE(body[1].as<ImportDeclaration>()->specifiers.present);
  EXPECT_TRUE(body[1].as<ImportDeclaration>()->specifiers.list.empty());
  auto* src = body[2].as<ImportDeclaration>();
  EXPECT_EQ(src->phase, std::optional<uint8_t>(0));
  // With two `from` words in a row, the first is the name being bound and the second is the
  // keyword before the module string.
  EXPECT_EQ(src->specifiers.list[0].as<ImportedDefaultBinding>()->local.name, "from");
  EXPECT_EQ(body[3].as<ImportDeclaration>()->phase, std::optional<uint8_t>(1));
  // `assert` after a line break starts a new statement (which then fails
  // at the `{`); `with` after a line break still belongs to the import.
  EXPECT_EQ(parse("import x from \"m\"\nassert {type: \"json\"}", true).messages(),
            Messages{"Expected a semicolon or an implicit semicolon after a statement, but found none"});
  auto w = parse("import x from \"m\"\nwith {type: \"json\"}", true);
  ASSERT_TRUE(w.result.errors.empty());
  EXPECT_NE(w.result.program->body[0].as<ImportDeclaration>()->with_clause, nullptr);
}

// Every `class extends ` puts another class expression in the heritage position of the one before
// it, so the parser goes 100000 levels deep before it reaches a class body. Only the innermost
// class has one, but the nesting limit must stop the parse first and be the only message, with
// nothing about the bodies that are absent.
TEST(Classes, DeepHeritageChainsStopWithTheNestingDiagnostic) {
  std::string src;
  for (int i = 0; i < 100000; ++i) src += "class extends ";
  src += "B {}";
  on_script_stack([&] {
    auto p = parse(src);
    EXPECT_EQ(p.messages(), Messages{"Source text nests too deeply to be parsed"});
  });
}

}  // namespace
}  // namespace kelvo::azu::test
