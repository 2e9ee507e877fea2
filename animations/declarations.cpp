/*
 * Turns a node's declared animation and transition properties into lists of records. Each
 * comma-separated piece of the shorthand makes one record, the longhands are then laid over those
 * records by index, and unusable records are removed at the end. Longhands therefore win over the
 * shorthand whatever the order in the source. The timing function cache serves both to recognise
 * timing tokens and to parse them.
 */
#include "animations/declarations.h"

#include <cmath>
#include <functional>
#include <limits>

#include "css/declarations.h"
#include "css/values.h"

namespace animations {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The declared value split on top-level commas, every item trimmed; empty
// when the property is not declared.
std::vector<std::string> read_declared_list(const ValueMap& declarations, std::string_view name) {
  std::vector<std::string> items;
  auto found = declarations.find(name);
  if (found == declarations.end()) return items;
  for (const std::string& piece : css::css_split_list(found->second, ',')) items.push_back(css::css_trim_to_string(piece));
  return items;
}

// The shorthand's pieces, each cut into its non-empty space-separated tokens.
std::vector<std::vector<std::string>> shorthand_pieces(const ValueMap& declarations, std::string_view name) {
  std::vector<std::vector<std::string>> pieces;
  auto found = declarations.find(name);
  if (found == declarations.end()) return pieces;
  for (const std::string& piece : css::css_split_list(found->second, ',')) {
    std::vector<std::string> tokens;
    for (std::string& token : css::css_split_list(css::css_trim(piece), ' ')) {
      // Repeated spaces yield empty tokens, which the readers would otherwise take for a name or
      // property.
      if (!token.empty()) tokens.push_back(std::move(token));
    }
    // A piece without tokens is still kept, so that record indexes stay in step with the longhand
    // lists.
    pieces.push_back(std::move(tokens));
  }
  return pieces;
}

double time_or_zero(std::string_view text) { return css::css_parse_time(text).value_or(0); }

void apply_animation_longhand(const ValueMap& declarations, std::vector<CssAnimationDecl>& records,
                              std::string_view name,
                              const std::function<void(CssAnimationDecl&, const std::string&)>& set) {
  std::vector<std::string> items = read_declared_list(declarations, name);
  if (items.empty()) return;
  // Without a shorthand, the first longhand that is declared sets the number of records; later
  // ones repeat or are cut to fit it.
  if (records.empty()) records.resize(items.size());
  // Items repeat when there are too few: three records and two items use items 0, 1, 0. Surplus
  // items are ignored.
  for (std::size_t i = 0; i < records.size(); ++i) set(records[i], items[i % items.size()]);
}

}  // namespace

std::vector<CssAnimationDecl> read_animation_declarations(const ValueMap& declarations, TimingFunctionCache& cache) {
  std::vector<CssAnimationDecl> records;
  for (const std::vector<std::string>& tokens : shorthand_pieces(declarations, "animation")) {
    CssAnimationDecl record;
    bool have_duration = false;
    for (const std::string& token : tokens) {
      // Keywords are compared in lower case, while the name is taken from the original token and
      // keeps its case.
      std::string lower = css::css_lower(token);
      // The first time is the duration and a later one the delay, so "spin 2s linear 1s infinite"
      // gives a duration of 2 and a delay of 1. The order of these tests decides what an ambiguous
      // token means.
      if (std::optional<double> time = css::css_parse_time(lower)) {
        (have_duration ? record.delay : record.duration) = *time;
        have_duration = true;
      } else if (parse_timing_function(cache, lower)) {
        record.timing_function = lower;
      } else if (lower == "infinite") {
        record.iteration_count = kInfinity;
      } else if (std::optional<double> count = css::css_parse_number(lower)) {
        record.iteration_count = *count;
      } else if (lower == "both" || lower == "forwards" || lower == "backwards") {
        record.fill_mode = lower;
      } else if (lower == "normal" || lower == "reverse" || lower == "alternate" || lower == "alternate-reverse") {
        record.direction = lower;
      } else if (lower == "paused") {
        record.paused = true;
      } else if (lower == "running") {
        record.paused = false;
      } else {
        // Whatever matches nothing above becomes the name, the last such token winning. A name
        // equal to a keyword, such as "paused", can thus be given through animation-name but not
        // here.
        record.name = token;
      }
    }
    records.push_back(std::move(record));
  }
  // Names come first so that, without a shorthand, their count decides how many animations there
  // are.
  apply_animation_longhand(declarations, records, "animation-name",
                           [](CssAnimationDecl& r, const std::string& item) { r.name = item; });
  apply_animation_longhand(declarations, records, "animation-duration",
                           [](CssAnimationDecl& r, const std::string& item) { r.duration = time_or_zero(item); });
  apply_animation_longhand(declarations, records, "animation-timing-function",
                           [](CssAnimationDecl& r, const std::string& item) { r.timing_function = item; });
  apply_animation_longhand(declarations, records, "animation-delay",
                           [](CssAnimationDecl& r, const std::string& item) { r.delay = time_or_zero(item); });
  apply_animation_longhand(declarations, records, "animation-iteration-count",
                           [](CssAnimationDecl& r, const std::string& item) {
                             // An item that is not a number counts as one iteration.
                             r.iteration_count = item == "infinite" ? kInfinity : css::css_parse_number(item).value_or(1);
                           });
  apply_animation_longhand(declarations, records, "animation-direction",
                           [](CssAnimationDecl& r, const std::string& item) { r.direction = item; });
  apply_animation_longhand(declarations, records, "animation-fill-mode",
                           [](CssAnimationDecl& r, const std::string& item) { r.fill_mode = item; });
  // Any item other than "paused" means running, which also undoes a pause from the shorthand.
  apply_animation_longhand(declarations, records, "animation-play-state",
                           [](CssAnimationDecl& r, const std::string& item) { r.paused = item == "paused"; });
  // Removal has to wait for all longhands: animation-name may still name a record, and dropping
  // one earlier would shift the rest against the longhand items.
  std::erase_if(records, [](const CssAnimationDecl& r) { return r.name.empty() || r.name == "none"; });
  return records;
}

std::vector<CssTransitionDecl> read_transition_declarations(const ValueMap& declarations, TimingFunctionCache& cache) {
  std::vector<CssTransitionDecl> records;
  for (const std::vector<std::string>& tokens : shorthand_pieces(declarations, "transition")) {
    CssTransitionDecl record;
    bool have_duration = false;
    for (const std::string& token : tokens) {
      if (std::optional<double> time = css::css_parse_time(token)) {
        (have_duration ? record.delay : record.duration) = *time;
        have_duration = true;
      } else if (std::optional<TimingFunction> timing = parse_timing_function(cache, token)) {
        // Transitions store the parsed function itself, whereas animation records keep its text.
        record.timing_function = std::move(*timing);
      } else {
        record.property = css::css_lower(token);
      }
    }
    records.push_back(std::move(record));
  }
  std::vector<std::string> properties = read_declared_list(declarations, "transition-property");
  std::vector<std::string> durations = read_declared_list(declarations, "transition-duration");
  std::vector<std::string> timings = read_declared_list(declarations, "transition-timing-function");
  std::vector<std::string> delays = read_declared_list(declarations, "transition-delay");
  // Must be called with a non-empty timings list, since the index is taken modulo its size. Text
  // that does not parse falls back to ease.
  auto timing_of = [&](std::size_t i) {
    return parse_timing_function(cache, timings[i % timings.size()]).value_or(ease_timing_function());
  };
  if (!properties.empty()) {
    std::vector<CssTransitionDecl> rebuilt;
    rebuilt.reserve(properties.size());
    for (std::size_t i = 0; i < properties.size(); ++i) {
      // The property list alone sets the count here: surplus shorthand records are dropped and
      // missing ones start from defaults. Three properties with durations of 1s and 2s get 1, 2
      // and 1. The old records are read until the loop ends, so the new list is built apart and
      // swapped in afterwards.
      CssTransitionDecl record = i < records.size() ? records[i] : CssTransitionDecl{};
      record.property = css::css_lower(properties[i]);
      if (!durations.empty()) record.duration = time_or_zero(durations[i % durations.size()]);
      if (!timings.empty()) record.timing_function = timing_of(i);
      if (!delays.empty()) record.delay = time_or_zero(delays[i % delays.size()]);
      rebuilt.push_back(std::move(record));
    }
    records = std::move(rebuilt);
  } else {
    // Without transition-property the other longhands still apply to the
    // shorthand's records, item i mod the list length.
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!durations.empty()) records[i].duration = time_or_zero(durations[i % durations.size()]);
      if (!timings.empty()) records[i].timing_function = timing_of(i);
      if (!delays.empty()) records[i].delay = time_or_zero(delays[i % delays.size()]);
    }
  }
  // A transition without a positive duration is dropped even if it has a delay; the negated test
  // also drops NaN.
  std::erase_if(records, [](const CssTransitionDecl& r) { return !(r.duration > 0) || r.property == "none"; });
  return records;
}

}  // namespace animations
