// Interpolation of two CSS value texts: the numbers are paired token by
// token and the literal text between them copied; colours are rewritten to
// one rgba form first and transform lists brought to one shape. The
// preparation of a pair is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"

namespace animations {

struct ValueToken {
  std::string text;  // the literal text, or the number's unit
  double value = 0;
  bool is_number = false;
};

struct InterpolationPlan {
  std::vector<ValueToken> start, end;  // always of equal length
};

// Keyed by the start text's decimal length, ':', the start and the end text.
struct InterpolationPlanCache {
  static constexpr std::size_t kPlanLimit = 2048;
  static constexpr std::size_t kKeyLimit = 4096;
  static constexpr std::size_t kKeyBytesLimit = 262144;
  std::unordered_map<std::string, std::optional<InterpolationPlan>, cstd::KeyedHash, std::equal_to<>> plans;
  std::size_t key_bytes = 0;
};

// Value texts tokenized once for many samples: each token is a number and a
// packed reference into `text` (offset, size and the number flag), so that a
// pair of packed values interpolates without touching a cache.
struct PackedValues {
  std::vector<double> numbers;
  std::vector<std::uint32_t> texts;
  std::string text;  // the literal texts and units, each stored once
};
// While packing: where each text already stored in `text` starts.
using PackedTextIndex = cstd::KeyedMap<std::string, std::uint32_t>;

// Where a packed value's tokens are: the first token in the low 24 bits, the
// count in the high 8; 0 for a text without a packed form.
using PackedSpan = std::uint32_t;

// Packs `text` with its colours normalised, as `sample_effect` tokenizes it
// for a plan. A text that reads "none" (its partner decides its shape), or
// that needs more tokens or text than a span holds, gets 0.
PackedSpan pack_value(PackedValues& values, PackedTextIndex& index, std::string_view text);

// `sample_effect` of the two texts of two packed values, by walking their
// tokens, appended to `out`; false with `out` cleared when that text is not
// found this way (a span without a packed form, spans of different lengths,
// a progress of 0, 1 or not finite, or a pair of tokens that does not fit),
// and `sample_effect` decides.
bool sample_packed_values(const PackedValues& values, PackedSpan start, PackedSpan end, double progress,
                          std::string& out);

std::vector<ValueToken> tokenize_value(std::string_view text);
std::string interpolation_fallback(std::string_view start, std::string_view end, double progress);
std::string sample_effect(InterpolationPlanCache& cache, std::string_view start, std::string_view end, double progress);

}  // namespace animations
