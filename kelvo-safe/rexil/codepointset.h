// Character classes as sorted, disjoint, non-adjacent inclusive code-point intervals,
// and the class values of unicode-sets mode that also hold strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::rexil {

inline constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

struct Interval {
  std::uint32_t first;
  std::uint32_t last;
  friend bool operator==(const Interval&, const Interval&) = default;
};

struct CodePointSet {
  std::vector<Interval> intervals;
  friend bool operator==(const CodePointSet&, const CodePointSet&) = default;
};

void add_interval(CodePointSet& set, std::uint32_t first, std::uint32_t last);
inline void add_code_point(CodePointSet& set, std::uint32_t c) { add_interval(set, c, c); }
void union_sets(CodePointSet& dst, CodePointSet src);
// The set of the given intervals, in any order, overlapping or not.
CodePointSet set_from_intervals(std::vector<Interval> intervals);
CodePointSet invert_set(const CodePointSet& set);
CodePointSet intersect_sets(const CodePointSet& a, const CodePointSet& b);
CodePointSet remove_set(const CodePointSet& a, const CodePointSet& b);
bool set_contains(const CodePointSet& set, std::uint32_t c);
std::uint64_t code_point_count(const CodePointSet& set);
std::size_t complement_interval_count(const CodePointSet& set);

using CodePointString = std::u32string;

struct ClassSetValue {
  CodePointSet set;
  std::vector<CodePointString> strings;
};

// Each operand is a whole value; a single code point, a set or a list of strings
// is the value made of just that.
void subtract_class_set_value(ClassSetValue& v, const ClassSetValue& operand);
void intersect_class_set_value(ClassSetValue& v, const ClassSetValue& operand);

}  // namespace kelvo::rexil
