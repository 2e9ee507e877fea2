// Kept captures: up to eight bindings of enclosing functions that a function
// reads inside its own loops, that nothing assigns and that no direct eval or
// `with` can shadow. The function-body compiler gives each a stack slot of
// the frame, filled by the first read of a call.
#pragma once

#include <cstdint>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_semantic/node/nodes.h"
#include "kelvo-safe/azu/azu_semantic/scoping.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/tree_walk.h"

namespace kelvo::bc {

inline constexpr uint32_t kMaxKeptCaptures = 8;

// The kept symbols, at most eight, in the order of their first accepted
// reference. `function_scope` is the scope the compiled function opened.
// Each symbol is tested once per selection and each declaring scope's way up
// to the function once, so the selection is linear in the references.
std::vector<azu::SymbolId> select_kept_captures(const std::vector<azu::ReferenceId>& references,
                                                azu::ScopeId function_scope,
                                                const azu::semantic::ScopingTables& scoping,
                                                const azu::semantic::NodeTable& nodes);

// Walk and selection for one function body (an arrow's concise body is its
// one expression statement); async and generator functions keep nothing and
// are not walked. The walk is the environment-use walk's: the references
// inside the body's own loops, nested functions, arrow functions and
// classes not entered.
std::vector<azu::SymbolId> kept_captures_of_function(const azu::FunctionBody* body, bool is_async, bool is_generator,
                                                     azu::ScopeId function_scope,
                                                     const azu::semantic::ScopingTables& scoping,
                                                     const azu::semantic::NodeTable& nodes,
                                                     sdo::WalkBudget* budget = nullptr);

}  // namespace kelvo::bc
