// Intrinsic property tables as data: one constexpr row per property, keys
// and names resolved at compile time to inline small strings, predefined
// heap strings or well-known symbols (realm creation makes no string; a
// name of 8 bytes or more that is not predefined does not compile).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/builtin_function_builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"

namespace kelvo {

namespace table {

// The String word of a text: inline up to 7 bytes, else the predefined heap
// string of that text.
constexpr std::uint64_t text_word(std::string_view text) {
  if (text.size() <= SmallString::kCapacity) return Value::small_string(*SmallString::from_text(text)).bits();
  for (std::size_t i = 0; i < kBuiltinStrings.size(); ++i) {
    if (kBuiltinStrings[i] == text) return Value::heap(Tag::String, static_cast<std::uint32_t>(i + 1)).bits();
  }
  throw "a name of 8 bytes or more must be a predefined heap string";
}

inline constexpr std::string_view kSymbolBracketNames[] = {
    "",
    "[Symbol.asyncIterator]",
    "[Symbol.hasInstance]",
    "[Symbol.isConcatSpreadable]",
    "[Symbol.iterator]",
    "[Symbol.match]",
    "[Symbol.matchAll]",
    "[Symbol.replace]",
    "[Symbol.search]",
    "[Symbol.species]",
    "[Symbol.split]",
    "[Symbol.toPrimitive]",
    "[Symbol.toStringTag]",
    "[Symbol.unscopables]",
};

// A key as a table names it: its word and the text a method under it is
// named by (the bracketed form for symbols).
struct Key {
  std::uint64_t bits = 0;
  std::string_view method_name;
};
constexpr Key key(std::string_view text) { return Key{text_word(text), text}; }
constexpr Key sym(WellKnownSymbol s) {
  auto n = static_cast<std::uint32_t>(s);
  return Key{Value::heap(Tag::Symbol, n).bits(), kSymbolBracketNames[n]};
}

enum class RowKind : std::uint8_t {
  Method,        // a fresh function record
  Intrinsic,     // the reserved function `number`, filled here
  Function,      // an existing intrinsic function
  Object,        // an intrinsic object
  Primitive,     // an intrinsic primitive wrapper
  ArrayPrototype,
  Word,          // a constant word (strings, symbols, booleans, inline numbers)
  Double,        // a Number made from a double
  Getter,        // a fresh getter
  GetterSetter,  // a fresh getter and a fresh setter
};

struct Row {
  RowKind kind = RowKind::Word;
  std::uint8_t code = 2;
  std::uint64_t key = 0;
  std::uint64_t name = 0;
  PlainBehaviour behaviour = nullptr;
  std::uint8_t length = 0;
  std::uint32_t number = 0;
  std::uint64_t word = 0;
  double number_value = 0;
  std::uint64_t second_name = 0;
  PlainBehaviour second = nullptr;
};

using C = PropertyAttributeCode;

constexpr Row method(Key k, std::uint8_t length, PlainBehaviour b, C code = C::Method) {
  return Row{RowKind::Method, static_cast<std::uint8_t>(code), k.bits, text_word(k.method_name), b, length};
}
constexpr Row intrinsic(Key k, IntrinsicFunction n, std::uint8_t length, PlainBehaviour b) {
  Row r = method(k, length, b);
  r.kind = RowKind::Intrinsic;
  r.number = static_cast<std::uint32_t>(n);
  return r;
}
constexpr Row function(Key k, IntrinsicFunction n, C code = C::Method) {
  return Row{RowKind::Function, static_cast<std::uint8_t>(code), k.bits, 0, nullptr, 0, static_cast<std::uint32_t>(n)};
}
constexpr Row object(Key k, IntrinsicObject n, C code) {
  return Row{RowKind::Object, static_cast<std::uint8_t>(code), k.bits, 0, nullptr, 0, static_cast<std::uint32_t>(n)};
}
constexpr Row primitive(Key k, IntrinsicPrimitive n, C code) {
  return Row{RowKind::Primitive, static_cast<std::uint8_t>(code), k.bits, 0, nullptr, 0, static_cast<std::uint32_t>(n)};
}
constexpr Row array_prototype(Key k, C code) {
  return Row{RowKind::ArrayPrototype, static_cast<std::uint8_t>(code), k.bits};
}
constexpr Row word(Key k, Value v, C code) {
  Row r{RowKind::Word, static_cast<std::uint8_t>(code), k.bits};
  r.word = v.bits();
  return r;
}
constexpr Row text(Key k, std::string_view t, C code) { return word(k, Value::from_bits(text_word(t)), code); }
constexpr Row integer(Key k, std::int64_t i, C code) { return word(k, Value::integer(i), code); }
constexpr Row symbol(Key k, WellKnownSymbol s, C code) {
  return word(k, Value::heap(Tag::Symbol, static_cast<std::uint32_t>(s)), code);
}
constexpr Row number(Key k, double d, C code) {
  Row r{RowKind::Double, static_cast<std::uint8_t>(code), k.bits};
  r.number_value = d;
  return r;
}
constexpr Row getter(Key k, std::string_view name, PlainBehaviour b) {
  return Row{RowKind::Getter, static_cast<std::uint8_t>(C::Getter), k.bits, text_word(name), b, 0};
}
constexpr Row getter_setter(Key k, std::string_view get_name, PlainBehaviour get, std::string_view set_name,
                            PlainBehaviour set) {
  Row r{RowKind::GetterSetter, static_cast<std::uint8_t>(C::GetterSetter), k.bits, text_word(get_name), get, 0};
  r.second_name = text_word(set_name);
  r.second = set;
  return r;
}

}  // namespace table

// The word of a text, resolved while compiling.
#define QW_TEXT_WORD(text) (Value::from_bits(std::integral_constant<std::uint64_t, ::kelvo::table::text_word(text)>::value))

// A function record of the realm for a plain behaviour: a fresh one, or the
// reserved intrinsic `number` filled in place.
Object table_new_function(Agent& agent, BaseIndex<RealmRecord> realm, PlainBehaviour behaviour, Value name,
                          std::uint8_t length);
Object table_fill_intrinsic(Agent& agent, BaseIndex<RealmRecord> realm, std::uint32_t number, PlainBehaviour behaviour,
                            Value name, std::uint8_t length);

// Appends the entries of the rows, creating their functions in row order.
void table_append_rows(Agent& agent, BaseIndex<RealmRecord> realm, std::span<const table::Row> rows,
                       PropertyList& list);
void table_append_rows(BuiltinFunctionBuilder& builder, std::span<const table::Row> rows);

// Builds intrinsic object `object` of the realm from the rows alone.
void table_build_object(Agent& agent, BaseIndex<RealmRecord> realm, IntrinsicObject object, Object prototype,
                        std::span<const table::Row> rows);

// A constructor from its rows: name, length and slots from the numbering,
// the prototype when it is not %Function.prototype% (none: default).
void table_build_constructor(Agent& agent, BaseIndex<RealmRecord> realm, IntrinsicFunction function,
                             ConstructorBehaviour behaviour, Value name, std::uint8_t length,
                             std::span<const table::Row> rows, Object prototype = Object::none());

// The backing-object slot of intrinsic constructor k (objects 53 + k).
inline IntrinsicObject constructor_backing(IntrinsicFunction k) {
  return static_cast<IntrinsicObject>(53 + static_cast<std::uint32_t>(k));
}

}  // namespace kelvo
