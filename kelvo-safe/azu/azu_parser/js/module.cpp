// Import and export declarations and the module record they fill.
#include <algorithm>

#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {

// The identifier, `await` and the contextual keywords (kinds 39 to 88).
bool is_import_name_kind(TokenKind k) {
  uint8_t n = kind_number(k);
  return k == TokenKind::Ident || k == TokenKind::Await || (n >= 39 && n <= 88);
}

// Tested on the word after `import defer`: a reserved word there cannot be a binding, so `defer`
// itself becomes the binding and the later expect(From) reports the word.
bool is_reserved_kind(TokenKind k) {
  uint8_t n = kind_number(k);
  return (n >= 6 && n <= 38) || k == TokenKind::True || k == TokenKind::False || k == TokenKind::Null;
}

// A null name gives an empty view. The result points into the node's text rather than owning a
// copy, so it must not outlive that text.
std::string_view export_name_text(ModuleExportName n) {
  if (!n) return {};
  switch (n.tag) {
    case misc_tag::ExportString: return n.as<StringLiteral>()->value;
    case misc_tag::ExportIdentifierReference: return n.as<IdentifierReference>()->name;
    default: return n.as<IdentifierName>()->name;
  }
}

// Pairs the text with its source span for the module record; a null name becomes the span 0 to 0
// with empty text.
RecordName export_record_name(ModuleExportName n) {
  return {n ? n.node->span : Span{0, 0}, export_name_text(n)};
}

// Gives callers a non-null statement to return after an error, when there is no real node to
// build. Its span is empty, so it marks no source text.
Statement placeholder(Parser& p) { return {stmt_tag::DebuggerStatement, p.make<DebuggerStatement>({0, 0})}; }

}  // namespace

// ---- import ----

Statement Parser::parse_import_declaration(uint32_t start) {
  // Entries go into the module record just for a top-level import. The null pointer means this
  // caller does not ask whether the `import x = ...` form was met.
  return parse_import_declaration_body(start, has(ctx::TopLevel), nullptr);
}

// Expects `import` to be consumed already, with start at its offset. refused_form is set to true
// for `import x = ...` and otherwise left alone, so the caller must initialise it to false.
Statement Parser::parse_import_declaration_body(uint32_t start, bool register_entries, bool* refused_form) {
  // Kept because the first word's role depends on what follows: `defer` is the binding in `import
  // defer from "m"` but a phase in `import defer * as ns from "m"`. By the time that is known, the
  // token has been consumed.
  TokenKind t0 = kind();
  Span t0_span = cur_span();
  std::optional<BindingIdentifier> first;
  if (is_import_name_kind(t0)) {
    first = parse_binding_identifier();
    if (at(TokenKind::Eq)) {
      if (refused_form) *refused_form = true;
      // Returns before any import entry or requested module is recorded, so this form leaves the
      // module record as it was.
      return parse_import_equals(start, *first);
    }
  }
  std::optional<uint8_t> phase;
  std::optional<BindingIdentifier> default_binding;
  // Without this flag the expect(From) below would ask for a second `from` after one that was
  // consumed while telling the `source` forms apart.
  bool skip_from = false;  // `from` already read (`import source from "m"`)
  TokenKind t1 = kind();
  if (first && t0 == TokenKind::Source) {
    // `from` is excluded here since it may be either the keyword or a binding called `from`.
    // `import source x from "m"` takes this branch and gives the binding x with phase 0.
    if (is_import_name_kind(t1) && t1 != TokenKind::From) {
      default_binding = parse_binding_identifier();
      phase = 0;
    } else if (t1 == TokenKind::From) {
      // One more token settles it. `import source from from "m"` is a source-phase import binding
      // `from`; `import source from "m"` is a plain default import binding `source`.
      BindingIdentifier second = parse_binding_identifier();
      if (at(TokenKind::From)) {
        phase = 0;
        default_binding = second;
      } else {
        default_binding = first;
        skip_from = at(TokenKind::Str);
      }
    } else if (t1 == TokenKind::LCurly || t1 == TokenKind::Star) {
      // The error is recorded and parsing goes on. default_binding stays empty, so the braces or
      // the star are read by the branch for imports without a default.
      record_error(diagnostic_source_phase_import(t0_span));
      phase = 0;
    } else {
      default_binding = first;
    }
  } else if (first && t0 == TokenKind::Defer) {
    // These words are tested before is_import_name_kind, because `from` passes that test too and
    // `import defer from "m"` would then bind `from` instead of `defer`.
    if (t1 == TokenKind::From || t1 == TokenKind::As || is_reserved_kind(t1)) {
      default_binding = first;
    } else if (is_import_name_kind(t1)) {
      // `import defer x from "m"` is refused but still read to its end with x as the binding, so
      // later errors in the source can be found as well.
      record_error(diagnostic_deferred_default_import(t0_span));
      default_binding = parse_binding_identifier();
      phase = 1;
    } else if (t1 == TokenKind::LCurly) {
      record_error(diagnostic_deferred_named_imports(t0_span));
      phase = 1;
    } else if (t1 == TokenKind::Star) {
      // The one deferred form that gets phase 1 without an error: `import defer * as ns from "m"`.
      phase = 1;
    } else {
      default_binding = first;
    }
  } else {
    default_binding = first;
  }

  // has_list tells `import "m"` (false) from `import {} from "m"` (true with an empty list). The
  // tree keeps that difference in specifiers.present.
  std::vector<ImportBinding> list;
  bool has_list = false;
  if (default_binding) {
    has_list = true;
    auto* d = make<ImportedDefaultBinding>(default_binding->span);
    d->local = *default_binding;
    list.push_back({misc_tag::ImportDefault, d});
    // A source-phase import has exactly one binding: `from` must follow.
    bool source_phase = phase && *phase == 0;
    // A default binding may be followed by a second part, either `{ ... }` or `* as ns`, and the
    // default always comes first in the list. When `from` has been read already, no second part
    // can follow.
    if (!skip_from && !source_phase && at(TokenKind::Comma)) {
      advance();
      if (at(TokenKind::LCurly)) {
        parse_named_imports(list);
      } else if (at(TokenKind::Star)) {
        list.push_back({misc_tag::ImportNamespace, parse_namespace_import()});
      } else {
        unexpected_token_error();
        // Dropping the list also drops the default binding, so no import entry is made from this
        // broken clause. Setting skip_from avoids a further error about a missing `from`.
        list.clear();
        skip_from = true;
      }
    }
  } else if (at(TokenKind::Str) && !first) {
    skip_from = true;  // a side-effect import
  } else if (!at(TokenKind::Str)) {
    // If the token is neither `{` nor `*`, the list stays empty and the expect(From) below reports
    // it.
    has_list = true;
    if (at(TokenKind::LCurly)) {
      parse_named_imports(list);
    } else if (at(TokenKind::Star)) {
      list.push_back({misc_tag::ImportNamespace, parse_namespace_import()});
    }
  }
  if (!skip_from) expect(TokenKind::From);
  StringLiteral source = parse_string_literal_token();
  WithClause* with = parse_with_clause();
  auto_semicolon();
  // Made after the attributes and the semicolon have been read, so that the span can cover them.
  auto* decl = make<ImportDeclaration>(span_from(start));
  decl->specifiers.present = has_list;
  decl->specifiers.list = freeze(list);
  decl->source = source;
  decl->phase = phase;
  decl->with_clause = with;

  // Recorded errors do not stop registration; a fatal one does. For `import a, {b as c} from "m"`
  // two entries follow: kind 2 with local a, and kind 0 with import name b and local c.
  if (register_entries && !has_fatal()) {
    RecordName request{source.span, source.value};
    for (ImportBinding b : list) {
      ImportEntry e;
      e.statement = decl->span;
      // Every binding of the statement shares this request, while the request itself is registered
      // once after the loop.
      e.module_request = request;
      if (b.tag == misc_tag::ImportSpecifier) {
        auto* s = b.as<ImportSpecifier>();
        e.import_name_kind = 0;
        e.import_name = export_record_name(s->imported);
        e.local_name = {s->local.span, s->local.name};
      } else if (b.tag == misc_tag::ImportDefault) {
        auto* d = b.as<ImportedDefaultBinding>();
        // In import entries kind 2 means the default import. In export entries the same number in
        // import_name_kind marks a bare `export *`, so the two must not be compared.
        e.import_name_kind = 2;
        e.import_name = {d->local.span, "default"};
        e.local_name = {d->local.span, d->local.name};
      } else {
        auto* n = b.as<NameSpaceImport>();
        // A namespace import has no single imported name, so import_name is left at its initial
        // value. finish_module_record tests for this kind.
        e.import_name_kind = 1;
        e.local_name = {n->local.span, n->local.name};
      }
      module.import_entries.push_back(e);
    }
    // Runs for an empty binding list too, so `import "m"` still requests the module. The last flag
    // is true here and false where the export functions call it.
    record_requested_module(source.value, {decl->span, source.span, false, true});
    module.has_module_syntax = true;
  }
  return {stmt_tag::ImportDeclaration, decl};
}

// Reads `require("m")` or a dotted name such as A.B.C after the `=`, then refuses the whole
// statement. The binding parameter is unnamed because no node or entry is built from it.
Statement Parser::parse_import_equals(uint32_t start, BindingIdentifier) {
  advance(TokenKind::Eq);
  if (at(TokenKind::Require)) {
    advance_name();
    expect(TokenKind::LParen);
    expect(TokenKind::Str);
    expect(TokenKind::RParen);
  } else if (at(TokenKind::This)) {
    // This error comes in addition to the one for the whole form below.
    record_error(diagnostic_reserved_word("this", cur_span()));
    advance();
  } else if (at(TokenKind::Ident) || is_keyword(kind())) {
    advance_name();
    // A name must follow each dot. For `A.;` the loop reports the semicolon and stops without
    // consuming it, leaving it for auto_semicolon.
    while (eat(TokenKind::Dot)) {
      if (at(TokenKind::Ident) || is_keyword(kind())) {
        advance_name();
      } else {
        unexpected_token_error();
        break;
      }
    }
  } else {
    unexpected_token_error();
  }
  // Consumed before the error is recorded, so the reported span can reach the end of the
  // statement.
  auto_semicolon();
  record_error(diagnostic_ts_import_equals(span_from(start)));
  // The form is type syntax: its error fails the source, so an empty
  // statement stands for it in the tree.
  return {stmt_tag::EmptyStatement, make<EmptyStatement>(span_from(start))};
}

// Appends to the caller's list, which may already hold a default binding. A trailing comma is
// accepted because the loop tests for `}` again after each comma; the end of input and a fatal
// error also end the loop.
void Parser::parse_named_imports(std::vector<ImportBinding>& list) {
  Span open = cur_span();
  expect(TokenKind::LCurly);
  {
    // Clears the context flags covered by the mask while the names are read. The enclosing block
    // ends the scope before the closing brace is expected.
    ContextScope scope(*this, 0, 0xFF);
    while (!at(TokenKind::RCurly) && !at(TokenKind::Eof) && !has_fatal()) {
      uint32_t spec_start = this->start();
      // The raw token is kept because the reserved-word test below needs its kind, which the
      // parsed name no longer carries.
      Token local_token = cur_;
      ModuleExportName imported = parse_module_export_name();
      ModuleExportName local = imported;
      if (at(TokenKind::As)) {
        advance(TokenKind::As);
        // With `as`, the second name is the local one and the check moves to it. A reserved word
        // is therefore allowed as the imported name but not as the local binding.
        local_token = cur_;
        local = parse_module_export_name();
      }
      // A string can name an export but not a local variable: `{"a-b" as c}` is accepted, while
      // `{"a-b"}` and `{a as "b"}` are reported.
      if (local.tag == misc_tag::ExportString) {
        record_error(diagnostic_identifier_expected(local.node->span));
      } else {
        uint8_t n = kind_number(local_token.kind);
        // Kinds 5 to 38 and 88 to 91 cannot be bound, so 38 is reported and 39 passes. The error
        // is not fatal and the specifier still joins the list.
        if ((n >= 5 && n <= 38) || (n >= 88 && n <= 91)) {
          record_error(diagnostic_reserved_word(source_slice(local_token.start, local_token.end),
                                                {local_token.start, local_token.end}));
        }
      }
      auto* s = make<ImportSpecifier>(span_from(spec_start));
      s->imported = imported;
      s->local.span = local ? local.node->span : Span{0, 0};
      s->local.name = export_name_text(local);
      list.push_back({misc_tag::ImportSpecifier, s});
      if (at(TokenKind::Comma)) {
        advance();
        continue;
      }
      // Two names without a comma, as in `{a b}`, are fatal, and the message also points at the
      // opening brace. At the end of input this is skipped, and the expect after the loop reports
      // the missing brace.
      if (!at(TokenKind::RCurly) && !at(TokenKind::Eof)) {
        set_fatal_error(diagnostic_expected_closing(",", "}", token_kind_text(kind()), cur_span(), open));
      }
      break;
    }
  }
  expect(TokenKind::RCurly);
}

// The current token must be `*`. The node's span covers `* as ns` and not the `import` before it.
NameSpaceImport* Parser::parse_namespace_import() {
  uint32_t start = this->start();
  advance(TokenKind::Star);
  expect(TokenKind::As);
  BindingIdentifier local = parse_binding_identifier();
  auto* n = make<NameSpaceImport>(span_from(start));
  n->local = local;
  return n;
}

// Returns null when no clause follows, which callers store as is. Otherwise the clause records
// which keyword introduced it: 0 for `with`, 1 for `assert`.
WithClause* Parser::parse_with_clause() {
  uint8_t keyword;
  if (at(TokenKind::With)) {
    // `with` is taken even on a new line. `assert` is not, since `assert(x)` on the next line is a
    // call in a statement of its own.
    keyword = 0;
  } else if (at(TokenKind::Assert) && !cur_.is_on_new_line) {
    keyword = 1;
  } else {
    return nullptr;
  }
  advance();
  // Taken after the keyword is consumed, so the clause's span begins at `{`.
  uint32_t start = this->start();
  Span open = cur_span();
  expect(TokenKind::LCurly);
  std::vector<ImportAttribute> entries;
  {
    ContextScope scope(*this, 0, 0xFF);
    while (!at(TokenKind::RCurly) && !at(TokenKind::Eof) && !has_fatal()) {
      uint32_t attr_start = this->start();
      ImportAttribute a;
      if (at(TokenKind::Str)) {
        StringLiteral lit = parse_string_literal_token();
        // The literal is returned by value but the key needs a pointer to a node, so it is copied
        // into one.
        auto* node = make<StringLiteral>(lit.span);
        *node = lit;
        a.key = {misc_tag::AttributeString, node};
      } else if (kind_number(kind()) >= 4 && kind_number(kind()) <= 91) {
        auto* name = make<IdentifierName>(cur_span());
        name->name = token_value();
        advance_name();
        a.key = {misc_tag::AttributeIdentifier, name};
      } else {
        unexpected_token_error();
        break;
      }
      expect(TokenKind::Colon);
      if (!at(TokenKind::Str)) {
        // Attribute values must be strings. The failing entry is not added, and the fatal error
        // ends the parse.
        set_fatal_error(diagnostic_module_attribute_value(cur_span()));
        break;
      }
      a.value = parse_string_literal_token();
      a.span = span_from(attr_start);
      entries.push_back(a);
      if (at(TokenKind::Comma)) {
        advance();
        continue;
      }
      if (!at(TokenKind::RCurly) && !at(TokenKind::Eof)) {
        set_fatal_error(diagnostic_expected_closing(",", "}", token_kind_text(kind()), cur_span(), open));
      }
      break;
    }
  }
  expect(TokenKind::RCurly);
  // Duplicate keys, by their text.
  std::unordered_map<std::string_view, Span> seen;
  for (const ImportAttribute& a : entries) {
    // Keys are compared by text whatever their form, so `type` and `"type"` in one clause are
    // duplicates.
    std::string_view text = a.key.tag == misc_tag::AttributeString ? a.key.as<StringLiteral>()->value
                                                                    : a.key.as<IdentifierName>()->name;
    Span key_span = a.key.node->span;
    auto [it, inserted] = seen.emplace(text, key_span);
    if (!inserted) {
      record_error(diagnostic_redeclaration(text, it->second, key_span));
      // Moving the span forward makes each repeat refer to the one just before it: three equal
      // keys give the pairs first and second, then second and third. Duplicates still stay in the
      // entries.
      it->second = key_span;
    }
  }
  auto* w = make<WithClause>(span_from(start));
  w->keyword = keyword;
  w->entries = freeze(entries);
  return w;
}

// ---- export ----

Statement Parser::parse_export_declaration(uint32_t start, List<Decorator> decorators) {
  // Decorators written before `export` arrive as a parameter, because they were read before the
  // kind of export was known.
  advance(TokenKind::Export);
  // Below the top level the nodes are still built, but the module record is not touched.
  bool top = has(ctx::TopLevel);
  switch (kind()) {
    case TokenKind::Default:
      return parse_export_default(start, decorators);
    case TokenKind::Import: {
      uint32_t import_start = this->start();
      advance(TokenKind::Import);
      bool refused = false;
      // Registration is off, so a wrongly exported import adds nothing to the record. `export
      // import a = b.c` gets through with the error parse_import_equals recorded; an ordinary
      // import after `export` is fatal.
      Statement s = parse_import_declaration_body(import_start, false, &refused);
      if (!refused) {
        set_fatal_error(diagnostic_unexpected_export(s ? s.node->span : Span{import_start, prev_end}));
        return placeholder(*this);
      }
      auto* d = make<ExportNamedDeclaration>(span_from(start));
      // This node has no declaration, source or specifiers, so the call does no more than set
      // has_module_syntax.
      if (top) record_export_named(d);
      return {stmt_tag::ExportNamedDeclaration, d};
    }
    case TokenKind::LCurly:
      return parse_export_named_list(start);
    case TokenKind::Star:
      return parse_export_all(start);
    case TokenKind::At: {
      uint32_t class_start = this->start();
      List<Decorator> after = parse_decorators();
      // Both groups are merged in source order. In `@a export @b class C {}` the error falls on
      // @b, yet the class receives both decorators.
      std::vector<Decorator> all(decorators.begin(), decorators.end());
      for (const Decorator& d : after) {
        if (!decorators.empty()) record_error(diagnostic_decorators_before_and_after_export(d.span));
        all.push_back(d);
      }
      // Modifiers may stand between the decorators and `class`; anything but a class after them is
      // an error.
      Modifiers m = parse_modifiers(false, false);
      if (!at(TokenKind::Class)) {
        unexpected_token_error();
        return placeholder(*this);
      }
      Class* c = parse_class(class_start, ClassKind::Declaration, m, freeze(all));
      auto* d = make<ExportNamedDeclaration>(span_from(start));
      d->declaration = {stmt_tag::ClassDeclaration, c};
      if (top) record_export_named(d);
      return {stmt_tag::ExportNamedDeclaration, d};
    }
    case TokenKind::Export:
      // For `export export const a = 1` the repeated word is reported and skipped, and the
      // declaration is then read as usual.
      record_error(diagnostic_modifier_already_seen("export", cur_span()));
      advance();
      break;
    default:
      break;
  }
  // The declaration gets its own start, so its span leaves out the `export` that the wrapping node
  // covers.
  Declaration decl = parse_declaration(this->start(), decorators);
  auto* d = make<ExportNamedDeclaration>(span_from(start));
  d->declaration = decl;
  if (top && !has_fatal()) record_export_named(d);
  return {stmt_tag::ExportNamedDeclaration, d};
}

// Reads the declaration after `export`. Decorators belong to classes alone; for the other
// declarations each one is reported and parsing continues without them.
Declaration Parser::parse_declaration(uint32_t start, List<Decorator> decorators) {
  if (at(TokenKind::Class)) return {stmt_tag::ClassDeclaration, parse_class(start, ClassKind::Declaration, {}, decorators)};
  for (const Decorator& d : decorators) record_error(diagnostic_decorators_not_valid(d.span));
  switch (kind()) {
    case TokenKind::Var:
    case TokenKind::Let:
    case TokenKind::Const: {
      // The kind has to be worked out before advance, since it is read from the current token.
      auto k = at(TokenKind::Var)   ? VariableDeclarationKind::Var
               : at(TokenKind::Let) ? VariableDeclarationKind::Let
                                    : VariableDeclarationKind::Const;
      advance();
      return {stmt_tag::VariableDeclaration, parse_variable_declaration(start, k, true)};
    }
    case TokenKind::Await:
    case TokenKind::Using:
      // Both words can also be ordinary names, so lookahead decides. If it says no, control leaves
      // the switch and the token is reported as unexpected.
      if (at(TokenKind::Await) ? at_await_using_declaration() : at_using_declaration()) {
        if (at(TokenKind::Await)) advance(TokenKind::Await);
        advance(TokenKind::Using);
        // The first bound name is taken for the message before it is skipped. The rest of the
        // declaration is not read, because the error is fatal.
        std::string_view name = token_value();
        advance_name();
        set_fatal_error(diagnostic_export_using_declaration(span_from(start), name));
        return {stmt_tag::VariableDeclaration, make<VariableDeclaration>({0, 0})};
      }
      break;
    case TokenKind::Function:
    case TokenKind::Async:
      if (at_function_expression()) {
        // `async`, `function` and `*` are consumed in this order first, since the name and the
        // body are both parsed with the two flags they give.
        bool is_async = eat(TokenKind::Async);
        expect(TokenKind::Function);
        bool generator = eat(TokenKind::Star);
        auto name = parse_function_name(ParseFunctionKind::Declaration, is_async, generator);
        Function* f = parse_function(start, FunctionForm::Declaration, is_async, generator, name,
                                     FormalParameterKind::FormalParameter);
        return {stmt_tag::FunctionDeclaration, f};
      }
      break;
    default:
      break;
  }
  unexpected_token_error();
  // The empty declaration keeps the result non-null and yields no bound names to record.
  return {stmt_tag::VariableDeclaration, make<VariableDeclaration>({0, 0})};
}

// Tries the forms in order: async function and abstract class by lookahead, then class, then
// function, then any expression. An empty value after one step is what sends control to the next.
Statement Parser::parse_export_default(uint32_t start, List<Decorator> decorators) {
  Span default_span = cur_span();
  advance(TokenKind::Default);
  // Read straight after `default`, because reading further tokens can change what the lexer holds
  // about comments. It is applied to functions only.
  bool pure = lexer.trivia.has_no_side_effects_comment;
  std::vector<Decorator> all(decorators.begin(), decorators.end());
  if (at(TokenKind::At)) {
    List<Decorator> after = parse_decorators();
    for (const Decorator& d : after) {
      if (!decorators.empty()) record_error(diagnostic_decorators_before_and_after_export(d.span));
      all.push_back(d);
    }
  }
  // Called on the function and expression paths, where no decorator is valid. The class paths pass
  // the list to parse_class instead.
  auto refuse_decorators = [&] {
    for (const Decorator& d : all) record_error(diagnostic_decorators_not_valid(d.span));
  };
  ExportDefaultValue value;
  uint32_t value_start = this->start();
  // `export default async function` and `export default abstract class`;
  // `interface` is type syntax and is read as an expression (and fails).
  if (at(TokenKind::Async) || at(TokenKind::Abstract)) {
    bool is_async = at(TokenKind::Async);
    // `async` and `abstract` can be plain identifiers, as in `export default async;`. One token is
    // read ahead, and each path below then uses up the snapshot once, by drop or by restore.
    ParserSnapshot snap = snapshot();
    advance();
    // The line check matters: with a line break after `async`, the word is an expression by itself
    // and the function below it is a separate statement.
    if (!cur_.is_on_new_line && is_async && at(TokenKind::Function)) {
      drop(std::move(snap));
      refuse_decorators();
      advance(TokenKind::Function);
      bool generator = eat(TokenKind::Star);
      auto name = parse_function_name(ParseFunctionKind::DefaultExport, true, generator);
      Function* f = parse_function(value_start, FunctionForm::Declaration, true, generator, name,
                                   FormalParameterKind::FormalParameter);
      f->pure = pure;
      value = {expr_tag::DefaultFunction, f};
    } else if (!cur_.is_on_new_line && !is_async && at(TokenKind::Class)) {
      drop(std::move(snap));
      // The `abstract` token is already consumed, so its modifier is filled in by hand with the
      // position where it began.
      Modifiers m;
      m.flags = modifier_bit(ModifierKind::Abstract);
      m.starts[static_cast<unsigned>(ModifierKind::Abstract)] = value_start;
      value = {expr_tag::DefaultClass, parse_class(value_start, ClassKind::Declaration, m, freeze(all))};
    } else {
      // Goes back to the word itself. value is still empty, so the block below reads it as an
      // expression.
      restore(std::move(snap));
    }
  }
  if (!value) {
    if (at(TokenKind::Class)) {
      value = {expr_tag::DefaultClass, parse_class(value_start, ClassKind::Declaration, {}, freeze(all))};
    } else {
      refuse_decorators();
      if (at(TokenKind::Function)) {
        advance(TokenKind::Function);
        bool generator = eat(TokenKind::Star);
        auto name = parse_function_name(ParseFunctionKind::DefaultExport, false, generator);
        Function* f = parse_function(value_start, FunctionForm::Declaration, false, generator, name,
                                     FormalParameterKind::FormalParameter);
        f->pure = pure;
        value = {expr_tag::DefaultFunction, f};
      } else {
        Expression e;
        {
          // Allows the `in` operator whatever the surrounding context says, so `export default a
          // in b` is read whole.
          ContextScope scope(*this, ctx::In, 0);
          e = parse_assignment_expression_or_arrow(true);
        }
        // Only the expression form takes a semicolon; functions and classes end at their closing
        // brace.
        auto_semicolon();
        value = retag<ExportDefaultValue>(e);
      }
    }
  }
  auto* d = make<ExportDefaultDeclaration>(span_from(start));
  d->declaration = value;
  if (has(ctx::TopLevel) && !has_fatal() && value) {
    ExportEntry e;
    e.span = value.node->span;
    e.statement = d->span;
    e.export_name_kind = 1;
    e.export_name = {default_span, "default"};
    if (value.tag == expr_tag::IdentifierReference) {
      auto* id = value.as<IdentifierReference>();
      // Kind 1 marks a reference rather than a declared name. finish_module_record looks up kind 0
      // names among the imports, so `export default x` stays a local export even when x was
      // imported.
      e.local_name_kind = 1;
      e.local_name = {id->span, id->name};
    } else if (value.tag == expr_tag::DefaultFunction && value.as<Function>()->id) {
      const BindingIdentifier& id = *value.as<Function>()->id;
      // A named function or class also binds its name locally: `export default function f() {}`
      // gives export name default and local name f. Without a name the local fields keep their
      // initial values.
      e.local_name_kind = 0;
      e.local_name = {id.span, id.name};
    } else if (value.tag == expr_tag::DefaultClass && value.as<Class>()->id) {
      const BindingIdentifier& id = *value.as<Class>()->id;
      e.local_name_kind = 0;
      e.local_name = {id.span, id.name};
    }
    e.type_only = value.tag == expr_tag::DefaultClass && value.as<Class>()->is_abstract;
    // record_exported_name is not called for this entry. finish_module_record finds repeated
    // defaults by walking the entries.
    module.export_entries.push_back(e);
    module.has_module_syntax = true;
  }
  return {stmt_tag::ExportDefaultDeclaration, d};
}

// The list is read before it is known whether `from` follows. Names are therefore accepted in any
// form at first, and the rules for local names are applied afterwards when there is no source.
Statement Parser::parse_export_named_list(uint32_t start) {
  Span open = cur_span();
  expect(TokenKind::LCurly);
  std::vector<ExportSpecifier> specifiers;
  {
    ContextScope scope(*this, 0, 0xFF);
    while (!at(TokenKind::RCurly) && !at(TokenKind::Eof) && !has_fatal()) {
      uint32_t spec_start = this->start();
      ExportSpecifier s;
      s.local = parse_module_export_name();
      // Without `as` both names share one node. The comparison further down relies on that to tell
      // `{a}` from `{a as a}`.
      s.exported = s.local;
      if (at(TokenKind::As)) {
        advance(TokenKind::As);
        s.exported = parse_module_export_name();
      }
      s.span = span_from(spec_start);
      specifiers.push_back(s);
      if (at(TokenKind::Comma)) {
        advance();
        continue;
      }
      if (!at(TokenKind::RCurly) && !at(TokenKind::Eof)) {
        set_fatal_error(diagnostic_expected_closing(",", "}", token_kind_text(kind()), cur_span(), open));
      }
      break;
    }
  }
  expect(TokenKind::RCurly);
  std::optional<StringLiteral> source;
  WithClause* with = nullptr;
  if (at(TokenKind::From)) {
    advance(TokenKind::From);
    if (is_literal_kind(kind()) || at(TokenKind::True) || at(TokenKind::False) || at(TokenKind::Null)) {
      source = parse_string_literal_token();
      with = parse_with_clause();
    }
  }
  // Without a source the left names are local bindings, so they are checked and turned into
  // references. With one they name exports of the other module and stay as they were read.
  if (!source) {
    // Puts the quotes back around string names, so that messages show them as written.
    auto quoted = [](ModuleExportName n) {
      std::string text(export_name_text(n));
      return n.tag == misc_tag::ExportString ? "\"" + text + "\"" : text;
    };
    for (ExportSpecifier& s : specifiers) {
      if (!s.local) continue;
      Span local_span = s.local.node->span;
      if (s.local.tag == misc_tag::ExportString) {
        record_error(diagnostic_export_string_without_from(local_span, quoted(s.local), quoted(s.exported)));
        // A string cannot refer to a local variable, so this specifier keeps its string name and
        // gets no reference.
        continue;
      }
      // The tokens are long past, so the kind is found again from the text. Kinds 5 to 38 and 80
      // to 91 are reported, `let` excepted, and a reference is still made.
      uint8_t n = kind_number(match_keyword(export_name_text(s.local)));
      if (((n >= 5 && n <= 38) || (n >= 80 && n <= 91)) && n != kind_number(TokenKind::Let)) {
        record_error(diagnostic_export_reserved_without_from(local_span, quoted(s.local), quoted(s.exported)));
      }
      // Must be computed before s.local is replaced below, after which the two nodes differ in
      // every case.
      bool same = s.exported.node == s.local.node;
      auto* ref = identifier_reference_at(local_span, export_name_text(s.local));
      s.local = {misc_tag::ExportIdentifierReference, ref};
      if (same) {
        // The exported name stays an identifier name of its own.
        auto* copy = make<IdentifierName>(local_span);
        copy->name = ref->name;
        s.exported = {misc_tag::ExportIdentifierName, copy};
      }
    }
  }
  auto_semicolon();
  auto* d = make<ExportNamedDeclaration>(span_from(start));
  d->specifiers = freeze(specifiers);
  d->source = source;
  d->with_clause = with;
  if (has(ctx::TopLevel) && !has_fatal()) record_export_named(d);
  return {stmt_tag::ExportNamedDeclaration, d};
}

// Handles `export * from "m"` and `export * as ns from "m"`. The exported name stays null in the
// first form, and that null decides how the entry is filled.
Statement Parser::parse_export_all(uint32_t start) {
  advance(TokenKind::Star);
  ModuleExportName exported;
  if (at(TokenKind::As)) {
    advance(TokenKind::As);
    exported = parse_module_export_name();
  }
  expect(TokenKind::From);
  StringLiteral source = parse_string_literal_token();
  WithClause* with = parse_with_clause();
  auto_semicolon();
  auto* d = make<ExportAllDeclaration>(span_from(start));
  d->exported = exported;
  d->source = source;
  d->with_clause = with;
  if (has(ctx::TopLevel) && !has_fatal()) {
    ExportEntry e;
    e.span = d->span;
    e.statement = d->span;
    e.module_request = RecordName{source.span, source.value};
    if (exported) {
      e.import_name_kind = 1;
      e.export_name_kind = 0;
      e.export_name = export_record_name(exported);
    } else {
      // Kind 2 sends the entry to star_export_entries in finish_module_record, while kind 1 ends
      // up among the indirect exports.
      e.import_name_kind = 2;
    }
    module.export_entries.push_back(e);
    // A bare star has no exported name of its own, so it takes no part in duplicate checks.
    if (exported) record_exported_name(e.export_name.text, e.export_name.span);
    record_requested_module(source.value, {d->span, source.span, false, false});
    module.has_module_syntax = true;
  }
  return {stmt_tag::ExportAllDeclaration, d};
}

// ---- the module record ----

void Parser::record_requested_module(std::string_view text, RequestedModule entry) {
  // A linear search over a list keeps the modules in order of first request. Two statements naming
  // "m" give one key with two entries behind it.
  for (auto& [key, list] : module.requested_modules) {
    if (key == text) {
      list.push_back(entry);
      return;
    }
  }
  module.requested_modules.push_back({text, {entry}});
}

void Parser::record_exported_name(std::string_view name, Span span) {
  // On a repeat the earlier span is saved before it is overwritten. For a name exported at s1, s2
  // and s3, duplicated_exports holds s1 and s2 while exported_bindings ends at s3.
  auto [it, inserted] = module.exported_bindings.emplace(name, span);
  if (!inserted) {
    module.duplicated_exports.push_back({it->second, name});
    it->second = span;
  }
}

// Walks the pattern depth first in source order: `{a, b: [c = 1], ...d}` yields a, c, d. A null
// pattern adds nothing, and the pointers refer to nodes of the tree.
void Parser::collect_bound_names(BindingPattern pattern, std::vector<const BindingIdentifier*>& out) {
  if (!pattern) return;
  switch (pattern.tag) {
    case misc_tag::BindingIdentifier:
      out.push_back(pattern.as<BindingIdentifier>());
      break;
    case misc_tag::ObjectBindingPattern: {
      auto* o = pattern.as<ObjectBindingPattern>();
      for (const BindingProperty& p : o->properties) collect_bound_names(p.value, out);
      if (o->rest) collect_bound_names(o->rest->argument, out);
      break;
    }
    case misc_tag::ArrayBindingPattern: {
      auto* a = pattern.as<ArrayBindingPattern>();
      for (BindingPattern e : a->elements) collect_bound_names(e, out);
      if (a->rest) collect_bound_names(a->rest->argument, out);
      break;
    }
    case misc_tag::DefaultedBinding:
      // Just the target on the left binds a name; the default value does not.
      collect_bound_names(pattern.as<DefaultedBinding>()->left, out);
      break;
    default:
      break;
  }
}

// Adds one export entry for each declared name or specifier. Callers at the top level run it once
// the node is complete, since it reads the node's span, source and lists.
void Parser::record_export_named(const ExportNamedDeclaration* d) {
  std::optional<RecordName> request;
  if (d->source) {
    request = RecordName{d->source->span, d->source->value};
    // Done outside the specifier loop, so `export {} from "m"` still requests the module.
    record_requested_module(d->source->value, {d->span, d->source->span, false, false});
  }
  if (d->declaration) {
    std::vector<const BindingIdentifier*> names;
    std::vector<BindingIdentifier> owned;
    Declaration decl = d->declaration;
    if (decl.tag == stmt_tag::VariableDeclaration) {
      // One declaration can export several names: `export const a = 1, {b} = c` adds the entries a
      // and b.
      for (const VariableDeclarator& v : decl.as<VariableDeclaration>()->declarations) collect_bound_names(v.id, names);
    } else if (decl.tag == stmt_tag::FunctionDeclaration && decl.as<Function>()->id) {
      names.push_back(&*decl.as<Function>()->id);
    } else if (decl.tag == stmt_tag::ClassDeclaration && decl.as<Class>()->id) {
      names.push_back(&*decl.as<Class>()->id);
    }
    for (const BindingIdentifier* id : names) {
      ExportEntry e;
      // The entry's span is the whole declaration; the position of the single name is kept in
      // export_name and local_name.
      e.span = decl.node->span;
      e.statement = d->span;
      e.export_name_kind = 0;
      e.export_name = {id->span, id->name};
      e.local_name_kind = 0;
      e.local_name = {id->span, id->name};
      module.export_entries.push_back(e);
      record_exported_name(id->name, id->span);
    }
  }
  for (const ExportSpecifier& s : d->specifiers) {
    ExportEntry e;
    e.span = s.span;
    e.statement = d->span;
    e.module_request = request;
    // An entry has either a request with an import name or a local name. `export {a as b} from
    // "m"` imports a, while `export {a as b}` refers to the local a; both export b.
    if (request) {
      e.import_name_kind = 0;
      e.import_name = export_record_name(s.local);
    } else {
      e.local_name_kind = 0;
      e.local_name = export_record_name(s.local);
    }
    e.export_name_kind = 0;
    e.export_name = export_record_name(s.exported);
    module.export_entries.push_back(e);
    record_exported_name(e.export_name.text, e.export_name.span);
  }
  // Set even if nothing was added, so an empty `export {}` still marks the source as a module.
  module.has_module_syntax = true;
}

// Sorts the collected exports into local, indirect and star lists and returns the duplicate
// errors. Run it once, after the whole source is parsed: imports may come after the exports that
// use them, and a second run would append everything again.
DiagList Parser::finish_module_record() {
  DiagList diagnostics;
  ModuleRecord& r = module;
  std::unordered_map<std::string_view, size_t> imports_by_local;
  bool any_local = std::any_of(r.export_entries.begin(), r.export_entries.end(),
                               [](const ExportEntry& e) { return !e.module_request; });
  if (any_local) {
    // The map is needed just for exports without a source. With two imports of the same local
    // name, emplace keeps the first.
    for (size_t i = 0; i < r.import_entries.size(); ++i) imports_by_local.emplace(r.import_entries[i].local_name.text, i);
  }
  for (const ExportEntry& e : r.export_entries) {
    if (e.module_request) {
      (e.import_name_kind == 2 ? r.star_export_entries : r.indirect_export_entries).push_back(e);
      continue;
    }
    // Other local kinds skip the lookup and end up as local exports.
    auto it = e.local_name_kind == 0 ? imports_by_local.find(e.local_name.text) : imports_by_local.end();
    if (it == imports_by_local.end()) {
      r.local_export_entries.push_back(e);
      continue;
    }
    const ImportEntry& ie = r.import_entries[it->second];
    // An imported namespace object is exported as a local binding, because no single name in the
    // other module stands for it.
    if (ie.import_name_kind == 1) {
      r.local_export_entries.push_back(e);
      continue;
    }
    // Exporting an imported name is the same as re-exporting it. `import {a as b} from "m"; export
    // {b as c}` becomes an indirect entry that asks "m" for a and exports it as c.
    ExportEntry indirect;
    indirect.span = e.span;
    // The statement is that of the import, while the span above still points at the export.
    indirect.statement = ie.statement;
    indirect.module_request = ie.module_request;
    indirect.import_name_kind = 0;
    indirect.import_name = ie.import_name_kind == 0 ? ie.import_name : ie.local_name;
    indirect.export_name_kind = e.export_name_kind;
    indirect.export_name = e.export_name;
    indirect.type_only = ie.type_only;
    r.indirect_export_entries.push_back(indirect);
  }
  for (auto& [earlier, name] : r.duplicated_exports) {
    // Each earlier span is paired with the last one seen, so exports at s1, s2 and s3 give the
    // pairs s1 with s3 and s2 with s3. The lookup finds the name because record_exported_name
    // stored it.
    diagnostics.push_back(diagnostic_duplicated_export(name, earlier, r.exported_bindings[name]));
  }
  // Default exports, in the order of the export entries.
  std::vector<Span> defaults;
  for (const ExportEntry& e : r.export_entries) {
    // Counts both `export default ...` and a specifier such as `{x as default}`, which has kind 0
    // and is known by its text.
    bool is_default = e.export_name_kind == 1 || (e.export_name_kind == 0 && e.export_name.text == "default");
    if (is_default && e.import_name_kind != 2) defaults.push_back(e.export_name.span);
  }
  // One error carries the spans of all the defaults, rather than one error for each pair.
  if (defaults.size() >= 2) diagnostics.push_back(diagnostic_duplicate_default_export(defaults));
  return diagnostics;
}

}  // namespace kelvo::azu
