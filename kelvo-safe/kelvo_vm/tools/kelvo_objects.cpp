// kelvo_objects: the object-model driver.
//
//   kelvo_objects [--seed=HEX] [--gc-stress=N] [SCRIPT]
//
// Runs a script (standard input without SCRIPT) against one agent with fixed
// hash keys (or the seed's) and one test realm A, entered. One command per
// line; '#' comments and blank lines are skipped; each command prints
// exactly one line. Exit 0 at the end; 2 with "error: line N: TEXT" on
// standard error for a malformed line; 3 with "fatal: MESSAGE" on standard
// output when a fatal stop unwinds (the rest is not run).
//
// `let` bindings are held in Global roots: `drop NAME` gives one back,
// `collect` runs a collection, `marks` lists what a collection would keep,
// `limit N` and `host-usage N|none` set the heap limit and the test host's
// measure, and `limits` prints the collector's figures after the last
// collection.
//
// `find OBJ KEY cached` runs a generic lookup that fills the key's cache
// (the pending fill, the chain walk and the absent entry at its end) and
// prints the descriptor it finds on OBJ itself.
//
// The internal methods: `get OBJ KEY [RECEIVER]`, `set OBJ KEY VALUE
// [RECEIVER]`, `getown`, `define OBJ KEY DESC`, `has`, `delete`,
// `get-prototype-of`, `set-prototype-of OBJ PROTO` and `is-extensible` run
// the full forms and print the answer itself (a descriptor or `none`);
// `tryget OBJ KEY [cached]`, `tryset ... [cached]`, `trygetown`,
// `trydefine`, `tryhas OBJ KEY [cached]` and `trydelete` print the try
// outcomes (`unset`, `value V`, `getter F`, `proxy P`, `cannot`, `done`,
// `unwritable`, `accessor`, `call-setter F`, `proxy-reached P`, `absent`,
// `found HOLDER SLOT`). A thrown error prints `throw KIND: TEXT`, any other
// thrown value `throw VALUE`. `to-descriptor V`, `from-descriptor DESC`,
// `to-primitive V [string|number]`, `to-string`, `to-number`, `to-bigint`, `to-object`,
// `get-v V KEY`, `same-value A B`, `strict-eq A B` and `to-boolean V` run
// the conversions. `let F = native const V | throw KIND "text" | log
// "label" [V] | arg N` makes a test function (a log records
// `label(this, args...)` for `calls` and answers V, else undefined);
// `let A = array [V, , V]` an array with holes; `let D = descriptor DESC`
// a descriptor object; `chain N` the objects c1 ... cN, each the prototype
// of the next; `revoke P` revokes a proxy. `@@toPrimitive` and the like
// name well-known symbols. Scripts run on an 8 MiB thread.
//
// Keys and operators: `keys OBJ` and `trykeys OBJ` print [[OwnPropertyKeys]]
// (full and try form) and `enumkeys OBJ` the enumerable own string keys, as
// `[0, "b", @s]`; `less X Y`, `less-eq`, `greater` and `greater-eq` run the
// relational operators, `is-less X Y` IsLessThan itself (`undefined` when
// unordered); `fast OPCODE X Y` runs the operator fast paths by instruction
// name and prints the result or `declined`. BigInt literals (`12n`) may have
// any size. `instanceof V T` runs the operator, `has-instance F V` the
// builtin Function.prototype[@@hasInstance] (`let H = HasInstance` makes
// one in the current realm, `let B = Bound F` a bound function). `spread T
// S` copies S's enumerable own properties into T, `rest NAME = S KEY...`
// binds NAME to a new object of those not named, and `own-entries OBJ`
// prints the [key, value] entries.
//
// `--gc-stress=N` turns the collector's stress mode on: a collection at
// every N-th command and stress point (with N = 1 the heap is verified after
// each); `verify` runs the heap verifier and prints "verify 0" or
// "verify N: FIRST-PROBLEM".
//
// Weak collections at the data level: `wm-set W KEY VALUE`, `wm-get W KEY`
// and `wm-size W` on a WeakMap; `weakref R TARGET` (kept alive), `deref R`
// (`present` or `empty`) and `clear-kept`; `registry G` a finalization
// registry, `register G TARGET HELD [TOKEN]` a cell, `cleared G` its held
// values whose targets died, and `jobs` the cleanup jobs handed to the host.
//
// Typed arrays: `let T = typed KIND LENGTH [resizable]` a typed array over a
// fresh zeroed buffer (length-tracking over a resizable buffer), `bytes T`
// its buffer's bytes in hex (`detached` once detached), `detach T`, `tset T
// KEY VALUE` its [[Set]] with T as receiver and `tdefine T KEY DESC` its
// [[DefineOwnProperty]] (full forms); `let F = native detach T V` a function
// that detaches T's buffer and answers V. `let I = iterator [V, ...]` an object
// whose "next" steps through the values, `iter-list I` IteratorToList of
// it. `trim LENGTH CAPACITY` trims a value stack of that shape and prints
// its capacity; `species O` SpeciesConstructor with %Object.prototype%'s
// constructor as the default.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/instanceof.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/testing_and_comparison.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/spread.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/delete.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"
#include "widget-sandbox/json/json.h"

namespace kelvo {
namespace {

// Thrown for a line that cannot be read or whose operands do not fit. It has no standard base
// class, so run_script catches it by its own type and adds the line number.
struct Malformed {
  std::string text;
};

// Reads one command line from left to right. It holds a view, so the line must outlive it, and a
// copy of the cursor is a saved position to which a caller can return.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // Trailing blanks count as the end, so optional operands can be tested with this before they are
  // read.
  bool at_end() {
    skip_ws();
    return i_ >= s_.size();
  }
  // Looks without consuming. At the end it gives a null character, which matches no delimiter, so
  // callers can compare without a separate end check.
  char peek() {
    skip_ws();
    return i_ < s_.size() ? s_[i_] : '\0';
  }
  // Blanks before the character are passed over by peek, so `{ value : 1 }` and `{value:1}` read
  // alike.
  void expect(char c) {
    if (peek() != c) throw Malformed{std::string("expected '") + c + "'"};
    ++i_;
  }
  // A bare word up to white space, ",", ":", "}" or "]".
  std::string word() {
    skip_ws();
    std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '\t' && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']' && s_[i_] != ':') ++i_;
    // Also reached when a delimiter stands where a word should be, such as the `}` after a
    // trailing comma in a descriptor.
    if (start == i_) throw Malformed{"missing operand"};
    return std::string(s_.substr(start, i_ - start));
  }
  // A JSON string (lone surrogates kept), as WTF-8.
  std::string quoted() {
    skip_ws();
    // The reader gets the whole line and starts at the cursor's position, so the end it reports
    // can be copied straight back into i_.
    sandbox::JsonReader r{s_.data(), s_.size(), i_, sandbox::kJsonDepthLimit, true};
    std::optional<std::string> text = sandbox::json_parse_string(r);
    if (!text) throw Malformed{"bad string"};
    i_ = r.position;
    return *text;
  }
  bool next_is_quote() { return peek() == '"'; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// Indexed by the numeric value of an elements class in print_shape, so the order has to follow
// that of the classes.
const char* const kClassNames[] = {"Empty", "EmptyIntrinsic", "E1", "E2", "E3", "E4", "E6",
                                   "E8", "E10", "E12", "E16", "E24", "E32"};

// Pads to eight digits, so 0x2a prints as 0x0000002a. With the prefix and the terminator that
// takes 11 of the 16 bytes.
std::string hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// Holds all state that lasts between commands: the agent, the realms, the named roots, the test
// functions and their call log. A line enters through run, and dispatch tries its own commands
// before the two helper groups. Operand readers turn text into heap values, and the printers turn
// results back into text, using bound names where they can.
class Driver {
 public:
  Driver(std::unique_ptr<Agent> agent, testkit::TestHostHooks& hooks)
      : agent_(std::move(agent)), heap_(agent_->heap), hooks_(hooks) {
    // Test functions are plain function pointers without a context argument, so they find the
    // driver through this static pointer.
    current_driver = this;
    make_realm("A");
    testkit::enter_realm(*agent_, realms_.at("A").realm);
    current_realm_ = "A";
    // Starts the count after realm A is set up, so the first `charges` shows what the commands
    // themselves added.
    last_charges_ = heap_.allocation_counter;
  }

  std::string run(std::string_view line) {
    // Comes before any operand is read, so a collection here finds no value of this command held
    // in a local variable.
    QW_GC_STRESS_POINT(*agent_);
    Cursor c(line);
    std::string cmd = c.word();
    std::string out = dispatch(cmd, c);
    // Tested after the command has run, so a line with extra text has already taken effect when it
    // is refused.
    if (!c.at_end()) throw Malformed{"trailing text"};
    // Every lookup completes or drops the cache fill it started.
    if (!heap_.pending_fill.receiver.is_empty()) engine_fatal("a pending lookup-cache fill was left behind");
    return out;
  }

 private:
  // Takes the commands on stored state itself and passes the rest on. Each branch has to consume
  // its operands in full, because run refuses whatever is left on the line.
  std::string dispatch(const std::string& cmd, Cursor& c) {
    if (cmd == "realm") {
      make_realm(c.word());
      return "ok";
    }
    if (cmd == "enter") {
      std::string name = c.word();
      auto it = realms_.find(name);
      // The name is checked before the current realm is left, so an unknown name changes no
      // context.
      if (it == realms_.end()) throw Malformed{"unknown realm " + name};
      // After an `exit` there may be no context to leave, hence the test.
      if (!agent_->execution_contexts.empty()) testkit::exit_realm(*agent_);
      testkit::enter_realm(*agent_, it->second.realm);
      current_realm_ = name;
      return "ok";
    }
    // Leaves current_realm_ as it was: intrinsics are still looked up in that realm, and its
    // prototypes still print without a suffix.
    if (cmd == "exit") {
      testkit::exit_realm(*agent_);
      return "ok";
    }
    if (cmd == "symbol") {
      std::string name = c.word();
      // Stays the default value when no quoted text follows, which makes a symbol without a
      // description.
      Value description;
      if (c.next_is_quote()) description = make_string(c.quoted());
      bind(name, heap_.create_symbol(description));
      return "ok";
    }
    if (cmd == "let") return let(c);
    if (cmd == "put") {
      // Operands are read in separate statements throughout. C++ leaves the order of function
      // arguments open, and each read moves the cursor.
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      Value v = value_operand(c);
      BaseIndex<ObjectRecord> b = object_get_or_create_backing_object(*agent_, o);
      // An existing key is overwritten with all attributes true, and a new key is added with the
      // default element descriptor. Both go to storage directly, past the checks that `define` and
      // `set` make. A true status means failure.
      AllocStatus e = shape_find_key(heap_, b, k).found
                          ? property_storage_set(*agent_, b, o, k, PropertyDescriptor::data(v, true, true, true))
                          : property_storage_define(*agent_, b, o, k, v, ElementDescriptor{});
      return e ? "allocation failed" : "ok";
    }
    if (cmd == "store") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      PropertyDescriptor d = descriptor_operand(c);
      // Extensibility is asked of the object before it is given a backing record, and then passed
      // in as a plain flag.
      bool extensible = object_internal_extensible(*agent_, o);
      BaseIndex<ObjectRecord> b = object_get_or_create_backing_object(*agent_, o);
      auto current = ordinary_find_own_property(*agent_, o, b, k);
      auto r = validate_and_apply_property_descriptor(*agent_, StorageTarget{b, o}, k, extensible, d, current);
      if (!r.ok()) return "allocation failed";
      // False means the change was refused by validation. A failed allocation is reported
      // separately above.
      return r.value() ? "true" : "false";
    }
    if (cmd == "find") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      bool cached = false;
      if (!c.at_end()) {
        if (c.word() != "cached") throw Malformed{"expected 'cached'"};
        cached = true;
      }
      if (cached) {
        ChainLookup r = property_lookup_with_cache(*agent_, o, k, property_lookup_cache_for_key(*agent_, k));
        // The lookup climbs the prototype chain, so a property held by a prototype still prints
        // `none` here even though the lookup found it.
        return r.holder == o && r.descriptor ? print_descriptor(*r.descriptor) : "none";
      }
      // Without `cached` nothing is created: an object with no backing record has no stored
      // properties to find.
      auto b = object_get_backing_object(*agent_, o);
      if (!b) return "none";
      auto d = ordinary_find_own_property(*agent_, o, *b, k);
      return d ? print_descriptor(*d) : "none";
    }
    if (cmd == "remove") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      auto b = object_get_backing_object(*agent_, o);
      // The condition groups as (no backing, or deletion succeeded), so deleting from an object
      // without a backing record is true.
      return !b || ordinary_delete_property(*agent_, o, *b, k) ? "true" : "false";
    }
    if (cmd == "proto") return print_object(object_internal_prototype(*agent_, object_operand(c)));
    if (cmd == "setproto") {
      Object o = object_operand(c);
      Object p = prototype_operand(c);
      // The slot entry trusts its caller to refuse cycles, as
      // [[SetPrototypeOf]] does; so does the driver.
      for (Object at = p; !at.is_none() && at.tag() != Tag::Proxy; at = object_internal_prototype(*agent_, at)) {
        if (at == o) throw Malformed{"prototype cycle"};
      }
      object_internal_set_prototype(*agent_, o, p);
      return "ok";
    }
    if (cmd == "extensible") return object_internal_extensible(*agent_, object_operand(c)) ? "true" : "false";
    if (cmd == "kind-extensible") return kind_is_extensible(*agent_, object_operand(c)) ? "true" : "false";
    // Changes the shape word in place, with no object operation involved. The object is given a
    // backing record first if it has none, since the word is stored there.
    if (cmd == "flag") {
      BaseIndex<ObjectRecord> b = object_get_or_create_backing_object(*agent_, object_operand(c));
      heap_.get(b).shape = heap_.get(b).shape.with_flag(true);
      return "ok";
    }
    // A lookup that creates nothing, so a script can tell whether earlier commands gave the object
    // a backing record.
    if (cmd == "backing") return object_get_backing_object(*agent_, object_operand(c)) ? "present" : "none";
    if (cmd == "shape") return print_shape(object_get_shape(*agent_, object_operand(c)));
    if (cmd == "same-shape") {
      Object a = object_operand(c);
      Object b = object_operand(c);
      // Compares the shape words themselves, so two shapes with equal keys but different words are
      // not the same.
      return object_get_shape(*agent_, a) == object_get_shape(*agent_, b) ? "true" : "false";
    }
    if (cmd == "cache") return "#" + std::to_string(property_lookup_cache_for_key(*agent_, key_operand(c)).raw());
    if (cmd == "entries") return print_entries(property_lookup_cache_find(heap_, key_operand(c)));
    if (cmd == "cget") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      CacheHandle cache = property_lookup_cache_for_key(*agent_, k);
      // Object and Arguments handles index the ordinary object records directly. Other kinds have
      // to go through the form that also takes the key.
      Value v = o.tag() == Tag::Object || o.tag() == Tag::Arguments
                    ? ordinary_cached_get(*agent_, BaseIndex<ObjectRecord>::from_raw(o.handle()), cache)
                    : kind_cached_get(*agent_, o, k, cache);
      // An empty value is the sign of a miss. A cached property whose value is undefined prints
      // `undefined` instead.
      return v.is_empty() ? "miss" : print_value(v);
    }
    if (cmd == "fn-own") {
      Object o = object_operand(c);
      auto d = function_get_own_property(*agent_, o, key_operand(c));
      return d ? print_descriptor(*d) : "none";
    }
    if (cmd == "charges") {
      // The difference since the last mark, which then moves up: with a mark of 420 and a counter
      // of 500 this prints +80, and +0 if asked again at once.
      std::uint64_t d = heap_.allocation_counter - last_charges_;
      last_charges_ = heap_.allocation_counter;
      return "+" + std::to_string(d);
    }
    if (cmd == "census") return census();
    if (cmd == "drop") return drop(c);
    if (cmd == "collect") {
      gc_collect(*agent_);
      // Moves the mark past the collection, so the next `charges` leaves out everything before
      // this point.
      last_charges_ = heap_.allocation_counter;
      return "ok";
    }
    if (cmd == "marks") return "marks " + gc_mark_report(*agent_);
    if (cmd == "verify") {
      std::vector<std::string> problems = heap_verify(*agent_);
      // Only the first problem is printed, to keep to one line, but the count covers them all.
      return "verify " + std::to_string(problems.size()) + (problems.empty() ? "" : ": " + problems[0]);
    }
    if (cmd == "limit") {
      // Text that is not a number makes stoull throw a standard logic error, which run_script
      // reports as a malformed line.
      agent_->heap_limit = std::stoull(c.word());
      return "ok";
    }
    if (cmd == "host-usage") {
      std::string w = c.word();
      // `none` clears the measure, which is different from a usage of 0.
      hooks_.usage = w == "none" ? std::nullopt : std::optional<std::uint64_t>(std::stoull(w));
      return "ok";
    }
    if (cmd == "limits") return limits();
    if (cmd == "wm-set") {
      WeakMapRecord& m = weak_map_operand(c);
      WeakKey k = weak_key_operand(c);
      Value v = value_operand(c);
      // Writes to the entry table directly with the map's own hasher. Reads have to use that same
      // hasher to find the key again.
      weak_entries_set(m.entries, m.hasher, k, v);
      return "ok";
    }
    if (cmd == "wm-get") {
      WeakMapRecord& m = weak_map_operand(c);
      std::optional<Value> v = weak_entries_get(m.entries, m.hasher, weak_key_operand(c));
      return v ? print_value(*v) : "none";
    }
    if (cmd == "wm-size") return std::to_string(weak_map_operand(c).entries.count());
    if (cmd == "weakref") {
      std::string name = c.word();
      WeakKey target = weak_key_operand(c);
      // The last field marks the target as kept alive, matching the agent's flag set on the next
      // line. Both belong to the state that `clear-kept` ends.
      bind(name, push_kind(Tag::WeakRef, WeakRefRecord{target, BackingSlot(), true}).value());
      agent_->kept_objects = true;
      return "ok";
    }
    if (cmd == "deref") {
      Value r = value_operand(c);
      if (r.tag() != Tag::WeakRef) throw Malformed{"not a WeakRef"};
      // Reads the record's target without going through a builtin, so asking does not itself keep
      // the target alive.
      return heap_.get(BaseIndex<WeakRefRecord>::from_raw(r.handle())).target.is_empty() ? "empty" : "present";
    }
    if (cmd == "clear-kept") {
      clear_kept_objects(*agent_);
      return "ok";
    }
    if (cmd == "registry") {
      // Its callback is the current realm's first builtin function; no job
      // ever runs it.
      std::string name = c.word();
      FinalizationRegistryRecord r;
      r.cleanup.realm = realms_.at(current_realm_).realm;
      // The base index of the realm's builtin functions is also the handle of the first of them.
      r.cleanup.cleanup_callback =
          FunctionValue::unchecked(Value::heap(Tag::BuiltinFunction, current_intrinsics().builtin_functions_base.raw()));
      bind(name, push_kind(Tag::FinalizationRegistry, std::move(r)).value());
      return "ok";
    }
    if (cmd == "register") {
      BaseIndex<FinalizationRegistryRecord> g = registry_operand(c);
      WeakKey target = weak_key_operand(c);
      Value held = value_operand(c);
      std::optional<WeakKey> token;
      // The token is whatever follows the held value. With nothing left, the cell has no token.
      if (!c.at_end()) token = weak_key_operand(c);
      // Taken after all the operands are read, so no operand is evaluated while this reference is
      // held.
      FinalizationRegistryCells& cells = heap_.get(g).cells;
      weak_entries_set(cells.cells, cells.cells_hasher, target, held);
      // Two tables are linked through the target: one leads from target to held value, the other
      // from token to target.
      if (token) weak_entries_set(cells.tokens, cells.tokens_hasher, *token, target.value());
      return "ok";
    }
    if (cmd == "cleared") {
      std::string out = "[";
      for (Value v : heap_.get(registry_operand(c)).cleanup.pending_held_values) {
        // The opening bracket alone has length 1, so the first value gets no separator.
        if (out.size() > 1) out += ", ";
        out += print_value(v);
      }
      return out + "]";
    }
    if (cmd == "jobs") return std::to_string(hooks_.cleanup_jobs);
    // An empty answer from a group means that the command is not one of its own, and the next
    // group is asked. Text, even for a thrown error, ends the search.
    if (auto out = methods(cmd, c)) return *out;
    if (auto out = typed_and_iteration(cmd, c)) return *out;
    throw Malformed{"unknown command " + cmd};
  }


  // --- Typed arrays, iteration, stack trims and species -------------------------------
  std::optional<std::string> typed_and_iteration(const std::string& cmd, Cursor& c) {
    Agent& a = *agent_;
    if (cmd == "bytes") {
      ArrayBufferRecord& b = buffer_of(typed_operand(c));
      // Tested before the length and the bytes are read, so a detached buffer is told apart from
      // one of zero length, which prints an empty line.
      if (b.detached()) return std::string("detached");
      std::string out;
      // Two digits and the terminator need three bytes.
      char hex[4];
      for (std::uint64_t i = 0; i < b.byte_length(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", b.bytes()[i]);
        out += (i ? " " : "") + std::string(hex);
      }
      return out;
    }
    if (cmd == "detach") {
      array_buffer_detach(heap_, typed_array_buffer(heap_, typed_operand(c)));
      return std::string("ok");
    }
    if (cmd == "tset") {
      // Typed arrays with a buffer are required here, while the general `set` also takes other
      // objects.
      Object t = typed_operand(c);
      PropertyKey k = key_operand(c);
      Value v = value_operand(c);
      // The flag printed is the method's own answer, and an error from converting the value prints
      // as `throw`.
      return print_flag(object_internal_set(a, t, k, v, t.value()));
    }
    if (cmd == "tdefine") {
      Object t = typed_operand(c);
      PropertyKey k = key_operand(c);
      return print_flag(object_internal_define_own_property(a, t, k, descriptor_operand(c)));
    }
    if (cmd == "iter-list") {
      Object it = object_operand(c);
      RootScope scope(a);
      // Reading "next" can run script-visible code and collect, so the iterator is rooted first
      // and read back from its root afterwards.
      ScopedIndex root = scoped_root_object(a, it);
      Completion<Value> next = object_internal_get(a, it, property_key_from_text(heap_, "next"), it.value());
      if (next.is_throw()) return print_thrown(next.error().value);
      Completion<std::uint32_t> list = iterator_to_list(a, scoped_object_get(a, root), next.value());
      if (list.is_throw()) return print_thrown(list.error().value);
      std::string out = "[";
      // The list lives in the agent's scoped storage, and list.value() is an index to it, valid
      // while the scope above is open.
      for (std::uint32_t i = 0; i < value_vec_len(a, list.value()); ++i) {
        out += (i ? ", " : "") + print_value(*value_vec_get(a, list.value(), i));
      }
      return out + "]";
    }
    if (cmd == "trim") {
      std::size_t length = std::stoul(c.word());
      std::size_t capacity = std::stoul(c.word());
      if (length > capacity) throw Malformed{"length above capacity"};
      MeterVec<Value> stack;
      // Both record vectors stay empty, so the value stack is the one vector with a shape to trim.
      MeterVec<std::uint64_t> records_a;
      MeterVec<std::uint32_t> records_b;
      // Reserves exactly the requested capacity. As length is at most capacity, the pushes below
      // do not grow the stack, and the trim starts from the figures given.
      stack.reserve_exact(capacity);
      for (std::size_t i = 0; i < length; ++i) stack.push_back(Value::integer(static_cast<std::int64_t>(i)));
      vm_vectors_trim(stack, records_a, records_b);
      return std::to_string(stack.capacity());
    }
    if (cmd == "species") {
      Object o = object_operand(c);
      Object proto = realm_intrinsic_default_prototype(current_intrinsics(), PrototypeIntrinsicId::ObjectPrototype);
      RootScope scope(a);
      ScopedIndex root = scoped_root_object(a, o);
      // The default constructor is read first, and the object stays rooted meanwhile, since a
      // changed `constructor` property could be an accessor.
      Completion<Value> constructor = object_internal_get(a, proto, property_key_from_text(heap_, "constructor"), proto.value());
      if (constructor.is_throw()) return print_thrown(constructor.error().value);
      return print_completion(species_constructor(a, scoped_object_get(a, root), constructor.value()));
    }
    // Tells dispatch that no command of this group matched.
    return std::nullopt;
  }

  Object typed_operand(Cursor& c) {
    Object t = object_operand(c);
    // Refuses the bare records that `let T = Int8Array` makes, which have no buffer. After this
    // check buffer_of can be called on the result.
    if (!is_typed_array_tag(t.tag()) || typed_array_buffer(heap_, t).is_none()) throw Malformed{"not a typed array over a buffer"};
    return t;
  }
  // Expects an object that typed_operand has accepted. The result refers into the heap's records,
  // so it should not be kept across anything that adds a buffer.
  ArrayBufferRecord& buffer_of(Object t) {
    return heap_.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap_, t).handle()));
  }

  // A typed array over a new zeroed buffer of `length` elements.
  Object make_typed(Cursor& c) {
    // Built on first use and shared by later calls.
    static const std::map<std::string, Tag> kinds = typed_kinds();
    auto it = kinds.find(c.word());
    if (it == kinds.end()) throw Malformed{"unknown typed-array kind"};
    std::uint64_t length = std::stoull(c.word());
    bool resizable = false;
    if (!c.at_end()) {
      if (c.word() != "resizable") throw Malformed{"expected resizable"};
      resizable = true;
    }
    // Length counts elements: `typed Int16Array 3` asks for 3 * 2 = 6 bytes.
    std::uint64_t bytes = length * typed_array_element_size(it->second);
    auto block = array_buffer_allocate(*agent_, bytes);
    if (block.is_throw()) throw Malformed{"buffer refused"};
    // A resizable buffer carries its byte count in the second field, a fixed one the marker for a
    // fixed length.
    Object buffer = heap_create_array_buffer(
        heap_, ArrayBufferRecord{std::move(block).value(), resizable ? bytes : kArrayBufferFixedLength, BackingSlot()});
    RootScope scope(*agent_);
    // Creating the typed array allocates as well, so the buffer is rooted before it and read back
    // from the root when the two are joined.
    ScopedIndex root = scoped_root_object(*agent_, buffer);
    Object t = heap_create_typed_array(heap_, it->second);
    // No length means that the array follows its buffer. With a length it keeps to that many
    // elements from offset 0.
    typed_array_initialize(*agent_, t, scoped_object_get(*agent_, root), 0,
                           resizable ? std::nullopt : std::optional<std::uint64_t>(length));
    return t;
  }
  // Shared by `typed`, which adds a buffer, and by the bare kinds in make_object, which do not.
  static std::map<std::string, Tag> typed_kinds() {
    return {{"Int8Array", Tag::Int8Array},       {"Uint8Array", Tag::Uint8Array},
            {"Uint8ClampedArray", Tag::Uint8ClampedArray}, {"Int16Array", Tag::Int16Array},
            {"Uint16Array", Tag::Uint16Array},   {"Int32Array", Tag::Int32Array},
            {"Uint32Array", Tag::Uint32Array},   {"BigInt64Array", Tag::BigInt64Array},
            {"BigUint64Array", Tag::BigUint64Array}, {"Float32Array", Tag::Float32Array},
            {"Float64Array", Tag::Float64Array}};
  }

  // An ordinary object whose "next" answers {value, done} over the values.
  Object make_iterator(Cursor& c) {
    TestFunction entry;
    entry.kind = TestFunction::Kind::Next;
    c.expect('[');
    while (c.peek() != ']') {
      // The values outlive this command inside the driver's table, which the collector does not
      // see, so each one is held in a Global root.
      entry.values.push_back(global_root_value(*agent_, value_operand(c)));
      // A comma is taken when present but not demanded, so blanks alone also separate values and a
      // trailing comma adds nothing.
      if (c.peek() == ',') c.expect(',');
    }
    c.expect(']');
    Object next = add_native(std::move(entry));
    RootScope scope(*agent_);
    // The function is rooted before the prototype object is made, and the object before its
    // property is defined, because each of these steps can allocate.
    ScopedIndex root = scoped_root_object(*agent_, next);
    Object proto = realm_intrinsic_default_prototype(current_intrinsics(), PrototypeIntrinsicId::ObjectPrototype);
    Object it = Object::make(Tag::Object, ordinary_object_create_empty(*agent_, proto).raw());
    ScopedIndex it_root = scoped_root_object(*agent_, it);
    Completion<bool> put = object_internal_define_own_property(
        *agent_, it, property_key_from_text(heap_, "next"),
        PropertyDescriptor::data(scoped_object_get(*agent_, root).value(), true, false, true));
    // A fresh extensible object has no reason to refuse the property, so a refusal stops the run
    // as fatal instead of counting as a script error.
    if (put.is_throw() || !put.value()) engine_fatal("iterator stand-in without next");
    // Read back from its root, like the function above, rather than from the local variable.
    return scoped_object_get(*agent_, it_root);
  }

  // Serves one step of a `let I = iterator` object. Over [5] the first call answers value 5 with
  // done false and moves the position to 1. Later calls answer undefined with done true and leave
  // it there.
  Completion<Value> iterator_next(std::size_t slot) {
    Agent& a = *agent_;
    auto& entry = natives_.at(slot);
    bool done = entry.position >= entry.values.size();
    // The position moves only in the branch that delivers a value, so it cannot run past the end.
    Value value = done ? Value::undefined() : bound(entry.values[entry.position++]);
    PropertyEntry entries[2];
    entries[0].key = property_key_from_text(heap_, "value");
    entries[0].value = value;
    entries[1].key = property_key_from_text(heap_, "done");
    entries[1].value = Value::boolean(done);
    Object proto = realm_intrinsic_default_prototype(current_intrinsics(), PrototypeIntrinsicId::ObjectPrototype);
    auto r = object_create_with_property_list(a, proto, entries);
    // A storage failure becomes a thrown error, so it reaches the caller of "next" like any other
    // exception.
    if (!r.ok()) return Thrown{storage_failure_error(a, r.error())};
    return Object::make(Tag::Object, r.value().raw()).value();
  }

  // --- Internal methods, descriptors and conversions ------------------------------
  std::optional<std::string> methods(const std::string& cmd, Cursor& c) {
    Agent& a = *agent_;
    if (cmd == "get") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      // Without a third operand the object is its own receiver, as in an ordinary property read.
      Value receiver = c.at_end() ? o.value() : value_operand(c);
      return print_completion(object_internal_get(a, o, k, receiver));
    }
    if (cmd == "tryget") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      // Without the word `cached` the handle is empty, and the same call runs with no cache for
      // the key.
      auto r = object_try_get(a, o, k, cached_operand(c, k));
      // Outcomes without a result are printed first; r.value() is read once they are ruled out.
      if (auto t = try_break(r)) return *t;
      const TryGetResult& g = r.value();
      switch (g.kind) {
        case TryGetResult::Kind::Unset:
          return std::string("unset");
        case TryGetResult::Kind::Value:
          return "value " + print_value(g.value);
        case TryGetResult::Kind::Getter:
          return "getter " + print_value(g.getter());
        case TryGetResult::Kind::Proxy:
          return "proxy " + print_object(g.proxy());
      }
    }
    if (cmd == "set" || cmd == "tryset") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      Value v = value_operand(c);
      Value receiver = o.value();
      bool cached = false;
      // What follows the value may be `cached`, a receiver, or both in either order. A quote has
      // to be a string receiver, since word cannot read one.
      while (!c.at_end()) {
        if (c.peek() != '"') {
          // The word may turn out to be the start of a receiver, so the position is saved and
          // restored for value_operand to read it again.
          Cursor save = c;
          std::string w = c.word();
          if (w == "cached") {
            cached = true;
            continue;
          }
          c = save;
        }
        receiver = value_operand(c);
      }
      // The full form runs to completion and answers a flag. The try form below stops where user
      // code would have to run and says what it met.
      if (cmd == "set") {
        Completion<bool> r = object_internal_set(a, o, k, v, receiver);
        return r.is_throw() ? print_thrown(r.error().value) : std::string(r.value() ? "true" : "false");
      }
      // The cache is fetched only for the try form and only on request; otherwise an empty handle
      // is passed.
      auto r = object_try_set(a, o, k, v, receiver, cached ? property_lookup_cache_for_key(a, k) : CacheHandle());
      if (auto t = try_break(r)) return *t;
      const SetOutcome& so = r.value();
      switch (so.kind) {
        case SetOutcome::Kind::Done:
          return std::string("done");
        case SetOutcome::Kind::Unwritable:
          return std::string("unwritable");
        case SetOutcome::Kind::Accessor:
          return std::string("accessor");
        case SetOutcome::Kind::CallSetter:
          return "call-setter " + print_value(so.setter());
        case SetOutcome::Kind::ProxyReached:
          return "proxy-reached " + print_object(so.proxy());
      }
    }
    if (cmd == "getown" || cmd == "trygetown") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      if (cmd == "getown") {
        auto r = object_internal_get_own_property(a, o, k);
        if (r.is_throw()) return print_thrown(r.error().value);
        // An absent property is a normal answer and prints `none`; a proxy trap that throws was
        // handled above.
        return r.value() ? print_descriptor(*r.value()) : "none";
      }
      auto r = object_try_get_own_property(a, o, k);
      if (auto t = try_break(r)) return *t;
      return r.value() ? print_descriptor(*r.value()) : "none";
    }
    if (cmd == "define" || cmd == "trydefine") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      PropertyDescriptor d = descriptor_operand(c);
      if (cmd == "define") return print_flag(object_internal_define_own_property(a, o, k, d));
      // A false answer means that the definition was refused. Having no answer at all prints
      // `cannot` through try_break.
      auto r = object_try_define_own_property(a, o, k, d);
      if (auto t = try_break(r)) return *t;
      return std::string(r.value() ? "true" : "false");
    }
    if (cmd == "keys" || cmd == "enumkeys") {
      Object o = object_operand(c);
      // Both calls yield a completion with a key list, so one printer serves the two commands.
      return print_keys(cmd == "keys" ? object_internal_own_property_keys(a, o) : enumerable_own_properties(a, o));
    }
    if (cmd == "trykeys") {
      TryResult<KeyVector> r = object_try_own_property_keys(a, object_operand(c));
      if (auto b = try_break(r)) return *b;
      return print_key_list(r.value());
    }
    if (cmd == "less" || cmd == "less-eq" || cmd == "greater" || cmd == "greater-eq") {
      static const std::map<std::string, RelationalOp> ops = {{"less", RelationalOp::LessThan},
                                                               {"less-eq", RelationalOp::LessThanEquals},
                                                               {"greater", RelationalOp::GreaterThan},
                                                               {"greater-eq", RelationalOp::GreaterThanEquals}};
      Value x = value_operand(c);
      Value y = value_operand(c);
      // Operands are read from left to right for all four operators. Any swapping needed for
      // `greater` is left to the operator itself.
      return print_flag(relational_operator(a, ops.at(cmd), x, y));
    }
    if (cmd == "fast") {
      std::string name = c.word();
      int opcode = -1;
      // Finds the opcode by asking for the name of each possible byte, so no second table of names
      // has to be kept in step with the instruction set.
      for (int i = 0; i < 256; ++i) {
        if (instruction_debug_format(static_cast<Op>(i)) == name) opcode = i;
      }
      if (opcode < 0) throw Malformed{"unknown instruction " + name};
      Value x = value_operand(c);
      Value y = value_operand(c);
      std::uint8_t op = static_cast<std::uint8_t>(opcode);
      // Three fast paths are asked in turn. An empty value means that a path declines, and only
      // when all three do is `declined` printed. The second takes the opcode as its last argument,
      // unlike the others.
      Value r = number_binary_op_fast(heap_, op, x, y);
      if (r.is_empty()) r = numeric_binary_op_fast(heap_, x, y, op);
      if (r.is_empty()) r = primitive_binary_op_fast(a, op, x, y);
      return r.is_empty() ? std::string("declined") : print_value(r);
    }
    if (cmd == "spread") {
      Object target = object_operand(c);
      Value source = value_operand(c);
      MeterVec<Value> stack;
      // The target is handed over as the one entry of a value stack, which is how
      // copy_data_properties receives it.
      stack.push_back(target.value());
      Completion<void> r = copy_data_properties(a, stack, source);
      return r.is_throw() ? print_thrown(r.error().value) : std::string("ok");
    }
    if (cmd == "rest") {
      std::string name = c.word();
      if (c.word() != "=") throw Malformed{"expected '='"};
      Object source = object_operand(c);
      // The set is kept in the agent's scoped storage and named by an index. Every key up to the
      // end of the line is put in before the copy starts.
      std::uint32_t excluded = scoped_collection_push_key_set(a, PropertyKeySet());
      while (!c.at_end()) scoped_key_set_insert(a, excluded, key_operand(c));
      Completion<Object> r = copy_data_properties_excluding(a, source, excluded);
      if (r.is_throw()) return print_thrown(r.error().value);
      // Reached on success only, so after a thrown error an earlier binding of this name is still
      // in place.
      bind(name, r.value().value());
      return std::string("ok");
    }
    if (cmd == "own-entries") {
      Completion<MeterVec<Value>> r = enumerable_own_entries(a, object_operand(c));
      if (r.is_throw()) return print_thrown(r.error().value);
      std::string out = "[";
      for (std::size_t i = 0; i < r.value().size(); ++i) {
        // Each entry is an array of its own, with the key in slot 0 and the value in slot 1, read
        // straight from element storage.
        ElementsVector v = heap_.get(BaseIndex<ArrayRecord>::from_raw(r.value()[i].handle())).elements;
        ElementsView view = elements_get_with_descriptors(heap_.elements, v.index, v.cls, v.length);
        out += (i ? ", [" : "[") + print_value(view.slots[0]) + ", " + print_value(view.slots[1]) + "]";
      }
      return out + "]";
    }
    if (cmd == "instanceof") {
      Value v = value_operand(c);
      Value t = value_operand(c);
      return print_flag(instanceof_operator(a, v, t));
    }
    if (cmd == "has-instance") {
      Value f = value_operand(c);
      Value v = value_operand(c);
      // Calls the builtin as a function, with F as the this value and V as the single argument.
      return print_completion(function_prototype_has_instance(a, f, ArgumentsList(&v, 1)));
    }
    if (cmd == "is-less") {
      Value x = value_operand(c);
      Value y = value_operand(c);
      Completion<Ordering3> r = is_less_than_x_first(a, x, y);
      if (r.is_throw()) return print_thrown(r.error().value);
      // Three outcomes are kept apart, because a comparison with NaN is neither true nor false.
      return std::string(r.value() == Ordering3::True ? "true" : r.value() == Ordering3::False ? "false" : "undefined");
    }
    if (cmd == "has") {
      Object o = object_operand(c);
      return print_flag(object_internal_has_property(a, o, key_operand(c)));
    }
    if (cmd == "tryhas") {
      Object o = object_operand(c);
      PropertyKey k = key_operand(c);
      auto r = object_try_has_property(a, o, k, cached_operand(c, k));
      if (auto t = try_break(r)) return *t;
      const TryHasResult& h = r.value();
      // Absence is tested first, since there is no holder to print in that case.
      if (h.kind == TryHasResult::Kind::Absent) return std::string("absent");
      if (h.kind == TryHasResult::Kind::ProxyMet) return "proxy " + print_object(h.holder);
      return "found " + print_object(h.holder) + " " + std::to_string(h.slot);
    }
    if (cmd == "delete") {
      Object o = object_operand(c);
      return print_flag(object_internal_delete(a, o, key_operand(c)));
    }
    if (cmd == "trydelete") {
      Object o = object_operand(c);
      auto r = object_try_delete(a, o, key_operand(c));
      if (auto t = try_break(r)) return *t;
      return std::string(r.value() ? "true" : "false");
    }
    if (cmd == "get-prototype-of") {
      auto r = object_internal_get_prototype_of(a, object_operand(c));
      return r.is_throw() ? print_thrown(r.error().value) : print_object(r.value());
    }
    if (cmd == "set-prototype-of") {
      Object o = object_operand(c);
      return print_flag(object_internal_set_prototype_of(a, o, prototype_operand(c)));
    }
    if (cmd == "is-extensible") return print_flag(object_internal_is_extensible(a, object_operand(c)));
    if (cmd == "revoke") {
      Object p = object_operand(c);
      if (p.tag() != Tag::Proxy) throw Malformed{"not a proxy"};
      // Replaces the record with a default one, dropping target and handler together. The handle
      // does not change, so existing references now see a revoked proxy.
      heap_.get(BaseIndex<ProxyRecord>::from_raw(p.handle())) = ProxyRecord{};
      return std::string("ok");
    }
    if (cmd == "to-descriptor") {
      Completion<PropertyDescriptor> r = to_property_descriptor(a, value_operand(c));
      return r.is_throw() ? print_thrown(r.error().value) : print_descriptor(r.value());
    }
    if (cmd == "from-descriptor") {
      Object o = from_property_descriptor(a, descriptor_operand(c));
      // The result is a new object without a name, so its properties are printed instead of the
      // object.
      return print_own_properties(o);
    }
    if (cmd == "to-primitive") {
      Value v = value_operand(c);
      // Stays None when no hint follows, which is distinct from asking for a number.
      PreferredType hint = PreferredType::None;
      if (!c.at_end()) {
        std::string w = c.word();
        if (w == "string") hint = PreferredType::String;
        else if (w == "number") hint = PreferredType::Number;
        else throw Malformed{"expected string or number"};
      }
      return print_completion(value_to_primitive(a, v, hint));
    }
    if (cmd == "to-string") return print_completion(to_string(a, value_operand(c)));
    if (cmd == "to-number") return print_completion(to_number(a, value_operand(c)));
    if (cmd == "to-bigint") return print_completion(to_big_int(a, value_operand(c)));
    if (cmd == "to-object") {
      Completion<Object> r = to_object(a, value_operand(c));
      if (r.is_throw()) return print_thrown(r.error().value);
      return print_object(r.value());
    }
    if (cmd == "get-v") {
      Value v = value_operand(c);
      return print_completion(get_v(a, v, key_operand(c)));
    }
    if (cmd == "same-value" || cmd == "strict-eq") {
      Value x = value_operand(c);
      Value y = value_operand(c);
      // The two differ on numbers: same-value holds for NaN with NaN but not for 0 with -0, and
      // strict equality is the reverse.
      bool r = cmd == "same-value" ? same_value(heap_, x, y) : is_strictly_equal(heap_, x, y);
      return std::string(r ? "true" : "false");
    }
    if (cmd == "to-boolean") return std::string(to_boolean(heap_, value_operand(c)) ? "true" : "false");
    if (cmd == "calls") {
      std::string out = "[";
      for (std::size_t i = 0; i < calls_.size(); ++i) out += (i ? ", " : "") + calls_[i];
      // Reading the log empties it, so each `calls` shows what was recorded since the one before.
      calls_.clear();
      return out + "]";
    }
    if (cmd == "chain") {
      std::uint64_t n = std::stoull(c.word());
      Object proto = realm_intrinsic_default_prototype(current_intrinsics(), PrototypeIntrinsicId::ObjectPrototype);
      // `chain 3` gives c3 the prototype c2, c2 the prototype c1, and c1 the realm's object
      // prototype. `chain 0` binds nothing.
      for (std::uint64_t i = 1; i <= n; ++i) {
        Object o = Object::make(Tag::Object, ordinary_object_create_empty(*agent_, proto).raw());
        // Binding roots each object before the next is created, so the chain survives a collection
        // halfway through.
        bind("c" + std::to_string(i), o.value());
        proto = o;
      }
      return std::string("ok");
    }
    return std::nullopt;
  }

  CacheHandle cached_operand(Cursor& c, PropertyKey k) {
    // An empty handle stands for a lookup without a cache. Any word other than `cached` is an
    // error, so a misspelling does not silently run uncached.
    if (c.at_end()) return CacheHandle();
    if (c.word() != "cached") throw Malformed{"expected 'cached'"};
    return property_lookup_cache_for_key(*agent_, k);
  }

  // Turns the two outcomes that carry no result into text. An empty return tells the caller that
  // r.value() may be read.
  template <class T>
  std::optional<std::string> try_break(const TryResult<T>& r) {
    if (r.kind() == TryResult<T>::Kind::CannotAnswer) return std::string("cannot");
    if (r.kind() == TryResult<T>::Kind::Thrown) return print_thrown(r.error());
    return std::nullopt;
  }

  // For operations whose normal result is a boolean: false is an answer, and a thrown error prints
  // in its own form.
  std::string print_flag(const Completion<bool>& r) {
    if (r.is_throw()) return print_thrown(r.error().value);
    return const_cast<Completion<bool>&>(r).value() ? "true" : "false";
  }

  std::string print_completion(Completion<Value> r) {
    if (r.is_throw()) return print_thrown(r.error().value);
    return print_value(r.value());
  }

  // Keeps the order of the list it is given, since key order is part of what the scripts check.
  std::string print_key_list(const KeyVector& keys) {
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + print_key(keys[i]);
    return out + "]";
  }

  std::string print_keys(Completion<KeyVector> r) {
    if (r.is_throw()) return print_thrown(r.error().value);
    return print_key_list(r.value());
  }

  std::string print_thrown(Value v) {
    if (v.tag() == Tag::Error) {
      // Indexed by the numeric value of the error's kind, so the order must match ErrorKind.
      static const char* const kNames[] = {"Error",          "AggregateError", "EvalError", "RangeError",
                                           "ReferenceError", "SyntaxError",    "TypeError", "URIError"};
      const ErrorRecord& r = heap_.get(BaseIndex<ErrorRecord>::from_raw(v.handle()));
      // A message that is missing or not a string leaves the text after the colon empty.
      std::string text = r.message.is_string() ? std::string(string_bytes(heap_, r.message)) : "";
      return std::string("throw ") + kNames[static_cast<int>(r.kind)] + ": " + text;
    }
    return "throw " + print_value(v);
  }

  std::string print_own_properties(Object o) {
    auto b = object_get_backing_object(*agent_, o);
    std::string out = "{";
    // An object without a backing record prints as {}.
    if (b) {
      PropertyStorageRef ref = shape_keys(heap_, *b);
      // Keys and descriptors share one index, so both come from the same storage reference. Only
      // the value field of each is shown.
      for (std::uint32_t i = 0; i < ref.keys.size(); ++i) {
        out += (i ? ", " : "") + print_key(ref.keys[i]) + ": " + print_value(storage_descriptor_at(ref, i).value);
      }
    }
    return out + "}";
  }

  // `array [V, ...]`: holes written as empty places between commas.
  Object make_array(Cursor& c) {
    c.expect('[');
    std::vector<Value> values;
    // True while no value has been read since the last comma or the bracket. In `[1, , 2]` the
    // first comma ends the 1, the second finds nothing before it and adds a hole, giving length 3.
    // A trailing comma adds none: `[1,]` has length 1.
    bool expect_value = true;
    while (c.peek() != ']') {
      if (c.peek() == ',') {
        c.expect(',');
        // The empty value is the mark of a hole.
        if (expect_value) values.push_back(Value());
        expect_value = true;
        continue;
      }
      values.push_back(value_operand(c));
      expect_value = false;
    }
    c.expect(']');
    ArrayRecord r;
    // An empty list needs no element storage, so the default record is used.
    if (values.empty()) return push_kind(Tag::Array, std::move(r));
    // The capacity class follows from the count. No descriptors are passed, so the elements have
    // the default attributes.
    auto index = elements_allocate_with_contents(heap_.elements, class_for_length(values.size()), values,
                                                 std::nullopt);
    if (!index.ok()) throw Malformed{"allocation failed"};
    // The header has to repeat the class used for the allocation, because storage is found by
    // class and index together.
    r.elements = ElementsVector{static_cast<std::uint32_t>(values.size()), index.value(),
                                class_for_length(values.size()), true};
    return push_kind(Tag::Array, std::move(r));
  }

  // Test functions: each gets one of a fixed set of native behaviours, whose
  // slot number indexes the driver's table of what it does.
  struct TestFunction {
    // Selects which of the fields below are in use; run_native switches on it.
    enum class Kind : std::uint8_t { Const, Throw, Log, Arg, Next, Detach } kind = Kind::Const;
    RootWord value;  // Const, Log and Detach: the answer
    RootWord target;  // Detach: the typed array whose buffer goes
    ErrorKind error = ErrorKind::Error;
    std::string text;  // Throw: the message; Log: the label
    std::size_t arg = 0;
    std::vector<RootWord> values;  // Next: the values in turn
    // Next: the index of the value to hand out next, equal to the size of the list once it is used
    // up.
    std::size_t position = 0;
  };
  // Each slot is a function made at compile time, so the number is fixed. Iterators take a slot
  // for their "next" as well.
  static constexpr std::size_t kNativeSlots = 64;

  Object make_native(Cursor& c) {
    // Refused before operands are read, so no Global root is made for a function that cannot be
    // added.
    if (natives_.size() >= kNativeSlots) throw Malformed{"too many native functions"};
    std::string what = c.word();
    TestFunction entry;
    if (what == "const") {
      entry.kind = TestFunction::Kind::Const;
      // The table is outside the collector's reach, so the answer is held in a Global root for as
      // long as the entry exists.
      entry.value = global_root_value(*agent_, value_operand(c));
    } else if (what == "throw") {
      entry.kind = TestFunction::Kind::Throw;
      static const std::map<std::string, ErrorKind> kinds = {
          {"Error", ErrorKind::Error}, {"RangeError", ErrorKind::RangeError},
          {"ReferenceError", ErrorKind::ReferenceError}, {"TypeError", ErrorKind::TypeError}};
      auto it = kinds.find(c.word());
      if (it == kinds.end()) throw Malformed{"unknown error kind"};
      entry.error = it->second;
      entry.text = c.quoted();
    } else if (what == "log") {
      entry.kind = TestFunction::Kind::Log;
      entry.text = c.quoted();
      // The label comes first and the answer is optional, which makes `native log "f"` a function
      // returning undefined.
      entry.value = global_root_value(*agent_, c.at_end() ? Value::undefined() : value_operand(c));
    } else if (what == "detach") {
      entry.kind = TestFunction::Kind::Detach;
      // The typed array itself is kept, and its buffer is looked up when the function is called.
      entry.target = global_root_value(*agent_, typed_operand(c).value());
      entry.value = global_root_value(*agent_, value_operand(c));
    } else if (what == "arg") {
      entry.kind = TestFunction::Kind::Arg;
      entry.arg = std::stoul(c.word());
    } else {
      throw Malformed{"unknown native " + what};
    }
    return add_native(std::move(entry));
  }

  Object add_native(TestFunction entry) {
    // make_iterator comes here without an earlier check, so the limit is enforced at this point
    // too.
    if (natives_.size() >= kNativeSlots) throw Malformed{"too many native functions"};
    // The size before the push is the new entry's index: the third function gets slot 2 and the
    // pointer native_slot<2>. Entries are not removed, so dropping a name does not free its slot.
    std::size_t slot = natives_.size();
    natives_.push_back(std::move(entry));
    // Built once from the indexes 0 to 63, with one distinct function pointer for each.
    static const std::array<PlainBehaviour, kNativeSlots> table = native_table(std::make_index_sequence<kNativeSlots>());
    FunctionValue f = create_native_function(*agent_, table[slot], agent_current_realm(*agent_));
    return Object::make(f.tag(), f.handle());
  }

  // Carries out what the entry at this slot describes. Answers are read from their roots without
  // releasing them, so a function can be called repeatedly.
  Completion<Value> run_native(std::size_t slot, Value this_value, std::span<const Value> args) {
    TestFunction& entry = natives_.at(slot);
    switch (entry.kind) {
      case TestFunction::Kind::Const:
        return bound(entry.value);
      case TestFunction::Kind::Throw:
        return Thrown{error_from_owned_message(*agent_, entry.error, entry.text)};
      case TestFunction::Kind::Log: {
        // The receiver is written first, then the arguments: a function labelled "f" called on o
        // with 1 and 2 records f(o, 1, 2).
        std::string line = entry.text + "(" + print_value(this_value);
        for (Value v : args) line += ", " + print_value(v);
        calls_.push_back(line + ")");
        return bound(entry.value);
      }
      case TestFunction::Kind::Arg:
        // An argument that the caller did not pass reads as undefined, as in a script function.
        return entry.arg < args.size() ? args[entry.arg] : Value::undefined();
      case TestFunction::Kind::Next:
        return iterator_next(slot);
      case TestFunction::Kind::Detach: {
        Value t = bound(entry.target);
        // Happens before the answer is returned, so a conversion that calls this function carries
        // on with a detached buffer.
        array_buffer_detach(heap_, typed_array_buffer(heap_, Object::make(t.tag(), t.handle())));
        return bound(entry.value);
      }
    }
    // Each kind returns inside the switch, so a known kind does not get here.
    fatal_unreachable();
  }

  // The slot number is part of the function's type. That gives each test function a different
  // address, which is the link back to its table entry.
  template <std::size_t N>
  static Completion<Value> native_slot(Agent&, Value this_value, ArgumentsList args) {
    return current_driver->run_native(N, this_value, args);
  }
  template <std::size_t... I>
  static constexpr std::array<PlainBehaviour, sizeof...(I)> native_table(std::index_sequence<I...>) {
    return {&native_slot<I>...};
  }

 public:
  // Set by the constructor to the newest driver. Calls made by native functions go there, so one
  // driver should be in use at a time.
  static inline Driver* current_driver = nullptr;

 private:
  std::vector<TestFunction> natives_;
  // Lines recorded by `log` functions, waiting for the `calls` command.
  std::vector<std::string> calls_;

  void make_realm(const std::string& name) {
    // Refusing a second realm of the same name keeps the first reachable, along with the
    // intrinsics looked up through it.
    if (realms_.count(name)) throw Malformed{"realm " + name + " exists"};
    realms_[name] = testkit::make_test_realm(*agent_);
  }

  std::string let(Cursor& c) {
    std::string name = c.word();
    if (c.word() != "=") throw Malformed{"expected '='"};
    std::string kind = c.word();
    // The object is made before the name is bound, so `let p = object p` takes the old p as
    // prototype and then replaces the name.
    bind(name, make_object(kind, c).value());
    return "ok";
  }

  // Bindings live in Global roots, so they survive collections.
  void bind(const std::string& name, Value v) {
    auto it = names_.find(name);
    // A rebound name gives its former root back, so the old value is no longer held on its
    // account.
    if (it != names_.end()) global_take_value(*agent_, it->second);
    names_[name] = global_root_value(*agent_, v);
  }
  // Reads a root without giving it back. Some values fit in the word itself and are decoded
  // directly; the others are found through their kind and handle in the heap's table of Global
  // slots.
  Value bound(RootWord w) {
    if (!w.is_slot()) return value_from_root_inline_word(w);
    const RootEntry& e = heap_.globals.slots[w.position()];
    return *value_from_kind_and_index(e.kind, e.handle);
  }
  std::string drop(Cursor& c) {
    auto it = names_.find(c.word());
    if (it == names_.end()) throw Malformed{"unknown name"};
    global_take_value(*agent_, it->second);
    // The name goes together with its root. A surviving object then prints as its kind and handle
    // unless it is an intrinsic.
    names_.erase(it);
    return "ok";
  }
  std::string limits() {
    // Indexed by the numeric value of the termination state, so the order has to match.
    static const char* const states[] = {"Interrupted", "OutOfMemory", "Running"};
    Agent& a = *agent_;
    return "retained=" + std::to_string(a.retained_bytes) + " threshold=" + std::to_string(a.next_collection_threshold) +
           " allowance=" + std::to_string(heap_.growth_allowance) + " ratio=" + std::to_string(a.ratio) +
           " host=" + (a.host_measure ? "1" : "0") + " state=" + states[static_cast<int>(a.termination_state)];
  }

  // Adds a record and joins its index to the tag. The compiler does not check that the two belong
  // together, so each caller has to pair them correctly.
  template <class R>
  Object push_kind(Tag tag, R record) {
    return Object::make(tag, heap_.push(std::move(record)).raw());
  }

  // Makes the object for `let` from the kind and the operands after it. Most kinds are default
  // records pushed straight to the heap, without a constructor call. The names are case-sensitive:
  // `Array` is an empty record, `array` reads a list of elements.
  Object make_object(const std::string& kind, Cursor& c) {
    if (kind == "object") {
      Object proto = c.at_end() ? realm_intrinsic_default_prototype(current_intrinsics(), PrototypeIntrinsicId::ObjectPrototype)
                                : prototype_operand(c);
      return Object::make(Tag::Object, ordinary_object_create_empty(*agent_, proto).raw());
    }
    if (kind == "Error") {
      static const std::map<std::string, ErrorKind> kinds = {
          {"Error", ErrorKind::Error}, {"AggregateError", ErrorKind::AggregateError},
          {"EvalError", ErrorKind::EvalError}, {"RangeError", ErrorKind::RangeError},
          {"ReferenceError", ErrorKind::ReferenceError}, {"SyntaxError", ErrorKind::SyntaxError},
          {"TypeError", ErrorKind::TypeError}, {"URIError", ErrorKind::UriError}};
      auto it = kinds.find(c.word());
      if (it == kinds.end()) throw Malformed{"unknown error kind"};
      // Left as the default value when no text follows, which print_thrown shows as an empty
      // message.
      Value message;
      if (c.next_is_quote()) message = make_string(c.quoted());
      return push_kind(Tag::Error, ErrorRecord{it->second, message, Value(), BackingSlot(), {}});
    }
    if (kind == "Wrapper") {
      Value v = value_operand(c);
      // Undefined and null have no wrapper objects.
      if (!v.is_primitive() || v.is_undefined() || v.is_null()) throw Malformed{"a wrapper needs a primitive"};
      return heap_push_primitive_object(heap_, v);
    }
    if (kind == "Builtin") {
      Value name;
      std::uint8_t length = 0;
      // The name is recognised by its quote and the length is whatever follows, so either can be
      // given alone.
      if (c.next_is_quote()) name = make_string(c.quoted());
      if (!c.at_end()) length = static_cast<std::uint8_t>(std::stoul(c.word()));
      FunctionValue f = create_native_function(*agent_, testkit::test_returns_undefined, agent_current_realm(*agent_),
                                               name, length);
      return Object::make(f.tag(), f.handle());
    }
    if (kind == "HasInstance") {
      // Made afresh each time in the current realm, so its identity differs from that of the
      // realm's own builtin.
      FunctionValue f = create_native_function(*agent_, function_prototype_has_instance, agent_current_realm(*agent_));
      return Object::make(f.tag(), f.handle());
    }
    if (kind == "Bound") {
      std::optional<FunctionValue> target = value_to_function(value_operand(c));
      // The conversion gives nothing for a value that cannot be called.
      if (!target) throw Malformed{"a bound function needs a function"};
      BoundFunctionRecord bound;
      bound.target = *target;
      return push_kind(Tag::BoundFunction, std::move(bound));
    }
    if (kind == "Proxy") {
      // Both have to be objects at this point. The state without target and handler is reached
      // through `revoke`.
      Object target = object_operand(c);
      Object handler = object_operand(c);
      return push_kind(Tag::Proxy, ProxyRecord{target, handler});
    }
    if (kind == "Array") return push_kind(Tag::Array, ArrayRecord{});
    if (kind == "array") return make_array(c);
    if (kind == "native") return make_native(c);
    if (kind == "typed") return make_typed(c);
    if (kind == "iterator") return make_iterator(c);
    if (kind == "descriptor") return from_property_descriptor(*agent_, descriptor_operand(c));
    if (kind == "Map") return push_kind(Tag::Map, MapRecord{});
    if (kind == "PromiseFinally") return push_kind(Tag::BuiltinPromiseFinallyFunction, PromiseFinallyFunctionRecord{});
    if (kind == "Set") return push_kind(Tag::Set, SetRecord{});
    if (kind == "Date") return push_kind(Tag::Date, DateRecord{});
    if (kind == "Promise") return push_kind(Tag::Promise, PromiseRecord{});
    if (kind == "WeakMap") return push_kind(Tag::WeakMap, WeakMapRecord{});
    if (kind == "WeakRef") return push_kind(Tag::WeakRef, WeakRefRecord{});
    if (kind == "WeakSet") return push_kind(Tag::WeakSet, WeakSetRecord{});
    if (kind == "ArrayBuffer") return push_kind(Tag::ArrayBuffer, ArrayBufferRecord{});
    if (kind == "DataView") return push_kind(Tag::DataView, DataViewRecord{});
    if (kind == "ArrayIterator") return push_kind(Tag::ArrayIterator, ArrayIteratorRecord{});
    if (kind == "SetIterator") return push_kind(Tag::SetIterator, SetIteratorRecord{});
    if (kind == "MapIterator") return push_kind(Tag::MapIterator, MapIteratorRecord{});
    if (kind == "Generator") return push_kind(Tag::Generator, GeneratorRecord{});
    if (kind == "AsyncGenerator") return push_kind(Tag::AsyncGenerator, AsyncGeneratorRecord{});
    if (kind == "EmbedderObject") return push_kind(Tag::EmbedderObject, EmbedderObjectRecord{});
    // A bare typed-array record without a buffer (for the key-cache scripts).
    static const std::map<std::string, Tag> typed = typed_kinds();
    auto it = typed.find(kind);
    // Found last, once no fixed kind has matched. Such an array has no buffer, so the commands for
    // typed arrays refuse it.
    if (it != typed.end()) return push_kind(it->second, TypedArrayRecord{});
    throw Malformed{"unknown kind " + kind};
  }

  // --- Operands ------------------------------------------------------------
  const RealmIntrinsics& current_intrinsics() { return heap_.get(realms_.at(current_realm_).realm).intrinsics; }

  Value make_string(const std::string& bytes) {
    // Counts bytes, not characters: seven ASCII letters take the text path, eight the WTF-8 path.
    return bytes.size() >= 8 ? string_from_wtf8_bytes(heap_, bytes) : string_from_text(heap_, bytes);
  }

  // Fixed words are tried before names, so an object bound as `null` or `NaN` cannot be reached by
  // its name. After them come the prefixes, then numbers, then bound objects.
  Value value_operand(Cursor& c) {
    if (c.next_is_quote()) return make_string(c.quoted());
    std::string w = c.word();
    if (w == "undefined") return Value::undefined();
    if (w == "null") return Value::null();
    if (w == "true") return kTrue;
    if (w == "false") return kFalse;
    if (w == "NaN") return kNaN;
    if (w == "Infinity") return number_from_f64(heap_, HUGE_VAL);
    if (w == "-Infinity") return number_from_f64(heap_, -HUGE_VAL);
    // Has to come before the test for a single @, which would otherwise look up `@@iterator` as a
    // symbol named `@iterator`.
    if (w.rfind("@@", 0) == 0) {
      static const std::map<std::string, WellKnownSymbol> known = {
          {"iterator", WellKnownSymbol::Iterator}, {"toPrimitive", WellKnownSymbol::ToPrimitive},
          {"toStringTag", WellKnownSymbol::ToStringTag}, {"hasInstance", WellKnownSymbol::HasInstance},
          {"species", WellKnownSymbol::Species}};
      auto it = known.find(w.substr(2));
      if (it == known.end()) throw Malformed{"unknown well-known symbol " + w};
      // A well-known symbol's number in the enumeration is also its handle.
      return Value::heap(Tag::Symbol, static_cast<std::uint32_t>(it->second));
    }
    if (w[0] == '@') {
      auto it = names_.find(w.substr(1));
      // Symbols are reached with the @ and objects without it, so an object's name after @ is
      // refused.
      if (it == names_.end() || bound(it->second).tag() != Tag::Symbol) throw Malformed{"unknown symbol " + w};
      return bound(it->second);
    }
    if (w[0] == '%') {
      for (std::size_t i = 0; i < kPrototypeIntrinsics.size(); ++i) {
        // The table's names include the percent sign, so the word is compared whole. The object
        // comes from the current realm.
        if (kPrototypeIntrinsics[i].name == w) {
          return realm_intrinsic_default_prototype(current_intrinsics(), static_cast<PrototypeIntrinsicId>(i));
        }
      }
      throw Malformed{"unknown intrinsic " + w};
    }
    // A lone minus sign is not a number and falls through to the names. `-Infinity` was dealt with
    // above.
    if ((w[0] >= '0' && w[0] <= '9') || (w[0] == '-' && w.size() > 1)) {
      if (w.back() == 'n') {
        // The suffix is cut off and the digits go through the engine's own conversion, so `12n`
        // converts the string "12" and size is not limited by a C++ integer.
        Completion<Value> b = string_to_big_int(*agent_, make_string(w.substr(0, w.size() - 1)));
        if (b.is_throw() || !b.value().is_bigint()) throw Malformed{"bad BigInt " + w};
        return b.value();
      }
      char* end = nullptr;
      double d = std::strtod(w.c_str(), &end);
      // The whole word must be consumed: strtod would read `1x` as 1 and stop, and that is refused
      // here.
      if (end != w.c_str() + w.size()) throw Malformed{"bad number " + w};
      return number_from_f64(heap_, d);
    }
    auto it = names_.find(w);
    // A name bound to a symbol is refused as well, because symbols need their @ prefix.
    if (it == names_.end() || !bound(it->second).is_object()) throw Malformed{"unknown name " + w};
    return bound(it->second);
  }

  Object object_operand(Cursor& c) {
    Value v = value_operand(c);
    if (!v.is_object()) throw Malformed{"not an object"};
    // Rebuilds the object form from the same tag and handle, so it refers to the same record.
    return Object::make(v.tag(), v.handle());
  }

  WeakMapRecord& weak_map_operand(Cursor& c) {
    Value v = value_operand(c);
    if (v.tag() != Tag::WeakMap) throw Malformed{"not a WeakMap"};
    // The result refers into the heap's records and is meant for immediate use within one command.
    return heap_.get(BaseIndex<WeakMapRecord>::from_raw(v.handle()));
  }
  BaseIndex<FinalizationRegistryRecord> registry_operand(Cursor& c) {
    Value v = value_operand(c);
    if (v.tag() != Tag::FinalizationRegistry) throw Malformed{"not a FinalizationRegistry"};
    // Returns an index and not a reference, so the caller can read more operands before it looks
    // the record up.
    return BaseIndex<FinalizationRegistryRecord>::from_raw(v.handle());
  }
  WeakKey weak_key_operand(Cursor& c) {
    Value v = value_operand(c);
    // Numbers, strings and other plain values have no identity that could die, so they cannot be
    // weak keys.
    if (!WeakKey::can_hold(v)) throw Malformed{"a weak key must be an object or a symbol"};
    return WeakKey::of(v);
  }

  Object prototype_operand(Cursor& c) {
    Value v = value_operand(c);
    // Null means no prototype, which object_internal_set_prototype and the creation of objects
    // take as the empty object.
    if (v.is_null()) return Object::none();
    if (!v.is_object()) throw Malformed{"a prototype is an object or null"};
    return Object::make(v.tag(), v.handle());
  }

  PropertyKey key_operand(Cursor& c) {
    PropertyKey k = value_to_property_key(heap_, value_operand(c));
    // Converting an object to a key could call its methods. The driver accepts only values that
    // become keys without that.
    if (k.is_no_key()) throw Malformed{"not a key without user code"};
    return k;
  }

  PropertyDescriptor descriptor_operand(Cursor& c) {
    // Starts with every field absent. Absence matters: `{}` and `{value: undefined}` are different
    // descriptors to the define operations.
    PropertyDescriptor d;
    c.expect('{');
    if (c.peek() == '}') {
      c.expect('}');
      return d;
    }
    for (;;) {
      std::string field = c.word();
      c.expect(':');
      Value v = value_operand(c);
      auto flag = [&](std::uint8_t& f) {
        // Numbers and other truthy values are not converted, so a typing error in a script is not
        // taken for true.
        if (v != kTrue && v != kFalse) throw Malformed{field + " takes true or false"};
        f = PropertyDescriptor::flag(v == kTrue);
      };
      if (field == "value") d.value = v;
      else if (field == "writable") flag(d.writable);
      else if (field == "enumerable") flag(d.enumerable);
      else if (field == "configurable") flag(d.configurable);
      else if (field == "get") d.get = v;
      else if (field == "set") d.set = v;
      else throw Malformed{"unknown field " + field};
      if (c.peek() == ',') {
        c.expect(',');
        // The next round demands a field name, so a comma before the closing brace is an error.
        continue;
      }
      c.expect('}');
      return d;
    }
  }

  // --- Printing ----------------------------------------------------------------
  std::string print_object(Object o) {
    // A missing prototype prints as `null`, the same word that prototype_operand reads.
    if (o.is_none()) return "null";
    return print_value(o.value());
  }

  std::string quote(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      unsigned char ch = static_cast<unsigned char>(bytes[i]);
      // Quotes and backslashes are escaped, so the printed text can be read back as a string
      // operand.
      if (ch == '"' || ch == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(ch));
      } else if (ch < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", ch);
        out += buf;
      } else if (ch == 0xED && i + 2 < bytes.size() && (static_cast<unsigned char>(bytes[i + 1]) & 0xE0) == 0xA0) {
        // A lone surrogate in WTF-8.
        std::uint32_t cp = 0xD000 | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3F) << 6) |
                           (static_cast<unsigned char>(bytes[i + 2]) & 0x3F);
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        out += buf;
        // Passes the two continuation bytes; the loop's own step passes the first.
        i += 2;
      } else {
        // Other bytes are copied as they are, so text beyond ASCII stays readable UTF-8.
        out.push_back(static_cast<char>(ch));
      }
    }
    return out + "\"";
  }

  // Searches the prototypes of every realm. One of the current realm prints by its bare name, one
  // of another realm with the realm added, such as a name ending in @B. An empty result means that
  // the value is no such prototype.
  std::string intrinsic_name(Value v) {
    for (const auto& [rname, r] : realms_) {
      const RealmIntrinsics& in = heap_.get(r.realm).intrinsics;
      for (std::size_t i = 0; i < kPrototypeIntrinsics.size(); ++i) {
        if (realm_intrinsic_default_prototype(in, static_cast<PrototypeIntrinsicId>(i)).value() == v) {
          std::string n(kPrototypeIntrinsics[i].name);
          return rname == current_realm_ ? n : n + "@" + rname;
        }
      }
    }
    return "";
  }

  std::string print_value(Value v) {
    // Bound names win over every other form, so scripts see the names they chose. Should two names
    // hold one value, the first in sorted order is printed.
    for (const auto& [n, word] : names_) {
      if (bound(word) == v) return v.tag() == Tag::Symbol ? "@" + n : n;
    }
    if (v.is_undefined()) return "undefined";
    if (v.is_null()) return "null";
    if (v.tag() == Tag::Boolean) return v.boolean_value() ? "true" : "false";
    if (v.is_number()) return std::string(string_bytes(heap_, number_to_string_value(heap_, v)));
    if (v.is_string()) return quote(string_bytes(heap_, v));
    // BigInts outside the small form are not expanded; they end up in the last line as tag name
    // and handle.
    if (v.tag() == Tag::SmallBigInt) return std::to_string(v.int_payload()) + "n";
    if (v.is_object()) {
      std::string n = intrinsic_name(v);
      if (!n.empty()) return n;
    }
    // The handle tells unnamed objects of one kind apart. It depends on the order of allocation,
    // so output using it changes when earlier commands do.
    return std::string("<") + tag_info(v.tag()).name + " #" + std::to_string(v.handle()) + ">";
  }

  std::string print_key(PropertyKey k) {
    if (k.is_integer()) return std::to_string(k.integer_value());
    // Private names have no value form to print and are told apart by handle. The test comes
    // before as_value for that reason.
    if (k.is_private_name()) return "#" + std::to_string(k.handle());
    return print_value(k.as_value());
  }

  std::string print_descriptor(const PropertyDescriptor& d) {
    std::vector<std::string> parts;
    // Called for fields that are present, so anything other than the true flag means false.
    auto flag = [](std::uint8_t f) { return f == kFlagTrue ? "true" : "false"; };
    if (d.has_value()) parts.push_back("value: " + print_value(d.value));
    if (d.has_writable()) parts.push_back(std::string("writable: ") + flag(d.writable));
    if (d.has_get()) parts.push_back("get: " + print_value(d.get));
    if (d.has_set()) parts.push_back("set: " + print_value(d.set));
    if (d.has_enumerable()) parts.push_back(std::string("enumerable: ") + flag(d.enumerable));
    if (d.has_configurable()) parts.push_back(std::string("configurable: ") + flag(d.configurable));
    // Fields appear in a fixed order, whatever order the script gave, and absent ones are left
    // out, so equal descriptors print alike.
    std::string out = "{";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out + "}";
  }

  std::string print_shape(ShapeWord w) {
    const ObjectShape s = heap_shape(heap_, w);
    // Indexed by the numeric value that shape_sort returns, so the order has to match.
    static const char* const kSorts[] = {"root", "tree", "private"};
    std::string keys = "[";
    std::span<const PropertyKey> ks =
        s.key_count ? property_key_array_get(heap_.elements, s.keys.cls, s.keys.index, s.key_count)
                    : std::span<const PropertyKey>();
    for (std::size_t i = 0; i < ks.size(); ++i) keys += (i ? "," : "") + print_key(ks[i]);
    keys += "]";
    return "word=" + hex32(w.bits()) + " sort=" + kSorts[static_cast<int>(shape_sort(heap_, w))] +
           " count=" + std::to_string(s.key_count) + " keys=" + keys +
           " keyclass=" + kClassNames[static_cast<std::uint8_t>(s.keys.cls)] +
           " valuesclass=" + kClassNames[static_cast<std::uint8_t>(s.values_class)] + " proto=" + print_object(s.prototype);
  }

  std::string print_entries(CacheHandle cache) {
    std::vector<std::string> parts;
    // A key's entries are spread over linked records with four places in each. The walk follows
    // `next` until the handle is empty.
    for (CacheHandle at = cache; !at.is_none();) {
      const PropertyLookupCacheRecord& r = heap_.get(at.get());
      for (int i = 0; i < 4; ++i) {
        // Unused places are skipped, and later ones are still examined.
        if (r.shapes[i].is_none()) continue;
        std::uint16_t f = r.flags[i];
        // Slot number and markers share one 16-bit word, so the mask has to be applied before the
        // slot is printed.
        std::string slot = std::to_string(f & PropertyLookupCacheRecord::kSlotMask);
        std::string e = hex32(r.shapes[i].bits());
        // Absence is tested first: such an entry records that the lookup found nothing, so slot
        // and holder are not printed.
        if ((f & PropertyLookupCacheRecord::kAbsent) != 0) {
          e += " absent";
        } else if ((f & PropertyLookupCacheRecord::kPrototype) != 0) {
          // Holders are stored apart from the shapes and are needed only when the property belongs
          // to a prototype.
          e += " proto " + slot + " " + print_object(cache_holders_of(heap_, at.get()).holders[i]);
        } else {
          e += " own " + slot;
        }
        parts.push_back(e);
      }
      at = r.next;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out + "]";
  }

  std::string census() {
    std::string out = "census";
// Expanded once for each kind of heap record, so a kind added to that list shows up here without
// further change. Kinds with no records are left out.
#define QW_CENSUS(kind, record, member, name, ...) \
  if (!heap_.member.empty()) out += std::string(" ") + name + "=" + std::to_string(heap_.member.size());
    QW_HEAP_RECORD_KINDS(QW_CENSUS)
#undef QW_CENSUS
    return out;
  }

  // Declared ahead of heap_, which refers into it. Members are initialised in this order, so
  // swapping the two would bind the reference through an agent not yet there.
  std::unique_ptr<Agent> agent_;
  Heap& heap_;
  testkit::TestHostHooks& hooks_;
  std::map<std::string, testkit::TestRealm> realms_;
  std::string current_realm_;
  // Each word is a Global root that stays in force until the name is dropped or bound again.
  std::map<std::string, RootWord> names_;
  // The heap's allocation counter as of the last `charges` or `collect`.
  std::uint64_t last_charges_ = 0;
};

int run_script(int argc, char** argv) {
  std::optional<std::uint64_t> seed;
  std::uint32_t stress = 0;
  const char* script = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--seed=", 0) == 0) {
      // The prefix is seven characters long; the rest is read as hexadecimal.
      seed = std::strtoull(a.c_str() + 7, nullptr, 16);
    } else if (a.rfind("--gc-stress=", 0) == 0) {
      char* end = nullptr;
      unsigned long n = std::strtoul(a.c_str() + 12, &end, 10);
      // Rejects trailing text, a missing number (which reads as 0) and periods that do not fit in
      // 32 bits.
      if (*end != 0 || n == 0 || n > 0xFFFFFFFFul) {
        std::cerr << "error: --gc-stress takes a period from 1\n";
        return 2;
      }
      stress = static_cast<std::uint32_t>(n);
    } else if (!script) {
      // The first argument that is no known option is taken as the script, so a misspelled option
      // shows up as a file that cannot be opened.
      script = argv[i];
    } else {
      std::cerr << "usage: kelvo_objects [--seed=HEX] [--gc-stress=N] [SCRIPT]\n";
      return 2;
    }
  }
  // Lives outside the block below because the input reference may refer to it for the whole run.
  std::ifstream file;
  if (script) {
    file.open(script);
    if (!file) {
      std::cerr << "error: cannot open " << script << "\n";
      return 2;
    }
  }
  std::istream& in = script ? file : std::cin;
  // In place before the agent is built, so that a fatal stop during set-up also unwinds to the
  // handler at the end.
  FatalBoundary boundary;
  try {
    // Declared ahead of the agent and the driver, so it is destroyed after them. Both hold on to
    // its address.
    testkit::TestHostHooks hooks;
    std::unique_ptr<Agent> agent;
    if (seed) {
      // Set before the agent exists, so that everything it hashes uses these keys. The second key
      // is computed from the first, so one seed fixes both and a run can be repeated.
      thread_hash_keys_seed(*seed, *seed ^ 0x9E3779B97F4A7C15ull);
      agent = std::make_unique<Agent>(&hooks);
      agent_begin_outermost_run(*agent);
    } else {
      agent = testkit::make_test_agent(&hooks);
    }
    // Explicit in every build: scripts print handles and counts of records.
    agent_set_gc_stress(*agent, GcStressOptions{stress, 0, stress == 1});
    // Takes over the agent. Stress mode is already on at this point, so the making of realm A runs
    // under it too.
    Driver driver(std::move(agent), hooks);
    std::string line;
    // Counts skipped lines as well, so the number in an error message is the line's number in the
    // script.
    for (int n = 1; std::getline(in, line); ++n) {
      std::size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string::npos || line[start] == '#') continue;
      // Removes the carriage return of a CRLF ending, which Cursor would otherwise read as part of
      // the last word. The start found above stays valid, since it is not at that character.
      if (line.back() == '\r') line.pop_back();
      try {
        std::string out = driver.run(std::string_view(line).substr(start));
        std::cout << out << "\n";
      } catch (const Malformed& m) {
        // Flushed first so that the results of earlier lines appear before the error when both
        // streams go to one place.
        std::cout.flush();
        std::cerr << "error: line " << n << ": " << m.text << "\n";
        return 2;
      } catch (const std::logic_error& e) {
        // Covers what stoul and stoull throw for text that is no number or is out of range.
        std::cout.flush();
        std::cerr << "error: line " << n << ": " << e.what() << "\n";
        return 2;
      }
    }
  } catch (const FatalError& e) {
    // Written to standard output, since a fatal stop is a result that scripts can expect, unlike a
    // malformed line.
    std::cout << "fatal: " << e.message << "\n";
    return 3;
  }
  return 0;
}

// Scripts run on a thread of 8 MiB like a script thread, so that the stack
// guard's allowance is what the engine has in the product.
struct ScriptThread {
  int argc;
  char** argv;
  // Written by the script thread and read after the join, so it needs no lock.
  int result = 0;
};

// Has the signature that pthread_create asks for. The exit status travels in the struct, and the
// returned pointer is not used.
void* script_thread_main(void* p) {
  auto* t = static_cast<ScriptThread*>(p);
  t->result = run_script(t->argc, t->argv);
  return nullptr;
}

int run_main(int argc, char** argv) {
  // Lives on this function's stack while the thread uses its address, which holds because the
  // function waits for the thread.
  ScriptThread t{argc, argv};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 8 << 20 is 8388608 bytes. It has to be set in the attributes before the thread is created.
  pthread_attr_setstacksize(&attr, std::size_t(8) << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attr, script_thread_main, &t) != 0) {
    std::cerr << "error: cannot start the script thread\n";
    return 2;
  }
  // Must come before the result is read: it waits for the thread and makes its write visible here.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::cout.flush();
  return t.result;
}

}  // namespace
}  // namespace kelvo

// Passes the driver's status on as the exit code of the process.
int main(int argc, char** argv) { return kelvo::run_main(argc, argv); }
