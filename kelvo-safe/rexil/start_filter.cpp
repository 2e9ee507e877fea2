#include "kelvo-safe/rexil/start_filter.h"

#include <vector>

#include "kelvo-safe/rexil/program.h"

namespace kelvo::rexil {

int UnitSet::few(std::uint8_t out[3]) const {
  if (high) return -1;
  int n = 0;
  for (unsigned w = 0; w < 4; ++w) {
    for (std::uint64_t bits = low[w]; bits; bits &= bits - 1) {
      if (n == 3) return -1;
      out[n++] = static_cast<std::uint8_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
    }
  }
  return n;
}

namespace {

// The units one single-character instruction can start with. False when it
// accepts (nearly) anything, which leaves nothing to filter on; `astral` is set
// when it may read a supplementary character, whose first unit is a lead
// surrogate and whose second unit is then not the next instruction's.
bool unit_set_of(const RegexProgram& p, const RegexInstruction& in, UnitSet& set, bool& astral) {
  switch (in.op) {
    case Op::Char:
      set.add(in.c);
      astral = astral || in.c > 0xFFFF;
      return true;
    case Op::CharSet:
      for (std::uint32_t c : in.chars) {
        set.add(c);
        astral = astral || c > 0xFFFF;
      }
      return true;
    case Op::AsciiBracket:
      for (std::uint32_t c = 0; c < 128; ++c)
        if (in.bitmap.contains(c)) set.add(c);
      return true;
    case Op::Bracket: {
      const BracketClass& bc = p.brackets.at(in.bracket);
      if (bc.invert) return false;
      for (const Interval& iv : bc.intervals) {
        for (std::uint32_t c = iv.first; c <= iv.last && c < 256; ++c) set.add(c);
        if (iv.last >= 256) set.high = true;
        if (iv.last > 0xFFFF) astral = true;
      }
      return true;
    }
    default:
      return false;
  }
}

bool consumes_one(Op op) { return op == Op::Char || op == Op::CharSet || op == Op::AsciiBracket || op == Op::Bracket; }

// The union of the first units over every path from instruction 0, following
// the zero-width instructions; false when some path can match empty or start
// with anything.
bool first_units(const RegexProgram& p, UnitSet& set) {
  const auto& insns = p.insns;
  std::vector<std::uint8_t> seen(insns.size());
  std::vector<std::uint32_t> work{0};
  bool astral = false;
  while (!work.empty()) {
    std::uint32_t ip = work.back();
    work.pop_back();
    if (ip >= insns.size()) return false;
    if (seen[ip]) continue;
    seen[ip] = 1;
    const RegexInstruction& in = insns[ip];
    switch (in.op) {
      case Op::Char:
      case Op::CharSet:
      case Op::AsciiBracket:
      case Op::Bracket:
        if (!unit_set_of(p, in, set, astral)) return false;
        break;
      case Op::Goal:
      case Op::MatchAny:
      case Op::MatchAnyExceptLineTerminator:
      case Op::BackRef:
        return false;
      case Op::StartOfLine:
      case Op::EndOfLine:
      case Op::WordBoundary:
      case Op::WordBoundaryUnicodeICase:
      case Op::BeginCaptureGroup:
      case Op::EndCaptureGroup:
      case Op::ResetCaptureGroup:
        work.push_back(ip + 1);
        break;
      case Op::Lookahead:
      case Op::Lookbehind:
        work.push_back(in.index);  // zero width: the match goes on after it
        break;
      case Op::Jump:
        work.push_back(in.index);
        break;
      case Op::Alt:
        work.push_back(ip + 1);
        work.push_back(in.index);
        break;
      case Op::EnterLoop:
        work.push_back(ip + 1);
        work.push_back(in.loop.exit);
        break;
      case Op::LoopAgain: {
        if (in.index >= insns.size()) return false;
        work.push_back(in.index + 1);
        work.push_back(insns[in.index].loop.exit);
        break;
      }
      case Op::Loop1CharBody:
        if (ip + 1 >= insns.size() || !unit_set_of(p, insns[ip + 1], set, astral)) return false;
        if (in.loop.min_iters == 0) work.push_back(ip + 2);
        break;
      case Op::JustFail:
        break;
    }
  }
  return !(set.high && set.full_low());
}

}  // namespace

StartFilter compute_start_filter(const RegexProgram& p) {
  StartFilter f;
  const auto& insns = p.insns;
  std::size_t ip = 0;
  while (ip < insns.size() && (insns[ip].op == Op::BeginCaptureGroup || insns[ip].op == Op::EndCaptureGroup)) ++ip;
  if (ip < insns.size() && insns[ip].op == Op::StartOfLine && !insns[ip].flag) f.anchored = true;
  // A straight run of single characters at the start gives a prefix.
  std::uint8_t k = 0;
  for (ip = 0; ip < insns.size() && k < kStartPrefixMax;) {
    const RegexInstruction& in = insns[ip];
    if (in.op == Op::BeginCaptureGroup || in.op == Op::EndCaptureGroup) {
      ++ip;
      continue;
    }
    bool loop = in.op == Op::Loop1CharBody && in.loop.min_iters >= 1 && ip + 1 < insns.size();
    const RegexInstruction& one = loop ? insns[ip + 1] : in;
    if (!loop && !consumes_one(in.op)) break;
    UnitSet set;
    bool astral = false;
    if (!unit_set_of(p, one, set, astral) || (set.high && set.full_low())) break;
    f.prefix[k++] = set;
    if (loop || astral) break;
    ++ip;
  }
  if (k == 0) {
    UnitSet set;
    if (first_units(p, set)) {
      f.prefix[0] = set;
      k = 1;
    }
  }
  f.prefix_length = k;
  f.first_few = f.prefix[0].few(f.first_members.data());
  const UnitSet& first = f.prefix[0];
  if (k > 0 && f.first_few < 0 && !first.high) {
    std::uint32_t low = 0;
    while (!first.contains(low)) ++low;
    std::uint32_t high = low;
    while (high + 1 < 256 && first.contains(high + 1)) ++high;
    bool rest_empty = true;
    for (std::uint32_t u = high + 1; u < 256 && rest_empty; ++u) rest_empty = !first.contains(u);
    if (rest_empty) {
      f.first_run = true;
      f.first_low = static_cast<std::uint8_t>(low);
      f.first_high = static_cast<std::uint8_t>(high);
    }
  }
  return f;
}

}  // namespace kelvo::rexil
