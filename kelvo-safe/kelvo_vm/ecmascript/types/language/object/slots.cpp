/*
 * Finds an object's prototype, extensibility and shape wherever its kind keeps them. Kinds that
 * are object records read their own shape, and kinds with a backing slot read the backing object's
 * shape once there is one. Until then their prototype is worked out from the kind, its record and
 * a realm's intrinsics, and they count as extensible. Changing the prototype to anything but that
 * default creates the backing object, which from then on overrides the default. Intrinsic objects
 * and shapes lie in consecutive runs in each realm, so they are found by adding a fixed position
 * to a base.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Inline here: the slot entries read it on every default prototype.
inline BaseIndex<RealmRecord> first_realm(const Heap& heap) {
  if (heap.realms.empty()) [[unlikely]] engine_fatal("Agent is corrupted");
  // Position 0 is the home realm, the one whose intrinsics serve kinds that record no realm of
  // their own.
  return BaseIndex<RealmRecord>::from_position(0);
}

// Reinterprets the handle without checking the tag, so it is right only for kinds whose handle
// indexes object records.
BaseIndex<ObjectRecord> as_record(Object o) { return BaseIndex<ObjectRecord>::from_raw(o.handle()); }

// The prototype belongs to the shape and not to the record, so objects that share a shape share
// their prototype.
Object shape_prototype_of(Heap& heap, BaseIndex<ObjectRecord> record) {
  return heap_shape(heap, heap.get(record).shape).prototype;
}

const RealmIntrinsics& intrinsics_of(Heap& heap, BaseIndex<RealmRecord> realm) { return heap.get(realm).intrinsics; }

PrototypeIntrinsicId function_kind_prototype(ECMAScriptFunctionKind kind) {
  switch (kind) {
    case ECMAScriptFunctionKind::Async:
    case ECMAScriptFunctionKind::AsyncArrow:
      return PrototypeIntrinsicId::AsyncFunctionPrototype;
    case ECMAScriptFunctionKind::Generator:
      return PrototypeIntrinsicId::GeneratorFunctionPrototype;
    case ECMAScriptFunctionKind::AsyncGenerator:
      return PrototypeIntrinsicId::AsyncGeneratorFunctionPrototype;
    // Plain functions, class constructors and arrows share FunctionPrototype. They are listed
    // rather than left to a default so that a compiler can warn when a new kind is not handled.
    case ECMAScriptFunctionKind::Normal:
    case ECMAScriptFunctionKind::ClassConstructor:
    case ECMAScriptFunctionKind::Arrow:
      break;
  }
  return PrototypeIntrinsicId::FunctionPrototype;
}

// One primitive type can be held under several tags, for example a number as Number, Integer or
// SmallF64. Every form has to map to the same prototype, or two wrappers of equal values would
// differ.
PrototypeIntrinsicId wrapped_value_prototype(Value v) {
  switch (v.tag()) {
    case Tag::Boolean:
      return PrototypeIntrinsicId::BooleanPrototype;
    case Tag::String:
    case Tag::SmallString:
      return PrototypeIntrinsicId::StringPrototype;
    case Tag::Symbol:
      return PrototypeIntrinsicId::SymbolPrototype;
    case Tag::Number:
    case Tag::Integer:
    case Tag::SmallF64:
      return PrototypeIntrinsicId::NumberPrototype;
    case Tag::BigInt:
    case Tag::SmallBigInt:
      return PrototypeIntrinsicId::BigIntPrototype;
    default:
      fatal_unreachable("a primitive wrapper of a non-primitive");
  }
}

// Kinds whose default prototype is picked by kind alone and whose record
// names no realm (all but script and builtin functions and errors): without
// a backing object they answer the home realm's, so that the answer does not
// depend on the realm that reads it. One made while another realm runs gets
// its backing object at once (`object_made_in_running_realm`).
template <class K>
constexpr bool kind_answers_home_realm() {
  // Script functions and errors are left out by their selectors. Builtin functions use the Fixed
  // selector too, so they need the tag test: their record names the realm to use.
  return K::kSelector == ProtoSelector::ArrayRun || K::kSelector == ProtoSelector::WrappedValue ||
         (K::kSelector == ProtoSelector::Fixed && K::kTag != Tag::BuiltinFunction);
}

// The default prototype of a kind with a slot, as `realm` gives it.
template <class K>
Object kind_prototype_in(Heap& heap, Object o, BaseIndex<RealmRecord> realm) {
  const RealmIntrinsics& in = intrinsics_of(heap, realm);
  if constexpr (K::kSelector == ProtoSelector::ArrayRun) {
    return realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ArrayPrototype);
  } else if constexpr (K::kSelector == ProtoSelector::WrappedValue) {
    // The selector alone is not enough for a wrapper; the wrapped value in the record decides
    // between the String, Number and other prototypes.
    return realm_intrinsic_default_prototype(in, wrapped_value_prototype(kind_record<K>(heap, o).value));
  } else {
    return realm_intrinsic_default_prototype(in, K::kPrototype);
  }
}

// The default prototype of a kind with a slot, from its record.
template <class K>
Object kind_default_prototype(Agent& agent, Object o) {
  Heap& heap = agent.heap;
  if constexpr (K::kSelector == ProtoSelector::FunctionKind) {
    const ECMAScriptFunctionRecord& r = kind_record<K>(heap, o);
    return realm_intrinsic_default_prototype(intrinsics_of(heap, r.realm), function_kind_prototype(r.function_kind));
  } else if constexpr (K::kSelector == ProtoSelector::ErrorKind) {
    const ErrorRecord& r = kind_record<K>(heap, o);
    // An error record may carry no realm, and the running realm then supplies the prototype.
    BaseIndex<RealmRecord> realm = r.realm.is_none() ? agent_current_realm(agent) : r.realm.get();
    return realm_intrinsic_default_prototype(intrinsics_of(heap, realm), error_kind_prototype(r.kind));
  } else if constexpr (K::kTag == Tag::BuiltinFunction) {
    // The function's own realm is used, so a builtin keeps its prototype whichever realm reads it.
    return kind_prototype_in<K>(heap, o, kind_record<K>(heap, o).realm);
  } else {
    return kind_prototype_in<K>(heap, o, first_realm(heap));
  }
}

// Reads the word as signed, so a set top bit or an all-zero word means not extensible. For example
// 0x00000005 is 5 and extensible, while 0x80000005 is negative and is not.
bool shape_word_extensible(ShapeWord w) { return static_cast<std::int32_t>(w.bits()) > 0; }

}  // namespace

namespace {

// Position k of a run that starts at handle `base`.
Object intrinsic_at(Tag tag, std::uint32_t base, std::uint32_t k) {
  // Position 0 is the base handle itself, returned without arithmetic even when the base is 0.
  if (k == 0) return Object::make(tag, base);
  if (base == 0) engine_fatal("attempt to subtract with overflow");
  // Handles are one above their index, hence the minus one here and the plus one at the end: base
  // 10 and k 4 give index 13 and handle 14. The sum is done in 64 bits so that it cannot wrap
  // before the range checks.
  std::uint64_t index = std::uint64_t(base) - 1 + k;
  if (index > 0xFFFFFFFFull) fatal_arithmetic_overflow();
  // Adding one to this index would wrap to handle 0, so it is refused even though it fits in 32
  // bits.
  if (index == 0xFFFFFFFFull) engine_fatal("assertion failed: index != u32::MAX");
  return Object::make(tag, static_cast<std::uint32_t>(index + 1));
}

}  // namespace

// The positions in these three functions must match the order in which a realm lays out its object
// run. With a base handle of 10, this one gives handle 14.
Object realm_intrinsic_math(const RealmIntrinsics& in) { return intrinsic_at(Tag::Object, in.objects_base.raw(), 4); }
Object realm_intrinsic_json(const RealmIntrinsics& in) { return intrinsic_at(Tag::Object, in.objects_base.raw(), 26); }
Object realm_intrinsic_reflect(const RealmIntrinsics& in) { return intrinsic_at(Tag::Object, in.objects_base.raw(), 41); }

Object realm_intrinsic_default_prototype(const RealmIntrinsics& in, PrototypeIntrinsicId id) {
  // The table is indexed by the enum's numeric value, so its rows and PrototypeIntrinsicId must
  // stay in the same order.
  const PrototypeIntrinsic& p = kPrototypeIntrinsics[static_cast<std::uint8_t>(id)];
  std::uint32_t base = 0;
  Tag tag = Tag::Object;
  // Base and tag are chosen together, because a handle only has meaning within the heap list its
  // tag selects. Not every prototype is a plain object: some are arrays, primitive wrappers or
  // functions.
  switch (p.run) {
    case IntrinsicRun::Objects:
      base = in.objects_base.raw();
      break;
    case IntrinsicRun::PrimitiveObjects:
      base = in.primitive_objects_base.raw();
      tag = Tag::PrimitiveObject;
      break;
    case IntrinsicRun::Arrays:
      base = in.array.raw();
      tag = Tag::Array;
      break;
    case IntrinsicRun::BuiltinFunctions:
      base = in.builtin_functions_base.raw();
      tag = Tag::BuiltinFunction;
      break;
  }
  return intrinsic_at(tag, base, p.position);
}

// Works on shape indices rather than handles, so nothing is subtracted: base index 7 and position
// 3 give 10. A base of 0 is refused even for position 0.
ShapeWord realm_intrinsic_shape(const RealmIntrinsics& in, std::uint32_t position) {
  std::uint32_t base = in.shapes_base.index();
  if (base == 0) engine_fatal("attempt to subtract with overflow");
  std::uint64_t index = std::uint64_t(base) + position;
  // The index has to fit the bits that the shape word sets aside for it; a larger one would spill
  // into the others.
  if (index > ShapeWord::kIndexMask) panic_object_shape_count_overflowed();
  return ShapeWord::make(static_cast<std::uint32_t>(index));
}

// Ignores any backing object, so for kinds with a slot this is the prototype they started with and
// not necessarily the current one. Object-record kinds have no separate default and answer from
// their shape.
Object object_default_prototype(Agent& agent, Object o) {
  return dispatch_slot_entry<Object>(
      o.tag(), [&](auto) { return shape_prototype_of(agent.heap, as_record(o)); }, [] { return Object::none(); },
      [&](auto k) { return kind_default_prototype<decltype(k)>(agent, o); });
}

Object object_internal_prototype(Agent& agent, Object o) {
  return dispatch_slot_entry<Object>(
      o.tag(), [&](auto) { return shape_prototype_of(agent.heap, as_record(o)); }, [] { return Object::none(); },
      [&](auto k) {
        using K = decltype(k);
        BackingSlot s = kind_backing_slot<K>(agent.heap, o);
        // The backing object has to be asked first, since a changed prototype is recorded only in
        // its shape.
        if (!s.is_none()) return shape_prototype_of(agent.heap, s.get());
        return kind_default_prototype<K>(agent, o);
      });
}

void object_internal_set_prototype(Agent& agent, Object o, Object p) {
  dispatch_slot_entry<void>(
      o.tag(),
      [&](auto k) {
        (void)kind_record<decltype(k)>(agent.heap, o);
        ordinary_set_prototype_shape(agent, as_record(o), p);
      },
      module_has_no_slot,
      [&](auto k) {
        using K = decltype(k);
        BackingSlot s = kind_backing_slot<K>(agent.heap, o);
        if (s.is_none()) {
          // Setting the prototype the object already has by default needs no backing object, so
          // nothing is allocated and the object stays in its compact form.
          if (kind_default_prototype<K>(agent, o) == p) return;
          // Any other prototype needs a shape to hold it, so the backing object is made first and
          // its shape is then changed below.
          s = object_get_or_create_backing_object(agent, o);
        }
        ordinary_set_prototype_shape(agent, s.get(), p);
      });
}

bool object_internal_extensible(Agent& agent, Object o) {
  return dispatch_slot_entry<bool>(
      o.tag(), [&](auto k) { return shape_word_extensible(kind_record<decltype(k)>(agent.heap, o).shape); },
      module_has_no_slot,
      [&](auto k) {
        BackingSlot s = kind_backing_slot<decltype(k)>(agent.heap, o);
        // With no backing object there is nowhere to record that extensions are prevented, so the
        // answer is true. Code that prevents extensions must therefore create the backing object.
        return s.is_none() || shape_word_extensible(agent.heap.get(s.get()).shape);
      });
}

ShapeWord object_get_shape(Agent& agent, Object o) {
  Heap& heap = agent.heap;
  return dispatch_slot_entry<ShapeWord>(
      o.tag(), [&](auto k) { return kind_record<decltype(k)>(heap, o).shape; }, module_has_no_slot,
      [&](auto k) {
        using K = decltype(k);
        if constexpr (K::kTag == Tag::ECMAScriptFunction) {
          // The shape the lookup caches key on: a pending "prototype" is
          // made first, so that no entry of the default prototype's root
          // shape answers for it.
          const BackingSlot backing = kind_backing<K>(agent, o);
          if (!backing.is_none()) return heap.get(backing.get()).shape;
          // Without a backing object the function shares the root shape of its default prototype
          // with other objects that have that prototype.
          return shape_root_for_prototype(agent, kind_default_prototype<K>(agent, o));
        } else {
          const auto& r = kind_record<K>(heap, o);
          if (!r.backing.is_none()) return heap.get(r.backing.get()).shape;
          // Arrays, and wrappers of strings and numbers, have dedicated shapes at positions 1, 3
          // and 2 of the home realm's run. Wrappers of other primitives fall through to the root
          // shape of their prototype.
          if constexpr (K::kTag == Tag::Array) {
            return realm_intrinsic_shape(intrinsics_of(heap, first_realm(heap)), 1);
          } else if constexpr (K::kTag == Tag::PrimitiveObject) {
            Value v = r.value;
            if (v.is_string()) return realm_intrinsic_shape(intrinsics_of(heap, first_realm(heap)), 3);
            if (v.is_number()) return realm_intrinsic_shape(intrinsics_of(heap, first_realm(heap)), 2);
          }
          return shape_root_for_prototype(agent, kind_default_prototype<K>(agent, o));
        }
      });
}

// Meant for a newly made object while the realm that made it is still running, because the running
// realm is what supplies the prototype.
void object_made_in_other_realm(Agent& agent, Object o) {
  BaseIndex<RealmRecord> running = agent_current_realm(agent);
  // In the home realm the default is already right, so the common case costs one comparison and no
  // allocation.
  if (running == first_realm(agent.heap)) return;
  dispatch_slot_entry<void>(
      o.tag(), [](auto) {}, [] {},
      [&](auto k) {
        using K = decltype(k);
        if constexpr (kind_answers_home_realm<K>()) {
          // An existing backing object already holds a chosen prototype, which must not be
          // overwritten.
          if (!kind_backing_slot<K>(agent.heap, o).is_none()) return;
          // The running realm's prototype differs from the home realm's default, so this call
          // creates the backing object that pins it.
          object_internal_set_prototype(agent, o, kind_prototype_in<K>(agent.heap, o, running));
        }
      });
}

BaseIndex<RealmRecord> home_realm(const Heap& heap) { return first_realm(heap); }

// A bound function has no realm of its own here, so the loop follows targets until it meets
// another kind: a bound function wrapping a bound f gives the realm of f. Kinds other than script
// and builtin functions get the running realm.
BaseIndex<RealmRecord> get_function_realm(Agent& agent, FunctionValue f) {
  Heap& heap = agent.heap;
  while (f.tag() == Tag::BoundFunction) f = heap.get(BaseIndex<BoundFunctionRecord>::from_raw(f.handle())).target;
  if (f.tag() == Tag::BuiltinFunction) return heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle())).realm;
  if (f.tag() == Tag::ECMAScriptFunction) return heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle())).realm;
  return agent_current_realm(agent);
}

// Accepts only kinds whose backing object is made lazily or never, less the three iterator and
// generator kinds below; any other tag stops the engine. Use object_internal_extensible when the
// kind is not known.
bool kind_is_extensible(Agent& agent, Object o) {
  return dispatch_object_kind(o.tag(), [&](auto k) -> bool {
    using K = decltype(k);
    constexpr Tag T = K::kTag;
    if constexpr (K::kMode == BackingMode::Lazy || K::kMode == BackingMode::NeverCreated) {
      if constexpr (T == Tag::StringIterator || T == Tag::RegExpStringIterator || T == Tag::Generator) {
        fatal_unreachable();
      } else {
        BackingSlot s = kind_backing_slot<K>(agent.heap, o);
        if (s.is_none()) return true;
        // The same signed test as shape_word_extensible, written as at least 1 instead of above 0.
        return static_cast<std::int32_t>(agent.heap.get(s.get()).shape.bits()) >= 1;
      }
    } else {
      fatal_unreachable();
    }
  });
}

// Accepts only the three function kinds in the switch and stops the engine on others. The lambda
// is generic because their records are different types that all have a length and a name.
std::optional<PropertyDescriptor> function_get_own_property(Agent& agent, Object fn, PropertyKey key) {
  Heap& heap = agent.heap;
  auto answer = [&](const auto& r, BackingSlot backing) -> std::optional<PropertyDescriptor> {
    // A backing object takes over completely: a key missing from it is absent, even if the record
    // still holds a length or name.
    if (!backing.is_none()) return ordinary_find_own_property(agent, fn, backing.get(), key);
    if (key == property_key_from_text(heap, "length")) {
      return PropertyDescriptor::data(Value::integer(r.length), false, false, true);
    }
    if (key == property_key_from_text(heap, "name")) {
      // A record may hold the empty marker instead of a name, and that internal value must not
      // reach a script, so a string replaces it.
      return PropertyDescriptor::data(r.name.is_empty() ? kEmptyString : r.name, false, false, true);
    }
    return std::nullopt;
  };
  switch (fn.tag()) {
    case Tag::BoundFunction: {
      const auto& r = heap.get(BaseIndex<BoundFunctionRecord>::from_raw(fn.handle()));
      return answer(r, r.backing);
    }
    case Tag::BuiltinFunction: {
      const auto& r = heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(fn.handle()));
      return answer(r, r.backing);
    }
    case Tag::ECMAScriptFunction: {
      const auto f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(fn.handle());
      // Fetching the backing object takes the agent and may create it, so it comes before the
      // record is read. The index f stays usable across that call, where a reference taken earlier
      // might not.
      const BackingSlot backing = ecmascript_function_backing(agent, f);
      return answer(heap.get(f), backing);
    }
    default:
      fatal_unreachable();
  }
}

// Roots the descriptor's value and accessors so that it can be kept across a collection. It opens
// no RootScope itself, so the roots belong to the scope the caller has open.
ScopedPropertyDescriptor property_descriptor_to_scoped(Agent& agent, const PropertyDescriptor& d) {
  ScopedPropertyDescriptor s;
  if (d.has_value()) s.value = scoped_root_value_word(agent, d.value);
  s.writable = d.writable;
  s.enumerable = d.enumerable;
  s.configurable = d.configurable;
  auto root_accessor = [&](Value v, ScopedPropertyDescriptor::Accessor& state, ScopedIndex& slot) {
    // Absent and undefined must stay apart: in a define, an absent getter leaves the current one
    // alone while an undefined one removes it. Only the Function state fills the slot, so read the
    // state before the slot.
    if (v.is_empty()) {
      state = ScopedPropertyDescriptor::Accessor::Absent;
    } else if (v.is_undefined()) {
      state = ScopedPropertyDescriptor::Accessor::Undefined;
    } else {
      state = ScopedPropertyDescriptor::Accessor::Function;
      slot = scoped_root_object(agent, Object::make(v.tag(), v.handle()));
    }
  };
  root_accessor(d.get, s.get_state, s.get);
  root_accessor(d.set, s.set_state, s.set);
  return s;
}

PrototypeIntrinsicId error_kind_prototype(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Error:
      return PrototypeIntrinsicId::ErrorPrototype;
    case ErrorKind::AggregateError:
      return PrototypeIntrinsicId::AggregateErrorPrototype;
    case ErrorKind::EvalError:
      return PrototypeIntrinsicId::EvalErrorPrototype;
    case ErrorKind::RangeError:
      return PrototypeIntrinsicId::RangeErrorPrototype;
    case ErrorKind::ReferenceError:
      return PrototypeIntrinsicId::ReferenceErrorPrototype;
    case ErrorKind::SyntaxError:
      return PrototypeIntrinsicId::SyntaxErrorPrototype;
    case ErrorKind::TypeError:
      return PrototypeIntrinsicId::TypeErrorPrototype;
    case ErrorKind::UriError:
      return PrototypeIntrinsicId::URIErrorPrototype;
  }
  // Every listed kind returns above, so this is reached only when the record holds a value outside
  // the enum's names.
  fatal_unreachable("an error record of no kind");
}

}  // namespace kelvo
