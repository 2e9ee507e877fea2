#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"

#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/rexil/parse.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

RegExpRecord& regexp_record(Heap& heap, Object regexp) { return heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle())); }

void charge_external(Heap& heap, std::uint64_t cost) {
  if (heap.external_bytes + cost < heap.external_bytes) [[unlikely]] fatal_arithmetic_overflow();
  heap.external_bytes += cost;
}

}  // namespace

Object heap_create_regexp(Heap& heap, RegExpRecord record) {
  return Object::make(Tag::RegExp, heap_push_counted(heap, std::move(record), 88, "RegExpHeapData").raw());
}

Object regexp_record_from_literal(Agent& agent, Value source, std::uint8_t flags) {
  std::uint64_t length = string_bytes(agent.heap, source).size();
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
  const RegExpMatcher& m = compile_regexp(heap, t);
  RegExpRecord& r = heap.get(h);
  if (const auto* program = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&m)) {
    r.matcher = *program;
  } else {
    r.matcher = MeterString::from(std::get<MeterString>(m).view());
  }
  r.source = t.source;
  r.cost = t.cost;
  r.flags = flags;
  charge_external(heap, r.cost);
  return object_made_in_running_realm(agent, Object::make(Tag::RegExp, h.raw()));
}

const RegExpMatcher& compile_regexp(Heap& heap, RegExpRecord& record) {
  if (!std::holds_alternative<RegExpNotCompiled>(record.matcher)) return record.matcher;
  std::string_view text = string_bytes(heap, record.source);
  rexil::ParseResult result =
      rexil::regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), record.flags);
  if (auto* program = std::get_if<rexil::RegexProgram>(&result)) {
    record.matcher = std::make_shared<const rexil::RegexProgram>(std::move(*program));
  } else {
    record.matcher = MeterString::from(std::get<rexil::ParseError>(result).message);
  }
  return record.matcher;
}

}  // namespace kelvo
