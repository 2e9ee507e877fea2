// The one parse entry of the engine and the analysis step every compile
// runs after it.
//
// Before the recursive parser sees a text, a single forward byte scan
// estimates how deeply it nests and refuses text deeper than 3000 levels, so
// that no input, however deep, can exhaust the parser's stack.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvo-safe/azu/azu_allocator/node_arena.h"
#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/compile_memory.h"

namespace kelvo {

enum class ParseKind : std::uint8_t { IndirectEval = 0, DirectEval = 1, Script = 2, Module = 3 };

inline constexpr std::uint64_t kMaxSourceNesting = 3000;
inline constexpr std::string_view kNestsTooDeeply = "Source text nests too deeply to be parsed";
inline constexpr std::string_view kInterruptedDiagnostic = "Script terminated: interrupted";
inline constexpr std::string_view kOutOfMemoryDiagnostic = "Script terminated: out of memory";

// The greatest nesting estimate of the text; the scan stops at the first
// byte that takes it past 3000 (so a refused text answers 3001).
std::uint64_t source_nesting_depth(std::string_view text);

// The limits one compile runs under, from its source text to its last
// executable: the parser and the analysis poll its hook, the bytecode
// compiler its memory through the budget (agent_compile_limits_stop). Made
// before the text is copied for the parser, so that the copy counts.
struct CompileWatch {
  explicit CompileWatch(Agent& a);
  CompileWatch(const CompileWatch&) = delete;
  CompileWatch& operator=(const CompileWatch&) = delete;
  azu::InterruptHook hook();

  Agent& agent;
  CompileMemory memory;
};

using ParseOutcome = std::variant<azu::AstProgram*, azu::DiagList>;
// Parses `utf8` with the Script goal (kinds 0-2) or the Module goal (kind 3).
// The tree borrows from the text and from `store`, which the caller frees
// after compiling. Strict eval code is parsed like any script: its
// strictness is the analysis' (`analyse_program`).
// `closed_function`, `closed_arrow`, `closed_method` and their context go to
// the parser as
// they are.
ParseOutcome parse_source_text(azu::AllocationContext& store, std::string_view utf8, ParseKind kind, bool strict_caller,
                               azu::InterruptHook hook,
                               void (*closed_function)(void*, azu::Function*, bool) = nullptr,
                               void* closed_function_ctx = nullptr,
                               void (*closed_arrow)(void*, azu::ArrowFunction*, bool) = nullptr,
                               void (*closed_method)(void*, azu::Function*, bool) = nullptr);

using AnalysisOutcome = std::variant<azu::semantic::SemanticResult, azu::DiagList>;
// The semantic analysis of a parsed program: an interruption is the single
// diagnostic "Script terminated: interrupted"; for direct eval the
// diagnostics only the calling context can decide are dropped first; any
// diagnostic left refuses the program. Code of a strict caller is analysed
// strict from its start. With `private_names`, a direct eval's dropped
// private names are appended there for the caller to check.
// `outer_lexical_binding` tells which names the code around an eval or a
// script binds lexically, which keep its block functions in their blocks.
AnalysisOutcome analyse_program(azu::AstProgram& program, ParseKind kind, bool strict_caller, azu::InterruptHook hook,
                                std::vector<std::string>* private_names = nullptr,
                                std::function<bool(std::string_view)> outer_lexical_binding = {});

// One diagnostic with the message (no labels, help or code).
azu::DiagList single_diagnostic(std::string_view message);
// Whether a failure list says that a compile limit stopped the agent (the
// host's interrupt or the heap limit).
bool is_interrupted_result(const azu::DiagList& diagnostics);
// Moves a running agent to its interrupted state with the limits check due
// at the next step.
void agent_enter_interrupted(Agent& agent);

}  // namespace kelvo
