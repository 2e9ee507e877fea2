// Substitution of var() references by the values of custom properties.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "folia/css/component.h"
#include "folia/names/string_id.h"

namespace folia {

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

}  // namespace folia
