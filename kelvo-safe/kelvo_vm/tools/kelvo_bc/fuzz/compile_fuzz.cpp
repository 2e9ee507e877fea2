// libFuzzer target for the compiler: the first byte picks how the rest is
// compiled (script, module, eval code, function body, strict function body);
// the text is parsed, analysed, compiled and every executable verified, on
// the 8 MiB stack scripts get. Source text is UTF-8 by contract (the lexer
// stops on anything else), so other inputs are skipped. Refusals are
// answers; a fatal stop (a broken invariant or an executable that fails
// verification) aborts as a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/compile_entry.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr kelvo::tools::SourceKind kKinds[] = {kelvo::tools::SourceKind::Script, kelvo::tools::SourceKind::Module,
                                                 kelvo::tools::SourceKind::Eval, kelvo::tools::SourceKind::FunctionBody,
                                                 kelvo::tools::SourceKind::FunctionBody};
  kelvo::tools::CompileRequest request;
  request.kind = kKinds[data[0] % 5];
  request.strict = data[0] % 5 == 4;
  request.options.verify = true;
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!kelvo::azu::is_valid_utf8(source)) return 0;
  kelvo::tools::run_with_script_stack([&] {
    kelvo::tools::ToolAgent tool;
    kelvo::tools::compile_source(tool, source, request);
  });
  return 0;
}
