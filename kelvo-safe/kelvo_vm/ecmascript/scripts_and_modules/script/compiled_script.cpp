/*
 * Turns a compiled script into plain data that refers to its heap objects by list index, and
 * builds a new script record from that data in a given realm. On the way out,
 * `copy_compiled_script` walks from the script record through its functions to its body, and
 * `ExportState` gives each string, object constant, cache, shape and executable met one index.
 * Executables are appended only after those they refer to, with the body last. On the way in,
 * `import_compiled_script` relies on that order: it fills the shared lists first and then creates
 * the executables front to back. Export reports what it can't carry as a failure text, while
 * import treats inconsistent data as fatal.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script/compiled_script.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/lazy_function.h"

#include <map>
#include <unordered_map>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

// The working state of one export. The tables map heap handles or words to positions in the lists
// of `out`, so something reached twice is stored once. Their keys are raw handles, which mean
// something only while the heap isn't collected; `copy_compiled_script` holds a `NoGcGuard` for as
// long as this lives.
struct ExportState {
  Agent& agent;
  ExportedScript& out;
  // The two prototypes of the script's own realm. A constant equal to one of them is exported as a
  // kind, not as an object, and `object_prototype` is also the one non-null prototype a shape may
  // have.
  Value object_prototype;
  Value function_prototype;
  std::unordered_map<std::uint32_t, std::uint32_t> string_table;
  // Object constants by value word (the same indices a linear search of
  // the list would find, in constant time).
  std::unordered_map<std::uint64_t, std::uint32_t> object_table;
  // Holds finished executables only. One still being copied is in `in_progress` instead, since its
  // index isn't known until everything it refers to has been appended.
  std::unordered_map<std::uint32_t, std::uint32_t> executable_table;
  std::vector<std::uint32_t> in_progress;
  std::unordered_map<std::uint32_t, std::uint32_t> cache_table;
  // Keyed by the whole shape word, flag included: the extensible and the non-extensible form of
  // one shape get separate entries.
  std::map<std::uint32_t, std::uint32_t> shape_map;
};

namespace {

// A list is refused once it has this many entries, so the last index handed out is at most
// 4294967295 and the casts to 32 bits lose nothing.
constexpr std::uint64_t kListLimit = 1ull << 32;

// The failure texts of an export. They travel as `string_view`s up through each nested call into
// `ExportFailure`, so they must have static storage.
constexpr std::string_view kShortHeapString = "a heap string short enough to be a small string";
constexpr std::string_view kTooManyStrings = "too many strings";
constexpr std::string_view kNotALiteralObject = "an object constant that is not a RegExp or template literal's";
constexpr std::string_view kTooManyObjectConstants = "too many object constants";
constexpr std::string_view kNotATemplate = "an array constant that is not a template object";
constexpr std::string_view kUsedRegExp = "a RegExp literal that was used";
constexpr std::string_view kTooManyExecutables = "too many executables";
constexpr std::string_view kSelfReference = "an executable that refers to itself";
constexpr std::string_view kCacheWithoutKey = "a property lookup cache without a key";
constexpr std::string_view kSymbolKey = "a symbol or private name property key";
constexpr std::string_view kTooManyCaches = "too many property lookup caches";
constexpr std::string_view kOtherPrototype = "an object literal shape with another prototype";
constexpr std::string_view kTooManyShapes = "too many object shapes";
constexpr std::string_view kBodyFromFunctions = "a script executable referred to from its own functions";

// A value or a failure text. `T` can't itself be `std::string_view`, because `QW_EXPORT_TRY` finds
// the failure by its type, which has to be unique in the variant.
template <class T>
using Result = std::variant<T, std::string_view>;

// Unwraps a result into `target`, or returns its failure from the caller.
#define QW_EXPORT_TRY(target, expr)                         \
  do {                                                      \
    auto qw_result_ = (expr);                               \
    if (auto* qw_failure_ = std::get_if<std::string_view>(&qw_result_)) return *qw_failure_; \
    target = std::move(std::get<0>(qw_result_));            \
  } while (0)

// Small strings and integers fit in the key word, so they are carried as the word without its low
// tag byte; `imported_key` shifts them back and adds the tag again. A heap string goes through the
// shared string list. Other tags are refused, as a symbol or private name has no form outside its
// heap here.
Result<ExportedPropertyKey> export_key(ExportState& state, PropertyKey key) {
  switch (key.tag_byte()) {
    case static_cast<std::uint8_t>(Tag::SmallString): return ExportedPropertyKey{ExportedPropertyKey::Kind::Inline, key.bits() >> 8};
    case static_cast<std::uint8_t>(Tag::Integer): return ExportedPropertyKey{ExportedPropertyKey::Kind::Integer, key.bits() >> 8};
    case static_cast<std::uint8_t>(Tag::String): {
      ExportedString s;
      QW_EXPORT_TRY(s, export_string(state, key.as_value()));
      return ExportedPropertyKey{ExportedPropertyKey::Kind::Indexed, s.payload};
    }
    default: return kSymbolKey;
  }
}

// Executable 0 stands for "none" in the heap records and becomes an empty optional;
// `executable_at` in the import turns it back into 0. Any other handle is copied with all it
// refers to before its index is returned.
Result<std::optional<std::uint32_t>> export_optional(ExportState& state, std::uint32_t executable) {
  if (executable == 0) return std::optional<std::uint32_t>();
  std::uint32_t index = 0;
  QW_EXPORT_TRY(index, copy_script_executable(state, executable));
  return std::optional<std::uint32_t>(index);
}

// Only the key of a cache is exported, not what it has learned; the import asks for the cache of
// that key in its own agent. Sites that share a cache get the same index and so share one again
// afterwards.
Result<std::uint32_t> export_cache(ExportState& state, CacheHandle cache) {
  if (auto found = state.cache_table.find(cache.raw()); found != state.cache_table.end()) return found->second;
  std::optional<PropertyKey> key = property_lookup_cache_key(state.agent, cache);
  if (!key) return kCacheWithoutKey;
  ExportedPropertyKey exported;
  QW_EXPORT_TRY(exported, export_key(state, *key));
  if (state.out.cache_keys.size() >= kListLimit) return kTooManyCaches;
  // Taken after `export_key`, which may append a string but never a cache key, so the index still
  // matches the position pushed to.
  auto index = static_cast<std::uint32_t>(state.out.cache_keys.size());
  state.out.cache_keys.push_back(exported);
  state.cache_table.emplace(cache.raw(), index);
  return index;
}

Result<std::uint32_t> export_shape(ExportState& state, ShapeWord word) {
  if (auto found = state.shape_map.find(word.bits()); found != state.shape_map.end()) return found->second;
  Heap& heap = state.agent.heap;
  const ObjectShape& shape = heap.get(word.handle());
  // The exported form records the prototype as a single flag, null or the realm's
  // Object.prototype, so a shape with another prototype can't be described and fails the whole
  // export.
  if (!shape.prototype.is_none() && shape.prototype.value() != state.object_prototype) return kOtherPrototype;
  ExportedShape exported;
  exported.null_prototype = shape.prototype.is_none();
  exported.extensible = !word.not_extensible();
  std::vector<PropertyKey> keys;
  if (shape.key_count != 0) {
    std::span<const PropertyKey> stored =
        property_key_array_get(heap.elements, shape.keys.cls, shape.keys.index, shape.key_count);
    keys.assign(stored.begin(), stored.end());
  }
  for (PropertyKey key : keys) {
    // The stored keys end at the first filler: an array of a, b, filler gives two exported keys.
    // Their order must be kept, because the import adds them one by one and so determines each
    // property's position.
    if (key == PropertyKey::filler()) break;
    ExportedPropertyKey k;
    QW_EXPORT_TRY(k, export_key(state, key));
    exported.keys.push_back(k);
  }
  if (state.out.shapes.size() >= kListLimit) return kTooManyShapes;
  auto index = static_cast<std::uint32_t>(state.out.shapes.size());
  state.out.shapes.push_back(std::move(exported));
  state.shape_map.emplace(word.bits(), index);
  return index;
}

ExportedFunctionData function_data(std::uint32_t span_start, std::uint32_t span_end, std::uint32_t expected,
                                   std::optional<std::uint32_t> executable, std::uint8_t kind, std::uint8_t strict) {
  return ExportedFunctionData{span_start, span_end, expected, executable, kind, strict};
}

// Binding sites name themselves by the key `binding_site_name_key` gives a
// string constant; the first pool position of each key names them across.
std::vector<std::uint16_t> site_positions(const ExecutableCode& code) {
  // `emplace` leaves an existing entry alone, which is what makes the first position win when
  // several constants give the same key.
  std::unordered_map<std::uint64_t, std::uint16_t> positions;
  for (std::size_t i = 0; i < code.constants.size(); ++i) {
    Value c = code.constants[i];
    if (!c.is_string()) continue;
    // 0xFFFF doubles as "no name" in the result, so a constant at position 65535 or beyond can't
    // be named: a site whose name first occurs at 70000 is exported as 0xFFFF and imported with an
    // unknown name.
    positions.emplace(binding_site_name_key(c), static_cast<std::uint16_t>(i >= 0xFFFF ? 0xFFFF : i));
  }
  std::vector<std::uint16_t> names;
  names.reserve(code.sites.size());
  for (const BindingSiteCache& site : code.sites) {
    auto found = positions.find(site.name_key);
    names.push_back(site.name_key == BindingSiteCache::kUnknownSiteName || found == positions.end() ? 0xFFFF
                                                                                                   : found->second);
  }
  return names;
}

// Drops the spare capacity left by `push_back`, since the exported lists no longer grow once they
// are finished.
template <class T>
void shrink(std::vector<T>& v) {
  v.shrink_to_fit();
}

// Makes owned copies, so the exported script doesn't depend on the record's storage. Order and
// duplicates stay as they are.
std::vector<std::string> copy_names(const MeterVec<MeterString>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const MeterString& n : names) out.emplace_back(n.view());
  return out;
}

}  // namespace

// Gives a small string as its payload and a heap string as an index into `out.strings`, adding the
// text on first sight. The caller must pass a string: any value without the heap string tag is
// taken as inline.
std::variant<ExportedString, std::string_view> export_string(ExportState& state, Value v) {
  if (v.tag() != Tag::String) return ExportedString{ExportedString::Kind::Inline, v.payload()};
  if (auto found = state.string_table.find(v.handle()); found != state.string_table.end()) {
    return ExportedString{ExportedString::Kind::Indexed, found->second};
  }
  std::string_view bytes = string_bytes(state.agent.heap, v);
  // Heap strings start at 8 bytes. A 7-byte text would not come back as a heap string on import,
  // so it is refused here instead of changing its representation.
  if (bytes.size() < 8) return kShortHeapString;
  // The flag marks bytes that are not valid UTF-8, such as a lone surrogate in WTF-8. The import
  // picks its string constructor by it.
  ExportedStringData data{std::string(bytes), !utf8_is_valid(bytes)};
  if (state.out.strings.size() >= kListLimit) return kTooManyStrings;
  auto index = static_cast<std::uint32_t>(state.out.strings.size());
  state.out.strings.push_back(std::move(data));
  state.string_table.emplace(v.handle(), index);
  return ExportedString{ExportedString::Kind::Indexed, index};
}

// Encodes one constant. Primitives are self-contained apart from heap strings; whatever falls out
// of the switch is treated as an object and must be one of the two prototypes, a template object
// or an unused RegExp literal.
std::variant<ExportedConstant, std::string_view> export_constant(ExportState& state, Value v) {
  using K = ExportedConstant::Kind;
  ExportedConstant c;
  Heap& heap = state.agent.heap;
  switch (v.tag()) {
    case Tag::Undefined: c.kind = K::Undefined; return c;
    case Tag::Null: c.kind = K::Null; return c;
    case Tag::Boolean: c.kind = K::Boolean; c.payload = v.boolean_value() ? 1 : 0; return c;
    case Tag::String:
    case Tag::SmallString:
      c.kind = K::String;
      QW_EXPORT_TRY(c.string, export_string(state, v));
      return c;
    case Tag::Number:
      c.kind = K::Number;
      // The bits of the double are carried, not a rendering of it, so negative zero and every
      // fraction arrive exactly.
      c.payload = std::bit_cast<std::uint64_t>(heap.get(BaseIndex<NumberHeapData>::from_raw(v.handle())).value);
      return c;
    case Tag::Integer: c.kind = K::Integer; c.payload = v.payload(); return c;
    case Tag::SmallF64: c.kind = K::SmallFloat; c.payload = v.payload(); return c;
    case Tag::SmallBigInt: c.kind = K::SmallBigInt; c.payload = v.payload(); return c;
    case Tag::BigInt: {
      const numerus::SignedBigInt& b = heap.get(BaseIndex<BigIntHeapData>::from_raw(v.handle())).value;
      c.kind = K::BigInt;
      // The sign goes in the payload and the magnitude in `digits`, in the order the slice has
      // them; `import_constant_value` hands the same slice to `from_slice`.
      c.payload = static_cast<std::uint8_t>(b.sign);
      numerus::DigitSlice digits = b.magnitude.digits();
      c.digits.assign(digits.begin(), digits.end());
      return c;
    }
    default: break;
  }
  c.kind = K::ObjectConstant;
  // Identity matters for objects: a template object or RegExp literal referred to from two
  // constant pools must be one object after the import too, so the second reference reuses the
  // first index.
  if (auto found = state.object_table.find(v.bits()); found != state.object_table.end()) {
    c.payload = found->second;
    return c;
  }
  ObjectConstant object;
  // The prototypes are compared before the tags are looked at, so they are recorded as a role. The
  // import then uses the target realm's own prototypes and creates nothing for them.
  if (v == state.object_prototype) {
    object.kind = ObjectConstant::Kind::ObjectPrototype;
  } else if (v == state.function_prototype) {
    object.kind = ObjectConstant::Kind::FunctionPrototype;
  } else if (v.tag() == Tag::Array) {
    QW_EXPORT_TRY(object, export_template_object(state, Object::make(Tag::Array, v.handle())));
  } else if (v.tag() == Tag::RegExp) {
    QW_EXPORT_TRY(object, export_regexp_literal(state, Object::make(Tag::RegExp, v.handle())));
  } else {
    return kNotALiteralObject;
  }
  if (state.out.object_constants.size() >= kListLimit) return kTooManyObjectConstants;
  auto index = static_cast<std::uint32_t>(state.out.object_constants.size());
  state.out.object_constants.push_back(std::move(object));
  state.object_table.emplace(v.bits(), index);
  c.payload = index;
  return c;
}

// Accepts an array only if it looks like a tagged template's strings array: it has a backing
// object with a `raw` property that holds an array of the same length. Other properties are not
// examined. Only the two element lists are exported, and `create_template_object` rebuilds the
// rest.
std::variant<ObjectConstant, std::string_view> export_template_object(ExportState& state, Object array) {
  Heap& heap = state.agent.heap;
  BackingSlot backing = heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).backing;
  if (backing.is_none()) return kNotATemplate;
  KeyPosition raw_at = shape_find_key(heap, backing.get(), property_key_from_text(heap, "raw"));
  if (!raw_at.found) return kNotATemplate;
  // The position found in the shape is also the slot in the values of the same backing object, so
  // no general property lookup, which could run script code, is needed.
  Value raw_value = ordinary_values_slice(heap, backing.get())[raw_at.position];
  if (raw_value.tag() != Tag::Array) return kNotATemplate;
  Object raw_array = Object::make(Tag::Array, raw_value.handle());

  // Both element lists as plain values (holes as empty words); a length
  // beyond the reserved slots is holes too.
  auto elements_of = [&](Object a) {
    ArrayElements e = array_elements(heap, a);
    std::vector<Value> values(e.vector.length, Value());
    for (std::size_t i = 0; i < e.slots.size() && i < values.size(); ++i) values[i] = e.slots[i];
    return values;
  };
  std::vector<Value> cooked = elements_of(array);
  std::vector<Value> raw = elements_of(raw_array);
  if (cooked.size() != raw.size()) return kNotATemplate;
  ObjectConstant out;
  out.kind = ObjectConstant::Kind::TemplateObject;
  // A cooked entry may be undefined: a tagged template with an invalid escape has no cooked string
  // for that part, only a raw one. Such an entry stays a default constant. Raw entries must all be
  // strings, so a hole among them is refused below.
  for (Value v : cooked) {
    ExportedConstant c;
    if (v.is_string()) {
      QW_EXPORT_TRY(c, export_constant(state, v));
    } else if (!v.is_undefined()) {
      return kNotATemplate;
    }
    out.cooked.push_back(std::move(c));
  }
  for (Value v : raw) {
    if (!v.is_string()) return kNotATemplate;
    ExportedConstant c;
    QW_EXPORT_TRY(c, export_constant(state, v));
    out.raw.push_back(std::move(c));
  }
  return out;
}

std::variant<ObjectConstant, std::string_view> export_regexp_literal(ExportState& state, Object regexp) {
  const RegExpRecord& r = state.agent.heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle()));
  // Only source and flags are carried, so a RegExp whose `last_index` has moved or that has gained
  // a backing object would lose state. With no backing, a `last_index` of 0 or 0xFFFFFFFF passes;
  // 3, for example, is refused.
  if (!r.backing.is_none() || (r.last_index != 0 && r.last_index != 0xFFFFFFFFu)) return kUsedRegExp;
  ObjectConstant out;
  out.kind = ObjectConstant::Kind::RegExpLiteral;
  out.flags = r.flags;
  Value source = r.source;
  QW_EXPORT_TRY(out.source, export_string(state, source));
  return out;
}

// Copies one executable depth first. Everything it refers to is appended before it, so each
// executable index inside the copy is lower than the copy's own. If a script function contains one
// inner function, the inner one gets 0 and the outer one 1.
std::variant<std::uint32_t, std::string_view> copy_script_executable(ExportState& state, std::uint32_t h) {
  if (auto found = state.executable_table.find(h); found != state.executable_table.end()) return found->second;
  // These are the executables whose copying has begun but not ended, outermost first. Meeting one
  // again means a cycle, for which no order with references only to earlier entries exists;
  // without this check the recursion would not end.
  for (std::uint32_t open : state.in_progress) {
    if (open == h) return kSelfReference;
  }
  state.in_progress.push_back(h);

  // A function not called yet is compiled now: the copy holds code.
  compile_lazy_function(state.agent, h);
  // The lists are copied first: the walk below reads other executables.
  const ExecutableRecord& record = state.agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(h));
  // A missing code record is a broken engine state and not a script that can't be exported,
  // because the lazy compile has just run; hence a fatal stop and not a failure text.
  if (!record.code) engine_fatal("an executable without its code record");
  ExportedExecutable out;
  out.instructions = record.instructions;
  out.positions = record.positions;
  out.switch_tables = record.switch_tables;
  out.direct_arguments = record.direct_arguments;
  out.direct_argument_count = record.direct_argument_count;
  out.environment_need = record.environment_need;
  out.site_names = site_positions(*record.code.get());
  std::vector<Value> constants(record.code->constants.begin(), record.code->constants.end());
  std::vector<CacheHandle> caches;
  caches.reserve(record.code->lookup_caches.size());
  for (const LookupCacheSite& site : record.code->lookup_caches) caches.push_back(site.cache);
  std::vector<Value> wide(record.wide_constants.begin(), record.wide_constants.end());
  std::vector<ShapeWord> shapes(record.shapes.begin(), record.shapes.end());
  std::vector<FunctionTableEntry> functions(record.functions.begin(), record.functions.end());
  std::vector<ArrowFunctionRecord> arrows(record.arrows.begin(), record.arrows.end());
  std::vector<ClassRecord> classes(record.classes.begin(), record.classes.end());
  // The last read through `record`. The recursive calls below may compile further functions into
  // the same heap, so from here on only the local copies are used.
  std::uint32_t companion = record.derived_constructor_initialiser;

  // The instructions are copied unchanged, so each list here keeps its length and order: an entry
  // must be found at the same position after the import.
  for (const FunctionTableEntry& f : functions) {
    ExportedFunctionExpression e;
    std::optional<std::uint32_t> exe;
    QW_EXPORT_TRY(exe, export_optional(state, f.executable));
    e.data = function_data(f.span_start, f.span_end, f.expected_arguments, exe, f.kind, f.strict);
    // A name that isn't a string is exported as `NoName`, which the import turns back into an
    // empty value. This keeps a function without a name apart from one named by the empty string.
    if (f.name.is_string()) {
      QW_EXPORT_TRY(e.name, export_string(state, f.name));
    } else {
      e.name = ExportedString{ExportedString::Kind::NoName, 0};
    }
    e.name_state = f.name_state;
    e.node_flag = f.node_flag;
    out.functions.push_back(std::move(e));
  }
  for (const ArrowFunctionRecord& a : arrows) {
    std::optional<std::uint32_t> exe;
    QW_EXPORT_TRY(exe, export_optional(state, a.executable));
    out.arrows.push_back(
        ExportedArrowFunction{function_data(a.span_start, a.span_end, a.expected_arguments, exe, a.kind, a.strict),
                              a.name_state});
  }
  for (const ClassRecord& c : classes) {
    std::optional<std::uint32_t> exe;
    QW_EXPORT_TRY(exe, export_optional(state, c.executable));
    out.classes.push_back(ExportedClass{exe, c.derived});
  }
  QW_EXPORT_TRY(out.companion, export_optional(state, companion));
  for (CacheHandle cache : caches) {
    std::uint32_t index = 0;
    QW_EXPORT_TRY(index, export_cache(state, cache));
    out.caches.push_back(index);
  }
  for (Value c : constants) {
    ExportedConstant e;
    QW_EXPORT_TRY(e, export_constant(state, c));
    out.constants.push_back(std::move(e));
  }
  for (Value c : wide) {
    ExportedConstant e;
    QW_EXPORT_TRY(e, export_constant(state, c));
    out.wide_constants.push_back(std::move(e));
  }
  for (ShapeWord w : shapes) {
    std::uint32_t index = 0;
    QW_EXPORT_TRY(index, export_shape(state, w));
    out.shapes.push_back(index);
  }
  if (state.out.executables.size() >= kListLimit) return kTooManyExecutables;
  shrink(out.caches);
  shrink(out.constants);
  shrink(out.wide_constants);
  shrink(out.shapes);
  shrink(out.functions);
  shrink(out.arrows);
  shrink(out.classes);
  // The index is known only now, after the nested copies have been appended. The handle moves from
  // `in_progress` to the table, so later references find it finished. On a failure above it stays
  // in `in_progress`, which is harmless only because the first failure ends the whole export.
  auto index = static_cast<std::uint32_t>(state.out.executables.size());
  state.out.executables.push_back(std::move(out));
  state.executable_table.emplace(h, index);
  state.in_progress.pop_back();
  return index;
}

// Exports a script that has an executable; without one the result is a default `ExportFailure`. It
// compiles functions that were never called, so it can add code to the heap although the script
// isn't run.
std::variant<ExportedScript, ExportFailure> copy_compiled_script(Agent& agent, BaseIndex<ScriptRecord> script) {
  Heap& heap = agent.heap;
  // The export keeps raw handles and values in ordinary vectors and maps that the collector
  // doesn't know of, so no collection may happen before it returns.
  NoGcGuard no_gc(heap);
  const ScriptRecord& record = heap.get(script);
  if (record.executable == 0) return ExportFailure{};
  ExportedScript out;
  out.source_text = std::string(source_code_text(agent, BaseIndex<SourceCodeRecord>::from_raw(record.source_code)));
  out.lexically_declared_names = copy_names(record.lexically_declared_names);
  out.var_declared_names = copy_names(record.var_declared_names);
  out.var_declaration_names = copy_names(record.var_declaration_names);
  for (const LexicalDeclaration& d : record.lexical_declarations) {
    out.lexical_declarations.push_back(
        ExportedLexicalDeclaration{d.name ? std::optional<std::string>(std::string(d.name->view())) : std::nullopt,
                                   d.constant});
  }
  out.strict = record.strict;
  const RealmIntrinsics& in = heap.get(record.realm).intrinsics;
  ExportState state{agent,
                    out,
                    realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ObjectPrototype).value(),
                    realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::FunctionPrototype).value(),
                    {},
                    {},
                    {},
                    {},
                    {},
                    {}};

  // Copied out of the record before the walk, for the same reason as the lists of an executable:
  // exporting a function may compile code and so change the heap.
  std::vector<FunctionToInitialize> functions;
  for (const FunctionToInitialize& f : record.functions_to_initialize) {
    functions.push_back(FunctionToInitialize{MeterString::from(f.name.view()), f.kind_flags, f.data});
  }
  std::uint32_t body = record.executable;
  // The declared functions go first and the body after them, which puts the body at the end of the
  // list. The import finds it by that position, as no index for it is stored.
  for (const FunctionToInitialize& f : functions) {
    auto exe = export_optional(state, f.data.executable);
    if (auto* failure = std::get_if<std::string_view>(&exe)) return ExportFailure{*failure};
    const FunctionData& d = f.data;
    out.functions_to_initialize.push_back(ExportedFunctionToInitialize{
        std::string(f.name.view()), f.kind_flags,
        function_data(d.span_start, d.span_end, d.expected_argument_count, std::get<0>(exe), d.kind, d.strict)});
  }
  auto index = copy_script_executable(state, body);
  if (auto* failure = std::get_if<std::string_view>(&index)) return ExportFailure{*failure};
  // With functions at 0 to 2 and a body without inner functions at 3, the list has 4 entries and 3
  // + 1 matches. Had one of the functions led to the body, it would have been appended early and
  // its old index returned, and the last entry would be something else.
  if (std::get<0>(index) + 1 != out.executables.size()) return ExportFailure{kBodyFromFunctions};
  shrink(out.strings);
  shrink(out.cache_keys);
  shrink(out.shapes);
  shrink(out.object_constants);
  shrink(out.executables);
  return out;
}

// --- Import -------------------------------------------------------------------

std::uint32_t heap_push_string_copy(Heap& heap, std::string_view bytes) {
  // Both limits are preconditions of the caller. The result is a bare handle, so the text has to
  // become a heap string; a small string has no handle to return.
  if (bytes.size() > kMaxStringBytes) engine_fatal("String is too long.");
  if (bytes.size() < 8) engine_fatal("a source string must be a heap string");
  // Through the intern table: the heap keeps one record per text.
  Value s = string_from_wtf8_bytes(heap, bytes);
  if (s.tag() != Tag::String) engine_fatal("a source string must be a heap string");
  return s.handle();
}

// The inverse of `export_constant`. It needs `state.strings` filled, and for an object constant
// also the entry it names, so the import builds those lists before any executable.
Value import_constant_value(ImportState& state, const ExportedConstant& c) {
  using K = ExportedConstant::Kind;
  // A word has its tag in the low byte and the payload above it: payload 5 becomes 0x500 with the
  // tag added. The payload must be the one exported for the same tag.
  auto payload_word = [&](Tag tag) { return Value::from_bits((c.payload << 8) | static_cast<std::uint8_t>(tag)); };
  auto at = [](const std::vector<Value>& list, std::uint64_t index) {
    if (index >= list.size()) engine_fatal("an exported script index outside its list");
    return list[index];
  };
  Heap& heap = state.agent->heap;
  switch (c.kind) {
    case K::Undefined: return Value::undefined();
    case K::Null: return Value::null();
    case K::Boolean: return Value::boolean(c.payload != 0);
    case K::String:
      if (c.string.kind == ExportedString::Kind::Inline) {
        return Value::from_bits((c.string.payload << 8) | static_cast<std::uint8_t>(Tag::SmallString));
      }
      if (c.string.kind != ExportedString::Kind::Indexed) engine_fatal("an exported string constant without a text");
      return at(state.strings, c.string.payload);
    case K::Integer: return payload_word(Tag::Integer);
    case K::SmallFloat: return payload_word(Tag::SmallF64);
    case K::SmallBigInt: return payload_word(Tag::SmallBigInt);
    case K::Number: return number_from_f64(heap, std::bit_cast<double>(c.payload));
    case K::BigInt: {
      numerus::SignedBigInt b;
      b.sign = static_cast<numerus::Sign>(c.payload);
      b.magnitude = numerus::BigUint::from_slice(numerus::DigitSlice(c.digits.data(), c.digits.size()));
      return heap_create_bigint(heap, std::move(b));
    }
    case K::ObjectConstant: return at(state.object_constants, c.payload);
  }
  engine_fatal("an exported constant of no kind");
}

namespace {

// For places where a string has to be present: `NoName` is fatal here, so callers with an optional
// name test for it first.
Value imported_string(const ImportState& state, const ExportedString& s) {
  if (s.kind == ExportedString::Kind::Inline) {
    return Value::from_bits((s.payload << 8) | static_cast<std::uint8_t>(Tag::SmallString));
  }
  if (s.kind != ExportedString::Kind::Indexed || s.payload >= state.strings.size()) {
    engine_fatal("an exported script index outside its list");
  }
  return state.strings[s.payload];
}

PropertyKey imported_key(const ImportState& state, const ExportedPropertyKey& k) {
  switch (k.kind) {
    case ExportedPropertyKey::Kind::Inline:
      return PropertyKey::from_bits((k.payload << 8) | static_cast<std::uint8_t>(Tag::SmallString));
    case ExportedPropertyKey::Kind::Integer:
      return PropertyKey::from_bits((k.payload << 8) | static_cast<std::uint8_t>(Tag::Integer));
    case ExportedPropertyKey::Kind::Indexed:
      // The text was already a string property key when exported, so it is wrapped as it stands
      // and not converted from a general value again.
      return PropertyKey::from_value_unchecked(imported_string(state, ExportedString{ExportedString::Kind::Indexed, k.payload}));
  }
  engine_fatal("an exported property key of no kind");
}

// Prototypes are looked up in the importing realm; RegExp literals and template objects are
// created anew. Template entries are strings or undefined, so importing them never reads
// `state.object_constants`, which is still being filled at this point.
Value imported_object_constant(Agent& agent, ImportState& state, const ObjectConstant& o, const RealmIntrinsics& in) {
  switch (o.kind) {
    case ObjectConstant::Kind::ObjectPrototype:
      return realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ObjectPrototype).value();
    case ObjectConstant::Kind::FunctionPrototype:
      return realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::FunctionPrototype).value();
    case ObjectConstant::Kind::RegExpLiteral:
      return regexp_create_from_literal(agent, imported_string(state, o.source), o.flags);
    case ObjectConstant::Kind::TemplateObject: {
      std::vector<Value> cooked, raw;
      for (const ExportedConstant& c : o.cooked) cooked.push_back(import_constant_value(state, c));
      for (const ExportedConstant& c : o.raw) raw.push_back(import_constant_value(state, c));
      return create_template_object(agent, cooked, raw);
    }
  }
  engine_fatal("an exported object constant of no kind");
}

// A function-expression or arrow entry's function data, the executable
// already imported.
template <class Entry>
Entry function_entry(const ExportedFunctionData& d, std::uint32_t executable) {
  // Sets the fields that both entry types share. The caller adds `name_state`, and for function
  // expressions also the name and `node_flag`.
  Entry entry;
  entry.executable = executable;
  entry.kind = d.kind;
  entry.strict = d.strict;
  entry.span_start = d.span_start;
  entry.span_end = d.span_end;
  entry.expected_arguments = d.expected_argument_count;
  return entry;
}

MeterVec<MeterString> meter_names(const std::vector<std::string>& names) {
  MeterVec<MeterString> out;
  out.reserve_exact(names.size());
  for (const std::string& n : names) out.push_back(MeterString::from(n));
  return out;
}

}  // namespace

// Rebuilds an exported script for `realm` and returns it unevaluated. The steps follow what each
// needs: strings, then caches and shapes (whose keys may be strings), then object constants, then
// executables, and last the script record.
BaseIndex<ScriptRecord> import_compiled_script(Agent& agent, BaseIndex<RealmRecord> realm, const ExportedScript& script) {
  Heap& heap = agent.heap;
  // Until the script record exists, the new strings, objects and executables are held only by
  // local vectors, so a collection in between could take them away.
  NoGcGuard no_gc(heap);
  // Regexp and template creation receive just the agent, so the target realm has to be the running
  // one until the function returns.
  CompilingRealm compiling(agent, realm);
  ImportState state{&agent, {}, {}};
  state.strings.reserve(script.strings.size());
  for (const ExportedStringData& s : script.strings) {
    // Each text is added even if it equals an earlier one, because exported indices are positions
    // in this list.
    state.strings.push_back(s.wtf8 ? string_from_wtf8_bytes(heap, s.bytes) : string_from_text(heap, s.bytes));
  }
  std::vector<CacheHandle> caches;
  caches.reserve(script.cache_keys.size());
  for (const ExportedPropertyKey& k : script.cache_keys) {
    caches.push_back(property_lookup_cache_for_key(agent, imported_key(state, k)));
  }
  const RealmIntrinsics& in = heap.get(realm).intrinsics;
  Object object_prototype = realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ObjectPrototype);
  std::vector<ShapeWord> shapes;
  shapes.reserve(script.shapes.size());
  for (const ExportedShape& s : script.shapes) {
    // A shape is rebuilt from its prototype's root by adding the keys in order. For keys a, b this
    // is root, then a, then b, so a keeps position 0 and b position 1.
    ShapeWord shape = shape_root_for_prototype(agent, s.null_prototype ? Object::none() : object_prototype);
    for (const ExportedPropertyKey& k : s.keys) {
      AllocResult<ShapeWord> next = shape_add_key(heap, shape, imported_key(state, k));
      if (!next.ok()) engine_fatal("Should perform GC here");
      shape = next.value();
    }
    // The flag goes on last: keys are added to the extensible form, and only the finished word is
    // marked.
    shapes.push_back(shape.with_flag(!s.extensible));
  }
  for (const ObjectConstant& o : script.object_constants) {
    // The realm is looked up anew for each constant, so no reference into the heap is held across
    // the allocations made here.
    state.object_constants.push_back(imported_object_constant(agent, state, o, heap.get(realm).intrinsics));
  }

  std::vector<std::uint32_t> executables;
  executables.reserve(script.executables.size());
  // Resolves only executables already created. An index equal to or above the current count would
  // be a reference to itself or to a later one, which the export order rules out, so it is fatal.
  auto executable_at = [&](std::optional<std::uint32_t> index) -> std::uint32_t {
    if (!index) return 0;
    if (*index >= executables.size()) engine_fatal("an exported executable refers to a later one");
    return executables[*index];
  };
  auto list_at = [](const auto& list, std::uint32_t index) {
    if (index >= list.size()) engine_fatal("an exported script index outside its list");
    return list[index];
  };
  for (const ExportedExecutable& e : script.executables) {
    auto* code = new ExecutableCode;
    // The reference takes ownership at once. `code` is only a shortcut for filling the record in
    // and isn't used after `code_ref` moves into the executable.
    CodeRef code_ref(code);
    code->instructions = e.instructions;
    code->constants.reserve_exact(e.constants.size());
    for (const ExportedConstant& c : e.constants) code->constants.push_back(import_constant_value(state, c));
    code->lookup_caches.reserve_exact(e.caches.size());
    for (std::uint32_t c : e.caches) code->lookup_caches.push_back(LookupCacheSite{list_at(caches, c)});
    code->sites.reserve_exact(e.site_names.size());
    // Must come after the constants, since a site's name key is computed from the imported
    // constant at its position. 0xFFFF, or a position past the pool, gives the unknown name. With
    // the name at constant 2, the key comes from `constants[2]`.
    for (std::uint16_t position : e.site_names) {
      std::uint64_t key = position == 0xFFFF || position >= code->constants.size()
                              ? BindingSiteCache::kUnknownSiteName
                              : binding_site_name_key(code->constants[position]);
      // Every site starts from the same initial word, so nothing cached before the export is taken
      // over.
      code->sites.push_back(BindingSiteCache{0x0000FFFF00000000ull, key});
    }

    ExecutableRecord record;
    record.instructions = e.instructions;
    record.positions = e.positions;
    record.wide_constants.reserve_exact(e.wide_constants.size());
    for (const ExportedConstant& c : e.wide_constants) record.wide_constants.push_back(import_constant_value(state, c));
    record.shapes.reserve_exact(e.shapes.size());
    for (std::uint32_t s : e.shapes) record.shapes.push_back(list_at(shapes, s));
    record.functions.reserve_exact(e.functions.size());
    for (const ExportedFunctionExpression& f : e.functions) {
      auto entry = function_entry<FunctionTableEntry>(f.data, executable_at(f.data.executable));
      // The test for `NoName` comes first because `imported_string` stops the engine on it.
      entry.name = f.name.kind == ExportedString::Kind::NoName ? Value() : imported_string(state, f.name);
      entry.name_state = f.name_state;
      entry.node_flag = f.node_flag;
      record.functions.push_back(entry);
    }
    record.arrows.reserve_exact(e.arrows.size());
    for (const ExportedArrowFunction& a : e.arrows) {
      auto entry = function_entry<ArrowFunctionRecord>(a.data, executable_at(a.data.executable));
      entry.name_state = a.name_state;
      record.arrows.push_back(entry);
    }
    record.classes.reserve_exact(e.classes.size());
    for (const ExportedClass& c : e.classes) record.classes.push_back(ClassRecord{executable_at(c.executable), c.derived});
    record.switch_tables = e.switch_tables;
    record.code = std::move(code_ref);
    record.derived_constructor_initialiser = executable_at(e.companion);
    record.direct_arguments = e.direct_arguments;
    record.direct_argument_count = e.direct_argument_count;
    record.environment_need = e.environment_need;
    // The new handle lands at the exported index of this executable, which is what lets later
    // entries find it through `executable_at`.
    executables.push_back(heap_push_executable(heap, std::move(record)));
  }
  // Without this stop, `executables.back()` below would read from an empty vector.
  if (executables.empty()) engine_fatal("an exported script without its body");

  std::string source = script.source_text;
  // `heap_push_string_copy` takes no text under 8 bytes, so spaces are added to a short source,
  // even an empty one. They go at the end, which leaves the offsets in the function spans pointing
  // at the same text.
  if (source.size() < 8) source += "          ";
  Value source_string = Value::heap(Tag::String, heap_push_string_copy(heap, source));
  ScriptRecord record;
  record.realm = realm;
  record.source_code = heap_create_source_code(heap, source_string, true).raw();
  // The body is the last executable; `copy_compiled_script` refuses to export a script for which
  // that doesn't hold.
  record.executable = executables.back();
  record.strict = script.strict;
  record.lexically_declared_names = meter_names(script.lexically_declared_names);
  record.var_declared_names = meter_names(script.var_declared_names);
  record.var_declaration_names = meter_names(script.var_declaration_names);
  for (const ExportedFunctionToInitialize& f : script.functions_to_initialize) {
    // The function data refers to executables created in the loop above, so this list can't be
    // built any earlier.
    FunctionData d{f.data.span_start, f.data.span_end, f.data.expected_argument_count, executable_at(f.data.executable),
                   f.data.kind, f.data.strict};
    record.functions_to_initialize.push_back(FunctionToInitialize{MeterString::from(f.name), f.kind_flags, d});
  }
  MeterVec<LexicalDeclaration> lexical;
  for (const ExportedLexicalDeclaration& d : script.lexical_declarations) {
    lexical.push_back(LexicalDeclaration{d.name ? std::optional<MeterString>(MeterString::from(*d.name)) : std::nullopt,
                                         d.constant});
  }
  record.lexical_declarations = clone_lexical_declarations(lexical);
  return heap_create_script(heap, std::move(record));
}

}  // namespace kelvo
