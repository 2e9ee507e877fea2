#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/verifier.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <vector>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

namespace {

enum class Special : std::uint8_t {
  None, PopA, PopPairsA, Call, PushFlagA, PushFlagB, ShapeKeys, Truncate, BindArguments, ReferencesA, NeedsIterator,
  PatternBegin, PatternBody, PatternEnd, ClassParent,
};

struct Effect {
  std::int8_t pops, pushes, handler, iterator, reference, environment;
  Special special;
};

constexpr Effect kEffects[kOpcodeCount] = {
#define X(name, pops, pushes, h, it, ref, env, special) {pops, pushes, h, it, ref, env, Special::special},
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction_effects.inc"
#undef X
};

// A call's argument count field when the count is in the result register.
constexpr std::uint16_t kSpreadCount = 0xFFFF;

struct State {
  std::int64_t depth = 0;
  bool at_least = false;  // the depth is a lower bound (an exception target)
  bool dynamic = false;   // a spread count: the depth is not known
  std::int64_t handlers = 0;
  std::int64_t iterators = 0;
  std::int64_t environments = 0;
};

// The case targets of a JumpToCase whose table exists.
std::vector<std::uint32_t> case_targets(const ExecutableRecord& record, const Insn& in) {
  std::vector<std::uint32_t> targets;
  if (!record.switch_tables || in.b >= record.switch_tables->size()) return targets;
  const SwitchTable& table = (*record.switch_tables)[in.b];
  for (const CaseEntry& c : table.cases) targets.push_back(c.target);
  if (table.dense) {
    for (std::uint32_t t : *table.dense) {
      if (t != 0) targets.push_back(t);
    }
  }
  return targets;
}

// The first slot operand of `in` that does not lie below `depth` (the
// value-stack depth when it starts), as the refusal's text. Slot fields, the
// slot of a fused operator word (not the constant form's, nor a move that
// pushes) and of a step word count; the binding instructions that write
// their slots themselves, and a binding pattern's element instructions
// (which its begin instruction reads), name none here. The second slot of
// the two pair forms is counted after the first push, the slot of the
// operator-and-move form after its pop.
// EvaluateApplyOfArguments reads the kept arguments and the arguments
// object's slot, which lies below its three operands; CreateRestArgumentsArray
// reads the kept arguments alone.
std::optional<std::string> forwarded_apply_refusal(const ExecutableRecord& record, const Insn& in, std::int64_t depth) {
  if (in.op != Op::EvaluateApplyOfArguments && in.op != Op::CreateRestArgumentsArray) return std::nullopt;
  if (record.direct_arguments != kKeptArguments) return std::string("not in a body that keeps its arguments");
  if (in.op == Op::CreateRestArgumentsArray) return std::nullopt;
  if (std::int64_t{in.a} + 3 >= depth) return "slot " + std::to_string(in.a) + " is not below the call's operands";
  return std::nullopt;
}

std::optional<std::string> slot_past_depth(const Insn& in, std::int64_t depth) {
  const Special special = kEffects[static_cast<std::uint8_t>(in.op)].special;
  if (special == Special::PatternBody || special == Special::PatternEnd) return std::nullopt;
  if (in.op == Op::BindArguments || in.op == Op::BindingPatternBindToIndex) return std::nullopt;
  const OpInfo& info = in.info();
  const std::uint16_t fields[4] = {in.a, in.b, in.c, in.d};
  for (std::uint32_t f = 0; f < 4; ++f) {
    std::int64_t slot = -1;
    if (info.fields[f] == OperandKind::Slot) slot = fields[f];
    if (info.fields[f] == OperandKind::OpWord && in.op != Op::ApplyBinaryOperatorWithConstant &&
        (in.op != Op::ApplyBinaryOperatorAndMove || !operator_word_pushes(fields[f]))) {
      slot = operator_word_slot(fields[f]);
    }
    if (info.fields[f] == OperandKind::Step) slot = fields[f] & 0x1FFF;
    std::int64_t d = depth;
    if (f == 1 && (in.op == Op::LoadFromIndexGetFromIndex || in.op == Op::LoadFromIndexLoadFromIndex)) ++d;
    // The moving form pops its left operand before it writes the slot.
    if (in.op == Op::ApplyBinaryOperatorAndMove) --d;
    if (slot >= d) return "slot " + std::to_string(slot) + " is not below the stack depth " + std::to_string(d);
  }
  return std::nullopt;
}

// The values `in` pops and pushes, from its effects and operands; a call
// with a run-time count pops its fixed values only here.
struct StackChange {
  std::int64_t pops = 0, pushes = 0;
};
StackChange stack_change(const Heap& heap, const ExecutableRecord& record, const Insn& in) {
  const Effect& fx = kEffects[static_cast<std::uint8_t>(in.op)];
  StackChange c{fx.pops, fx.pushes};
  switch (fx.special) {
    case Special::PopA: c.pops += in.a; break;
    case Special::PopPairsA: c.pops += 2 * static_cast<std::int64_t>(in.a); break;
    case Special::Call:
      if (in.a != kSpreadCount) c.pops += in.a;
      break;
    case Special::PushFlagA: c.pushes += operator_word_pushes(in.a) ? 1 : 0; break;
    case Special::PushFlagB: c.pushes += operator_word_pushes(in.b) ? 1 : 0; break;
    case Special::ShapeKeys:
      if (in.a < record.shapes.size()) {
        std::uint32_t shape = record.shapes[in.a].index();
        std::uint32_t slot = heap.slot_of(HeapKind::ObjectShapes, shape);
        if (slot < heap.object_shapes.size()) c.pops += heap.object_shapes[slot].key_count;
      }
      break;
    case Special::BindArguments: c.pushes += in.b; break;
    case Special::ClassParent:
      if (in.op == Op::ClassDefineConstructor) {
        c.pops += in.b != 0 ? 1 : 0;
      } else if (in.a < record.classes.size()) {
        c.pops += record.classes[in.a].derived != 0 ? 1 : 0;
      }
      break;
    default: break;
  }
  return c;
}

class Verifier {
 public:
  Verifier(const Heap& heap, const ExecutableRecord& record) : heap_(heap), record_(record) {}

  std::optional<VerifyError> run(VerifyEntry entry) {
    if (auto e = decode_all()) return e;
    for (const Insn& in : insns_) {
      if (auto e = check_operands(in)) return e;
    }
    if (auto e = check_adjacency()) return e;
    State start;
    if (entry == VerifyEntry::DirectArguments) {
      start.depth = direct_entry_depth(record_.direct_arguments, record_.direct_argument_count);
    }
    if (entry == VerifyEntry::Function) start.iterators = 1;
    return interpret(start);
  }

 private:
  VerifyError error(const Insn& in, std::string text) { return VerifyError{in.pos, in.op, std::move(text)}; }
  std::uint32_t length() const { return record_.stream_length(); }
  std::size_t constants() const { return record_.code ? record_.code->constants.size() : 0; }

  std::optional<VerifyError> decode_all() {
    const std::uint8_t* bytes = record_.bytes();
    for (std::uint32_t pos = 0; pos < length();) {
      std::uint8_t code = bytes[pos];
      if (!kOpInfo[code].valid) return VerifyError{pos, std::nullopt, "not an instruction"};
      if (static_cast<std::uint64_t>(pos) + 1 + kOpInfo[code].size > length()) {
        return VerifyError{pos, static_cast<Op>(code), "operand cut off by the end of the stream"};
      }
      Insn in = decode_instruction(bytes, length(), pos);
      index_of_[pos] = insns_.size();
      insns_.push_back(in);
      pos = in.next();
    }
    return std::nullopt;
  }

  bool is_start(std::uint32_t pos) const { return pos == length() || index_of_.count(pos) != 0; }

  std::optional<VerifyError> check_index(const Insn& in, const char* what, std::uint32_t i, std::size_t size) {
    if (i < size) return std::nullopt;
    return error(in, std::string(what) + " index " + std::to_string(i) + " out of range");
  }

  std::optional<VerifyError> check_operands(const Insn& in) {
    const std::uint16_t fields[4] = {in.a, in.b, in.c, in.d};
    const OpInfo& info = in.info();
    for (std::uint32_t f = 0; f < 4; ++f) {
      std::uint16_t v = fields[f];
      std::optional<VerifyError> e;
      switch (info.fields[f]) {
        case OperandKind::Const: e = check_index(in, "constant", v, constants()); break;
        case OperandKind::Str:
        case OperandKind::Key: {
          e = check_index(in, "constant", v, constants());
          if (e) break;
          Value c = record_.code->constants[v];
          bool ok = c.is_string() || (info.fields[f] == OperandKind::Key &&
                                      (c.tag() == Tag::Symbol || c.tag() == Tag::Integer));
          if (!ok) {
            e = error(in, "constant " + std::to_string(v) +
                              (info.fields[f] == OperandKind::Str ? " is not a string" : " is not a property key"));
          }
          break;
        }
        case OperandKind::Wide: e = check_index(in, "wide constant", in.word, record_.wide_constants.size()); break;
        case OperandKind::Cache:
          e = check_index(in, "cache", v, record_.code ? record_.code->lookup_caches.size() : 0);
          break;
        case OperandKind::Site: e = check_index(in, "site", v, record_.code ? record_.code->sites.size() : 0); break;
        case OperandKind::Func: e = check_index(in, "function", v, record_.functions.size()); break;
        case OperandKind::Arrow: e = check_index(in, "arrow function", v, record_.arrows.size()); break;
        case OperandKind::Class: e = check_index(in, "class", v, record_.classes.size()); break;
        case OperandKind::Shape: e = check_index(in, "shape", v, record_.shapes.size()); break;
        case OperandKind::Case:
          e = check_index(in, "switch table", v, record_.switch_tables ? record_.switch_tables->size() : 0);
          break;
        case OperandKind::Flag:
          if (v > 1) e = error(in, "flag " + std::to_string(v) + " is not 0 or 1");
          break;
        case OperandKind::OpWord: {
          std::uint8_t code = operator_word_code(v);
          if (code > 11 || code == kExponentOperator) {
            e = error(in, "operator code " + std::to_string(code) + " is not a fused operator");
          }
          break;
        }
        case OperandKind::Target:
          if (!is_start(in.target)) e = error(in, "jump target " + std::to_string(in.target) + " is not an instruction start");
          break;
        default: break;
      }
      if (e) return e;
    }
    if (in.op == Op::ThrowError && in.a > 7 && in.a != 0xFFFF) {
      return error(in, "error kind " + std::to_string(in.a) + " out of range");
    }
    if (in.op == Op::JumpIfResultComparesWithConstant) {
      if (in.a > 11) return error(in, "comparison kind " + std::to_string(in.a) + " out of range");
      if (in.a <= 9) return check_index(in, "constant", in.b, constants());
      if (in.b > 7) return error(in, "typeof code " + std::to_string(in.b) + " out of range");
    }
    if (in.op == Op::JumpToCase && record_.switch_tables && in.b < record_.switch_tables->size()) {
      for (std::uint32_t t : case_targets(record_, in)) {
        if (!is_start(t)) return error(in, "case target " + std::to_string(t) + " is not an instruction start");
      }
    }
    return std::nullopt;
  }

  const Insn* after(std::size_t i, std::size_t k) const { return i + k < insns_.size() ? &insns_[i + k] : nullptr; }
  static bool is(const Insn* in, Op op) { return in != nullptr && in->op == op; }

  std::optional<VerifyError> check_adjacency() {
    bool seen_yield = false;
    for (std::size_t i = 0; i < insns_.size(); ++i) {
      const Insn& in = insns_[i];
      Special s = kEffects[static_cast<std::uint8_t>(in.op)].special;
      if (s == Special::PatternBody || s == Special::PatternEnd) return error(in, "binding-pattern instruction outside a pattern");
      if (s == Special::PatternBegin) {
        PatternGroup group = pattern_group_end(i);
        if (group.error != nullptr) return error(insns_[group.end], group.error);
        pattern_end_[i] = group.end;
        i = group.end;
        continue;
      }
      if (in.op == Op::Yield || in.op == Op::YieldValue) {
        // The generator start (StoreConstant undefined, Yield) resumes only
        // normally.
        bool generator_start = !seen_yield && in.op == Op::Yield && i > 0 && insns_[i - 1].op == Op::StoreConstant &&
                               insns_[i - 1].a < constants() && record_.code->constants[insns_[i - 1].a].is_undefined();
        seen_yield = true;
        if (!generator_start && !is(after(i, 1), Op::Jump)) return error(in, "not followed by Jump");
      }
      if (in.op == Op::AsyncIteratorClose && !(is(after(i, 1), Op::VerifyIsObject) && is(after(i, 2), Op::Store))) {
        return error(in, "not followed by VerifyIsObject and Store");
      }
      if (in.op == Op::AsyncIteratorCloseWithError &&
          !(is(after(i, 1), Op::PopExceptionJumpTarget) && is(after(i, 2), Op::Store))) {
        return error(in, "not followed by PopExceptionJumpTarget and Store");
      }
    }
    return std::nullopt;
  }

  struct PatternGroup {
    std::size_t end = 0;
    const char* error = nullptr;
  };

  // The instruction that ends the binding-pattern group begun at `begin`. A
  // nested group follows BindingPatternGetValue, GetValueNamed or
  // GetRestValue; the group of a rest value also ends the group around it.
  PatternGroup pattern_group_end(std::size_t begin) const {
    std::size_t depth = 1;
    bool opens = false, rest_opens = false;
    for (std::size_t i = begin + 1; i < insns_.size(); ++i) {
      Op op = insns_[i].op;
      Special s = kEffects[static_cast<std::uint8_t>(op)].special;
      if (opens) {
        if (s != Special::PatternBegin) return {i, "a nested binding pattern expected"};
        opens = false;
        if (!rest_opens) ++depth;
        continue;
      }
      if (s == Special::PatternEnd) {
        if (--depth == 0) return {i, nullptr};
        continue;
      }
      if (s != Special::PatternBody) return {i, "instruction inside a binding pattern"};
      if (op == Op::BindingPatternGetValue || op == Op::BindingPatternGetValueNamed || op == Op::BindingPatternGetRestValue) {
        opens = true;
        rest_opens = op == Op::BindingPatternGetRestValue;
      }
    }
    return {insns_.size() - 1, "binding pattern not finished"};
  }

  // Merges `s` into the state recorded at `pos`; answers whether it changed.
  std::optional<VerifyError> merge(const Insn& from, std::uint32_t pos, const State& s, bool& changed) {
    changed = false;
    if (pos == length()) return std::nullopt;
    auto it = states_.find(pos);
    if (it == states_.end()) {
      states_[pos] = s;
      changed = true;
      return std::nullopt;
    }
    State& t = it->second;
    auto differs = [&](const char* what, std::int64_t a, std::int64_t b) {
      return error(from, std::string(what) + " differs at " + std::to_string(pos) + " (" + std::to_string(a) + " and " +
                             std::to_string(b) + ")");
    };
    if (t.handlers != s.handlers) return differs("exception handler depth", t.handlers, s.handlers);
    if (t.iterators != s.iterators) return differs("iterator depth", t.iterators, s.iterators);
    if (t.environments != s.environments) return differs("environment depth", t.environments, s.environments);
    // A spread argument loop: each round leaves one more argument on the
    // stack, so the depth at its head is not known.
    bool spread_round = from.op == Op::Jump && pos < from.pos && s.iterators > 0 && s.depth > t.depth &&
                        insns_[index_of_.at(pos)].op == Op::IteratorStepValue;
    if (t.dynamic || s.dynamic || spread_round) {
      changed = !t.dynamic;
      t.dynamic = true;
      return std::nullopt;
    }
    if (t.at_least || s.at_least) {
      // A lower bound joined with anything keeps the smaller bound.
      std::int64_t d = std::min(t.depth, s.depth);
      changed = d != t.depth || !t.at_least;
      t.depth = d;
      t.at_least = true;
      return std::nullopt;
    }
    if (t.depth != s.depth) return differs("stack depth", t.depth, s.depth);
    return std::nullopt;
  }

  std::optional<VerifyError> interpret(const State& start) {
    std::deque<std::uint32_t> work;
    bool changed = false;
    if (insns_.empty()) return std::nullopt;
    merge(insns_[0], 0, start, changed);
    work.push_back(0);
    while (!work.empty()) {
      std::uint32_t pos = work.front();
      work.pop_front();
      const Insn& in = insns_[index_of_[pos]];
      State s = states_[pos];
      std::vector<std::pair<std::uint32_t, State>> next;
      if (auto e = step(in, s, next)) return e;
      for (auto& [target, state] : next) {
        if (auto e = merge(in, target, state, changed)) return e;
        if (changed) work.push_back(target);
      }
    }
    return std::nullopt;
  }

  // The count slot a call with a run-time count reads in the instruction
  // before it.
  std::optional<std::uint32_t> spread_count_slot(const Insn& call) const {
    std::size_t i = index_of_.at(call.pos);
    if (i == 0) return std::nullopt;
    const Insn& before = insns_[i - 1];
    if (before.op == Op::GetValueFromIndex) return before.a;
    if (before.op == Op::LoadFromIndexGetFromIndex) return before.b;
    return std::nullopt;
  }

  std::optional<VerifyError> step(const Insn& in, State s, std::vector<std::pair<std::uint32_t, State>>& next) {
    const Effect& fx = kEffects[static_cast<std::uint8_t>(in.op)];
    // Slots read or written must lie below the depth.
    if (!s.dynamic) {
      if (std::optional<std::string> e = slot_past_depth(in, s.depth)) return error(in, std::move(*e));
      if (std::optional<std::string> e = forwarded_apply_refusal(record_, in, s.depth)) return error(in, std::move(*e));
    }
    const StackChange change = stack_change(heap_, record_, in);
    const std::int64_t pops = change.pops, pushes = change.pushes;
    if (fx.special == Special::Call && in.a == kSpreadCount) {
      // The run-time count was read from its slot just before: the call
      // takes that slot and everything above it.
      std::optional<std::uint32_t> count_slot = spread_count_slot(in);
      if (count_slot && *count_slot >= static_cast<std::uint32_t>(fx.pops)) {
        s.dynamic = false;
        s.at_least = false;
        s.depth = *count_slot;
      } else {
        s.dynamic = true;
      }
    }
    if (fx.special == Special::NeedsIterator && s.iterators < 1) return error(in, "no open iterator");
    if (!s.dynamic) {
      if (pops > s.depth) return error(in, "value stack underflow");
      s.depth += pushes - pops;
    }
    if (fx.special == Special::Truncate) {
      if (!s.dynamic && !s.at_least && in.a > s.depth) {
        return error(in, "truncates to " + std::to_string(in.a) + " above the stack depth " + std::to_string(s.depth));
      }
      s.depth = in.a;
      s.at_least = false;
      s.dynamic = false;
    }
    State before = s;
    s.handlers += fx.handler;
    s.iterators += fx.iterator;
    s.environments += fx.environment;
    if (s.handlers < 0) return error(in, "exception handler underflow");
    if (s.iterators < 0) return error(in, "iterator stack underflow");
    if (s.environments < 0) return error(in, "environment underflow");

    std::uint32_t follow = in.next();
    if (fx.special == Special::PatternBegin) {
      // The pattern's instructions are read by this one; continue after the
      // instruction that ends its group.
      follow = insns_[pattern_end_.at(index_of_[in.pos])].next();
    }
    if (in.op == Op::PushExceptionJumpTarget) {
      State handler = before;
      handler.at_least = !before.dynamic;
      next.emplace_back(in.target, handler);
      next.emplace_back(follow, s);
      return std::nullopt;
    }
    if (in.op == Op::AsyncIteratorClose || in.op == Op::AsyncIteratorCloseWithError) {
      // With nothing to await it skips the instructions that would take the
      // awaited value: the state there is the one after them. An await saves
      // the previous value on the stack, and the error form also pushes the
      // handler that ignores a rejection (the next PopExceptionJumpTarget
      // removes it).
      State skipped = s;
      if (in.op == Op::AsyncIteratorCloseWithError) ++s.handlers;
      s.depth += s.dynamic ? 0 : 1;
      next.emplace_back(follow + (in.op == Op::AsyncIteratorClose ? 4 : 2), skipped);
      next.emplace_back(follow, s);
      return std::nullopt;
    }
    if (in.op == Op::JumpToCase) {
      for (std::uint32_t t : case_targets(record_, in)) next.emplace_back(t, s);
    }
    if (is_jump_form(in.op)) next.emplace_back(in.target, s);
    if (!is_terminal(in.op)) next.emplace_back(follow, s);
    return std::nullopt;
  }

  const Heap& heap_;
  const ExecutableRecord& record_;
  std::vector<Insn> insns_;
  std::map<std::uint32_t, std::size_t> index_of_;
  // Per binding-pattern group: the index of its first and of its last
  // instruction.
  std::map<std::size_t, std::size_t> pattern_end_;
  std::map<std::uint32_t, State> states_;
};

}  // namespace

std::optional<VerifyError> verify_executable(const Heap& heap, const ExecutableRecord& record, VerifyEntry entry) {
  return Verifier(heap, record).run(entry);
}

std::uint32_t spread_count_slot_before(const std::uint8_t* bytes, std::uint32_t pos) {
  return pos >= 2 ? static_cast<std::uint32_t>(bytes[pos - 2] | (bytes[pos - 1] << 8)) : 0;
}

std::optional<VerifyError> verify_load_operands(const Heap& heap, const ExecutableRecord& record) {
  // Per opcode, the operands the check reads: a lookup cache or binding
  // site, a slot (as `slot_past_depth` counts them), a jump target, a
  // constant of the pool.
  struct Reads {
    bool cache = false, site = false, slot = false, target = false, constant = false;
  };
  static const std::array<Reads, 256> kReads = [] {
    std::array<Reads, 256> t{};
    for (std::size_t code = 0; code < kOpcodeCount; ++code) {
      for (OperandKind k : kOpInfo[code].fields) {
        t[code].cache |= k == OperandKind::Cache;
        t[code].site |= k == OperandKind::Site;
        t[code].slot |= k == OperandKind::Slot || k == OperandKind::OpWord || k == OperandKind::Step;
        t[code].target |= k == OperandKind::Target;
        t[code].constant |= k == OperandKind::Const || k == OperandKind::Str || k == OperandKind::Key;
      }
    }
    // The rest array reads the kept arguments below the frame.
    t[static_cast<std::size_t>(Op::CreateRestArgumentsArray)].slot = true;
    // A comparison with a constant names it in its second field.
    t[static_cast<std::size_t>(Op::JumpIfResultComparesWithConstant)].constant = true;
    return t;
  }();
  const std::uint32_t length = record.stream_length();
  const std::uint8_t* bytes = record.bytes();
  const std::size_t caches = record.code ? record.code->lookup_caches.size() : 0;
  const std::size_t sites = record.code ? record.code->sites.size() : 0;
  const std::size_t constants = record.code ? record.code->constants.size() : 0;
  // Every position the interpreter can start an instruction at: the entry,
  // each jump, handler and case target, and the instructions that follow
  // them up to a terminal one. An invalid byte or a cut-off operand ends its
  // run (the interpreter stops there with its own fatal error). Each
  // position keeps a lower bound of the value-stack depth there (-1 before
  // it is reached), the smallest one any way in gives; the interpreter keeps
  // the bounds true where the stream alone cannot (a handler's depth, a
  // spread call's count slot). A bound that keeps falling, a loop leaving
  // fewer values each round, drops to 0 at once.
  std::vector<std::int32_t> low(length, -1);
  std::vector<std::uint8_t> falls(length, 0);
  std::vector<std::uint32_t> work;
  // Lowers the bound at `pos`; true when that changed it.
  auto lower = [&](std::uint64_t pos, std::int64_t depth) {
    if (pos >= length) return false;
    const auto d = static_cast<std::int32_t>(std::clamp<std::int64_t>(depth, 0, 0x7FFFFFFF));
    std::int32_t& at = low[pos];
    if (at >= 0 && d >= at) return false;
    at = at >= 0 && ++falls[pos] > 2 ? 0 : d;
    return true;
  };
  auto reach = [&](std::uint64_t pos, std::int64_t depth) {
    if (lower(pos, depth)) work.push_back(static_cast<std::uint32_t>(pos));
  };
  // A direct-arguments body starts with its arguments in its first slots
  // (the interpreter checks it at the start).
  reach(0, direct_entry_depth(record.direct_arguments, record.direct_argument_count));
  while (!work.empty()) {
    std::uint32_t pos = work.back();
    work.pop_back();
    // The run from `pos` up to a terminal instruction or a position whose
    // bound did not change.
    for (;;) {
      const std::uint8_t code = bytes[pos];
      if (!kOpInfo[code].valid || std::uint64_t{pos} + 1 + kOpInfo[code].size > length) break;
      const Insn in = decode_present_instruction(bytes, pos);
      const Reads& reads = kReads[code];
      if (reads.cache || reads.site) {
        const std::uint16_t fields[4] = {in.a, in.b, in.c, in.d};
        for (std::uint32_t f = 0; f < 4; ++f) {
          if (in.info().fields[f] == OperandKind::Cache && fields[f] >= caches) {
            return VerifyError{pos, in.op, "cache index " + std::to_string(fields[f]) + " out of range"};
          }
          if (in.info().fields[f] == OperandKind::Site && fields[f] >= sites) {
            return VerifyError{pos, in.op, "site index " + std::to_string(fields[f]) + " out of range"};
          }
        }
      }
      if (reads.constant) {
        const std::uint16_t fields[4] = {in.a, in.b, in.c, in.d};
        for (std::uint32_t f = 0; f < 4; ++f) {
          const OperandKind k = in.info().fields[f];
          // Kinds 0 to 9 of the comparison with a constant read the pool;
          // the typeof kinds name a type code instead.
          const bool pooled = k == OperandKind::Const || k == OperandKind::Str || k == OperandKind::Key ||
                              (in.op == Op::JumpIfResultComparesWithConstant && f == 1 && in.a <= 9);
          if (pooled && fields[f] >= constants) {
            return VerifyError{pos, in.op, "constant index " + std::to_string(fields[f]) + " out of range"};
          }
        }
      }
      std::int64_t depth = low[pos];
      if (reads.slot) {
        if (std::optional<std::string> e = slot_past_depth(in, depth)) return VerifyError{pos, in.op, std::move(*e)};
        if (std::optional<std::string> e = forwarded_apply_refusal(record, in, depth)) {
          return VerifyError{pos, in.op, std::move(*e)};
        }
      }
      const Effect& fx = kEffects[code];
      const StackChange change = stack_change(heap, record, in);
      // A call with a run-time count leaves at least its count slot's depth, the
      // slot the instruction before it read (the interpreter stops otherwise).
      if (fx.special == Special::Call && in.a == kSpreadCount) depth = spread_count_slot_before(bytes, pos);
      depth = std::max<std::int64_t>(depth - change.pops, 0) + change.pushes;
      if (fx.special == Special::Truncate) depth = std::min<std::int64_t>(depth, in.a);
      const std::uint32_t follow = in.next();
      if (in.op == Op::PushExceptionJumpTarget) {
        // The handler keeps the depth at its install, up to 0xFFFF, as the
        // least it unwinds to.
        reach(in.target, std::min<std::int64_t>(depth, kHandlerDepthFloorMax));
      } else if (reads.target) {
        reach(in.target, depth);
      }
      if (in.op == Op::JumpToCase) {
        for (std::uint32_t t : case_targets(record, in)) reach(t, depth);
      }
      // The instructions that resume past the ones after them: an await saves
      // the previous value on the stack first.
      if (in.op == Op::AsyncIteratorClose) reach(std::uint64_t{follow} + 4, depth);
      if (in.op == Op::AsyncIteratorCloseWithError) reach(std::uint64_t{follow} + 2, depth);
      if (in.op == Op::AsyncIteratorClose || in.op == Op::AsyncIteratorCloseWithError) ++depth;
      if (is_terminal(in.op) || !lower(follow, depth)) break;
      pos = follow;
    }
  }
  return std::nullopt;
}

std::string verify_error_text(const VerifyError& error, const ExecutableRecord& record) {
  std::string name = error.op ? std::string(instruction_debug_format(*error.op))
                              : std::string(instruction_debug_format(static_cast<Op>(record.bytes()[error.pos])));
  return "verify error at " + std::to_string(error.pos) + " " + name + ": " + error.text;
}

}  // namespace kelvo
