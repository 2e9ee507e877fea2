// Batches of node operations: the driver with its canvas ordering, the size
// accounting behind the document limit, and the structural operations.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shadow/shadow_tree.h"

namespace shadow {

inline constexpr std::uint64_t kOpBytesRecount = 67108864;
inline constexpr std::uint64_t kOneOpByteLimit = 16777216;
inline constexpr std::uint64_t kTreeByteLimit = 50331648;

// A number strictly inside (-2^31 - 1, 2^31) truncated toward zero; anything else 0.
std::int64_t node_id_from_json(const JsonValue* v);
void apply_node_ops(ShadowDocument&, const JsonValue& ops, OperationContext&, std::vector<JsonValue>& violations);
void apply_node_op(ShadowDocument&, const JsonValue& op, OperationContext&, std::vector<JsonValue>& violations);
// Appends {"type":"violation","detail":detail}.
void push_violation(std::vector<JsonValue>& violations, std::string_view detail);
// The exact byte total of the tree: texts, attribute names and values, declarations.
std::uint64_t count_document_bytes(const ShadowDocument&);

}  // namespace shadow
