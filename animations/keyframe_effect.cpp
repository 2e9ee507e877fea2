#include "animations/keyframe_effect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "animations/effect_timing.h"
#include "css/declarations.h"
#include "css/format.h"
#include "css/normalize_colors.h"
#include "css/values.h"

namespace animations {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The lower-cased word that ends at the text's last '(' and starts after the
// last ' ' or ',' before it.
std::string function_name(std::string_view text) {
  std::size_t open = text.rfind('(');
  std::string_view head = text.substr(0, open);
  std::size_t separator = head.find_last_of(" ,");
  std::string_view word = separator == std::string_view::npos ? head : head.substr(separator + 1);
  std::string name(word);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return name;
}

bool is_scale_function(std::string_view name) {
  return name == "scale" || name == "scalex" || name == "scaley" || name == "scale3d";
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (css::css_lower_byte(a[i]) != css::css_lower_byte(b[i])) return false;
  }
  return true;
}

struct PropertyKeyframe {
  const TimingFunction* easing = nullptr;  // none: linear
  std::string_view composite;
  const std::string* value = nullptr;      // none: the underlying value
  double offset = 0;
};

// The last value the keyframe declares for the property; its values are
// sorted by name, so the last one of the name is found by binary search.
const std::string* keyframe_value(const ScriptKeyframe& keyframe, std::string_view property) {
  auto after = std::upper_bound(keyframe.values.begin(), keyframe.values.end(), property,
                                [](std::string_view name, const auto& entry) { return name < entry.first; });
  if (after == keyframe.values.begin()) return nullptr;
  const auto& last = *std::prev(after);
  return last.first == property ? &last.second : nullptr;
}

std::string composed_keyframe_value(const PropertyKeyframe& entry, const std::string& underlying,
                                    const std::string* end_value, const ScriptAnimation& a, double iteration,
                                    std::string_view property) {
  if (!entry.value) return underlying;
  std::string v = *entry.value;
  if (a.iteration_composite == "accumulate" && std::isfinite(iteration) && iteration > 0 && end_value) {
    std::vector<ValueToken> tokens = tokenize_composite_value(css::css_normalize_colors(*end_value));
    std::string name;
    for (ValueToken& token : tokens) {
      if (!token.is_number) {
        if (token.text.find('(') != std::string::npos) name = function_name(token.text);
        continue;
      }
      token.value = is_scale_function(name) ? iteration * (token.value - 1) + 1 : iteration * token.value;
    }
    v = compose_values(join_value_tokens(tokens), v, property, true);
  }
  if (entry.composite == "add") return compose_values(underlying, v, property, false);
  if (entry.composite == "accumulate") return compose_values(underlying, v, property, true);
  return v;
}

}  // namespace

std::vector<ValueToken> tokenize_composite_value(std::string_view text) {
  std::vector<ValueToken> tokens;
  std::string pending;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    bool starts = is_digit(c) || ((c == '+' || c == '-') && (is_digit(next) || next == '.')) ||
                  (c == '.' && is_digit(next));
    if (starts && i > 0) {
      char previous = text[i - 1];
      if (is_letter(previous) || previous == '#') {
        starts = false;
      } else if (previous == '-') {
        starts = c == '-';
      }
    }
    if (!starts) {
      pending.push_back(c);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size()) {
      char d = text[end];
      if (d == '.' || is_digit(d)) {
        ++end;
      } else if ((d == 'e' || d == 'E') && end + 1 < text.size() && (text[end + 1] == '-' || is_digit(text[end + 1]))) {
        end += 2;
      } else {
        break;
      }
    }
    std::optional<double> number = css::css_parse_number(text.substr(i, end - i));
    if (!number) {
      pending.push_back(c);
      ++i;
      continue;
    }
    std::size_t unit_end = end;
    while (unit_end < text.size() && (is_letter(text[unit_end]) || text[unit_end] == '%')) ++unit_end;
    if (!pending.empty()) tokens.push_back({std::move(pending), 0, false});
    pending.clear();
    tokens.push_back({std::string(text.substr(end, unit_end - end)), *number, true});
    i = unit_end;
  }
  if (!pending.empty()) tokens.push_back({std::move(pending), 0, false});
  return tokens;
}

std::string join_value_tokens(const std::vector<ValueToken>& tokens) {
  std::string out;
  for (const ValueToken& token : tokens) {
    if (token.is_number) css::css_format_number(token.value, 6, out);
    out += token.text;
  }
  return out;
}

std::optional<std::string> add_values(std::string_view a, std::string_view b, bool scale_rule) {
  std::vector<ValueToken> left = tokenize_composite_value(css::css_normalize_colors(a));
  std::vector<ValueToken> right = tokenize_composite_value(css::css_normalize_colors(b));
  if (left.size() != right.size()) return std::nullopt;
  std::vector<ValueToken> result;
  result.reserve(left.size());
  std::string name;
  std::optional<int> channel;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const ValueToken& x = left[i];
    const ValueToken& y = right[i];
    if (x.is_number != y.is_number) return std::nullopt;
    if (x.is_number) {
      if (x.text != y.text && x.value != 0 && y.value != 0) return std::nullopt;
      double s = x.value + y.value;
      if (scale_rule && is_scale_function(name)) s -= 1;
      if (channel) s = std::clamp(s, 0.0, *channel <= 2 ? 255.0 : 1.0);
      result.push_back({x.text.empty() ? y.text : x.text, s, true});
      continue;
    }
    if (!equal_ignoring_case(x.text, y.text)) return std::nullopt;
    result.push_back(x);
    if (x.text.find('(') != std::string::npos) {
      name = function_name(x.text);
      channel = name == "rgba" ? std::optional<int>(0) : std::nullopt;
    } else if (x.text.find(')') != std::string::npos) {
      channel.reset();
    } else if (channel) {
      ++*channel;
    }
  }
  return join_value_tokens(result);
}

std::string compose_values(std::string_view u, std::string_view v, std::string_view property, bool accumulate) {
  if (property == "transform") {
    std::string tu = css::css_trim_to_string(u);
    std::string tv = css::css_trim_to_string(v);
    if (tu.empty() || css::css_equals_lower(tu, "none")) return tv;
    if (tv.empty() || css::css_equals_lower(tv, "none")) return tu;
    if (accumulate) {
      if (std::optional<std::string> sum = add_values(tu, tv, true)) return std::move(*sum);
    }
    return tu + " " + tv;
  }
  if (std::optional<std::string> sum = add_values(u, v, false)) return std::move(*sum);
  return std::string(v);
}

std::optional<std::string> keyframe_effect_value(InterpolationPlanCache& cache, const ScriptAnimation& a,
                                                 std::string_view property, const UnderlyingValue& underlying,
                                                 double progress, double iteration) {
  std::vector<PropertyKeyframe> entries;
  for (const ScriptKeyframe& keyframe : a.keyframes) {
    if (const std::string* value = keyframe_value(keyframe, property)) {
      std::string_view composite = keyframe.composite.empty() ? std::string_view(a.composite) : keyframe.composite;
      entries.push_back({&keyframe.easing, composite, value, keyframe.offset});
    }
  }
  if (entries.empty()) return std::nullopt;
  auto has_offset = [&](double offset) {
    return std::any_of(entries.begin(), entries.end(), [&](const PropertyKeyframe& e) { return e.offset == offset; });
  };
  if (!has_offset(0)) entries.insert(entries.begin(), PropertyKeyframe{nullptr, "replace", nullptr, 0});
  if (!has_offset(1)) entries.push_back(PropertyKeyframe{nullptr, "replace", nullptr, 1});
  std::string u = underlying(property);
  const std::string* end_value = nullptr;
  for (const PropertyKeyframe& e : entries) {
    if (e.offset == 1) end_value = e.value;
  }
  std::size_t n = entries.size();
  auto count_at = [&](double offset) {
    return std::count_if(entries.begin(), entries.end(), [&](const PropertyKeyframe& e) { return e.offset == offset; });
  };
  auto compose = [&](const PropertyKeyframe& e) {
    return composed_keyframe_value(e, u, end_value, a, iteration, property);
  };
  if (progress < 0 && count_at(0) > 1) {
    for (const PropertyKeyframe& e : entries) {
      if (e.offset == 0) return compose(e);
    }
  }
  if (progress >= 1 && count_at(1) > 1) {
    for (std::size_t i = n; i-- > 0;) {
      if (entries[i].offset == 1) return compose(entries[i]);
    }
  }
  std::size_t c = 0;
  if (progress < 0) {
    c = 0;
  } else if (progress >= 1) {
    c = n - 2;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (entries[i].offset < 1 && entries[i].offset <= progress) c = i;
    }
  }
  if (c == n - 1) return compose(entries[c]);
  const PropertyKeyframe& from = entries[c];
  const PropertyKeyframe& to = entries[c + 1];
  double span = to.offset - from.offset;
  double d = span == 0 ? 0 : (progress - from.offset) / span;
  static const TimingFunction kLinear;
  double eased = evaluate_effect_easing(from.easing ? *from.easing : kLinear, false, d);
  return sample_effect(cache, compose(from), compose(to), eased);
}

}  // namespace animations
