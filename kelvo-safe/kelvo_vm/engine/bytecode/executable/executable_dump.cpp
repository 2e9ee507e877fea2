/*
 * Turns a compiled executable into readable text in two forms. The listing form prints the
 * constant pool and then walks the instruction stream, decoding one instruction at a time and
 * letting a line writer format its operands by the dump form the instruction's info names. The
 * tables form prints the record's side tables, a directive on each line, with executable indices
 * renumbered through a function from the caller. Both forms share the value formatters, which test
 * string, number, bigint and symbol handles against the heap's vectors before reading through
 * them. The record is taken by const reference throughout, so dumping leaves it as it was.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable_dump.h"

#include <cstdio>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/numerus/radix.h"

namespace kelvo {

// Escapes the quote, the backslash, newline and carriage return, which keeps a string constant on
// one output line with a clear end. Other bytes, tabs and multi-byte sequences included, pass
// through unchanged. The text a"b comes out as "a\"b", and an empty text as two quotes.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

// Walks the letter table rather than the bits in numeric order, so the letters come out
// alphabetically whatever their bit values: 0x05 gives "gm", and 0x41 gives "dg" although d has
// the higher bit. No flags give an empty text.
std::string regexp_flags_text(std::uint8_t flags) {
  // Canonical order of the flags getter.
  constexpr struct {
    char letter;
    std::uint8_t bit;
  } kLetters[] = {{'d', 0x40}, {'g', 0x01}, {'i', 0x02}, {'m', 0x04}, {'s', 0x08}, {'u', 0x10}, {'v', 0x80}, {'y', 0x20}};
  std::string out;
  for (auto l : kLetters) {
    if ((flags & l.bit) != 0) out += l.letter;
  }
  return out;
}

namespace {

// Integers print straight from their payload; other numbers are widened to a double and go through
// the decimal formatter. The value must be numeric and its handle already checked, since a heap
// number is read here.
std::string number_text(Heap& heap, Value v) {
  if (v.tag() == Tag::Integer) return std::to_string(v.int_payload());
  return std::string(number_to_decimal_text(number_to_f64(heap, v)).text());
}

// Tests that a handle's slot lies inside the vector of its kind, so that a formatter can fall back
// to the value's debug format instead of indexing past the end. The four tags listed are the ones
// tested; the rest answer true without a look at the heap.
bool valid_heap_value(const Heap& heap, Value v) {
  switch (v.tag()) {
    case Tag::String: return heap.slot_of(HeapKind::HeapStrings, v.handle()) < heap.strings.size();
    case Tag::Number: return heap.slot_of(HeapKind::HeapNumbers, v.handle()) < heap.numbers.size();
    case Tag::BigInt: return heap.slot_of(HeapKind::BigInts, v.handle()) < heap.bigints.size();
    case Tag::Symbol: return heap.slot_of(HeapKind::Symbols, v.handle()) < heap.symbols.size();
    default: return true;
  }
}

}  // namespace

// Text of a constant as an instruction operand. The handle check has to come first, because the
// string and symbol branches read the heap. Strings leave before the switch, so it has no case for
// them.
std::string constant_operand_text(Heap& heap, Value v) {
  if (!valid_heap_value(heap, v)) return value_debug_format(v);
  if (v.is_string()) return quoted_text(string_bytes(heap, v));
  switch (v.tag()) {
    case Tag::Empty: return "<empty>";
    case Tag::Undefined: return "undefined";
    case Tag::Null: return "null";
    case Tag::Boolean: return v.boolean_value() ? "true" : "false";
    // A description that is not a string adds nothing between the parentheses, giving "Symbol()".
    case Tag::Symbol: {
      Value d = heap.get(BaseIndex<SymbolHeapData>::from_raw(v.handle())).description;
      return "Symbol(" + (d.is_string() ? std::string(string_bytes(heap, d)) : std::string()) + ")";
    }
    case Tag::Number:
    case Tag::Integer:
    case Tag::SmallF64: return number_text(heap, v);
    // Operands show just the word for a bigint; its digits appear in the constant list when that
    // is asked for in stable form.
    case Tag::BigInt:
    case Tag::SmallBigInt: return "BigInt";
    case Tag::Array: return "[object Array]";
    default: return v.is_callable() ? "[object Function]" : "[object Object]";
  }
}

// Like the constant operand text, but strings stay unquoted and unescaped because they stand for
// names, and an integer key prints as its decimal digits. Other values fall through to the
// constant form.
std::string name_operand_text(Heap& heap, Value v) {
  if (!valid_heap_value(heap, v)) return value_debug_format(v);
  if (v.is_string()) return std::string(string_bytes(heap, v));
  if (v.tag() == Tag::Integer) return std::to_string(v.int_payload());
  return constant_operand_text(heap, v);
}

// Text of a constant in the pool listing and the table directives. Without `stable` it is the
// plain debug format, which is not handed the heap and so cannot show what a handle refers to.
// With it, heap strings, heap numbers, bigints and regular expressions print by content, so the
// text does not depend on their handles.
std::string constant_list_text(Agent& agent, Value v, const DumpOptions& options) {
  Heap& heap = agent.heap;
  if (!options.stable || !valid_heap_value(heap, v)) return value_debug_format(v);
  // An empty `function_prototype` means the caller gave none; without that test an empty constant
  // would compare equal to it and print under this name.
  if (!options.function_prototype.is_empty() && v == options.function_prototype) return "%Function.prototype%";
  switch (v.tag()) {
    case Tag::String: return quoted_text(string_bytes(heap, v));
    case Tag::Number: return number_text(heap, v);
    case Tag::BigInt: return numerus::bigint_to_decimal(bigint_value(heap, v)) + "n";
    // A regular expression with source ab and flags 0x03 prints as /ab/gi. A record whose source
    // is not a string keeps the debug format.
    case Tag::RegExp: {
      const RegExpRecord& r = heap.get(BaseIndex<RegExpRecord>::from_raw(v.handle()));
      if (!r.source.is_string()) return value_debug_format(v);
      return "/" + std::string(string_bytes(heap, r.source)) + "/" + regexp_flags_text(r.flags);
    }
    default: return value_debug_format(v);
  }
}

namespace {

// Formats the operands of decoded instructions against one record's tables. It holds references,
// so the agent and the record must outlive it.
struct LineWriter {
  Agent& agent;
  const ExecutableRecord& record;

  Heap& heap() { return agent.heap; }
  // Null when the record has no code record, which owns the constant pool; `constant` and `name`
  // test for that before they index.
  const CompactVec<Value>* constants() { return record.code ? &record.code->constants : nullptr; }

  // An index past the pool yields a placeholder naming the index, so the listing carries on and
  // still shows what the instruction held.
  std::string constant(std::uint32_t i) {
    if (constants() == nullptr || i >= constants()->size()) return "<constant " + std::to_string(i) + ">";
    return constant_operand_text(heap(), (*constants())[i]);
  }
  std::string wide(std::uint32_t i) {
    if (i >= record.wide_constants.size()) return "<wide constant " + std::to_string(i) + ">";
    return constant_operand_text(heap(), record.wide_constants[i]);
  }
  std::string name(std::uint32_t i) {
    if (constants() == nullptr || i >= constants()->size()) return "<constant " + std::to_string(i) + ">";
    return name_operand_text(heap(), (*constants())[i]);
  }
  // An operator word packs an operator code, a push flag and, for some forms, a slot. Codes 0 to
  // 11 have a binary operator to name; a higher one prints as its number instead of being passed
  // to the lookup.
  static std::string op(std::uint16_t word) {
    std::uint8_t code = operator_word_code(word);
    std::string t = code < 12 ? std::string(instruction_debug_format(binary_operator_op(code)))
                              : "unknown operator " + std::to_string(code);
    if (operator_word_pushes(word)) t += ", pushed";
    return t;
  }
  // When both flags are set, keeping the new value wins and the other is not printed.
  static std::string step(bool decrement, bool keeps_new, bool keeps_old) {
    std::string t = decrement ? "--" : "++";
    if (keeps_new) {
      t += ", keeps the new value";
    } else if (keeps_old) {
      t += ", keeps the value before";
    }
    return t;
  }
  static std::string span(std::uint32_t s, std::uint32_t e) {
    return "Span { start: " + std::to_string(s) + ", end: " + std::to_string(e) + " }";
  }
  static std::string yes(std::uint16_t v) { return v == 1 ? "true" : "false"; }

  // Chooses the layout from the instruction's dump form, so a new form needs a case here. The
  // meaning of `a`, `b`, `c` and `d` changes with the form: the same field may be a slot, a pool
  // index or a packed word.
  std::string operands(const Insn& in) {
    auto n = [](std::uint32_t v) { return std::to_string(v); };
    switch (in.info().dump) {
      case DumpForm::Plain: return {};
      case DumpForm::Jump: return n(in.target);
      case DumpForm::Num: return n(in.a);
      case DumpForm::ConstA: return constant(in.a);
      case DumpForm::WideA: return wide(in.word);
      case DumpForm::Name: return name(in.a);
      case DumpForm::NameNum: return name(in.a) + ", " + n(in.b);
      case DumpForm::JumpToCase: return "{ slot: " + n(in.a) + ", table: " + n(in.b) + " }";
      case DumpForm::SlotConst: return n(in.a) + ", " + constant(in.b);
      case DumpForm::SlotSlot: return n(in.a) + ", " + n(in.b);
      case DumpForm::OpMove:
        // A result that is pushed has no destination, so the slot is printed just when the push
        // flag is clear.
        return operator_word_pushes(in.a) ? op(in.a) : op(in.a) + ", to " + n(operator_word_slot(in.a));
      case DumpForm::ConstOp: return constant(in.a) + ", " + op(in.b);
      // Here `a` carries both the slot and the operator, and `b` the constant, so `a` is unpacked
      // twice.
      case DumpForm::SlotConstOp: return n(operator_word_slot(in.a)) + ", " + constant(in.b) + ", " + op(in.a);
      case DumpForm::SlotOp: return n(operator_word_slot(in.a)) + ", " + op(in.a);
      case DumpForm::StepIndex:
        // The low 13 bits are the index and the top three are flags for decrement, new value kept
        // and old value kept. 0x6003 prints as "3, --, keeps the new value".
        return n(in.a & 0x1FFF) + ", " + step((in.a & 0x2000) != 0, (in.a & 0x4000) != 0, (in.a & 0x8000) != 0);
      case DumpForm::StepValue: return n(in.a) + ", " + step((in.b & 1) != 0, (in.b & 2) != 0, (in.b & 4) != 0);
      case DumpForm::Arrow:
        if (in.a >= record.arrows.size()) return "arrow function <arrow " + n(in.a) + ">";
        return "arrow function " + span(record.arrows[in.a].span_start, record.arrows[in.a].span_end);
      case DumpForm::Function: {
        if (in.a >= record.functions.size()) return "function <function " + n(in.a) + ">";
        const FunctionTableEntry& f = record.functions[in.a];
        std::string fname = f.name.is_string() ? name_operand_text(heap(), f.name) : "anonymous";
        return "function " + fname + " " + span(f.span_start, f.span_end);
      }
      case DumpForm::ClassCtor: return in.b == 1 ? "constructor() { super() }" : "constructor()";
      case DumpForm::ClassDefaultCtor:
        return in.a < record.classes.size() && record.classes[in.a].derived != 0 ? "{ super() }" : "{}";
      case DumpForm::ObjMethod: return "function() {}";
      case DumpForm::ObjGetter: return "get function() {}";
      case DumpForm::ObjSetter: return "set function() {}";
      case DumpForm::PrivMethod: {
        std::string kind = (in.b & 1) != 0 ? "get " : (in.b & 2) != 0 ? "set " : "";
        return std::string((in.b & 4) != 0 ? "static " : "") + kind + " #function() {}";
      }
      case DumpForm::PrivProp: return std::string(in.b != 0 ? "static " : "") + "#" + name(in.a);
      case DumpForm::VarEnv: return "{ var count: " + n(in.a) + ", strict: " + yes(in.b) + " }";
      case DumpForm::ArrayPattern: return "{ length: " + n(in.a) + ", env: " + yes(in.b) + " }";
      case DumpForm::BindArgs: return "{ first slot: " + n(in.a) + ", count: " + n(in.b) + " }";
      case DumpForm::BindNamed: return "{ " + constant(in.b) + ": " + name(in.a) + " }";
      case DumpForm::BindToIndex: return "{ " + constant(in.b) + ": stack[" + n(in.a) + "] }";
      // Instructions of this form compare against either a constant or a plain number; the
      // declared kind of the second field decides which, so `b` is looked up in the pool just for
      // the former.
      case DumpForm::CmpJump8:
        return n(in.a) + ", " + (in.info().fields[1] == OperandKind::Const ? constant(in.b) : n(in.b)) + ", " +
               n(in.target);
      case DumpForm::IndexJump8: return n(in.a) + ", " + n(in.target);
      case DumpForm::IndexProp8: return n(in.c) + ", " + name(in.a) + ", " + n(in.b);
      case DumpForm::SiteOnce8: return name(in.a) + ", " + n(in.b) + ", kept in " + n(in.c);
      case DumpForm::KeptProp8: return name(in.a) + ", " + n(in.b) + ", of site " + n(in.d) + " kept in " + n(in.c);
      // Leaves the switch for the empty text below; the listing still prints the instruction's
      // line, with empty parentheses.
      case DumpForm::Invalid: break;
    }
    return {};
  }
};

}  // namespace

// The pool is printed under `options`, while operands inside the instruction lines ignore them and
// use the operand formatters.
std::string executable_dump_text(Agent& agent, const ExecutableRecord& record, const DumpOptions& options) {
  std::string out = "\n=== Executing Executable ===\nConstants: [";
  if (record.code) {
    bool first = true;
    for (Value v : record.code->constants) {
      if (!first) out += ", ";
      first = false;
      out += constant_list_text(agent, v, options);
    }
  }
  out += "]\n\nInstructions:\n";
  LineWriter w{agent, record};
  // This length excludes the zero padding, which would otherwise be decoded as instructions. It is
  // 0 for a record without instructions, so the loop does not touch the null byte pointer.
  std::uint32_t length = record.stream_length();
  for (std::uint32_t pos = 0; pos < length;) {
    Insn in = decode_instruction(record.bytes(), length, pos);
    out += "  " + std::to_string(pos) + ": " + std::string(instruction_debug_format(in.op));
    if (in.info().dump != DumpForm::Plain) out += "(" + w.operands(in) + ")";
    out += "\n";
    // Instructions vary in size, so the next position comes from the decoded one; the number that
    // starts each line is a byte offset, not a count.
    pos = in.next();
  }
  out += "\n";
  return out;
}

void executable_dump(Agent& agent, std::uint32_t executable) {
  // Without host hooks there is nowhere to write, so the text is not built at all.
  if (agent.host_hooks == nullptr) return;
  const ExecutableRecord& record = agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(executable));
  agent.host_hooks->write_trace(executable_dump_text(agent, record));
}

// Directives come in a fixed order, and a table with no entries adds no lines. `number_of` maps a
// heap executable index to the number the caller wants shown, which frees the text from heap
// positions.
std::string executable_tables_text(Agent& agent, const ExecutableRecord& record, const DumpOptions& options,
                                   const std::function<std::uint32_t(std::uint32_t)>& number_of) {
  Heap& heap = agent.heap;
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  // Index 0 means no executable and prints as 0 without reaching `number_of`, which therefore
  // receives real indices alone. If it maps 7 to 2, the entry reads exe=2.
  auto exe = [&](std::uint32_t index) { return index == 0 ? std::string("0") : n(number_of(index)); };
  std::string out;
  if (record.direct_arguments == kDirectArguments) out += ".direct_arguments " + n(record.direct_argument_count) + "\n";
  if (record.direct_arguments == kKeptArguments) out += ".kept_arguments " + n(record.direct_argument_count) + "\n";
  if (record.environment_need != 0) out += ".environment_need " + n(record.environment_need) + "\n";
  for (Value v : record.wide_constants) out += ".wide " + constant_list_text(agent, v, options) + "\n";
  for (const FunctionTableEntry& f : record.functions) {
    out += ".function " + (f.name.is_string() ? name_operand_text(heap, f.name) : std::string("-")) +
           " exe=" + exe(f.executable) + " kind=" + n(f.kind) + " strict=" + n(f.strict) + " span=" + n(f.span_start) +
           ".." + n(f.span_end) + " args=" + n(f.expected_arguments) + " name_state=" + n(f.name_state) +
           " node_flag=" + n(f.node_flag) + "\n";
  }
  for (const ArrowFunctionRecord& a : record.arrows) {
    out += ".arrow exe=" + exe(a.executable) + " kind=" + n(a.kind) + " strict=" + n(a.strict) +
           " span=" + n(a.span_start) + ".." + n(a.span_end) + " args=" + n(a.expected_arguments) +
           " name_state=" + n(a.name_state) + "\n";
  }
  for (const ClassRecord& c : record.classes) out += ".class exe=" + exe(c.executable) + " derived=" + n(c.derived) + "\n";
  for (ShapeWord word : record.shapes) {
    // Shapes are reduced to whether they have a prototype. "null" also stands for a shape index
    // that lies outside the heap's shape vector.
    std::string proto = "null";
    std::uint32_t shape = word.index();
    if (std::uint32_t slot = heap.slot_of(HeapKind::ObjectShapes, shape); slot < heap.object_shapes.size()) {
      const ObjectShape& s = heap.object_shapes[slot];
      if (!s.prototype.is_none()) proto = "object";
    }
    out += ".shape proto=" + proto + "\n";
  }
  if (record.switch_tables) {
    for (const SwitchTable& t : *record.switch_tables) {
      out += ".switch ";
      for (std::size_t i = 0; i < t.cases.size(); ++i) {
        if (i != 0) out += ",";
        const CaseEntry& c = t.cases[i];
        // A case constant outside the pool, or a record without a pool, is shown as a default
        // value so the target is still printed.
        Value v = record.code && c.constant < record.code->constants.size() ? record.code->constants[c.constant] : Value();
        out += constant_list_text(agent, v, options) + ":" + n(c.target);
      }
      // The dense part lists targets for consecutive values from the minimum, 0 marking a gap.
      // Cases 3 and 5 with targets 40 and 52 print as "dense 3:40,0,52".
      if (t.dense) {
        out += " dense " + std::to_string(t.minimum) + ":";
        for (std::size_t i = 0; i < t.dense->size(); ++i) out += (i != 0 ? "," : "") + n((*t.dense)[i]);
      }
      out += "\n";
    }
  }
  if (record.code) {
    for (const BindingSiteCache& s : record.code->sites) {
      // Sixteen hex digits and the terminator take 17 bytes. The key is printed raw: a site named
      // by the heap string with handle 5 gives 0000000400000000, so this line follows the string's
      // place in the heap.
      char buf[24];
      std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(s.name_key));
      out += ".site " + std::string(buf) + "\n";
    }
    for (const LookupCacheSite& site : record.code->lookup_caches) {
      // The cache handle itself is not printed; the property key it serves is looked up instead,
      // and a cache whose key cannot be found prints as <unknown>.
      auto key = property_lookup_cache_key(agent, site.cache);
      out += ".cache " + (key ? constant_list_text(agent, key->as_value(), options) : std::string("<unknown>")) + "\n";
    }
  }
  if (record.derived_constructor_initialiser != 0) {
    out += ".derived_initialiser " + exe(record.derived_constructor_initialiser) + "\n";
  }
  return out;
}

}  // namespace kelvo
