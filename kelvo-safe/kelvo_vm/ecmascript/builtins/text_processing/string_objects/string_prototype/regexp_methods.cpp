// String.prototype.match, matchAll and search: the argument's own method
// when it is an object that has one, else a new RegExp over it.
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/regexp_objects/regexp_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// A well-known symbol's handle is its number in the enum, so the key is formed at compile time
// without a heap lookup. The heap's symbols must keep the same order as the enum.
constexpr PropertyKey symbol_key(WellKnownSymbol s) {
  return PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(s)));
}

// The shared body: `flags` is the new RegExp's flags (undefined or "g").
Completion<Value> dispatch(Agent& agent, Value this_value, ArgumentsList arguments, WellKnownSymbol symbol,
                           bool require_global) {
  Value regexp = argument_at(arguments, 0);
  // A null or undefined `this` throws before the argument is looked at.
  if (auto e = require_object_coercible(agent, this_value)) return Thrown{*e};
  RootScope scope(agent);
  RootWord o_root = scoped_root_value_word(agent, this_value);
  RootWord r_root = scoped_root_value_word(agent, regexp);
  // A primitive pattern, such as a string, goes straight to a new RegExp, with no method lookup on
  // it.
  if (regexp.is_object()) {
    if (require_global) {
      // This test may run script, so the argument is read from its root again afterwards.
      QW_TRY(is_re, is_regexp(agent, regexp));
      if (is_re) {
        QW_TRY(flags, get(agent, object_of_value(scoped_value_get(agent, r_root)), property_key_from_text(agent.heap, "flags")));
        if (auto e = require_object_coercible(agent, flags)) return Thrown{*e};
        QW_TRY(text, to_string(agent, flags));
        // Flags "gi" pass and "i" throws. The flags come from the property, so a script-defined
        // `flags` counts as well.
        if (string_bytes(agent.heap, text).find('g') == std::string_view::npos) {
          return Thrown{
              error_from_static_message(agent, ErrorKind::TypeError, "matchAll must be called with a global RegExp")};
        }
      }
    }
    // Looked up only after the flags check, so a RegExp without "g" fails before its method is
    // read.
    QW_TRY(method_value, get_v(agent, scoped_value_get(agent, r_root), symbol_key(symbol)));
    QW_TRY(method, method_from_value(agent, method_value));
    if (method) {
      Value args[1] = {scoped_value_get(agent, o_root)};
      // The method receives the original `this` value, not yet converted to a string; any
      // conversion is left to the method.
      return call_function_checked(agent, *method, scoped_value_get(agent, r_root), args);
    }
  }
  // Reached for a primitive pattern, or for an object whose method lookup gave none.
  QW_TRY(s, to_string(agent, scoped_value_get(agent, o_root)));
  RootWord s_root = scoped_root_value_word(agent, s);
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  // Uses the running realm's own RegExp intrinsic, so a script that replaces the global RegExp
  // does not change which constructor is used.
  QW_TRY(rx, regexp_create_from_constructor(agent, intrinsic_function(in, IntrinsicFunction::RegExp)));
  Value flags = require_global ? string_from_static(agent.heap, "g") : Value::undefined();
  QW_TRY(init, regexp_initialize(agent, rx, scoped_value_get(agent, r_root), flags));
  Value args[1] = {scoped_value_get(agent, s_root)};
  // The symbol's method is looked up on the new RegExp and not called directly, so a method that
  // script has put in its place takes effect.
  return invoke_method(agent, init.value(), symbol_key(symbol), args);
}

}  // namespace

namespace behaviours {

Completion<Value> String_prototype_match(Agent& agent, Value this_value, ArgumentsList arguments) {
  return dispatch(agent, this_value, arguments, WellKnownSymbol::Match, false);
}

Completion<Value> String_prototype_matchAll(Agent& agent, Value this_value, ArgumentsList arguments) {
  // True both demands "g" on a RegExp argument and gives a newly made RegExp that flag.
  return dispatch(agent, this_value, arguments, WellKnownSymbol::MatchAll, true);
}

Completion<Value> String_prototype_search(Agent& agent, Value this_value, ArgumentsList arguments) {
  // The new RegExp gets undefined flags, so it is not global.
  return dispatch(agent, this_value, arguments, WellKnownSymbol::Search, false);
}

}  // namespace behaviours

}  // namespace kelvo
