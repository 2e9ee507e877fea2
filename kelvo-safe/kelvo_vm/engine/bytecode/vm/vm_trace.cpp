// The interpreter's trace (only with bit 0 of `internal_tracing`), written
// through the host's trace hook, and the debug form of a `Vm`.
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo {

// Passes the text on as it stands, with no newline added, so each caller here ends its own line.
// Without host hooks the text is dropped. The trace bit is not tested here or in the two functions
// below, so that test belongs to their callers.
void vm_trace(Agent& agent, std::string_view text) {
  if (agent.host_hooks != nullptr) agent.host_hooks->write_trace(text);
}

void vm_trace_instruction(Agent& agent, Op op) {
  std::string line = "Executing: ";
  line += instruction_debug_format(op);
  line += '\n';
  vm_trace(agent, line);
}

// The target follows the event text with nothing between them, so `event` must bring its own
// separator: "Jump to " with target 12 gives the line "Jump to 12".
void vm_trace_jump(Agent& agent, std::string_view event, std::uint32_t target) {
  std::string line(event);
  line += std::to_string(target);
  line += '\n';
  vm_trace(agent, line);
}

namespace {

std::string environment_text(EnvironmentHandle e) {
  static constexpr const char* kKinds[] = {"None", "Declarative", "Function", "Global", "Module", "Object"};
  // The check keeps a kind outside 0-5 from reading past the table. Kind 2 with handle 7 gives
  // "Function(7)", and an absent environment still prints its handle, as in "None(0)".
  const char* kind = e.kind < 6 ? kKinds[e.kind] : "Unknown";
  return std::string(kind) + "(" + std::to_string(e.handle) + ")";
}

std::string reference_text(const Reference& r) {
  if (r.is_none()) return "None";
  return "Reference { kind: " + std::to_string(r.kind) + ", a: " + std::to_string(r.a) +
         ", b: " + std::to_string(r.b) + ", c: " + std::to_string(r.c) + " }";
}

std::string handler_text(const ExceptionHandlerEntry& e) {
  // This kind is printed without fields; any other entry is shown as a catch block with its ip and
  // its environments.
  if (e.kind == ExceptionHandlerEntry::IgnoreErrorAndNextInstruction) return "IgnoreErrorAndNextInstruction";
  return "CatchBlock { ip: " + std::to_string(e.ip) + ", lexical_environment: " + environment_text(e.lexical) +
         ", variable_environment: " + environment_text(e.variable) +
         ", private_environment: " + std::to_string(e.private_environment) + " }";
}

std::string iterator_text(const VmIteratorRecord& r) {
  static constexpr const char* kKinds[] = {"InvalidIterator",   "ObjectProperties", "ArrayValues",
                                           "AsyncFromSyncGenericIterator", "GenericIterator", "SliceIterator",
                                           "EmptySliceIterator"};
  // `kind` indexes the table directly, so the names must stay in the order of the enum's values,
  // and a new kind needs its name added here.
  std::string out = kKinds[r.kind];
  switch (r.kind) {
    case VmIteratorRecord::ArrayValues:
      return out + " { array: " + value_debug_format(r.iterator) + ", index: " + std::to_string(r.index) + " }";
    case VmIteratorRecord::SliceIterator:
      return out + " { list: " + std::to_string(r.index) + " }";
    case VmIteratorRecord::EmptySliceIterator:
      return out;
    case VmIteratorRecord::ObjectProperties:
      // The object sits in `iterator` for in-place properties and behind `properties` otherwise,
      // so the test must come before the pointer is followed.
      return out + " { object: " + value_debug_format(r.in_place_properties() ? r.iterator : r.properties->object) + " }";
    default:
      return out + " { iterator: " + value_debug_format(r.iterator) + " }";
  }
}

template <class T, class F>
std::string list_text(const MeterVec<T>& items, F&& text) {
  // The comma goes before each item but the first, so an empty list gives "[]" and two items give
  // "[a, b]".
  std::string out = "[";
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ", ";
    first = false;
    out += text(item);
  }
  return out + "]";
}

}  // namespace

std::string vm_debug_format(Agent&, const Vm& vm) {
  std::string out = "Vm {\n";
  auto field = [&](std::string_view name, const std::string& text) {
    out += "    ";
    out += name;
    out += ": ";
    out += text;
    out += ",\n";
  };
  field("ip", std::to_string(vm.ip));
  field("stack", list_text(vm.stack, [](Value v) { return value_debug_format(v); }));
  field("reference_stack", list_text(vm.reference_stack, reference_text));
  field("iterator_stack", list_text(vm.iterator_stack, iterator_text));
  field("exception_handler_stack", list_text(vm.exception_handler_stack, handler_text));
  field("result", vm.result.is_empty() ? "None" : "Some(" + value_debug_format(vm.result) + ")");
  field("reference", reference_text(vm.reference));
  field("depth", std::to_string(vm.depth));
  field("handler_base", std::to_string(vm.handler_base));
  field("limit", std::to_string(vm.limit));
  field("counted_from", std::to_string(vm.counted_from));
  out += "}";
  return out;
}

}  // namespace kelvo
