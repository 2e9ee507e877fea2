// Interpolation of two CSS value texts: the numbers are paired token by
// token and the literal text between them copied; colours are rewritten to
// one rgba form first and transform lists brought to one shape. The
// preparation of a pair is cached.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "css/keyed_hash.h"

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
  std::unordered_map<std::string, std::optional<InterpolationPlan>, css::KeyedHash, std::equal_to<>> plans;
  std::size_t key_bytes = 0;
};

std::vector<ValueToken> tokenize_value(std::string_view text);
std::string interpolation_fallback(std::string_view start, std::string_view end, double progress);
std::string sample_effect(InterpolationPlanCache& cache, std::string_view start, std::string_view end, double progress);

}  // namespace animations
