// The script parser: entry, options, result, parser state and token cursor.
//
// `run_parser` is the one way in. The `Parser` holds the lexer, the current
// token, the grammar context and the diagnostics; every grammar routine is a
// member, so the statement, declaration and module productions can be added
// beside the expression ones without touching the cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kelvo-safe/azu/azu_allocator/node_arena.h"
#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_parser/diagnostic.h"
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"
#include "kelvo-safe/azu/azu_parser/token.h"

namespace kelvo::azu {

// The eight option bytes, in this order.
struct SourceType {
  uint8_t check_regexp_patterns = 0;
  uint8_t return_outside_functions = 0;
  uint8_t keep_parentheses = 1;
  uint8_t percent_intrinsics = 0;
  uint8_t dialect = 0;  // 0 JavaScript
  uint8_t goal = 0;     // 0 script, 1 module
  uint8_t markup = 0;
  uint8_t extension_hint = 8;

  static SourceType script() { return {}; }
  static SourceType module() {
    SourceType t;
    t.goal = 1;
    return t;
  }
};

struct ParserArguments {
  void* interrupt_ctx = nullptr;
  const InterruptOps* interrupt_ops = nullptr;
  const char* source = nullptr;
  uint64_t length = 0;
  AllocationContext* alloc = nullptr;
  SourceType options;
  // Stack the parse may use (see kDefaultStackBudget); 0 keeps the default.
  size_t stack_budget = 0;
  // A function declaration as the body of an `if` or `else` (sloppy code
  // only) is parsed as a block holding it, the form the engine runs.
  bool block_if_functions = false;
  // A function body the caller knows already: called with the offset of a
  // body's `{`, a body it answers is taken as that function's (its span the
  // body's own) and the text up to its closing `}` is not read.
  FunctionBody* (*known_body)(void* ctx, uint32_t open) = nullptr;
  void* known_body_ctx = nullptr;
  // Parse only the function expression that starts at `function_start` (a
  // declaration there is read as a named expression): the program holds it as
  // its one expression statement, and its nodes keep the offsets of the whole
  // text.
  bool function_only = false;
  uint64_t function_start = 0;
  // With `function_only`: what starts there is a method's, getter's or
  // setter's function, from its parameter list's `(`.
  bool method_only = false;
  // Told of each function declaration or expression (not a method, getter
  // or setter) as it closes outside classes, decorators, parameter lists,
  // computed keys and the parse's look-aheads, with whether the code around
  // it is strict; it may replace the function's body.
  void (*closed_function)(void* ctx, Function* f, bool strict_context) = nullptr;
  void* closed_function_ctx = nullptr;
  // Told likewise, with `closed_function_ctx`, of each arrow function as it
  // closes (one with an expression body only where `in` is an operator, so
  // that its body reads the same however the text around it is parsed, and
  // none followed by `)(`, which is most often called where it stands); it
  // may replace the arrow's body. With `function_only`, an arrow starting
  // at `function_start` is parsed as that expression. `known_body` is also
  // asked of an arrow's expression body, by the offset of its first token:
  // a body it answers is taken and the text up to its span's end unread.
  void (*closed_arrow)(void* ctx, ArrowFunction* a, bool strict_context) = nullptr;
  // Told, as `closed_function` is and with its context, of each method,
  // getter and setter of an object literal or class (not a constructor) as
  // it closes; class code is strict.
  void (*closed_method)(void* ctx, Function* f, bool strict_context) = nullptr;
};

// A name in the module record: its span and text.
struct RecordName {
  Span span;
  std::string_view text;
};

struct ImportEntry {
  Span statement;
  RecordName module_request;
  uint8_t import_name_kind = 0;  // 0 name, 1 namespace object, 2 default
  RecordName import_name;
  RecordName local_name;
  bool type_only = false;
};

struct RequestedModule {
  Span statement;
  Span specifier;
  bool type_only = false;
  bool is_import = false;
};

struct ExportEntry {
  Span span;
  Span statement;
  std::optional<RecordName> module_request;
  uint8_t import_name_kind = 3;  // 0 name, 1 all, 2 all but default, 3 none
  RecordName import_name;
  uint8_t export_name_kind = 2;  // 0 name, 1 default, 2 none
  RecordName export_name;
  uint8_t local_name_kind = 2;  // 0 name, 1 default, 2 none
  RecordName local_name;
  bool type_only = false;
};

// What the module-item parsers collect about the module graph. The
// expression parser records `import.meta` uses and dynamic imports here.
struct ModuleRecord {
  std::vector<ImportEntry> import_entries;
  std::vector<ExportEntry> local_export_entries;     // filled when the record is finished
  std::vector<ExportEntry> indirect_export_entries;  // filled when the record is finished
  std::vector<ExportEntry> star_export_entries;      // filled when the record is finished
  std::vector<std::pair<Span, Span>> dynamic_imports;  // (call, source expression)
  std::vector<Span> import_meta;
  // Source text to its requests in the order met; the keys are the order
  // the texts were first requested.
  std::vector<std::pair<std::string_view, std::vector<RequestedModule>>> requested_modules;
  std::unordered_map<std::string_view, Span> exported_bindings;  // name to its latest export
  bool has_module_syntax = false;
  std::vector<ExportEntry> export_entries;  // in registration order
  std::vector<std::pair<Span, std::string_view>> duplicated_exports;
  SourceType source_type;
};

struct ParseResult {
  ModuleRecord module_record;
  DiagList errors;
  AstProgram* program = nullptr;
  std::vector<Span> irregular_whitespace;
  bool fatal = false;
  bool interrupted = false;
  bool flow_detected = false;
};

ParseResult run_parser(const ParserArguments& args);

namespace ctx {
enum : uint8_t {
  In = 1,
  Yield = 2,
  Await = 4,
  Return = 8,
  InDecorator = 16,
  DisallowConditionalTypes = 32,
  Ambient = 64,
  TopLevel = 128,
};
}

// Where a statement stands.
enum class StatementContext : uint8_t { StatementList, If, Label, Do, While, With, For };

struct ParserSnapshot {
  LexerSnapshot lexer;
  Token current;
  uint32_t prev_end = 0;
  size_t error_count = 0;
  DiagPtr fatal;
  size_t fatal_error_count = 0;
};

// Stack the recursive productions may use before the parse stops with the
// nesting diagnostic. Inputs that pass the nesting pre-check stay far below;
// chains the pre-check does not count (`class extends class ...`, `- - - x`,
// `a ** a ** ...`) would otherwise overflow the script thread's stack.
inline constexpr size_t kDefaultStackBudget = 6656u * 1024;  // 6.5 MiB of an 8 MiB thread

struct ArrowHead {
  uint32_t start = 0;
  bool is_async = false;
  FormalParameters* params = nullptr;
};

// The modifier keywords, numbered as their bits in a modifier set.
enum class ModifierKind : uint8_t {
  Declare, Private, Protected, Public, Static, Readonly, Abstract, Override, Async, Const, In, Out, Default,
  Accessor, Export, None
};
std::string_view modifier_kind_text(ModifierKind k);
ModifierKind modifier_kind_from_token(TokenKind k);

// The modifiers read in front of a construct: a set and the start of each.
struct Modifiers {
  uint16_t flags = 0;
  uint32_t starts[15] = {};
  bool has(ModifierKind k) const { return (flags >> static_cast<unsigned>(k)) & 1u; }
  bool empty() const { return flags == 0; }
  Span span(ModifierKind k) const {
    uint32_t s = starts[static_cast<unsigned>(k)];
    return {s, static_cast<uint32_t>(s + modifier_kind_text(k).size())};
  }
};
constexpr uint16_t modifier_bit(ModifierKind k) { return static_cast<uint16_t>(1u << static_cast<unsigned>(k)); }

// What the type reader learnt about a type it dropped.
enum class TypeShape : uint8_t { Other, Array, Tuple, PostfixNullable };

// What a function is parsed as (its name and body rules).
enum class ParseFunctionKind : uint8_t {
  ClassConstructor, ClassMethod, ObjectMethod, Declaration, Expression, DefaultExport, Declared
};

enum class ArrowHeadVerdict : uint8_t { Yes, No, Maybe };

struct ShorthandInitializer {
  Span span;
  Expression init;
};

class Parser {
 public:
  Parser(const ParserArguments& args, std::string_view lexer_text);

  // ---- token cursor ----
  const Token& cur() const { return cur_; }
  TokenKind kind() const { return cur_.kind; }
  bool at(TokenKind k) const { return cur_.kind == k; }
  uint32_t start() const { return cur_.start; }
  Span cur_span() const { return {cur_.start, cur_.end}; }
  Span span_from(uint32_t start) const { return {start, prev_end}; }
  void advance(TokenKind k);
  void advance() { advance(cur_.kind); }
  // Consumes a token that acts as a name (no escaped-keyword check).
  void advance_name() { advance(TokenKind::Ident); }
  bool eat(TokenKind k);
  void expect(TokenKind k);
  void expect_closing(TokenKind k, Span opening);
  void auto_semicolon();
  bool can_end_statement() const;
  Token peek() { return lexer.lookahead(); }
  ParserSnapshot snapshot();
  void restore(ParserSnapshot&& s);
  void drop(ParserSnapshot&& s);
  StringLiteral parse_string_literal_token();
  std::string_view source_slice(uint32_t start, uint32_t end) const { return source.substr(start, end - start); }
  std::string_view token_text() const { return source_slice(cur_.start, cur_.end); }
  std::string_view token_value() const { return lexer.string_value(cur_); }

  // ---- diagnostics ----
  void record_error(DiagPtr d) { errors.push_back(std::move(d)); }
  void set_fatal_error(DiagPtr d);
  void unexpected_token_error();
  void expect_failed(TokenKind k);
  bool has_fatal() const { return fatal_ != nullptr; }
  // Records the fatal error and returns the expression placeholder.
  Expression fatal_expression(DiagPtr d);

  // ---- nodes ----
  template <class T>
  T* make(Span span) {
    T* n = alloc->nodes.make<T>();
    n->span = span;
    return n;
  }
  template <class T>
  List<T> freeze(const std::vector<T>& items) {
    List<T> l;
    if (items.empty()) return l;
    l.data = alloc->nodes.make_array<T>(items.size());
    for (size_t i = 0; i < items.size(); ++i) l.data[i] = items[i];
    l.size = static_cast<uint32_t>(items.size());
    return l;
  }
  Expression null_placeholder();
  IdentifierReference* identifier_reference_at(Span span, std::string_view name);

  // ---- context ----
  bool has(uint8_t flag) const { return (context & flag) != 0; }
  // Saves the context byte and restores it on scope exit.
  class ContextScope {
   public:
    ContextScope(Parser& p, uint8_t add, uint8_t remove) : p_(p), saved_(p.context) {
      p.context = static_cast<uint8_t>((p.context | add) & ~remove);
    }
    ~ContextScope() { p_.context = saved_; }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

   private:
    Parser& p_;
    uint8_t saved_;
  };
  // Placed in the recursive entry points (statement, assignment expression,
  // operators, binding patterns, classes): past the stack budget the parse
  // stops with the nesting diagnostic and the productions unwind.
  class DepthGuard {
   public:
    explicit DepthGuard(Parser& p) {
      char probe = 0;
      uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
      too_deep_ = p.stack_base > here && p.stack_base - here > p.stack_budget;
      if (too_deep_) p.set_fatal_error(diagnostic_nesting_too_deep());
    }
    bool too_deep() const { return too_deep_; }

   private:
    bool too_deep_ = false;
  };

  // ---- program and statements ----
  void parse_program(AstProgram& program);
  std::pair<List<Directive>, List<Statement>> parse_statement_list_with_directives();
  Statement parse_statement_or_declaration(StatementContext sc);
  BlockStatement* parse_block_statement();
  Statement parse_expression_or_labelled_statement();
  List<Decorator> parse_decorators();
  Statement finish_expression_statement(uint32_t start, Expression e);
  void apply_statement_annotations(Statement s, std::optional<uint32_t> pure_comment, bool no_side_effects);

  // Statement forms reached from the dispatch (control flow, declarations,
  // classes and module items).
  Statement parse_if_statement();
  Statement parse_do_while_statement();
  Statement parse_while_statement();
  Statement parse_for_statement();
  Statement parse_with_statement();
  Statement parse_switch_statement();
  Statement parse_try_statement();
  Statement parse_return_statement();
  Statement parse_throw_statement();
  Statement parse_break_or_continue_statement();
  Statement parse_variable_statement(StatementContext sc);
  Statement parse_let_or_expression_statement(StatementContext sc);
  Statement parse_using_or_expression_statement(StatementContext sc);
  Statement parse_await_using_or_expression_statement(StatementContext sc);
  Statement parse_function_declaration(StatementContext sc, uint32_t start, bool is_async);
  Statement parse_class_declaration(StatementContext sc, uint32_t start, List<Decorator> decorators);
  Statement parse_import_declaration(uint32_t start);
  Statement parse_export_declaration(uint32_t start, List<Decorator> decorators);

  // Pieces of the statement forms.
  Expression parse_parenthesized_condition();
  LabelIdentifier parse_label_identifier();
  CatchClause* parse_catch_clause();
  Statement parse_for_with_declaration(uint32_t start, uint32_t decl_start, VariableDeclarationKind kind, bool is_await,
                                       Span open);
  Statement parse_for_with_using(uint32_t start, bool is_await, Span open);
  Statement parse_for_loop_rest(uint32_t start, ForInit init, bool is_await, Span open);
  Statement parse_for_in_rest(uint32_t start, ForInOfLeft left, bool is_await, Span open);
  Statement parse_for_of_rest(uint32_t start, ForInOfLeft left, bool is_await, Span open);
  bool at_for_await_using();
  bool at_for_using();
  bool at_using_declaration();
  bool at_await_using_declaration();
  VariableDeclaration* parse_variable_declaration(uint32_t start, VariableDeclarationKind kind, bool statement_parent);
  VariableDeclarator parse_variable_declarator(bool check_initializer, VariableDeclarationKind kind);
  Statement parse_lexical_declaration(uint32_t start, VariableDeclarationKind kind, StatementContext sc);
  VariableDeclaration* parse_using_declaration(bool for_head);
  Statement parse_using_statement(StatementContext sc);
  void check_declarator_initializer(const VariableDeclarator& d);
  // Modifiers and classes.
  bool try_consume_modifier();
  bool try_consume_accessor_word();
  Modifiers parse_modifiers(bool permit_const, bool stop_at_static_block);
  void check_modifier_order(uint16_t seen, uint32_t start, ModifierKind k);
  // Records make_diag(kind, span) for every modifier in `reported`, in source
  // order; with help, the allowed set's help text is added.
  void check_modifiers(const Modifiers& m, uint16_t reported, DiagPtr (*make_diag)(std::string_view, Span),
                       std::optional<uint16_t> help_allowed);
  Class* parse_class(uint32_t start, ClassKind kind, const Modifiers& modifiers, List<Decorator> decorators);
  ClassElement parse_class_element(uint32_t start, const Modifiers& m, List<Decorator> decorators);
  ClassElement parse_class_accessor_method(uint32_t start, MethodKind kind, const Modifiers& m,
                                           List<Decorator> decorators);
  std::pair<PropertyName, bool> parse_class_element_name(const Modifiers& m);
  void check_method_definition(const MethodDefinition* method);
  void check_accessor_parameters(const Function* fn, bool setter);
  bool is_index_signature();
  void parse_index_signature();
  MemberModifiers member_modifiers(const Modifiers& m) const;
  // Markup (read and dropped, then refused).
  struct JsxName {
    std::string text;
    Span span;
  };
  void parse_jsx_element(uint32_t start, bool in_children);
  void parse_jsx_fragment(uint32_t start, bool in_children);
  JsxName parse_jsx_element_name();
  std::pair<std::string_view, Span> parse_jsx_identifier();
  void parse_jsx_children();
  void consume_jsx_closing(TokenKind closing, bool read_child);

  // Type syntax (read and dropped).
  TypeShape parse_type();
  TypeShape parse_intersection_type_or_higher();
  TypeShape parse_type_operator_or_higher();
  TypeShape parse_primary_type();
  void parse_type_name();
  void parse_type_arguments(bool same_line);
  void parse_type_or_type_predicate();
  void parse_tuple_type();
  void parse_mapped_type();
  void parse_type_literal();
  void parse_import_type();
  bool is_start_of_type(bool in_parameter);
  bool is_start_of_function_type();
  bool is_start_of_mapped_type();
  std::optional<BindingIdentifier> parse_function_name(ParseFunctionKind kind, bool is_async, bool generator);

  // ---- expressions ----
  Expression parse_expression();
  Expression parse_assignment_expression_or_arrow(bool allow_return_type = true);
  Expression parse_conditional_rest(uint32_t start, Expression test, bool allow_return_type);
  Expression parse_yield_or_arrow(bool allow_return_type, bool no_side_effects);
  Expression parse_simple_arrow_rest(uint32_t start, Expression param, bool allow_return_type, bool no_side_effects);
  Expression parse_assignment_rest(uint32_t start, Expression left, bool allow_return_type);
  void apply_expression_annotations(Expression result, std::optional<uint32_t> pure_comment, bool no_side_effects);
  Expression parse_yield_expression();
  bool yield_starts_expression();
  ArrowHeadVerdict arrow_head_verdict();
  std::optional<Expression> try_parenthesized_arrow(bool allow_return_type, bool pure);
  std::optional<Expression> try_async_simple_arrow(bool allow_return_type);
  ArrowHead parse_arrow_head();
  ArrowFunction* parse_arrow_body(const ArrowHead& head, bool allow_return_type);
  ArrowFunction* parse_simple_arrow_function(uint32_t start, IdentifierReference* param, bool is_async,
                                             bool allow_return_type);
  // `call_target`: a call may stand as the target (sloppy code throws when it
  // runs; the checker refuses it in strict code).
  AssignmentTarget cover_assignment_target(Expression e, bool call_target = false);
  SimpleAssignmentTarget cover_simple_assignment_target(Expression e, bool call_target = false);
  AssignmentElement cover_assignment_target_maybe_default(Expression e);
  void expect_conditional_colon(Span question);
  static bool mark_pure_call(Expression e);

  Expression parse_binary_expression(uint8_t min_precedence);
  Expression parse_private_in(uint32_t start, uint8_t min_precedence);
  Expression make_binary_node(TokenKind op, uint32_t start, Expression left, Expression right);
  Expression parse_unary_expression(uint32_t start);
  Expression parse_simple_unary_expression(uint32_t start);
  Expression parse_update_expression(uint32_t start);
  Expression parse_prefix_update(uint32_t start);
  Expression parse_postfix_update(uint32_t start, Expression operand);
  Expression parse_first_operand(uint32_t start);
  Expression parse_markup_refusal(uint32_t start);

  Expression parse_left_hand_side_expression();
  Expression parse_member_expression_rest(uint32_t start, Expression object, bool& in_chain, bool allow_optional);
  Expression parse_primary_expression();
  Expression parse_call_rest(uint32_t start, Expression callee, bool optional);
  Expression parse_decorated_class_expression(uint32_t start);
  Expression parse_import_expression(uint32_t start);
  Expression parse_super_expression();
  Expression parse_template_expression();
  Expression parenthesized_content(const std::vector<Expression>& items, bool no_side_effects);
  struct ArgumentList {
    List<Argument> arguments;
    std::optional<uint32_t> trailing_comma;
  };
  ArgumentList parse_arguments(Span open_paren);
  Expression parse_tagged_template(uint32_t start, Expression tag, bool in_chain);
  Expression wrap_optional_chain(Span span, Expression e);
  Expression parse_import_call(uint32_t start, uint8_t phase);
  Expression parse_new_expression();
  Expression parse_parenthesized_expression();
  IdentifierReference* parse_identifier_reference();
  static bool is_identifier_reference_kind(TokenKind k, bool yield, bool await);
  void check_identifier_reference_keyword(TokenKind k, Span span);
  bool at_function_expression();
  IdentifierName parse_meta_property_name();
  IdentifierName parse_identifier_name();

  Expression parse_literal();
  Expression parse_numeric_literal();
  Expression parse_bigint_literal();
  Expression parse_array_literal();
  ArrayElement parse_array_element();
  Expression parse_object_literal();
  ObjectMember parse_object_literal_member();
  TemplateLiteral parse_template_literal(bool tagged);
  TemplateElement parse_template_element(bool tagged);
  Expression parse_regexp_literal();
  Statement parse_if_body();

  // ---- functions, parameters and binding patterns ----
  // A function expression reads its body whatever follows the parameters
  // (`always_read_body`); the other forms stop with "Expected function body".
  Function* parse_function(uint32_t start, FunctionForm form, bool is_async, bool generator,
                           std::optional<BindingIdentifier> id, FormalParameterKind params_kind,
                           bool always_read_body = false);
  Expression parse_function_expression();
  Expression parse_class_expression(uint32_t start, List<Decorator> decorators);
  // `known`, when given, is set when the body was the known one.
  FunctionBody* parse_function_body(bool* known = nullptr);
  // The parameters of a function whose body was known, parsed since
  // `before`: their count before the first default is all the code around
  // the function reads of them.
  FormalParameters* leave_out_parameters(FormalParameters* params, const NodeArena::Mark& before);
  FormalParameters* parse_formal_parameters(FormalParameterKind kind);
  BindingPattern parse_binding_pattern();
  BindingPattern parse_binding_element();
  BindingRestElement* parse_binding_rest_element();
  BindingIdentifier parse_binding_identifier();
  std::pair<PropertyName, bool> parse_property_name();
  // One name of an import or export list: a string literal (tag 2) or any
  // identifier or word (tag 0, an IdentifierName).
  ModuleExportName parse_module_export_name();

  // ---- module items and the module record ----
  Statement parse_import_declaration_body(uint32_t start, bool register_entries, bool* refused_form);
  void parse_named_imports(std::vector<ImportBinding>& list);
  NameSpaceImport* parse_namespace_import();
  WithClause* parse_with_clause();
  Statement parse_import_equals(uint32_t start, BindingIdentifier id);
  Statement parse_export_default(uint32_t start, List<Decorator> decorators);
  Statement parse_export_named_list(uint32_t start);
  Statement parse_export_all(uint32_t start);
  Declaration parse_declaration(uint32_t start, List<Decorator> decorators);
  void record_requested_module(std::string_view text, RequestedModule entry);
  void record_exported_name(std::string_view name, Span span);
  void record_export_named(const ExportNamedDeclaration* d);
  void collect_bound_names(BindingPattern pattern, std::vector<const BindingIdentifier*>& out);
  // Splits the export entries and returns the duplicate-export diagnostics.
  DiagList finish_module_record();

  // ---- state ----
  std::string_view source;  // the real text (the lexer may read a substitute)
  Lexer lexer;
  Token cur_;
  uint32_t prev_end = 0;
  uint8_t context = 0;
  SourceType options;
  FunctionBody* (*known_body)(void* ctx, uint32_t open) = nullptr;
  void* known_body_ctx = nullptr;
  void (*closed_function)(void* ctx, Function* f, bool strict_context) = nullptr;
  void* closed_function_ctx = nullptr;
  void (*closed_arrow)(void* ctx, ArrowFunction* a, bool strict_context) = nullptr;
  void (*closed_method)(void* ctx, Function* f, bool strict_context) = nullptr;
  // Where `closed_function` is not told: the depth of the classes,
  // decorators, parameter lists and computed keys open, and the snapshots
  // not yet restored or dropped.
  uint32_t unsplit_depth = 0;
  uint32_t open_snapshots = 0;
  // Whether the code being parsed is strict by its directives or as class
  // code.
  bool strict_directives = false;
  void function_closed(Function* f);
  void arrow_closed(ArrowFunction* a);
  void method_closed(Function* f);
  // Holds `unsplit_depth` up for its scope.
  struct Unsplit {
    explicit Unsplit(Parser& p, bool on = true) : parser(p), held(on) { parser.unsplit_depth += held ? 1 : 0; }
    Unsplit(const Unsplit&) = delete;
    Unsplit& operator=(const Unsplit&) = delete;
    ~Unsplit() { release(); }
    void release() {
      if (held) --parser.unsplit_depth;
      held = false;
    }
    Parser& parser;
    bool held;
  };
  bool block_if_functions = false;
  DiagList errors;
  ModuleRecord module;
  AllocationContext* alloc = nullptr;
  uintptr_t stack_base = 0;
  size_t stack_budget = kDefaultStackBudget;
  std::unordered_set<uint32_t> failed_arrow_heads;
  std::unordered_map<uint32_t, ShorthandInitializer> shorthand_initializers;
  std::unordered_map<uint32_t, Span> trailing_commas;

 private:
  DiagPtr fatal_;
  size_t fatal_error_count_ = 0;
  friend ParseResult run_parser(const ParserArguments& args);
};

// Precedence of a binary operator token, 0 when it is none.
uint8_t binary_precedence(TokenKind k);

}  // namespace kelvo::azu
