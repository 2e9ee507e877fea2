// Shapes of the generated Unicode tables (unicode_tables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::rexil::data {

// Maps first, first + stride, ... (within length code points) to cp + delta.
struct CaseRun {
  std::uint32_t first;
  std::uint16_t length;
  std::int32_t delta;
  std::uint8_t stride;
};

// kind: 0 General_Category, 1 Script, 2 Script_Extensions, 3 binary property.
// The table is count (first, last) pairs starting at pair index offset of kIntervals.
struct PropertyTable {
  const char* name;
  std::uint8_t kind;
  std::uint32_t offset;
  std::uint32_t count;
};

// size values of kStringData from offset: count strings, each its length then its code points.
struct StringTable {
  const char* name;
  std::uint32_t offset;
  std::uint32_t size;
  std::uint32_t count;
};

extern const CaseRun kFoldRuns[];
extern const std::size_t kFoldRuns_count;
extern const CaseRun kUpperRuns[];
extern const std::size_t kUpperRuns_count;
extern const std::uint32_t kIntervals[];
extern const PropertyTable kPropertyTables[];
extern const std::size_t kPropertyTables_count;
extern const std::uint32_t kStringData[];
extern const StringTable kStringTables[];
extern const std::size_t kStringTables_count;

}  // namespace kelvo::rexil::data
