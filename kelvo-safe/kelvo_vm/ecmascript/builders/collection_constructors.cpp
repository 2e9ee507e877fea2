// The collection, weak-reference, Promise, function-kind, Proxy and Iterator
// constructors.
#include "kelvo-safe/kelvo_vm/ecmascript/builders/builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/intrinsic_table.h"

namespace kelvo {

namespace {

using namespace table;
namespace b = behaviours;

// "groupBy" takes the items and a callback, hence 2. The species getter returns its receiver, so a
// class extending Map yields itself.
constexpr Row kMapRows[] = {
    method(key("groupBy"), 2, &b::Map_groupBy),
    object(key("prototype"), IntrinsicObject::MapPrototype, C::Locked),
    getter(sym(WellKnownSymbol::Species), "get [Symbol.species]", &b::return_this_value),
};

// Like the Map table but without a grouping function, so Set has no static methods at all.
constexpr Row kSetRows[] = {
    object(key("prototype"), IntrinsicObject::SetPrototype, C::Locked),
    getter(sym(WellKnownSymbol::Species), "get [Symbol.species]", &b::return_this_value),
};

// The weak collections, WeakRef and FinalizationRegistry have neither static methods nor a species
// getter. Their tables hold just the link to the prototype object.
constexpr Row kWeakMapRows[] = {
    object(key("prototype"), IntrinsicObject::WeakMapPrototype, C::Locked),
};

constexpr Row kWeakSetRows[] = {
    object(key("prototype"), IntrinsicObject::WeakSetPrototype, C::Locked),
};

constexpr Row kWeakRefRows[] = {
    object(key("prototype"), IntrinsicObject::WeakRefPrototype, C::Locked),
};

constexpr Row kFinalizationRegistryRows[] = {
    object(key("prototype"), IntrinsicObject::FinalizationRegistryPrototype, C::Locked),
};

// The static methods take one argument, an iterable or a value, except "withResolvers", which
// takes none and so has length 0. They create their result through the constructor they are called
// on, which is why a subclass can inherit them.
constexpr Row kPromiseRows[] = {
    method(key("all"), 1, &b::Promise_all),
    method(key("allSettled"), 1, &b::Promise_allSettled),
    method(key("any"), 1, &b::Promise_any),
    object(key("prototype"), IntrinsicObject::PromisePrototype, C::Locked),
    method(key("race"), 1, &b::Promise_race),
    method(key("reject"), 1, &b::Promise_reject),
    method(key("resolve"), 1, &b::Promise_resolve),
    method(key("try"), 1, &b::Promise_try),
    method(key("withResolvers"), 0, &b::Promise_withResolvers),
    getter(sym(WellKnownSymbol::Species), "get [Symbol.species]", &b::return_this_value),
};

// The object linked here is the one generator functions inherit from. It is not the prototype of
// the generator objects they return, which hangs one step further down.
constexpr Row kGeneratorFunctionRows[] = {
    object(key("prototype"), IntrinsicObject::GeneratorFunctionPrototype, C::Locked),
};

constexpr Row kAsyncGeneratorFunctionRows[] = {
    object(key("prototype"), IntrinsicObject::AsyncGeneratorFunctionPrototype, C::Locked),
};

constexpr Row kAsyncFunctionRows[] = {
    object(key("prototype"), IntrinsicObject::AsyncFunctionPrototype, C::Locked),
};

// There is no "prototype" row because a proxy has no prototype of its own: it answers such
// questions through its target and handler.
constexpr Row kProxyRows[] = {
    method(key("revocable"), 2, &b::Proxy_revocable),
};

// Iterator is mainly a base for classes, and this link is what lets them inherit from
// %IteratorPrototype%.
constexpr Row kIteratorRows[] = {
    object(key("prototype"), IntrinsicObject::IteratorPrototype, C::Locked),
};

}  // namespace

// The "length" is 0 because the iterable of initial entries is optional; `new Map()` is valid.
// Set, WeakMap and WeakSet follow the same rule.
void build_map_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Map, &b::Map_constructor,
                          QW_TEXT_WORD("Map"), 0, kMapRows);
}

void build_set_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Set, &b::Set_constructor,
                          QW_TEXT_WORD("Set"), 0, kSetRows);
}

void build_weak_map_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::WeakMap, &b::WeakMap_constructor,
                          QW_TEXT_WORD("WeakMap"), 0, kWeakMapRows);
}

void build_weak_set_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::WeakSet, &b::WeakSet_constructor,
                          QW_TEXT_WORD("WeakSet"), 0, kWeakSetRows);
}

// Length 1, unlike the weak collections above, since a WeakRef cannot be made without its target.
void build_weak_ref_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::WeakRef, &b::WeakRef_constructor,
                          QW_TEXT_WORD("WeakRef"), 1, kWeakRefRows);
}

// The one counted argument is the cleanup callback, which is required.
void build_finalization_registry_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::FinalizationRegistry, &b::FinalizationRegistry_constructor,
                          QW_TEXT_WORD("FinalizationRegistry"), 1, kFinalizationRegistryRows);
}

// The one counted argument is the executor function.
void build_promise_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Promise, &b::Promise_constructor,
                          QW_TEXT_WORD("Promise"), 1, kPromiseRows);
}

// The parent is the Function constructor, so `Object.getPrototypeOf(GeneratorFunction)` is
// Function and not %Function.prototype%. The intrinsics are read while the arguments are
// evaluated, so the call receives a handle and no reference into the realm record.
void build_generator_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::GeneratorFunction, &b::GeneratorFunction_constructor,
                          QW_TEXT_WORD("GeneratorFunction"), 1, kGeneratorFunctionRows,
                          intrinsic_function(agent.heap.get(realm).intrinsics, IntrinsicFunction::Function));
}

// Differs from the generator version only in its slot, behaviour, name and prototype object; the
// Function constructor is the parent here too.
void build_async_generator_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::AsyncGeneratorFunction, &b::AsyncGeneratorFunction_constructor,
                          QW_TEXT_WORD("AsyncGeneratorFunction"), 1, kAsyncGeneratorFunctionRows,
                          intrinsic_function(agent.heap.get(realm).intrinsics, IntrinsicFunction::Function));
}

// Also a child of the Function constructor. Scripts have no global of this name and reach it
// through the "constructor" property of an async function's prototype.
void build_async_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::AsyncFunction, &b::AsyncFunction_constructor,
                          QW_TEXT_WORD("AsyncFunction"), 1, kAsyncFunctionRows,
                          intrinsic_function(agent.heap.get(realm).intrinsics, IntrinsicFunction::Function));
}

// Length 2 counts the target and the handler, both of which are required.
void build_proxy_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Proxy, &b::Proxy_constructor,
                          QW_TEXT_WORD("Proxy"), 2, kProxyRows);
}

// Names %Function.prototype% as the parent explicitly, as the Array constructor's builder does.
// The length is 0 because the constructor takes no arguments.
void build_iterator_constructor(Agent& agent, BaseIndex<RealmRecord> realm) {
  table_build_constructor(agent, realm, IntrinsicFunction::Iterator, &b::Iterator_constructor,
                          QW_TEXT_WORD("Iterator"), 0, kIteratorRows,
                          intrinsic_function(agent.heap.get(realm).intrinsics, IntrinsicFunction::FunctionPrototype));
}

}  // namespace kelvo
