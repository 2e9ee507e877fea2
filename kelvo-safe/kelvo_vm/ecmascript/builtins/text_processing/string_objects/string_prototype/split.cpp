// split: an object separator with a Symbol.split method does the work;
// otherwise the string is cut at the separator's occurrences, searched on
// the stored bytes unless the separator has a lone surrogate at an edge.
#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

constexpr PropertyKey kSplitKey =
    PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Split)));
constexpr std::uint32_t kCheckEvery = 4096;

// The heap limit for the pieces collected so far, every 4,096 pieces.
std::optional<Value> pieces_check(Agent& agent, std::size_t count) {
  if (auto e = agent_charge(agent, 1)) return e;
  if (count % kCheckEvery != 0) return std::nullopt;
  return heap_limit_check_for_array(agent, static_cast<std::uint64_t>(count) * 8);
}

Completion<Value> split_string(Agent& agent, Value s, Value separator, std::uint32_t lim) {
  Heap& heap = agent.heap;
  std::vector<Value> pieces;
  // Precedes the undefined test, so a limit of 0 gives an empty array even without a separator.
  if (lim == 0) return create_array_from_list(agent, pieces);
  if (separator.is_undefined()) {
    pieces.push_back(s);
    return create_array_from_list(agent, pieces);
  }
  // Both texts are copied out of the heap, so the views and byte offsets used below do not depend
  // on heap storage while pieces are allocated.
  const std::string text(string_bytes(heap, s));
  const std::string sep(string_bytes(heap, separator));
  if (sep.empty()) {
    for (std::size_t i = 0; i < text.size() && pieces.size() < lim;) {
      Wtf8CodePoint cp = wtf8_decode_at(text, i);
      i += cp.length;
      if (cp.code_point < 0x10000) {
        pieces.push_back(string_from_code_unit(static_cast<std::uint16_t>(cp.code_point)));
      } else {
        // Splits a code point above 0xFFFF into its two surrogates: U+1F600 leaves 0xF600, giving
        // 0xD83D and 0xDE00.
        std::uint32_t c = cp.code_point - 0x10000;
        pieces.push_back(string_from_code_unit(static_cast<std::uint16_t>(0xD800 + (c >> 10))));
        // The limit is tested again between the halves, so a limit of 1 keeps just the high
        // surrogate.
        if (pieces.size() < lim) pieces.push_back(string_from_code_unit(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF))));
      }
      if (auto e = pieces_check(agent, pieces.size())) return Thrown{*e};
    }
    return create_array_from_list(agent, pieces);
  }
  // An empty string yields one empty piece here, but no pieces under an empty separator, so this
  // test must follow that branch.
  if (text.empty()) {
    pieces.push_back(s);
    return create_array_from_list(agent, pieces);
  }
  if (!string_needs_unit_search(sep)) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ByteSearcher searcher = byte_searcher_new(sep);
    std::size_t p = 0;
    bool full = false;
    // Searching resumes after the whole separator, so matches do not overlap: "aaa" cut at "aa"
    // gives "" and "a".
    for (auto q = byte_searcher_next(searcher, text, 0); q; q = byte_searcher_next(searcher, text, *q + sep.size())) {
      ranges.emplace_back(p, *q);
      if (auto e = pieces_check(agent, ranges.size())) return Thrown{*e};
      if (ranges.size() == lim) {
        full = true;
        break;
      }
      p = *q + sep.size();
    }
    // The tail is added unless the limit was reached, even when empty. "a,b," gives ranges (0,1),
    // (2,3) and (4,4), the last an empty piece.
    if (!full) ranges.emplace_back(p, text.size());
    pieces.reserve(ranges.size());
    for (auto [from, to] : ranges) pieces.push_back(string_from_text(heap, std::string_view(text).substr(from, to - from)));
    return create_array_from_list(agent, pieces);
  }
  // From here positions are code units, not bytes, because a match may begin or end inside a
  // surrogate pair that is stored as one 4-byte sequence.
  std::uint64_t p = 0;
  const std::uint64_t sep_length = string_utf16_len(heap, separator);
  for (auto q = string_index_of(heap, s, separator, 0); q; q = string_index_of(heap, s, separator, p)) {
    pieces.push_back(string_utf16_substring(heap, s, p, *q));
    if (pieces.size() == lim) return create_array_from_list(agent, pieces);
    if (auto e = pieces_check(agent, pieces.size())) return Thrown{*e};
    p = *q + sep_length;
  }
  pieces.push_back(string_utf16_substring(heap, s, p, string_utf16_len(heap, s)));
  return create_array_from_list(agent, pieces);
}

}  // namespace

namespace behaviours {

Completion<Value> String_prototype_split(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord separator_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord limit_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  // Null and undefined are refused before the separator's properties are read, as that read can
  // run a getter.
  if (auto e = require_object_coercible(agent, this_value)) return Thrown{*e};
  RootWord this_root = scoped_root_value_word(agent, this_value);
  Value separator = scoped_value_get(agent, separator_root);
  if (separator.is_object()) {
    const Object splitter = Object::make(separator.tag(), separator.handle());
    // A RegExp whose Symbol.split is the running realm's built-in one: its
    // steps run here, as the call would run them. Near the depth limit the
    // call is made, to refuse as it does.
    if (!regexp_replace_shortcut_disabled() && !call_depth_exceeded(agent) &&
        regexp_method_is_builtin(agent, splitter, kSplitKey, &RegExp_prototype_Symbol_split)) {
      Value args[2] = {scoped_value_get(agent, this_root), scoped_value_get(agent, limit_root)};
      return RegExp_prototype_Symbol_split(agent, separator, args);
    }
    Value method_value = regexp_method_from_cache(agent, splitter, kSplitKey);
    // Empty means the cache gave no answer, which differs from a method that is undefined; the
    // ordinary lookup then follows.
    if (method_value.is_empty()) {
      QW_TRY(got, get(agent, splitter, kSplitKey));
      method_value = got;
    }
    QW_TRY(method, method_from_value(agent, method_value));
    if (method) {
      // The method receives this and the limit unconverted, and its result is returned as it is.
      Value args[2] = {scoped_value_get(agent, this_root), scoped_value_get(agent, limit_root)};
      return call(agent, method->value(), scoped_value_get(agent, separator_root), args);
    }
  }
  QW_TRY(s, to_string(agent, scoped_value_get(agent, this_root)));
  RootWord s_root = scoped_root_value_word(agent, s);
  std::uint32_t lim = 0xFFFFFFFFu;
  Value limit = scoped_value_get(agent, limit_root);
  if (!limit.is_undefined()) {
    if (!limit.is_number()) {
      QW_TRY(n, to_number(agent, limit));
      limit = n;
    }
    // The signed 32-bit result is reread as unsigned, so a limit of -1 becomes 4,294,967,295, the
    // same as no limit.
    lim = static_cast<std::uint32_t>(number_to_int32_bits(agent.heap, limit));
  }
  Value r = kEmptyString;
  separator = scoped_value_get(agent, separator_root);
  if (!separator.is_undefined()) {
    // Converted even when the limit is 0, since the conversion may run user code or throw.
    QW_TRY(text, to_string(agent, separator));
    r = text;
  }
  return split_string(agent, scoped_value_get(agent, s_root), separator.is_undefined() ? Value::undefined() : r, lim);
}

}  // namespace behaviours

}  // namespace kelvo
