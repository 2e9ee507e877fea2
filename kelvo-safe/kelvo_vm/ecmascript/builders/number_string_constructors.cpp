// %Number%, %BigInt%, %Date%, %String% and %RegExp%.
#include <bit>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// The two safe-integer limits, 2^53 - 1 and its negative, are constant integer words; the other
// numeric rows are doubles. EPSILON has the exponent field 0x3CB = 971, and 971 - 1023 gives
// 2^-52. MIN_VALUE is bit pattern 1, the smallest subnormal, where numeric_limits::min() would
// give the smallest normal double. parseFloat and parseInt refer to the global functions, so
// Number.parseInt and parseInt are the same object.
constexpr Row kNumberRows[] = {
    number(key("EPSILON"), std::bit_cast<double>(0x3CB0000000000000ull), C::Locked),
    method(key("isFinite"), 1, &b::Number_isFinite),
    method(key("isInteger"), 1, &b::Number_isInteger),
    method(key("isNaN"), 1, &b::Number_isNaN),
    method(key("isSafeInteger"), 1, &b::Number_isSafeInteger),
    integer(key("MAX_SAFE_INTEGER"), 9007199254740991, C::Locked),
    number(key("MAX_VALUE"), std::bit_cast<double>(0x7FEFFFFFFFFFFFFFull), C::Locked),
    integer(key("MIN_SAFE_INTEGER"), -9007199254740991, C::Locked),
    number(key("MIN_VALUE"), std::bit_cast<double>(0x0000000000000001ull), C::Locked),
    number(key("NaN"), std::numeric_limits<double>::quiet_NaN(), C::Locked),
    number(key("NEGATIVE_INFINITY"), -std::numeric_limits<double>::infinity(), C::Locked),
    function(key("parseFloat"), IntrinsicFunction::GlobalParseFloat),
    function(key("parseInt"), IntrinsicFunction::GlobalParseInt),
    number(key("POSITIVE_INFINITY"), std::numeric_limits<double>::infinity(), C::Locked),
    primitive(key("prototype"), IntrinsicPrimitive::NumberPrototype, C::Locked),
};
// Four methods, two shared functions, eight numbers and the prototype.
static_assert(std::size(kNumberRows) == 15);

// Unlike the Number and String prototypes, which are wrapper objects, the BigInt prototype is an
// ordinary object and takes an object row.
constexpr Row kBigIntRows[] = {
    method(key("asIntN"), 2, &b::BigInt_asIntN),
    method(key("asUintN"), 2, &b::BigInt_asUintN),
    object(key("prototype"), IntrinsicObject::BigIntPrototype, C::Locked),
};

// UTC reports length 7, like the constructor itself, for the fields from year to milliseconds.
constexpr Row kDateRows[] = {
    method(key("now"), 0, &b::Date_now),
    method(key("parse"), 1, &b::Date_parse),
    object(key("prototype"), IntrinsicObject::DatePrototype, C::Locked),
    method(key("UTC"), 7, &b::Date_UTC),
};

// fromCharCode, fromCodePoint and raw take any number of arguments; the 1 is just their reported
// length.
constexpr Row kStringRows[] = {
    method(key("fromCharCode"), 1, &b::String_fromCharCode),
    method(key("fromCodePoint"), 1, &b::String_fromCodePoint),
    primitive(key("prototype"), IntrinsicPrimitive::StringPrototype, C::Locked),
    method(key("raw"), 1, &b::String_raw),
};

// A getter's function name is written out, because it is not derived from the key as a method's
// is. At 20 bytes, "get [Symbol.species]" has to be a predefined heap string. The row has no
// setter.
constexpr Row kRegExpRows[] = {
    object(key("prototype"), IntrinsicObject::RegExpPrototype, C::Locked),
    method(key("escape"), 1, &b::RegExp_escape),
    getter(sym(WellKnownSymbol::Species), "get [Symbol.species]", &b::return_this_value),
};

}  // namespace

void build_number_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Number, &b::Number_constructor,
                          QW_TEXT_WORD("Number"), 1, kNumberRows);
}

void build_bigint_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::BigInt, &b::BigInt_constructor,
                          QW_TEXT_WORD("BigInt"), 1, kBigIntRows);
}

void build_date_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Date, &b::Date_constructor,
                          QW_TEXT_WORD("Date"), 7, kDateRows);
}

void build_string_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::String, &b::String_constructor,
                          QW_TEXT_WORD("String"), 1, kStringRows);
}

// Length 2 stands for pattern and flags.
void build_regexp_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::RegExp, &b::RegExp_constructor,
                          QW_TEXT_WORD("RegExp"), 2, kRegExpRows);
}

}  // namespace kelvo
