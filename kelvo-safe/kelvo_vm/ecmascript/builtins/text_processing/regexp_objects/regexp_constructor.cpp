// The RegExp constructor, RegExp.escape and ArrayBuffer.isView.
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

Completion<Object> regexp_create_from_constructor(Agent& agent, Object new_target) {
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::RegExpPrototype));
  return ordinary_create_from_constructor(agent, PrototypeIntrinsicId::RegExpPrototype, prototype);
}

namespace behaviours {

Completion<Value> RegExp_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  RootScope scope(agent);
  RootWord pattern_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord flags_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(pattern_is_regexp, is_regexp(agent, argument_at(arguments, 0)));
  Object target = new_target;
  if (target.is_none()) {
    const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
    target = intrinsic_function(in, IntrinsicFunction::RegExp);
    Value pattern = scoped_value_get(agent, pattern_root);
    if (pattern_is_regexp && scoped_value_get(agent, flags_root).is_undefined()) {
      QW_TRY(ctor, get_v(agent, pattern, property_key_from_text(agent.heap, "constructor")));
      const RealmIntrinsics& now = realm_intrinsics(agent, agent_current_realm(agent));
      if (ctor == intrinsic_function(now, IntrinsicFunction::RegExp).value()) return scoped_value_get(agent, pattern_root);
    }
  }
  ScopedIndex target_root = scoped_root_object(agent, target);
  Value pattern = scoped_value_get(agent, pattern_root);
  Value flags = scoped_value_get(agent, flags_root);
  Value p = pattern;
  Value f = flags;
  if (pattern.tag() == Tag::RegExp) {
    const RegExpRecord& r = regexp_record_of(agent.heap, Object::make(Tag::RegExp, pattern.handle()));
    p = r.source;
    if (flags.is_undefined()) f = string_from_text(agent.heap, regexp_flags_text(r.flags));
  } else if (pattern_is_regexp) {
    Object po = Object::make(pattern.tag(), pattern.handle());
    QW_TRY(source, get(agent, po, property_key_from_text(agent.heap, "source")));
    p = source;
    if (scoped_value_get(agent, flags_root).is_undefined()) {
      RootWord source_root = scoped_root_value_word(agent, source);
      Value again = scoped_value_get(agent, pattern_root);
      QW_TRY(read_flags, get(agent, Object::make(again.tag(), again.handle()), property_key_from_text(agent.heap, "flags")));
      f = read_flags;
      p = scoped_value_get(agent, source_root);
    }
  }
  RootWord p_root = scoped_root_value_word(agent, p);
  RootWord f_root = scoped_root_value_word(agent, f);
  QW_TRY(o, regexp_create_from_constructor(agent, scoped_object_get(agent, target_root)));
  QW_TRY(done, regexp_initialize(agent, o, scoped_value_get(agent, p_root), scoped_value_get(agent, f_root)));
  return done.value();
}

}  // namespace behaviours

}  // namespace kelvo
