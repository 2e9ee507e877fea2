#include "kelvo-safe/rexil/classicalbacktrack.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/rexil/unicode.h"

namespace kelvo::rexil {

namespace {

constexpr const char* kUnreachable = "internal error: entered unreachable code: ";

[[noreturn]] void unreachable(const std::string& what) { kelvo::fatal(kUnreachable + what); }

bool is_line_terminator(std::uint32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

bool is_word(std::uint32_t c, bool unicode_icase) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
  return unicode_icase && (c == 0x17F || c == 0x212A);
}

bool is_single_char_op(Op op) {
  return op == Op::Char || op == Op::CharSet || op == Op::MatchAny || op == Op::MatchAnyExceptLineTerminator ||
         op == Op::AsciiBracket || op == Op::Bracket;
}

bool bracket_matches(const BracketClass& bc, std::uint32_t c) {
  auto it = std::partition_point(bc.intervals.begin(), bc.intervals.end(),
                                 [c](const Interval& iv) { return iv.last < c; });
  bool inside = it != bc.intervals.end() && it->first <= c;
  return inside != bc.invert;
}

// A Bracket instruction holds the answers for the ASCII characters in its
// bitmap (filled by the emitter): only the others search the intervals.
inline bool bracket_instruction_matches(const RegexProgram& p, const RegexInstruction& in, std::uint32_t c) {
  if (c < 128) return in.bitmap.contains(c);
  return bracket_matches(p.brackets.at(in.bracket), c);
}

// Whether one unit read on its own (a flat cursor) passes a single-character
// instruction.
[[gnu::always_inline]] inline bool unit_matches(const RegexProgram& p, const RegexInstruction& in, std::uint32_t u) {
  switch (in.op) {
    case Op::Char:
      return u == in.c;
    case Op::CharSet:
      return u == in.chars[0] || u == in.chars[1] || u == in.chars[2] || u == in.chars[3];
    case Op::MatchAny:
      return true;
    case Op::MatchAnyExceptLineTerminator:
      return !is_line_terminator(u);
    case Op::Bracket:
      return bracket_instruction_matches(p, in, u);
    case Op::AsciiBracket:
      return in.bitmap.contains(u);
    default:
      unreachable("Missing SCM: " + instruction_debug_text(in));
  }
}

// Whether a lookaround body with known first units may start with unit `u`:
// the ASCII ones are in the instruction's bitmap, the others are not told.
inline bool unit_may_start(const RegexInstruction& look, std::uint32_t u) { return u >= 128 || look.bitmap.contains(u); }

template <class Cur>
class Matcher {
 public:
  explicit Matcher(MatcherState& st) : st_(st), prog_(*st.program), subj_(st.subject) {}

  // The end of a match from `ip` at `pos`, or kNoMatchEnd.
  template <bool Back>
  std::uint64_t run(std::uint32_t ip, std::uint64_t pos);

 private:
  MatcherState& st_;
  const RegexProgram& prog_;
  const RegexSubject& subj_;

  ScratchVec<BacktrackEntry, 64>& stack() { return st_.backtrack_stack; }

  bool charge(std::uint64_t n) { return regexp_budget_charge(*st_.budget, n, stack().size()); }

  void cut_to_floor() { stack().resize(st_.floor + 1); }

  void push(BacktrackKind k, std::uint32_t ip, std::uint64_t a = 0, std::uint64_t b = 0, std::uint64_t c = 0) {
    stack().push_back(BacktrackEntry{k, ip, a, b, c});
  }

  template <bool Back>
  std::optional<CursorRead> read(std::uint64_t pos) const {
    return Back ? Cur::read_prev(subj_, pos) : Cur::read_next(subj_, pos);
  }

  // Tests one single-character instruction at pos; the new position on success.
  // One unit is one character: bytes, and UTF-16 read unit by unit.
  static constexpr bool kFlat = !std::is_same_v<Cur, Utf16Cursor>;

  template <bool Back>
  [[gnu::always_inline]] std::optional<std::uint64_t> match_one(const RegexInstruction& in, std::uint64_t pos) const {
    if constexpr (kFlat) {
      if (Back ? pos == 0 : pos >= subj_.length) return std::nullopt;
      if (!unit_matches(prog_, in, Cur::unit(subj_, Back ? pos - 1 : pos))) return std::nullopt;
      return Back ? pos - 1 : pos + 1;
    }
    if (in.op == Op::AsciiBracket) {
      if (Back ? pos == 0 : pos >= subj_.length) return std::nullopt;
      std::uint32_t u = Cur::unit(subj_, Back ? pos - 1 : pos);
      if (!in.bitmap.contains(u)) return std::nullopt;
      return Back ? pos - 1 : pos + 1;
    }
    auto r = read<Back>(pos);
    if (!r) return std::nullopt;
    bool ok = false;
    switch (in.op) {
      case Op::Char:
        ok = r->c == in.c;
        break;
      case Op::CharSet:
        ok = r->c == in.chars[0] || r->c == in.chars[1] || r->c == in.chars[2] || r->c == in.chars[3];
        break;
      case Op::MatchAny:
        ok = true;
        break;
      case Op::MatchAnyExceptLineTerminator:
        ok = !is_line_terminator(r->c);
        break;
      case Op::Bracket:
        ok = bracket_instruction_matches(prog_, in, r->c);
        break;
      default:
        unreachable("Missing SCM: " + instruction_debug_text(in));
    }
    if (!ok) return std::nullopt;
    return r->pos;
  }

  [[gnu::always_inline]] bool loop_step(const LoopFields& lf, std::uint32_t enter_ip, std::uint64_t pos,
                                        std::uint32_t& next) {
    LoopState& l = st_.loops.at(lf.loop_id);
    if (l.iterations > lf.min_iters && l.entry == pos) return false;
    if (l.iterations >= lf.max_iters) {
      next = lf.exit;
      return l.iterations >= lf.min_iters;
    }
    if (l.iterations < lf.min_iters || lf.greedy) {
      if (l.iterations >= lf.min_iters) push(BacktrackKind::ResumeAt, lf.exit, pos);
      push(BacktrackKind::RestoreLoop, lf.loop_id, l.iterations, l.entry);
      ++l.iterations;
      l.entry = pos;
      next = enter_ip + 1;
      return true;
    }
    std::uint64_t e = l.entry;
    l.entry = pos;
    push(BacktrackKind::EnterNonGreedyLoop, enter_ip, l.iterations, pos, e);
    next = lf.exit;
    return true;
  }

  // Pops entries until execution can resume; false at the floor.
  template <bool Back>
  bool backtrack(std::uint32_t& ip, std::uint64_t& pos) {
    for (;;) {
      if (stack().empty()) unreachable("BT stack should never be empty");
      BacktrackEntry& e = stack().back();
      switch (e.kind) {
        case BacktrackKind::StackFloor:
          return false;
        case BacktrackKind::ResumeAt:
          ip = e.ip;
          pos = e.a;
          stack().pop_back();
          return true;
        case BacktrackKind::RestoreLoop:
          st_.loops.at(e.ip) = LoopState{e.a, e.b};
          stack().pop_back();
          break;
        case BacktrackKind::RestoreCapture:
          st_.groups.at(e.ip) = CaptureSlot{e.a, e.b};
          stack().pop_back();
          break;
        case BacktrackKind::EnterNonGreedyLoop: {
          std::uint32_t k = e.ip;
          std::uint64_t n = e.a, p = e.b, entry = e.c;
          const RegexInstruction& in = prog_.insns.at(k);
          if (in.op != Op::EnterLoop) unreachable("EnterNonGreedyLoop must point at a loop instruction");
          std::uint16_t id = in.loop.loop_id;
          e = BacktrackEntry{BacktrackKind::RestoreLoop, id, n, entry, 0};
          st_.loops.at(id) = LoopState{n, p};
          push(BacktrackKind::RestoreLoop, id, n, p);
          st_.loops.at(id) = LoopState{n + 1, p};
          ip = k + 1;
          pos = p;
          return true;
        }
        case BacktrackKind::GreedyCharRun: {
          if (e.a == e.b) {
            stack().pop_back();
            break;
          }
          // a: near end, b: far end, moving back towards a.
          if (Back ? e.b >= subj_.length : e.b == 0) unreachable("Should always be able to advance since min != max");
          e.b = Back ? Cur::step_next(subj_, e.b) : Cur::step_prev(subj_, e.b);
          ip = e.ip;
          pos = e.b;
          return true;
        }
        case BacktrackKind::LazyCharRun: {
          // a: where the run ends now, b: how many more characters it may
          // take. The next one is tested only when the rest has failed, so a
          // lazy run reads no further than its match.
          std::optional<std::uint64_t> r;
          if (e.b != 0) r = match_one<Back>(prog_.insns[e.ip - 1], e.a);
          if (!r) {
            stack().pop_back();
            break;
          }
          e.a = *r;
          if (e.b != kUnbounded) --e.b;
          ip = e.ip;
          pos = e.a;
          return true;
        }
      }
    }
  }

  // The position after the run of a character loop at `ip` from `pos`, or
  // kNoMatchEnd when it fails (or the budget stops it).
  template <bool Back>
  std::uint64_t char_loop(std::uint32_t ip, std::uint64_t pos) {
    const RegexInstruction& loop = prog_.insns[ip];
    if (ip + 1 >= prog_.insns.size()) unreachable("Missing SCM: ");
    const RegexInstruction& body = prog_.insns[ip + 1];
    if (!is_single_char_op(body.op)) unreachable("Missing SCM: " + instruction_debug_text(body));
    std::uint64_t s = pos, p = pos;
    std::uint64_t near = p;
    // A lazy run takes its least count here and each further character
    // only when backtracking asks for it; a greedy run takes all it can.
    const bool greedy = loop.loop.greedy;
    const std::uint64_t take = greedy ? loop.loop.max_iters : loop.loop.min_iters;
    if (kFlat || body.op == Op::AsciiBracket) {
      // One unit per iteration, tested in place; the test is chosen once
      // for the whole run.
      std::uint64_t room = Back ? p : subj_.length - p;
      std::uint64_t most = std::min(room, take);
      std::uint64_t k = 0;
      auto scan = [&](auto passes) {
        for (; k < most && passes(Cur::unit(subj_, Back ? p - k - 1 : p + k)); ++k) {
        }
      };
      switch (body.op) {
        case Op::AsciiBracket:
          scan([&body](std::uint32_t u) { return body.bitmap.contains(u); });
          break;
        case Op::Bracket:
          scan([this, &body](std::uint32_t u) { return bracket_instruction_matches(prog_, body, u); });
          break;
        case Op::Char:
          scan([c = body.c](std::uint32_t u) { return u == c; });
          break;
        case Op::MatchAny:
          k = most;
          break;
        default:
          scan([this, &body](std::uint32_t u) { return unit_matches(prog_, body, u); });
          break;
      }
      if (k < loop.loop.min_iters) return kNoMatchEnd;
      near = Back ? p - loop.loop.min_iters : p + loop.loop.min_iters;
      p = Back ? p - k : p + k;
    } else {
      for (std::uint64_t k = 0; k < loop.loop.min_iters; ++k) {
        auto r = match_one<Back>(body, p);
        if (!r) return kNoMatchEnd;
        p = *r;
      }
      near = p;
      for (std::uint64_t k = loop.loop.min_iters; k < take; ++k) {
        auto r = match_one<Back>(body, p);
        if (!r) break;
        p = *r;
      }
    }
    std::uint64_t far = p;
    if (!charge(Back ? s - far : far - s)) return kNoMatchEnd;
    if (!greedy) {
      const std::uint64_t more = loop.loop.max_iters == kUnbounded ? kUnbounded
                                                                   : loop.loop.max_iters - loop.loop.min_iters;
      if (more != 0) push(BacktrackKind::LazyCharRun, ip + 2, near, more);
      return near;
    }
    // Giving back part of a run that the next instruction cannot follow
    // never leads to a match.
    if (near == far || loop.c == kRunNoBacktrack) return far;
    push(BacktrackKind::GreedyCharRun, ip + 2, near, far);
    return far;
  }

  std::uint32_t fold(std::uint32_t c) const {
    if constexpr (Cur::kBytes) {
      if (subj_.unicode & 1) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
      return (c >= 'a' && c <= 'z') ? c - 32 : c;
    } else {
      return (subj_.unicode & 1) ? fold_unicode_case(c) : canonicalize_case(c);
    }
  }

  // The position after a back-reference matched at `pos`; kNoMatchEnd when
  // it fails, kStopped when the budget stops it.
  static constexpr std::uint64_t kStopped = kNoMatchEnd - 1;
  template <bool Back>
  std::uint64_t back_ref(const RegexInstruction& in, std::uint64_t pos) {
    const CaptureSlot& g = st_.groups.at(in.c);
    if (g.start == kUnsetPosition || g.end == kUnsetPosition) return pos;
    std::uint64_t len = g.end - g.start;
    if (!charge(len)) return kStopped;
    if (!in.flag) {
      if (Back ? pos < len : subj_.length - pos < len) return kNoMatchEnd;
      std::uint64_t at = Back ? pos - len : pos;
      for (std::uint64_t k = 0; k < len; ++k)
        if (Cur::unit(subj_, at + k) != Cur::unit(subj_, g.start + k)) return kNoMatchEnd;
      return Back ? pos - len : pos + len;
    }
    std::uint64_t sp = Back ? g.end : g.start, p = pos;
    for (;;) {
      auto a = Back ? Cur::read_prev_within(subj_, sp, g.start) : Cur::read_next_within(subj_, sp, g.end);
      if (!a) break;
      auto b = read<Back>(p);
      if (!b) return kNoMatchEnd;
      if (a->c != b->c && fold(a->c) != fold(b->c)) return kNoMatchEnd;
      sp = a->pos;
      p = b->pos;
    }
    return p;
  }

  bool lookaround(bool backwards, std::uint32_t body, std::uint64_t pos, std::uint16_t sg, std::uint16_t eg,
                  bool negate) {
    // Copying and restoring the enclosed slots costs work per group: charge it.
    if (!charge(std::max<std::uint64_t>(1, eg > sg ? eg - sg : 0))) return false;
    std::vector<CaptureSlot> saved(st_.groups.begin() + sg, st_.groups.begin() + std::max(sg, eg));
    RegexStepBudget& budget = *st_.budget;
    // The body runs above a floor entry of its own; its entries are dropped
    // with that floor when it returns.
    std::size_t outer_floor = st_.floor;
    std::size_t base = stack().size();
    st_.floor = base;
    stack().push_back(BacktrackEntry{});
    const bool matched = (backwards ? run<true>(body, pos) : run<false>(body, pos)) != kNoMatchEnd;
    stack().resize(base);
    st_.floor = outer_floor;
    auto restore = [&] { std::copy(saved.begin(), saved.end(), st_.groups.begin() + sg); };
    if (budget.status != BudgetStatus::Running) {
      restore();
      return false;
    }
    if (matched && !negate) {
      for (std::size_t k = 0; k < saved.size(); ++k)
        push(BacktrackKind::RestoreCapture, std::uint32_t(sg + k), saved[k].start, saved[k].end);
      return true;
    }
    restore();
    return matched != negate;
  }
};

template <class Cur>
template <bool Back>
std::uint64_t Matcher<Cur>::run(std::uint32_t ip, std::uint64_t pos) {
  const auto& insns = prog_.insns;
  // The bound is read once: every jump target comes from the program itself.
  const RegexInstruction* const code = insns.data();
  const std::size_t code_size = insns.size();
  // The budget's chunk lives in a local for the loop (a step is one
  // decrement, not a load and store through the budget); it is written
  // back before every call that charges or may read it, and read again
  // after.
  RegexStepBudget& budget = *st_.budget;
  std::uint64_t chunk = budget.chunk;
  for (;;) {
    if (chunk > 1) [[likely]] {
      --chunk;
    } else {
      budget.chunk = chunk;
      const bool going = regexp_budget_refill(budget, 1 - chunk, stack().size());
      chunk = budget.chunk;
      if (!going) {
        cut_to_floor();
        return kNoMatchEnd;
      }
    }
    if (ip >= code_size) [[unlikely]] unreachable("an instruction index past the program");
    const RegexInstruction& in = code[ip];
    bool ok = true;
    switch (in.op) {
      case Op::Goal:
        budget.chunk = chunk;
        cut_to_floor();
        return pos;
      case Op::Char:
      case Op::CharSet:
      case Op::MatchAny:
      case Op::MatchAnyExceptLineTerminator:
      case Op::Bracket:
      case Op::AsciiBracket: {
        auto r = match_one<Back>(in, pos);
        if (r) {
          pos = *r;
          ++ip;
        } else {
          ok = false;
        }
        break;
      }
      case Op::StartOfLine:
        if (pos != 0) {
          auto r = Cur::read_prev(subj_, pos);
          ok = in.flag && r && is_line_terminator(r->c);
        }
        ++ip;
        break;
      case Op::EndOfLine:
        if (pos != subj_.length) {
          auto r = Cur::read_next(subj_, pos);
          ok = in.flag && r && is_line_terminator(r->c);
        }
        ++ip;
        break;
      case Op::WordBoundary:
      case Op::WordBoundaryUnicodeICase: {
        bool uic = in.op == Op::WordBoundaryUnicodeICase;
        auto before = Cur::read_prev(subj_, pos);
        auto after = Cur::read_next(subj_, pos);
        bool a = before && is_word(before->c, uic);
        bool b = after && is_word(after->c, uic);
        ok = (a != b) != in.flag;
        ++ip;
        break;
      }
      case Op::EnterLoop: {
        // The record of an earlier run of this loop is saved before the reset, so that
        // backtracking into that run sees its own iteration count again.
        LoopState& l = st_.loops.at(in.loop.loop_id);
        push(BacktrackKind::RestoreLoop, in.loop.loop_id, l.iterations, l.entry);
        l.iterations = 0;
        ok = loop_step(in.loop, ip, pos, ip);
        break;
      }
      case Op::LoopAgain: {
        std::uint32_t begin = in.index;
        const RegexInstruction& enter = insns.at(begin);
        if (enter.op != Op::EnterLoop) unreachable("EnterLoop should always refer to loop field");
        ok = loop_step(enter.loop, begin, pos, ip);
        break;
      }
      case Op::Loop1CharBody: {
        budget.chunk = chunk;
        const std::uint64_t after = char_loop<Back>(ip, pos);
        chunk = budget.chunk;
        ok = after != kNoMatchEnd;
        if (ok) pos = after;
        ip += 2;
        break;
      }
      case Op::Jump:
        ip = in.index;
        break;
      case Op::Alt:
        push(BacktrackKind::ResumeAt, in.index, pos);
        ++ip;
        break;
      case Op::BeginCaptureGroup: {
        CaptureSlot& g = st_.groups.at(in.group);
        push(BacktrackKind::RestoreCapture, in.group, g.start, g.end);
        (Back ? g.end : g.start) = pos;
        ++ip;
        break;
      }
      case Op::EndCaptureGroup:
        (Back ? st_.groups.at(in.group).start : st_.groups.at(in.group).end) = pos;
        ++ip;
        break;
      case Op::ResetCaptureGroup: {
        // An unset slot stays as it is, and needs nothing restored: every
        // later change to it before a backtrack past here is undone by the
        // entry that its own BeginCaptureGroup (or lookaround) leaves.
        CaptureSlot& g = st_.groups.at(in.group);
        if (g.start != kUnsetPosition || g.end != kUnsetPosition) {
          push(BacktrackKind::RestoreCapture, in.group, g.start, g.end);
          g = CaptureSlot{};
        }
        ++ip;
        break;
      }
      case Op::BackRef: {
        budget.chunk = chunk;
        const std::uint64_t after = back_ref<Back>(in, pos);
        chunk = budget.chunk;
        if (after == kStopped) {
          cut_to_floor();
          return kNoMatchEnd;
        }
        ok = after != kNoMatchEnd;
        if (ok) pos = after;
        ++ip;
        break;
      }
      case Op::Lookahead:
      case Op::Lookbehind: {
        const bool behind = in.op == Op::Lookbehind;
        // A body of one character is tested in place; a body whose first
        // unit is known fails at once where the unit is not one of them.
        if (in.c == kLookOneChar && ip + 1 < code_size) {
          const RegexInstruction& one = code[ip + 1];
          const bool matched = behind ? match_one<true>(one, pos).has_value() : match_one<false>(one, pos).has_value();
          ok = matched != in.flag;
          ip = in.index;
          break;
        }
        if (in.c == kLookFirstUnits && !(in.chars[0] != 0 && pos == 0) &&
            !(in.chars[1] != 0 && pos == subj_.length)) {
          const bool none = behind ? pos == 0 : pos >= subj_.length;
          if (none || !unit_may_start(in, Cur::unit(subj_, behind ? pos - 1 : pos))) {
            ok = in.flag;
            ip = in.index;
            break;
          }
        }
        budget.chunk = chunk;
        ok = lookaround(behind, ip + 1, pos, in.group, in.end_group, in.flag);
        chunk = budget.chunk;
        ip = in.index;
        break;
      }
      case Op::JustFail:
        ok = false;
        break;
    }
    if (!ok && !backtrack<Back>(ip, pos)) {
      budget.chunk = chunk;
      return kNoMatchEnd;
    }
  }
}

template <class Cur>
std::uint64_t run_with(MatcherState& st, std::uint64_t pos) {
  return Matcher<Cur>(st).template run<false>(0, pos);
}

}  // namespace

MatcherState::MatcherState(const RegexProgram& p, const RegexSubject& s, RegexStepBudget& b)
    : loops(p.loop_count), groups(p.group_count), budget(&b), program(&p), subject(s) {
  backtrack_stack.push_back(BacktrackEntry{});
}

std::uint64_t run_backtracker(MatcherState& st, SubjectKind kind, std::uint64_t pos) {
  switch (kind) {
    case SubjectKind::Bytes:
      return run_with<ByteCursor>(st, pos);
    case SubjectKind::Utf16:
      return run_with<Utf16Cursor>(st, pos);
    case SubjectKind::Ucs2:
      return run_with<Ucs2Cursor>(st, pos);
  }
  return kNoMatchEnd;
}

void build_regex_match(MatcherState& st, std::uint64_t start, std::uint64_t end, RegexMatch& m) {
  RegexCaptures::Entry* out = m.captures.fill(st.groups.size());
  for (const CaptureSlot& g : st.groups) {
    if (g.start != kUnsetPosition && g.end != kUnsetPosition) *out++ = std::pair{g.start, g.end};
    else *out++ = std::nullopt;
  }
  // Most programs name no group: their matches keep the empty list.
  if (!st.program->group_names.empty() || !m.group_names.empty()) m.group_names = st.program->group_names;
  m.range = {start, end};
}

namespace {

// The first index from `pos` whose unit is one of the `count` (1 to 3)
// members, or `n`. Sixteen bytes or eight units a step where SSE2 is there.
template <class Unit>
std::uint64_t find_member(const Unit* data, std::uint64_t pos, std::uint64_t n, const std::uint32_t* members,
                          int count) {
  Unit m0 = static_cast<Unit>(members[0]);
  Unit m1 = static_cast<Unit>(members[count > 1 ? 1 : 0]);
  Unit m2 = static_cast<Unit>(members[count > 2 ? 2 : 0]);
#if defined(__SSE2__)
  constexpr std::uint64_t kLanes = 16 / sizeof(Unit);
  auto splat = [](Unit u) { return sizeof(Unit) == 1 ? _mm_set1_epi8(static_cast<char>(u)) : _mm_set1_epi16(static_cast<short>(u)); };
  __m128i v0 = splat(m0), v1 = splat(m1), v2 = splat(m2);
  for (; pos + kLanes <= n; pos += kLanes) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    __m128i hit = sizeof(Unit) == 1
                      ? _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)), _mm_cmpeq_epi8(x, v2))
                      : _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, v0), _mm_cmpeq_epi16(x, v1)),
                                     _mm_cmpeq_epi16(x, v2));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask) return pos + static_cast<unsigned>(__builtin_ctz(mask)) / sizeof(Unit);
  }
#endif
  for (; pos < n; ++pos) {
    Unit u = data[pos];
    if (u == m0 || u == m1 || u == m2) return pos;
  }
  return n;
}

// The first index from `pos` whose unit lies in low..high, or `n`. Sixteen
// bytes or eight units a step where SSE2 is there: a unit is in the run when
// its distance above `low` (wrapping) does not exceed the run's span.
template <class Unit>
std::uint64_t find_in_run(const Unit* data, std::uint64_t pos, std::uint64_t n, std::uint32_t low,
                          std::uint32_t high) {
  const std::uint32_t span = high - low;
#if defined(__SSE2__)
  constexpr std::uint64_t kLanes = 16 / sizeof(Unit);
  auto splat = [](std::uint32_t u) {
    return sizeof(Unit) == 1 ? _mm_set1_epi8(static_cast<char>(u)) : _mm_set1_epi16(static_cast<short>(u));
  };
  const __m128i low_v = splat(low), span_v = splat(span), zero = _mm_setzero_si128();
  for (; pos + kLanes <= n; pos += kLanes) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    __m128i above = sizeof(Unit) == 1 ? _mm_subs_epu8(_mm_sub_epi8(x, low_v), span_v)
                                      : _mm_subs_epu16(_mm_sub_epi16(x, low_v), span_v);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        sizeof(Unit) == 1 ? _mm_cmpeq_epi8(above, zero) : _mm_cmpeq_epi16(above, zero)));
    if (mask) return pos + static_cast<unsigned>(__builtin_ctz(mask)) / sizeof(Unit);
  }
#endif
  for (; pos < n; ++pos) {
    if (static_cast<std::uint32_t>(data[pos]) - low <= span) return pos;
  }
  return n;
}

// The next position from `pos` at which a match can start, as far as the
// start filter tells; the length when there is none.
class CandidateScan {
 public:
  CandidateScan(const StartFilter& f, const RegexSubject& s, SubjectKind kind)
      : f_(f), s_(s), kind_(kind), few_(f.first_few) {
    for (int j = 0; j < 3; ++j) members_[j] = f.first_members[j];
  }

  const StartFilter& filter() const { return f_; }

  std::uint64_t next(std::uint64_t pos) {
    const std::uint64_t n = s_.length;
    const std::uint64_t k = f_.prefix_length;
    for (;;) {
      if (pos >= n || n - pos < k) return n;  // too little left for the prefix
      pos = first_unit(pos);
      if (pos >= n || n - pos < k) return n;
      if (kind_ == SubjectKind::Utf16 && pos > 0 && is_trail(s_.units[pos]) && is_lead(s_.units[pos - 1])) {
        ++pos;  // the second half of a pair is no start position
        continue;
      }
      if (rest_matches(pos)) return pos;
      ++pos;
    }
  }

 private:
  std::uint32_t unit(std::uint64_t p) const { return kind_ == SubjectKind::Bytes ? s_.bytes[p] : s_.units[p]; }

  bool rest_matches(std::uint64_t pos) const {
    for (std::uint64_t i = 1; i < f_.prefix_length; ++i)
      if (!f_.prefix[i].contains(unit(pos + i))) return false;
    return true;
  }

  std::uint64_t first_unit(std::uint64_t pos) const {
    const UnitSet& first = f_.prefix[0];
    const std::uint64_t n = s_.length;
    if (few_ == 0) return n;  // nothing can start a match
    if (kind_ == SubjectKind::Bytes) {
      if (few_ == 1) {
        const void* hit = std::memchr(s_.bytes + pos, static_cast<int>(members_[0]), n - pos);
        return hit ? static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - s_.bytes) : n;
      }
      if (few_ > 1) return find_member(s_.bytes, pos, n, members_, few_);
      if (f_.first_run) return find_in_run(s_.bytes, pos, n, f_.first_low, f_.first_high);
      while (pos < n && !first.contains(s_.bytes[pos])) ++pos;
      return pos;
    }
    if (few_ > 0) return find_member(s_.units, pos, n, members_, few_);
    if (f_.first_run) return find_in_run(s_.units, pos, n, f_.first_low, f_.first_high);
    while (pos < n && !first.contains(s_.units[pos])) ++pos;
    return pos;
  }

  const StartFilter& f_;
  const RegexSubject& s_;
  SubjectKind kind_;
  int few_ = -1;  // members of the first set when 0 to 3 and all below 256, else -1
  std::uint32_t members_[3] = {0, 0, 0};
};

// The first index from `from` at which the `length` ASCII characters of
// `text` lie, or kNoMatchEnd. Where SSE2 is there, a block of sixteen bytes
// or eight units is tested for the first and the last character together,
// and only the places where both agree are compared in full.
template <class Unit>
std::uint64_t find_text(const Unit* data, std::uint64_t from, std::uint64_t n, const char* text,
                        std::size_t length) {
  if (length == 0 || from > n || n - from < length) return kNoMatchEnd;
  const std::uint64_t last_start = n - length;  // the last index the text can start at
  auto same_from = [&](std::uint64_t at) {
    for (std::size_t k = 1; k + 1 < length; ++k)
      if (data[at + k] != static_cast<Unit>(text[k])) return false;
    return true;
  };
  const Unit head = static_cast<Unit>(text[0]);
  const Unit tail = static_cast<Unit>(text[length - 1]);
  std::uint64_t pos = from;
#if defined(__SSE2__)
  constexpr std::uint64_t kLanes = 16 / sizeof(Unit);
  auto splat = [](Unit u) {
    return sizeof(Unit) == 1 ? _mm_set1_epi8(static_cast<char>(u)) : _mm_set1_epi16(static_cast<short>(u));
  };
  const __m128i head_v = splat(head), tail_v = splat(tail);
  for (; pos + kLanes - 1 <= last_start; pos += kLanes) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + length - 1));
    __m128i both = sizeof(Unit) == 1 ? _mm_and_si128(_mm_cmpeq_epi8(a, head_v), _mm_cmpeq_epi8(b, tail_v))
                                     : _mm_and_si128(_mm_cmpeq_epi16(a, head_v), _mm_cmpeq_epi16(b, tail_v));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(both));
    while (mask) {
      const std::uint64_t at = pos + static_cast<unsigned>(__builtin_ctz(mask)) / sizeof(Unit);
      if (same_from(at)) return at;
      mask &= mask - 1;
      if constexpr (sizeof(Unit) == 2) mask &= mask - 1;  // a unit's lane sets two bits
    }
  }
#endif
  for (; pos <= last_start; ++pos) {
    if (data[pos] == head && data[pos + length - 1] == tail && same_from(pos)) return pos;
  }
  return kNoMatchEnd;
}

// The first position from `pos` at which a match can start as far as the
// filter's text tells: where the text lies within the allowed distance.
// The last place found is kept, so a run of searches over one subject
// looks the text up once per place.
class NeedleScan {
 public:
  NeedleScan(const StartFilter& f, const RegexSubject& s, SubjectKind kind)
      : f_(f), s_(s), kind_(kind), max_(f.needle_max) {
    // A supplementary character reads two units.
    if (kind == SubjectKind::Utf16 && max_ != kNeedleUnbounded) max_ *= 2;
  }

  // The length when no match can start from `pos` on.
  std::uint64_t next(std::uint64_t pos) {
    const std::uint64_t n = s_.length;
    if (pos >= n || n - pos <= f_.needle_min) return n;
    const std::uint64_t from = pos + f_.needle_min;
    if (!(cached_from_ <= from && cached_at_ >= from)) {
      cached_from_ = from;
      cached_at_ = kind_ == SubjectKind::Bytes ? find_text(s_.bytes, from, n, f_.needle.data(), f_.needle_length)
                                               : find_text(s_.units, from, n, f_.needle.data(), f_.needle_length);
    }
    if (cached_at_ == kNoMatchEnd) return n;
    if (max_ != kNeedleUnbounded && cached_at_ - pos > max_) pos = cached_at_ - max_;
    // The second half of a pair is no start position.
    if (kind_ == SubjectKind::Utf16 && pos > 0 && pos < n && is_trail(s_.units[pos]) && is_lead(s_.units[pos - 1]))
      ++pos;
    return pos;
  }

 private:
  const StartFilter& f_;
  const RegexSubject& s_;
  SubjectKind kind_;
  std::uint64_t max_;
  std::uint64_t cached_from_ = kNoMatchEnd;
  std::uint64_t cached_at_ = 0;
};

// The first position from `pos` (up to and including the length) at the
// start of a line: 0, or just after a line terminator; past the length when
// there is none.
class LineStartScan {
 public:
  LineStartScan(const RegexSubject& s, SubjectKind kind) : s_(s), kind_(kind) {}

  std::uint64_t next(std::uint64_t pos) const {
    if (pos == 0) return 0;
    const std::uint64_t n = s_.length;
    if (pos > n) return n + 1;
    if (kind_ == SubjectKind::Bytes) {
      static constexpr std::uint32_t kEnds[2] = {'\n', '\r'};
      return find_member(s_.bytes, pos - 1, n, kEnds, 2) + 1;
    }
    for (std::uint64_t i = pos - 1; i < n; ++i) {
      const std::uint32_t u = s_.units[i];
      if (u == '\n' || u == '\r' || (u | 1) == 0x2029) return i + 1;
    }
    return n + 1;
  }

 private:
  const RegexSubject& s_;
  SubjectKind kind_;
};

}  // namespace

namespace {

// Where a search may start and how: a leading ^ without m can only match at
// the subject's start (one attempt); a start filter lets the search skip
// positions (made only for a filtered search).
struct SearchPlan {
  bool anchored = false;
  bool filtered = false;
  // Set when a prefix or a text is known: every match is then at least one
  // character long, and none starts at the length.
  bool nonempty = false;
  std::optional<CandidateScan> scan;
  std::optional<NeedleScan> needle;
  std::optional<LineStartScan> lines;
  // Set when a match may also begin at the subject's start or end beside
  // the prefix's candidates (the filter's or_at_start and or_at_end).
  bool ends = false;
  SearchPlan(const StartFilter& filter, const RegexSubject& subject, SubjectKind kind, bool one_attempt)
      : anchored(filter.anchored && !one_attempt),
        filtered((filter.prefix_length > 0 || filter.needle_length > 0 || filter.line_start) && !one_attempt &&
                 !anchored),
        nonempty(filter.prefix_length > 0 || filter.needle_length > 0) {
    if (!filtered) return;
    if (filter.prefix_length > 0) scan.emplace(filter, subject, kind);
    if (filter.needle_length > 0) needle.emplace(filter, subject, kind);
    if (filter.line_start) lines.emplace(subject, kind);
    if (filter.or_at_start || filter.or_at_end) {
      ends = true;
      nonempty = filter.needle_length > 0;
    }
  }

  // The next position from `pos` that the prefix, the text and the line
  // starts all allow; past the last possible start (the length, or past it
  // for a match that may be empty) when there is none.
  std::uint64_t next(std::uint64_t pos, std::uint64_t length) {
    if (!needle && !lines && !ends) [[likely]] return scan->next(pos);
    return next_combined(pos, length);
  }

  // `next` with a text, line starts or the subject's ends to agree on.
  [[gnu::noinline]] std::uint64_t next_combined(std::uint64_t pos, std::uint64_t length) {
    for (;;) {
      std::uint64_t at = pos;
      if (needle) at = needle->next(at);
      if (lines && at < length) at = lines->next(at);
      if (scan && at < length) at = scan_next(at, length);
      if (at == pos || at >= length) return at;
      pos = at;
    }
  }

  // The prefix's next candidate, with the subject's start and end where a
  // match may begin there as well.
  std::uint64_t scan_next(std::uint64_t pos, std::uint64_t length) {
    if (!ends) return scan->next(pos);
    const StartFilter& f = scan->filter();
    if (f.or_at_start && pos == 0) return 0;
    const std::uint64_t at = scan->next(pos);
    return f.or_at_end && at >= length ? length : at;
  }
};

// The search loop from `start`: Match with the match's start in `at` and
// its end in `end`, NoMatch, or Stopped with the budget's status set.
[[gnu::always_inline]] inline SearchStatus search_loop(MatcherState& st, SearchPlan& plan, SubjectKind kind, std::uint64_t start, bool one_attempt,
                         std::uint64_t& at, std::uint64_t& end) {
  const RegexSubject& subject = st.subject;
  RegexStepBudget& budget = *st.budget;
  // Positions the filter passes over cost one step each, taken in one charge,
  // so the budget still bounds the whole search.
  auto skip = [&](std::uint64_t positions) { return positions == 0 || regexp_budget_charge(budget, positions, 1); };
  std::uint64_t pos = start;
  for (;;) {
    if (plan.filtered) {
      const std::uint64_t next = plan.next(pos, subject.length);
      if (!skip(std::min(next, subject.length) - pos)) return SearchStatus::Stopped;
      if (next > subject.length || (next == subject.length && plan.nonempty)) return SearchStatus::NoMatch;
      pos = next;
    }
    if (const std::uint64_t e = run_backtracker(st, kind, pos); e != kNoMatchEnd) {
      at = pos;
      end = e;
      return SearchStatus::Match;
    }
    if (budget.status != BudgetStatus::Running) return SearchStatus::Stopped;
    if (plan.anchored) {
      return skip(subject.length - pos) ? SearchStatus::NoMatch : SearchStatus::Stopped;
    }
    if (one_attempt || pos >= subject.length) return SearchStatus::NoMatch;
    pos = kind == SubjectKind::Utf16 ? Utf16Cursor::step_next(subject, pos) : pos + 1;
  }
}

// A Unicode-mode search on UTF-16 never starts on the second half of a pair.
std::uint64_t utf16_start(const RegexSubject& s, SubjectKind kind, std::uint64_t start) {
  if (kind == SubjectKind::Utf16 && start > 0 && start < s.length && is_trail(s.units[start]) &&
      is_lead(s.units[start - 1])) {
    return start - 1;
  }
  return start;
}

}  // namespace

bool single_char_accepts(const RegexProgram& p, const RegexInstruction& in, std::uint32_t u) {
  return unit_matches(p, in, u);
}

bool regex_anchored_start_refused(const RegexProgram& program, std::int32_t unit) {
  const StartFilter& f = program.start;
  if (!f.anchored || f.prefix_length == 0) return false;
  return unit < 0 || !f.prefix[0].contains(static_cast<std::uint32_t>(unit));
}

SearchResult regex_search(const RegexProgram& program, const RegexSubject& subject, SubjectKind kind,
                          std::uint64_t start, bool one_attempt, RegexStepBudget& budget, bool captures) {
  SearchResult out;
  if (start > subject.length) return out;
  // An anchored search whose first unit no match begins with ends before a
  // matcher state is made, with the charge of the anchored search's refusal.
  if (!one_attempt && program.start.anchored) {
    const std::int32_t unit = start == subject.length ? -1
                              : kind == SubjectKind::Bytes
                                  ? static_cast<std::int32_t>(subject.bytes[start])
                                  : static_cast<std::int32_t>(subject.units[start]);
    if (regex_anchored_start_refused(program, unit)) {
      if (subject.length != start && !regexp_budget_charge(budget, subject.length - start, 1)) {
        out.status = SearchStatus::Stopped;
        out.stop = budget.status;
      }
      return out;
    }
  }
  MatcherState st(program, subject, budget);
  SearchPlan plan(program.start, subject, kind, one_attempt);
  std::uint64_t at = 0, end = 0;
  out.status = search_loop(st, plan, kind, start, one_attempt, at, end);
  if (out.status == SearchStatus::Match) {
    if (captures) build_regex_match(st, at, end, out.match);
    else out.match.range = {at, end};
  }
  if (out.status == SearchStatus::Stopped) out.stop = budget.status;
  return out;
}

struct RegexScanner::State {
  MatcherState matcher;
  SearchPlan plan;
  SubjectKind kind;
  std::uint64_t chunk;
  std::uint64_t remaining;
  State(const RegexProgram& program, const RegexSubject& subject, SubjectKind k, RegexStepBudget& budget)
      : matcher(program, subject, budget), plan(program.start, matcher.subject, k, false), kind(k),
        chunk(budget.chunk), remaining(budget.remaining) {}
  // The allowance the budget had at the start, for the next search.
  void refill() {
    RegexStepBudget& budget = *matcher.budget;
    budget.chunk = chunk;
    budget.remaining = remaining;
    budget.status = BudgetStatus::Running;
  }
};

RegexScanner::RegexScanner(const RegexProgram& program, const RegexSubject& subject, SubjectKind kind,
                           RegexStepBudget& budget) {
  static_assert(sizeof(State) <= kStateBytes);
  static_assert(alignof(State) <= alignof(std::max_align_t));
  ::new (static_cast<void*>(storage_)) State(program, subject, kind, budget);
}

namespace {

RegexSubject scanner_subject(const RegexProgram& program, const std::uint8_t* bytes, const char16_t* units,
                             std::uint64_t length) {
  RegexSubject s;
  if (bytes) s.bytes = bytes;
  else s.units = units;
  s.length = length;
  s.unicode = (program.flags.unicode || program.flags.unicode_sets) ? 1 : 0;
  return s;
}

SubjectKind scanner_kind(const RegexProgram& program, const std::uint8_t* bytes) {
  if (bytes) return SubjectKind::Bytes;
  return (program.flags.unicode || program.flags.unicode_sets) ? SubjectKind::Utf16 : SubjectKind::Ucs2;
}

}  // namespace

RegexScanner::RegexScanner(const RegexProgram& program, const std::uint8_t* bytes, const char16_t* units,
                           std::uint64_t length, RegexStepBudget& budget)
    : RegexScanner(program, scanner_subject(program, bytes, units, length), scanner_kind(program, bytes), budget) {}

RegexScanner::~RegexScanner() { state().~State(); }

SearchStatus RegexScanner::next(std::uint64_t start, std::pair<std::uint64_t, std::uint64_t>& range) {
  State& s = state();
  s.refill();
  if (start > s.matcher.subject.length) return SearchStatus::NoMatch;
  start = utf16_start(s.matcher.subject, s.kind, start);
  SearchStatus status = search_loop(s.matcher, s.plan, s.kind, start, false, range.first, range.second);
  // The next search starts with every group unset, as a fresh one does.
  if (status == SearchStatus::Match) {
    for (CaptureSlot& g : s.matcher.groups) g = CaptureSlot{};
  }
  return status;
}

SearchStatus RegexScanner::next_match(std::uint64_t start, RegexMatch& match) {
  State& s = state();
  s.refill();
  if (start > s.matcher.subject.length) return SearchStatus::NoMatch;
  start = utf16_start(s.matcher.subject, s.kind, start);
  std::uint64_t at = 0, end = 0;
  SearchStatus status = search_loop(s.matcher, s.plan, s.kind, start, false, at, end);
  if (status == SearchStatus::Match) {
    build_regex_match(s.matcher, at, end, match);
    for (CaptureSlot& g : s.matcher.groups) g = CaptureSlot{};
  }
  return status;
}

SearchStatus RegexScanner::attempt(std::uint64_t start, RegexMatch& match) {
  State& s = state();
  s.refill();
  if (start > s.matcher.subject.length) return SearchStatus::NoMatch;
  start = utf16_start(s.matcher.subject, s.kind, start);
  // A failed run leaves every group and loop record as it found it (each
  // change it made is undone on the way back), so the state serves again.
  if (const std::uint64_t end = run_backtracker(s.matcher, s.kind, start); end != kNoMatchEnd) {
    build_regex_match(s.matcher, start, end, match);
    // The next attempt starts with every group unset, as a fresh one does.
    for (CaptureSlot& g : s.matcher.groups) g = CaptureSlot{};
    return SearchStatus::Match;
  }
  return s.matcher.budget->status != BudgetStatus::Running ? SearchStatus::Stopped : SearchStatus::NoMatch;
}

void RegexScanner::rebase(const std::uint8_t* bytes, const char16_t* units) {
  state().matcher.subject.bytes = bytes;
  state().matcher.subject.units = units;
}

RegexScanner regex_scanner_bytes(const RegexProgram& program, const std::uint8_t* bytes, std::uint64_t length,
                                 RegexStepBudget& budget) {
  return RegexScanner(program, bytes, nullptr, length, budget);
}

RegexScanner regex_scanner_utf16(const RegexProgram& program, const char16_t* units, std::uint64_t length,
                                 RegexStepBudget& budget) {
  return RegexScanner(program, nullptr, units, length, budget);
}

SearchResult regex_exec_bytes(const RegexProgram& program, const std::uint8_t* bytes, std::uint64_t length,
                              std::uint64_t start, bool one_attempt, RegexStepBudget& budget, bool captures) {
  RegexSubject s;
  s.bytes = bytes;
  s.length = length;
  s.unicode = (program.flags.unicode || program.flags.unicode_sets) ? 1 : 0;
  return regex_search(program, s, SubjectKind::Bytes, start, one_attempt, budget, captures);
}

SearchResult regex_exec_utf16(const RegexProgram& program, const char16_t* units, std::uint64_t length,
                              std::uint64_t start, bool one_attempt, RegexStepBudget& budget, bool ascii,
                              bool captures) {
  bool unicode = program.flags.unicode || program.flags.unicode_sets;
  if (start > length) return SearchResult{};
  RegexSubject s;
  s.units = units;
  s.length = length;
  s.unicode = unicode ? 1 : 0;
  // An all-ASCII subject has no pairs: its units are read one by one, in place.
  if (ascii) return regex_search(program, s, SubjectKind::Ucs2, start, one_attempt, budget, captures);
  SubjectKind kind = unicode ? SubjectKind::Utf16 : SubjectKind::Ucs2;
  return regex_search(program, s, kind, utf16_start(s, kind, start), one_attempt, budget, captures);
}

}  // namespace kelvo::rexil
