// The compiled, immutable form of one pattern and its instruction set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvo-safe/rexil/bytesearch.h"
#include "kelvo-safe/rexil/codepointset.h"
#include "kelvo-safe/rexil/ir.h"
#include "kelvo-safe/rexil/start_filter.h"

namespace kelvo::rexil {

enum class Op : std::uint8_t {
  Goal = 0,
  Char = 1,
  StartOfLine = 2,
  EndOfLine = 3,
  MatchAny = 4,
  MatchAnyExceptLineTerminator = 5,
  EnterLoop = 6,
  LoopAgain = 7,
  Loop1CharBody = 8,
  Jump = 9,
  Alt = 10,
  BeginCaptureGroup = 11,
  EndCaptureGroup = 12,
  ResetCaptureGroup = 13,
  BackRef = 14,
  Bracket = 15,
  AsciiBracket = 16,
  Lookahead = 17,
  Lookbehind = 18,
  WordBoundary = 19,
  WordBoundaryUnicodeICase = 20,
  CharSet = 21,
  JustFail = 22,
};

inline constexpr std::uint64_t kUnbounded = ~std::uint64_t(0);

struct LoopFields {
  std::uint16_t loop_id = 0;
  std::uint64_t min_iters = 0;
  std::uint64_t max_iters = kUnbounded;
  bool greedy = true;
  std::uint32_t exit = 0;
};

// Fixed-size record; each opcode reads only its own operands.
struct RegexInstruction {
  Op op = Op::JustFail;
  bool flag = false;        // multiline, greedy (Loop1CharBody), icase (BackRef), negate, invert
  std::uint16_t group = 0;  // capture instructions; start_group of lookarounds
  std::uint16_t end_group = 0;
  std::uint32_t c = 0;      // Char; BackRef group (0-based)
  std::uint32_t index = 0;  // begin, target, secondary, continuation
  std::uint64_t bracket = 0;
  LoopFields loop;          // EnterLoop; min/max of Loop1CharBody
  std::uint32_t chars[4] = {0, 0, 0, 0};
  AsciiBitmap bitmap;       // AsciiBracket; the ASCII answers of a Bracket
};

struct BracketClass {
  std::vector<Interval> intervals;
  bool invert = false;
};

struct RegexProgram {
  std::vector<RegexInstruction> insns;
  std::vector<BracketClass> brackets;
  std::vector<std::string> group_names;
  std::uint32_t loop_count = 0;
  std::uint32_t group_count = 0;
  RegexFlags flags;
  StartFilter start;  // where a search may skip positions
  // The text every match is, when the pattern is nothing but ASCII
  // characters matched exactly (no class, group, assertion or case folding):
  // a search for it is a plain byte search. Empty otherwise.
  std::string literal;
};

const char* op_name(Op op);
std::string instruction_debug_text(const RegexInstruction& insn);
std::string program_debug_text(const RegexProgram& program);  // one instruction a line, "i: text"

// The most instructions a compiled program may hold; a pattern past it is refused.
inline constexpr std::size_t kMaxProgramInstructions = 262144;

// Fills the program from the optimised IR, a step a work item and an
// instruction. False when the instruction cap was passed or `ticker`
// stopped the compile.
bool emit_instructions(RegexProgram& program, std::vector<std::string>& names, const IrNode& root,
                       RegexCompileTicker* ticker = nullptr);
// False when the program would exceed kMaxProgramInstructions or `ticker`
// stopped the compile.
bool assemble_regex_program(const RegexIr& ir, RegexProgram& out, RegexCompileTicker* ticker = nullptr);

}  // namespace kelvo::rexil
