// The parser entry: drives one parse and assembles its result.
#include "kelvo-safe/azu/azu_parser/parser.h"

#include <algorithm>

namespace kelvo::azu {

namespace {
// Token and span offsets are 32-bit, so a source of this length or more is refused.
constexpr uint64_t kMaxSourceLength = uint64_t{1} << 32;
}

ParseResult run_parser(const ParserArguments& args) {
  const bool too_long = args.length >= kMaxSourceLength;
  // An oversized source is replaced by a single NUL for the lexer, so the ordinary path still runs
  // and builds a program. Whatever errors that text causes are cleared further down.
  static const char kSubstitute[1] = {'\0'};
  std::string_view lexer_text = too_long ? std::string_view(kSubstitute, 1)
                                         : std::string_view(args.source, static_cast<size_t>(args.length));
  Parser p(args, lexer_text);
  // The address of this local marks where the parse's stack use begins. DepthGuard subtracts the
  // address of its own local from it, so it must be set before any production runs.
  char stack_probe = 0;
  p.stack_base = reinterpret_cast<uintptr_t>(&stack_probe);
  if (args.stack_budget) p.stack_budget = args.stack_budget;
  const SourceType& o = args.options;
  p.context = ctx::In;
  if (o.dialect == 2) p.context |= ctx::Ambient;
  if (o.goal == 1) p.context |= ctx::Await;
  if (o.goal == 3 || o.return_outside_functions) p.context |= ctx::Return;

  auto* program = p.alloc->nodes.make<AstProgram>();
  program->source_text = p.source;
  program->source_type[0] = o.dialect;
  program->source_type[1] = o.goal;
  program->source_type[2] = o.markup;
  program->source_type[3] = o.extension_hint;

  // First token: a hashbang line at offset 0, or the normal dispatch.
  if (lexer_text.size() >= 2 && lexer_text[0] == '#' && lexer_text[1] == '!') {
    p.cur_ = p.lexer.hashbang_token();
  } else {
    p.cur_ = p.lexer.first_token();
  }
  if (p.at(TokenKind::HashbangComment)) {
    HashbangComment h;
    h.span = p.cur_span();
    // The token starts at offset 0, so its end is also its length; taking off 2 drops the #! from
    // the value.
    h.value = lexer_text.substr(2, p.cur_.end - 2);
    program->hashbang = h;
    p.advance();
  }

  p.context |= ctx::TopLevel;
  if (args.function_only) {
    // Jumps by editing the position in a lexer snapshot and restoring it, then reads a fresh
    // current token there. The lexer still sees the whole text, which keeps node offsets relative
    // to its beginning.
    LexerSnapshot at_function = p.lexer.snapshot();
    at_function.position = static_cast<size_t>(args.function_start);
    p.lexer.restore(at_function);
    p.cur_ = p.lexer.next_token();
    Expression function;
    if (args.method_only) {
      Function* f = p.parse_function(p.start(), FunctionForm::Expression, false, false, std::nullopt,
                                     FormalParameterKind::UniqueFormalParameters);
      function = {expr_tag::FunctionExpression, f};
    } else {
      bool function_keyword = p.at(TokenKind::Function);
      // Both async functions and async arrows start with this word, so the token after it decides.
      // The snapshot is restored before parsing, so the chosen routine sees async itself.
      if (p.at(TokenKind::Async)) {
        ParserSnapshot look = p.snapshot();
        p.advance_name();
        function_keyword = p.at(TokenKind::Function);
        p.restore(std::move(look));
      }
      function = function_keyword ? p.parse_function_expression() : p.parse_assignment_expression_or_arrow(false);
    }
    auto* statement = p.make<ExpressionStatement>(function.node != nullptr ? function.node->span : Span{});
    statement->expression = function;
    program->body.data = p.alloc->nodes.make_array<Statement>(1);
    program->body.size = 1;
    program->body.data[0].tag = stmt_tag::ExpressionStatement;
    program->body.data[0].node = statement;
  } else {
    p.parse_program(*program);
  }
  program->span = {0, static_cast<uint32_t>(args.length)};
  program->comments = p.freeze(p.lexer.trivia.comments);

  ParseResult result;
  // An interrupted parse returns at once with an empty program and a single diagnostic; the module
  // record is not finished and other errors are not reported.
  if (p.lexer.interrupted()) {
    auto* empty = p.alloc->nodes.make<AstProgram>();
    empty->source_text = program->source_text;
    std::copy(std::begin(program->source_type), std::end(program->source_type), empty->source_type);
    result.program = empty;
    result.errors.push_back(diagnostic_parsing_interrupted());
    result.fatal = true;
    result.interrupted = true;
    return result;
  }

  // Errors recorded after the fatal one are consequences of unwinding and are cut off. The fatal
  // error itself is left out when the parser stopped at the end of input and the lexer already has
  // an error. The partial tree is replaced by an empty program.
  if (p.fatal_) {
    if (p.errors.size() > p.fatal_error_count_) p.errors.resize(p.fatal_error_count_);
    if (!(p.at(TokenKind::Eof) && !p.lexer.errors.empty())) p.errors.push_back(std::move(p.fatal_));
    p.fatal_.reset();
    auto* empty = p.alloc->nodes.make<AstProgram>();
    empty->source_text = program->source_text;
    std::copy(std::begin(program->source_type), std::end(program->source_type), empty->source_type);
    program = empty;
    result.fatal = true;
  }

  // Object-literal initialisers that never became part of a pattern, by offset.
  std::vector<std::pair<uint32_t, Span>> leftovers;
  // In ({a = 1}) the initialiser is valid only if the object turns out to be a pattern. Sorting by
  // offset gives the diagnostics source order, which the unordered map does not.
  for (auto& [offset, init] : p.shorthand_initializers) leftovers.push_back({offset, init.span});
  std::sort(leftovers.begin(), leftovers.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [offset, span] : leftovers) p.errors.push_back(diagnostic_object_literal_assignment(span));

  // Runs after the leftovers are added, so that the length diagnostic replaces those as well as
  // the errors caused by the substitute text.
  if (too_long) {
    p.lexer.errors.clear();
    p.errors.clear();
    p.errors.push_back(diagnostic_source_too_long());
    result.fatal = true;
  }

  // A first comment marked @flow explains every error.
  const auto& comments = p.lexer.trivia.comments;
  if ((!p.lexer.errors.empty() || !p.errors.empty()) && o.dialect == 0 && !comments.empty()) {
    Span first = comments.front().span;
    if (p.source.substr(first.start, first.end - first.start).find("@flow") != std::string_view::npos) {
      result.errors.push_back(diagnostic_flow_not_supported(first));
      result.flow_detected = true;
    }
  }
  // Must come before the module is moved into the result, since it splits the export entries held
  // there.
  DiagList module_errors = p.finish_module_record();
  p.module.source_type = o;
  // With @flow found, its diagnostic stands alone. Otherwise errors are grouped as lexer, parser,
  // then module, and not merged by offset.
  if (!result.flow_detected) {
    for (auto& d : p.lexer.errors) result.errors.push_back(std::move(d));
    for (auto& d : p.errors) result.errors.push_back(std::move(d));
    for (auto& d : module_errors) result.errors.push_back(std::move(d));
  }
  result.module_record = std::move(p.module);
  result.irregular_whitespace = std::move(p.lexer.trivia.irregular_whitespaces);
  result.program = program;
  return result;
}

}  // namespace kelvo::azu
