/*
 * Reads messages from scripts into the animation store: each item defines or removes a script
 * animation, or sets or removes an override of a CSS animation or transition. apply_anim_message
 * takes the cache lock and sends each item down one of these two paths. A definition is read into
 * a fresh ScriptAnimation, indexed into per-property tracks, measured and classified, and enters
 * the store only once it is complete. Every insertion and removal must keep `script_bytes` equal
 * to the sum of the stored animations' sizes, since the byte budget is judged by it.
 */
#include "animations/script_animations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "animations/store.h"
#include "cstd/keyed_hash.h"
#include "folia/keyframe_flags.h"
#include "widget-sandbox/json/json.h"

namespace animations {
namespace {

using sandbox::json_object_get;
using sandbox::JsonValue;

// Bounds on the numbers and texts a message may carry. The checks are inclusive: a value equal to
// its limit passes.
constexpr double kTimeLimit = 86400000;
constexpr double kCountLimit = 1000000000;
constexpr double kHoldLimit = 1000000000000;
constexpr double kRateLimit = 1000;
constexpr std::size_t kEasingTextLimit = 4096;
constexpr std::size_t kLinearStopLimit = 256;

// Null for an absent key and for a value of another type alike, so callers treat a mistyped field
// as missing. The pointer refers into the message.
const double* number_at(const JsonValue& object, std::string_view key) {
  const JsonValue* v = json_object_get(object, key);
  return v ? v->if_number() : nullptr;
}

const std::string* string_at(const JsonValue& object, std::string_view key) {
  const JsonValue* v = json_object_get(object, key);
  return v ? v->if_string() : nullptr;
}

// Only the boolean true counts; the number 1 or the string "true" does not.
bool is_true(const JsonValue& object, std::string_view key) {
  const JsonValue* v = json_object_get(object, key);
  return v && v->is_bool() && v->as_bool();
}

// An easing value: a string of 1..4096 bytes, else "linear".
std::optional<TimingFunction> easing_value(TimingFunctionCache& cache, const JsonValue* value) {
  // A value that is absent or not a string means linear, while an empty string is refused.
  std::string_view text = "linear";
  if (value && value->is_string()) text = value->as_string();
  if (text.empty() || text.size() > kEasingTextLimit) return std::nullopt;
  std::optional<TimingFunction> f = parse_timing_function(cache, text);
  if (!f) return std::nullopt;
  // Text that parses must still pass the limits of its kind: x1 and x2 within 0 to 1 for kind 1,
  // at least 2 steps for kind 2 at position 3, and a bounded number of stops for kind 3.
  if (f->kind == 1 && (f->x1 < 0 || f->x1 > 1 || f->x2 < 0 || f->x2 > 1)) return std::nullopt;
  if (f->kind == 2 && f->position == 3 && f->steps < 2) return std::nullopt;
  if (f->kind == 3 && f->stops.size() > kLinearStopLimit) return std::nullopt;
  return f;
}

// duration, delay, endDelay: absent or null give 0.
bool time_field(const JsonValue& timing, std::string_view key, bool non_negative, double& out) {
  const JsonValue* v = json_object_get(timing, key);
  // `out` is left as it was, so an absent field keeps the default of the member.
  if (!v || v->is_null()) return true;
  if (!v->is_number()) return false;
  double x = v->as_number();
  // Finiteness has to be tested on its own: NaN compares false with any limit and would pass the
  // range checks.
  if (!std::isfinite(x) || std::fabs(x) > kTimeLimit) return false;
  if (non_negative && x < 0) return false;
  out = x;
  return true;
}

// Fills `a` as it goes and may return false half way, so the caller must discard the animation
// then. An item without a timing object is valid and keeps the defaults.
bool read_timing(TimingFunctionCache& cache, const JsonValue& item, ScriptAnimation& a) {
  const JsonValue* timing = json_object_get(item, "timing");
  if (!timing || !timing->is_object()) return true;
  if (!time_field(*timing, "duration", true, a.duration) || !time_field(*timing, "delay", false, a.delay) ||
      !time_field(*timing, "endDelay", false, a.end_delay)) {
    return false;
  }
  if (const JsonValue* v = json_object_get(*timing, "iterations")) {
    // JSON has no way to write infinity, so null stands for endless iterations. An absent key
    // keeps the default instead.
    if (v->is_null()) {
      a.iterations = std::numeric_limits<double>::infinity();
    } else if (v->is_number() && v->as_number() >= 0 && v->as_number() <= kCountLimit) {
      a.iterations = v->as_number();
    } else {
      return false;
    }
  }
  if (const double* start = number_at(*timing, "iterationStart")) {
    // Written as a negated range so that NaN is refused too.
    if (!(*start >= 0 && *start <= kCountLimit)) return false;
    a.iteration_start = *start;
  }
  if (const std::string* direction = string_at(*timing, "direction")) a.direction = *direction;
  if (a.direction != "normal" && a.direction != "reverse" && a.direction != "alternate" &&
      a.direction != "alternate-reverse") {
    return false;
  }
  if (const std::string* fill = string_at(*timing, "fill")) a.fill = *fill;
  // "auto" is turned into "none" before the check, so later code meets only four fill values.
  if (a.fill == "auto") a.fill = "none";
  if (a.fill != "none" && a.fill != "forwards" && a.fill != "backwards" && a.fill != "both") return false;
  std::optional<TimingFunction> easing = easing_value(cache, json_object_get(*timing, "easing"));
  if (!easing) return false;
  a.easing = std::move(*easing);
  return true;
}

// Offsets are required and may not decrease: 0, 0.5, 0.5, 1 is accepted, 0.5 followed by 0.2 is
// not. The sampler and the track index rely on this order.
bool read_keyframes(TimingFunctionCache& cache, const JsonValue::Array& list, ScriptAnimation& a) {
  double minimum = 0;
  for (const JsonValue& element : list) {
    if (!element.is_object()) return false;
    const double* offset = number_at(element, "offset");
    if (!offset || !(*offset >= minimum && *offset <= 1)) return false;
    minimum = *offset;
    ScriptKeyframe keyframe;
    keyframe.offset = *offset;
    std::optional<TimingFunction> easing = easing_value(cache, json_object_get(element, "easing"));
    if (!easing) return false;
    keyframe.easing = std::move(*easing);
    if (const std::string* composite = string_at(element, "composite")) {
      // A keyframe without a composite keeps its own member's default; an empty one defers to the
      // animation's composite when the tracks are indexed.
      if (*composite != "add" && *composite != "accumulate" && *composite != "replace") return false;
      keyframe.composite = *composite;
    }
    if (const JsonValue* values = json_object_get(element, "values"); values && values->is_object()) {
      const JsonValue::Object& entries = values->as_object();
      if (entries.size() > kKeyframeValueLimit) return false;
      for (const sandbox::JsonEntry& entry : entries) {
        // Values that are not strings are left out, though they count towards the limit above.
        if (entry.value.is_string()) keyframe.values.emplace_back(entry.key, entry.value.as_string());
      }
      // Brings equal names next to each other, which index_keyframe_tracks needs to pick one entry
      // per name.
      std::stable_sort(keyframe.values.begin(), keyframe.values.end());
    }
    a.keyframes.push_back(std::move(keyframe));
  }
  return true;
}

}  // namespace

// Rebuilds everything derived from the keyframes, so it must run again whenever they or the
// animation's composite change. tracks[i] belongs to properties[i], in order of first appearance.
// For a first keyframe with color and opacity and a second with opacity only, color gets the entry
// (0, 0) and opacity gets (0, 1) and (1, 0), each a keyframe index and a value index.
void index_keyframe_tracks(ScriptAnimation& a) {
  a.properties.clear();
  a.tracks.clear();
  cstd::KeyedMap<std::string_view, std::size_t> index;  // views of the keyframes' own names
  for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
    const auto& values = a.keyframes[k].values;
    for (std::size_t v = 0; v < values.size(); ++v) {
      // Sorted by name: the last entry of a name is the value the keyframe declares.
      if (v + 1 < values.size() && values[v + 1].first == values[v].first) continue;
      const auto [at, added] = index.try_emplace(values[v].first, a.properties.size());
      if (added) {
        a.properties.push_back(values[v].first);
        a.tracks.emplace_back();
      }
      a.tracks[at->second].entries.push_back({static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(v)});
    }
  }
  a.keyframe_offsets.clear();
  for (const ScriptKeyframe& keyframe : a.keyframes) a.keyframe_offsets.push_back(keyframe.offset);
  a.packed_values = {};
  // Counting first lets both arrays be reserved once; there is one packed value per track entry.
  std::size_t entries = 0;
  for (const ScriptAnimation::Track& track : a.tracks) entries += track.entries.size();
  a.packed_values.numbers.reserve(entries);
  a.packed_values.texts.reserve(entries);
  PackedTextIndex stored;
  for (ScriptAnimation::Track& track : a.tracks) {
    // A keyframe adds at most one entry to a track, so equal counts mean that every keyframe
    // declares the property.
    track.every_keyframe = track.entries.size() == a.keyframes.size();
    for (ScriptAnimation::TrackEntry& e : track.entries) {
      e.packed = pack_value(a.packed_values, stored, a.keyframes[e.keyframe].values[e.value].second);
    }
  }
  // The packed values live as long as the animation: no room is kept spare.
  a.packed_values.numbers.shrink_to_fit();
  a.packed_values.texts.shrink_to_fit();
  a.packed_values.text.shrink_to_fit();
  for (ScriptAnimation::Track& track : a.tracks) {
    const auto offset = [&](const ScriptAnimation::TrackEntry& e) { return a.keyframes[e.keyframe].offset; };
    // True when the track covers the whole range from 0 to 1 and no keyframe adds to what lies
    // beneath. The sampler then skips earlier animations of the property, so a wrong true would
    // lose their contribution. A track is created together with its first entry, so front and back
    // exist.
    track.replaces = offset(track.entries.front()) == 0 && offset(track.entries.back()) == 1 &&
                     std::all_of(track.entries.begin(), track.entries.end(), [&](const ScriptAnimation::TrackEntry& e) {
                       const std::string& own = a.keyframes[e.keyframe].composite;
                       return (own.empty() ? a.composite : own) == "replace";
                     });
  }
}

namespace {

// Gathers flags over all keyframes before deciding. A box shadow alone is costly if it is blurred
// or is missing at the start or the end; an unblurred one present at both ends is not. The
// backdrop mark is set only for the costly class.
void classify(ScriptAnimation& a) {
  folia::KeyframeFlags flags;
  for (const ScriptKeyframe& keyframe : a.keyframes) {
    // The offset must be set before the properties are examined, as the flags carry it into each
    // call.
    flags.offset = keyframe.offset;
    for (const auto& [name, value] : keyframe.values) folia::keyframe_property_flags(flags, name, value);
  }
  bool costly = flags.composited ||
                (flags.box_shadow && (flags.box_shadow_blurred || !flags.box_shadow_at_start || !flags.box_shadow_at_end));
  a.paint_class = costly ? 1 : 2;
  a.backdrop = costly && flags.backdrop;
}

// Steps 2 to 7 of reading a definition; false when it is invalid.
bool read_definition(TimingFunctionCache& cache, const JsonValue& item, double clock_offset_ms, ScriptAnimation& a) {
  const double* target = number_at(item, "target");
  const JsonValue* keyframes = json_object_get(item, "keyframes");
  if (!target || !keyframes || !keyframes->is_array() || keyframes->as_array().size() > kScriptKeyframeLimit) {
    return false;
  }
  // The target is brought into the 32-bit range, as it is for overrides, so both name nodes the
  // same way.
  a.target = saturate_to_int32(*target);
  if (!read_timing(cache, item, a) || !read_keyframes(cache, keyframes->as_array(), a)) return false;
  if (const std::string* composite = string_at(item, "composite")) a.composite = *composite;
  if (a.composite != "add" && a.composite != "accumulate" && a.composite != "replace") return false;
  // Has to follow the reading of the keyframes and of the composite, because `replaces` depends on
  // both.
  index_keyframe_tracks(a);
  if (const std::string* composite = string_at(item, "iterationComposite")) a.iteration_composite = *composite;
  if (a.iteration_composite != "accumulate" && a.iteration_composite != "replace") return false;
  if (const double* start = number_at(item, "startTime")) {
    if (!std::isfinite(*start)) return false;
    // Stays in milliseconds, unlike the start time of an override, which is stored in seconds.
    a.start_time = *start + clock_offset_ms;
  }
  if (const double* hold = number_at(item, "holdTime")) {
    if (!std::isfinite(*hold) || std::fabs(*hold) > kHoldLimit) return false;
    a.hold_time = *hold;
  }
  if (const double* rate = number_at(item, "playbackRate")) a.playback_rate = *rate;
  if (!std::isfinite(a.playback_rate) || std::fabs(a.playback_rate) > kRateLimit) return false;
  // A definition with neither a start time nor a hold time is invalid.
  return a.start_time || a.hold_time;
}

void apply_script_item(AnimationStore& store, const JsonValue& item, std::int64_t id, double clock_offset_ms) {
  // Raised for every item, even one that ends up changing nothing; the cost is one rebuild of the
  // sampler's index from nodes to ids.
  ++store.script_revision;
  if (is_true(item, "remove")) {
    erase_script_animation(store, id);
    return;
  }
  ScriptAnimation a;
  a.id = id;
  // An invalid definition also removes the animation already stored under the id, so a script's
  // failed update does not leave the old one playing.
  if (!read_definition(store.caches->timing, item, clock_offset_ms, a)) {
    erase_script_animation(store, id);
    return;
  }
  const auto old = store.script_animations.find(id);
  // The count limit stops new ids only; replacing a stored animation still works when the store is
  // full.
  if (old == store.script_animations.end() && store.script_animations.size() >= kScriptAnimationLimit) return;
  // Past the byte budget an animation is dropped like one past the count
  // limit; an animation it would replace stays.
  a.bytes = script_animation_bytes(a);
  // The size of the animation being replaced is taken off first, so an update is charged only for
  // what it adds.
  const std::size_t others = store.script_bytes - (old == store.script_animations.end() ? 0 : old->second.bytes);
  // The inner minimum keeps the unsigned subtraction from wrapping. With a budget of 100 and 90
  // used by others, a new size of 12 exceeds the remaining 10 and is dropped; if others held 120,
  // the room would be 0.
  if (a.bytes > kScriptAnimationBytesLimit - std::min(others, kScriptAnimationBytesLimit)) return;
  classify(a);
  store.script_bytes = others + a.bytes;
  store.script_animations.insert_or_assign(id, std::move(a));
}

// An incomplete or out-of-range item is ignored and an override already stored under the key
// stays, unlike an invalid script definition, which removes its animation.
void apply_override_item(AnimationStore& store, const JsonValue& item, const JsonValue& css, double clock_offset_ms) {
  const double* target_number = number_at(item, "target");
  const std::string* kind = string_at(css, "kind");
  const std::string* name = string_at(css, "name");
  const double* origin = number_at(css, "origin");
  if (!target_number || !kind || !name || !origin) return;
  if (*kind != "animation" && *kind != "transition") return;
  std::int64_t target = saturate_to_int32(*target_number);
  std::string key = *kind + ":" + *name;
  auto by_target = store.overrides.find(target);
  if (is_true(item, "remove")) {
    if (by_target == store.overrides.end()) return;
    by_target->second.erase(key);
    // Targets without overrides are dropped, so the target limit counts only nodes that have some.
    if (by_target->second.empty()) store.overrides.erase(by_target);
    return;
  }
  AnimationOverride entry;
  if (const double* rate = number_at(item, "playbackRate")) entry.playback_rate = *rate;
  if (!std::isfinite(entry.playback_rate) || std::fabs(entry.playback_rate) > kRateLimit) return;
  // Message times are in milliseconds and overrides in seconds: a start of 1500 with a clock
  // offset of 500 becomes 2. The hold time is a local time and takes no clock offset.
  if (const double* start = number_at(item, "startTime")) entry.start_time = (*start + clock_offset_ms) / 1000;
  if (const double* hold = number_at(item, "holdTime")) entry.hold_time = *hold / 1000;
  entry.cancelled = is_true(item, "cancelled");
  entry.recorded_start = *origin / 1000;
  // An override must hold, start or cancel something; a playback rate alone is not enough.
  if (!entry.hold_time && !entry.start_time && !entry.cancelled) return;
  if (entry.start_time && !std::isfinite(*entry.start_time)) return;
  if (entry.hold_time && !std::isfinite(*entry.hold_time)) return;
  if (key.size() > kOverrideKeyLimit) return;
  if (by_target == store.overrides.end()) {
    if (store.overrides.size() >= kOverrideTargetLimit) return;
    by_target = store.overrides.emplace(target, OverrideMap{}).first;
  }
  OverrideMap& entries = by_target->second;
  // As with script animations, the limit applies to new keys only, so an existing override can be
  // updated when the target is full.
  if (!entries.contains(key) && entries.size() >= kOverridesPerTarget) return;
  entries.insert_or_assign(std::move(key), entry);
}

}  // namespace

// Measures by element counts, not by reserved capacity, and needs the tracks and packed values to
// be built already. The result is stored in the animation and taken off again on removal, so the
// total does not depend on measuring twice. `front()` inside sizeof is not evaluated, so empty
// vectors are fine.
std::size_t script_animation_bytes(const ScriptAnimation& a) {
  const auto easing = [](const TimingFunction& f) {
    return f.stops.size() * sizeof(f.stops.front()) + f.text.size();
  };
  std::size_t n = sizeof(ScriptAnimation) + easing(a.easing) + a.direction.size() + a.fill.size() +
                  a.composite.size() + a.iteration_composite.size();
  for (const ScriptKeyframe& k : a.keyframes) {
    n += sizeof(ScriptKeyframe) + easing(k.easing) + k.composite.size();
    for (const auto& [name, value] : k.values) n += sizeof(std::pair<std::string, std::string>) + name.size() + value.size();
  }
  for (const std::string& p : a.properties) n += sizeof(std::string) + p.size();
  for (const ScriptAnimation::Track& t : a.tracks) n += sizeof(t) + t.entries.size() * sizeof(t.entries.front());
  n += a.keyframe_offsets.size() * sizeof(double) + a.packed_values.numbers.size() * sizeof(double) +
       a.packed_values.texts.size() * sizeof(std::uint32_t) + a.packed_values.text.size();
  return n;
}

// Does nothing for an unknown id. The minimum keeps the unsigned total from wrapping below zero.
// The revision is not raised here; apply_script_item has done that before it calls.
void erase_script_animation(AnimationStore& store, std::int64_t id) {
  const auto it = store.script_animations.find(id);
  if (it == store.script_animations.end()) return;
  store.script_bytes -= std::min(store.script_bytes, it->second.bytes);
  store.script_animations.erase(it);
}

// Converting a double outside the target's range is undefined in C++, so the ends are clamped
// first: 3e9 gives 2147483647. Fractions are cut towards zero, so -2.9 gives -2, and NaN gives 0.
std::int64_t saturate_to_int32(double x) {
  constexpr double kMax = 2147483647.0;
  constexpr double kMin = -2147483648.0;
  if (std::isnan(x)) return 0;
  if (x >= kMax) return static_cast<std::int64_t>(kMax);
  if (x <= kMin) return static_cast<std::int64_t>(kMin);
  return static_cast<std::int64_t>(std::trunc(x));
}

void apply_anim_message(AnimationStore& store, const JsonValue& message, double clock_offset_ms) {
  // Held for the whole message, so a sampler that takes the same lock sees either none or all of
  // its items.
  std::lock_guard<std::mutex> hold(store.caches->lock);
  const JsonValue* anims = json_object_get(message, "anims");
  if (!anims || !anims->is_array()) return;
  const JsonValue::Array& items = anims->as_array();
  // Items past the limit are ignored; those before it still apply, in message order, so a later
  // item for the same id acts on the result of an earlier one.
  std::size_t count = std::min(items.size(), kAnimItemLimit);
  for (std::size_t i = 0; i < count; ++i) {
    const JsonValue& item = items[i];
    if (!item.is_object()) continue;
    const double* aid = number_at(item, "aid");
    // An override item needs a numeric id as well, although only script animations are stored
    // under it.
    if (!aid) continue;
    std::int64_t id = saturate_to_int32(*aid);
    const JsonValue* css = json_object_get(item, "css");
    if (css && css->is_object()) {
      // An empty css object makes the item do nothing; it is not read as a script animation. A css
      // value that is not an object is disregarded, and the item goes on to the script path.
      if (!css->as_object().empty()) apply_override_item(store, item, *css, clock_offset_ms);
      continue;
    }
    apply_script_item(store, item, id, clock_offset_ms);
  }
}

}  // namespace animations
