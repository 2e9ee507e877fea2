/*
 * Interpolates two CSS value texts by splitting them into literal and number tokens and blending
 * the numbers pairwise. sample_effect works from texts and caches one plan per pair, while
 * pack_value and sample_packed_values do the same walk over tokens stored once in flat arrays.
 * prepare_plan reshapes transform lists until both sides have equally many tokens. When the tokens
 * still do not fit, sample_effect uses interpolation_fallback, whereas the packed path returns
 * false and leaves the choice to its caller.
 */
#include "animations/interpolate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "animations/transform_lists.h"
#include "css/format.h"
#include "css/normalize_colors.h"
#include "css/values.h"

namespace animations {
namespace {

bool is_none(std::string_view text) { return css::css_equals_lower(text, "none"); }

bool has_paren(std::string_view text) { return text.find('(') != std::string_view::npos; }

// Whether a number may start at byte i by the byte itself and what follows.
bool number_may_start(std::string_view t, std::size_t i) {
  char c = t[i];
  bool next_digit = i + 1 < t.size() && css::css_is_digit(t[i + 1]);
  if (css::css_is_digit(c)) return true;
  // A sign followed by a dot passes without a digit being checked; tokenize_value's parse decides,
  // and a failure turns the byte into literal text.
  if (c == '+' || c == '-') return i + 1 < t.size() && (t[i + 1] == '.' || css::css_is_digit(t[i + 1]));
  return c == '.' && next_digit;
}

// Whether the bytes before i allow a number to start there.
bool preceding_allows(std::string_view t, std::size_t i) {
  if (i == 0) return true;
  char before = t[i - 1];
  if (before == '#') return false;
  bool after_word = css::css_is_letter(before) || (before == '-' && i >= 2 && css::css_is_letter(t[i - 2]));
  // Digits inside a word stay literal, such as the 3 in translate3d, but a minus after a letter
  // may still open a number.
  return !after_word || t[i] == '-';
}

// Compares only the token counts. Whether literals and units agree is left to walk_tokens, so a
// plan can exist and still fail when sampled.
std::optional<InterpolationPlan> tokens_if_equal(std::string_view start, std::string_view end) {
  InterpolationPlan plan{tokenize_value(start), tokenize_value(end)};
  if (plan.start.size() != plan.end.size()) return std::nullopt;
  return plan;
}

std::optional<InterpolationPlan> prepare_plan(std::string_view start_text, std::string_view end_text) {
  std::string start = css::css_normalize_colors(start_text);
  std::string end = css::css_normalize_colors(end_text);
  if (is_none(start) && has_paren(end)) {
    // Against a function list, none becomes that list's neutral form, so both sides have the same
    // functions to pair.
    start = neutral_transform_list(end);
  } else if (is_none(end) && has_paren(start)) {
    end = neutral_transform_list(start);
  }
  if (auto plan = tokens_if_equal(start, end)) return plan;
  // Tried only after the plain texts fail to line up, which keeps ordinary values in their own
  // spelling.
  std::optional<std::string> canonical_start = canonical_transform_list(start);
  std::optional<std::string> canonical_end = canonical_transform_list(end);
  if (!canonical_start || !canonical_end) return std::nullopt;
  if (auto plan = tokens_if_equal(*canonical_start, *canonical_end)) return plan;
  std::vector<TransformFunction> a = split_transform_functions(*canonical_start).functions;
  std::vector<TransformFunction> b = split_transform_functions(*canonical_end).functions;
  if (a.size() != b.size()) {
    bool start_shorter = a.size() < b.size();
    const std::vector<TransformFunction>& shorter = start_shorter ? a : b;
    const std::vector<TransformFunction>& longer = start_shorter ? b : a;
    bool prefix = true;
    for (std::size_t i = 0; i < shorter.size(); ++i) prefix = prefix && shorter[i].name == longer[i].name;
    // Only a list whose function names open the longer list is padded: rotate(10deg) against
    // rotate(20deg) scale(2) gains a neutral scale. With differing names the lists stay as they
    // are and the count check below decides.
    if (prefix) {
      std::string& grown = start_shorter ? *canonical_start : *canonical_end;
      grown += ' ';
      for (std::size_t i = shorter.size(); i < longer.size(); ++i) {
        if (i > shorter.size()) grown += ' ';
        grown += neutral_transform_list(longer[i].text);
      }
    }
  }
  return tokens_if_equal(*canonical_start, *canonical_end);
}

struct TokenView {
  std::string_view text;
  double value = 0;
  bool is_number = false;
};

TokenView view_of(const ValueToken& t) { return {t.text, t.value, t.is_number}; }

// Walks `count` pairs of tokens, `at(i)` giving the start and end token of
// pair i, into `out`; false when a pair does not fit.
template <class At>
bool walk_tokens(std::size_t count, const At& at, double progress, std::string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto [a, b] = at(i);
    if (!a.is_number) {
      // Literal tokens are not blended, so both sides must hold the same text.
      if (b.is_number || a.text != b.text) return false;
      out += a.text;
      continue;
    }
    if (!b.is_number) return false;
    // Differing units pass only if one side is zero, as a zero needs no conversion.
    if (a.text != b.text && a.value != 0 && b.value != 0) return false;
    css::css_format_number(a.value + (b.value - a.value) * progress, 4, out);
    // The start's unit wins unless it is empty: 0 to 10px at 0.5 gives 5px. On a later mismatch
    // the text written so far stays in out, so callers must discard it.
    out += a.text.empty() ? b.text : a.text;
  }
  return true;
}

bool walk_plan(const InterpolationPlan& plan, double progress, std::string& out) {
  return walk_tokens(
      plan.start.size(), [&](std::size_t i) { return std::pair{view_of(plan.start[i]), view_of(plan.end[i])}; },
      progress, out);
}

// A packed span keeps its first token index in the low 24 bits and its token count in the high 8.
// A packed text entry keeps a byte offset in the low 24 bits, a length in the next 7 and the
// number flag in the top bit.
constexpr std::uint32_t kLow24 = 0xFFFFFF;
constexpr std::size_t kPackedTextSize = 127;
constexpr std::uint32_t kPackedNumber = 0x80000000u;

// Room for the result: a short value stays in the string's own buffer.
void reserve_sample(std::string& out, std::string_view start, std::string_view end) {
  if (std::max(start.size(), end.size()) > 15) out.reserve(std::max(start.size(), end.size()) + 16);
}

}  // namespace

// Returns 0 for a value that cannot be packed. A real span cannot be 0, because its count is at
// least 1. All limits are tested before the first append, so a refused value leaves the arrays and
// the index unchanged.
PackedSpan pack_value(PackedValues& values, PackedTextIndex& index, std::string_view text) {
  const std::string normalized = css::css_normalize_colors(text);
  if (is_none(normalized)) return 0;
  const std::vector<ValueToken> tokens = tokenize_value(normalized);
  const std::size_t first = values.numbers.size();
  if (tokens.empty() || tokens.size() > 0xFF || first + tokens.size() > kLow24) return 0;
  std::size_t new_bytes = 0;
  for (const ValueToken& t : tokens) {
    if (t.text.size() > kPackedTextSize) return 0;
    // A new text that occurs twice in one value is counted twice, so the total may be too high but
    // not too low.
    if (!index.contains(t.text)) new_bytes += t.text.size();
  }
  if (values.text.size() + new_bytes > kLow24) return 0;
  for (const ValueToken& t : tokens) {
    // The offset is the text size before appending; a text already indexed reuses its bytes.
    const auto [at, added] = index.try_emplace(t.text, static_cast<std::uint32_t>(values.text.size()));
    if (added) values.text += t.text;
    values.numbers.push_back(t.value);
    values.texts.push_back(at->second | static_cast<std::uint32_t>(t.text.size()) << 24 |
                           (t.is_number ? kPackedNumber : 0));
  }
  // Three tokens starting at index 10 give 0x0300000A.
  return static_cast<std::uint32_t>(first) | static_cast<std::uint32_t>(tokens.size()) << 24;
}

bool sample_packed_values(const PackedValues& values, PackedSpan start, PackedSpan end, double progress,
                          std::string& out) {
  out.clear();
  const std::size_t count = start >> 24;
  // Progress 0 and 1 are refused because only normalized tokens are stored here, not the original
  // end texts.
  if (start == 0 || end == 0 || count != end >> 24 || progress == 0 || progress == 1 || !std::isfinite(progress)) {
    return false;
  }
  const std::size_t a = start & kLow24, b = end & kLow24;
  const auto token = [&](std::size_t i) {
    const std::uint32_t t = values.texts[i];
    // The length limit, 127, doubles as the mask that strips the number flag from the shifted
    // length.
    return TokenView{std::string_view(values.text).substr(t & kLow24, (t >> 24) & kPackedTextSize), values.numbers[i],
                     (t & kPackedNumber) != 0};
  };
  if (!walk_tokens(count, [&](std::size_t i) { return std::pair{token(a + i), token(b + i)}; }, progress, out)) {
    out.clear();
    return false;
  }
  return true;
}

// Splits translate(10px, -5%) into the literal "translate(", 10 with px, a literal comma and
// space, -5 with %, and the closing parenthesis. Literals keep their spacing, so texts that differ
// only in spaces do not match.
std::vector<ValueToken> tokenize_value(std::string_view t) {
  std::vector<ValueToken> tokens;
  std::string pending;
  std::size_t i = 0;
  while (i < t.size()) {
    if (number_may_start(t, i) && preceding_allows(t, i)) {
      std::size_t j = i;
      if (t[j] == '+' || t[j] == '-') ++j;
      while (j < t.size() && (css::css_is_digit(t[j]) || t[j] == '.')) ++j;
      // An e counts as an exponent only before a digit or a minus, so 1em keeps em as its unit.
      if (j + 1 < t.size() && (t[j] == 'e' || t[j] == 'E') && (t[j + 1] == '-' || css::css_is_digit(t[j + 1]))) {
        j += 2;
        while (j < t.size() && css::css_is_digit(t[j])) ++j;
      }
      std::size_t unit_end = j;
      while (unit_end < t.size() && (t[unit_end] == '%' || css::css_is_letter(t[unit_end]))) ++unit_end;
      if (std::optional<double> number = css::css_parse_number(t.substr(i, j - i))) {
        if (!pending.empty()) tokens.push_back({std::move(pending), 0, false});
        // A moved-from string has an unspecified value, so it is cleared before it collects the
        // next literal.
        pending.clear();
        tokens.push_back({std::string(t.substr(j, unit_end - j)), *number, true});
        i = unit_end;
        continue;
      }
    }
    // A run that did not parse gives up just one byte here, and scanning resumes at the next.
    pending += t[i];
    ++i;
  }
  if (!pending.empty()) tokens.push_back({std::move(pending), 0, false});
  return tokens;
}

std::string interpolation_fallback(std::string_view start, std::string_view end, double progress) {
  std::string_view start_trimmed = css::css_trim(start), end_trimmed = css::css_trim(end);
  std::string a = is_none(start_trimmed) ? neutral_transform_list(end) : std::string(start);
  std::string b = is_none(end_trimmed) ? neutral_transform_list(start) : std::string(end);
  if (is_translate_list(a) && is_translate_list(b)) {
    // Translations add up, so the weighted start followed by the weighted end lands between them
    // even in units that cannot be mixed: 10px to 50% at 0.25 is 7.5px followed by 12.5%.
    std::string out = scale_translate_list(1 - progress, css::css_trim(a));
    out += ' ';
    out += scale_translate_list(progress, css::css_trim(b));
    return out;
  }
  // Anything else switches at the halfway point and returns the original text, not the neutral
  // list put in for none.
  return std::string(progress >= 0.5 ? end : start);
}

std::string sample_effect(InterpolationPlanCache& cache, std::string_view start, std::string_view end, double progress) {
  if (progress == 0 || !std::isfinite(progress)) return std::string(start);
  if (progress == 1) return std::string(end);
  char digits[24];
  // The start's length comes first so that different splits get different keys: ab with c is
  // 2:abc, a with bc is 1:abc.
  char* digits_end = std::to_chars(digits, digits + sizeof digits, start.size()).ptr;
  *digits_end++ = ':';
  // The key is built on the stack when it fits: a cached plan costs no allocation.
  const std::size_t prefix = static_cast<std::size_t>(digits_end - digits);
  const std::size_t key_size = prefix + start.size() + end.size();
  char small[256];
  std::string large;
  char* at = small;
  if (key_size > sizeof small) {
    large.resize(key_size);
    at = large.data();
  }
  std::memcpy(at, digits, prefix);
  // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (!start.empty()) std::memcpy(at + prefix, start.data(), start.size());
  if (!end.empty()) std::memcpy(at + prefix + start.size(), end.data(), end.size());
  const std::string_view key(at, key_size);
  // Owns a plan whose key is too long to cache, so the pointer below stays valid until the
  // function returns.
  std::optional<InterpolationPlan> once;
  const std::optional<InterpolationPlan>* plan;
  if (auto found = cache.plans.find(key); found != cache.plans.end()) {
    plan = &found->second;
  } else if (key.size() > InterpolationPlanCache::kKeyLimit) {
    once = prepare_plan(start, end);
    plan = &once;
  } else {
    if (cache.plans.size() >= InterpolationPlanCache::kPlanLimit ||
        cache.key_bytes + key.size() > InterpolationPlanCache::kKeyBytesLimit) {
      // The whole cache is dropped when a limit would be passed. This has to happen before the
      // insertion, or the new plan would be lost with the rest.
      cache.plans.clear();
      cache.key_bytes = 0;
    }
    // A failed preparation is stored as an empty optional, so a pair that cannot be matched is not
    // prepared again on every frame.
    plan = &cache.plans.emplace(std::string(key), prepare_plan(start, end)).first->second;
    cache.key_bytes += key_size;
  }
  if (!plan->has_value()) return interpolation_fallback(start, end, progress);
  std::string out;
  reserve_sample(out, start, end);
  if (!walk_plan(**plan, progress, out)) return interpolation_fallback(start, end, progress);
  return out;
}

}  // namespace animations
