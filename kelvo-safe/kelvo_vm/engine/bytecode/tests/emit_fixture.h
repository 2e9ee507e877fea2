// An agent with a compile context, and the listing of what it emitted.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable_dump.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo::testing_support {

struct EmitFixture {
  std::unique_ptr<Agent> agent = make_test_agent();
  CompileBudget budget;
  std::unique_ptr<CompileContext> ctx;

  explicit EmitFixture(bool fuse = true) {
    budget.options.fuse = fuse;
    budget.options.verify = false;
    ctx = compile_context_new(*agent, &budget);
  }

  Value str(std::string_view text) { return string_from_text(agent->heap, text); }
  PropertyKey key(std::string_view text) { return PropertyKey::from_value_unchecked(str(text)); }

  const ExecutableRecord& executable(std::uint32_t index) {
    return agent->heap.get(BaseIndex<ExecutableRecord>::from_raw(index));
  }
  // Emitted snippets read slots nothing in them pushed: they finish as
  // direct-arguments bodies whose every slot is an argument, which the load
  // check accepts.
  std::uint32_t finish() {
    if (ctx->direct_arguments == 0) {
      ctx->direct_arguments = 1;
      ctx->direct_argument_count = 0xFFFF;
    }
    return compile_context_finish(std::move(ctx));
  }
  // The instruction lines of an executable, "pos: Name(operands)", joined
  // with "; ".
  std::string listing(std::uint32_t index) {
    std::string dump = executable_dump_text(*agent, executable(index));
    std::istringstream in(dump.substr(dump.find("Instructions:\n") + 14));
    std::string line, out;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      if (!out.empty()) out += "; ";
      out += line.substr(2);
    }
    return out;
  }
  std::string finish_listing() { return listing(finish()); }
  std::string constants_line(std::uint32_t index) {
    std::string dump = executable_dump_text(*agent, executable(index));
    auto at = dump.find("Constants: ");
    return dump.substr(at, dump.find('\n', at) - at);
  }
};

// A script parsed and analysed; its tree and tables live as long as it.
struct AnalysedScript {
  std::string text;
  azu::AllocationContext alloc;
  azu::ParseResult parsed;
  azu::semantic::SemanticResult analysis;

  explicit AnalysedScript(std::string source) : text(std::move(source)) {
    azu::ParserArguments args;
    args.source = text.data();
    args.length = text.size();
    args.alloc = &alloc;
    args.options = azu::SourceType::script();
    parsed = azu::run_parser(args);
    if (parsed.program != nullptr) analysis = azu::semantic::semantic_build(*parsed.program, {});
  }
  bool parsed_cleanly() const { return parsed.program != nullptr && parsed.errors.empty(); }
};

}  // namespace kelvo::testing_support
