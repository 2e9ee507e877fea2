// Once per animation frame: the values the running animations give every
// node now (leaving out what the node's layer plays), and the animation
// events of the frame as records for the widget's script.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "animations/frame_step.h"
#include "renderer/layers/layer.h"
#include "widget-sandbox/json/json.h"

namespace animations {
struct AnimationStore;
}

namespace renderer {

// Moves the CSS animations on, queues their events and the transitions'
// ends, and drops ended transitions.
animations::AnimatedValues compute_animated_styles(animations::AnimationStore& store, const LayerMap& layers,
                                                   double seconds);

// Takes the store's events; unless stopped, appends one "event" record per
// dispatchable one ("animationiteration" only when listened).
void emit_animation_events(animations::AnimationStore& store, const std::set<std::string>& listened, bool stopped,
                           std::vector<sandbox::JsonValue>& queued);

}  // namespace renderer
