// Function bodies: the prologue that binds parameters, the arguments object,
// var, lexical and function declarations (into stack slots where nothing can
// observe an environment record), then the body; and the function
// definition a nested function's instantiation instruction carries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"

namespace kelvo {

enum class FunctionKind : std::uint64_t { Normal, Async, Generator, AsyncGenerator, ClassConstructor, Arrow, AsyncArrow };
enum class FunctionEnvironmentNeed : std::uint8_t { FunctionEnvironment, DeclarativeEnvironment, NoEnvironment };

struct FunctionCompileRecord {
  FunctionKind kind = FunctionKind::Normal;
  // An azu::Function or azu::ArrowFunction.
  const azu::Node* node = nullptr;
  const azu::semantic::SemanticTables* tables = nullptr;
  // The source code's global-rooted flag.
  bool global_rooted = false;
  bool strict = false;
  bool lexical_this = false;
  // The enclosing code's classes of the names the tables leave unresolved.
  const FreeNameClasses* free_names = nullptr;
};

// What a function object is made from: its source span, its expected
// argument count, its executable, kind and strictness.
struct FunctionDefinition {
  std::uint32_t span_start = 0, span_end = 0, expected_argument_count = 0, executable = 0;
  std::uint8_t kind = 0, strict = 0;
};

FunctionKind function_kind_of(const azu::Function& function);
FunctionKind arrow_kind_of(const azu::ArrowFunction& arrow);

// Compiles the function into its own executable; answers its index.
std::uint32_t compile_function_executable(CompileContext& outer, const FunctionCompileRecord& record);
FunctionEnvironmentNeed compile_function_body(CompileContext& ctx, const FunctionCompileRecord& record);
struct LazyFunction;
// The first-call compile of a stub's function, in a context whose budget
// holds the script's split functions.
std::uint32_t compile_lazy_function_body(CompileContext& ctx, const LazyFunction& lazy);

FunctionDefinition instantiate_ordinary_function_object(FunctionKind kind, const azu::Node& node,
                                                        std::uint32_t executable, bool strict);

// The function declarations of a statement list (labelled ones included),
// one per name: the last declaration of each, in source order of those. The
// order depends on nothing but the text.
std::vector<const azu::Function*> function_declarations_in(const azu::List<azu::Statement>& statements);
// The same over several lists that form one scope (the cases of a switch).
std::vector<const azu::Function*> function_declarations_in(std::span<const azu::List<azu::Statement>* const> lists);

// Compiles a function node into its executable and answers its table entry
// (name state 2).
FunctionTableEntry compile_function_entry(CompileContext& ctx, const azu::Function& function);
// Compiles a function node (expression or declaration) and emits its
// InstantiateOrdinaryFunctionExpression with the pending name state.
void instantiate_function_expression(CompileContext& ctx, const azu::Function& function);
// Compiles an arrow function and emits InstantiateArrowFunctionExpression.
void instantiate_arrow_function(CompileContext& ctx, const azu::ArrowFunction& arrow);

}  // namespace kelvo
