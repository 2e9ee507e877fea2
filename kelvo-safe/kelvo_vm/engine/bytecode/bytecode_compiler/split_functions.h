// Plain functions, arrows and methods analysed apart from the code around
// them. While a script is parsed (or after the parse, for those its
// look-aheads read), every plain function (a `function` that is not an
// arrow, generator or async function, outside parameter lists, without
// decorated parameters, direct eval or private names), every arrow with
// simple parameters that is not async, not called where it stands and uses
// neither `super`, `new.target` nor private names, and every method, getter
// and setter with a plain function (not a class constructor; private names
// allowed, but none used by a class inside it) is analysed on its own, as a
// program of that function alone (a method as an object literal's, or as a
// class's that declares the private names it uses), as its body closes, and
// its body's nodes are
// given back: the code around it sees in place of its body one read or write
// of each name the body leaves unresolved. Its compile parses the function
// again, the bodies of the split functions inside it left unread (they take
// their names bodies), analyses it on its own again and compiles it with what
// the code around it says of each of those names. So neither the tree nor
// the analysis tables ever hold more than the code of the functions being
// compiled, one inside the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/azu/azu_allocator/node_arena.h"
#include "kelvo-safe/azu/azu_allocator/run_arena.h"
#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"

namespace kelvo {

// What a split function is: a plain function, whose reparse starts at a
// `function` (or its `async`); an arrow, whose names body also holds a
// `this` where it uses the one around it, and its reads of `arguments`; a
// method's, getter's or setter's function, whose reparse starts at the
// parameter list's `(` and which is analysed apart as an object literal's
// method (so that `super` properties are its own).
enum class SplitForm : std::uint8_t { Plain = 0, Arrow = 1, Method = 2 };

struct SplitFunction {
  // The reads and writes the code around the function sees in its body.
  azu::FunctionBody* names = nullptr;
  bool strict_context = false;
  SplitForm form = SplitForm::Plain;
  // An arrow that reads the `this` of the code around it.
  bool lexical_this = false;
};

// The split functions of a script as they are kept once its tree is gone,
// for the compiles at first call: each body's span, the strictness around
// it and the names it leaves unresolved, each an offset into the script's
// text (the source string the engine keeps for it), or into `spelled` for a
// name written with escapes.
struct SplitTable {
  struct Entry {
    std::uint32_t open = 0, close = 0;
    std::uint32_t first_name = 0, name_count = 0;
    // kStrictContext, kUseStrict, kLexicalThis.
    std::uint8_t flags = 0;
    // A SplitForm.
    std::uint8_t form = 0;
  };
  static constexpr std::uint8_t kStrictContext = 1, kUseStrict = 2, kLexicalThis = 4;
  struct Name {
    std::uint32_t at = 0;
    // The length above two bits: written, in `spelled`.
    std::uint32_t bits = 0;
  };
  // By `open`.
  std::vector<Entry> entries;
  std::vector<Name> names;
  std::string spelled;

  // The entry of the body whose `{` is at `open` (null: none).
  const Entry* find(std::uint32_t open) const;
  std::string_view name(const Name& n, std::string_view text) const {
    return (n.bits & 2) != 0 ? std::string_view(spelled).substr(n.at, n.bits >> 2) : text.substr(n.at, n.bits >> 2);
  }
  std::uint64_t bytes() const {
    return entries.capacity() * sizeof(Entry) + names.capacity() * sizeof(Name) + spelled.capacity();
  }
};

struct SplitFunctions {
  // The compile's interrupt hook, which the analyses apart poll.
  azu::InterruptHook hook;
  // The names bodies' nodes: those the analyses apart make, and those made
  // from `table`, each a run of its own (its body's `region`).
  mutable azu::NodeArena names;
  mutable azu::RunArena table_names;
  // The program's text, which the analyses apart read as the whole one does.
  std::string_view source_text;
  // By the offset of the body's `{`, which the function keeps however often
  // it is parsed.
  mutable std::unordered_map<std::uint32_t, SplitFunction> functions;
  // Set for a compile at first call: the names bodies are made from it as
  // the parse meets them, viewing `source_text`.
  const SplitTable* table = nullptr;
  const SplitFunction* at(std::uint32_t open) const;
  // The names body of the function whose body opens at `open` is read no
  // more (its stub or code is made, its reads classified): one made from
  // the table gives its nodes back, and a later `at` makes it again. The
  // analysis tables keep its references' records, which only name its
  // nodes: the references inside a function keep the names they read in
  // environments, whose references no one reads the places of.
  void release(std::uint32_t open) const;
  const SplitFunction* find(const azu::Function& f) const {
    return f.body == nullptr ? nullptr : at(f.body->span.start);
  }
  // An arrow's by the offset its body starts at, its `{` or its
  // expression's first token.
  const SplitFunction* find(const azu::ArrowFunction& a) const {
    return a.body == nullptr ? nullptr : at(a.body->span.start);
  }
  // An analysis apart while the script was parsed reported a diagnostic or
  // was interrupted.
  bool failed_while_parsing = false;
};

// The parse's `closed_function` (its context a SplitWhileParsing): each
// plain function is split as its body closes, so that the tree holds no
// more than the functions still open and the code around them. Needs
// `source_text` and `hook` set.
struct SplitWhileParsing {
  SplitFunctions* out = nullptr;
  azu::NodeArena* tree = nullptr;
};
void split_closed_function(void* ctx, azu::Function* f, bool strict_context);
// The parse's `closed_arrow`: each arrow with simple parameters, not async,
// whose body uses neither `super` nor `new.target` (which the analysis of
// an arrow alone cannot place), is split likewise.
void split_closed_arrow(void* ctx, azu::ArrowFunction* a, bool strict_context);
// The parse's `closed_method`: each method, getter or setter with a plain
// function is split as its body closes. The names body of one that uses
// private names also reads each, so that the class around checks them.
void split_closed_method(void* ctx, azu::Function* f, bool strict_context);

// The table of `split`, whose names view `text` (or the parser's own
// strings, which are copied).
SplitTable make_split_table(const SplitFunctions& split, std::string_view text);

// Splits the program's plain functions and arrows (those the parse split
// already aside). False when an analysis apart
// reported a diagnostic or was interrupted: the program is then left in a
// state only fit to be dropped, and the caller parses and analyses the
// source again whole, so that the error it reports is the whole analysis's.
bool split_plain_functions(azu::AstProgram& program, azu::NodeArena& tree, SplitFunctions& out);

// The reads of the names body, one per name (a written name's is the
// right-hand side of its `name = name`).
std::vector<const azu::IdentifierReference*> split_function_names(const SplitFunction& split);

// The split function's body parsed again into `store` (null when the parse
// was interrupted): the split functions inside it have their names bodies.
azu::FunctionBody* reparse_split_function(const azu::Function& function, const SplitFunctions& all,
                                          azu::AllocationContext& store);
// The split function that starts at `start` parsed again into `store`
// (null when the parse was interrupted), read as an expression (a method's
// function from its parameter list).
azu::Function* reparse_split_function_at(std::uint32_t start, const SplitFunctions& all,
                                         azu::AllocationContext& store, SplitForm form = SplitForm::Plain);

// The split arrow that starts at `start` parsed again into `store` (null
// when the parse was interrupted).
azu::ArrowFunction* reparse_split_arrow_at(std::uint32_t start, const SplitFunctions& all,
                                           azu::AllocationContext& store);
// The analysis of a split arrow as parsed again, as of a function below:
// `*copy` is the copy of the arrow the tables describe.
azu::semantic::SemanticResult analyse_split_arrow(const azu::ArrowFunction& arrow, bool strict_context,
                                                  const SplitFunctions& all, azu::NodeArena& scratch,
                                                  const azu::ArrowFunction** copy);

// The analysis of a split function with its body as parsed: a program of a
// copy of the function (a declaration becomes an anonymous expression, so
// that its own name stays a name of the code around it), written into the
// body's nodes and the copy's, which is made in `scratch`. `*copy` is the
// copy the tables describe.
azu::semantic::SemanticResult analyse_split_function(const azu::Function& function, azu::FunctionBody* body,
                                                     bool strict_context, const SplitFunctions& all,
                                                     azu::NodeArena& scratch, const azu::Function** copy,
                                                     SplitForm form = SplitForm::Plain);

}  // namespace kelvo
