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
  PackedSpan packed = 0;                   // the value's packed form, when it has one
};

// The index of the last value the keyframe declares for the property; its
// values are sorted by name, so it is found by binary search.
std::optional<std::size_t> keyframe_value_index(const ScriptKeyframe& keyframe, std::string_view property) {
  auto after = std::upper_bound(keyframe.values.begin(), keyframe.values.end(), property,
                                [](std::string_view name, const auto& entry) { return name < entry.first; });
  if (after == keyframe.values.begin() || std::prev(after)->first != property) return std::nullopt;
  return static_cast<std::size_t>(std::prev(after) - keyframe.values.begin());
}

// The underlying value, asked for only when a keyframe composes with it.
class LazyUnderlying {
 public:
  LazyUnderlying(const UnderlyingValue& source, std::string_view property) : source_(source), property_(property) {}
  const std::string& get() {
    if (!value_) value_ = source_(property_);
    return *value_;
  }

 private:
  const UnderlyingValue& source_;
  std::string_view property_;
  std::optional<std::string> value_;
};

// Whether earlier iterations add to the keyframes' values.
bool accumulates_iterations(const ScriptAnimation& a, double iteration, const std::string* end_value) {
  return end_value && std::isfinite(iteration) && iteration > 0 && a.iteration_composite == "accumulate";
}

// Whether the entry's value stands as it is: neither the underlying value nor
// earlier iterations compose with it.
bool stands_alone(const PropertyKeyframe& entry, bool accumulating) {
  return entry.value && !accumulating && entry.composite != "add" && entry.composite != "accumulate";
}

// The keyframe's value composed with the underlying value and the earlier
// iterations; a plain value is handed out as a view of the keyframe's own
// text, a composed one is written to `storage`.
std::string_view composed_keyframe_value(const PropertyKeyframe& entry, LazyUnderlying& lazy,
                                         const std::string* end_value, const ScriptAnimation& a, double iteration,
                                         std::string_view property, std::string& storage) {
  if (!entry.value) return lazy.get();
  const bool accumulating = accumulates_iterations(a, iteration, end_value);
  if (stands_alone(entry, accumulating)) return *entry.value;
  std::string v = *entry.value;
  if (accumulating) {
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
  if (entry.composite == "add") {
    storage = compose_values(lazy.get(), v, property, false);
  } else if (entry.composite == "accumulate") {
    storage = compose_values(lazy.get(), v, property, true);
  } else {
    storage = std::move(v);
  }
  return storage;
}

bool effect_value(InterpolationPlanCache& cache, const ScriptAnimation& a, std::string_view property,
                  const ScriptAnimation::Track* listed, const UnderlyingValue& underlying, double progress,
                  double iteration, SharedInterval* shared, std::string& out);

// The value of an effect, written in place into the returned text.
template <class Sample>
std::optional<std::string> effect_value_or_none(const Sample& sample) {
  std::optional<std::string> value(std::in_place);
  if (!sample(*value)) value.reset();
  return value;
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
  for (std::size_t i = 0; i < a.properties.size() && i < a.tracks.size(); ++i) {
    if (a.properties[i] == property) return keyframe_effect_value(cache, a, i, underlying, progress, iteration);
  }
  return effect_value_or_none([&](std::string& out) {
    return effect_value(cache, a, property, nullptr, underlying, progress, iteration, nullptr, out);
  });
}

std::optional<std::string> keyframe_effect_value(InterpolationPlanCache& cache, const ScriptAnimation& a,
                                                 std::size_t property_index, const UnderlyingValue& underlying,
                                                 double progress, double iteration, SharedInterval* shared) {
  return effect_value_or_none([&](std::string& out) {
    return effect_value(cache, a, a.properties[property_index], &a.tracks[property_index], underlying, progress,
                        iteration, shared, out);
  });
}

namespace {

// The property's keyframes (its track, offsets in order) with an implicit
// start and end standing for the underlying value where no keyframe sits at
// 0 or 1; the interval around the progress is found by a binary search.
bool effect_value(InterpolationPlanCache& cache, const ScriptAnimation& a, std::string_view property,
                  const ScriptAnimation::Track* listed, const UnderlyingValue& underlying, double progress,
                  double iteration, SharedInterval* shared, std::string& out) {
  const ScriptAnimation::TrackEntry* track = listed ? listed->entries.data() : nullptr;
  std::size_t track_size = listed ? listed->entries.size() : 0;
  if (!listed) {
    // Reached only here: a listed track pays nothing for the thread's list.
    thread_local std::vector<ScriptAnimation::TrackEntry> searched;
    searched.clear();
    for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
      const ScriptKeyframe& keyframe = a.keyframes[k];
      if (const std::optional<std::size_t> value = keyframe_value_index(keyframe, property)) {
        searched.push_back({static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(*value)});
      }
    }
    track = searched.data();
    track_size = searched.size();
  }
  if (track_size == 0) return false;
  const auto keyframe_of = [&](std::size_t j) -> const ScriptKeyframe& { return a.keyframes[track[j].keyframe]; };
  // A track that names the property in every keyframe reads its offsets from
  // the animation's own list, not through its entries.
  const bool every_keyframe = listed && listed->every_keyframe && a.keyframe_offsets.size() == track_size;
  const auto offset_of = [&](std::size_t j) { return every_keyframe ? a.keyframe_offsets[j] : keyframe_of(j).offset; };
  const auto entry_of = [&](std::size_t j) {
    const ScriptKeyframe& keyframe = keyframe_of(j);
    std::string_view composite = keyframe.composite.empty() ? std::string_view(a.composite) : keyframe.composite;
    return PropertyKeyframe{&keyframe.easing, composite, &keyframe.values[track[j].value].second, keyframe.offset,
                            track[j].packed};
  };
  const bool implicit_start = offset_of(0) != 0;
  const bool implicit_end = offset_of(track_size - 1) != 1;
  const std::size_t n = track_size + (implicit_start ? 1 : 0) + (implicit_end ? 1 : 0);
  const auto at = [&](std::size_t i) {
    if (implicit_start && i == 0) return PropertyKeyframe{nullptr, "replace", nullptr, 0};
    if (implicit_end && i == n - 1) return PropertyKeyframe{nullptr, "replace", nullptr, 1};
    return entry_of(i - (implicit_start ? 1 : 0));
  };
  LazyUnderlying u(underlying, property);
  // Only earlier iterations accumulating read the end value.
  const std::string* end_value =
      implicit_end || a.iteration_composite != "accumulate" ? nullptr : at(n - 1).value;
  std::string from_storage, to_storage;
  const auto compose = [&](const PropertyKeyframe& e, std::string& storage) {
    return composed_keyframe_value(e, u, end_value, a, iteration, property, storage);
  };
  // Several keyframes at 0 (or 1): before the start (or after the end) the first (or last) of them holds.
  if (progress < 0 && track_size > 1 && offset_of(1) == 0) {
    out = compose(entry_of(0), from_storage);
    return true;
  }
  if (progress >= 1 && track_size > 1 && offset_of(track_size - 2) == 1) {
    out = compose(entry_of(track_size - 1), from_storage);
    return true;
  }
  // Such tracks share their offsets, so they share the interval too.
  if (!every_keyframe) shared = nullptr;
  std::size_t c = 0;
  if (shared && shared->known) {
    c = shared->index;
  } else if (progress < 0) {
    c = 0;
  } else if (progress >= 1) {
    c = n - 2;
  } else {
    // The last entry at or before the progress (all of them are below 1 here).
    std::size_t low = 0, high = n;
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      const double offset = implicit_start && mid == 0   ? 0.0
                            : implicit_end && mid == n - 1 ? 1.0
                                                           : offset_of(mid - (implicit_start ? 1 : 0));
      if (offset <= progress) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    c = low == 0 ? 0 : low - 1;
  }
  if (shared) *shared = {true, c};
  if (c == n - 1) {
    out = compose(at(c), from_storage);
    return true;
  }
  const PropertyKeyframe from = at(c);
  const PropertyKeyframe to = at(c + 1);
  double span = to.offset - from.offset;
  double d = span == 0 ? 0 : (progress - from.offset) / span;
  static const TimingFunction kLinear;
  double eased = evaluate_effect_easing(from.easing ? *from.easing : kLinear, false, d);
  // Two keyframe texts that stand alone interpolate through their packed
  // forms, without reading the texts.
  const bool accumulating = accumulates_iterations(a, iteration, end_value);
  if (stands_alone(from, accumulating) && stands_alone(to, accumulating)) {
    if (sample_packed_values(a.packed_values, from.packed, to.packed, eased, out)) return true;
  }
  const std::string_view start = compose(from, from_storage);
  out = sample_effect(cache, start, compose(to, to_storage), eased);
  return true;
}

}  // namespace

}  // namespace animations
