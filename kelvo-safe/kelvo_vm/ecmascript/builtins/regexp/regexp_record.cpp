/*
 * Makes RegExp records and compiles their patterns on first need. A literal's record starts
 * uncompiled with its cost charged up front; a copy compiles its template if that is still to be
 * done, then shares the program through a shared_ptr. Both compile_regexp overloads fill the
 * record's matcher slot through store_compile, and a filled slot is final. The overload taking the
 * agent compiles under a watch that counts steps and can stop the work.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"

#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/compile_memory.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/rexil/parse.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

RegExpRecord& regexp_record(Heap& heap, Object regexp) { return heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle())); }

void charge_external(Heap& heap, std::uint64_t cost) {
  // The unsigned sum wraps to less than the old total when it overflows. That is fatal, as a
  // wrapped total would hide nearly all the memory held.
  if (heap.external_bytes + cost < heap.external_bytes) [[unlikely]] fatal_arithmetic_overflow();
  heap.external_bytes += cost;
}

struct PatternCompileWatch {
  explicit PatternCompileWatch(Agent& a) : agent(a) {}
  Agent& agent;
  CompileMemory memory;
  std::uint64_t steps = 0;  // not yet counted to the agent
};

// With 5 steps left over and 4,096 new ones, 256 are counted to the agent and 5 stay for the next
// poll, so the division loses none between polls.
bool pattern_compile_poll(void* ctx, std::uint64_t steps) {
  auto* watch = static_cast<PatternCompileWatch*>(ctx);
  watch->steps += steps;
  agent_count_steps(watch->agent, watch->steps / 16);
  watch->steps %= 16;
  return agent_compile_limits_stop(watch->agent, watch->memory);
}

// The record's slot after a compile (none: the limits stopped it).
void store_compile(RegExpRecord& record, rexil::ParseResult result) {
  // A stopped compile takes neither branch: the slot stays uncompiled, so a later call can try
  // again, while a real pattern error is kept as its message.
  if (auto* program = std::get_if<rexil::RegexProgram>(&result)) {
    record.matcher = std::make_shared<const rexil::RegexProgram>(std::move(*program));
  } else if (!std::get<rexil::ParseError>(result).stopped) {
    record.matcher = MeterString::from(std::get<rexil::ParseError>(result).message);
  }
}

}  // namespace

rexil::ParseResult regexp_compile_watched(Agent& agent, std::string_view text, std::uint8_t flags) {
  PatternCompileWatch watch(agent);
  const rexil::RegexCompileWatch hook{&watch, &pattern_compile_poll};
  return rexil::regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), flags, &hook);
}

Object heap_create_regexp(Heap& heap, RegExpRecord record) {
  return Object::make(Tag::RegExp, heap_push_counted(heap, std::move(record), 88, "RegExpHeapData").raw());
}

Object regexp_record_from_literal(Agent& agent, Value source, std::uint8_t flags) {
  std::uint64_t length = string_bytes(agent.heap, source).size();
  // 10 source bytes cost 640. Above 2^58 - 1 bytes the product would wrap, so the cost becomes the
  // largest value instead.
  std::uint64_t cost = length > (~std::uint64_t(0) >> 6) ? ~std::uint64_t(0) : length * 64;
  charge_external(agent.heap, cost);
  RegExpRecord r;
  r.source = source;
  r.cost = cost;
  r.flags = flags;
  return object_made_in_running_realm(agent, heap_create_regexp(agent.heap, std::move(r)));
}

Object regexp_clone_from_template(Agent& agent, Object template_regexp) {
  return regexp_copy_with_flags(agent, template_regexp, regexp_record(agent.heap, template_regexp).flags);
}

Object regexp_copy_with_flags(Agent& agent, Object template_regexp, std::uint8_t flags) {
  Heap& heap = agent.heap;
  // The copy is made in place; the template's record is found after the
  // push, which may move the records.
  const BaseIndex<RegExpRecord> h = heap_push_counted_default<RegExpRecord>(heap, 88, "RegExpHeapData");
  RegExpRecord& t = regexp_record(heap, template_regexp);
  const RegExpMatcher& m = compile_regexp(agent, t);
  RegExpRecord& r = heap.get(h);
  // A stopped compile leaves the template without a result; the copy then stays uncompiled too and
  // can compile from the same source itself.
  if (const auto* program = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&m)) {
    r.matcher = *program;
  } else if (const auto* error = std::get_if<MeterString>(&m)) {
    r.matcher = MeterString::from(error->view());
  }
  // The program is the template's, charged once when the template was
  // made: the copy costs its record alone.
  r.source = t.source;
  r.flags = flags;
  return object_made_in_running_realm(agent, Object::make(Tag::RegExp, h.raw()));
}

const RegExpMatcher& compile_regexp(Heap& heap, RegExpRecord& record) {
  if (!std::holds_alternative<RegExpNotCompiled>(record.matcher)) return record.matcher;
  std::string_view text = string_bytes(heap, record.source);
  store_compile(record, rexil::regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                                    record.flags));
  return record.matcher;
}

const RegExpMatcher& compile_regexp(Agent& agent, RegExpRecord& record) {
  // Tested before the agent's state, so a stopped agent still gets a program or message that is
  // already there.
  if (!std::holds_alternative<RegExpNotCompiled>(record.matcher)) return record.matcher;
  // A stopped agent starts no compile: it is ending its run.
  if (agent.termination_state != TerminationState::Running) return record.matcher;
  store_compile(record, regexp_compile_watched(agent, string_bytes(agent.heap, record.source), record.flags));
  return record.matcher;
}

}  // namespace kelvo
