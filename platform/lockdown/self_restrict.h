// The helper's restriction of itself, done once after the channel is adopted
// and before the first byte is read: no core or ptrace access, inherited
// descriptors closed, memory that was writable never becomes executable, and
// a system-call allow-list for every thread. Failures are recorded, not
// fatal: the lockdown check reports them.
#pragma once

#include <initializer_list>

#include "platform/lockdown/lockdown_system.h"

namespace platform {

// Restricts the process, keeping descriptors 0-2 and those given open.
void RestrictSelf(std::initializer_list<int> keep_fds);
// What RestrictSelf did; all zero before it ran.
SelfRestrictionRecord self_restriction_record();

}  // namespace platform
