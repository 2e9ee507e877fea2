// Classes: declarations, expressions, heritage clauses, members and the
// modifier keywords written in front of members.
#include <algorithm>

#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

namespace {

using MK = ModifierKind;

// Entry k belongs to the ModifierKind whose value is k and to bit k of a modifier set, so this
// order must match the enum. The loops that walk these bits stop at 15 and have to grow together
// with the table.
constexpr std::string_view kModifierTexts[15] = {"declare",  "private", "protected", "public", "static",
                                                 "readonly", "abstract", "override", "async",  "const",
                                                 "in",       "out",     "default",   "accessor", "export"};

// Each kind is ORed in, so listing one twice does no harm. Being constexpr, it can also build the
// constant sets used below.
constexpr uint16_t bits(std::initializer_list<MK> kinds) {
  uint16_t b = 0;
  for (MK k : kinds) b = static_cast<uint16_t>(b | modifier_bit(k));
  return b;
}
// The low fifteen bits, one for each entry of kModifierTexts.
constexpr uint16_t kAllModifiers = 0x7FFF;
// The three access keywords are treated as one group, because a member may carry at most one of
// them.
constexpr uint16_t kAccessibility = bits({MK::Private, MK::Protected, MK::Public});

// The modifiers that must not already have been written when a kind is read.
uint16_t precede_set(MK k) {
  // Each set holds the kind itself, which is how a repeated modifier is noticed. For `readonly
  // static x`, Readonly is already seen when `static` is read and lies in the Static set, so the
  // pair is reported. Kinds without a case of their own clash with nothing but a repeat.
  switch (k) {
    case MK::Private:
    case MK::Protected:
    case MK::Public:
      return bits({MK::Private, MK::Protected, MK::Public, MK::Static, MK::Readonly, MK::Abstract, MK::Override,
                   MK::Async, MK::Accessor});
    case MK::Static:
      return bits({MK::Static, MK::Readonly, MK::Override, MK::Async, MK::Accessor});
    case MK::Abstract:
      return bits({MK::Abstract, MK::Override, MK::Accessor});
    case MK::Override:
      return bits({MK::Readonly, MK::Override, MK::Async, MK::Accessor});
    case MK::Export:
      return bits({MK::Declare, MK::Abstract, MK::Async, MK::Export});
    default:
      return modifier_bit(k);
  }
}

// Tokens that can follow a modifier keyword.
bool can_follow_modifier(TokenKind k) {
  // The ranges compare raw kind numbers, so moving enumerators in TokenKind changes what is
  // accepted here. A false result makes the caller step back and leave the keyword to be read as a
  // member name.
  uint8_t n = kind_number(k);
  return k == TokenKind::LBrack || k == TokenKind::LCurly || k == TokenKind::Star || k == TokenKind::Dot3 ||
         k == TokenKind::PrivateIdentifier || k == TokenKind::Ident || (n >= 5 && n <= 91) || (n >= 149 && n <= 160);
}

// Tokens that can follow `get` or `set` used as an accessor word.
bool can_follow_accessor_word(TokenKind k) {
  // This set names neither `*` nor `{` nor `...`, unlike the modifier test. In a body where a
  // field `get` is followed by a generator `*x() {}` on the next line, `get` therefore stays a
  // name.
  uint8_t n = kind_number(k);
  return k == TokenKind::LBrack || k == TokenKind::PrivateIdentifier || k == TokenKind::Ident ||
         (n >= 5 && n <= 91) || (n >= 149 && n <= 160);
}

// The texts come out in table order, not in the order the source wrote them.
std::vector<std::string_view> modifier_texts(uint16_t set) {
  std::vector<std::string_view> out;
  for (unsigned k = 0; k < 15; ++k) {
    if ((set >> k) & 1u) out.push_back(kModifierTexts[k]);
  }
  return out;
}

// The name of a non-computed identifier or string key.
std::optional<std::string_view> plain_key_name(PropertyName key, bool computed) {
  // A computed key such as `["constructor"]` has no plain name, so the rules about `constructor`
  // and `prototype` do not apply to it. Private names and other key forms end in nullopt as well.
  if (computed) return std::nullopt;
  if (key.tag == expr_tag::PropertyIdentifier) return key.as<IdentifierName>()->name;
  if (key.tag == expr_tag::StringLiteral) return key.as<StringLiteral>()->value;
  return std::nullopt;
}

// Stands in for a member after an error, so that callers still get a node. It has no key and an
// empty span at offset 0.
ClassElement empty_element(Parser& p) {
  return {misc_tag::FieldDefinition, p.make<FieldDefinition>({0, 0})};
}

}  // namespace

std::string_view modifier_kind_text(ModifierKind k) {
  // None has no table entry and must be tested before the index is formed.
  return k == MK::None ? std::string_view{} : kModifierTexts[static_cast<unsigned>(k)];
}

// None is the answer for every other token, and parse_modifiers takes it as the end of the
// modifier list.
ModifierKind modifier_kind_from_token(TokenKind k) {
  switch (k) {
    case TokenKind::Declare: return MK::Declare;
    case TokenKind::Private: return MK::Private;
    case TokenKind::Protected: return MK::Protected;
    case TokenKind::Public: return MK::Public;
    case TokenKind::Static: return MK::Static;
    case TokenKind::Readonly: return MK::Readonly;
    case TokenKind::Abstract: return MK::Abstract;
    case TokenKind::Override: return MK::Override;
    case TokenKind::Async: return MK::Async;
    case TokenKind::Const: return MK::Const;
    case TokenKind::In: return MK::In;
    case TokenKind::Out: return MK::Out;
    case TokenKind::Default: return MK::Default;
    case TokenKind::Accessor: return MK::Accessor;
    case TokenKind::Export: return MK::Export;
    default: return MK::None;
  }
}

// ---- modifiers ----

bool Parser::try_consume_modifier() {
  // The keyword may turn out to be a member's name, which shows only at the token after it. The
  // snapshot is given to either restore or drop on both ways out.
  ParserSnapshot snap = snapshot();
  // Must be read before advance(), which replaces the current token.
  bool is_static = at(TokenKind::Static);
  advance();
  // A line break after the keyword makes it a name, except after `static`. So `readonly` alone on
  // a line is a field called readonly, while `static` followed by `x` on the next line is still a
  // static x.
  if ((!is_static && cur_.is_on_new_line) || !can_follow_modifier(kind())) {
    restore(std::move(snap));
    return false;
  }
  drop(std::move(snap));
  return true;
}

// Unlike a modifier, the word may be separated from the name by a line break, so `get` on one line
// and `x() {}` on the next still form a getter.
bool Parser::try_consume_accessor_word() {
  ParserSnapshot snap = snapshot();
  advance();  // an escaped `get` or `set` records the escaped-keyword error
  if (!can_follow_accessor_word(kind())) {
    restore(std::move(snap));
    return false;
  }
  drop(std::move(snap));
  return true;
}

// Collects modifiers until a token is not one or proves to be a name, and leaves that token
// current. Order and repeats are reported here; whether a modifier suits the member is left to
// check_modifiers, once the caller knows what kind of member it is.
Modifiers Parser::parse_modifiers(bool permit_const, bool stop_at_static_block) {
  Modifiers m;
  for (;;) {
    // Taken before the keyword is consumed, since it becomes the start of the modifier's span in
    // later diagnostics.
    uint32_t start = this->start();
    MK k = modifier_kind_from_token(kind());
    if (k == MK::None) break;
    if (k == MK::Const) {
      // With permit_const false, `const` is left for the caller. Class bodies permit it so that
      // parse_class_element_name can refuse it with an error of its own.
      if (!permit_const) break;
      ParserSnapshot snap = snapshot();
      advance(TokenKind::Const);
      if (cur_.is_on_new_line || !can_follow_modifier(kind())) {
        restore(std::move(snap));
        break;
      }
      drop(std::move(snap));
    } else {
      // In `static {` the keyword opens a block and modifies nothing, so it stays current for
      // parse_class to recognise.
      if (k == MK::Static && stop_at_static_block && peek().kind == TokenKind::LCurly) break;
      // A second `static` is the member's name: `static static() {}` declares a static method
      // called static.
      if (k == MK::Static && m.has(MK::Static)) break;
      if (!try_consume_modifier()) break;
    }
    // This has to come before the flag is set below. Each set contains the kind's own bit, so a
    // later test would report every modifier as a repeat of itself.
    if (precede_set(k) & m.flags) check_modifier_order(m.flags, start, k);
    // When a kind is repeated, the later position overwrites the earlier one.
    m.starts[static_cast<unsigned>(k)] = start;
    m.flags = static_cast<uint16_t>(m.flags | modifier_bit(k));
  }
  return m;
}

// Picks one diagnostic for a clash, in this order: a second access keyword, a plain repeat, a
// wrong order. It is called before k joins the seen set.
void Parser::check_modifier_order(uint16_t seen, uint32_t start, ModifierKind k) {
  // The end is computed from the keyword's text, so `static` at offset 10 gives the span 10 to 16.
  Span span{start, static_cast<uint32_t>(start + modifier_kind_text(k).size())};
  uint16_t bit = modifier_bit(k);
  // The group is tested as a whole, so `public private x` is reported as a second access modifier
  // and not as a wrong order.
  if ((bit & kAccessibility) && (seen & kAccessibility)) {
    record_error(diagnostic_accessibility_already_seen(span));
  } else if (!(bit & kAccessibility) && (seen & bit)) {
    record_error(diagnostic_modifier_already_seen(modifier_kind_text(k), span));
  } else {
    // If several earlier modifiers clash, the one with the lowest table index is named. For `async
    // readonly static x` both async (8) and readonly (5) clash with `static`, and the message
    // names readonly.
    uint16_t clash = static_cast<uint16_t>(seen & precede_set(k));
    unsigned x = 0;
    while (x < 15 && !((clash >> x) & 1u)) ++x;
    if (x < 15) record_error(diagnostic_modifier_order(modifier_kind_text(k), kModifierTexts[x], span));
  }
}

// Reports each written modifier that is in `reported`, using the diagnostic the caller picks. When
// help_allowed is given, each diagnostic also lists the modifiers that would be accepted.
void Parser::check_modifiers(const Modifiers& m, uint16_t reported, DiagPtr (*make_diag)(std::string_view, Span),
                             std::optional<uint16_t> help_allowed) {
  uint16_t hits = static_cast<uint16_t>(m.flags & reported);
  if (!hits) return;
  std::vector<std::pair<uint32_t, MK>> found;
  for (unsigned k = 0; k < 15; ++k) {
    if ((hits >> k) & 1u) found.push_back({m.starts[k], static_cast<MK>(k)});
  }
  // The loop above collects in table order, but errors should follow the source. In `async
  // accessor declare x`, declare has the lower index yet is reported after async.
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [start, k] : found) {
    DiagPtr d = make_diag(modifier_kind_text(k), m.span(k));
    if (help_allowed) diagnostic_allowed_modifiers_help(*d, modifier_texts(*help_allowed));
    record_error(std::move(d));
  }
}

MemberModifiers Parser::member_modifiers(const Modifiers& m) const {
  MemberModifiers out;
  // If several access keywords were written, the widest wins: `private public x` stores 3. The
  // clash itself was reported when the modifiers were read.
  out.accessibility = m.has(MK::Public) ? 3 : m.has(MK::Protected) ? 2 : m.has(MK::Private) ? 1 : 0;
  // Static and async have no place in this summary; they go to the member node and its function.
  // The optional and definite marks are filled in later, when parse_class_element meets `?` or
  // `!`.
  out.is_abstract = m.has(MK::Abstract);
  out.is_override = m.has(MK::Override);
  out.readonly = m.has(MK::Readonly);
  out.declare = m.has(MK::Declare);
  return out;
}

// ---- classes ----

Statement Parser::parse_class_declaration(StatementContext sc, uint32_t start, List<Decorator> decorators) {
  Modifiers m;
  // Modifiers are read here only after decorators, as in `@d abstract class C`. Without decorators
  // the caller must already be at `class`, and the modifier set stays empty.
  if (!decorators.empty()) m = parse_modifiers(false, false);
  if (!at(TokenKind::Class)) {
    unexpected_token_error();
    // An empty statement takes the place of the class, so the caller still receives a node after
    // the error.
    return {stmt_tag::EmptyStatement, make<EmptyStatement>({0, 0})};
  }
  uint32_t class_start = this->start();
  Class* c = parse_class(start, ClassKind::Declaration, m, decorators);
  // A class declaration is accepted only in a statement list. Elsewhere the error covers the part
  // from `class` up to the body, and the class is still returned.
  if (sc != StatementContext::StatementList) {
    // The body is null when parse_class gave up at the depth limit, and the end of the last token
    // is used instead.
    uint32_t body_start = c->body ? c->body->span.start : prev_end;
    record_error(diagnostic_class_declaration_position({class_start, body_start}));
  }
  return {stmt_tag::ClassDeclaration, c};
}

Expression Parser::parse_class_expression(uint32_t start, List<Decorator> decorators) {
  // A class expression has no modifiers of its own, so the check at the end of parse_class finds
  // nothing to report.
  Class* c = parse_class(start, ClassKind::Expression, {}, decorators);
  return {expr_tag::ClassExpression, c};
}

// Reads the optional name, the heritage clauses and then the members, each after its decorators
// and modifiers. The class node exists from the start and gets its body, flags and final span at
// the end.
Class* Parser::parse_class(uint32_t start, ClassKind kind, const Modifiers& modifiers, List<Decorator> decorators) {
  // Class code is strict. What the heritage, computed keys, field
  // initialisers and static blocks hold is told at most after the parse;
  // the methods and what they hold as they close.
  struct StrictClass {
    Parser& parser;
    // Keeping the former value lets nested classes unwind properly: an inner class restores true,
    // and the outermost one restores what held around it.
    bool saved;
    explicit StrictClass(Parser& p) : parser(p), saved(p.strict_directives) { p.strict_directives = true; }
    StrictClass(const StrictClass&) = delete;
    StrictClass& operator=(const StrictClass&) = delete;
    ~StrictClass() { parser.strict_directives = saved; }
  };
  // A guard object is used because the function can return early at the depth test, and the strict
  // setting must end there too.
  StrictClass strict_class(*this);
  Unsplit heritage(*this);
  DepthGuard guard(*this);
  auto* c = make<Class>({start, start});
  // The node is made before this test, so callers get a class even when nesting is too deep. Its
  // body is then null.
  if (guard.too_deep()) return c;
  advance(TokenKind::Class);
  // The span of a decorated class expression begins at its first decorator.
  if (kind == ClassKind::Expression && !decorators.empty()) start = decorators[0].span.start;
  c->kind = kind;
  c->decorators = decorators;
  uint8_t n = kind_number(this->kind());
  // `implements` is excluded because in `class implements I {}` it starts a clause and is not the
  // class name.
  if ((at(TokenKind::Ident) || at(TokenKind::Await) || (n >= 39 && n <= 88)) && !at(TokenKind::Implements)) {
    c->id = parse_binding_identifier();
  }

  // Heritage: `extends` entries (only the first one is kept) and refused
  // `implements` clauses.
  std::vector<Expression> extends;
  bool seen_extends = false;
  std::optional<Span> first_implements;
  for (;;) {
    if (at(TokenKind::Extends)) {
      if (seen_extends) {
        record_error(diagnostic_extends_already_seen(cur_span()));
      } else if (first_implements) {
        record_error(diagnostic_extends_after_implements(cur_span(), *first_implements));
      }
      seen_extends = true;
      advance(TokenKind::Extends);
      // Entries from an earlier `extends` clause are discarded here, so after `extends A extends
      // B` the superclass is B. The repeat has already been reported.
      extends.clear();
      for (;;) {
        Expression e = parse_left_hand_side_expression();
        // A fatal error means the expression is not usable as a superclass, so it is not stored.
        if (has_fatal()) break;
        extends.push_back(e);
        // Type arguments of the superclass are read and dropped.
        if (at(TokenKind::LAngle) || at(TokenKind::ShiftLeft)) {
          parse_type_arguments(false);
          // Only the first entry becomes the superclass, so in `extends A, B<T>` the arguments of
          // B leave the flag alone.
          if (extends.size() == 1) c->has_super_type_arguments = true;
        }
        if (!eat(TokenKind::Comma)) break;
      }
    } else if (at(TokenKind::Implements)) {
      // A repeated clause gets two errors, this one and the general refusal below it. The first
      // clause's span is kept, because this message and the one for a late `extends` both point
      // back to it.
      if (first_implements) record_error(diagnostic_implements_already_seen(cur_span(), *first_implements));
      record_error(diagnostic_ts_implements_clause(cur_span()));
      if (!first_implements) first_implements = cur_span();
      advance(TokenKind::Implements);
      // Type names with their type arguments, separated by commas.
      for (;;) {
        parse_type_name();
        parse_type_arguments(true);
        if (has_fatal() || !eat(TokenKind::Comma)) break;
      }
    } else {
      break;
    }
    if (has_fatal()) break;
  }
  if (!extends.empty()) {
    c->super_class = extends[0];
    // Each surplus entry gets its own error: `extends A, B, C` keeps A and reports B and C.
    for (size_t i = 1; i < extends.size(); ++i) record_error(diagnostic_multiple_extends(extends[i].node->span));
  }

  // Released before the body starts, so that it does not extend over the methods.
  heritage.release();

  // Body.
  uint32_t body_start = this->start();
  // Kept so that a missing `}` can be reported together with the brace it should match.
  Span open = cur_span();
  expect(TokenKind::LCurly);
  std::vector<ClassElement> elements;
  while (!has_fatal() && !at(TokenKind::Eof) && !at(TokenKind::Undetermined) && !at(TokenKind::RCurly)) {
    if (at(TokenKind::Semicolon)) {
      // Stray semicolons between members are skipped and add no element.
      while (eat(TokenKind::Semicolon)) {
      }
      continue;
    }
    // Taken before decorators and modifiers, so a member's span includes them.
    uint32_t el_start = this->start();
    List<Decorator> el_decorators = at(TokenKind::At) ? parse_decorators() : List<Decorator>{};
    Modifiers m = parse_modifiers(true, true);
    // Also empties the list, so that refused decorators do not end up on a node.
    auto refuse_decorators = [&] {
      for (const Decorator& d : el_decorators) record_error(diagnostic_decorators_not_valid(d.span));
      el_decorators = {};
    };
    // parse_modifiers stops in front of `static {`, which is how the keyword can still be current
    // here. Any modifier written before it is refused.
    if (at(TokenKind::Static) && peek().kind == TokenKind::LCurly) {
      refuse_decorators();
      check_modifiers(m, kAllModifiers, diagnostic_modifiers_not_here, std::nullopt);
      advance(TokenKind::Static);
      BlockStatement* block;
      {
        Unsplit static_block(*this);
        // Yield and Return are switched off inside, because the block does not belong to a
        // function around the class.
        ContextScope scope(*this, ctx::Await, ctx::Yield | ctx::Await | ctx::Return);
        block = parse_block_statement();
      }
      auto* sb = make<ClassStaticBlock>(span_from(el_start));
      // Only the statement list is taken over; the block node itself does not enter the tree.
      sb->body = block->body;
      elements.push_back({misc_tag::ClassStaticBlock, sb});
      continue;
    }
    check_modifiers(m, modifier_bit(MK::Export), diagnostic_modifier_on_class_element, std::nullopt);
    if ((at(TokenKind::Get) || at(TokenKind::Set))) {
      MethodKind mk = at(TokenKind::Get) ? MethodKind::Get : MethodKind::Set;
      // If the next token cannot be an accessor's name, the word is itself the member's name and
      // falls through to the general path below.
      if (try_consume_accessor_word()) {
        elements.push_back(parse_class_accessor_method(el_start, mk, m, el_decorators));
        continue;
      }
    }
    // `static constructor() {}` is an ordinary method, so a static member skips this branch.
    if ((at(TokenKind::Constructor) || at(TokenKind::Str)) && !m.has(MK::Static)) {
      PropertyName key;
      if (at(TokenKind::Str)) {
        // A quoted name is considered here only when `(` follows. `"constructor" = 1` goes on to
        // parse_class_element, which reports it as a field.
        if (peek().kind == TokenKind::LParen) {
          ParserSnapshot snap = snapshot();
          StringLiteral lit = parse_string_literal_token();
          // The decoded value is compared, so the token has to be read first. Any other string is
          // restored and parsed again as a normal key.
          if (lit.value == "constructor") {
            drop(std::move(snap));
            auto* node = make<StringLiteral>(lit.span);
            *node = lit;
            key = {expr_tag::StringLiteral, node};
          } else {
            restore(std::move(snap));
          }
        }
      } else {
        auto* name = make<IdentifierName>(cur_span());
        name->name = token_value();
        advance_name();
        key = {expr_tag::PropertyIdentifier, name};
      }
      if (key) {
        if (m.has(MK::Declare)) record_error(diagnostic_declare_constructor(m.span(MK::Declare)));
        // An `async` modifier is passed on even though a constructor may not have it, so that
        // check_method_definition can find it on the function and report it.
        Function* fn = parse_function(this->start(), FunctionForm::Expression, m.has(MK::Async), false, std::nullopt,
                                      FormalParameterKind::UniqueFormalParameters);
        auto* md = make<MethodDefinition>(span_from(el_start));
        md->kind = MethodKind::Constructor;
        md->decorators = el_decorators;
        md->key = key;
        md->value = fn;
        md->modifiers = member_modifiers(m);
        check_method_definition(md);
        elements.push_back({misc_tag::MethodDefinition, md});
        continue;
      }
    }
    // `[` starts both computed keys and index signatures, and only a look ahead tells them apart.
    if (at(TokenKind::LBrack) && is_index_signature()) {
      refuse_decorators();
      check_modifiers(m, static_cast<uint16_t>(kAllModifiers & ~bits({MK::Static, MK::Readonly})),
                      diagnostic_index_signature_modifier, bits({MK::Static, MK::Readonly}));
      parse_index_signature();
      break;
    }
    n = kind_number(this->kind());
    if (at(TokenKind::LBrack) || at(TokenKind::Star) || at(TokenKind::PrivateIdentifier) || (n >= 4 && n <= 91) ||
        (n >= 149 && n <= 160)) {
      // The member's own `declare` decides the Ambient bit, which is cleared otherwise. The bit
      // relaxes the rule against a static `prototype` and forbids bodies and most initialisers.
      if (m.has(MK::Declare)) {
        ContextScope scope(*this, ctx::Ambient, 0);
        elements.push_back(parse_class_element(el_start, m, el_decorators));
      } else {
        ContextScope scope(*this, 0, ctx::Ambient);
        elements.push_back(parse_class_element(el_start, m, el_decorators));
      }
      continue;
    }
    unexpected_token_error();
    elements.push_back(empty_element(*this));
  }
  expect_closing(TokenKind::RCurly, open);
  auto* body = make<ClassBody>(span_from(body_start));
  body->body = freeze(elements);
  c->body = body;
  // The class's own modifiers are checked after its body, so these errors are recorded after those
  // of its members. Only `declare` and `abstract` are accepted.
  check_modifiers(modifiers, static_cast<uint16_t>(kAllModifiers & ~bits({MK::Declare, MK::Abstract})),
                  diagnostic_modifier_not_here, bits({MK::Declare, MK::Abstract}));
  c->is_abstract = modifiers.has(MK::Abstract);
  c->declare = modifiers.has(MK::Declare);
  c->span = span_from(start);
  return c;
}

// Returns the key and whether it is computed. Modifiers that fit no class member, namely const, in
// and out, are reported here because methods, fields and accessors all pass through.
std::pair<PropertyName, bool> Parser::parse_class_element_name(const Modifiers& m) {
  if (m.has(MK::Const)) record_error(diagnostic_const_class_member("const", m.span(MK::Const)));
  check_modifiers(m, bits({MK::In, MK::Out}), diagnostic_modifier_type_parameter_only, std::nullopt);
  if (!at(TokenKind::PrivateIdentifier)) return parse_property_name();
  auto* p = make<PrivateIdentifier>(cur_span());
  p->name = token_value();
  // The stored name has no `#`, so this catches `#constructor`.
  if (p->name == "constructor") record_error(diagnostic_private_constructor_name(cur_span()));
  advance_name();
  return {{expr_tag::PropertyPrivate, p}, false};
}

namespace {
// The name an abstract-member diagnostic prints for a key.
std::string_view key_display_name(Parser& p, PropertyName key, bool computed) {
  // A plain key prints its name, and `[foo]` prints foo. Any other key is quoted from the source,
  // and a missing key gives the empty range at 0.
  if (auto name = plain_key_name(key, computed)) return *name;
  if (computed && key.tag == expr_tag::IdentifierReference) return key.as<IdentifierReference>()->name;
  Span s = key ? key.node->span : Span{0, 0};
  return p.source_slice(s.start, s.end);
}
}  // namespace

// Reads the key first and decides afterwards: `*`, `(` or `<` means a method, the accessor
// modifier an auto-accessor, and anything else a field.
ClassElement Parser::parse_class_element(uint32_t start, const Modifiers& m, List<Decorator> decorators) {
  bool generator = eat(TokenKind::Star);
  // What a computed key holds is told at most after the parse, and what a
  // field's initialiser holds.
  Unsplit computed_key(*this, at(TokenKind::LBrack));
  auto [key, computed] = parse_class_element_name(m);
  // Ends with the key, so that a method's parameters and body are not covered by it.
  computed_key.release();
  std::optional<Span> question;
  if (at(TokenKind::Question)) {
    question = cur_span();
    advance();
  }
  MemberModifiers mods = member_modifiers(m);
  mods.optional = question.has_value();
  bool is_static = m.has(MK::Static);
  Span key_span = key ? key.node->span : Span{0, 0};
  if (generator || at(TokenKind::LParen) || at(TokenKind::LAngle)) {
    constexpr uint16_t kMethodHelp = bits({MK::Private, MK::Protected, MK::Public, MK::Static, MK::Abstract,
                                           MK::Override, MK::Async});
    check_modifiers(m, modifier_bit(MK::Declare), diagnostic_modifier_on_class_element, kMethodHelp);
    check_modifiers(m, modifier_bit(MK::Readonly), diagnostic_modifier_property_only, kMethodHelp);
    // The function starts at its parameter list, after the name, while the method node made below
    // starts at the member's first token.
    Function* fn = parse_function(this->start(), FunctionForm::Expression, m.has(MK::Async), generator, std::nullopt,
                                  FormalParameterKind::UniqueFormalParameters);
    method_closed(fn);
    auto* md = make<MethodDefinition>(span_from(start));
    md->kind = MethodKind::Method;
    md->computed = computed;
    md->is_static = is_static;
    md->decorators = decorators;
    md->key = key;
    md->value = fn;
    md->modifiers = mods;
    check_method_definition(md);
    // The body is kept in the tree; an abstract method with one is only reported.
    if (mods.is_abstract && fn->body) {
      record_error(diagnostic_abstract_method_implementation(key_display_name(*this, key, computed), key_span));
    }
    return {misc_tag::MethodDefinition, md};
  }
  if (at(TokenKind::Bang)) {
    advance();
    mods.definite = true;
    // The end is one past the `?`, which takes in a `!` right behind it: for `x?!` with `?` at 5,
    // the span is 5 to 7.
    if (question) record_error(diagnostic_optional_and_definite({question->start, question->end + 1}));
  }
  auto key_name = plain_key_name(key, computed);
  if (m.has(MK::Accessor)) {
    if (question) record_error(diagnostic_optional_accessor_property(*question));
    if (key_name && *key_name == "constructor") record_error(diagnostic_constructor_field_may_not(key_span));
    Expression value;
    if (eat(TokenKind::Eq)) {
      Unsplit initialiser(*this);
      value = parse_assignment_expression_or_arrow(true);
    }
    if (at(TokenKind::Semicolon)) {
      // The semicolon may be left out before `}`, at the end of input or at a line break.
      // Otherwise the parse stops, and the error is a point just after the last token.
      advance();
    } else if (!at(TokenKind::Eof) && !at(TokenKind::RCurly) && !cur_.is_on_new_line) {
      set_fatal_error(diagnostic_expected_semicolon({prev_end, prev_end}));
    }
    check_modifiers(m,
                    bits({MK::Declare, MK::Readonly, MK::Async, MK::Const, MK::In, MK::Out, MK::Default, MK::Export}),
                    diagnostic_accessor_modifier,
                    bits({MK::Private, MK::Protected, MK::Public, MK::Static, MK::Abstract, MK::Override}));
    auto* a = make<AutoAccessorDefinition>(span_from(start));
    a->computed = computed;
    a->is_static = is_static;
    a->decorators = decorators;
    a->key = key;
    a->value = value;
    a->modifiers = mods;
    return {misc_tag::AutoAccessorDefinition, a};
  }
  Expression value;
  if (at(TokenKind::Eq)) {
    advance();
    Unsplit initialiser(*this);
    // `in` is allowed as an operator even if the class stands where it is not, such as a for head.
    // Yield and await of an enclosing function do not reach into an initialiser.
    ContextScope scope(*this, ctx::In, ctx::Yield | ctx::Await);
    value = parse_assignment_expression_or_arrow(true);
  }
  if (at(TokenKind::Semicolon)) {
    advance();
  } else if (!at(TokenKind::Eof) && !at(TokenKind::RCurly) && !cur_.is_on_new_line) {
    set_fatal_error(diagnostic_expected_token_found(";", token_kind_text(kind()), cur_span()));
    return empty_element(*this);
  }
  if (key_name) {
    if (*key_name == "constructor") {
      record_error(diagnostic_constructor_field_cant(key_span));
    } else if (is_static && *key_name == "prototype" && !has(ctx::Ambient)) {
      record_error(diagnostic_static_prototype(key_span));
    }
  }
  if (mods.is_abstract && value) {
    record_error(diagnostic_abstract_property_initializer(key_display_name(*this, key, computed), key_span));
  }
  // A readonly member is exempt: `declare readonly x = 1` is accepted, `declare x = 1` is
  // reported.
  if (has(ctx::Ambient) && value && !mods.readonly) record_error(diagnostic_ambient_initializer(value.node->span));
  auto* f = make<FieldDefinition>(span_from(start));
  f->computed = computed;
  f->is_static = is_static;
  f->decorators = decorators;
  f->key = key;
  f->value = value;
  f->modifiers = mods;
  return {misc_tag::FieldDefinition, f};
}

// Called after `get` or `set` has been consumed, so the current token is the key. The node is
// complete before the shared method checks run on it.
ClassElement Parser::parse_class_accessor_method(uint32_t start, MethodKind kind, const Modifiers& m,
                                                 List<Decorator> decorators) {
  Unsplit computed_accessor(*this, at(TokenKind::LBrack));
  auto [key, computed] = parse_class_element_name(m);
  computed_accessor.release();
  Function* fn = parse_function(this->start(), FunctionForm::Expression, m.has(MK::Async), false, std::nullopt,
                                FormalParameterKind::UniqueFormalParameters);
  auto* md = make<MethodDefinition>(span_from(start));
  md->kind = kind;
  md->computed = computed;
  md->is_static = m.has(MK::Static);
  md->decorators = decorators;
  md->key = key;
  md->value = fn;
  md->modifiers = member_modifiers(m);
  check_method_definition(md);
  check_accessor_parameters(fn, kind == MethodKind::Set);
  method_closed(fn);
  if (md->modifiers.is_abstract && fn->body) {
    record_error(diagnostic_abstract_accessor_implementation(key_display_name(*this, key, computed),
                                                   key ? key.node->span : Span{0, 0}));
  }
  // These two are read like any other modifier but have no meaning on an accessor, so they are
  // refused once the member is known to be one.
  check_modifiers(m, bits({MK::Declare, MK::Async}), diagnostic_modifier_not_here, std::nullopt);
  return {misc_tag::MethodDefinition, md};
}

void Parser::check_accessor_parameters(const Function* fn, bool setter) {
  if (!fn->params) return;
  const FormalParameters* params = fn->params;
  if (!setter) {
    // A getter may have no parameter at all, and a rest parameter is not counted in items, hence
    // the second test.
    if (params->items.size || params->rest) record_error(diagnostic_getter_parameters(params->span));
  } else if (params->rest) {
    record_error(diagnostic_setter_rest_parameter(params->rest->span));
  } else if (params->items.size != 1) {
    // The flag tells too many from too few: `set x() {}` passes false and `set x(a, b) {}` passes
    // true.
    record_error(diagnostic_setter_parameter_count(params->span, params->items.size > 1));
  }
}

// Shared by constructors, methods and accessors. It reads the finished node and the Ambient bit,
// so it must run while the member's context is still in force.
void Parser::check_method_definition(const MethodDefinition* method) {
  if (auto name = plain_key_name(method->key, method->computed)) {
    Span key_span = method->key.node->span;
    if (method->is_static && *name == "prototype" && !has(ctx::Ambient)) {
      record_error(diagnostic_static_prototype(key_span));
    }
    if (!method->is_static && *name == "constructor") {
      // These tests are independent, so `async *constructor() {}` gets both the async and the
      // generator error.
      if (method->kind == MethodKind::Get || method->kind == MethodKind::Set) {
        record_error(diagnostic_accessor_constructor(key_span));
      }
      if (method->value && method->value->is_async) record_error(diagnostic_async_constructor(key_span));
      if (method->value && method->value->generator) record_error(diagnostic_generator_constructor(key_span));
    }
  }
  if (has(ctx::Ambient) && method->value && method->value->body) {
    uint32_t at_body = method->value->body->span.start;
    // The span is empty and marks the point where the body begins.
    record_error(diagnostic_ambient_implementation({at_body, at_body}));
  }
}

// Pure look-ahead: the snapshot is restored whatever the result, so the caller is still at `[`.
bool Parser::is_index_signature() {
  ParserSnapshot snap = snapshot();
  advance();
  auto name_test = [&] {
    if (at(TokenKind::Colon) || at(TokenKind::Comma)) return true;
    // A `?` counts only when `:`, `,` or `]` follows at once. `[a ? b : c]` is therefore a
    // computed key with a conditional inside.
    if (at(TokenKind::Question)) {
      advance();
      return at(TokenKind::Colon) || at(TokenKind::Comma) || at(TokenKind::RBrack);
    }
    return false;
  };
  bool result = false;
  uint8_t n = kind_number(kind());
  if (modifier_kind_from_token(kind()) != MK::None) {
    advance_name();
    uint8_t next = kind_number(kind());
    // The keyword may modify the parameter, as in `[readonly x`, which settles it, or be the
    // parameter's own name, as in `[declare: string]`, which is left to name_test.
    result = at(TokenKind::Ident) || (next >= 39 && next <= 87) ? true : name_test();
  } else if (at(TokenKind::Ident) || (n >= 39 && n <= 87)) {
    // `[[` and `[...` start computed keys (an array literal, a spread is
    // refused later): only a name can begin a signature parameter.
    advance_name();
    result = name_test();
  }
  restore(std::move(snap));
  return result;
}

void Parser::parse_index_signature() {
  expect(TokenKind::LBrack);
  if (at(TokenKind::Ident) || is_keyword(kind())) {
    advance_name();
  } else {
    unexpected_token_error();
    return;
  }
  // An optional parameter is reported, and reading goes on behind the `?`.
  if (at(TokenKind::Question)) {
    record_error(diagnostic_index_signature_optional(cur_span()));
    advance();
  }
  // The parameter's type annotation is type syntax, which is not read.
  unexpected_token_error();
}

}  // namespace kelvo::azu
