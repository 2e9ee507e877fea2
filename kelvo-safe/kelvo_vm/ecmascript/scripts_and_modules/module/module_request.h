// Module requests: a specifier with its import attributes, hashed so that
// a module's loaded-module table can key on them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// A 1-based request handle.
using ModuleRequest = std::uint32_t;

// From source text: the specifier and the `with` clause's (key, value) texts.
ModuleRequest create_module_request(Agent& agent, std::string_view specifier,
                                    const std::vector<std::pair<std::string_view, std::string_view>>& attributes);
// From strings (import()): the specifier and (key, value) string pairs.
ModuleRequest create_module_request_from_strings(Agent& agent, Value specifier, std::vector<ImportAttributeEntry> attributes);

ModuleRequestRecord& module_request_record(Heap& heap, ModuleRequest request);
// Same specifier and the same attributes in the same order.
bool module_requests_equal(Heap& heap, ModuleRequest a, ModuleRequest b);

}  // namespace kelvo
