// The event queue: the delivery filter (a fixed allow-list narrowed by the
// listened types), the folding of pointer moves into one record per pointer
// and type, the envelopes of the turn's outgoing list, pointer capture
// changes and the update passes around input.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

bool event_type_wanted(const EventsState&, std::string_view type);
// Drops the record under the fatal flag or when its type is not wanted;
// folds a move into its pointer's pending entry; else flushes the pending
// moves and appends {"type":"event","ev":record,"trusted":trusted}.
void queue_event_record(EventsState&, bool fatal, JsonValue record, std::vector<JsonValue>& out, bool trusted);
void flush_coalesced_events(EventsState&, std::vector<JsonValue>& out);
void drop_coalesced_events(EventsState&);
void clear_pointer_states(EventsState&);

// "listen", "preventDefault" and "arbitrate".
void apply_listen_message(InputState&, const JsonValue& message);

// Moves the pointer's capture to new_target: "lostpointercapture" for the old
// holder, then "gotpointercapture" for the new one. Without a record the
// pointer is looked up by id (when by_id).
void change_pointer_capture(InputState&, shadow::ShadowDocument&, InputServices&, bool by_id, std::int32_t pointer_id,
                            PointerRecord* record, std::int64_t new_target, std::vector<JsonValue>& out);

void run_update_after_input(InputState&, shadow::ShadowDocument&, InputServices&, std::vector<JsonValue>& out);
void run_update_and_size_events(InputState&, shadow::ShadowDocument&, InputServices&, std::vector<JsonValue>& out);

// The node's id and its ancestors' ids, nearest first, without 0s; empty for an unknown id.
std::vector<std::int64_t> node_ancestor_ids(const shadow::ShadowDocument&, std::int64_t node);

}  // namespace events
