// The class table: per class its node, named members, private-name uses and
// private-name index, and the class enclosing each nested class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_index/index.h"
#include "kelvo-safe/azu/azu_semantic/scoping.h"
#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu::semantic {

using azu::ClassId;

namespace member_kind {
enum : uint8_t { Accessor = 0x1, Method = 0x2, Field = 0x4, Setter = 0x8, Getter = 0x10 };
}

struct ClassMemberEntry {
  std::string_view name;  // without '#'; a view of the tree or of the class table's own text
  Span key_span;
  bool is_private = false;
  bool is_static = false;
  uint8_t kind = 0;
};

struct PrivateNameUse {
  uint32_t members[2] = {0, 0};  // indices into the member list
  uint8_t member_count = 0;
  std::string_view name;
  Span span;
  NodeId node;
};

struct ClassTable {
  std::vector<NodeId> nodes;
  std::vector<std::vector<ClassMemberEntry>> members;
  std::vector<std::vector<PrivateNameUse>> uses;
  std::vector<NameMap<std::vector<uint32_t>>> private_index;
  IdMap<ClassId, ClassId> enclosing;
  // Static names of public keys that are not a view of the source.
  std::vector<std::unique_ptr<std::string>> owned_names;

  uint32_t size() const { return static_cast<uint32_t>(nodes.size()); }
  const ClassId* enclosing_class(ClassId id) const {
    auto it = enclosing.find(id);
    return it == enclosing.end() ? nullptr : &it->second;
  }
};

}  // namespace kelvo::azu::semantic
