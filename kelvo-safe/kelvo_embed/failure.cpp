/*
 * Turns what stopped an engine into a FailureRecord or a text for the host. For a thrown value, a
 * pending termination wins over the value; otherwise the text is read from the value's properties
 * or by ToString, which can run script, so the termination state is checked again afterwards. For
 * a parse failure, the first diagnostic gives the message and one of its labels gives the place,
 * which source_place converts from byte offsets to line, column and token.
 */
#include "kelvo-safe/kelvo_embed/failure.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "kelvo-safe/kelvo_embed/engine.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {
namespace {

// The termination state as a failure kind, none while running; the agent
// runs again afterwards with fresh countdowns.
std::optional<std::uint8_t> take_termination(Agent& agent) {
  // Saved before the reset below. The reset happens even if the agent was running, so every call
  // renews both countdowns.
  TerminationState state = agent.termination_state;
  agent.termination_state = TerminationState::Running;
  agent.step_countdown = kLimitsRenewal;
  agent.byte_budget = kLimitsRenewal;
  if (state == TerminationState::Interrupted) return kFailureInterrupted;
  if (state == TerminationState::OutOfMemory) return kFailureOutOfMemory;
  return std::nullopt;
}

std::string utf8_of(Heap& heap, Value string) {
  return std::string(wtf8_to_string_lossy(string_bytes(heap, string)).text());
}

// A string-valued property; a throwing [[Get]] or another value is absent.
std::optional<std::string> string_property(Agent& agent, RootWord root, std::string_view name) {
  PropertyKey key = property_key_from_text(agent.heap, name);
  // Read back through the root on each call, since the getter of an earlier property may have run
  // script and caused a collection.
  Object o = object_try_from_value(scoped_value_get(agent, root));
  Completion<Value> v = get(agent, o, key);
  // A name of 42 counts as missing, so the caller puts its default in its place.
  if (v.is_throw() || !v.value().is_string()) return std::nullopt;
  return utf8_of(agent.heap, v.value());
}

// ToString, or the value's fallback description when it throws.
std::string string_or_fallback(Agent& agent, RootWord root) {
  Completion<Value> s = to_string(agent, scoped_value_get(agent, root));
  if (s.is_throw()) return value_fallback_description(agent.heap, scoped_value_get(agent, root));
  return utf8_of(agent.heap, s.value());
}

constexpr std::string_view kHeapLimitError = "RangeError: Out of memory: allocation over the heap limit";

}  // namespace

FailureRecord thrown_value_text(Agent& agent, Value thrown) {
  // An interrupt keeps the place of the instruction it stopped at.
  std::optional<SourcePlace> place;
  // Taken before anything else, as the getters and ToString further down can run script that
  // throws in its turn.
  if (std::optional<ThrowPlace> at = agent_take_throw_place(agent, thrown)) {
    place.emplace();
    place->line = at->place.line;
    place->column = at->place.column;
    place->thrown = true;
    place->script = at->script;
  }
  // Besides choosing the kind, this sets the agent running again with full countdowns, which the
  // property reads below rely on.
  if (std::optional<std::uint8_t> kind = take_termination(agent))
    return FailureRecord{*kind, {}, *kind == kFailureInterrupted ? std::move(place) : std::nullopt};
  std::string text;
  {
    EngineRealmScope realm(agent);
    RootScope scope(agent);
    RootWord root = scoped_root_value_word(agent, thrown);
    if (!object_try_from_value(thrown).is_none()) {
      std::optional<std::string> name = string_property(agent, root, "name");
      std::optional<std::string> message = string_property(agent, root, "message");
      std::optional<std::string> stack = string_property(agent, root, "stack");
      if (!name && !message) {
        text = string_or_fallback(agent, root);
      } else {
        // Name "TypeError" with message "x" gives "TypeError: x", a message alone gives "Error:
        // x", and a name alone ends in a colon and a space. With neither, the branch above uses
        // ToString and leaves the stack out.
        text = name.value_or("Error") + ": " + message.value_or("");
        if (stack) text += "\n" + *stack;
      }
    } else if (thrown.tag() == Tag::Symbol) {
      // ToString throws a TypeError for a symbol, so symbols take their own path.
      text = utf8_of(agent.heap, symbol_descriptive_string(agent, thrown));
    } else {
      text = string_or_fallback(agent, root);
    }
  }
  // The getters and ToString above may have run script that was stopped.
  if (std::optional<std::uint8_t> kind = take_termination(agent)) return FailureRecord{*kind, {}, {}};
  // Allocation over the limit can surface as an ordinary thrown error, recognised by its text.
  // With no heap limit set, the same text is reported as a normal throw.
  if (agent.heap_limit != 0 && text.starts_with(kHeapLimitError)) return FailureRecord{kFailureOutOfMemory, {}, {}};
  return FailureRecord{kFailureThrown, std::move(text), std::move(place)};
}

SourcePlace source_place(std::string_view source, std::uint64_t offset, std::uint64_t length) {
  offset = std::min<std::uint64_t>(offset, source.size());
  // Relies on the clamped offset, or the subtraction could wrap. For 10 bytes of source, offset 8
  // and length 5 become 8 and 2, while offset 12 becomes 10 with an empty token.
  length = std::min<std::uint64_t>(length, source.size() - offset);
  SourcePlace place;
  const LineColumn at = SourceLines(source).at(static_cast<std::uint32_t>(offset));
  place.line = at.line;
  place.column = at.column;
  std::string_view token = source.substr(offset, length);
  if (token.size() > 40) {
    // Byte 40 exists because the token is longer than that. If a three-byte character fills bytes
    // 39 to 41, byte 40 is a continuation byte, the cut steps back to 39 and the character is left
    // out whole.
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80) --cut;
    place.token = std::string(token.substr(0, cut)) + "...";
  } else {
    place.token = std::string(token);
  }
  return place;
}

FailureRecord parse_failure_text(const azu::DiagList& diagnostics, std::string_view source) {
  std::string text = "SyntaxError: ";
  if (diagnostics.empty()) {
    text += "invalid script";
    return FailureRecord{kFailureThrown, std::move(text), std::nullopt};
  }
  const azu::ParseDiagnostic& first = *diagnostics.front();
  text += first.text();
  std::optional<SourcePlace> place;
  if (!source.empty() && first.labels && !first.labels->empty()) {
    const azu::DiagnosticLabel* label = &first.labels->front();
    for (const azu::DiagnosticLabel& l : *first.labels) {
      if (l.primary) {
        label = &l;
        break;
      }
    }
    // Clamped before the scan below, which indexes the source from here.
    std::uint64_t offset = std::min<std::uint64_t>(label->offset, source.size());
    std::uint64_t length = label->length;
    if (length == 0) {
      // An empty label marks a gap (the missing semicolon after a token): the
      // token met is the next one.
      while (offset < source.size() && std::string_view(" \t\n\r\v\f").find(source[offset]) != std::string_view::npos)
        ++offset;
      auto word = [&](std::uint64_t at) {
        const auto c = static_cast<unsigned char>(source[at]);
        // Bytes from 0x80 up count as word bytes, so a multi-byte character is never split.
        // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61), while
        // '[' becomes '{', which lies past 'z'.
        return c >= 0x80 || c == '_' || c == '$' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      };
      // For "a  foo" with an empty label at 1, the offset has moved to 3 and the length grows to
      // 3, giving "foo"; punctuation stays at one byte. At the end of the source the length
      // remains 0 and the token is empty.
      if (offset < source.size()) {
        length = 1;
        if (word(offset))
          while (offset + length < source.size() && word(offset + length)) ++length;
      }
    }
    place = source_place(source, offset, length);
  }
  return FailureRecord{kFailureThrown, std::move(text), std::move(place)};
}

std::string fatal_payload_text(const std::string* payload) {
  // Only a null payload takes this form; an empty string still gets the colon and space.
  if (payload == nullptr) return "the engine panicked";
  return "the engine panicked: " + *payload;
}

}  // namespace kelvo
