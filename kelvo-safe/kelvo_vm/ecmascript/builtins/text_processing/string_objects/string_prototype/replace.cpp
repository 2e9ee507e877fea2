// replace and replaceAll, the plain-string replacement and GetSubstitution.
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Compared with the byte length of the text built so far; a length equal to it is refused.
constexpr std::uint64_t kStringLimit = std::uint64_t{1} << 30;
// The symbol's handle is its enum number, so the key needs no lookup at run time.
constexpr PropertyKey kReplaceKey =
    PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Replace)));

// Makes no check of its own: the caller must already know that the value is an object.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

// Calls searchValue[Symbol.replace](this, replaceValue) when the object has
// such a method; none when it has none.
Completion<std::optional<Value>> replace_by_method(Agent& agent, RootWord this_root, RootWord search_root,
                                                   RootWord replace_root) {
  Value search = scoped_value_get(agent, search_root);
  if (!search.is_object()) return std::optional<Value>();
  // An empty value means that the cache has no answer, not that the method is absent, so the
  // ordinary lookup follows. That lookup may run a getter, which is why the arguments below are
  // read from their roots.
  Value method_value = regexp_method_from_cache(agent, as_object(search), kReplaceKey);
  if (method_value.is_empty()) {
    QW_TRY(got, get(agent, as_object(search), kReplaceKey));
    method_value = got;
  }
  QW_TRY(method, method_from_value(agent, method_value));
  if (!method) return std::optional<Value>();
  // The method gets `this` and the replacement as they were passed, without conversion to strings.
  Value args[2] = {scoped_value_get(agent, this_root), scoped_value_get(agent, replace_root)};
  QW_TRY(r, call(agent, method->value(), scoped_value_get(agent, search_root), args));
  return std::optional<Value>(r);
}

// A search text without surrogate halves and a replacement without '$'
// replace byte for byte; none for every other pair.
std::optional<Completion<Value>> replace_plain_bytes(Agent& agent, Value string, Value search, Value replacement,
                                                     bool all) {
  const std::string_view needle = string_bytes(agent.heap, search);
  const std::string_view text = string_bytes(agent.heap, replacement);
  // An empty needle matches between units and would not move a byte search forward, and surrogate
  // halves need a search by unit. A '$' may begin a pattern such as "$&", which has to be expanded
  // for each match.
  if (needle.empty() || string_needs_unit_search(needle) || text.find('$') != std::string_view::npos) {
    return std::nullopt;
  }
  // The 8 is the size counted for each match, the same figure string_replace_by_string uses for
  // its list of positions.
  return string_replace_bytes(agent, string, needle, text, all, 8);
}

Completion<Value> replace_common(Agent& agent, Value this_value, ArgumentsList arguments, bool all) {
  if (auto e = require_object_coercible(agent, this_value)) return Thrown{*e};
  // Three strings: no step before the answer runs script or collects, so
  // nothing needs a root.
  if (this_value.is_string() && argument_at(arguments, 0).is_string() && argument_at(arguments, 1).is_string()) {
    // An answer of none has changed nothing, so the general path below can start from the
    // beginning.
    if (auto done = replace_plain_bytes(agent, this_value, argument_at(arguments, 0), argument_at(arguments, 1), all)) {
      return std::move(*done);
    }
  }
  if (!all) {
    // A RegExp whose Symbol.replace is the running realm's built-in one: its
    // steps run here, as the call would run them. Near the depth limit the
    // call is made, to refuse as it does.
    const Value search = argument_at(arguments, 0);
    // replaceAll cannot take this path, as it must first read the flags and demand "g".
    if (search.tag() == Tag::RegExp && !regexp_replace_shortcut_disabled() && !call_depth_exceeded(agent) &&
        regexp_method_is_builtin(agent, as_object(search), kReplaceKey, &behaviours::RegExp_prototype_Symbol_replace)) {
      return regexp_symbol_replace(agent, as_object(search), this_value, argument_at(arguments, 1));
    }
  }
  RootScope scope(agent);
  RootWord this_root = scoped_root_value_word(agent, this_value);
  RootWord search_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord replace_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  Value search = scoped_value_get(agent, search_root);
  if (search.is_object()) {
    if (all) {
      // Both this test and the reading of flags may run script, so the search value is fetched
      // from its root after each.
      QW_TRY(regexp, is_regexp(agent, search));
      if (regexp) {
        QW_TRY(flags, get(agent, as_object(scoped_value_get(agent, search_root)), property_key_from_text(agent.heap, "flags")));
        if (auto e = require_object_coercible(agent, flags)) return Thrown{*e};
        QW_TRY(flags_text, to_string(agent, flags));
        // The test comes before the method lookup, so a RegExp without "g" throws even if it has
        // its own replace method.
        if (string_bytes(agent.heap, flags_text).find('g') == std::string_view::npos) {
          return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                                  "replaceAll must be called with a global RegExp")};
        }
      }
    }
    QW_TRY(by_method, replace_by_method(agent, this_root, search_root, replace_root));
    // A present result ends the call, even when its value is undefined. An object without the
    // method goes on and is searched for as text.
    if (by_method) return *by_method;
  }
  // The order is this, then the search value, and last the replacement, which
  // string_replace_by_string converts. Script can observe this order.
  QW_TRY(string, to_string(agent, scoped_value_get(agent, this_root)));
  RootWord string_root = scoped_root_value_word(agent, string);
  QW_TRY(search_string, to_string(agent, scoped_value_get(agent, search_root)));
  return string_replace_by_string(agent, scoped_value_get(agent, string_root), search_string,
                                  scoped_value_get(agent, replace_root), all);
}

}  // namespace

// Run after each piece is added, with the byte length so far; answers the error to throw, or none.
// Charging a step first means that a long run of tiny pieces also uses up the budget.
std::optional<Value> string_builder_checks(Agent& agent, std::uint64_t length) {
  if (auto e = agent_charge(agent, 1)) return e;
  if (length >= kStringLimit) return error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length");
  return agent_check_allocation(agent, length);
}

// The needle must not be empty: with `all`, `end_of_last` would stop advancing past a match and
// the loop would not end. replace_plain_bytes turns such needles away.
Completion<Value> string_replace_bytes(Agent& agent, Value string, std::string_view needle, std::string_view replacement,
                                       bool all, std::uint32_t bytes_per_match) {
  // Nothing below collects (only a thrown error allocates, and it ends the
  // call; the answer is made last): the stored bytes are read in place.
  const std::string_view text = string_bytes(agent.heap, string);
  const ByteSearcher searcher = byte_searcher_new(needle);
  std::optional<std::size_t> p = byte_searcher_next(searcher, text, 0);
  // Without a match the same string value is returned and nothing is built.
  if (!p) return string;
  // The answer is built as the occurrences are found.
  std::string out;
  // Leaves room for one replacement; with more matches the buffer grows as needed, under the
  // checks in the loop.
  out.reserve(text.size() + replacement.size());
  std::size_t end_of_last = 0;
  std::uint64_t count = 0;
  // Without `all` the next position is none, so the loop body runs once. For "aXbXc", "X" and
  // "--", matches at 1 and 3 add "a--" and "b--", and the tail "c" completes "a--b--c".
  for (; p; p = all ? byte_searcher_next(searcher, text, end_of_last) : std::nullopt) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // The heap limit is tested as if the matches were collected first.
    if (++count % 4096 == 0) {
      // At the 4096th match, with 8 bytes each, this tests for 32,768 bytes. Testing once in 4096
      // matches keeps the cost low.
      if (auto e = heap_limit_check_for_array(agent, count * bytes_per_match)) return Thrown{*e};
    }
    // Pieces go through the WTF-8 append because a high half at the end of one piece and a low
    // half at the start of the next must be stored as one four-byte code point.
    wtf8_push_wtf8(out, text.substr(end_of_last, *p - end_of_last));
    wtf8_push_wtf8(out, replacement);
    if (auto e = string_builder_checks(agent, out.size())) return Thrown{*e};
    end_of_last = *p + needle.size();
  }
  wtf8_push_wtf8(out, text.substr(end_of_last));
  return string_from_built(agent.heap, std::move(out));
}

// `string` and `search` must already be strings; only `replace_value` may still need converting.
Completion<Value> string_replace_by_string(Agent& agent, Value string, Value search, Value replace_value, bool all) {
  RootScope scope(agent);
  RootWord string_root = scoped_root_value_word(agent, string);
  RootWord search_root = scoped_root_value_word(agent, search);
  const bool functional = value_to_callable(agent, replace_value).has_value();
  if (!functional) {
    // A replacement that cannot be called is converted once, before the search, so its conversion
    // runs even when nothing matches.
    QW_TRY(text, to_string(agent, replace_value));
    replace_value = text;
  }
  RootWord replace_root = scoped_root_value_word(agent, replace_value);
  Heap& heap = agent.heap;
  // The conversion above may have collected, so both strings are read from their roots again.
  string = scoped_value_get(agent, string_root);
  search = scoped_value_get(agent, search_root);
  if (!functional) {
    // Tried here as well because arguments that began as objects or numbers are strings only now.
    if (auto done = replace_plain_bytes(agent, string, search, replace_value, all)) return std::move(*done);
  }
  const std::uint64_t search_length = string_utf16_len(heap, search);
  // An empty search text matches at every unit boundary, so the search must still step by 1. In
  // "ab" it is found at 0, 1 and 2.
  const std::uint64_t advance = search_length == 0 ? 1 : search_length;
  std::vector<std::uint64_t> positions;
  // All positions are found before the first replacement is made, so script run by a callback
  // cannot affect which matches are replaced.
  for (auto p = string_index_of(heap, string, search, 0); p;) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // The list is tested just before it gains its 4096th entry, and then at every further 4096.
    if ((positions.size() + 1) % 4096 == 0) {
      if (auto e = heap_limit_check_for_array(agent, (positions.size() + 1) * 8)) return Thrown{*e};
    }
    positions.push_back(*p);
    if (!all) break;
    p = string_index_of(heap, string, search, *p + advance);
  }
  // A replacement function is not called at all when there is no match.
  if (positions.empty()) return string;
  std::string out;
  out.reserve(string_byte_len(heap, string));
  std::uint64_t end_of_last = 0;
  for (std::uint64_t p : positions) {
    Value replacement;
    if (functional) {
      // The function gets the matched text, its position in UTF-16 units and the whole string,
      // with `this` undefined. The values are read from the roots on every turn, as the previous
      // call may have collected.
      Value args[3] = {scoped_value_get(agent, search_root), Value::integer(static_cast<std::int64_t>(p)),
                       scoped_value_get(agent, string_root)};
      QW_TRY(r, call(agent, scoped_value_get(agent, replace_root), Value::undefined(), args));
      QW_TRY(text, to_string(agent, r));
      replacement = text;
    } else {
      // A plain text search has no captures and no named groups, so only the patterns for the
      // match and its surroundings have something to insert.
      QW_TRY(text, get_substitution(agent, scoped_value_get(agent, search_root), scoped_value_get(agent, string_root), p,
                                    {}, Value::undefined(), scoped_value_get(agent, replace_root)));
      replacement = text;
    }
    // Copied after the replacement has been made, so the string is read once script has finished.
    // The bounds are UTF-16 units, not byte offsets.
    wtf8_push_utf16_slice(heap, scoped_value_get(agent, string_root), out, end_of_last, p);
    wtf8_push_wtf8(out, string_bytes(heap, replacement));
    if (auto e = string_builder_checks(agent, out.size())) return Thrown{*e};
    // Adds the true search length, not `advance`; otherwise an empty search would drop a unit at
    // each match. "ab" with "" and "-" thus gives "-a-b-".
    end_of_last = p + search_length;
  }
  Value s = scoped_value_get(agent, string_root);
  // Adds what follows the last match, or the whole rest after the first one when `all` is false.
  wtf8_push_utf16_slice(heap, s, out, end_of_last, string_utf16_len(heap, s));
  return string_from_built(heap, std::move(out));
}

Completion<Value> get_substitution(Agent& agent, Value matched, Value str, std::uint64_t position,
                                   std::span<const Value> captures, Value named_captures, Value replacement) {
  Heap& heap = agent.heap;
  // A copy, not a view, because reading a named capture below may run script and collect while the
  // template is still being scanned.
  const std::string t(string_bytes(heap, replacement));
  // A template without '$' is its own result, so neither roots nor a new string are needed.
  if (t.find('$') == std::string::npos) return replacement;
  // Named captures may run user code: everything read later is rooted.
  RootScope scope(agent);
  RootWord matched_root = scoped_root_value_word(agent, matched);
  RootWord str_root = scoped_root_value_word(agent, str);
  RootWord named_root = scoped_root_value_word(agent, named_captures);
  std::vector<RootWord> capture_roots;
  capture_roots.reserve(captures.size());
  for (Value c : captures) capture_roots.push_back(scoped_root_value_word(agent, c));
  // Supplies the pieces that substitution_append asks for while it scans the template. Each one
  // reads its strings through the roots at the time of use, as an earlier named capture may have
  // collected.
  struct Pieces {
    Agent& agent;
    Heap& heap;
    std::uint64_t position;
    RootWord matched_root, str_root, named_root;
    // Only a reference, so the vector must outlive this object; both are locals of the same call.
    const std::vector<RootWord>& capture_roots;
    std::optional<Value> check(const std::string& out) { return string_builder_checks(agent, out.size()); }
    void matched(std::string& out) { wtf8_push_wtf8(out, string_bytes(heap, scoped_value_get(agent, matched_root))); }
    // For "abc" with "b" matched at 1, this adds "a", and `after` adds "c".
    void before(std::string& out) { wtf8_push_utf16_slice(heap, scoped_value_get(agent, str_root), out, 0, position); }
    void after(std::string& out) {
      Value s = scoped_value_get(agent, str_root);
      const std::uint64_t len = string_utf16_len(heap, s);
      // The end of the match is clamped to the string: position 3 with a match of 4 units in a
      // string of 5 gives 5, not 7, and nothing is added.
      const std::uint64_t tail = std::min(position + string_utf16_len(heap, scoped_value_get(agent, matched_root)), len);
      wtf8_push_utf16_slice(heap, s, out, tail, len);
    }
    void capture(std::uint64_t index, std::string& out) {
      // Captures are numbered from 1, so `index` must lie between 1 and the number of captures; 0
      // would wrap. A group that took no part in the match is undefined and adds nothing.
      Value capture = scoped_value_get(agent, capture_roots[index - 1]);
      if (!capture.is_undefined()) wtf8_push_wtf8(out, string_bytes(heap, capture));
    }
    bool has_names() { return !scoped_value_get(agent, named_root).is_undefined(); }
    Completion<void> named(std::string_view text, std::string& out) {
      Value name = string_from_text(heap, text);
      QW_TRY(key, to_property_key(agent, name));
      // An ordinary property read, so a getter on the groups object may run, and the conversion of
      // its result may run script too. An undefined group adds nothing.
      QW_TRY(capture, get(agent, as_object(scoped_value_get(agent, named_root)), key));
      if (!capture.is_undefined()) {
        QW_TRY(text_value, to_string(agent, capture));
        wtf8_push_wtf8(out, string_bytes(heap, text_value));
      }
      return {};
    }
  } pieces{agent, heap, position, matched_root, str_root, named_root, capture_roots};
  std::string out;
  out.reserve(t.size());
  // The number of captures is passed along with the template, and an error from a check or from
  // script ends the substitution without a result.
  QW_TRY_VOID(substitution_append(t, captures.size(), out, pieces));
  return string_from_built(heap, std::move(out));
}

namespace behaviours {

Completion<Value> String_prototype_replace(Agent& agent, Value this_value, ArgumentsList arguments) {
  return replace_common(agent, this_value, arguments, false);
}

Completion<Value> String_prototype_replaceAll(Agent& agent, Value this_value, ArgumentsList arguments) {
  return replace_common(agent, this_value, arguments, true);
}

}  // namespace behaviours

}  // namespace kelvo
