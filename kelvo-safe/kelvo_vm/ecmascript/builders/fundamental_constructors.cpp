// %Boolean%, %Symbol%, %Error%, the six native errors and %AggregateError%.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;
using W = WellKnownSymbol;

// The Boolean prototype is a wrapper object with its own numbering and tag, so it needs a
// primitive row; the error prototypes below are ordinary objects.
constexpr Row kBooleanRows[] = {primitive(key("prototype"), IntrinsicPrimitive::BooleanPrototype, C::Locked)};
constexpr Row kErrorRows[] = {object(key("prototype"), IntrinsicObject::ErrorPrototype, C::Locked)};
constexpr Row kAggregateErrorRows[] = {object(key("prototype"), IntrinsicObject::AggregateErrorPrototype, C::Locked)};

// Thirteen well-known symbols, two methods and the prototype. A symbol row's value is a constant
// word made from the enum number while compiling, so these values do not depend on the realm,
// whereas the two methods get a fresh function record each time the table is appended.
constexpr Row kSymbolRows[] = {
    symbol(key("asyncIterator"), W::AsyncIterator, C::Locked),
    method(key("for"), 1, &b::Symbol_for),
    symbol(key("hasInstance"), W::HasInstance, C::Locked),
    symbol(key("isConcatSpreadable"), W::IsConcatSpreadable, C::Locked),
    symbol(key("iterator"), W::Iterator, C::Locked),
    method(key("keyFor"), 1, &b::Symbol_keyFor),
    symbol(key("match"), W::Match, C::Locked),
    symbol(key("matchAll"), W::MatchAll, C::Locked),
    object(key("prototype"), IntrinsicObject::SymbolPrototype, C::Locked),
    symbol(key("replace"), W::Replace, C::Locked),
    symbol(key("search"), W::Search, C::Locked),
    symbol(key("species"), W::Species, C::Locked),
    symbol(key("split"), W::Split, C::Locked),
    symbol(key("toPrimitive"), W::ToPrimitive, C::Locked),
    symbol(key("toStringTag"), W::ToStringTag, C::Locked),
    symbol(key("unscopables"), W::Unscopables, C::Locked),
};
// Catches a row added or dropped by accident; the builder takes its capacity from the table's size
// and would accept another count.
static_assert(std::size(kSymbolRows) == 16);

// What differs between the native errors; length, parent and build steps are shared by the loop in
// build_native_error_constructors.
struct NativeError {
  IntrinsicFunction function;
  ConstructorBehaviour behaviour;
  // Kept as a raw word so the table stays constexpr, and turned back into a Value when the
  // constructor is built.
  std::uint64_t name;
  // The constructor's single table row, later passed as a span of length 1.
  Row prototype;
};
// All six names are longer than the 7 bytes that fit inline ("URIError", the shortest, has 8), so
// each must be a predefined heap string or the table does not compile.
constexpr NativeError kNativeErrors[] = {
    {IntrinsicFunction::EvalError, &b::EvalError_constructor, text_word("EvalError"),
     object(key("prototype"), IntrinsicObject::EvalErrorPrototype, C::Locked)},
    {IntrinsicFunction::RangeError, &b::RangeError_constructor, text_word("RangeError"),
     object(key("prototype"), IntrinsicObject::RangeErrorPrototype, C::Locked)},
    {IntrinsicFunction::ReferenceError, &b::ReferenceError_constructor, text_word("ReferenceError"),
     object(key("prototype"), IntrinsicObject::ReferenceErrorPrototype, C::Locked)},
    {IntrinsicFunction::SyntaxError, &b::SyntaxError_constructor, text_word("SyntaxError"),
     object(key("prototype"), IntrinsicObject::SyntaxErrorPrototype, C::Locked)},
    {IntrinsicFunction::TypeError, &b::TypeError_constructor, text_word("TypeError"),
     object(key("prototype"), IntrinsicObject::TypeErrorPrototype, C::Locked)},
    {IntrinsicFunction::URIError, &b::URIError_constructor, text_word("URIError"),
     object(key("prototype"), IntrinsicObject::URIErrorPrototype, C::Locked)},
};

// Gives %Error% as the parent for the derived constructors. The lookup goes through the realm's
// intrinsics and not through a property, so it does not read what %Error% holds.
Object error_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  return intrinsic_function(agent.heap.get(realm).intrinsics, IntrinsicFunction::Error);
}

}  // namespace

// "Boolean" has exactly 7 bytes and so is still an inline word. With no prototype argument the
// constructor keeps the default, %Function.prototype%.
void build_boolean_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Boolean, &b::Boolean_constructor,
                          QW_TEXT_WORD("Boolean"), 1, kBooleanRows);
}

void build_symbol_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Symbol, &b::Symbol_constructor,
                          QW_TEXT_WORD("Symbol"), 0, kSymbolRows);
}

void build_error_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Error, &b::Error_constructor,
                          QW_TEXT_WORD("Error"), 1, kErrorRows);
}

// Passing %Error% as the prototype makes each native error constructor inherit from it, so a
// static property of Error can be reached through, say, TypeError.
void build_native_error_constructors(Agent& agent, BaseIndex<RealmRecord> realm) {
  for (const NativeError& e : kNativeErrors) {
    table_build_constructor(agent, realm, e.function, e.behaviour, Value::from_bits(e.name), 1,
                            std::span<const Row>(&e.prototype, 1), error_constructor(agent, realm));
  }
}

// Takes %Error% as parent like the native errors, but stays out of their loop because its length
// is 2, for the errors and the message, where theirs is 1.
void build_aggregate_error_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::AggregateError, &b::AggregateError_constructor,
                          QW_TEXT_WORD("AggregateError"), 2, kAggregateErrorRows,
                          error_constructor(agent, realm));
}

}  // namespace kelvo
