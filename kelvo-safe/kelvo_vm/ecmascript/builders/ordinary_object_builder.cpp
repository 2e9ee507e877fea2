/*
 * Collects property entries in a list of fixed capacity and writes them into the reserved record
 * of an intrinsic object. The entry helpers pack a value or accessor functions with an attribute
 * code, and PropertyList keeps them in push order. build_intrinsic_object then checks the list,
 * stores keys, shape, values and descriptors, and links them to the record last. Position i means
 * the same property in all of these. A broken rule or failed allocation ends in engine_fatal, with
 * no error returned to the caller.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builders/ordinary_object_builder.h"

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

PropertyList::PropertyList(std::uint32_t capacity, const char* overflow_message)
    : capacity_(capacity), overflow_message_(overflow_message) {
  entries_.reserve_exact(capacity);
}

void PropertyList::push(const IntrinsicPropertyEntry& entry) {
  // Must come before the push, which relies on the space reserved in the constructor and does not
  // grow the list.
  if (entries_.size() >= capacity_) engine_fatal(overflow_message_);
  entries_.push_back_reserved(entry);
}

IntrinsicPropertyEntry data_entry(PropertyKey key, Value value, PropertyAttributeCode code) {
  IntrinsicPropertyEntry e;
  e.attributes = static_cast<std::uint8_t>(code);
  e.key = key;
  e.value = value;
  return e;
}

// Stores the function as tag and handle, and leaves the value at its default; function_word puts
// the two together again.
IntrinsicPropertyEntry getter_entry(PropertyKey key, Object getter, PropertyAttributeCode code) {
  IntrinsicPropertyEntry e;
  e.attributes = static_cast<std::uint8_t>(code);
  e.first_kind = static_cast<std::uint8_t>(getter.tag());
  e.first_index = getter.handle();
  e.key = key;
  return e;
}

// The setter may be the same object as the getter, as with %ThrowTypeError%.
IntrinsicPropertyEntry accessor_entry(PropertyKey key, Object getter, Object setter, PropertyAttributeCode code) {
  IntrinsicPropertyEntry e = getter_entry(key, getter, code);
  e.second_kind = static_cast<std::uint8_t>(setter.tag());
  e.second_index = setter.handle();
  return e;
}

// Text for fatal messages. Symbols and private names show their handle and not a description, so a
// symbol with handle 5 reads "Symbol(5)".
std::string intrinsic_key_debug_text(Agent& agent, PropertyKey key) {
  Value v = key.as_value();
  switch (v.tag()) {
    case Tag::SmallString:
      return std::string(v.small_string_value().text());
    case Tag::String:
      return std::string(agent.heap.string_record(v.handle()).bytes());
    case Tag::Integer:
      return std::to_string(key.integer_value());
    case Tag::Symbol:
      return "Symbol(" + std::to_string(key.handle()) + ")";
    default:
      return "PrivateName(" + std::to_string(key.handle()) + ")";
  }
}

namespace {

Value function_word(std::uint8_t kind, std::uint32_t index) {
  // This kind carries no index: the payload is 0 whatever was stored.
  if (static_cast<Tag>(kind) == Tag::BuiltinProxyRevokerFunction) return Object::make(Tag::BuiltinProxyRevokerFunction, 0);
  return Value::heap(static_cast<Tag>(kind), index);
}

}  // namespace

void build_intrinsic_object(Agent& agent, BaseIndex<ObjectRecord> object, Object prototype, const PropertyList& list,
                            bool extensible) {
  Heap& heap = agent.heap;
  intrinsic_mark_filled(heap, HeapKind::OrdinaryObjects, object.raw());
  const std::uint32_t n = list.size();
  // The list must be exactly full, so a capacity that was set too high is caught here, just as
  // push catches one too low.
  if (n != list.capacity()) {
    engine_fatal("assertion failed: `(left == right)`\n  left: " + std::to_string(n) + "\n right: " +
                 std::to_string(list.capacity()));
  }
  // Keys compare by kind: heap strings, symbols and private names by handle,
  // inline kinds by their payload (PropertyKey equality does both).
  for (std::uint32_t i = 0; i < n; ++i) {
    // Compares each pair once, n(n-1)/2 in all; the 45 properties of Math take 990 comparisons.
    for (std::uint32_t j = i + 1; j < n; ++j) {
      if (list[i].key == list[j].key) engine_fatal("Duplicate key found: " + intrinsic_key_debug_text(agent, list[i].key));
    }
  }
  ElementArrayClass cls = class_for_length(n);
  std::vector<PropertyKey> keys;
  keys.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) keys.push_back(list[i].key);
  KeyArrayRef key_array{cls, 1};
  // Classes below 2 have no key storage, so the index keeps its placeholder 1.
  if (static_cast<std::uint8_t>(cls) >= 2) {
    auto pushed = property_key_class_push(heap.elements.keys(cls), cls, keys);
    if (!pushed.ok()) engine_fatal("Intrinsic object's property allocation failed");
    key_array.index = pushed.value();
  } else {
    // A shape with class Empty would count as a prototype's root.
    key_array.cls = ElementArrayClass::EmptyIntrinsic;
  }
  BaseIndex<ObjectShape> shape = heap_push_object_shape(heap, ObjectShape{prototype, n, key_array, cls}, ShapeWord());

  std::vector<Value> values;
  values.reserve(n);
  ElementDescriptorSet descriptors;
  std::uint32_t described = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const IntrinsicPropertyEntry& e = list[i];
    // An accessor still takes up a slot, with an empty value, so that value i stays in line with
    // key i; its functions go into the descriptor.
    values.push_back(descriptor_is_accessor(e.attributes) ? Value() : e.value);
    // Entries with this code get no descriptor at all, which keeps the set small.
    if (e.attributes == kNoElementDescriptor) continue;
    ElementDescriptor d{e.attributes, Value(), Value()};
    if (descriptor_has_getter(e.attributes) || descriptor_has_setter(e.attributes)) d.first = function_word(e.first_kind, e.first_index);
    // Only codes 20 to 23 take the second function; with another code a stored setter is ignored.
    if (e.attributes >= 20 && e.attributes <= 23) d.second = function_word(e.second_kind, e.second_index);
    descriptors.insert(i, d);
    ++described;
  }
  // Accounts for the descriptors, at 24 for each plus 48 for the set: three of them charge 120,
  // and none charge nothing.
  if (described != 0) heap.charge(std::uint64_t(described) * 24 + 48);
  std::uint32_t value_index = 1;
  if (static_cast<std::uint8_t>(cls) >= 2) {
    std::optional<ElementDescriptorSet> set;
    // The set is passed on only if it holds something; otherwise the optional stays empty.
    if (described != 0) set = std::move(descriptors);
    auto allocated = elements_allocate_with_contents(heap.elements, cls, values, std::move(set));
    if (!allocated.ok()) engine_fatal("Failed to create intrinsic backing object");
    value_index = allocated.value();
  }
  const ObjectShape& s = heap_shape(heap, ShapeWord::of(shape));
  if (s.values_class != cls || s.key_count != n) engine_fatal("assertion failed: intrinsic value storage matches its keys");
  auto&& record = heap.get(object);
  // An unbuilt record has 1 in both fields, so a second build of the same object stops here
  // instead of replacing its properties.
  if (record.shape.bits() != 1 || record.values != 1) {
    engine_fatal("assertion failed: an intrinsic object is built once");
  }
  // The shape word's flag means not extensible, hence the negation.
  record.shape = ShapeWord::of(shape, !extensible);
  record.values = value_index;
}

}  // namespace kelvo
