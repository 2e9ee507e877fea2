// The one resolution rule of every computed property: own kind, inherit,
// initial, unset, revert, absent.
#pragma once

#include <functional>

#include "folia/element/style_pass.h"

namespace folia {

enum class Pick : std::uint8_t { kOwn, kParent, kInitial };
struct Resolved {
  Pick pick = Pick::kInitial;
  const PropertyValue* value = nullptr;  // with kOwn
};

// Whether the element may declare `id` (its bit is set); when not, the
// property takes its initial or inherited value.
inline bool maybe_declared(const StyleContext& c, StringId id) {
  return (c.declared_bits[(id >> 6) & 3] >> (id & 63)) & 1;
}

// The look-up of a property whose bit is set.
Resolved resolve_declared_lookup(StyleContext& c, StringId id, ValueKind kind, bool inherited);

// Resolves property `id` of own kind `kind`. `inherited` says whether an
// absent or unset value takes the parent's (the font properties pass true;
// the decoration properties pass whether decorations propagate). At the root
// a parent pick becomes the initial value. A property whose bit is clear is
// absent without a look-up.
inline Resolved resolve_declared(StyleContext& c, StringId id, ValueKind kind, bool inherited) {
  if (!maybe_declared(c, id)) return {inherited && c.parent ? Pick::kParent : Pick::kInitial, nullptr};
  return resolve_declared_lookup(c, id, kind, inherited);
}

template <class T, class Field, class Own>
T resolve_property(StyleContext& c, StringId id, ValueKind kind, bool inherited, T initial, Field field, Own own) {
  Resolved r = resolve_declared(c, id, kind, inherited);
  if (r.pick == Pick::kOwn) return own(*r.value);
  if (r.pick == Pick::kParent) return std::invoke(field, *c.parent);
  return initial;
}

// A keyword field; an index outside the enum's list counts as absent.
template <class E, class Field>
E resolve_keyword(StyleContext& c, StringId id, bool inherited, E initial, Field field, std::size_t count) {
  Resolved r = resolve_declared(c, id, ValueKind::Integer, inherited);
  if (r.pick == Pick::kOwn) {
    auto v = r.value->get<std::int32_t>();
    if (v >= 0 && static_cast<std::size_t>(v) < count) return static_cast<E>(v);
    r.pick = inherited && c.parent ? Pick::kParent : Pick::kInitial;
  }
  if (r.pick == Pick::kParent) return std::invoke(field, *c.parent);
  return initial;
}

template <class Field>
CssLength resolve_length(StyleContext& c, StringId id, bool inherited, CssLength initial, Field field) {
  return resolve_property(c, id, ValueKind::Length, inherited, std::move(initial), field,
                          [](const PropertyValue& v) { return v.get<CssLength>(); });
}


}  // namespace folia
