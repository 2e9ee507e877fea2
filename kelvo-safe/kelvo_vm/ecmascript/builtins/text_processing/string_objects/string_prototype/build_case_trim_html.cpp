// concat, the case mappings, the trims and the HTML methods. Case mapping,
// trimming and the HTML methods read the WTF-8 text code point by code
// point, so a lone surrogate maps to itself, is no white space and is
// copied as it is.
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/case_tables.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Counted in bytes of the built text, not in UTF-16 units. A result of exactly this size is
// already refused.
constexpr std::uint64_t kStringLimit = std::uint64_t{1} << 30;
// Output below 1 MiB is built without any allocation check inside the loop.
constexpr std::uint64_t kGrowthCheckStart = std::uint64_t{1} << 20;

// The start of the code point that ends just before byte `end`.
std::size_t previous_start(std::string_view t, std::size_t end) {
  // `end` must be above 0, or the subtraction wraps. For the bytes 61 C3 A9 and end 3, the walk
  // starts at A9, sees a continuation byte and stops at 1, where C3 begins.
  std::size_t i = end - 1;
  while (i > 0 && wtf8_is_continuation(static_cast<std::uint8_t>(t[i]))) --i;
  return i;
}

// Final_Sigma: a cased letter before (skipping case-ignorable ones) and no
// cased letter after.
bool final_sigma_at(std::string_view t, std::size_t at, std::size_t length) {
  bool cased_before = false;
  for (std::size_t i = at; i > 0;) {
    i = previous_start(t, i);
    std::uint32_t c = wtf8_decode_at(t, i).code_point;
    // Marks such as an apostrophe or a combining accent do not decide the question, so the walk
    // goes on to the next code point before them.
    if (case_tables::is_case_ignorable(c)) continue;
    cased_before = case_tables::is_cased(c);
    break;
  }
  // With only case-ignorable code points before it, or nothing at all, the sigma is not final. A
  // sigma standing alone therefore takes the ordinary small form.
  if (!cased_before) return false;
  for (std::size_t i = at + length; i < t.size();) {
    Wtf8CodePoint cp = wtf8_decode_at(t, i);
    i += cp.length;
    if (case_tables::is_case_ignorable(cp.code_point)) continue;
    // The first code point after the sigma that is not case-ignorable settles the answer: a letter
    // makes it not final, a space makes it final. Running off the end of the text also means
    // final.
    return !case_tables::is_cased(cp.code_point);
  }
  return true;
}

// Appends the case mapping of the code point at byte `i`; answers its
// length in bytes.
std::size_t append_mapped(std::string& out, std::string_view t, std::size_t i, bool upper) {
  Wtf8CodePoint cp = wtf8_decode_at(t, i);
  // A full case mapping yields at most three code points; sharp s in upper case yields two, "SS".
  std::uint32_t mapped[3];
  int n;
  // Capital sigma is the one code point here whose lower case depends on its neighbours, so it
  // cannot come from a table keyed by the code point alone. It becomes U+03C2 at the end of a word
  // and U+03C3 elsewhere.
  if (!upper && cp.code_point == 0x3A3) {
    mapped[0] = final_sigma_at(t, i, cp.length) ? 0x3C2 : 0x3C3;
    n = 1;
  } else {
    n = upper ? case_tables::to_upper_full(cp.code_point, mapped) : case_tables::to_lower_full(cp.code_point, mapped);
  }
  // Surrogates map to themselves, so the stored bytes stay as they are.
  if (n == 1 && mapped[0] == cp.code_point) {
    out.append(t.substr(i, cp.length));
  } else {
    for (int k = 0; k < n; ++k) wtf8_push_code_point(out, mapped[k]);
  }
  // This is the length read from `t`, not the length written to `out`, as the caller uses it to
  // step through the source.
  return cp.length;
}

// Output can outgrow the input: U+0390 takes two bytes, but its upper case is three code points of
// two bytes each, six in all. Checking the input length alone would therefore not bound the
// result.
Completion<Value> map_case(Agent& agent, Value this_value, bool upper) {
  QW_TRY(s, this_to_string(agent, this_value));
  // The mapping is one pass over the bytes: charged before it runs (the
  // check does not collect, so the text stays put).
  if (auto e = agent_charge_bulk(agent, string_byte_len(agent.heap, s) / 4)) return Thrown{*e};
  std::string_view t = string_bytes(agent.heap, s);
  std::string out;
  out.reserve(t.size());
  std::uint64_t next_check = kGrowthCheckStart;
  for (std::size_t i = 0; i < t.size();) {
    auto byte = static_cast<std::uint8_t>(t[i]);
    // ASCII letters differ from their other case by 32, as in 'a' 97 and 'A' 65, so they skip
    // decoding and the tables.
    if (byte < 0x80) {
      char c = static_cast<char>(byte);
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      out.push_back(c);
      ++i;
    } else {
      i += append_mapped(out, t, i, upper);
    }
    if (out.size() >= next_check) {
      if (out.size() >= kStringLimit) {
        return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
      }
      // Asks for twice the present size, which covers the growth up to the next check. Doubling
      // the mark each time keeps the number of checks small even for a very long text.
      if (auto e = agent_check_allocation(agent, out.size() * 2)) return Thrown{*e};
      next_check = out.size() * 2;
      // The view is taken afresh after the check; `i` is a byte offset, so it remains valid for
      // the same text.
      t = string_bytes(agent.heap, s);
    }
  }
  // The loop tests the limit only at its marks, so the end needs a test of its own. A check passed
  // at 600,000,000 bytes puts the next mark at 1,200,000,000, beyond the limit of 1,073,741,824.
  if (out.size() >= kStringLimit) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
  }
  return string_from_built(agent.heap, std::move(out));
}

// A default-constructed view is empty, and create_html takes an empty attribute name to mean that
// the argument is ignored.
constexpr std::string_view kNoAttribute;

}  // namespace

// Checks no lengths itself; String_prototype_concat runs string_concat_check_lengths first. A
// single string comes back as the same value, not a copy.
Value string_concat_many(Agent& agent, std::span<const Value> strings) {
  if (strings.empty()) return kEmptyString;
  if (strings.size() == 1) return strings[0];
  if (strings.size() == 2) return string_concat(agent.heap, strings[0], strings[1]);
  return string_build(agent.heap, strings);
}

// `mode` 0 trims the start only, 1 the end only, and 2 both.
Completion<Value> string_trim(Agent& agent, Value this_value, int mode) {
  QW_TRY(s, this_to_string(agent, this_value));
  std::string_view t = string_bytes(agent.heap, s);
  std::string_view kept = t;
  if (mode != 1) kept = skip_leading_string_white_space(kept);
  if (mode != 0) kept = drop_trailing_string_white_space(kept);
  // `kept` is a part of `t`, so the distance between their data pointers is the byte offset. For
  // two spaces, "ab" and one space, start is 2 and end is 4.
  const std::size_t start = static_cast<std::size_t>(kept.data() - t.data()), end = start + kept.size();
  // Nothing was trimmed, so the original string is returned without allocating.
  if (start == 0 && end == t.size()) return s;
  return string_from_text(agent.heap, t.substr(start, end - start));
}

Completion<Value> create_html(Agent& agent, Value this_value, std::string_view tag, std::string_view attribute,
                              Value value) {
  RootScope scope(agent);
  RootWord value_root = scoped_root_value_word(agent, value);
  // `this` is converted before the attribute value. The value is rooted across this step, and the
  // string across the next one, as either conversion may run script.
  QW_TRY(s, this_to_string(agent, this_value));
  RootWord s_root = scoped_root_value_word(agent, s);
  std::string out;
  out.push_back('<');
  out.append(tag);
  if (!attribute.empty()) {
    // The value is converted only when there is an attribute, so an object passed to bold never
    // has its toString called.
    QW_TRY(v, to_string(agent, scoped_value_get(agent, value_root)));
    out.push_back(' ');
    out.append(attribute);
    out.append("=\"");
    for (char c : string_bytes(agent.heap, v)) {
      // Only the double quote is escaped, so that it does not end the attribute; other characters
      // are copied unchanged. Going byte by byte is sound because the quote's byte never occurs
      // inside a multi-byte sequence.
      if (c == '"') {
        out.append("&quot;");
      } else {
        out.push_back(c);
      }
    }
    out.push_back('"');
  }
  out.push_back('>');
  // The string itself goes between the tags without any escaping.
  wtf8_push_wtf8(out, string_bytes(agent.heap, scoped_value_get(agent, s_root)));
  out.append("</");
  out.append(tag);
  out.push_back('>');
  return string_from_built(agent.heap, std::move(out));
}

namespace behaviours {

Completion<Value> String_prototype_concat(Agent& agent, Value this_value, ArgumentsList arguments) {
  // Converting a primitive runs no script, so a call without objects can hold plain values and
  // skip the roots. One object anywhere sends the whole call down the rooted path.
  bool all_primitive = !this_value.is_object();
  for (Value v : arguments) all_primitive = all_primitive && !v.is_object();
  std::vector<Value> parts;
  parts.reserve(arguments.size() + 1);
  if (all_primitive) {
    QW_TRY(s, this_to_string(agent, this_value));
    parts.push_back(s);
    for (Value v : arguments) {
      QW_TRY(p, to_string_primitive(agent, v));
      parts.push_back(p);
    }
  } else {
    RootScope scope(agent);
    std::vector<RootWord> roots;
    roots.reserve(arguments.size() + 1);
    // Every argument is rooted before the first conversion, since converting an early one may run
    // script and collect while later ones still wait.
    for (Value v : arguments) roots.push_back(scoped_root_value_word(agent, v));
    QW_TRY(s, this_to_string(agent, this_value));
    RootWord s_root = scoped_root_value_word(agent, s);
    for (RootWord& r : roots) {
      QW_TRY(p, to_string(agent, scoped_value_get(agent, r)));
      // The slot now refers to the converted string in place of the argument, which keeps each
      // result alive while the remaining arguments are converted.
      r = scoped_root_value_word(agent, p);
    }
    parts.push_back(scoped_value_get(agent, s_root));
    // The plain values are gathered only after the last conversion, so none is held while script
    // runs.
    for (RootWord r : roots) parts.push_back(scoped_value_get(agent, r));
  }
  if (parts.size() == 1) return parts[0];
  // The combined length is checked before anything is joined, so an oversized result is refused
  // without being built.
  if (auto e = string_concat_check_lengths(agent, parts)) return Thrown{*e};
  return string_concat_many(agent, parts);
}

Completion<Value> String_prototype_toLowerCase(Agent& agent, Value this_value, ArgumentsList) {
  return map_case(agent, this_value, false);
}

Completion<Value> String_prototype_toUpperCase(Agent& agent, Value this_value, ArgumentsList) {
  return map_case(agent, this_value, true);
}

Completion<Value> String_prototype_trim(Agent& agent, Value this_value, ArgumentsList) {
  return string_trim(agent, this_value, 2);
}

Completion<Value> String_prototype_trimStart(Agent& agent, Value this_value, ArgumentsList) {
  return string_trim(agent, this_value, 0);
}

Completion<Value> String_prototype_trimEnd(Agent& agent, Value this_value, ArgumentsList) {
  return string_trim(agent, this_value, 1);
}

// Each method hands over its first argument, even those without an attribute, where create_html
// leaves it unread.
#define QW_HTML_METHOD(name, tag, attribute)                                                       \
  Completion<Value> String_prototype_##name(Agent& agent, Value this_value, ArgumentsList arguments) { \
    return create_html(agent, this_value, tag, attribute, argument_at(arguments, 0));              \
  }
QW_HTML_METHOD(anchor, "a", "name")
QW_HTML_METHOD(big, "big", kNoAttribute)
QW_HTML_METHOD(blink, "blink", kNoAttribute)
QW_HTML_METHOD(bold, "b", kNoAttribute)
QW_HTML_METHOD(fixed, "tt", kNoAttribute)
QW_HTML_METHOD(fontcolor, "font", "color")
QW_HTML_METHOD(fontsize, "font", "size")
QW_HTML_METHOD(italics, "i", kNoAttribute)
QW_HTML_METHOD(link, "a", "href")
QW_HTML_METHOD(small, "small", kNoAttribute)
QW_HTML_METHOD(strike, "strike", kNoAttribute)
QW_HTML_METHOD(sub, "sub", kNoAttribute)
QW_HTML_METHOD(sup, "sup", kNoAttribute)
#undef QW_HTML_METHOD

}  // namespace behaviours

}  // namespace kelvo
