// %String.prototype%: a String wrapper of the empty string whose methods
// live on its backing object. The locale case forms and valueOf run the
// behaviours of the plain forms and toString as functions of their own.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// Rows that share a behaviour and rows that share a function are different things.
// toLocaleLowerCase and toLowerCase are two functions running one behaviour, so comparing them
// gives false. trimLeft and trimRight are function rows linking to the numbers filled by the
// trimStart and trimEnd rows, so each pair is one function object, as ECMAScript requires. That is
// why those two are intrinsic rows and not plain methods.
constexpr Row kStringPrototypeRows[] = {
    method(key("at"), 1, &b::String_prototype_at),
    method(key("charAt"), 1, &b::String_prototype_charAt),
    method(key("charCodeAt"), 1, &b::String_prototype_charCodeAt),
    method(key("codePointAt"), 1, &b::String_prototype_codePointAt),
    method(key("concat"), 1, &b::String_prototype_concat),
    function(key("constructor"), IntrinsicFunction::String),
    method(key("endsWith"), 1, &b::String_prototype_endsWith),
    method(key("includes"), 1, &b::String_prototype_includes),
    method(key("indexOf"), 1, &b::String_prototype_indexOf),
    method(key("isWellFormed"), 0, &b::String_prototype_isWellFormed),
    method(key("lastIndexOf"), 1, &b::String_prototype_lastIndexOf),
    method(key("localeCompare"), 1, &b::String_prototype_localeCompare),
    method(key("match"), 1, &b::String_prototype_match),
    method(key("matchAll"), 1, &b::String_prototype_matchAll),
    method(key("normalize"), 0, &b::String_prototype_normalize),
    method(key("padEnd"), 1, &b::String_prototype_padEnd),
    method(key("padStart"), 1, &b::String_prototype_padStart),
    method(key("repeat"), 1, &b::String_prototype_repeat),
    method(key("replace"), 2, &b::String_prototype_replace),
    method(key("replaceAll"), 2, &b::String_prototype_replaceAll),
    method(key("search"), 1, &b::String_prototype_search),
    method(key("slice"), 2, &b::String_prototype_slice),
    method(key("split"), 2, &b::String_prototype_split),
    method(key("startsWith"), 1, &b::String_prototype_startsWith),
    method(key("substring"), 2, &b::String_prototype_substring),
    method(key("toLocaleLowerCase"), 0, &b::String_prototype_toLowerCase),
    method(key("toLocaleUpperCase"), 0, &b::String_prototype_toUpperCase),
    method(key("toLowerCase"), 0, &b::String_prototype_toLowerCase),
    method(key("toString"), 0, &b::String_prototype_toString),
    method(key("toUpperCase"), 0, &b::String_prototype_toUpperCase),
    method(key("toWellFormed"), 0, &b::String_prototype_toWellFormed),
    method(key("trim"), 0, &b::String_prototype_trim),
    intrinsic(key("trimEnd"), IntrinsicFunction::StringPrototype_trimEnd, 0, &b::String_prototype_trimEnd),
    intrinsic(key("trimStart"), IntrinsicFunction::StringPrototype_trimStart, 0, &b::String_prototype_trimStart),
    method(key("valueOf"), 0, &b::String_prototype_toString),
    method(sym(WellKnownSymbol::Iterator), 0, &b::String_prototype_Symbol_iterator),
    method(key("substr"), 2, &b::String_prototype_substr),
    method(key("anchor"), 1, &b::String_prototype_anchor),
    method(key("big"), 0, &b::String_prototype_big),
    method(key("blink"), 0, &b::String_prototype_blink),
    method(key("bold"), 0, &b::String_prototype_bold),
    method(key("fixed"), 0, &b::String_prototype_fixed),
    method(key("fontcolor"), 1, &b::String_prototype_fontcolor),
    method(key("fontsize"), 1, &b::String_prototype_fontsize),
    method(key("italics"), 0, &b::String_prototype_italics),
    method(key("link"), 1, &b::String_prototype_link),
    method(key("small"), 0, &b::String_prototype_small),
    method(key("strike"), 0, &b::String_prototype_strike),
    method(key("sub"), 0, &b::String_prototype_sub),
    method(key("sup"), 0, &b::String_prototype_sup),
    function(key("trimLeft"), IntrinsicFunction::StringPrototype_trimStart),
    function(key("trimRight"), IntrinsicFunction::StringPrototype_trimEnd),
};
// The 52 rows are 47 methods, 2 intrinsic rows and 3 function links. A change to the list must
// update this count too.
static_assert(std::size(kStringPrototypeRows) == 52);

}  // namespace

// Does in one step what Boolean and Number split into a build step and a set step: first the
// backing object with the methods, then the wrapper that points to it.
void build_string_prototype(Agent& agent, BaseIndex<RealmRecord> realm) {
  const RealmIntrinsics in = agent.heap.get(realm).intrinsics;
  // The methods go onto the backing object, with Object.prototype as its prototype.
  // ObjectPrototype has already been filled by an earlier step, though just its reference is
  // needed here.
  table_build_object(agent, realm, IntrinsicObject::StringPrototypeBacking,
                     intrinsic_object(in, IntrinsicObject::ObjectPrototype), kStringPrototypeRows);
  // The enumerator serves as the offset of the wrapper among the realm's primitive objects, hence
  // the cast to a plain integer.
  BaseIndex<PrimitiveObjectRecord> handle =
      intrinsic_primitive_index(in, static_cast<std::uint32_t>(IntrinsicPrimitive::StringPrototype));
  // table_build_object was given the backing object, not this wrapper, so the wrapper is marked as
  // filled separately before it is written.
  intrinsic_mark_filled(agent.heap, HeapKind::PrimitiveObjects, handle.raw());
  // Taken after the backing object is built, so the handle to the record is not held across code
  // that adds to the heap.
  auto&& wrapper = agent.heap.get(handle);
  // The language makes String.prototype itself a String object, so it needs a string value of its
  // own.
  wrapper.value = kEmptyString;
  // Without this link the wrapper would have its value but none of the methods built above.
  wrapper.backing = intrinsic_object_index(in, IntrinsicObject::StringPrototypeBacking);
}

}  // namespace kelvo
