// The flag accessors, source, flags, toString and compile of
// %RegExp.prototype%.
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

namespace {

// Reports a regexp's flags, source and literal text, and re-initialises one in place. The
// single-flag getters, source and compile work on the RegExp's own state, while flags and toString
// accept any object and go through property reads, so that overridden getters take effect. Those
// two root the receiver and read it back, since a getter may run user code. object_of rewraps a
// value as an Object from its tag and handle without checking it, so callers test the tag or
// is_object first.
Object object_of(Value v) { return Object::make(v.tag(), v.handle()); }

}  // namespace

namespace behaviours {

Completion<Value> get_RegExp_prototype_hasIndices(Agent& agent, Value this_value, ArgumentsList) {
  // This getter and the seven after it differ only in the mask. The receiver is passed on
  // untested, which leaves the handling of a non-RegExp to regexp_has_flag.
  return regexp_has_flag(agent, this_value, rexil::kFlagIndices);
}
Completion<Value> get_RegExp_prototype_global(Agent& agent, Value this_value, ArgumentsList) {
  return regexp_has_flag(agent, this_value, rexil::kFlagGlobal);
}
Completion<Value> get_RegExp_prototype_ignoreCase(Agent& agent, Value this_value, ArgumentsList) {
  return regexp_has_flag(agent, this_value, rexil::kFlagIgnoreCase);
}
Completion<Value> get_RegExp_prototype_multiline(Agent& agent, Value this_value, ArgumentsList) {
  return regexp_has_flag(agent, this_value, rexil::kFlagMultiline);
}
Completion<Value> get_RegExp_prototype_dotAll(Agent& agent, Value this_value, ArgumentsList) {
  return regexp_has_flag(agent, this_value, rexil::kFlagDotAll);
}
Completion<Value> get_RegExp_prototype_unicode(Agent& agent, Value this_value, ArgumentsList) {
  return regexp_has_flag(agent, this_value, rexil::kFlagUnicode);
}
Completion<Value> get_RegExp_prototype_unicodeSets(Agent& agent, Value this_value, ArgumentsList) {
  return regexp_has_flag(agent, this_value, rexil::kFlagUnicodeSets);
}
Completion<Value> get_RegExp_prototype_sticky(Agent& agent, Value this_value, ArgumentsList) {
  return regexp_has_flag(agent, this_value, rexil::kFlagSticky);
}

Completion<Value> get_RegExp_prototype_flags(Agent& agent, Value this_value, ArgumentsList) {
  if (!this_value.is_object()) return thrown_type_error(agent, "value is not object");
  // With the built-in flag getters every read below answers the record's
  // flag and runs no user code.
  if (this_value.tag() == Tag::RegExp && regexp_is_pristine(agent, object_of(this_value))) {
    return string_from_text(agent.heap, regexp_flags_text(regexp_record_of(agent.heap, object_of(this_value)).flags));
  }
  struct FlagName {
    const char* property;
    char letter;
  };
  // The table order fixes both the order of the property reads, which getters can observe, and the
  // order of the letters, which is alphabetical.
  static constexpr FlagName kOrder[] = {{"hasIndices", 'd'}, {"global", 'g'},  {"ignoreCase", 'i'},
                                        {"multiline", 'm'},  {"dotAll", 's'},  {"unicode", 'u'},
                                        {"unicodeSets", 'v'}, {"sticky", 'y'}};
  RootScope scope(agent);
  RootWord r_root = scoped_root_value_word(agent, this_value);
  std::string out;
  for (const FlagName& f : kOrder) {
    // The receiver is read from its root on each pass because the previous getter may have
    // collected. A throwing getter ends the loop, and later flags are not read.
    QW_TRY(v, get(agent, object_of(scoped_value_get(agent, r_root)), property_key_from_text(agent.heap, f.property)));
    // Any truthy value counts, so a plain object {global: 1, sticky: "x"} yields "gy".
    if (to_boolean(agent.heap, v)) out += f.letter;
  }
  return string_from_text(agent.heap, out);
}

Completion<Value> get_RegExp_prototype_source(Agent& agent, Value this_value, ArgumentsList) {
  if (!this_value.is_object()) return thrown_type_error(agent, "not an object");
  if (this_value.tag() != Tag::RegExp) {
    // The prototype object is not a RegExp and has no record to read, so it gets a fixed pattern
    // that matches the empty string. Other non-RegExp objects throw.
    if (is_regexp_prototype(agent, this_value)) return string_from_static(agent.heap, "(?:)");
    return thrown_type_error(agent, "Expected RegExp object or %RegExp.prototype% intrinsic object");
  }
  Value source = regexp_record_of(agent.heap, object_of(this_value)).source;
  // Escaping is done on each read and leaves the record's source as it was. The result is a
  // separate std::string, so it does not depend on heap bytes when the new string is made.
  std::string text = escape_regexp_pattern(string_bytes(agent.heap, source));
  return string_from_owned(agent.heap, std::move(text));
}

Completion<Value> RegExp_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  if (!this_value.is_object()) {
    return Thrown{error_from_owned_message(agent, ErrorKind::TypeError,
                                           value_message_text(agent, this_value) + " is not an object")};
  }
  RootScope scope(agent);
  RootWord r_root = scoped_root_value_word(agent, this_value);
  // The order is observable: "source" is read and converted to a string before "flags" is touched,
  // and a throw at either step skips the rest.
  QW_TRY(source, get(agent, object_of(this_value), property_key_from_text(agent.heap, "source")));
  QW_TRY(source_text, to_string(agent, source));
  // Reading and converting "flags" can run user code, so the source text is rooted until the
  // pieces are joined. `flags_text` needs no root, as only a C++ string is built after it.
  RootWord source_root = scoped_root_value_word(agent, source_text);
  QW_TRY(flags, get(agent, object_of(scoped_value_get(agent, r_root)), property_key_from_text(agent.heap, "flags")));
  QW_TRY(flags_text, to_string(agent, flags));
  // Nothing is escaped here: source "a+" and flags "gi" give /a+/gi.
  std::string out = "/";
  out += string_bytes(agent.heap, scoped_value_get(agent, source_root));
  out += '/';
  out += string_bytes(agent.heap, flags_text);
  return string_from_owned(agent.heap, std::move(out));
}

Completion<Value> RegExp_prototype_compile(Agent& agent, Value this_value, ArgumentsList arguments) {
  // Unlike toString, this needs a real RegExp, because the receiver's own state is rewritten.
  if (this_value.tag() != Tag::RegExp) {
    return thrown_type_error(agent, "RegExp.prototype.compile called on an object that is not a RegExp");
  }
  Value pattern = argument_at(arguments, 0);
  Value flags = argument_at(arguments, 1);
  if (pattern.tag() == Tag::RegExp) {
    // Any flags value but undefined is refused here, even an empty string.
    if (!flags.is_undefined()) {
      return thrown_type_error(agent, "RegExp.prototype.compile takes no flags with a RegExp");
    }
    const RegExpRecord& r = regexp_record_of(agent.heap, object_of(pattern));
    flags = string_from_text(agent.heap, regexp_flags_text(r.flags));
    // The record is looked up again instead of through `r`, so that reference is not relied on
    // once string_from_text has added to the heap.
    pattern = regexp_record_of(agent.heap, object_of(argument_at(arguments, 0))).source;
  }
  // The receiver itself is re-initialised and returned, so other references to it see the new
  // pattern and flags.
  QW_TRY(o, regexp_initialize(agent, object_of(this_value), pattern, flags));
  return o.value();
}

}  // namespace behaviours

}  // namespace kelvo
