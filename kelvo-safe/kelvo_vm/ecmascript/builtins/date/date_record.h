// Date records and the engine's model of time: the push, the scoped root,
// TimeClip, the current time and the conversions between UTC and local time
// through the host's offset.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

inline constexpr double kMaxTimeValue = 8.64e15;

// Appends a Date record {invalid, no backing} (16 bytes counted) and answers
// its object.
Object heap_create_date(Heap& heap);
DateRecord& date_record(Heap& heap, Value date);

// Roots a Date across code that may collect; the slot reads back the Date.
ScopedIndex scoped_root_date(Agent& agent, Value date);
Value scoped_date_get(Agent& agent, ScopedIndex slot);

// TimeClip into the stored form: not finite or beyond +-8.64e15 is the
// invalid marker, anything else is truncated toward zero (-0 becomes 0).
std::int64_t time_clip(double t);
// The stored value as a double (NaN for the invalid marker).
double stored_time_to_f64(std::int64_t tv);
// The stored value as a script value: an Integer, or NaN.
Value stored_time_to_value(std::int64_t tv);

// The current time value from the system's real-time clock, as an Integer.
// Allocates nothing.
Value date_now_value(Agent& agent);
std::int64_t date_now_ms(Agent& agent);

// The host's offset for the finite instant `t` (ms), in whole minutes, as ms.
double local_offset_ms(Agent& agent, double t);
// LocalTime(t) = t + offset(t); UTC(l) = l - offset(l), asking about l.
double local_time(Agent& agent, double t);
double utc_from_local(Agent& agent, double l);

}  // namespace kelvo
