// %Object%: the Object constructor and its static methods.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// 23 methods and the prototype; each method row yields a fresh function record, while the
// prototype row only points at the realm's reserved object. Names of up to 7 bytes, such as
// "entries", are inline words; "isFrozen" with 8 already has to be a predefined heap string, so a
// new long name must be added there first.
constexpr Row kObjectRows[] = {
    method(key("assign"), 2, &b::Object_assign),
    method(key("create"), 2, &b::Object_create),
    method(key("defineProperties"), 2, &b::Object_defineProperties),
    method(key("defineProperty"), 3, &b::Object_defineProperty),
    method(key("entries"), 1, &b::Object_entries),
    method(key("freeze"), 1, &b::Object_freeze),
    method(key("fromEntries"), 1, &b::Object_fromEntries),
    method(key("getOwnPropertyDescriptor"), 2, &b::Object_getOwnPropertyDescriptor),
    method(key("getOwnPropertyDescriptors"), 1, &b::Object_getOwnPropertyDescriptors),
    method(key("getOwnPropertyNames"), 1, &b::Object_getOwnPropertyNames),
    method(key("getOwnPropertySymbols"), 1, &b::Object_getOwnPropertySymbols),
    method(key("getPrototypeOf"), 1, &b::Object_getPrototypeOf),
    method(key("groupBy"), 2, &b::Object_groupBy),
    method(key("hasOwn"), 2, &b::Object_hasOwn),
    method(key("is"), 2, &b::Object_is),
    method(key("isExtensible"), 1, &b::Object_isExtensible),
    method(key("isFrozen"), 1, &b::Object_isFrozen),
    method(key("isSealed"), 1, &b::Object_isSealed),
    method(key("keys"), 1, &b::Object_keys),
    method(key("preventExtensions"), 1, &b::Object_preventExtensions),
    object(key("prototype"), IntrinsicObject::ObjectPrototype, C::Locked),
    method(key("seal"), 1, &b::Object_seal),
    method(key("setPrototypeOf"), 2, &b::Object_setPrototypeOf),
    method(key("values"), 1, &b::Object_values),
};
// Update the count along with the table; it guards against a lost or repeated line.
static_assert(std::size(kObjectRows) == 24);

}  // namespace

// The table's prototype row makes %Object.prototype% the value of Object.prototype, while the
// constructor's own parent is the default, %Function.prototype%, as no prototype argument is
// passed.
void build_object_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Object, &b::Object_constructor,
                          QW_TEXT_WORD("Object"), 1, kObjectRows);
}

}  // namespace kelvo
