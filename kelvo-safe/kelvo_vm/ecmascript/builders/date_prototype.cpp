// %Date.prototype%: an ordinary object (no time value) with the Date methods.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// The number in each row is the function's "length", which for setters counts the optional parts
// as well: "setHours" has 4 for hours, minutes, seconds and milliseconds, and "setMinutes" has 3
// because it starts one unit lower. Getters have 0. "toUTCString" is an `intrinsic` row, so it
// fills a reserved function slot that other code can name. Symbol.toPrimitive is the only row to
// pass its own attributes, C::Fixed, which make it read-only but still configurable.
constexpr Row kDatePrototypeRows[] = {
    function(key("constructor"), IntrinsicFunction::Date),
    method(key("getDate"), 0, &b::Date_prototype_getDate),
    method(key("getDay"), 0, &b::Date_prototype_getDay),
    method(key("getFullYear"), 0, &b::Date_prototype_getFullYear),
    method(key("getHours"), 0, &b::Date_prototype_getHours),
    method(key("getMilliseconds"), 0, &b::Date_prototype_getMilliseconds),
    method(key("getMinutes"), 0, &b::Date_prototype_getMinutes),
    method(key("getMonth"), 0, &b::Date_prototype_getMonth),
    method(key("getSeconds"), 0, &b::Date_prototype_getSeconds),
    method(key("getTime"), 0, &b::Date_prototype_getTime),
    method(key("getTimezoneOffset"), 0, &b::Date_prototype_getTimezoneOffset),
    method(key("getUTCDate"), 0, &b::Date_prototype_getUTCDate),
    method(key("getUTCDay"), 0, &b::Date_prototype_getUTCDay),
    method(key("getUTCFullYear"), 0, &b::Date_prototype_getUTCFullYear),
    method(key("getUTCHours"), 0, &b::Date_prototype_getUTCHours),
    method(key("getUTCMilliseconds"), 0, &b::Date_prototype_getUTCMilliseconds),
    method(key("getUTCMinutes"), 0, &b::Date_prototype_getUTCMinutes),
    method(key("getUTCMonth"), 0, &b::Date_prototype_getUTCMonth),
    method(key("getUTCSeconds"), 0, &b::Date_prototype_getUTCSeconds),
    method(key("setDate"), 1, &b::Date_prototype_setDate),
    method(key("setFullYear"), 3, &b::Date_prototype_setFullYear),
    method(key("setHours"), 4, &b::Date_prototype_setHours),
    method(key("setMilliseconds"), 1, &b::Date_prototype_setMilliseconds),
    method(key("setMinutes"), 3, &b::Date_prototype_setMinutes),
    method(key("setMonth"), 2, &b::Date_prototype_setMonth),
    method(key("setSeconds"), 2, &b::Date_prototype_setSeconds),
    method(key("setTime"), 1, &b::Date_prototype_setTime),
    method(key("setUTCDate"), 1, &b::Date_prototype_setUTCDate),
    method(key("setUTCFullYear"), 3, &b::Date_prototype_setUTCFullYear),
    method(key("setUTCHours"), 4, &b::Date_prototype_setUTCHours),
    method(key("setUTCMilliseconds"), 1, &b::Date_prototype_setUTCMilliseconds),
    method(key("setUTCMinutes"), 3, &b::Date_prototype_setUTCMinutes),
    method(key("setUTCMonth"), 2, &b::Date_prototype_setUTCMonth),
    method(key("setUTCSeconds"), 2, &b::Date_prototype_setUTCSeconds),
    method(key("toDateString"), 0, &b::Date_prototype_toDateString),
    method(key("toISOString"), 0, &b::Date_prototype_toISOString),
    method(key("toJSON"), 1, &b::Date_prototype_toJSON),
    method(key("toLocaleDateString"), 0, &b::Date_prototype_toLocaleDateString),
    method(key("toLocaleString"), 0, &b::Date_prototype_toLocaleString),
    method(key("toLocaleTimeString"), 0, &b::Date_prototype_toLocaleTimeString),
    method(key("toString"), 0, &b::Date_prototype_toString),
    method(key("toTimeString"), 0, &b::Date_prototype_toTimeString),
    intrinsic(key("toUTCString"), IntrinsicFunction::DatePrototype_toUTCString, 0, &b::Date_prototype_toUTCString),
    // valueOf runs the behaviour of getTime as a function of its own.
    method(key("valueOf"), 0, &b::Date_prototype_getTime),
    method(sym(WellKnownSymbol::ToPrimitive), 1, &b::Date_prototype_Symbol_toPrimitive, C::Fixed),
};
// The sum can be checked by group: 1 constructor link, 10 local and 8 UTC getters, 8 local and 7
// UTC setters, 9 string conversions, then "valueOf" and Symbol.toPrimitive. The UTC groups are
// smaller because the time value and the zone offset have no UTC form. A new row needs a new count
// here.
static_assert(std::size(kDatePrototypeRows) == 45);

}  // namespace

// One table is the whole input; no entry is made by hand, in contrast to %Array.prototype%. The
// "constructor" row needs only the handle of the Date function, whose record is written by another
// builder.
void build_date_prototype(Agent& agent, BaseIndex<RealmRecord> realm) {
  // A copy of the intrinsics, so the handle of %Object.prototype% does not depend on a reference
  // into the heap while the methods are being created.
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  // The parent is %Object.prototype%, so methods without a row here, such as "hasOwnProperty", are
  // inherited from there.
  table_build_object(agent, realm, IntrinsicObject::DatePrototype, intrinsic_object(in, IntrinsicObject::ObjectPrototype),
                     kDatePrototypeRows);
}

}  // namespace kelvo
