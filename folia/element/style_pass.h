// The element style pass: the declared values the cascade left on one
// element, turned into its computed style.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "folia/css/length.h"
#include "folia/css/style.h"
#include "folia/element/computed_style.h"
#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

struct StyleContext {
  Document& doc;
  DocumentContainerHandle& handle;
  ElementId element;
  // Filled by the pass: the parent's record (null at the root), the units
  // of the element once its font is known, and the user-agent declarations
  // of the element, matched once at the first "revert".
  const ComputedStyle* parent = nullptr;
  UnitsContext units;
  std::optional<std::map<StringId, PropertyValue>> reverted;
  // The element's declarations, with a bit per id (mod 256) to skip the
  // look-ups of the many properties an element does not declare.
  const Style* declared = nullptr;
  std::array<std::uint64_t, 4> declared_bits{};
};

// Fills `style` for the element the context names. The parent's record must
// be complete.
void compute_element_style(ComputedStyle& style, StyleContext& context);

// > 0 when the first strong character of the element's text content is
// right-to-left, < 0 when left-to-right, 0 when there is none.
std::int32_t direction_from_content(const Document& doc, ElementId id);

}  // namespace folia
