/*
 * Folds fields into a 64-bit state that the caller owns and passes to each call, so the order of
 * calls is part of the hash. Numbers, optionals and flags are turned into text first, and each
 * path ends in feed. The two record functions only fix a field order on top of that.
 */
#include "css/style_hash.h"

#include <string>

#include "css/format.h"

namespace css {

namespace {

void feed(std::string_view bytes, std::uint64_t& state) {
  // Where char is signed, a byte above 127 would otherwise sign-extend and flip the upper bits of
  // the state.
  for (char c : bytes) state = (state ^ static_cast<unsigned char>(c)) * kStyleHashPrime;
  // Keeps field borders in the hash, so that "ab" then "c" differs from "a" then "bc".
  state = (state ^ static_cast<unsigned char>('|')) * kStyleHashPrime;
}

}  // namespace

void css_hash_text(std::string_view text, std::uint64_t& state) { feed(text, state); }

void css_hash_number(double value, std::uint64_t& state) {
  std::string text;
  css_format_number(value, 6, text);
  feed(text, state);
}

void css_hash_optional(const std::optional<double>& value, std::uint64_t& state) {
  // An absent value and a present -1 hash alike, both as "-1|".
  css_hash_number(value ? *value : -1.0, state);
}

void css_hash_flag(bool flag, std::uint64_t& state) { feed(flag ? "1" : "0", state); }

void css_hash_animation(const AnimationHashFields& a, std::uint64_t& state) {
  css_hash_text(a.name, state);
  css_hash_number(a.clock_sum, state);
  css_hash_number(a.duration, state);
  css_hash_text(a.timing_function, state);
  css_hash_number(a.delay, state);
  css_hash_number(a.iteration_count, state);
  css_hash_text(a.direction, state);
  css_hash_text(a.fill_mode, state);
  css_hash_flag(a.paused, state);
}

void css_hash_keyed_state(const KeyedStateFields* entry, std::string_view key, std::uint64_t& state) {
  if (entry == nullptr) return;
  css_hash_text(key, state);
  css_hash_number(entry->third, state);
  css_hash_optional(entry->first, state);
  css_hash_optional(entry->second, state);
  css_hash_number(entry->fourth, state);
  css_hash_flag(entry->flag, state);
}

}  // namespace css
