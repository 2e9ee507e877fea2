// Built-in classes, case equivalence and Unicode property lookup (Unicode 17.0).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvo-safe/rexil/codepointset.h"

namespace kelvo::rexil {

enum class BuiltinClass : std::uint8_t { Digit = 0, Space = 1, Word = 2 };

// The positive set; with unicode_icase the word set also holds U+017F and U+212A.
CodePointSet builtin_class_set(BuiltinClass kind, bool unicode_icase);
CodePointSet builtin_class_set(BuiltinClass kind, bool unicode_icase, bool negated);

std::uint32_t fold_unicode_case(std::uint32_t c);
std::uint32_t canonicalize_case(std::uint32_t c);
// 1 to 4 code points in ascending order, c included.
std::vector<std::uint32_t> case_equivalents(std::uint32_t c, bool icase, bool unicode);
void close_under_case_folding(CodePointSet& set);
void close_under_canonicalization(CodePointSet& set);

enum class PropertyKind : std::uint8_t { GeneralCategory = 0, Script = 1, ScriptExtensions = 2, Lone = 3 };

struct PropertyLookup {
  enum class Found : std::uint8_t { None, Set, Strings } found = Found::None;
  CodePointSet set;
  std::vector<CodePointString> strings;
};

// Names are compared exactly.
PropertyLookup unicode_property_lookup(std::string_view name, PropertyKind kind, bool allow_strings);
// The same answer as unicode_property_lookup with allow_strings, from the name
// tables alone: no set or string list is built.
PropertyLookup::Found unicode_property_name_lookup(std::string_view name, PropertyKind kind);
// "General_Category"/"gc", "Script"/"sc", "Script_Extensions"/"scx"; false otherwise.
bool property_name_kind(std::string_view name, PropertyKind& kind);

bool is_id_start(std::uint32_t c);
bool is_id_continue(std::uint32_t c);

}  // namespace kelvo::rexil
