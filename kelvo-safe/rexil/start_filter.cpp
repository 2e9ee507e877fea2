#include "kelvo-safe/rexil/start_filter.h"

#include <algorithm>
#include <vector>

#include "kelvo-safe/rexil/classicalbacktrack.h"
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

// The union of the first units over every path from instruction `from`,
// following the zero-width instructions and staying within [from, to); false
// when some path can match empty, start with anything or leave the range.
// With `ends`, a path that meets ^ or $ without m before any character stops
// there and sets `at_start` or `at_end`: it matches only at the subject's
// start or end.
bool first_units(const RegexProgram& p, std::uint32_t from, std::uint32_t to, UnitSet& set, bool ends, bool& at_start,
                 bool& at_end) {
  const auto& insns = p.insns;
  if (to > insns.size() || from >= to) return false;
  std::vector<std::uint8_t> seen(to - from);
  std::vector<std::uint32_t> work{from};
  bool astral = false;
  while (!work.empty()) {
    std::uint32_t ip = work.back();
    work.pop_back();
    if (ip < from || ip >= to) return false;
    if (seen[ip - from]) continue;
    seen[ip - from] = 1;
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
        if (ends && !in.flag) {
          (in.op == Op::StartOfLine ? at_start : at_end) = true;
          break;
        }
        work.push_back(ip + 1);
        break;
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
        if (in.index < from || in.index >= to) return false;
        work.push_back(in.index + 1);
        work.push_back(insns[in.index].loop.exit);
        break;
      }
      case Op::Loop1CharBody:
        if (ip + 1 >= to || !unit_set_of(p, insns[ip + 1], set, astral)) return false;
        if (in.loop.min_iters == 0) work.push_back(ip + 2);
        break;
      case Op::JustFail:
        break;
    }
  }
  return !(set.high && set.full_low());
}


// The span of characters a stretch of instructions reads, and the longest run
// of exact ASCII characters found in the top-level stretch with the span read
// before it.
class NeedleWalk {
 public:
  explicit NeedleWalk(const RegexProgram& p) : p_(p) {}

  struct Span {
    std::uint64_t lo = 0, hi = 0;  // hi kNeedleUnbounded when unbounded
  };

  // Walks the whole program from its first instruction until the goal or an
  // instruction whose width it cannot tell, and fills `f`'s needle.
  void run(StartFilter& f) {
    Span w;
    Run current, best;
    std::uint32_t ip = 0;
    const auto end = static_cast<std::uint32_t>(p_.insns.size());
    while (ip < end) {
      const RegexInstruction& in = p_.insns[ip];
      if (in.op == Op::Char && in.c < 0x80) {
        if (current.length == 0) current.at = w;
        if (current.length < kNeedleMax) current.text[current.length++] = static_cast<char>(in.c);
        if (!add(w, Span{1, 1})) break;
        ++ip;
        continue;
      }
      Span step;
      std::uint32_t next = ip;
      if (!measure(ip, end, step, next, 0)) break;
      if (step.lo != 0 || step.hi != 0) close(current, best);
      if (!add(w, step)) break;
      ip = next;
    }
    close(current, best);
    if (best.length == 0) return;
    f.needle_length = best.length;
    f.needle = best.text;
    f.needle_min = best.at.lo;
    f.needle_max = best.at.hi;
  }

 private:
  struct Run {
    std::uint8_t length = 0;
    std::array<char, kNeedleMax> text{};
    Span at;
  };

  static void close(Run& current, Run& best) {
    if (current.length > best.length) best = current;
    current = Run{};
  }

  // Adds `s` to `w`; false when the sum grows past any useful size.
  static bool add(Span& w, Span s) {
    constexpr std::uint64_t kLarge = std::uint64_t{1} << 40;
    if (s.lo >= kLarge || w.lo + s.lo >= kLarge) return false;
    w.lo += s.lo;
    if (w.hi == kNeedleUnbounded || s.hi == kNeedleUnbounded || s.hi >= kLarge || w.hi + s.hi >= kLarge) {
      w.hi = kNeedleUnbounded;
    } else {
      w.hi += s.hi;
    }
    return true;
  }

  // The span of the one construct at `ip` (an instruction, a character loop
  // or a whole alternation) and the instruction after it, which stays within
  // `end`. False when its width cannot be told.
  bool measure(std::uint32_t ip, std::uint32_t end, Span& out, std::uint32_t& next, int depth) {
    const auto& insns = p_.insns;
    const RegexInstruction& in = insns[ip];
    out = Span{};
    next = ip + 1;
    switch (in.op) {
      case Op::Char:
      case Op::CharSet:
      case Op::Bracket:
      case Op::AsciiBracket:
      case Op::MatchAny:
      case Op::MatchAnyExceptLineTerminator:
        out = Span{1, 1};
        return true;
      case Op::BeginCaptureGroup:
      case Op::EndCaptureGroup:
      case Op::ResetCaptureGroup:
      case Op::StartOfLine:
      case Op::EndOfLine:
      case Op::WordBoundary:
      case Op::WordBoundaryUnicodeICase:
        return true;
      case Op::Lookahead:
      case Op::Lookbehind:
        next = in.index;
        return next > ip && next <= end;
      case Op::Loop1CharBody:
        if (ip + 2 > end) return false;
        out = Span{in.loop.min_iters, in.loop.max_iters == kUnbounded ? kNeedleUnbounded : in.loop.max_iters};
        next = ip + 2;
        return true;
      case Op::Alt: {
        // Alt { secondary: s }, the first branch, Jump { target: e } at s - 1,
        // the second branch up to e.
        const std::uint32_t s = in.index;
        if (depth >= 32 || s <= ip + 1 || s > end || insns[s - 1].op != Op::Jump) return false;
        const std::uint32_t e = insns[s - 1].index;
        if (e < s || e > end) return false;
        Span a, b;
        if (!stretch(ip + 1, s - 1, a, depth + 1) || !stretch(s, e, b, depth + 1)) return false;
        out.lo = std::min(a.lo, b.lo);
        out.hi = std::max(a.hi, b.hi);
        next = e;
        return true;
      }
      default:
        return false;
    }
  }

  // The span of the straight stretch [ip, end).
  bool stretch(std::uint32_t ip, std::uint32_t end, Span& w, int depth) {
    w = Span{};
    while (ip < end) {
      Span step;
      std::uint32_t next = ip;
      if (!measure(ip, end, step, next, depth) || !add(w, step)) return false;
      ip = next;
    }
    return ip == end;
  }

  const RegexProgram& p_;
};

}  // namespace

StartFilter compute_start_filter(const RegexProgram& p) {
  StartFilter f;
  const auto& insns = p.insns;
  std::size_t ip = 0;
  while (ip < insns.size() && (insns[ip].op == Op::BeginCaptureGroup || insns[ip].op == Op::EndCaptureGroup)) ++ip;
  if (ip < insns.size() && insns[ip].op == Op::StartOfLine) (insns[ip].flag ? f.line_start : f.anchored) = true;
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
    bool at_start = false, at_end = false;
    if (first_units(p, 0, static_cast<std::uint32_t>(insns.size()), set, !f.anchored, at_start, at_end)) {
      f.prefix[0] = set;
      f.or_at_start = at_start;
      f.or_at_end = at_end;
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
  // Beside a prefix, a text pays only when it says more than the prefix: a
  // short one (a space, say) is common enough that looking it up first
  // costs more than the prefix's own scan, and one at a fixed place inside
  // the prefix is what the prefix already finds.
  NeedleWalk(p).run(f);
  if (k > 0 && (f.needle_length < 3 || f.needle_length <= k ||
                (f.needle_min == f.needle_max && f.needle_max + f.needle_length <= k)))
    f.needle_length = 0;
  return f;
}

}  // namespace kelvo::rexil

namespace kelvo::rexil {

namespace {

bool single_char(Op op) {
  return consumes_one(op) || op == Op::MatchAny || op == Op::MatchAnyExceptLineTerminator;
}

// A lookaround body longer than this is not looked into for its first units;
// and all the walks together read at most kLookHintWalks instructions per
// instruction of the program (nested lookarounds read the inner bodies again).
constexpr std::uint32_t kLookHintSpan = 1024;
constexpr std::uint64_t kLookHintWalks = 4;

}  // namespace

void mark_match_hints(RegexProgram& p) {
  auto& insns = p.insns;
  const auto size = static_cast<std::uint32_t>(insns.size());
  std::uint64_t walks = kLookHintWalks * size + kLookHintSpan;
  for (std::uint32_t ip = 0; ip < size; ++ip) {
    RegexInstruction& in = insns[ip];
    if (in.op == Op::Lookahead || in.op == Op::Lookbehind) {
      in.c = kLookFull;
      const std::uint32_t end = in.index;  // the continuation; the body's Goal is just before it
      if (end <= ip + 1 || end > size) continue;
      if (end == ip + 3 && single_char(insns[ip + 1].op) && insns[ip + 2].op == Op::Goal) {
        in.c = kLookOneChar;
        continue;
      }
      if (end - ip > kLookHintSpan || end - ip > walks) continue;
      walks -= end - ip;
      UnitSet set;
      bool at_start = false, at_end = false;
      if (!first_units(p, ip + 1, end, set, true, at_start, at_end)) continue;
      in.bitmap = AsciiBitmap{};
      for (std::uint32_t u = 0; u < 128; ++u)
        if (set.contains(u)) in.bitmap.set(u);
      in.chars[0] = at_start ? 1 : 0;
      in.chars[1] = at_end ? 1 : 0;
      in.c = kLookFirstUnits;
    } else if (in.op == Op::Loop1CharBody) {
      in.c = 0;
      if (!in.loop.greedy || ip + 2 >= size) continue;
      const RegexInstruction& body = insns[ip + 1];
      const RegexInstruction& next = insns[ip + 2];
      if (!single_char(body.op) || !consumes_one(next.op)) continue;
      UnitSet follow;
      bool astral = false;
      if (!unit_set_of(p, next, follow, astral) || follow.high) continue;
      bool disjoint = true;
      for (std::uint32_t u = 0; u < 256 && disjoint; ++u) disjoint = !follow.contains(u) || !single_char_accepts(p, body, u);
      if (disjoint) in.c = kRunNoBacktrack;
    }
  }
}

}  // namespace kelvo::rexil
