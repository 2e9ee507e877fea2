// Support operations of the RegExp built-ins: the flag test of the
// accessors, the source text's escaping and the length conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable_dump.h"
#include "kelvo-safe/rexil/classicalbacktrack.h"

namespace kelvo {

// The key of a name, made at compile time (an inline string, or the
// predefined heap string), so that no lookup of its text runs per call.
consteval PropertyKey regexp_key(std::string_view text) { return PropertyKey::from_bits(table::text_word(text)); }
inline constexpr PropertyKey kLastIndexKey = regexp_key("lastIndex");

// The RegExp record of an object of kind RegExp.
RegExpRecord& regexp_record_of(Heap& heap, Object regexp);
// Whether `value` is the running realm's %RegExp.prototype%.
bool is_regexp_prototype(Agent& agent, Value value);
// The body of the flag accessors: the flag of a RegExp as a Boolean,
// undefined for %RegExp.prototype%, TypeError for anything else.
Completion<Value> regexp_has_flag(Agent& agent, Value regexp, std::uint8_t flag);
// The source text of a pattern, written so that it stands in a literal and
// rebuilds the same pattern: "(?:)" for the empty one; line terminators,
// tab and form feed as escapes; an unescaped "/" as "\/".
std::string escape_regexp_pattern(std::string_view pattern);
// ToLength.
Completion<std::uint64_t> to_length_value(Agent& agent, Value value);
// Whether a RegExp still finds, without user code, the realm's built-in
// "exec" and the built-in getters of "flags" and of every flag, so that a
// native loop observes nothing a script could tell from the generic one.
bool regexp_is_pristine(Agent& agent, Object regexp);
// The gate of the native loops of match and replace: a pristine RegExp
// without the sticky flag whose lastIndex is read without user code (the
// record holds it, or there is no backing object).
bool regexp_takes_fast_path(Agent& agent, Object regexp);
// A RegExp's property `key` (a symbol method) when it is a data property the
// key's lookup cache answers (or the walk that fills the cache finds): the
// value a [[Get]] gives, found without running user code. Empty when only
// the full [[Get]] can tell (an accessor, a proxy or a kind's own answer on
// the chain), and for any other kind.
Value regexp_method_from_cache(Agent& agent, Object search, PropertyKey key);
// Whether that method is a builtin function of the running realm with the
// steps of `behaviour`: calling it runs those steps in this realm.
bool regexp_method_is_builtin(Agent& agent, Object search, PropertyKey key, PlainBehaviour behaviour);
// Whether a match, or every match of a program, carries any group name.
bool regexp_match_has_names(const rexil::RegexMatch& match);
bool regexp_program_has_names(const rexil::RegexProgram& program);

// ToString(Get(rx, "flags")) as text.
Completion<std::string> regexp_flags_of(Agent& agent, Object regexp);
// ToString(Get(result, "0")).
Completion<Value> regexp_match_text(Agent& agent, Object result);
// After an empty match: lastIndex = AdvanceStringIndex(S, ToLength(lastIndex)).
Completion<void> regexp_step_past_empty_match(Agent& agent, Object regexp, Value subject, bool full_unicode);
// Set(rx, "lastIndex", value, true) on any object.
Completion<void> set_last_index(Agent& agent, Object regexp, Value value);
// The matcher of split and matchAll: C = SpeciesConstructor(rx, %RegExp%),
// then `flags` = ToString(rx.flags) ("y" added when `add_sticky` asks and it
// is missing), then new C(rx, flags).
// Whether regexp_species_create would answer a copy of `regexp` sharing its
// compiled program (the species and flag reads meet built-in answers alone,
// and the pattern compiled): no user code runs and nobody else sees the copy.
bool regexp_species_is_copy(Agent& agent, Object regexp);
Completion<Value> regexp_species_create(Agent& agent, Object regexp, std::string& flags, bool add_sticky);
// The object of an object value.
inline Object object_of_value(Value v) { return Object::make(v.tag(), v.handle()); }

}  // namespace kelvo
