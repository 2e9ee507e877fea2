/*
 * Turns a textual listing of executables back into executable records on the agent's heap. The
 * text is first cut into blocks at the executable headers. Each block is then assembled in a
 * compile context of its own, with labels patched once all its code is placed. References between
 * executables are written by number and resolved only after every block has been created. The
 * first error is the one kept, and it ends the run with its line number.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/numerus/radix.h"

namespace kelvo {

// Maps a heap index back to the number in the listing. Headers refuse the number 0, so 0 can only
// mean that the index is not among the results.
std::uint32_t AssembleResult::number_of(std::uint32_t index) const {
  for (const AssembledExecutable& e : executables) {
    if (e.index == index) return e.number;
  }
  return 0;
}

// The role text settles top-level code and initialisers. Any other role counts as a function, and
// there the record itself tells whether its arguments are passed directly.
VerifyEntry verify_entry_of_role(std::string_view role, const ExecutableRecord& record) {
  if (role == "script" || role == "module" || role == "eval") return VerifyEntry::TopLevel;
  if (role.starts_with("field initialiser") || role == "derived initialiser") return VerifyEntry::FieldInitialiser;
  return record.direct_arguments != 0 ? VerifyEntry::DirectArguments : VerifyEntry::Function;
}

namespace {

// Drops the carriage return too, so lines ending in CRLF read the same as lines ending in LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole text must be one number: an empty text, a sign, trailing characters or a value beyond
// 64 bits gives nullopt. In base 16 a 0x prefix is optional, but the prefix alone is refused.
std::optional<std::uint64_t> parse_uint(std::string_view s, int base = 10) {
  s = trim(s);
  if (base == 16 && (s.starts_with("0x") || s.starts_with("0X"))) s.remove_prefix(2);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The end of a quoted text starting at s[0] == '"' (the index after the
// closing quote), or npos.
std::size_t quoted_end(std::string_view s) {
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      // Steps over the escaped character, so that \" does not close the text.
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::optional<std::string> unquote(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || quoted_end(s) != s.size()) return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Splits a list at top-level ", " (outside quotes and brackets).
std::vector<std::string_view> split_list(std::string_view s) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      std::size_t e = quoted_end(s.substr(i));
      // An unclosed quote ends the scan, and everything from the last cut onwards becomes the
      // final part.
      if (e == std::string_view::npos) break;
      i += e - 1;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  // An empty text gives no parts at all, but after a comma an empty last part is kept, so the
  // parts outnumber the top-level commas by one.
  if (!trim(s.substr(start)).empty() || !parts.empty()) parts.push_back(trim(s.substr(start)));
  return parts;
}

// Each flag letter has its own bit and the order does not matter: `gi` gives 0x01 | 0x02 = 0x03.
// One unknown letter refuses the whole set.
std::optional<std::uint8_t> regexp_flags_byte(std::string_view letters) {
  std::uint8_t flags = 0;
  for (char c : letters) {
    std::uint8_t bit = c == 'g' ? 0x01 : c == 'i' ? 0x02 : c == 'm' ? 0x04 : c == 's' ? 0x08 : c == 'u' ? 0x10
                     : c == 'y' ? 0x20 : c == 'd' ? 0x40 : c == 'v' ? 0x80 : 0;
    if (bit == 0) return std::nullopt;
    flags |= bit;
  }
  return flags;
}

// One executable's share of the listing. The lines are views into the input text, which must stay
// alive for the whole run, and each keeps its line number for error messages.
struct Block {
  std::uint32_t number = 0;
  std::string role;
  std::uint32_t header_line = 0;
  std::vector<std::pair<std::uint32_t, std::string_view>> lines;
};

// Says which table of the owning executable holds a reference to another executable; Derived is a
// single field and ignores the index.
enum class ExeSlot : std::uint8_t { Function, Arrow, Class, Derived };
// A reference whose target is known only by its listing number. `executable` is the owner's heap
// index and stays 0 until the owner's block has been created.
struct ExeFixup {
  std::uint32_t executable;
  ExeSlot slot;
  std::size_t index;
  std::uint32_t number;
  std::uint32_t line;
};

// Serves a single run, since the result is moved out at the end and the numbers and fixups add up
// across blocks. The compile context, the labels and the table counters belong to the current
// block and are renewed for each one.
class Assembler {
 public:
  Assembler(Agent& agent, const DumpOptions& options) : agent_(agent), options_(options) {}

  AssembleResult run(std::string_view text) {
    std::vector<Block> blocks;
    std::uint32_t line_number = 0;
    std::size_t at = 0;
    // The bound includes the end of the text, so a final line without a newline is still read;
    // after it `at` is one past the size and the loop ends.
    while (at <= text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      ++line_number;
      at = end + 1;
      std::string_view t = trim(line);
      if (t.starts_with("### executable ")) {
        Block b;
        // Fifteen characters make up the header's fixed start. `### executable 3: script` gives
        // number 3 and role `script`.
        std::string_view rest = t.substr(15);
        std::size_t colon = rest.find(':');
        auto n = parse_uint(rest.substr(0, colon));
        // The number 0 is refused because exe=0 in a table line means no executable.
        if (colon == std::string_view::npos || !n || *n == 0) return fail(line_number, "malformed executable header");
        b.number = static_cast<std::uint32_t>(*n);
        b.role = std::string(trim(rest.substr(colon + 1)));
        b.header_line = line_number;
        blocks.push_back(std::move(b));
        continue;
      }
      // Blank lines, comments starting with a semicolon and the listing's headings carry no code.
      // They were already counted, so later line numbers stay right.
      if (t.empty() || t.front() == ';' || t == "=== Executing Executable ===" || t == "Instructions:") continue;
      if (t.starts_with("Pending compile error:")) continue;
      if (blocks.empty()) return fail(line_number, "text before the first executable header");
      blocks.back().lines.emplace_back(line_number, t);
      if (end == text.size()) break;
    }
    for (Block& b : blocks) {
      // Numbers must be unique because the fixups below look executables up by them.
      if (numbers_.count(b.number) != 0) return fail(b.header_line, "executable " + std::to_string(b.number) + " defined twice");
      std::uint32_t index = assemble_block(b);
      if (error_) return std::move(result_);
      numbers_[b.number] = index;
      // The entry kind is provisional; the last loop sets it from the role and the finished
      // record.
      result_.executables.push_back(AssembledExecutable{b.number, b.role, index, VerifyEntry::TopLevel});
    }
    // Resolving after all the blocks lets an executable refer to one that is defined later, to
    // itself or to one that refers back.
    for (const ExeFixup& f : fixups_) {
      auto it = numbers_.find(f.number);
      if (it == numbers_.end()) return fail(f.line, "no executable " + std::to_string(f.number));
      ExecutableRecord& r = agent_.heap.get(BaseIndex<ExecutableRecord>::from_raw(f.executable));
      switch (f.slot) {
        case ExeSlot::Function: r.functions[f.index].executable = it->second; break;
        case ExeSlot::Arrow: r.arrows[f.index].executable = it->second; break;
        case ExeSlot::Class: r.classes[f.index].executable = it->second; break;
        case ExeSlot::Derived: r.derived_constructor_initialiser = it->second; break;
      }
    }
    for (AssembledExecutable& e : result_.executables) {
      e.entry = verify_entry_of_role(e.role, agent_.heap.get(BaseIndex<ExecutableRecord>::from_raw(e.index)));
    }
    return std::move(result_);
  }

 private:
  AssembleResult fail(std::uint32_t line, std::string text) {
    // Only the first error is stored, so a general message raised later on the way out cannot hide
    // the precise one.
    if (!error_) error_ = AssembleError{line, std::move(text)};
    result_.error = error_;
    return std::move(result_);
  }
  // An error inside a block: no executable.
  std::uint32_t block_error(std::uint32_t line, std::string text) {
    error(line, std::move(text));
    return 0;
  }
  // Unlike fail, this leaves the result in place and returns false, so a bool method can report
  // and give up in one statement.
  bool error(std::uint32_t line, std::string text) {
    if (!error_) error_ = AssembleError{line, std::move(text)};
    result_.error = error_;
    return false;
  }

  // --- Constants --------------------------------------------------------------
  std::optional<Value> parse_constant(std::string_view s) {
    s = trim(s);
    Heap& heap = agent_.heap;
    if (s.empty()) return std::nullopt;
    if (s.front() == '"') {
      auto text = unquote(s);
      if (!text) return std::nullopt;
      return string_from_text(heap, *text);
    }
    if (s == "undefined" || s == "Undefined") return Value::undefined();
    if (s == "null" || s == "Null") return Value::null();
    if (s == "true" || s == "Boolean(true)") return Value::boolean(true);
    if (s == "false" || s == "Boolean(false)") return Value::boolean(false);
    // This object cannot be rebuilt from text, so the options have to supply it; without it the
    // constant is refused.
    if (s == "%Function.prototype%") {
      if (options_.function_prototype.is_empty()) return std::nullopt;
      return options_.function_prototype;
    }
    if (s.front() == '/') {
      // The last slash closes the pattern, so slashes inside it need no care: `/a\/b/gi` gives the
      // pattern `a\/b` and the flags `gi`. If the last slash is also the first, the literal is not
      // closed.
      std::size_t close = s.rfind('/');
      if (close == 0) return std::nullopt;
      auto flags = regexp_flags_byte(s.substr(close + 1));
      if (!flags) return std::nullopt;
      return regexp_create_from_literal(agent_, string_from_text(heap, s.substr(1, close - 1)), *flags);
    }
    std::size_t open = s.find('(');
    if (open != std::string_view::npos && s.back() == ')') {
      std::string_view tag = s.substr(0, open);
      std::string_view inner = s.substr(open + 1, s.size() - open - 2);
      if (tag == "Integer" || tag == "SmallBigInt") {
        std::int64_t v = 0;
        auto [end, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), v);
        if (ec != std::errc() || end != inner.data() + inner.size()) return std::nullopt;
        return tag == "Integer" ? Value::integer(v) : Value::small_bigint(v);
      }
      if (tag == "SmallF64") return Value::small_f64(std::strtod(std::string(inner).c_str(), nullptr));
      if (tag == "SmallString") {
        auto text = unquote(inner);
        if (!text) return std::nullopt;
        return string_from_text(heap, *text);
      }
      // A heap value's debug form: Tag(Kind(n)).
      std::size_t kind_open = inner.find('(');
      // For an inner text `Kind(4)` the bracket is at 4 and the length is 7, so the slice is the
      // one character `4`.
      auto n = kind_open == std::string_view::npos ? std::nullopt
                                                   : parse_uint(inner.substr(kind_open + 1, inner.size() - kind_open - 2));
      // The tag must name a heap form in the tag table. The value is built from the printed index
      // plus one, so 4 becomes 5, and nothing is allocated. Without a readable index the loop does
      // not run and the constant is refused.
      for (int t = 0; t < 256 && n; ++t) {
        if (kTagTable[t].name != nullptr && tag == kTagTable[t].name && kTagTable[t].form == TagForm::Heap) {
          return Value::heap(static_cast<Tag>(t), static_cast<std::uint32_t>(*n + 1));
        }
      }
      return std::nullopt;
    }
    // A BigInt such as `-12n`: the sign is taken off first, because the digit parser gets bare
    // digits, and is applied again afterwards. A lone `n` or `-n` is refused.
    if (s.size() > 1 && s.back() == 'n') {
      std::string_view digits = s.substr(0, s.size() - 1);
      bool negative = digits.starts_with('-');
      if (negative) digits.remove_prefix(1);
      auto parsed = numerus::biguint_from_radix_digits(digits, 10);
      if (!parsed.ok() || digits.empty()) return std::nullopt;
      numerus::SignedBigInt v = numerus::bigint_from_unsigned(std::move(parsed).value());
      if (negative) numerus::bigint_negate(v);
      return bigint_into_value(heap, std::move(v));
    }
    if (s == "NaN") return kNaN;
    if (s == "Infinity" || s == "-Infinity") {
      return number_from_f64(heap, s == "Infinity" ? HUGE_VAL : -HUGE_VAL);
    }
    // strtod needs a terminated string, and a view into the listing has no terminator.
    std::string copy(s);
    char* end = nullptr;
    double d = std::strtod(copy.c_str(), &end);
    // The number must use up the whole text and start with a digit or a minus sign. This keeps out
    // other spellings that strtod takes, such as `inf` or `+1`.
    if (end == copy.c_str() + copy.size() && (std::isdigit(static_cast<unsigned char>(copy[0])) || copy[0] == '-')) {
      return number_from_f64(heap, d);
    }
    return std::nullopt;
  }

  // Finds or makes the pool entry for a constant. When the block lists its own pool, the operand
  // is compared with the printed form of each entry, the first match wins and nothing is added, so
  // the listed indices stay fixed. Otherwise the text is parsed and added to the pool.
  std::optional<std::uint32_t> constant_operand(std::uint32_t line, std::string_view text) {
    text = trim(text);
    if (declared_pool_) {
      for (std::size_t i = 0; i < ctx_->constants.size(); ++i) {
        if (constant_operand_text(agent_.heap, ctx_->constants[i]) == text) return static_cast<std::uint32_t>(i);
      }
      error(line, "constant " + std::string(text) + " is not in the constant pool");
      return std::nullopt;
    }
    auto v = parse_constant(text);
    if (!v) {
      error(line, "not a constant: " + std::string(text));
      return std::nullopt;
    }
    return constant_pool_add(*ctx_, *v);
  }

  // Works like constant_operand, but compares the form in which names are printed, which has no
  // quotes.
  std::optional<std::uint32_t> name_operand(std::uint32_t line, std::string_view text) {
    text = trim(text);
    if (declared_pool_) {
      for (std::size_t i = 0; i < ctx_->constants.size(); ++i) {
        if (name_operand_text(agent_.heap, ctx_->constants[i]) == text) return static_cast<std::uint32_t>(i);
      }
      error(line, "name " + std::string(text) + " is not in the constant pool");
      return std::nullopt;
    }
    // Text that is a canonical index, such as `12`, must become an integer key; any other name is
    // stored as a string.
    PropertyKey integer = canonical_index_from_string(text);
    return constant_pool_add(*ctx_, integer.is_integer() ? integer.as_value() : string_from_text(agent_.heap, text));
  }

  // Wide constants have a table of their own. An entry with the same printed form is reused,
  // including one declared by .wide; otherwise the constant is appended, even if the block lists
  // its pool.
  std::optional<std::uint32_t> wide_operand(std::uint32_t line, std::string_view text) {
    text = trim(text);
    for (std::size_t i = 0; i < ctx_->wide_constants.size(); ++i) {
      if (constant_operand_text(agent_.heap, ctx_->wide_constants[i]) == text) return static_cast<std::uint32_t>(i);
    }
    auto v = parse_constant(text);
    if (!v) {
      error(line, "not a constant: " + std::string(text));
      return std::nullopt;
    }
    ctx_->wide_constants.push_back(*v);
    return static_cast<std::uint32_t>(ctx_->wide_constants.size() - 1);
  }

  // --- Operands ---------------------------------------------------------------
  std::optional<std::uint16_t> number16(std::uint32_t line, std::string_view s) {
    auto v = parse_uint(s);
    if (!v || *v > 0xFFFF) {
      error(line, "not a 16-bit number: " + std::string(trim(s)));
      return std::nullopt;
    }
    return static_cast<std::uint16_t>(*v);
  }

  // A jump target: a position or @label (patched when the block ends).
  std::optional<std::uint32_t> target(std::uint32_t line, std::string_view s, std::uint32_t slot) {
    s = trim(s);
    if (s.starts_with('@')) {
      // The label may come later in the block, so 0 is emitted for now, and the slot remembers
      // where the real target has to be written.
      label_uses_.push_back({std::string(s.substr(1)), slot, line});
      return 0;
    }
    auto v = parse_uint(s);
    if (!v || *v >= 0xFFFFFFFFull) {
      error(line, "not a jump target: " + std::string(s));
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(*v);
  }

  // Builds the 16-bit operator word: the operator code in the top four bits, the push flag, and
  // the slot in the low eleven. Code 3 with slot 5 and no push gives 0x3000 | 5 = 0x3005.
  std::optional<std::uint16_t> operator_word_of(std::uint32_t line, std::string_view s, std::uint16_t slot) {
    s = trim(s);
    bool pushed = false;
    if (s.ends_with(", pushed")) {
      pushed = true;
      s.remove_suffix(8);
    }
    std::optional<std::uint8_t> code;
    if (s.starts_with("unknown operator ")) {
      auto v = parse_uint(s.substr(17));
      // The code has four bits in the word, so 15 is the highest that fits.
      if (v && *v < 16) code = static_cast<std::uint8_t>(*v);
    } else {
      for (std::uint8_t c = 0; c < 12; ++c) {
        if (s == instruction_debug_format(binary_operator_op(c))) code = c;
      }
    }
    if (!code) {
      error(line, "not an operator: " + std::string(s));
      return std::nullopt;
    }
    return static_cast<std::uint16_t>((*code << 12) | (pushed ? kOperatorPushFlag : 0) | (slot & 0x7FF));
  }

  // Bit 1 means a decrement, bit 2 keeps the new value and bit 4 keeps the value before. `--,
  // keeps the new value` gives 1 | 2 = 3, and a plain `++` gives 0.
  std::optional<std::uint16_t> step_bits(std::uint32_t line, std::string_view s) {
    s = trim(s);
    std::uint16_t bits = 0;
    if (s.starts_with("--")) {
      bits |= 1;
    } else if (!s.starts_with("++")) {
      error(line, "not a step: " + std::string(s));
      return std::nullopt;
    }
    s.remove_prefix(2);
    if (s == ", keeps the new value") {
      bits |= 2;
    } else if (s == ", keeps the value before") {
      bits |= 4;
    } else if (!s.empty()) {
      error(line, "not a step: " + std::string(s));
      return std::nullopt;
    }
    return bits;
  }

  // A table operand written `#<index>`, or the next entry of the table.
  std::uint16_t table_index(std::string_view& s, std::uint32_t& counter) {
    s = trim(s);
    // An explicit index is cut from the operand text, so the caller goes on with what follows:
    // `#2, 1` returns 2 and leaves `1`. It does not advance the counter, which counts only the
    // entries taken implicitly.
    if (s.starts_with('#')) {
      std::size_t end = s.find(',');
      auto v = parse_uint(s.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
      s = end == std::string_view::npos ? std::string_view() : trim(s.substr(end + 1));
      if (v) return static_cast<std::uint16_t>(*v);
    }
    return static_cast<std::uint16_t>(counter++);
  }

  // `out` is written only when the text is recognised.
  bool boolean_text(std::string_view s, std::uint16_t& out) {
    s = trim(s);
    if (s == "true" || s == "1") {
      out = 1;
    } else if (s == "false" || s == "0") {
      out = 0;
    } else {
      return false;
    }
    return true;
  }

  // Reads "{ key: a, key2: b }" into the two values.
  bool braced_pair(std::string_view s, std::string_view k1, std::string_view k2, std::string_view& v1,
                   std::string_view& v2) {
    s = trim(s);
    if (!s.starts_with("{ ") || !s.ends_with(" }")) return false;
    // The braces come off before the split, since a comma inside them would not be at the top
    // level. The keys include their colon and blank: `{ slot: 3, table: #0 }` yields `3` and `#0`.
    s = s.substr(2, s.size() - 4);
    auto parts = split_list(s);
    if (parts.size() != 2 || !parts[0].starts_with(k1) || !parts[1].starts_with(k2)) return false;
    v1 = parts[0].substr(k1.size());
    v2 = parts[1].substr(k2.size());
    return true;
  }

  // Used where the text before the separator may itself contain ", ", as a string or a name can.
  std::size_t rfind_sep(std::string_view s) { return s.rfind(", "); }

  // Parses the operands in the layout that the opcode's dump form prescribes, collects them in
  // four 16-bit fields and appends the instruction. Nothing is emitted when an operand fails, but
  // constants already added to the pool stay there.
  bool encode(std::uint32_t line, Op op, std::string_view ops) {
    const OpInfo& info = op_info(op);
    std::uint16_t f[4] = {0, 0, 0, 0};
    // Worked out before the instruction is appended, so it is the position that the target's bytes
    // are about to take.
    std::uint32_t slot_pos = ctx_->length() + jump_target_offset(op);
    auto bad = [&] { return error(line, "malformed operands of " + std::string(info.name) + ": " + std::string(ops)); };
    auto set_target = [&](std::string_view s) {
      auto t = target(line, s, slot_pos);
      if (!t) return false;
      // An eight-byte instruction keeps its target in the last two fields, a shorter one in the
      // first two. The low half goes first: 0x00012345 is stored as 0x2345, then 0x0001.
      std::uint32_t at = info.size == 8 ? 2 : 0;
      f[at] = static_cast<std::uint16_t>(*t);
      f[at + 1] = static_cast<std::uint16_t>(*t >> 16);
      return true;
    };
    auto num = [&](std::string_view s, std::uint16_t& out) {
      auto v = number16(line, s);
      if (v) out = *v;
      return v.has_value();
    };
    auto con = [&](std::string_view s, std::uint16_t& out) {
      auto v = constant_operand(line, s);
      if (v) out = static_cast<std::uint16_t>(*v);
      return v.has_value();
    };
    auto nam = [&](std::string_view s, std::uint16_t& out) {
      auto v = name_operand(line, s);
      if (v) out = static_cast<std::uint16_t>(*v);
      return v.has_value();
    };
    ops = trim(ops);
    auto parts = split_list(ops);
    switch (info.dump) {
      case DumpForm::Plain:
        if (!ops.empty()) return bad();
        break;
      case DumpForm::Jump:
        if (!set_target(ops)) return false;
        break;
      case DumpForm::Num:
        if (!num(ops, f[0])) return false;
        break;
      case DumpForm::ConstA:
        if (!con(ops, f[0])) return false;
        break;
      case DumpForm::WideA: {
        auto v = wide_operand(line, ops);
        if (!v) return false;
        f[0] = static_cast<std::uint16_t>(*v);
        f[1] = static_cast<std::uint16_t>(*v >> 16);
        break;
      }
      case DumpForm::Name:
        if (!nam(ops, f[0])) return false;
        break;
      case DumpForm::NameNum: {
        // The name comes first and may contain ", ", so the number is split off at the last
        // separator: `a, b, 7` is the name `a, b` and the number 7.
        std::size_t sep = rfind_sep(ops);
        if (sep == std::string_view::npos || !nam(ops.substr(0, sep), f[0]) || !num(ops.substr(sep + 2), f[1])) {
          // If an operand parser has already reported the error, its message stands; the general
          // one is only for a wrong layout.
          return error_ ? false : bad();
        }
        break;
      }
      case DumpForm::JumpToCase: {
        std::string_view a, b;
        if (!braced_pair(ops, "slot: ", "table: ", a, b) || !num(a, f[0])) return error_ ? false : bad();
        if (b.starts_with('#')) b.remove_prefix(1);
        if (!num(b, f[1])) return false;
        break;
      }
      case DumpForm::SlotConst: {
        // Here the slot comes first, so the first separator is the right one and the constant
        // keeps its own commas.
        std::size_t sep = ops.find(", ");
        if (sep == std::string_view::npos || !num(ops.substr(0, sep), f[0]) || !con(ops.substr(sep + 2), f[1])) {
          return error_ ? false : bad();
        }
        break;
      }
      case DumpForm::SlotSlot:
        if (parts.size() != 2 || !num(parts[0], f[0]) || !num(parts[1], f[1])) return error_ ? false : bad();
        break;
      case DumpForm::OpMove: {
        std::size_t to = ops.rfind(", to ");
        std::uint16_t slot = 0;
        // Without a destination the slot stays 0. The text before it goes on as the operator, with
        // its push mark if it has one.
        if (to != std::string_view::npos) {
          if (!num(ops.substr(to + 5), slot)) return false;
          ops = ops.substr(0, to);
        }
        auto w = operator_word_of(line, ops, slot);
        if (!w) return false;
        f[0] = *w;
        break;
      }
      case DumpForm::ConstOp: {
        std::string_view rest = ops;
        bool pushed = rest.ends_with(", pushed");
        // The push mark follows the operator and would be mistaken for it by the search for the
        // last separator. It is taken off first and put back for operator_word_of.
        if (pushed) rest.remove_suffix(8);
        std::size_t sep = rfind_sep(rest);
        if (sep == std::string_view::npos || !con(rest.substr(0, sep), f[0])) return error_ ? false : bad();
        auto w = operator_word_of(line, std::string(rest.substr(sep + 2)) + (pushed ? ", pushed" : ""), 0);
        if (!w) return false;
        f[1] = *w;
        break;
      }
      case DumpForm::SlotConstOp:
      case DumpForm::SlotOp: {
        std::string_view rest = ops;
        bool pushed = rest.ends_with(", pushed");
        if (pushed) rest.remove_suffix(8);
        std::size_t first = rest.find(", ");
        std::size_t last = rfind_sep(rest);
        std::uint16_t slot = 0;
        if (first == std::string_view::npos || !num(rest.substr(0, first), slot)) return error_ ? false : bad();
        if (info.dump == DumpForm::SlotConstOp) {
          // The constant lies between the first and the last separator and may contain more of
          // them. If both are the same separator, the constant is absent.
          if (last == first || !con(rest.substr(first + 2, last - first - 2), f[1])) return error_ ? false : bad();
        }
        auto w = operator_word_of(line, std::string(rest.substr(last + 2)) + (pushed ? ", pushed" : ""), slot);
        if (!w) return false;
        f[0] = *w;
        break;
      }
      case DumpForm::StepIndex:
      case DumpForm::StepValue: {
        std::size_t sep = ops.find(", ");
        std::uint16_t a = 0;
        if (sep == std::string_view::npos || !num(ops.substr(0, sep), a)) return error_ ? false : bad();
        auto bits = step_bits(line, ops.substr(sep + 2));
        if (!bits) return false;
        if (info.dump == DumpForm::StepIndex) {
          // Everything shares one field: the index in the low 13 bits and the three step bits
          // moved up to bits 13, 14 and 15. Index 5 with step 3 gives 5 | 0x2000 | 0x4000 =
          // 0x6005.
          f[0] = static_cast<std::uint16_t>((a & 0x1FFF) | ((*bits & 1) << 13) | ((*bits & 2) << 13) | ((*bits & 4) << 13));
        } else {
          f[0] = a;
          f[1] = *bits;
        }
        break;
      }
      case DumpForm::Arrow: f[0] = table_index(ops, arrow_counter_); break;
      // Functions, class constructors, object methods and private methods all draw on one counter.
      // Where no index is written, the .function lines must therefore stand in the order in which
      // the code uses them.
      case DumpForm::Function: f[0] = table_index(ops, function_counter_); break;
      case DumpForm::ClassCtor:
      case DumpForm::ObjMethod:
      case DumpForm::ObjGetter:
      case DumpForm::ObjSetter: {
        // Has to be noted first, because table_index removes the index from `ops`. The second
        // operand is read only after an explicit index; otherwise it stays 0.
        bool explicit_index = trim(ops).starts_with('#');
        f[0] = table_index(ops, function_counter_);
        if (info.dump == DumpForm::ClassCtor) {
          f[1] = ops.ends_with("{ super() }") ? 1 : 0;
        } else if (explicit_index && !ops.empty()) {
          if (!num(ops, f[1])) return false;
        }
        break;
      }
      case DumpForm::ClassDefaultCtor: f[0] = table_index(ops, class_counter_); break;
      case DumpForm::PrivMethod: {
        f[0] = table_index(ops, function_counter_);
        std::string_view s = ops;
        if (s.starts_with("static ")) {
          // In this field 1 marks a getter, 2 a setter and 4 a static method, so `static get `
          // gives 5.
          f[1] |= 4;
          s.remove_prefix(7);
        }
        if (s.starts_with("get ")) f[1] |= 1;
        if (s.starts_with("set ")) f[1] |= 2;
        break;
      }
      case DumpForm::PrivProp: {
        std::string_view s = ops;
        if (s.starts_with("static ")) {
          f[1] = 1;
          s.remove_prefix(7);
        }
        // The leading # is only part of the printed form; the pool holds the name without it.
        if (!s.starts_with('#') || !nam(s.substr(1), f[0])) return error_ ? false : bad();
        break;
      }
      case DumpForm::VarEnv:
      case DumpForm::ArrayPattern:
      case DumpForm::BindArgs: {
        std::string_view a, b;
        std::string_view k1 = info.dump == DumpForm::VarEnv ? "var count: " : info.dump == DumpForm::ArrayPattern ? "length: " : "first slot: ";
        std::string_view k2 = info.dump == DumpForm::VarEnv ? "strict: " : info.dump == DumpForm::ArrayPattern ? "env: " : "count: ";
        if (!braced_pair(ops, k1, k2, a, b) || !num(a, f[0])) return error_ ? false : bad();
        // The three forms share one layout, but only BindArgs has a number in second place; the
        // others have a boolean.
        if (info.dump == DumpForm::BindArgs ? !num(b, f[1]) : !boolean_text(b, f[1])) return error_ ? false : bad();
        break;
      }
      case DumpForm::BindNamed:
      case DumpForm::BindToIndex: {
        if (!ops.starts_with("{ ") || !ops.ends_with(" }")) return bad();
        std::string_view inner = ops.substr(2, ops.size() - 4);
        // A quoted constant may contain ": " itself, so its end is found by its closing quote. Any
        // other constant ends at the first separator.
        std::size_t sep = inner.front() == '"' ? quoted_end(inner) : inner.find(": ");
        if (sep == std::string_view::npos || inner.substr(sep, 2) != ": " || !con(inner.substr(0, sep), f[1])) {
          return error_ ? false : bad();
        }
        std::string_view rest = inner.substr(sep + 2);
        if (info.dump == DumpForm::BindNamed) {
          if (!nam(rest, f[0])) return false;
        } else {
          // `stack[12]` has nine characters; leaving out the six before the number and the closing
          // bracket gives `12`.
          if (!rest.starts_with("stack[") || !rest.ends_with("]") || !num(rest.substr(6, rest.size() - 7), f[0])) {
            return error_ ? false : bad();
          }
        }
        break;
      }
      case DumpForm::CmpJump8: {
        std::size_t first = ops.find(", ");
        std::size_t last = rfind_sep(ops);
        if (first == std::string_view::npos || first == last || !num(ops.substr(0, first), f[0])) {
          return error_ ? false : bad();
        }
        std::string_view b = ops.substr(first + 2, last - first - 2);
        // The opcode's own field table tells whether the middle operand is a pool constant or a
        // plain number, as the printed layout is the same for both.
        if (!(info.fields[1] == OperandKind::Const ? con(b, f[1]) : num(b, f[1]))) return false;
        if (!set_target(ops.substr(last + 2))) return false;
        break;
      }
      case DumpForm::IndexJump8:
        if (parts.size() != 2 || !num(parts[0], f[0]) || !set_target(parts[1])) return error_ ? false : bad();
        break;
      case DumpForm::IndexProp8: {
        std::size_t first = ops.find(", ");
        std::size_t last = rfind_sep(ops);
        // The printed order differs from the field order: the first number goes to the third
        // field, the name to the first and the last number to the second.
        if (first == std::string_view::npos || first == last || !num(ops.substr(0, first), f[2]) ||
            !nam(ops.substr(first + 2, last - first - 2), f[0]) || !num(ops.substr(last + 2), f[1])) {
          return error_ ? false : bad();
        }
        break;
      }
      case DumpForm::SiteOnce8:
      case DumpForm::KeptProp8: {
        // Read from right to left, since the name on the far left may contain any of the
        // separators. Each step cuts off one number and leaves a shorter text for the next.
        std::size_t kept = ops.rfind(" kept in ");
        if (kept == std::string_view::npos || !num(ops.substr(kept + 9), f[2])) return error_ ? false : bad();
        std::string_view rest = ops.substr(0, kept);
        if (info.dump == DumpForm::SiteOnce8) {
          if (!rest.ends_with(",")) return bad();
          rest.remove_suffix(1);
        } else {
          std::size_t site = rest.rfind(", of site ");
          if (site == std::string_view::npos || !num(rest.substr(site + 10), f[3])) return error_ ? false : bad();
          rest = rest.substr(0, site);
        }
        std::size_t sep = rfind_sep(rest);
        if (sep == std::string_view::npos || !nam(rest.substr(0, sep), f[0]) || !num(rest.substr(sep + 2), f[1])) {
          return error_ ? false : bad();
        }
        break;
      }
      case DumpForm::Invalid: return bad();
    }
    // Sites are numbered by their operands; they learn their names as the
    // emitters would record them (a .site directive may override). A kept
    // property read shares the site of the read it was fused from, whose
    // name is the binding's, not the read's key.
    for (std::uint32_t i = 0; i < 4; ++i) {
      // The name list grows up to this site first, so that the site's number is a valid index.
      // Sites passed over on the way get 0xFFFF, the mark for no name.
      if (info.fields[i] != OperandKind::Site || op == Op::GetKeptPropertyWithCache) continue;
      while (ctx_->binding_sites.size() <= f[i]) ctx_->binding_sites.push_back(0xFFFF);
      binding_site_record_name(*ctx_, f[i], f[0]);
    }
    emit_raw(*ctx_, op, f[0], f[1], f[2], f[3]);
    return true;
  }

  // --- Lines ------------------------------------------------------------------
  bool instruction_line(std::uint32_t line, std::string_view t) {
    std::size_t colon = t.find(": ");
    std::size_t paren = t.find('(');
    // The position in front is optional. A colon after the opening parenthesis belongs to the
    // operands and must not be taken for it.
    if (colon != std::string_view::npos && (paren == std::string_view::npos || colon < paren)) {
      auto pos = parse_uint(t.substr(0, colon));
      if (!pos) return error(line, "malformed position");
      // Numeric jump targets depend on the printed positions, so a position that differs from the
      // bytes emitted so far is an error. Lines without a position are not checked.
      if (*pos != ctx_->length()) {
        return error(line, "position " + std::to_string(*pos) + " does not match " + std::to_string(ctx_->length()));
      }
      t = trim(t.substr(colon + 2));
      paren = t.find('(');
    }
    std::string_view name = paren == std::string_view::npos ? t : t.substr(0, paren);
    std::string_view ops;
    if (paren != std::string_view::npos) {
      if (!t.ends_with(')')) return error(line, "missing closing parenthesis");
      ops = t.substr(paren + 1, t.size() - paren - 2);
    }
    // Instructions are found by their printed name, so the opcode numbers do not matter to the
    // listing.
    for (std::uint32_t code = 0; code < kOpcodeCount; ++code) {
      if (name == kOpInfo[code].name) return encode(line, static_cast<Op>(code), ops);
    }
    return error(line, "unknown instruction " + std::string(name));
  }

  // Splits `key=value` words at blanks, so a value cannot contain one. Words without an equals
  // sign are passed over, and a repeated key keeps its last value.
  std::map<std::string, std::string_view> fields_of(std::string_view s) {
    std::map<std::string, std::string_view> out;
    std::size_t at = 0;
    while (at < s.size()) {
      std::size_t end = s.find(' ', at);
      if (end == std::string_view::npos) end = s.size();
      std::string_view word = s.substr(at, end - at);
      std::size_t eq = word.find('=');
      if (eq != std::string_view::npos) out[std::string(word.substr(0, eq))] = word.substr(eq + 1);
      at = end + 1;
    }
    return out;
  }

  // Reads a reference to another executable, where 0 means none. For any other number it records a
  // fixup for the entry at `index`, which callers give as the table's size just before they append
  // that entry.
  bool exe_field(std::uint32_t line, std::string_view v, ExeSlot slot, std::size_t index, std::uint32_t& out) {
    auto n = parse_uint(v);
    if (!n) return error(line, "malformed exe=");
    out = 0;
    if (*n != 0) {
      fixups_.push_back(ExeFixup{0, slot, index, static_cast<std::uint32_t>(*n), line});
      out = 0xFFFFFFFFu;  // resolved once every executable exists
    }
    return true;
  }

  // Reads a span such as `12..40`; both ends must parse, or neither output is written.
  bool span_field(std::string_view v, std::uint32_t& s, std::uint32_t& e) {
    std::size_t dots = v.find("..");
    auto a = parse_uint(v.substr(0, dots));
    auto b = dots == std::string_view::npos ? std::nullopt : parse_uint(v.substr(dots + 2));
    if (!a || !b) return false;
    s = static_cast<std::uint32_t>(*a);
    e = static_cast<std::uint32_t>(*b);
    return true;
  }

  bool directive(std::uint32_t line, std::string_view t, bool sites_phase) {
    std::size_t space = t.find(' ');
    std::string_view name = t.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(t.substr(space + 1));
    // Each directive line is offered in its own phase only: .site after the code, all others
    // before it. The rest of the method can therefore assume the right moment.
    if (sites_phase != (name == ".site")) return true;
    auto fields = fields_of(rest);
    // A field that is missing or does not parse reads as 0.
    auto num8 = [&](const char* k) { return static_cast<std::uint8_t>(parse_uint(fields[k]).value_or(0)); };
    auto num32 = [&](const char* k) { return static_cast<std::uint32_t>(parse_uint(fields[k]).value_or(0)); };
    if (name == ".direct_arguments" || name == ".kept_arguments") {
      auto n = parse_uint(rest);
      if (!n || *n > 0xFFFF) return error(line, "malformed " + std::string(name));
      ctx_->direct_arguments = name == ".kept_arguments" ? kKeptArguments : kDirectArguments;
      ctx_->direct_argument_count = static_cast<std::uint16_t>(*n);
    } else if (name == ".environment_need") {
      auto n = parse_uint(rest);
      if (!n || *n > 0xFF) return error(line, "malformed .environment_need");
      ctx_->environment_need = static_cast<std::uint8_t>(*n);
    } else if (name == ".wide") {
      auto v = parse_constant(rest);
      if (!v) return error(line, "not a constant: " + std::string(rest));
      ctx_->wide_constants.push_back(*v);
    } else if (name == ".function") {
      FunctionTableEntry f;
      std::string_view fname = rest.substr(0, rest.find(' '));
      // A single dash says that the function has no name; the entry keeps its default.
      if (fname != "-") f.name = string_from_text(agent_.heap, fname);
      if (!exe_field(line, fields["exe"], ExeSlot::Function, ctx_->functions.size(), f.executable)) return false;
      f.kind = num8("kind");
      f.strict = num8("strict");
      if (!span_field(fields["span"], f.span_start, f.span_end)) return error(line, "malformed span=");
      f.expected_arguments = num32("args");
      f.name_state = num8("name_state");
      f.node_flag = num8("node_flag");
      ctx_->functions.push_back(f);
    } else if (name == ".arrow") {
      ArrowFunctionRecord a;
      if (!exe_field(line, fields["exe"], ExeSlot::Arrow, ctx_->arrows.size(), a.executable)) return false;
      a.kind = num8("kind");
      a.strict = num8("strict");
      if (!span_field(fields["span"], a.span_start, a.span_end)) return error(line, "malformed span=");
      a.expected_arguments = num32("args");
      a.name_state = num8("name_state");
      ctx_->arrows.push_back(a);
    } else if (name == ".class") {
      ClassRecord c;
      if (!exe_field(line, fields["exe"], ExeSlot::Class, ctx_->classes.size(), c.executable)) return false;
      c.derived = num8("derived");
      ctx_->classes.push_back(c);
    } else if (name == ".derived_initialiser") {
      if (!exe_field(line, rest, ExeSlot::Derived, 0, ctx_->derived_constructor_initialiser)) return false;
    } else if (name == ".shape") {
      // Each line adds a new, empty shape and the rest of the line is not read, so only the number
      // of .shape lines matters.
      ctx_->shapes.push_back(ShapeWord::of(heap_push_object_shape(agent_.heap, ObjectShape{}, ShapeWord::from_bits(0))));
    } else if (name == ".cache") {
      auto v = parse_constant(rest);
      if (!v) return error(line, "not a property key: " + std::string(rest));
      lookup_cache_add(*ctx_, property_lookup_cache_for_key(agent_, PropertyKey::from_value_unchecked(*v)));
    } else if (name == ".switch") {
      // Only the case list in front of ` dense ` is read, or the whole line when that word is
      // absent.
      std::string_view cases = rest.substr(0, rest.find(" dense "));
      MeterVec<CaseEntry> list;
      for (std::string_view c : split_list(cases)) {
        // The last colon separates the target, since the constant may contain colons: `"a:b":@L1`
        // is the string `a:b` with the label `L1`.
        std::size_t colon = c.rfind(':');
        if (colon == std::string_view::npos) return error(line, "malformed case " + std::string(c));
        auto v = parse_constant(c.substr(0, colon));
        if (!v) return error(line, "not a constant: " + std::string(c.substr(0, colon)));
        std::uint32_t k = constant_pool_add(*ctx_, *v);
        std::string_view t = trim(c.substr(colon + 1));
        CaseEntry e{static_cast<std::uint16_t>(k), 0};
        if (t.starts_with('@')) {
          // Neither the list nor the entry has been appended yet, so the two current sizes are the
          // positions they are about to get.
          case_label_uses_.push_back({std::string(t.substr(1)), ctx_->switch_case_lists.size(), list.size(), line});
        } else {
          auto n = parse_uint(t);
          if (!n) return error(line, "malformed case target " + std::string(t));
          e.target = static_cast<std::uint32_t>(*n);
        }
        list.push_back(e);
      }
      ctx_->switch_case_lists.push_back(std::move(list));
    } else if (name == ".site") {
      auto key = parse_uint(rest, 16);
      if (!key) return error(line, "malformed .site");
      std::uint16_t entry = 0xFFFF;
      // A site is listed by the key of its name, so the pool is searched for a constant with that
      // key. The scan stops before 0xFFFF, because that index is the mark for no name.
      for (std::size_t i = 0; i < ctx_->constants.size() && i < 0xFFFF; ++i) {
        std::uint64_t k = binding_site_name_key(ctx_->constants[i]);
        if (k == *key && k != BindingSiteCache::kUnknownSiteName) {
          entry = static_cast<std::uint16_t>(i);
          break;
        }
      }
      // The nth .site line belongs to site n. It replaces the name recorded while the code was
      // encoded, or adds a site that no instruction mentioned.
      if (site_directives_ < ctx_->binding_sites.size()) {
        ctx_->binding_sites[site_directives_] = entry;
      } else {
        ctx_->binding_sites.push_back(entry);
      }
      ++site_directives_;
    } else if (name == ".byte") {
      // Handled in order with the instructions.
    } else {
      return error(line, "unknown directive " + std::string(name));
    }
    return true;
  }

  // Assembles one block and returns the heap index of its executable, or 0 after an error. The
  // lines are gone through once per phase, so directives may stand anywhere among the
  // instructions.
  std::uint32_t assemble_block(const Block& b) {
    ctx_ = compile_context_new(agent_);
    declared_pool_ = false;
    function_counter_ = arrow_counter_ = class_counter_ = 0;
    site_directives_ = 0;
    labels_.clear();
    label_uses_.clear();
    case_label_uses_.clear();
    // Fixups from here on belong to this block; their owner's index is known only once the
    // executable exists.
    std::size_t fixups_before = fixups_.size();
    // The pool first, then the tables, then the code, then the sites.
    for (auto [line, t] : b.lines) {
      if (!t.starts_with("Constants:")) continue;
      std::string_view list = trim(t.substr(10));
      if (!list.starts_with('[') || !list.ends_with(']')) return block_error(line, "malformed constant list");
      for (std::string_view item : split_list(list.substr(1, list.size() - 2))) {
        auto v = parse_constant(item);
        if (!v) return block_error(line, "not a constant: " + std::string(item));
        ctx_->constants.push_back(*v);
        // The pool is filled directly to keep the listed order, so its lookup index has to be
        // updated by hand.
        ctx_->constant_index.insert(v->bits(), static_cast<std::uint32_t>(ctx_->constants.size() - 1));
      }
      // From here on operands must match a listed constant instead of adding one.
      declared_pool_ = true;
    }
    for (auto [line, t] : b.lines) {
      // The tables come before the code so that declared entries, such as those of .wide, take the
      // first indices and are there when an operand looks for them.
      if (t.starts_with('.') && !directive(line, t, false)) return 0;
    }
    for (auto [line, t] : b.lines) {
      if (t.starts_with("Constants:") || (t.starts_with('.') && !t.starts_with(".byte"))) continue;
      if (t.starts_with(".byte")) {
        std::string_view rest = trim(t.substr(5));
        std::size_t at = 0;
        while (at < rest.size()) {
          std::size_t end = rest.find(' ', at);
          if (end == std::string_view::npos) end = rest.size();
          auto v = parse_uint(rest.substr(at, end - at), 16);
          if (!v || *v > 0xFF) return block_error(line, "malformed byte " + std::string(rest.substr(at, end - at)));
          // Raw bytes go in at their place among the instructions, so later positions and labels
          // count them.
          ctx_->instructions.push_back(static_cast<std::uint8_t>(*v));
          at = end + 1;
          while (at < rest.size() && rest[at] == ' ') ++at;
        }
        continue;
      }
      if (t.starts_with('@') && t.ends_with(':')) {
        // A label stands for the position of whatever is emitted next.
        labels_[std::string(t.substr(1, t.size() - 2))] = ctx_->length();
        continue;
      }
      if (!instruction_line(line, t)) return 0;
    }
    for (auto [line, t] : b.lines) {
      if (t.starts_with(".site") && !directive(line, t, true)) return 0;
    }
    // All the labels of the block are known by now, so forward and backward jumps are patched
    // alike.
    for (const LabelUse& u : label_uses_) {
      auto it = labels_.find(u.label);
      if (it == labels_.end()) return block_error(u.line, "no label @" + u.label);
      patch_jump(*ctx_, u.slot, it->second);
    }
    for (const CaseLabelUse& u : case_label_uses_) {
      auto it = labels_.find(u.label);
      if (it == labels_.end()) return block_error(u.line, "no label @" + u.label);
      ctx_->switch_case_lists[u.list][u.entry].target = it->second;
    }
    std::string refused;
    // Creation can refuse the finished block. No single line is to blame then, so the reason is
    // reported at the block's header.
    std::uint32_t index = executable_create(*ctx_, &refused);
    if (index == 0) return block_error(b.header_line, refused);
    for (std::size_t i = fixups_before; i < fixups_.size(); ++i) fixups_[i].executable = index;
    return index;
  }

  struct LabelUse {
    std::string label;
    std::uint32_t slot;
    std::uint32_t line;
  };
  // Holds positions instead of a pointer to the entry, because the lists may still move while they
  // grow.
  struct CaseLabelUse {
    std::string label;
    std::size_t list, entry;
    std::uint32_t line;
  };

  Agent& agent_;
  // Kept by reference, so the caller's options must outlive the assembler.
  const DumpOptions& options_;
  AssembleResult result_;
  std::optional<AssembleError> error_;
  // Listing number to heap index, filled as each block succeeds.
  std::map<std::uint32_t, std::uint32_t> numbers_;
  std::vector<ExeFixup> fixups_;
  std::unique_ptr<CompileContext> ctx_;
  bool declared_pool_ = false;
  std::uint32_t function_counter_ = 0, arrow_counter_ = 0, class_counter_ = 0;
  std::size_t site_directives_ = 0;
  std::map<std::string, std::uint32_t> labels_;
  std::vector<LabelUse> label_uses_;
  std::vector<CaseLabelUse> case_label_uses_;
};

}  // namespace

AssembleResult assemble_executables(Agent& agent, std::string_view text, const DumpOptions& options) {
  return Assembler(agent, options).run(text);
}

}  // namespace kelvo
