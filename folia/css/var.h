// Substitution of var() references by the values of custom properties.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

#include "folia/css/component.h"
#include "folia/names/string_id.h"

namespace folia {

class DocumentContainer;

// Substituted component values allowed in one restyle of a document, over
// all its substitution runs together.
inline constexpr std::uint64_t kVarDocumentBudget = 4u * 1024 * 1024;
// Substituted component values allowed in one run.
inline constexpr std::uint64_t kVarRunBudget = 16384;

struct VarDocumentBudget {
  std::uint64_t remaining = kVarDocumentBudget;
};

struct VarBudget {
  std::uint64_t remaining = kVarRunBudget;
  bool failed = false;
  // Set with `failed` when either budget ran out; the caller then fails
  // every later substitution of the run.
  bool exhausted = false;
  // The restyle's shared budget, when the caller keeps one.
  VarDocumentBudget* document = nullptr;
};

// Fills `out` with the value of a custom property and answers true, or
// answers false (setting `stop` when the property has no usable value).
using VarResolver = std::function<bool(StringId id, CssTokens& out, bool& stop)>;

bool css_substitute_var(StringIdTable& names, CssTokens& values, const VarResolver& resolver,
                        std::set<StringId>& visiting, int depth, VarBudget& budget);
std::uint64_t css_count_component_values(const CssTokens& values, std::uint64_t limit);

// The value of an element's attribute by its (lower-case) name, none when
// the element has no such attribute.
using AttrLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// Whether an attr() function appears in the list at any depth.
bool css_tokens_have_attr(const CssTokens& list);
// Substitutes every attr(name type?, fallback?) in `values` (at any depth):
// the attribute's text read as the type says (none or raw-string: a string;
// a unit such as px or %: a number given that unit; type(<syntax>) or a type
// name such as color or length: one value of that type), else the fallback.
// False, with the attr() left in place, when a reference is malformed or has
// neither a value of its type nor a fallback. The substituted values are
// charged to `budget`.
bool css_substitute_attr(CssTokens& values, const AttrLookup& lookup, const DocumentContainer* container,
                         VarBudget& budget);

}  // namespace folia
