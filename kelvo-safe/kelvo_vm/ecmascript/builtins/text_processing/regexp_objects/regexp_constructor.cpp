// The RegExp constructor, RegExp.escape and ArrayBuffer.isView.
#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/regexp_objects/regexp_constructor.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// Builds RegExp objects from constructor arguments and turns plain text into pattern-proof text.
// The constructor settles NewTarget, pattern and flags, reading the last two off an existing
// regexp when one is passed, then allocates through regexp_create_from_constructor and hands the
// empty object to regexp_initialize. Values needed after a call that can run user code sit in
// roots under one RootScope and are read back from there. Escaping is separate: RegExp_escape
// decodes the string's bytes into code points and escape_code_point appends each one's form to a
// single output buffer.
Completion<Object> regexp_create_from_constructor(Agent& agent, Object new_target) {
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::RegExpPrototype));
  return ordinary_create_from_constructor(agent, PrototypeIntrinsicId::RegExpPrototype, prototype);
}

namespace {

// Writes exactly `digits` hex digits, highest first, and drops any higher bits, so the caller must
// pick a width that holds `v`: 0x2D with two digits gives 2d.
void push_hex(std::string& out, const char* prefix, std::uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (4 * i)) & 0xF];
}

// White space and line terminators. The range 0x2000 to 0x200A is tested in the default branch.
// Tab to carriage return are listed too, though escape_code_point has already returned for those.
bool is_escaped_space(std::uint32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The escaped form of one code point of RegExp.escape's argument.
void escape_code_point(std::string& out, std::uint32_t c, bool first) {
  // A leading letter or digit could merge with pattern text placed before it: "0" appended to \1
  // would read as \10. In hex form it stands alone, so "foo" becomes \x66oo.
  if (first && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    push_hex(out, "\\x", c, 2);
    return;
  }
  // The c < 0x80 test must precede the cast to char: 0x12A would otherwise be cut to 0x2A and
  // taken for '*'.
  if (c < 0x80 && std::string_view("^$\\.*+?()[]{}|/").find(static_cast<char>(c)) != std::string_view::npos) {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  switch (c) {
    case 0x09: out += "\\t"; return;
    case 0x0A: out += "\\n"; return;
    case 0x0B: out += "\\v"; return;
    case 0x0C: out += "\\f"; return;
    case 0x0D: out += "\\r"; return;
    default: break;
  }
  // These get a hex escape because, outside a class, Unicode mode rejects a bare backslash before
  // them.
  bool punctuator = c < 0x80 && std::string_view(",-=<>#&!%:;@~'`\"").find(static_cast<char>(c)) != std::string_view::npos;
  // A surrogate arriving here is a lone one, since a pair is decoded from four bytes as a single
  // code point above 0xFFFF.
  if (punctuator || is_escaped_space(c) || (c >= 0xD800 && c <= 0xDFFF)) {
    if (c <= 0xFF) push_hex(out, "\\x", c, 2);
    else push_hex(out, "\\u", c, 4);
    return;
  }
  // Anything else is copied as it is (surrogates were handled above).
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Re-encodes the code point as UTF-8, six bits per trailing byte: 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Four-byte form: 0x1F600 becomes F0 9F 98 80.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

namespace behaviours {

Completion<Value> RegExp_escape(Agent& agent, Value, ArgumentsList arguments) {
  Value s = argument_at(arguments, 0);
  // The argument is not converted: a number or an object is a TypeError, so no user code runs
  // here.
  if (!s.is_string()) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected a string")};
  std::string_view bytes = string_bytes(agent.heap, s);
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k])); };
    std::uint32_t c = b(0);
    std::size_t n = 1;
    // The lead byte gives the sequence length: E2 80 A8 decodes to 0x2028 with n = 3. Trailing
    // bytes are read without a length test, so the string must hold whole sequences.
    if (c >= 0xF0) {
      c = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      n = 4;
    } else if (c >= 0xE0) {
      c = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      n = 3;
    } else if (c >= 0xC0) {
      c = ((c & 0x1F) << 6) | (b(1) & 0x3F);
      n = 2;
    }
    escape_code_point(out, c, i == 0);
    i += n;
  }
  return string_from_owned(agent.heap, std::move(out));
}

Completion<Value> ArrayBuffer_isView(Agent&, Value, ArgumentsList arguments) {
  Value v = argument_at(arguments, 0);
  // Decided by the tag alone, so a value that is no view, primitives included, answers false
  // instead of throwing.
  return Value::boolean(v.tag() == Tag::DataView || is_typed_array_tag(v.tag()));
}

Completion<Value> RegExp_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  RootScope scope(agent);
  RootWord pattern_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord flags_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  // IsRegExp may run a Symbol.match getter, which may collect: NewTarget is
  // read back from its root afterwards.
  const Object given_target = new_target;
  std::optional<ScopedIndex> given_root;
  if (!given_target.is_none()) given_root = scoped_root_object(agent, given_target);
  QW_TRY(pattern_is_regexp, is_regexp(agent, scoped_value_get(agent, pattern_root)));
  Object target = given_root ? scoped_object_get(agent, *given_root) : Object();
  // No NewTarget means a plain call, RegExp(x), and the current realm's constructor stands in.
  if (target.is_none()) {
    const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
    target = intrinsic_function(in, IntrinsicFunction::RegExp);
    Value pattern = scoped_value_get(agent, pattern_root);
    if (pattern_is_regexp && scoped_value_get(agent, flags_root).is_undefined()) {
      QW_TRY(ctor, get_v(agent, pattern, property_key_from_text(agent.heap, "constructor")));
      // The intrinsics are fetched again because the "constructor" read may have run user code.
      // When it matches, RegExp(re) returns `re` itself, while new RegExp(re) goes on to make a
      // copy.
      const RealmIntrinsics& now = realm_intrinsics(agent, agent_current_realm(agent));
      if (ctor == intrinsic_function(now, IntrinsicFunction::RegExp).value()) return scoped_value_get(agent, pattern_root);
    }
  }
  ScopedIndex target_root = scoped_root_object(agent, target);
  Value pattern = scoped_value_get(agent, pattern_root);
  Value flags = scoped_value_get(agent, flags_root);
  Value p = pattern;
  Value f = flags;
  // A real RegExp is read from its record, so overridden "source" or "flags" properties are not
  // consulted. Given flags replace the old ones: new RegExp(/a/g, "i") has only i.
  if (pattern.tag() == Tag::RegExp) {
    const RegExpRecord& r = regexp_record_of(agent.heap, Object::make(Tag::RegExp, pattern.handle()));
    p = r.source;
    if (flags.is_undefined()) f = string_from_text(agent.heap, regexp_flags_text(r.flags));
  } else if (pattern_is_regexp) {
    // A regexp-like object is read through ordinary properties, "source" first, and "flags" only
    // if the caller gave none.
    Object po = Object::make(pattern.tag(), pattern.handle());
    QW_TRY(source, get(agent, po, property_key_from_text(agent.heap, "source")));
    p = source;
    if (scoped_value_get(agent, flags_root).is_undefined()) {
      // The "flags" getter can run user code, so `source` is rooted across it and `p` is set again
      // from the root.
      RootWord source_root = scoped_root_value_word(agent, source);
      Value again = scoped_value_get(agent, pattern_root);
      QW_TRY(read_flags, get(agent, Object::make(again.tag(), again.handle()), property_key_from_text(agent.heap, "flags")));
      f = read_flags;
      p = scoped_value_get(agent, source_root);
    }
  }
  // Allocation looks up the prototype on the target, which can run user code, so both inputs are
  // rooted first.
  RootWord p_root = scoped_root_value_word(agent, p);
  RootWord f_root = scoped_root_value_word(agent, f);
  QW_TRY(o, regexp_create_from_constructor(agent, scoped_object_get(agent, target_root)));
  QW_TRY(done, regexp_initialize(agent, o, scoped_value_get(agent, p_root), scoped_value_get(agent, f_root)));
  return done.value();
}

}  // namespace behaviours

}  // namespace kelvo
