// Classic scripts: compiling a source text into a script record that holds
// everything its global declarations need, and evaluating it once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

using ScriptHandle = BaseIndex<ScriptRecord>;

// The kind byte of a script handle held by `scoped_root_single`.
inline constexpr std::uint8_t kScriptRootKind = 133;

// Parses, analyses and compiles `source` (a String) for `realm`. The
// top-level function declarations are compiled here too (the last one of
// each name), so that evaluation needs no syntax tree. An interrupted
// compile leaves the agent interrupted with its limits check due. Tools
// pass compile options and learn the first construct the compiler does not
// support (its code throws when run).
std::variant<ScriptHandle, azu::DiagList> compile_script_executable(
    Agent& agent, Value source, BaseIndex<RealmRecord> realm, const CompileOptions& options = {},
    std::optional<std::string_view>* first_unsupported = nullptr);

ScriptHandle heap_create_script(Heap& heap, ScriptRecord record);

// While compiling: the running context's realm is the one the compiler
// reads intrinsics from.
class CompilingRealm {
 public:
  CompilingRealm(Agent& agent, BaseIndex<RealmRecord> realm);
  ~CompilingRealm();
  CompilingRealm(const CompilingRealm&) = delete;
  CompilingRealm& operator=(const CompilingRealm&) = delete;

 private:
  Agent& agent_;
};
// A parse or analysis failure; an interruption among the diagnostics leaves
// the agent interrupted.
azu::DiagList compile_failure(Agent& agent, azu::DiagList diagnostics);

// The function data of a compiled declaration.
FunctionData function_data_of(const FunctionTableEntry& entry);
// InstantiateFunctionObject of a top-level declaration in `env`: named, a
// constructor when it is an ordinary function.
Value instantiate_declared_function(Agent& agent, EnvironmentHandle env, std::uint32_t source_code,
                                    const FunctionToInitialize& f);

// Appends one entry per name the pattern binds, in pattern order.
void collect_bound_names(azu::BindingPattern pattern, MeterVec<LexicalDeclaration>& target, bool constant);
MeterVec<LexicalDeclaration> clone_lexical_declarations(const MeterVec<LexicalDeclaration>& list);

// Runs a compiled script once in its realm: its global declarations, then
// its body. A second evaluation is a fatal stop.
Completion<Value> script_evaluation(Agent& agent, ScriptHandle script);

// GlobalDeclarationInstantiation from the script's lists against the realm's
// global environment.
Completion<void> global_declaration_instantiation(Agent& agent, ScriptHandle script, EnvironmentHandle env);

// Gives an executable back at once when it is the newest of the heap
// (popped, its bytes taken off the heap's counter); the collector takes any
// other later.
void release_executable(Heap& heap, std::uint32_t executable);

// The error of source text that eval or a Function constructor could not
// compile: SyntaxError with `prefix` and the first message while the agent
// runs, the termination error once it has stopped (an interruption among
// the diagnostics stops it).
Thrown dynamic_code_failure(Agent& agent, const azu::DiagList& diagnostics, std::string_view prefix);

// Whether `name` is bound in an environment from `from` up to `var_env`
// (object environments passed over) or, when `var_env` is the global
// environment, by one of its lexical declarations: a sloppy block function of
// an eval or a script with that name gets no var binding. Collects nothing.
bool bound_lexically_around(Agent& agent, EnvironmentHandle from, EnvironmentHandle var_env, std::string_view name);

}  // namespace kelvo
