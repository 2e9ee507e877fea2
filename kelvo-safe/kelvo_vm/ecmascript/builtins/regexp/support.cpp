#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

RegExpRecord& regexp_record_of(Heap& heap, Object regexp) {
  return heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle()));
}

bool is_regexp_prototype(Agent& agent, Value value) {
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  return value == intrinsic_object(in, IntrinsicObject::RegExpPrototype).value();
}

Completion<Value> regexp_has_flag(Agent& agent, Value regexp, std::uint8_t flag) {
  if (regexp.tag() == Tag::RegExp) {
    return Value::boolean((regexp_record_of(agent.heap, Object::make(Tag::RegExp, regexp.handle())).flags & flag) != 0);
  }
  if (is_regexp_prototype(agent, regexp)) return Value::undefined();
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be RegExp")};
}

std::string escape_regexp_pattern(std::string_view pattern) {
  if (pattern.empty()) return "(?:)";
  std::string out;
  out.reserve(pattern.size());
  bool escaped = false;  // the previous character is an escaping backslash
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(pattern[i]);
    // After a backslash only the letter is written: "\" LF means LF, as "\n" does.
    const char* prefix = escaped ? "" : "\\";
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      out += prefix;
      out += c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : 'f';
    } else if (c == 0xE2 && i + 2 < pattern.size() && static_cast<unsigned char>(pattern[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(pattern[i + 2]) == 0xA8 || static_cast<unsigned char>(pattern[i + 2]) == 0xA9)) {
      out += prefix;
      out += static_cast<unsigned char>(pattern[i + 2]) == 0xA8 ? "u2028" : "u2029";
      i += 2;
    } else if (c == '/' && !escaped) {
      out += "\\/";
    } else {
      out += static_cast<char>(c);
      if (c == '\\' && !escaped) {
        escaped = true;
        continue;
      }
    }
    escaped = false;
  }
  return out;
}

Completion<std::uint64_t> to_length_value(Agent& agent, Value value) {
  if (value.tag() == Tag::Integer) {
    std::int64_t i = value.int_payload();
    return i <= 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(i);
  }
  QW_TRY(n, to_integer_or_infinity(agent, value));
  if (n <= 0) return std::uint64_t{0};
  constexpr std::int64_t kMaxSafe = (std::int64_t{1} << 53) - 1;
  return static_cast<std::uint64_t>(n > kMaxSafe ? kMaxSafe : n);
}

}  // namespace kelvo
