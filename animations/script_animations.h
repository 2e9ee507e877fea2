// Animations that widget scripts create, and their hold on the CSS
// animations and transitions the renderer runs, both delivered by the host's
// "anim" message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "animations/interpolate.h"
#include "animations/timing.h"

namespace sandbox {
class JsonValue;
}

namespace animations {

struct AnimationStore;

struct ScriptKeyframe {
  TimingFunction easing;  // to the next keyframe
  std::string composite;  // empty: the animation's composite applies
  std::vector<std::pair<std::string, std::string>> values;  // sorted by name, then value (byte order)
  double offset = 0;
};

// Times in milliseconds on the renderer clock.
struct ScriptAnimation {
  std::optional<double> start_time, hold_time;
  std::vector<ScriptKeyframe> keyframes;
  std::string direction = "normal";
  std::string fill = "none";
  TimingFunction easing;  // linear
  std::string composite = "replace";
  std::string iteration_composite = "replace";
  std::vector<std::string> properties;  // every name any keyframe animates, first occurrence first
  // Per entry of `properties`, built with them: the keyframes that name the
  // property, in order, each with the index of the value it declares last,
  // and whether they replace the underlying value at every progress
  // (keyframes at 0 and 1, all composing by "replace"). Each entry's value
  // is also kept packed in `packed_values`, a track's entries side by side.
  struct TrackEntry {
    std::uint16_t keyframe = 0;
    std::uint16_t value = 0;
    PackedSpan packed = 0;
  };
  struct Track {
    std::vector<TrackEntry> entries;
    bool replaces = false;
    bool every_keyframe = false;  // an entry for each keyframe, in keyframe order
  };
  std::vector<Track> tracks;
  std::vector<double> keyframe_offsets;  // the keyframes' offsets, side by side for the interval search
  PackedValues packed_values;
  std::int64_t id = 0;
  std::int64_t target = 0;
  double duration = 0;
  double delay = 0;
  double end_delay = 0;
  double iterations = 1;
  double iteration_start = 0;
  double playback_rate = 1;
  std::uint8_t paint_class = 2;
  bool backdrop = false;
  std::size_t bytes = 0;  // what it holds, by script_animation_bytes, counted in the store's budget
};

inline constexpr std::size_t kAnimItemLimit = 4096;
inline constexpr std::size_t kScriptAnimationLimit = 1024;
inline constexpr std::size_t kOverrideTargetLimit = 1024;
inline constexpr std::size_t kOverridesPerTarget = 256;
inline constexpr std::size_t kOverrideKeyLimit = 1024;
inline constexpr std::size_t kScriptKeyframeLimit = 64;
inline constexpr std::size_t kKeyframeValueLimit = 64;
// The bytes all script animations together may hold, keyframe values included.
inline constexpr std::size_t kScriptAnimationBytesLimit = 64 * 1024 * 1024;

// The bytes an animation holds: its record, keyframes and their values,
// easings, tracks and packed values.
std::size_t script_animation_bytes(const ScriptAnimation& a);
// Removes the script animation of `id`, if any, from the store and its budget.
void erase_script_animation(AnimationStore& store, std::int64_t id);

// A number truncated toward zero into the signed 32-bit range, saturated.
std::int64_t saturate_to_int32(double x);

// Lists `properties` and `tracks` from the keyframes and the composite, and
// packs the tracks' values.
void index_keyframe_tracks(ScriptAnimation& a);

// Applies the message's "anims" items to the script animations and the
// overrides; times move onto the renderer clock by `clock_offset_ms`.
// Takes the cache lock for the whole message.
void apply_anim_message(AnimationStore& store, const sandbox::JsonValue& message, double clock_offset_ms);

}  // namespace animations
