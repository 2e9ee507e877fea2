// The builders of a realm's intrinsics, each called once per realm by
// `populate_realm_intrinsics` in its fixed order.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

using IntrinsicBuilder = void (*)(Agent& agent, BaseIndex<RealmRecord> realm);

// The builders share the IntrinsicBuilder signature, so they fit one table of function pointers.
// They return nothing: their results are found through the handles in the realm's intrinsics. They
// take the realm as a handle and must look its record up in the agent's heap.
void build_math_object(Agent& agent, BaseIndex<RealmRecord> realm);
// Refers to the Date constructor by its reserved handle, while the constructor's own record is
// left to build_date_constructor.
void build_date_prototype(Agent& agent, BaseIndex<RealmRecord> realm);
void build_string_prototype(Agent& agent, BaseIndex<RealmRecord> realm);
// Completes two reserved records, the prototype array and its backing object, and appends a
// further object for Symbol.unscopables.
void build_array_prototype(Agent& agent, BaseIndex<RealmRecord> realm);
void build_typed_array_prototype(Agent& agent, BaseIndex<RealmRecord> realm);
void build_object_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_function_prototype(Agent& agent, BaseIndex<RealmRecord> realm);
void build_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_boolean_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_symbol_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_error_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_native_error_constructors(Agent& agent, BaseIndex<RealmRecord> realm);
void build_aggregate_error_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_number_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_bigint_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_date_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_string_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_regexp_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_array_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
// Builds %TypedArray% itself, the function that the constructors of the next builder name as their
// prototype.
void build_typed_array_base_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
// One call builds the whole family, Int8Array to Float64Array, from a single table.
void build_typed_array_constructors(Agent& agent, BaseIndex<RealmRecord> realm);
void build_array_buffer_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_data_view_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_map_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_set_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_weak_map_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_weak_set_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_weak_ref_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_finalization_registry_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_promise_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
// This builder and the two after it give their functions the Function constructor as prototype, so
// they depend on that handle being present in the realm's intrinsics.
void build_generator_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_async_generator_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_async_function_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
// The one constructor among the collection and function-kind builders that gets no "prototype"
// property.
void build_proxy_constructor(Agent& agent, BaseIndex<RealmRecord> realm);
void build_iterator_constructor(Agent& agent, BaseIndex<RealmRecord> realm);

// Fills every reserved intrinsic record of a fresh realm (realm creation).
void populate_realm_intrinsics(Agent& agent, BaseIndex<RealmRecord> realm);

}  // namespace kelvo
