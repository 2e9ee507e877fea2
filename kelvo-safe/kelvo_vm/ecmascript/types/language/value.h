// The value word: every script value is one 64-bit word.
//
// Bits 0-7 are the tag, bits 8-63 the payload. Heap kinds hold a 1-based
// 32-bit handle in bits 32-63 with bits 8-31 zero; handle - 1 is the record's
// slot in its kind's vector. The word 0 (tag 0) is no value at all: the empty
// optional and the empty slot. Word equality is value identity (same tag and
// payload); every constructor yields one canonical word per value, so heap
// strings compare by handle (interning) and numbers by word (one encoding).
//
// `QW_VALUE_TAGS` is the one tag table. Every dispatch over tags is generated
// from it; a tag absent from it is a trap in every dispatch.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/heap/heap_kinds.h"
#include "kelvo-safe/small_string/small_string.h"

namespace kelvo {

enum class TagForm : std::uint8_t { Absent, Inline, Heap, TagOnly };
// What `typeof` answers for the tag (Proxy: depends on its target).
enum class TypeofClass : std::uint8_t { None, Undefined, Object, Boolean, String, Symbol, Number, BigInt, Function, Proxy };

// X(name, tag number, form, heap kind of its record, typeof class)
#define QW_VALUE_TAGS(X)                                                                \
  X(Undefined, 1, Inline, None, Undefined)                                              \
  X(Null, 2, Inline, None, Object)                                                      \
  X(Boolean, 3, Inline, None, Boolean)                                                  \
  X(String, 4, Heap, HeapStrings, String)                                               \
  X(SmallString, 5, Inline, None, String)                                               \
  X(Symbol, 6, Heap, Symbols, Symbol)                                                   \
  X(Number, 7, Heap, HeapNumbers, Number)                                               \
  X(Integer, 8, Inline, None, Number)                                                   \
  X(SmallF64, 9, Inline, None, Number)                                                  \
  X(BigInt, 10, Heap, BigInts, BigInt)                                                  \
  X(SmallBigInt, 11, Inline, None, BigInt)                                              \
  X(Object, 12, Heap, OrdinaryObjects, Object)                                          \
  X(BoundFunction, 13, Heap, BoundFunctions, Function)                                  \
  X(BuiltinFunction, 14, Heap, BuiltinFunctions, Function)                              \
  X(ECMAScriptFunction, 15, Heap, EcmascriptFunctions, Function)                        \
  X(BuiltinConstructorFunction, 16, Heap, BuiltinConstructors, Function)                \
  X(BuiltinPromiseResolvingFunction, 17, Heap, PromiseResolvingFunctions, Function)     \
  X(BuiltinPromiseFinallyFunction, 18, Heap, PromiseFinallyFunctions, Function)         \
  X(BuiltinProxyRevokerFunction, 19, TagOnly, None, Function)                           \
  X(PrimitiveObject, 20, Heap, PrimitiveObjects, Object)                                \
  X(Arguments, 21, Heap, OrdinaryObjects, Object)                                       \
  X(Array, 22, Heap, Arrays, Object)                                                    \
  X(Date, 23, Heap, Dates, Object)                                                      \
  X(Error, 27, Heap, Errors, Object)                                                    \
  X(FinalizationRegistry, 28, Heap, FinalizationRegistries, Object)                     \
  X(Map, 29, Heap, Maps, Object)                                                        \
  X(Promise, 30, Heap, Promises, Object)                                                \
  X(Proxy, 31, Heap, Proxies, Proxy)                                                    \
  X(RegExp, 32, Heap, RegExps, Object)                                                  \
  X(Set, 33, Heap, Sets, Object)                                                        \
  X(WeakMap, 34, Heap, WeakMaps, Object)                                                \
  X(WeakRef, 35, Heap, WeakRefs, Object)                                                \
  X(WeakSet, 36, Heap, WeakSets, Object)                                                \
  X(ArrayBuffer, 37, Heap, ArrayBuffers, Object)                                        \
  X(DataView, 39, Heap, DataViews, Object)                                              \
  X(Int8Array, 41, Heap, TypedArrays, Object)                                           \
  X(Uint8Array, 42, Heap, TypedArrays, Object)                                          \
  X(Uint8ClampedArray, 43, Heap, TypedArrays, Object)                                   \
  X(Int16Array, 44, Heap, TypedArrays, Object)                                          \
  X(Uint16Array, 45, Heap, TypedArrays, Object)                                         \
  X(Int32Array, 46, Heap, TypedArrays, Object)                                          \
  X(Uint32Array, 47, Heap, TypedArrays, Object)                                         \
  X(BigInt64Array, 48, Heap, TypedArrays, Object)                                       \
  X(BigUint64Array, 49, Heap, TypedArrays, Object)                                      \
  X(Float32Array, 51, Heap, TypedArrays, Object)                                        \
  X(Float64Array, 52, Heap, TypedArrays, Object)                                        \
  X(AsyncGenerator, 65, Heap, AsyncGenerators, Object)                                  \
  X(ArrayIterator, 66, Heap, ArrayIterators, Object)                                    \
  X(SetIterator, 67, Heap, SetIterators, Object)                                        \
  X(MapIterator, 68, Heap, MapIterators, Object)                                        \
  X(StringIterator, 69, Heap, StringIterators, Object)                                  \
  X(RegExpStringIterator, 70, Heap, RegExpStringIterators, Object)                      \
  X(Generator, 71, Heap, Generators, Object)                                            \
  X(Module, 72, Heap, ModuleNamespaces, Object)                                         \
  X(EmbedderObject, 127, Heap, EmbedderObjects, Object)

enum class Tag : std::uint8_t {
  Empty = 0,
#define QW_TAG_ENUM(name, number, form, kind, typeof_class) name = number,
  QW_VALUE_TAGS(QW_TAG_ENUM)
#undef QW_TAG_ENUM
};

struct TagInfo {
  const char* name = nullptr;
  TagForm form = TagForm::Absent;
  HeapKind kind = HeapKind::None;
  TypeofClass typeof_class = TypeofClass::None;
};

namespace detail {
constexpr std::array<TagInfo, 256> make_tag_table() {
  std::array<TagInfo, 256> t{};
#define QW_TAG_ROW(name, number, form, kind, typeof_class) \
  t[number] = TagInfo{#name, TagForm::form, HeapKind::kind, TypeofClass::typeof_class};
  QW_VALUE_TAGS(QW_TAG_ROW)
#undef QW_TAG_ROW
  return t;
}
}  // namespace detail

inline constexpr std::array<TagInfo, 256> kTagTable = detail::make_tag_table();

constexpr const TagInfo& tag_info(Tag t) { return kTagTable[static_cast<std::uint8_t>(t)]; }
constexpr bool tag_is_present(Tag t) { return tag_info(t).form != TagForm::Absent; }
namespace detail {
// Bit n - 64 * word of the mask: tag n is an object tag.
constexpr std::array<std::uint64_t, 2> make_object_tag_mask() {
  std::array<std::uint64_t, 2> m{};
  for (unsigned n = 12; n <= 127; ++n) {
    if (kTagTable[n].form != TagForm::Absent) m[n >> 6] |= std::uint64_t{1} << (n & 63);
  }
  return m;
}
inline constexpr std::array<std::uint64_t, 2> kObjectTagMask = make_object_tag_mask();
}  // namespace detail

// Object tags: 12-127 as present in the table, answered by one bit test (the
// interpreter asks on most property and call paths).
[[gnu::always_inline]] constexpr bool is_object_tag(Tag t) {
  const auto n = static_cast<std::uint8_t>(t);
  return n < 128 && ((detail::kObjectTagMask[n >> 6] >> (n & 63)) & 1) != 0;
}
static_assert([] {
  for (unsigned n = 0; n < 256; ++n) {
    const Tag t = static_cast<Tag>(n);
    if (is_object_tag(t) != (n >= 12 && n <= 127 && tag_is_present(t))) return false;
  }
  return true;
}());
constexpr bool is_function_tag(Tag t) {
  return static_cast<std::uint8_t>(t) >= 13 && static_cast<std::uint8_t>(t) <= 19;
}
constexpr bool is_typed_array_tag(Tag t) {
  auto n = static_cast<std::uint8_t>(t);
  return (n >= 41 && n <= 49) || n == 51 || n == 52;
}
// The trap of every dispatch over tags.
[[noreturn, gnu::cold]] void fatal_absent_tag(std::uint8_t tag);

class Value {
 public:
  constexpr Value() = default;
  static constexpr Value from_bits(std::uint64_t bits) { return Value(bits); }
  static constexpr Value undefined() { return Value(1); }
  static constexpr Value null() { return Value(2); }
  static constexpr Value boolean(bool b) { return Value(3 | (std::uint64_t(b) << 8)); }
  static constexpr Value heap(Tag tag, std::uint32_t handle) {
    return Value((std::uint64_t(handle) << 32) | static_cast<std::uint8_t>(tag));
  }
  // The payload is not range-checked: number constructors do that.
  static constexpr Value integer(std::int64_t i) { return Value((static_cast<std::uint64_t>(i) << 8) | 8); }
  static constexpr Value small_bigint(std::int64_t i) { return Value((static_cast<std::uint64_t>(i) << 8) | 11); }
  // A double whose low 8 bits are zero.
  static constexpr Value small_f64(double d) { return Value((std::bit_cast<std::uint64_t>(d) & ~0xFFull) | 9); }
  static constexpr Value small_string(SmallString s) { return Value((s.payload() << 8) | 5); }
  static constexpr Value empty_string() { return Value(0xFFFFFFFFFFFFFF05ull); }

  constexpr std::uint64_t bits() const { return bits_; }
  constexpr Tag tag() const { return static_cast<Tag>(bits_ & 0xFF); }
  constexpr bool is_empty() const { return bits_ == 0; }
  constexpr std::uint32_t handle() const { return static_cast<std::uint32_t>(bits_ >> 32); }
  // Bits 8-63: the 56-bit payload.
  constexpr std::uint64_t payload() const { return bits_ >> 8; }
  // Signed 56-bit payload of Integer and SmallBigInt.
  constexpr std::int64_t int_payload() const { return static_cast<std::int64_t>(bits_) >> 8; }
  constexpr double small_f64_value() const { return std::bit_cast<double>(bits_ & ~0xFFull); }
  constexpr bool boolean_value() const { return ((bits_ >> 8) & 1) != 0; }
  constexpr SmallString small_string_value() const { return SmallString::from_payload(payload()); }

  constexpr bool is_undefined() const { return bits_ == 1; }
  constexpr bool is_null() const { return bits_ == 2; }
  constexpr bool is_string() const { return tag() == Tag::String || tag() == Tag::SmallString; }
  constexpr bool is_number() const { return tag() == Tag::Number || tag() == Tag::Integer || tag() == Tag::SmallF64; }
  constexpr bool is_bigint() const { return tag() == Tag::BigInt || tag() == Tag::SmallBigInt; }
  [[gnu::always_inline]] constexpr bool is_object() const { return is_object_tag(tag()); }
  // The function tags 13-19 (typeof's "function" apart from proxies). A
  // proxy over a function is callable too: value_to_callable answers for both.
  constexpr bool is_callable() const { return is_function_tag(tag()); }
  constexpr bool is_primitive() const {
    auto n = static_cast<std::uint8_t>(tag());
    return n >= 1 && n <= 11;
  }

  friend constexpr bool operator==(Value a, Value b) { return a.bits_ == b.bits_; }

 private:
  constexpr explicit Value(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_ = 0;
};
static_assert(sizeof(Value) == 8 && std::is_trivially_copyable_v<Value>);

inline constexpr Value kTrue = Value::boolean(true);
inline constexpr Value kFalse = Value::boolean(false);
inline constexpr Value kEmptyString = Value::empty_string();
inline constexpr Value kNaN = Value::from_bits(0x7FF8000000000009ull);
inline constexpr Value kNegativeZero = Value::from_bits(0x8000000000000009ull);

// A narrowed view of the value word: the same encoding, accepted tags checked
// once by try_from; widening is free.
template <class Rule>
class NarrowValue {
 public:
  static constexpr std::optional<NarrowValue> try_from(Value v) {
    if (!Rule::accepts(v.tag())) return std::nullopt;
    return NarrowValue(v);
  }
  // For callers that tested the tag already.
  static constexpr NarrowValue unchecked(Value v) { return NarrowValue(v); }
  constexpr operator Value() const { return value_; }
  constexpr Value value() const { return value_; }
  constexpr Tag tag() const { return value_.tag(); }
  constexpr std::uint32_t handle() const { return value_.handle(); }
  friend constexpr bool operator==(NarrowValue a, NarrowValue b) { return a.value_ == b.value_; }

 private:
  constexpr explicit NarrowValue(Value v) : value_(v) {}
  Value value_;
};

struct PrimitiveRule {
  static constexpr bool accepts(Tag t) { return Value::from_bits(static_cast<std::uint8_t>(t)).is_primitive(); }
};
struct StringRule {
  static constexpr bool accepts(Tag t) { return t == Tag::String || t == Tag::SmallString; }
};
struct NumberRule {
  static constexpr bool accepts(Tag t) { return t == Tag::Number || t == Tag::Integer || t == Tag::SmallF64; }
};
struct BigIntRule {
  static constexpr bool accepts(Tag t) { return t == Tag::BigInt || t == Tag::SmallBigInt; }
};
struct FunctionRule {
  static constexpr bool accepts(Tag t) { return is_function_tag(t); }
};
using Primitive = NarrowValue<PrimitiveRule>;
using StringValue = NarrowValue<StringRule>;
using NumberValue = NarrowValue<NumberRule>;
using BigIntValue = NarrowValue<BigIntRule>;
using FunctionValue = NarrowValue<FunctionRule>;

// An object handle: (object tag, handle), the same encoding as Value. "Not an
// object" and the empty optional object are the pair (11, 0); a proxy revoker
// (tag 19) always carries handle 0.
class Object {
 public:
  constexpr Object() : bits_(11) {}
  static constexpr Object none() { return Object(); }
  static constexpr Object make(Tag tag, std::uint32_t handle) {
    return Object(tag == Tag::BuiltinProxyRevokerFunction ? 19 : (std::uint64_t(handle) << 32) | static_cast<std::uint8_t>(tag));
  }
  constexpr bool is_none() const { return bits_ == 11; }
  constexpr Tag tag() const { return static_cast<Tag>(bits_ & 0xFF); }
  constexpr std::uint32_t handle() const { return static_cast<std::uint32_t>(bits_ >> 32); }
  constexpr Value value() const { return Value::from_bits(bits_); }
  constexpr operator Value() const { return value(); }
  friend constexpr bool operator==(Object a, Object b) { return a.bits_ == b.bits_; }

 private:
  constexpr explicit Object(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_;
};

// A value that can be called: one of the function kinds, or a proxy that
// was found callable (its target chain ends in a function, or it was
// revoked on the way). Only the function kinds narrow by tag alone; a proxy
// is narrowed by `value_to_callable`, which walks its chain. Every function
// value widens to one for free.
class CallableValue {
 public:
  constexpr CallableValue(FunctionValue f) : value_(f.value()) {}
  // For callers that tested callability already.
  static constexpr CallableValue unchecked(Value v) { return CallableValue(v); }
  constexpr operator Value() const { return value_; }
  constexpr Value value() const { return value_; }
  constexpr Tag tag() const { return value_.tag(); }
  constexpr std::uint32_t handle() const { return value_.handle(); }
  constexpr bool is_proxy() const { return value_.tag() == Tag::Proxy; }
  friend constexpr bool operator==(CallableValue a, CallableValue b) { return a.value_ == b.value_; }

 private:
  constexpr explicit CallableValue(Value v) : value_(v) {}
  Value value_;
};

// An optional callable inside records: tag 12 with handle 0 is none.
class OptionalFunction {
 public:
  constexpr OptionalFunction() = default;
  constexpr explicit OptionalFunction(CallableValue f) : bits_(f.value().bits()) {}
  constexpr bool is_none() const { return bits_ == 12; }
  constexpr std::optional<CallableValue> get() const {
    if (is_none()) return std::nullopt;
    return CallableValue::unchecked(Value::from_bits(bits_));
  }

 private:
  std::uint64_t bits_ = 12;
};

Object object_try_from_value(Value v);

// Property keys: String (4), SmallString (5), Symbol (6), Integer (8, canonical
// integer key texts only) and PrivateName (0x86). Tag 9 is "no key" (vacant
// table slots and failed fast conversions).
class PropertyKey {
 public:
  static constexpr std::uint8_t kPrivateNameTag = 0x86;
  constexpr PropertyKey() = default;  // no key
  static constexpr PropertyKey from_bits(std::uint64_t bits) { return PropertyKey(bits); }
  static constexpr PropertyKey no_key() { return PropertyKey(9); }
  // The filler of key-array slots that hold no key.
  static constexpr PropertyKey filler() { return PropertyKey(0xFFFFFFFF00000086ull); }
  static constexpr PropertyKey integer(std::int64_t i) { return PropertyKey(Value::integer(i).bits()); }
  static constexpr PropertyKey private_name(std::uint32_t n) {
    return PropertyKey((std::uint64_t(n) << 32) | kPrivateNameTag);
  }
  // String, SmallString, Symbol and Integer values are keys of the same word.
  static constexpr PropertyKey from_value_unchecked(Value v) { return PropertyKey(v.bits()); }

  constexpr std::uint64_t bits() const { return bits_; }
  constexpr std::uint8_t tag_byte() const { return static_cast<std::uint8_t>(bits_ & 0xFF); }
  constexpr bool is_no_key() const { return tag_byte() == 9; }
  constexpr bool is_integer() const { return tag_byte() == 8; }
  // A String or SmallString key: a name, neither an index nor a symbol.
  constexpr bool is_string() const { return tag_byte() == 4 || tag_byte() == 5; }
  constexpr bool is_private_name() const { return tag_byte() == kPrivateNameTag; }
  constexpr std::uint32_t handle() const { return static_cast<std::uint32_t>(bits_ >> 32); }
  constexpr std::int64_t integer_value() const { return static_cast<std::int64_t>(bits_) >> 8; }
  // The word as a Value (not for private names).
  constexpr Value as_value() const { return Value::from_bits(bits_); }

  // Same tag and same handle (heap kinds) or same 7 payload bytes (inline kinds).
  friend constexpr bool operator==(PropertyKey a, PropertyKey b) {
    if (a.tag_byte() != b.tag_byte()) return false;
    std::uint8_t t = a.tag_byte();
    if (t == 4 || t == 6 || t == kPrivateNameTag) return a.handle() == b.handle();
    return (a.bits_ >> 8) == (b.bits_ >> 8);
  }

 private:
  constexpr explicit PropertyKey(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_ = 9;
};

// The rooted form of a value: inline (kind byte + 7 payload bytes) for kinds
// that never move, or a heap reference (kind byte + 32-bit handle).
struct RootRepr {
  bool is_inline = true;
  std::uint8_t kind = 0;
  std::uint64_t payload = 0;  // 56-bit inline payload, or the handle
  friend constexpr bool operator==(const RootRepr&, const RootRepr&) = default;
};
// Root kinds of records that are not values.
enum class RootKind : std::uint8_t {
  Empty = 0,
  Executable = 128,
  AwaitReaction = 129,
  PromiseReaction = 130,
  PromiseGroup = 131,
  Realm = 132,
  Script = 133,
  SourceTextModule = 134,
  SourceCode = 135,
  DeclarativeEnvironment = 136,
  FunctionEnvironment = 137,
  GlobalEnvironment = 138,
  ModuleEnvironment = 139,
  ObjectEnvironment = 140,
  PrivateEnvironment = 141,
  PropertyLookupCache = 142,
};

RootRepr value_into_root_repr(Value v);
// The Object of a heap reference: object kinds give (tag, handle) (19 with
// handle 0); 0, 4, 6, 7, 10 and 128-142 give "not an object".
Object object_try_from_heap_value(std::uint8_t kind, std::uint32_t handle);

}  // namespace kelvo
