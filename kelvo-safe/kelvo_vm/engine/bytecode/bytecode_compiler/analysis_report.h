// A text report of every pre-analysis over one source text: the declaration
// lists and Contains answers of the program, then per function (in order of
// its start offset) its environment use, the two parameter-expression tests,
// its kept captures and its var names. With `DirectEval` the text is read as
// the text of a direct eval and each diagnostic of the analysis is listed as
// kept or dropped. The tool's analysis mode prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::bc {

enum class AnalysisMode : uint8_t { Script, Module, Eval, DirectEval };

std::string analysis_report(std::string_view source, AnalysisMode mode);

}  // namespace kelvo::bc
