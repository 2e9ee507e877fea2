// Property removal from ordinary storage: the standard's OrdinaryDelete on
// the storage of an ordinary object, an arguments object or a backing object.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"

namespace kelvo {

// True when the key is absent or was removed, false when it is not
// configurable. A failed allocation is a fatal stop.
bool ordinary_delete_property(Agent& agent, Object asked, BaseIndex<ObjectRecord> record, PropertyKey key);
// Takes out every descriptor above slot p and answers them with their old
// slots; the caller re-inserts each under slot - 1.
std::vector<std::pair<std::uint32_t, ElementDescriptor>> descriptor_set_shift_down(ElementDescriptorSet& set,
                                                                                    std::uint32_t p);

}  // namespace kelvo
