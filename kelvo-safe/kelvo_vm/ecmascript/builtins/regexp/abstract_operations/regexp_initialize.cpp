/*
 * Turns a pattern and flags into a compiled program and installs it in an existing RegExp's
 * record. Both values become strings first, then the flags are checked, and the program comes from
 * a small memo on the heap or from a new compile. The record is written only once a program is in
 * hand. The closing lastIndex write goes through a helper that the matching code also uses after a
 * global or sticky run.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"

#include <memory>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

namespace {

// Undefined takes the fixed default instead of becoming the text "undefined", while null does
// reach to_string and gives "null". Only that last branch can run user code.
Completion<Value> string_or_empty(Agent& agent, Value v) {
  if (v.is_undefined()) return string_from_static(agent.heap, "");
  if (v.is_string()) return v;
  return to_string(agent, v);
}

Thrown syntax_error(Agent& agent, std::string message) {
  return Thrown{error_from_owned_message(agent, ErrorKind::SyntaxError, "Invalid regular expression: " + message)};
}

}  // namespace

Completion<Object> regexp_initialize(Agent& agent, Object regexp, Value pattern, Value flags) {
  RootScope scope(agent);
  ScopedIndex r_root = scoped_root_object(agent, regexp);
  // Converting the pattern may run user code, so the flags wait in a root, and the converted
  // pattern then does the same while the flags are converted.
  RootWord flags_root = scoped_root_value_word(agent, flags);
  QW_TRY(p, string_or_empty(agent, pattern));
  RootWord p_root = scoped_root_value_word(agent, p);
  QW_TRY(f, string_or_empty(agent, scoped_value_get(agent, flags_root)));
  Heap& heap = agent.heap;
  std::uint8_t bits = 0;
  std::string flag_text(string_bytes(heap, f));
  // The flags u and v exclude each other: "uv" gives "Invalid regular expression: invalid flags
  // 'uv'".
  if (!rexil::regexp_flags_from_text(flag_text, bits) ||
      ((bits & rexil::kFlagUnicode) && (bits & rexil::kFlagUnicodeSets))) {
    return syntax_error(agent, "invalid flags '" + flag_text + "'");
  }
  // `text` views the string's bytes, which for an inline string lie in the value word itself, so
  // `source` must stay a local that outlives it.
  Value source = scoped_value_get(agent, p_root);
  std::string_view text = string_bytes(heap, source);
  // A program depends on the pattern's text and the flags alone, and is
  // never changed once made: one of the last compiled serves the same pair.
  std::shared_ptr<const rexil::RegexProgram> program;
  Heap::RegExpCompileMemo* oldest = &heap.regexp_compile_memos[0];
  for (Heap::RegExpCompileMemo& memo : heap.regexp_compile_memos) {
    if (memo.program && memo.flags == bits && memo.text == text) {
      memo.last_use = ++heap.regexp_compile_memo_clock;
      program = memo.program;
      break;
    }
    // Tracks the least recently used memo: with last_use 5, 3 and 9 the second is replaced. A hit
    // leaves the loop early, but then `oldest` is not used.
    if (memo.last_use < oldest->last_use) oldest = &memo;
  }
  if (!program) {
    rexil::ParseResult parsed = regexp_compile_watched(agent, text, bits);
    if (auto* e = std::get_if<rexil::ParseError>(&parsed)) {
      // A compile stopped by the agent's limits is no fault of the pattern and must not be
      // reported as a SyntaxError.
      if (e->stopped) return Thrown{regexp_failure_to_error(agent)};
      return syntax_error(agent, e->message);
    }
    program = std::make_shared<const rexil::RegexProgram>(std::move(std::get<rexil::RegexProgram>(parsed)));
    // Memos hold short patterns with small programs only: what they keep
    // alive outside the heap stays within a few hundred kilobytes.
    constexpr std::size_t kMemoTextLimit = 256;
    constexpr std::size_t kMemoInstructionLimit = 256;
    if (text.size() <= kMemoTextLimit && program->insns.size() <= kMemoInstructionLimit) {
      *oldest = Heap::RegExpCompileMemo{std::string(text), bits, program, ++heap.regexp_compile_memo_clock};
    }
  }
  std::uint64_t length = text.size();
  // Each byte of pattern text counts as 64, so 10 bytes cost 640. A length whose product would
  // overflow gives the largest value instead.
  std::uint64_t cost = length > (~std::uint64_t(0) >> 6) ? ~std::uint64_t(0) : length * 64;
  Object o = scoped_object_get(agent, r_root);
  RegExpRecord& rec = regexp_record_of(heap, o);
  rec.matcher = std::move(program);
  rec.source = source;
  rec.flags = bits;
  rec.cost = cost;
  rec.last_subject = Value::undefined();
  // A sum smaller than the old total means the addition wrapped, and the total then stays at the
  // maximum.
  heap.external_bytes = heap.external_bytes + cost < heap.external_bytes ? ~std::uint64_t(0) : heap.external_bytes + cost;
  // If this write throws, the record already holds the new program, source and flags.
  QW_TRY_VOID(regexp_set_last_index_fast(agent, o, Value::integer(0)));
  return scoped_object_get(agent, r_root);
}

Completion<void> regexp_set_last_index_fast(Agent& agent, Object regexp, Value value) {
  // A throw passes through unchanged; a plain false, meaning the write was refused, becomes the
  // TypeError below.
  QW_TRY(done, regexp_set_last_index(agent, regexp, value));
  if (!done) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Could not set property 'lastIndex'.")};
  }
  return {};
}

}  // namespace kelvo
