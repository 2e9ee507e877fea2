// Stand-ins for services whose owners have not landed yet. Each is replaced
// whole by the real one; nothing else in the compiler depends on how they
// work.
#include <unordered_map>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/stand_ins.h"

namespace kelvo {

// STAND-IN (replaced by RegExp objects, issue [kind-records]): a placeholder
// RegExp record; the pattern and flags are kept beside it for the dump.
namespace {
std::unordered_map<std::uint32_t, RegExpLiteralText>& regexp_texts(Agent& agent) {
  thread_local std::unordered_map<const Agent*, std::unordered_map<std::uint32_t, RegExpLiteralText>> texts;
  auto& m = texts[&agent];
  if (m.size() > agent.heap.regexps.size()) m.clear();
  return m;
}
}  // namespace

Value regexp_create_from_literal(Agent& agent, Value pattern, std::uint8_t flags) {
  std::uint32_t handle = agent.heap.push(RegExpRecord{}).raw();
  regexp_texts(agent)[handle] = RegExpLiteralText{pattern, flags};
  return Value::heap(Tag::RegExp, handle);
}

std::optional<RegExpLiteralText> regexp_literal_text(Agent& agent, Value regexp) {
  auto& m = regexp_texts(agent);
  auto it = m.find(regexp.handle());
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace kelvo
