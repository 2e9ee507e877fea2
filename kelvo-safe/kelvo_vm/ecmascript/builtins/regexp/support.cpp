/*
 * Decides when RegExp built-ins may work on the record directly instead of through observable
 * property reads. The checks look up the flag getters, "exec", the symbol methods and the species
 * without running user code, and keep positive findings in memos on the heap. A false answer means
 * only that the built-in case was not shown, and the caller then takes the general path of get,
 * species_constructor and construct_value, which may run user code. Around these checks stand
 * helpers for the source text, the flags text and lastIndex.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

// The reference is into the heap's RegExp records, which a push may move: find the record again
// after making another RegExp.
RegExpRecord& regexp_record_of(Heap& heap, Object regexp) {
  return heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle()));
}

// Compares with the running realm's prototype alone, so another realm's RegExp.prototype is not
// recognised and regexp_has_flag throws for it.
bool is_regexp_prototype(Agent& agent, Value value) {
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  return value == intrinsic_object(in, IntrinsicObject::RegExpPrototype).value();
}

Completion<Value> regexp_has_flag(Agent& agent, Value regexp, std::uint8_t flag) {
  if (regexp.tag() == Tag::RegExp) {
    return Value::boolean((regexp_record_of(agent.heap, Object::make(Tag::RegExp, regexp.handle())).flags & flag) != 0);
  }
  if (!regexp.is_object()) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "not an object")};
  // The prototype is an ordinary object without flags; it answers undefined where other objects
  // throw, so reading a flag from it does not fail.
  if (is_regexp_prototype(agent, regexp)) return Value::undefined();
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "not a RegExp object")};
}

std::string escape_regexp_pattern(std::string_view pattern) {
  // An empty source between slashes would read as the start of a line comment.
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
      // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029, line terminators that may
      // not stand raw in a literal. The index moves past the last two bytes here and past the
      // first in the loop's own step.
      out += prefix;
      out += static_cast<unsigned char>(pattern[i + 2]) == 0xA8 ? "u2028" : "u2029";
      i += 2;
    } else if (c == '/' && !escaped) {
      // The text a/b becomes a\/b, while a\/b is left alone. Character classes are not tracked, so
      // [/] becomes [\/], which matches the same.
      out += "\\/";
    } else {
      out += static_cast<char>(c);
      if (c == '\\' && !escaped) {
        // The continue skips the reset below, so the state reaches the next character. Of two
        // backslashes the second finds it set and clears it, so a slash after the pair is escaped.
        escaped = true;
        continue;
      }
    }
    escaped = false;
  }
  return out;
}

namespace {

// Whether a [[Get]] of "flags" and of every flag name on `regexp` meets the
// built-in getter, found without user code (no proxy, no getter called).
bool regexp_getters_are_builtin(Agent& agent, Object regexp) {
  namespace b = behaviours;
  struct BuiltinGetter {
    PropertyKey key;
    PlainBehaviour behaviour;
  };
  // The built-in "flags" getter itself reads the flags by name, so one replaced "global" would
  // show in its answer. All nine names must therefore be unchanged before the record's bits can
  // stand for them.
  static constexpr BuiltinGetter kGetters[] = {
      {regexp_key("flags"), &b::get_RegExp_prototype_flags},
      {regexp_key("hasIndices"), &b::get_RegExp_prototype_hasIndices},
      {regexp_key("global"), &b::get_RegExp_prototype_global},
      {regexp_key("ignoreCase"), &b::get_RegExp_prototype_ignoreCase},
      {regexp_key("multiline"), &b::get_RegExp_prototype_multiline},
      {regexp_key("dotAll"), &b::get_RegExp_prototype_dotAll},
      {regexp_key("unicode"), &b::get_RegExp_prototype_unicode},
      {regexp_key("unicodeSets"), &b::get_RegExp_prototype_unicodeSets},
      {regexp_key("sticky"), &b::get_RegExp_prototype_sticky},
  };
  Heap& heap = agent.heap;
  for (const BuiltinGetter& g : kGetters) {
    TryResult<TryGetResult> r = object_try_get(agent, regexp, g.key);
    // A lookup that would need user code gives no answer, and a data property or a missing name is
    // no getter; all of them fail the check.
    if (r.kind() != TryResult<TryGetResult>::Kind::Answer || r.value().kind != TryGetResult::Kind::Getter) return false;
    Value getter = r.value().value;
    // The behaviour decides, not the function object: another realm's getter qualifies.
    if (getter.tag() != Tag::BuiltinFunction) return false;
    const BuiltinFunctionRecord& f = heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(getter.handle()));
    StoredBehaviour expected = stored_plain(g.behaviour);
    if (f.behaviour_kind != static_cast<std::uint64_t>(expected.kind) || f.behaviour != expected.routine) return false;
  }
  return true;
}

// The RegExp's own layout: its backing object's shape word and key count
// (none and 0 without one), and the first object of its prototype chain.
struct RegExpOwnLayout {
  ShapeWord shape;
  std::uint32_t key_count = 0;
  Object prototype;
};
RegExpOwnLayout regexp_own_layout(Agent& agent, Object regexp) {
  Heap& heap = agent.heap;
  BackingSlot backing = regexp_record_of(heap, regexp).backing;
  if (backing.is_none()) return RegExpOwnLayout{ShapeWord(), 0, object_internal_prototype(agent, regexp)};
  // With a backing object the prototype is part of its shape, so a changed prototype shows up as
  // another shape word.
  const ShapeWord w = heap.get(backing.get()).shape;
  const ObjectShape& s = heap_shape(heap, w);
  return RegExpOwnLayout{w, s.key_count, s.prototype};
}

// Whether the memo describes `regexp`: the same own layout, then the same
// chain (each object's shape word holds its prototype).
bool regexp_getter_chain_memo_holds(Agent& agent, Object regexp) {
  Heap& heap = agent.heap;
  const Heap::RegExpGetterChainMemo& m = heap.regexp_getter_chain_memo;
  if (!chain_memo_holds(heap, m.chain)) return false;
  // Without a backing object a RegExp has its kind's default prototype, the
  // same for every such RegExp: a memo made for one holds for all of them.
  if (regexp_record_of(heap, regexp).backing.is_none()) return m.own.is_none() && m.own_key_count == 0;
  const RegExpOwnLayout own = regexp_own_layout(agent, regexp);
  // Shape word and key count must both agree. The first chain object is compared too, as the
  // RegExp's own shape is not part of the chain; the fill stores only chains with at least one
  // object, so index 0 is set.
  return own.shape == m.own && own.key_count == m.own_key_count && own.prototype.tag() == Tag::Object &&
         own.prototype.handle() == m.chain.objects[0];
}

// Remembers the chain of a RegExp whose getters were just found built in,
// when it is up to four plain objects.
void regexp_getter_chain_memo_fill(Agent& agent, Object regexp) {
  Heap& heap = agent.heap;
  const RegExpOwnLayout own = regexp_own_layout(agent, regexp);
  Heap::RegExpGetterChainMemo m;
  m.own = own.shape;
  m.own_key_count = own.key_count;
  m.chain = chain_memo_begin(heap);
  // The memo is built in a local and stored only when the walk reaches the end of the chain. A
  // proxy or other special object, or a chain too long, returns early and leaves the heap's
  // earlier memo in place.
  for (Object o = own.prototype; !o.is_none(); o = object_internal_prototype(agent, o)) {
    if (o.tag() != Tag::Object || !chain_memo_append(heap, m.chain, o.handle())) return;
  }
  // A RegExp whose prototype is null has no chain to remember.
  if (m.chain.length != 0) heap.regexp_getter_chain_memo = m;
}

}  // namespace

bool regexp_is_pristine(Agent& agent, Object regexp) {
  // The builtins memo answers the getters and "exec" of a RegExp without a
  // backing object at once.
  if (const Heap::RegExpBuiltinsMemo* m = regexp_builtins_memo(agent, regexp); m && m->getters) {
    // A known answer, true or false, ends here. An unknown one falls through to the full check,
    // even though the getters are already known.
    if (std::optional<bool> known = regexp_builtins_memo_method(agent, *m, RegExpMethod::Exec)) return *known;
  }
  if (!regexp_exec_is_builtin(agent, regexp)) return false;
  // RegExps with the same layout and chain share this memo, so the nine getter lookups are not
  // repeated for each new RegExp.
  if (!regexp_getter_chain_memo_holds(agent, regexp)) {
    if (!regexp_getters_are_builtin(agent, regexp)) return false;
    regexp_getter_chain_memo_fill(agent, regexp);
  }
  // Reached only after both "exec" and the getters were found built in, so the mark is never set
  // on a partial check.
  if (Heap::RegExpBuiltinsMemo* m = regexp_builtins_memo_for_fill(agent, regexp)) m->getters = true;
  return true;
}

Value regexp_method_from_cache(Agent& agent, Object search, PropertyKey key) {
  if (search.tag() != Tag::RegExp) return Value();
  NoGcGuard no_gc(agent.heap);
  CacheHandle cache = property_lookup_cache_existing(agent.heap, key);
  if (!cache.is_none()) {
    Value cached = object_cached_get(agent, search, cache);
    // An empty answer from an existing cache is a miss, not an absent property: the lookup below
    // then runs with that same cache.
    if (!cached.is_empty()) return cached;
  } else {
    cache = property_lookup_cache_for_key(agent, key);
  }
  ChainLookup found = property_lookup_with_cache(agent, search, key, cache);
  // An accessor gives the empty value, as its result would need a call. Empty thus covers a
  // missing property, an accessor and a search value that is no RegExp; callers must read it as
  // "not known".
  if (found.descriptor && found.descriptor->is_data_descriptor()) return found.descriptor->value;
  return Value();
}

namespace {

// The memo of the symbol methods String.prototype hands a RegExp to.
std::optional<RegExpMethod> method_memo_of(PropertyKey key) {
  // A well-known symbol's enum value serves directly as its heap handle, so the key is made
  // without a lookup.
  auto symbol = [](WellKnownSymbol s) {
    return PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(s)));
  };
  if (key == symbol(WellKnownSymbol::Replace)) return RegExpMethod::Replace;
  if (key == symbol(WellKnownSymbol::Split)) return RegExpMethod::Split;
  return std::nullopt;
}

}  // namespace

bool regexp_method_is_builtin(Agent& agent, Object search, PropertyKey key, PlainBehaviour behaviour) {
  if (search.tag() != Tag::RegExp) return false;
  // The memo answers only for the built-in it remembered; anything else
  // there is looked up.
  const std::optional<RegExpMethod> memo = method_memo_of(key);
  if (memo) {
    if (const Heap::RegExpBuiltinsMemo* m = regexp_builtins_memo(agent, search)) {
      // The optional is compared with true, so both unknown and false go on to the lookup. A true
      // memo answers without looking at `behaviour`: for Replace and Split the caller must pass
      // the very built-in the memo is filled for.
      if (regexp_builtins_memo_method(agent, *m, *memo) == true) return true;
    }
    if (regexp_method_memo_answer(agent, search, *memo) == true) return true;
  }
  const Value method = regexp_method_from_cache(agent, search, key);
  if (method.tag() != Tag::BuiltinFunction) return false;
  const BuiltinFunctionRecord& f = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(method.handle()));
  const StoredBehaviour expected = stored_plain(behaviour);
  // Unlike the flag getters, the method must also belong to the running realm, since a built-in
  // function runs in its own realm and makes its objects there.
  const bool builtin = f.behaviour_kind == static_cast<std::uint64_t>(expected.kind) && f.behaviour == expected.routine &&
                       f.realm == agent_current_realm(agent);
  // Only a positive finding is remembered, and only for keys that have a memo; other keys are
  // looked up on each call.
  if (builtin && memo) regexp_method_memo_fill(agent, search, *memo, key, method);
  return builtin;
}

bool regexp_takes_fast_path(Agent& agent, Object regexp) {
  if (!regexp_is_pristine(agent, regexp)) return false;
  const RegExpRecord& r = regexp_record_of(agent.heap, regexp);
  if (r.flags & rexil::kFlagSticky) return false;
  // The marker without a backing object means undefined, which is fine. With one, the value may be
  // an object whose conversion runs user code: after lastIndex = "3" the marker and a backing
  // object are both there and the answer is false.
  return r.last_index != kRegExpLastIndexElsewhere || !object_get_backing_object(agent, regexp);
}

namespace {

bool any_name(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Unnamed groups hold an empty string in the list, so its size alone does not tell whether a
    // name exists.
    if (!name.empty()) return true;
  }
  return false;
}

}  // namespace

bool regexp_match_has_names(const rexil::RegexMatch& match) { return any_name(match.group_names); }

bool regexp_program_has_names(const rexil::RegexProgram& program) { return any_name(program.group_names); }

Completion<std::uint64_t> to_length_value(Agent& agent, Value value) {
  if (value.tag() == Tag::Integer) {
    std::int64_t i = value.int_payload();
    return i <= 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(i);
  }
  // Converting an object can run user code and can throw, so callers must root the heap values
  // they still need afterwards.
  QW_TRY(n, to_integer_or_infinity(agent, value));
  if (n <= 0) return std::uint64_t{0};
  constexpr std::int64_t kMaxSafe = (std::int64_t{1} << 53) - 1;
  // The general path is capped at 2^53 - 1: a value of 1e20 gives 9007199254740991, and -5 has
  // already given 0.
  return static_cast<std::uint64_t>(n > kMaxSafe ? kMaxSafe : n);
}

Completion<std::string> regexp_flags_of(Agent& agent, Object regexp) {
  // The built-in getter with built-in flag getters: the record's flags.
  if (regexp_is_pristine(agent, regexp)) return regexp_flags_text(regexp_record_of(agent.heap, regexp).flags);
  // From here user code may answer, so the text can be anything, such as "gx"; it is not checked.
  // The bytes are copied out because they belong to a heap string.
  QW_TRY(flags, get(agent, regexp, regexp_key("flags")));
  QW_TRY(text, to_string(agent, flags));
  return std::string(string_bytes(agent.heap, text));
}

Completion<Value> regexp_match_text(Agent& agent, Object result) {
  QW_TRY(matched, get(agent, result, PropertyKey::integer(0)));
  // A user-defined "exec" may answer any object, so element 0 need not be a string; the conversion
  // may run user code.
  if (matched.is_string()) return matched;
  return to_string(agent, matched);
}

namespace {

bool regexp_constructor_species_is_builtin(Agent& agent, Object constructor);

// Whether SpeciesConstructor(regexp, %RegExp%) and the RegExp constructor's
// reads of a RegExp pattern meet built-in answers alone, found without user
// code: no own properties; "constructor" is the running realm's %RegExp%,
// whose [Symbol.species] is the built-in getter (it answers %RegExp%
// itself); [Symbol.match] is no accessor.
bool regexp_species_is_builtin(Agent& agent, Object regexp) {
  // An own property or a changed prototype needs a backing object, so this one test also rules out
  // instances of subclasses.
  if (regexp.tag() != Tag::RegExp || object_get_backing_object(agent, regexp)) return false;
  using Kind = TryGetResult::Kind;
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  const Object constructor = intrinsic_function(in, IntrinsicFunction::RegExp);
  // The lookup caches answer the two reads on the RegExp when they hold a
  // data property; the full walk answers otherwise.
  const PropertyKey constructor_key = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrConstructor));
  const PropertyKey match_key =
      PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Match)));
  // A cached value decides at once either way. An empty one may only mean a miss, so the full walk
  // is asked before giving up.
  if (const Value cached = regexp_method_from_cache(agent, regexp, constructor_key); !cached.is_empty()) {
    if (!(cached == constructor.value())) return false;
  } else {
    TryResult<TryGetResult> c = object_try_get(agent, regexp, constructor_key);
    if (c.kind() != TryResult<TryGetResult>::Kind::Answer || c.value().kind != Kind::Value ||
        !(c.value().value == constructor.value())) {
      return false;
    }
  }
  Heap& heap = agent.heap;
  Heap::RegExpSpeciesMemo& memo = heap.regexp_species_memo;
  // The memo holds while no collection has run, as handles may then name other objects, and while
  // neither change counter has moved. The constructor's handle keeps realms apart.
  const bool species_known = memo.epoch == heap.collection_epoch &&
                             memo.property_change_counter == heap.property_change_counter &&
                             memo.layout_change_counter == heap.layout_change_counter &&
                             memo.constructor == constructor.handle();
  if (!species_known) {
    if (!regexp_constructor_species_is_builtin(agent, constructor)) return false;
    memo = Heap::RegExpSpeciesMemo{heap.collection_epoch, heap.property_change_counter, heap.layout_change_counter,
                                   constructor.handle()};
  }
  // Any data value will do: the constructor takes the source from a RegExp's record whatever
  // [Symbol.match] holds. Only a getter, which would run user code, rules the shortcut out.
  if (!regexp_method_from_cache(agent, regexp, match_key).is_empty()) return true;
  TryResult<TryGetResult> match = object_try_get(agent, regexp, match_key);
  return match.kind() == TryResult<TryGetResult>::Kind::Answer &&
         (match.value().kind == Kind::Value || match.value().kind == Kind::Unset);
}

// Whether %RegExp%[Symbol.species] is the built-in getter (it answers the
// constructor itself).
bool regexp_constructor_species_is_builtin(Agent& agent, Object constructor) {
  using Kind = TryGetResult::Kind;
  TryResult<TryGetResult> species = object_try_get(
      agent, constructor,
      PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Species))));
  if (species.kind() != TryResult<TryGetResult>::Kind::Answer || species.value().kind != Kind::Getter ||
      species.value().value.tag() != Tag::BuiltinFunction) {
    return false;
  }
  // The routine is compared, not the function object, so any built-in getter that returns its
  // receiver passes; read on the constructor, it gives the constructor.
  const BuiltinFunctionRecord& g =
      agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(species.value().value.handle()));
  const StoredBehaviour returns_this = stored_plain(&behaviours::return_this_value);
  return g.behaviour_kind == static_cast<std::uint64_t>(returns_this.kind) && g.behaviour == returns_this.routine;
}

}  // namespace

bool regexp_species_is_copy(Agent& agent, Object regexp) {
  if (agent.fast_paths_disabled || !regexp_species_is_builtin(agent, regexp) || !regexp_is_pristine(agent, regexp)) {
    return false;
  }
  // Compiling comes last, after the cheaper tests. A pattern with an error, or a compile the
  // limits stopped, leaves no program to share, and the answer is false.
  return std::holds_alternative<std::shared_ptr<const rexil::RegexProgram>>(
      compile_regexp(agent, regexp_record_of(agent.heap, regexp)));
}

// `flags` is an output on both paths: the caller reads from it the flags the new RegExp was asked
// for. With add_sticky, "g" becomes "gy".
Completion<Value> regexp_species_create(Agent& agent, Object regexp, std::string& flags, bool add_sticky) {
  if (regexp_species_is_copy(agent, regexp)) {
    // new %RegExp%(regexp, flags) parses the same source with the same
    // compiled flags (y is read by a match alone): a copy sharing the
    // compiled program.
    const RegExpRecord& r = regexp_record_of(agent.heap, regexp);
    // The bits are read before the copy is made, as its push may move the record that `r` refers
    // to.
    const std::uint8_t bits = add_sticky ? static_cast<std::uint8_t>(r.flags | rexil::kFlagSticky) : r.flags;
    flags = regexp_flags_text(bits);
    return regexp_copy_with_flags(agent, regexp, bits).value();
  }
  // The calls below may run user code and collect, so the RegExp and the constructor are rooted
  // and read back from their roots before each later use.
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, regexp);
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  QW_TRY(c, species_constructor(agent, regexp, intrinsic_function(in, IntrinsicFunction::RegExp).value()));
  RootWord c_root = scoped_root_value_word(agent, c);
  QW_TRY(text, regexp_flags_of(agent, scoped_object_get(agent, rx_root)));
  flags = std::move(text);
  // A second y would make the RegExp constructor throw a SyntaxError, so it is added only when
  // missing.
  if (add_sticky && flags.find('y') == std::string::npos) flags += 'y';
  Value args[2] = {scoped_object_get(agent, rx_root).value(), string_from_text(agent.heap, flags)};
  return construct_value(agent, FunctionValue::unchecked(scoped_value_get(agent, c_root)), args);
}

// A refused write, as to a read-only lastIndex, is thrown here, where regexp_set_last_index
// answers false.
Completion<void> set_last_index(Agent& agent, Object regexp, Value value) {
  return set_or_throw(agent, regexp, kLastIndexKey, value);
}

// Moves lastIndex on after an empty match, which would otherwise be found at the same place
// forever. From 3 it goes to 4, or to 5 when full_unicode is set and a surrogate pair starts at 3.
// Reading, converting and writing lastIndex may each run user code, so the RegExp, the subject and
// the new number are kept in roots.
Completion<void> regexp_step_past_empty_match(Agent& agent, Object regexp, Value subject, bool full_unicode) {
  RootScope scope(agent);
  ScopedIndex r_root = scoped_root_object(agent, regexp);
  RootWord s_root = scoped_root_value_word(agent, subject);
  QW_TRY(v, get(agent, regexp, kLastIndexKey));
  QW_TRY(this_index, to_length_value(agent, v));
  std::uint64_t next = advance_string_index(agent.heap, scoped_value_get(agent, s_root), this_index, full_unicode);
  Value next_value = number_from_u64(agent.heap, next);
  RootWord n_root = scoped_root_value_word(agent, next_value);
  return set_last_index(agent, scoped_object_get(agent, r_root), scoped_value_get(agent, n_root));
}

}  // namespace kelvo
