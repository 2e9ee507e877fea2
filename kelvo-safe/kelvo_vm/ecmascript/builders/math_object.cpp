// %Math%: its constants, methods and tag.
#include <bit>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// Spells a double by its exact bit pattern, so no decimal literal has to be rounded. SQRT2 and
// SQRT1_2 show the layout: they share all fraction bits and differ by one in the exponent (0x3FF
// against 0x3FE), one being half the other.
constexpr double bits(std::uint64_t u) { return std::bit_cast<double>(u); }

// Eight constants, 36 methods and the tag, added in this order. The constants are double rows,
// turned into Numbers when the object is built. The length in a method row is the function's
// reported length and not a limit: max and min say 2 but accept any number of arguments.
// "sumPrecise" is the one key text here above 7 bytes, so it must be a predefined heap string.
constexpr Row kMathRows[] = {
    number(key("E"), bits(0x4005BF0A8B145769), C::Locked),
    number(key("LN10"), bits(0x40026BB1BBB55516), C::Locked),
    number(key("LN2"), bits(0x3FE62E42FEFA39EF), C::Locked),
    number(key("LOG10E"), bits(0x3FDBCB7B1526E50E), C::Locked),
    number(key("LOG2E"), bits(0x3FF71547652B82FE), C::Locked),
    number(key("PI"), bits(0x400921FB54442D18), C::Locked),
    number(key("SQRT1_2"), bits(0x3FE6A09E667F3BCD), C::Locked),
    number(key("SQRT2"), bits(0x3FF6A09E667F3BCD), C::Locked),
    method(key("abs"), 1, &b::Math_abs),
    method(key("acos"), 1, &b::Math_acos),
    method(key("acosh"), 1, &b::Math_acosh),
    method(key("asin"), 1, &b::Math_asin),
    method(key("asinh"), 1, &b::Math_asinh),
    method(key("atan"), 1, &b::Math_atan),
    method(key("atanh"), 1, &b::Math_atanh),
    method(key("atan2"), 2, &b::Math_atan2),
    method(key("cbrt"), 1, &b::Math_cbrt),
    method(key("ceil"), 1, &b::Math_ceil),
    method(key("clz32"), 1, &b::Math_clz32),
    method(key("cos"), 1, &b::Math_cos),
    method(key("cosh"), 1, &b::Math_cosh),
    method(key("exp"), 1, &b::Math_exp),
    method(key("expm1"), 1, &b::Math_expm1),
    method(key("floor"), 1, &b::Math_floor),
    method(key("fround"), 1, &b::Math_fround),
    method(key("hypot"), 2, &b::Math_hypot),
    method(key("imul"), 2, &b::Math_imul),
    method(key("log"), 1, &b::Math_log),
    method(key("log1p"), 1, &b::Math_log1p),
    method(key("log10"), 1, &b::Math_log10),
    method(key("log2"), 1, &b::Math_log2),
    method(key("max"), 2, &b::Math_max),
    method(key("min"), 2, &b::Math_min),
    method(key("pow"), 2, &b::Math_pow),
    method(key("random"), 0, &b::Math_random),
    method(key("round"), 1, &b::Math_round),
    method(key("sign"), 1, &b::Math_sign),
    method(key("sin"), 1, &b::Math_sin),
    method(key("sinh"), 1, &b::Math_sinh),
    method(key("sqrt"), 1, &b::Math_sqrt),
    method(key("tan"), 1, &b::Math_tan),
    method(key("tanh"), 1, &b::Math_tanh),
    method(key("trunc"), 1, &b::Math_trunc),
    text(sym(WellKnownSymbol::ToStringTag), "Math", C::Fixed),
    method(key("sumPrecise"), 1, &b::Math_sumPrecise),
};
// Has to be changed together with the table: 8 + 36 + 1 = 45.
static_assert(std::size(kMathRows) == 45);

}  // namespace

// Math is a plain object and not a constructor, so it goes through table_build_object, with
// %Object.prototype% as its parent. Each run creates 36 new function records, one per method row.
void build_math_object(Agent& agent, BaseIndex<RealmRecord> realm) {
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  table_build_object(agent, realm, IntrinsicObject::Math, intrinsic_object(in, IntrinsicObject::ObjectPrototype),
                     kMathRows);
}

}  // namespace kelvo
