/*
 * Builds the finished form of a compiled pattern and renders programs as text. Assembly has the
 * emitter fill a fresh program from the IR, then derives from the final instructions what speeds
 * up matching: the start filter, the match hints and the literal text. Those passes need the
 * complete instruction list, so they come last. The debug functions only read a program.
 */
#include "kelvo-safe/rexil/program.h"

#include <string>

namespace kelvo::rexil {

// The opcode's number is the index into the table, so the names must stay in the order of the Op
// enumerators; a new opcode needs its name at the same place.
const char* op_name(Op op) {
  static const char* const names[] = {
      "Goal", "Char", "StartOfLine", "EndOfLine", "MatchAny", "MatchAnyExceptLineTerminator", "EnterLoop",
      "LoopAgain", "Loop1CharBody", "Jump", "Alt", "BeginCaptureGroup", "EndCaptureGroup",
      "ResetCaptureGroup", "BackRef", "Bracket", "AsciiBracket", "Lookahead", "Lookbehind", "WordBoundary",
      "WordBoundaryUnicodeICase", "CharSet", "JustFail"};
  return names[std::size_t(op)];
}

namespace {

std::string b(bool v) { return v ? "true" : "false"; }
std::string n(std::uint64_t v) { return std::to_string(v); }

// Writes the set as runs of consecutive members: one holding 48 to 57 and 95 gives
// "AsciiBitmap[48-57 95]", and an empty one "AsciiBitmap[]".
std::string bitmap_text(const AsciiBitmap& bm) {
  std::string s = "AsciiBitmap[";
  bool first = true;
  for (std::uint32_t v = 0; v < 128;) {
    if (!bm.contains(v)) {
      ++v;
      continue;
    }
    std::uint32_t e = v;
    while (e + 1 < 128 && bm.contains(e + 1)) ++e;
    if (!first) s += ' ';
    first = false;
    s += n(v);
    if (e != v) s += "-" + n(e);
    v = e + 1;
  }
  return s + "]";
}

// The pattern as one ASCII text when its instructions are exact characters
// followed by the goal; empty otherwise.
std::string literal_text(const RegexProgram& p) {
  // A lone Goal matches the empty text, which has no literal to search for; the size test also
  // keeps back() off an empty list.
  if (p.insns.size() < 2 || p.insns.back().op != Op::Goal || p.group_count != 0) return {};
  std::string text;
  for (std::size_t k = 0; k + 1 < p.insns.size(); ++k) {
    const RegexInstruction& i = p.insns[k];
    // For Char 97, Char 98, Goal the result is "ab"; one other instruction before the goal drops
    // the whole text, not just the rest.
    if (i.op != Op::Char || i.c >= 0x80) return {};
    text.push_back(static_cast<char>(i.c));
  }
  return text;
}

}  // namespace

std::string instruction_debug_text(const RegexInstruction& i) {
  std::string name = op_name(i.op);
  switch (i.op) {
    case Op::Goal:
    case Op::MatchAny:
    case Op::MatchAnyExceptLineTerminator:
    case Op::JustFail:
      return name;
    case Op::Char:
      return name + " { c: " + n(i.c) + " }";
    case Op::StartOfLine:
    case Op::EndOfLine:
      return name + " { multiline: " + b(i.flag) + " }";
    case Op::EnterLoop:
      return name + "(LoopFields { loop_id: " + n(i.loop.loop_id) + ", min_iters: " + n(i.loop.min_iters) +
             ", max_iters: " + n(i.loop.max_iters) + ", greedy: " + b(i.loop.greedy) + ", exit: " +
             n(i.loop.exit) + " })";
    case Op::LoopAgain:
      return name + " { begin: " + n(i.index) + " }";
    case Op::Loop1CharBody:
      return name + " { min_iters: " + n(i.loop.min_iters) + ", max_iters: " + n(i.loop.max_iters) +
             ", greedy: " + b(i.loop.greedy) + " }";
    case Op::Jump:
      return name + " { target: " + n(i.index) + " }";
    case Op::Alt:
      return name + " { secondary: " + n(i.index) + " }";
    case Op::BeginCaptureGroup:
    case Op::EndCaptureGroup:
    case Op::ResetCaptureGroup:
      return name + "(" + n(i.group) + ")";
    case Op::BackRef:
      return name + " { group: " + n(i.c) + ", icase: " + b(i.flag) + " }";
    case Op::Bracket:
      // Prints the index into the program's brackets, as the instruction alone does not hold the
      // intervals.
      return name + "(" + n(i.bracket) + ")";
    case Op::AsciiBracket:
      return name + "(" + bitmap_text(i.bitmap) + ")";
    case Op::Lookahead:
    case Op::Lookbehind:
      return name + " { negate: " + b(i.flag) + ", start_group: " + n(i.group) + ", end_group: " +
             n(i.end_group) + ", continuation: " + n(i.index) + " }";
    case Op::WordBoundary:
    case Op::WordBoundaryUnicodeICase:
      return name + " { invert: " + b(i.flag) + " }";
    case Op::CharSet:
      return name + "([" + n(i.chars[0]) + ", " + n(i.chars[1]) + ", " + n(i.chars[2]) + ", " + n(i.chars[3]) +
             "])";
  }
  return name;
}

// The leading numbers are the ones that jump targets, loop exits and continuations refer to.
std::string program_debug_text(const RegexProgram& p) {
  std::string s;
  for (std::size_t k = 0; k < p.insns.size(); ++k) s += n(k) + ": " + instruction_debug_text(p.insns[k]) + "\n";
  return s;
}

// When this returns false, `out` has already been reset and may be partly filled, so its contents
// must not be used.
bool assemble_regex_program(const RegexIr& ir, RegexProgram& out, RegexCompileTicker* ticker) {
  out = RegexProgram{};
  out.flags = ir.flags;
  std::vector<std::string> names;
  if (!emit_instructions(out, names, *ir.node, ticker)) return false;
  bool any = false;
  for (const auto& nm : names) any = any || !nm.empty();
  if (any) {
    // With at least one named group, the list gets one entry per group, empty for an unnamed one;
    // with none it stays empty.
    names.resize(out.group_count);
    names.shrink_to_fit();
    out.group_names = std::move(names);
  }
  out.insns.shrink_to_fit();
  // The filter and the literal text read the instructions once or twice,
  // the hints up to five times.
  if (ticker != nullptr && !ticker->tick(7 * out.insns.size())) return false;
  out.start = compute_start_filter(out);
  // Writes into operands of lookarounds and Loop1CharBody that the debug text does not print.
  mark_match_hints(out);
  out.literal = literal_text(out);
  return true;
}

}  // namespace kelvo::rexil
