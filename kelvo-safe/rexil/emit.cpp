// Turns the optimised IR into the instruction list, iteratively over a work stack.
#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/rexil/program.h"
#include "kelvo-safe/rexil/unicode.h"

namespace kelvo::rexil {

namespace {

// Emit expands one IR node. The other kinds hold work that must wait until a subtree's
// instructions are in place, such as filling in a jump target or restoring the direction.
enum class Work : std::uint8_t { Emit, FinishLoop, FinishLookaround, AfterLeft, PatchAlt, EndGroup };

// a and b hold indices of instructions to patch rather than pointers, because the instruction
// vector reallocates as it grows; for EndGroup a is the group number instead. flag carries the
// emission direction to restore after a lookaround.
struct Item {
  Work kind;
  const IrNode* node = nullptr;
  std::uint32_t a = 0, b = 0;
  bool flag = false;
};

// Items come off the back of the stack, so whatever must run last is pushed first: a construct
// pushes its finishing item, then its body. The body's whole subtree is therefore emitted before
// the finisher runs, and here() is then the first index after it. Nested patterns cost stack
// entries here, not C++ recursion.
class Emitter {
 public:
  Emitter(RegexProgram& p, std::vector<std::string>& names, RegexCompileTicker* ticker)
      : p_(p), names_(names), ticker_(ticker) {}

  bool run(const IrNode& root) {
    stack_.push_back({Work::Emit, &root});
    while (!stack_.empty()) {
      // Copied out, since handle pushes onto the same vector and could move the element.
      Item it = stack_.back();
      stack_.pop_back();
      const std::size_t before = p_.insns.size();
      handle(it);
      // The bound is tested after each item, so the vector may pass it by what one item emits
      // before the compile is given up.
      if (p_.insns.size() > kMaxProgramInstructions) return false;
      // An item costs one step plus one per instruction it added, so nodes that emit nothing still
      // count.
      if (ticker_ != nullptr && !ticker_->tick(1 + p_.insns.size() - before)) return false;
    }
    return true;
  }

 private:
  RegexProgram& p_;
  std::vector<std::string>& names_;
  std::vector<Item> stack_;
  RegexCompileTicker* ticker_;
  std::uint32_t next_loop_ = 0;
  bool backward_ = false;

  std::uint32_t here() const { return std::uint32_t(p_.insns.size()); }

  std::uint32_t emit(RegexInstruction i) {
    p_.insns.push_back(i);
    return here() - 1;
  }

  static RegexInstruction op(Op o) {
    RegexInstruction i;
    i.op = o;
    return i;
  }

  RegexInstruction& expect(std::uint32_t at, Op o, const char* message) {
    if (at >= p_.insns.size() || p_.insns[at].op != o) kelvo::fatal(message);
    return p_.insns[at];
  }

  void emit_char(std::uint32_t c) {
    auto i = op(Op::Char);
    i.c = c;
    emit(i);
  }

  void emit_char_set(const std::vector<std::uint32_t>& chars) {
    if (chars.empty()) {
      emit(op(Op::JustFail));
      return;
    }
    if (chars.size() > 4) kelvo::fatal("Unicode case fold exceeded maximum expansion");
    auto i = op(Op::CharSet);
    // Unused slots repeat the first character, so two characters x and y fill the four as x, y, x,
    // x and no slot holds a value outside the set.
    for (std::size_t k = 0; k < 4; ++k) i.chars[k] = k < chars.size() ? chars[k] : chars[0];
    emit(i);
  }

  void emit_string(const CodePointString& s, bool icase) {
    std::size_t count = s.size();
    for (std::size_t k = 0; k < count; ++k) {
      // In a lookbehind the string is laid down from its last character, as the parser reverses
      // only Concat children and leaves strings in reading order.
      char32_t ch = backward_ ? s[count - 1 - k] : s[k];
      auto eq = case_equivalents(std::uint32_t(ch), icase, p_.flags.unicode);
      if (eq.empty()) kelvo::fatal("Char should always unfold to at least itself");
      if (eq.size() == 1) emit_char(eq[0]);
      else emit_char_set(eq);
    }
  }

  void handle(const Item& it) {
    switch (it.kind) {
      case Work::Emit:
        emit_node(*it.node);
        break;
      case Work::FinishLoop: {
        auto i = op(Op::LoopAgain);
        i.index = it.a;
        emit(i);
        expect(it.a, Op::EnterLoop, "Should be an EnterLoop instruction").loop.exit = here();
        break;
      }
      case Work::FinishLookaround: {
        emit(op(Op::Goal));
        // Taken after the Goal is emitted, since that push may reallocate the vector and leave an
        // earlier reference dangling.
        RegexInstruction& la = p_.insns.at(it.a);
        if (la.op != Op::Lookahead && la.op != Op::Lookbehind) kelvo::fatal("Should be a Lookaround instruction");
        la.index = here();
        backward_ = it.flag;
        break;
      }
      case Work::AfterLeft: {
        // An alternation a|b is laid out as Alt, a, Jump, b. With Alt at 0 and one instruction per
        // side, Jump is 2 and b is 3; PatchAlt then points Alt to 3 and Jump to 4.
        std::uint32_t jump = emit(op(Op::Jump));
        stack_.push_back({Work::PatchAlt, nullptr, it.a, jump});
        stack_.push_back({Work::Emit, it.node});
        break;
      }
      case Work::PatchAlt:
        expect(it.a, Op::Alt, "Should be an Alt instruction").index = it.b + 1;
        expect(it.b, Op::Jump, "Should be a Jump instruction").index = here();
        break;
      case Work::EndGroup: {
        auto i = op(Op::EndCaptureGroup);
        i.group = std::uint16_t(it.a);
        emit(i);
        break;
      }
    }
  }

  void emit_node(const IrNode& n) {
    switch (n.kind) {
      case IrKind::Empty:
        break;
      case IrKind::Goal:
        emit(op(Op::Goal));
        break;
      case IrKind::Char:
        emit_char(n.c);
        break;
      case IrKind::CharSet:
        emit_char_set(n.chars);
        break;
      case IrKind::Concat:
        // Pushed from the last child so that the first is popped, and emitted, first.
        for (auto k = n.children.size(); k-- > 0;) stack_.push_back({Work::Emit, n.children[k].get()});
        break;
      case IrKind::Alt: {
        std::uint32_t alt = emit(op(Op::Alt));
        stack_.push_back({Work::AfterLeft, n.right.get(), alt});
        stack_.push_back({Work::Emit, n.left.get()});
        break;
      }
      case IrKind::MatchAny:
        emit(op(Op::MatchAny));
        break;
      case IrKind::MatchAnyExceptLineTerminator:
        emit(op(Op::MatchAnyExceptLineTerminator));
        break;
      case IrKind::LineAnchor: {
        auto i = op(n.is_end ? Op::EndOfLine : Op::StartOfLine);
        i.flag = n.multiline;
        emit(i);
        break;
      }
      case IrKind::WordBoundary: {
        auto i = op(n.unicode_icase ? Op::WordBoundaryUnicodeICase : Op::WordBoundary);
        i.flag = n.invert;
        emit(i);
        break;
      }
      case IrKind::CaptureGroup: {
        if (p_.group_count == std::numeric_limits<std::uint32_t>::max()) kelvo::fatal("group count overflow");
        ++p_.group_count;
        // Groups need not arrive in number order, since a lookbehind emits its terms reversed, so
        // the table grows to the highest number seen. An unnamed group gets an empty name.
        if (names_.size() <= n.group) names_.resize(std::size_t(n.group) + 1);
        names_[n.group] = n.name ? *n.name : std::string();
        auto i = op(Op::BeginCaptureGroup);
        i.group = n.group;
        emit(i);
        stack_.push_back({Work::EndGroup, nullptr, n.group});
        stack_.push_back({Work::Emit, n.body.get()});
        break;
      }
      case IrKind::BackRef: {
        if (n.ref_group == 0) kelvo::fatal("BackRef to group 0");
        auto i = op(Op::BackRef);
        i.c = n.ref_group - 1;
        i.flag = n.icase;
        emit(i);
        break;
      }
      case IrKind::Bracket: {
        bool ascii = !n.invert;
        // An inverted class never counts as ASCII-only. An empty set that is not inverted does,
        // and yields a bitmap with no bit set.
        for (const auto& iv : n.set.intervals) ascii = ascii && iv.last <= 0x7F;
        if (ascii) {
          auto i = op(Op::AsciiBracket);
          for (const auto& iv : n.set.intervals)
            for (std::uint32_t v = iv.first; v <= iv.last; ++v) i.bitmap.set(v);
          emit(i);
        } else {
          p_.brackets.push_back(BracketClass{n.set.intervals, n.invert});
          auto i = op(Op::Bracket);
          i.bracket = p_.brackets.size() - 1;
          // The answers for the ASCII characters, so that the matcher
          // searches the intervals only for the others.
          std::vector<bool> inside(128, false);
          for (const auto& iv : n.set.intervals)
            for (std::uint32_t v = iv.first; v <= iv.last && v < 128; ++v) inside[v] = true;
          for (std::uint32_t v = 0; v < 128; ++v)
            if (inside[v] != n.invert) i.bitmap.set(v);
          emit(i);
        }
        break;
      }
      case IrKind::StringAlternatives: {
        if (n.strings.empty()) {
          emit(op(Op::JustFail));
          break;
        }
        std::vector<std::uint32_t> jumps;
        // Each string but the last gets an Alt before it and a Jump after it, in list order. The
        // Alt can be patched at once, while the Jumps wait for the end of the last string.
        for (std::size_t k = 0; k + 1 < n.strings.size(); ++k) {
          std::uint32_t alt = emit(op(Op::Alt));
          emit_string(n.strings[k], n.icase);
          jumps.push_back(emit(op(Op::Jump)));
          if (p_.insns[alt].op != Op::Alt) kelvo::fatal("internal error: entered unreachable code: Instruction should be Alt");
          p_.insns[alt].index = here();
        }
        emit_string(n.strings.back(), n.icase);
        for (std::uint32_t j : jumps) {
          if (p_.insns[j].op != Op::Jump) kelvo::fatal("internal error: entered unreachable code: Instruction should be Jump");
          p_.insns[j].index = here();
        }
        break;
      }
      case IrKind::LookaroundAssertion: {
        auto i = op(n.backwards ? Op::Lookbehind : Op::Lookahead);
        i.flag = n.negate;
        i.group = n.start_group;
        i.end_group = n.end_group;
        std::uint32_t at = emit(i);
        // The current direction is saved in the item before it is overwritten, so that a lookahead
        // inside a lookbehind emits forwards and the rest of the lookbehind goes on backwards.
        stack_.push_back({Work::FinishLookaround, nullptr, at, 0, backward_});
        backward_ = n.backwards;
        stack_.push_back({Work::Emit, n.body.get()});
        break;
      }
      case IrKind::Loop: {
        if (next_loop_ >= 65535) kelvo::fatal("loop id overflow");
        auto i = op(Op::EnterLoop);
        i.loop.loop_id = std::uint16_t(next_loop_++);
        i.loop.min_iters = n.min;
        i.loop.max_iters = n.max.value_or(kUnbounded);
        i.loop.greedy = n.greedy;
        std::uint32_t at = emit(i);
        ++p_.loop_count;
        // One reset for each group in the half-open range from start_group to end_group, placed
        // inside the loop ahead of the body.
        for (std::uint32_t g = n.start_group; g < n.end_group; ++g) {
          auto r = op(Op::ResetCaptureGroup);
          r.group = std::uint16_t(g);
          emit(r);
        }
        stack_.push_back({Work::FinishLoop, nullptr, at});
        stack_.push_back({Work::Emit, n.body.get()});
        break;
      }
      case IrKind::Loop1CharBody: {
        auto i = op(Op::Loop1CharBody);
        i.loop.greedy = n.greedy;
        i.loop.min_iters = n.min;
        i.loop.max_iters = n.max.value_or(kUnbounded);
        emit(i);
        // The body follows directly, with no closing instruction and no loop id; the optimiser
        // gives this form only to nodes that emit exactly one instruction.
        stack_.push_back({Work::Emit, n.body.get()});
        break;
      }
    }
  }
};

}  // namespace

bool emit_instructions(RegexProgram& program, std::vector<std::string>& names, const IrNode& root,
                       RegexCompileTicker* ticker) {
  return Emitter(program, names, ticker).run(root);
}

}  // namespace kelvo::rexil
