/*
 * Estimates how deeply a source text nests in one forward pass over its bytes, then parses the
 * text and runs the semantic analysis, reporting failures as diagnostic lists. The scan keeps a
 * stack of open brackets and a running depth; it builds no tokens and leaves syntax errors to the
 * parser. A compile makes its CompileWatch first, passes the watch's hook to parse_source_text and
 * then gives the resulting tree to analyse_program. Both steps report an interruption as the
 * one-entry list that is_interrupted_result recognises.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_nesting.h"

#include <algorithm>
#include <vector>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/eval_early_errors.h"

namespace kelvo {

namespace {

// Only TemplateSubstitution changes what a closer does: its `}` goes back to template text.
enum class FrameKind : std::uint8_t { Outermost, TemplateSubstitution, Paren, Bracket, Brace };

// What one open bracket holds beyond its own level. Implicit levels end at a comma, a semicolon or
// a new statement after a block; else levels stay until the bracket closes, since each `else if`
// nests inside the one before it.
struct NestingFrame {
  std::uint64_t implicit = 0;
  std::uint64_t else_count = 0;
  FrameKind kind = FrameKind::Outermost;
};

// Digits and every byte of a multi-byte UTF-8 character count, so a run of digits or a non-ASCII
// name is passed over as one word.
bool is_identifier_byte(unsigned char c) {
  return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c >= 0x80;
}
bool is_identifier_start_byte(unsigned char c) { return is_identifier_byte(c) && !(c >= '0' && c <= '9'); }

// Words that open an implicit level, and those after which an operand follows.
constexpr std::string_view kImplicitWords[] = {"if",    "do",    "in",     "of",     "new",    "for",
                                               "void",  "with",  "case",   "await",  "yield",  "while",
                                               "throw", "typeof", "delete", "return", "instanceof"};
// After one of these a slash starts a regular expression and a parenthesis only groups. `if`,
// `for`, `while` and `with` are absent, so the parenthesis after them counts like that of a call.
constexpr std::string_view kOperandWords[] = {"in",    "of",    "do",    "new",    "void",   "case",   "else",
                                              "throw", "yield", "await", "return", "typeof", "delete", "instanceof"};

template <std::size_t N>
bool word_in(std::string_view word, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// The first letters and the longest length of the words the scan looks for
// ("else" among them), so that most identifiers are passed over at once.
struct ListedWords {
  std::uint32_t first_letters = 0;
  std::size_t longest = 0;
  template <std::size_t N>
  constexpr void add(const std::string_view (&list)[N]) {
    for (std::string_view w : list) {
      // One bit per letter: `do` sets bit 3. A listed word must start with a lowercase ASCII
      // letter, or the shift would leave the mask.
      first_letters |= std::uint32_t{1} << (w[0] - 'a');
      longest = std::max(longest, w.size());
    }
  }
};
constexpr ListedWords kListedWords = [] {
  ListedWords words;
  words.add(kImplicitWords);
  words.add(kOperandWords);
  constexpr std::string_view kElse[] = {"else"};
  words.add(kElse);
  return words;
}();
// `word` must not be empty. A yes is only a hint, as for `data`, which shares its first letter
// with `do`, so word_in still compares in full; a no is final, as for `list`.
bool may_be_listed(std::string_view word) {
  const auto c = static_cast<unsigned char>(word[0]);
  return word.size() <= kListedWords.longest && c >= 'a' && c <= 'z' && ((kListedWords.first_letters >> (c - 'a')) & 1) != 0;
}

// Between tokens `depth_` equals 1, plus one for each frame above the outermost, plus the implicit
// and else levels of all frames. Code that changes a frame's counts must change `depth_` by the
// same amount, or the unsigned subtraction when the frame closes could wrap.
class NestingScan {
 public:
  explicit NestingScan(std::string_view text) : text_(text) { frames_.push_back(NestingFrame{}); }

  std::uint64_t run() {
    while (p_ < text_.size()) {
      if (in_template_text_) {
        template_byte();
        continue;
      }
      if (!code_byte()) continue;
      greatest_ = std::max(greatest_, depth_);
      // Past the limit the exact depth no longer matters, so the rest of the text goes unread.
      if (greatest_ > kMaxSourceNesting) break;
    }
    return greatest_;
  }

 private:
  unsigned char at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
  bool has(std::size_t i) const { return i < text_.size(); }
  // There is always a top: the constructor pushes the outermost frame and closers leave it in
  // place.
  NestingFrame& top() { return frames_.back(); }
  void open_implicit() {
    top().implicit += 1;
    depth_ += 1;
  }

  void template_byte() {
    unsigned char c = at(p_);
    if (c == '\\') {
      // Takes the escaped byte along, so that an escaped backtick does not end the template. A
      // backslash at the very end moves `p_` past the text, which the loop condition in run allows
      // for.
      p_ += 2;
    } else if (c == '`') {
      p_ += 1;
      in_template_text_ = false;
      expect_operand_ = false;
    } else if (c == '$' && has(p_ + 1) && at(p_ + 1) == '{') {
      frames_.push_back(NestingFrame{0, 0, FrameKind::TemplateSubstitution});
      depth_ += 1;
      // run takes no maximum after template bytes, and in `${}` the closer would lower the depth
      // again before run looked at it.
      greatest_ = std::max(greatest_, depth_);
      p_ += 2;
      in_template_text_ = false;
      expect_operand_ = true;
    } else {
      p_ += 1;
    }
  }

  // One token outside template text; false when it cannot change the depth
  // (whitespace and comments), so the limit test is skipped.
  bool code_byte() {
    unsigned char c = at(p_);
    // Whitespace and comments return before any flag changes, so `after_block_close_` and
    // `expect_operand_` still describe the last real token.
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      p_ += 1;
      return false;
    }
    if (c == '/' && has(p_ + 1) && at(p_ + 1) == '*') {
      std::size_t end = text_.find("*/", p_ + 2);
      p_ = end == std::string_view::npos ? text_.size() : end + 2;
      return false;
    }
    if (c == '/' && has(p_ + 1) && at(p_ + 1) == '/') {
      std::size_t end = text_.find('\n', p_ + 2);
      p_ = end == std::string_view::npos ? text_.size() : end;
      return false;
    }
    // In `if (a) {} if (b) {}` the first statement leaves two implicit levels, one for `if` and
    // one for its parenthesis. The second `if` takes the depth from 3 back to 1, so statements in
    // a row do not add up.
    if (after_block_close_ && is_identifier_start_byte(c) && !else_follows()) {
      // A statement after a closed block ends the enclosing frame's open
      // implicit levels; `else` continues the statement.
      depth_ -= top().implicit;
      top().implicit = 0;
    }
    switch (c) {
      case '"':
      case '\'':
        skip_string(c);
        after_block_close_ = false;
        expect_operand_ = false;
        return true;
      case '(':
      case '[':
      case '{':
        // A parenthesis or bracket where no operand is expected follows a value, as in a call or
        // an element access, and costs two levels: `f(x)` reaches 3 where `(x)` reaches 2. A brace
        // costs one.
        if (c != '{' && !expect_operand_) open_implicit();
        frames_.push_back(NestingFrame{0, 0, c == '(' ? FrameKind::Paren : c == '[' ? FrameKind::Bracket : FrameKind::Brace});
        depth_ += 1;
        p_ += 1;
        after_block_close_ = false;
        expect_operand_ = true;
        return true;
      case ')':
      case ']':
      case '}':
        // A closer with nothing open is passed over, so the outermost frame stays and the depth
        // does not fall below 1. Otherwise it ends the innermost frame, whichever bracket opened
        // that.
        if (frames_.size() > 1) {
          NestingFrame f = frames_.back();
          frames_.pop_back();
          depth_ -= f.implicit + f.else_count + 1;
          if (c == '}' && f.kind == FrameKind::TemplateSubstitution) in_template_text_ = true;
        }
        p_ += 1;
        after_block_close_ = c == '}';
        expect_operand_ = c == '}' && !in_template_text_;
        return true;
      case ',':
      case ';':
        // `a+b, c+d` peaks at 2, because the comma drops the level of the first `+` before the
        // second opens its own. Else levels remain.
        depth_ -= top().implicit;
        top().implicit = 0;
        p_ += 1;
        after_block_close_ = false;
        expect_operand_ = true;
        return true;
      case '`':
        // A template right after a value is a tagged one, which nests like a call.
        if (!expect_operand_) open_implicit();
        p_ += 1;
        in_template_text_ = true;
        after_block_close_ = false;
        return true;
      default:
        break;
    }
    // Right after a value the slash is a division and falls through to the operator step below. A
    // pattern is skipped whole, so that its brackets and quotes are not counted.
    if (c == '/' && expect_operand_) {
      skip_regexp();
      after_block_close_ = false;
      expect_operand_ = false;
      return true;
    }
    if (is_identifier_byte(c)) {
      std::size_t start = p_;
      while (has(p_) && is_identifier_byte(at(p_))) ++p_;
      std::string_view word = text_.substr(start, p_ - start);
      const bool listed = may_be_listed(word);
      if (listed && word_in(word, kImplicitWords)) {
        open_implicit();
      } else if (listed && word == "else") {
        // The `if` before it keeps its levels too, so each further `else if (x) {}` link adds
        // three: the else, the `if` and the parenthesis.
        top().else_count += 1;
        depth_ += 1;
      }
      expect_operand_ = listed && word_in(word, kOperandWords);
      after_block_close_ = false;
      return true;
    }
    // Any other byte counts as an operator, one level per byte: `a === b` reaches 4. The estimate
    // may thus exceed the real nesting.
    open_implicit();
    p_ += 1;
    after_block_close_ = false;
    // After a dot no operand is expected unless a digit follows, so the bracket in `a?.[0]` still
    // counts as an access.
    expect_operand_ = c == '.' && has(p_) ? (at(p_) >= '0' && at(p_) <= '9') : true;
    return true;
  }

  // Tests the whole word: `elsewhere` after a block begins a new statement.
  bool else_follows() const {
    if (text_.substr(p_, 4) != "else") return false;
    return !has(p_ + 4) || !is_identifier_byte(at(p_ + 4));
  }

  // Stops after the closing quote, after an unescaped newline or at the end of the text. A
  // backslash takes the next byte with it, which can carry `q` one past the end, hence the clamp.
  void skip_string(unsigned char quote) {
    std::size_t q = p_ + 1;
    while (q < text_.size()) {
      unsigned char b = at(q);
      if (b == '\\') {
        q += 2;
        continue;
      }
      q += 1;
      if (b == quote || b == '\n') break;
    }
    p_ = std::min(q, text_.size());
  }

  // Passes `/[/]/g` as one token: a slash inside a class does not end the pattern, and the
  // identifier bytes after the closing slash are its flags.
  void skip_regexp() {
    std::size_t q = p_ + 1;
    bool in_class = false;
    while (q < text_.size()) {
      unsigned char b = at(q);
      if (b == '\\') {
        q += 2;
        continue;
      }
      q += 1;
      if (b == '[') {
        in_class = true;
      } else if (b == ']') {
        in_class = false;
      } else if ((b == '/' && !in_class) || b == '\n') {
        break;
      }
    }
    while (q < text_.size() && is_identifier_byte(at(q))) ++q;
    p_ = std::min(q, text_.size());
  }

  std::string_view text_;
  std::size_t p_ = 0;
  std::uint64_t depth_ = 1;
  std::uint64_t greatest_ = 1;
  std::vector<NestingFrame> frames_;
  // Whether a value may start here. It tells a regular expression from a division and a grouping
  // parenthesis from a call; it starts true because a text can open with a value.
  bool expect_operand_ = true;
  bool in_template_text_ = false;
  bool after_block_close_ = false;
};

// `ctx` must be the CompileWatch that its own hook() stored there.
bool compile_should_stop(void* ctx) {
  auto* watch = static_cast<CompileWatch*>(ctx);
  return agent_compile_limits_stop(watch->agent, watch->memory);
}
constexpr azu::InterruptOps kCompileLimitOps{&compile_should_stop};

}  // namespace

std::uint64_t source_nesting_depth(std::string_view text) { return NestingScan(text).run(); }

CompileWatch::CompileWatch(Agent& a) : agent(a), memory(agent_heap_counted(a)) {}

// The hook points at this watch, so the watch must outlive every use of it.
azu::InterruptHook CompileWatch::hook() { return azu::InterruptHook{this, &kCompileLimitOps}; }

// Copies the message, so the caller's text need not outlive the list.
azu::DiagList single_diagnostic(std::string_view message) {
  auto d = std::make_unique<azu::ParseDiagnostic>();
  d->message = azu::DiagText::owned(std::string(message));
  azu::DiagList list;
  list.push_back(std::move(d));
  return list;
}

// The message text is the only mark of an interruption, so both sides must use the shared
// constants. A list of two or more entries is taken as ordinary errors.
bool is_interrupted_result(const azu::DiagList& diagnostics) {
  return diagnostics.size() == 1 &&
         (diagnostics.front()->text() == kInterruptedDiagnostic || diagnostics.front()->text() == kOutOfMemoryDiagnostic);
}

// A state other than Running is kept, while the countdown is set in either case.
void agent_enter_interrupted(Agent& agent) {
  if (agent.termination_state == TerminationState::Running) agent.termination_state = TerminationState::Interrupted;
  agent.step_countdown = 1;
}

ParseOutcome parse_source_text(azu::AllocationContext& store, std::string_view utf8, ParseKind kind, bool,
                               azu::InterruptHook hook, void (*closed_function)(void*, azu::Function*, bool),
                               void* closed_function_ctx,
                               void (*closed_arrow)(void*, azu::ArrowFunction*, bool),
                               void (*closed_method)(void*, azu::Function*, bool)) {
  if (source_nesting_depth(utf8) > kMaxSourceNesting) return single_diagnostic(kNestsTooDeeply);
  azu::ParserArguments args;
  args.interrupt_ctx = hook.ctx;
  args.interrupt_ops = hook.ops;
  args.source = utf8.data();
  args.length = utf8.size();
  args.alloc = &store;
  args.options = kind == ParseKind::Module ? azu::SourceType::module() : azu::SourceType::script();
  // A regular-expression literal's pattern and flags are checked here, so
  // that an invalid one is a SyntaxError before any code runs.
  args.options.check_regexp_patterns = 1;
  args.block_if_functions = true;
  args.closed_function = closed_function;
  args.closed_function_ctx = closed_function_ctx;
  args.closed_arrow = closed_arrow;
  args.closed_method = closed_method;
  azu::ParseResult parsed = azu::run_parser(args);
  // Asked before the errors, so that what an interrupted parse had collected is not reported as
  // the text's own syntax errors.
  if (parsed.interrupted) return single_diagnostic(kInterruptedDiagnostic);
  if (!parsed.errors.empty()) return std::move(parsed.errors);
  if (parsed.program == nullptr) return single_diagnostic("the parser produced no program");
  return parsed.program;
}

AnalysisOutcome analyse_program(azu::AstProgram& program, ParseKind kind, bool strict_caller, azu::InterruptHook hook,
                                std::vector<std::string>* private_names,
                                std::function<bool(std::string_view)> outer_lexical_binding) {
  azu::semantic::SemanticOptions options;
  options.strict_from_start = strict_caller;
  options.outer_lexical_binding = std::move(outer_lexical_binding);
  azu::semantic::SemanticResult analysis = azu::semantic::semantic_build(program, hook, options);
  if (analysis.interrupted) return single_diagnostic(kInterruptedDiagnostic);
  // Has to run before the emptiness test below: an eval text whose only errors are the caller's to
  // decide passes once they are dropped.
  if (kind == ParseKind::DirectEval && !analysis.diagnostics.empty()) {
    sdo::remove_dropped_eval_early_errors(analysis.tables.nodes, analysis.diagnostics, nullptr, private_names);
  }
  if (!analysis.diagnostics.empty()) return std::move(analysis.diagnostics);
  analysis.tables.scoping.release_unresolved_names();
  return analysis;
}

}  // namespace kelvo
