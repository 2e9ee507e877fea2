// The tools' compile entry: compiles source text in a fresh agent as a
// script or module (through the engine's script and module compile
// entries), eval code (through the engine's eval compile) or function body.
//
// For function bodies it stands in for the engine's compile entry until it
// exists; then the tools call it and this file keeps only the listing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable_dump.h"

namespace kelvo::tools {

enum class SourceKind : std::uint8_t { Script, Module, Eval, FunctionBody };

struct CompileRequest {
  SourceKind kind = SourceKind::Script;
  bool strict = false;  // FunctionBody: a "use strict" directive first
  CompileOptions options;
};

struct CompileOutcome {
  // The source was refused: the first message and the diagnostics in the
  // parser tool's form.
  std::optional<std::string> refused;
  std::string diagnostics;
  // The top executable, then the script's top-level functions.
  std::uint32_t top = 0;
  std::vector<std::uint32_t> top_level_functions;
  std::vector<std::string> top_level_roles;
  std::string top_role;
  // The error that made the top executable one that throws (an unsupported
  // construct or a limit); none when it compiled.
  std::optional<std::string> compile_error;
};

// An agent the tools compile in: seeded hash keys, the test realm, the
// trace hook writing to standard error.
struct ToolAgent {
  ToolAgent();
  std::unique_ptr<HostHooks> hooks;
  std::unique_ptr<Agent> agent;
  Value function_prototype;
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
};

CompileOutcome compile_source(ToolAgent& tool, std::string_view source, const CompileRequest& request);

// Every executable reachable from the roots, in pre-order (an executable,
// then depth first its function entries, arrow entries, class field
// initialisers and derived initialiser), with its role.
struct ListedExecutable {
  std::uint32_t index;
  std::string role;
};
std::vector<ListedExecutable> list_executables(Agent& agent, const std::vector<ListedExecutable>& roots);

// The `### executable` blocks of a listing, with the tables when asked.
std::string listing_text(Agent& agent, const std::vector<ListedExecutable>& list, const DumpOptions& options,
                         bool tables, const std::function<std::uint32_t(std::uint32_t)>& number_of);

}  // namespace kelvo::tools
