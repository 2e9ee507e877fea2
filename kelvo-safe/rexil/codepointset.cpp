/*
 * Builds and combines character classes held as lists of inclusive code-point intervals. The
 * interval functions rely on each list being sorted, with a gap between neighbours, and their
 * results keep that form, so lookups can use binary search and set operations can run in one pass.
 * Difference is built from inversion and intersection. The class-value functions at the end apply
 * these to the code points and treat a one-character string as equal to its code point.
 */
#include "kelvo-safe/rexil/codepointset.h"

#include <algorithm>

namespace kelvo::rexil {

// Merges [f, l] with every interval it overlaps or touches: adding [4, 7] to [1, 3], [8, 9] leaves
// [1, 9]. The sums are 64-bit so that adding 1 to the largest 32-bit value cannot wrap to 0.
void add_interval(CodePointSet& set, std::uint32_t f, std::uint32_t l) {
  auto& v = set.intervals;
  // First interval that overlaps, touches or follows [f, l].
  auto e = std::partition_point(v.begin(), v.end(),
                                [f](const Interval& iv) { return std::uint64_t(iv.last) + 1 < f; });
  auto it = e;
  while (it != v.end() && it->first <= std::uint64_t(l) + 1) ++it;
  if (it == e) {
    v.insert(e, Interval{f, l});
    return;
  }
  e->first = std::min(e->first, f);
  // The last absorbed interval has the greatest end, and must be read before the erase removes it.
  e->last = std::max((it - 1)->last, l);
  v.erase(e + 1, it);
}

void union_sets(CodePointSet& dst, CodePointSet src) {
  // The copy in src lets the two swap, so the shorter list is the one inserted.
  if (dst.intervals.size() < src.intervals.size()) std::swap(dst, src);
  for (const Interval& iv : src.intervals) add_interval(dst, iv.first, iv.last);
}

CodePointSet set_from_intervals(std::vector<Interval> v) {
  std::sort(v.begin(), v.end(), [](const Interval& a, const Interval& b) { return a.first < b.first; });
  CodePointSet out;
  for (const Interval& iv : v) {
    if (!out.intervals.empty() && std::uint64_t(out.intervals.back().last) + 1 >= iv.first) {
      // A later interval may lie inside the previous one, as [2, 3] in [1, 9], so the larger end
      // is kept.
      out.intervals.back().last = std::max(out.intervals.back().last, iv.last);
    } else {
      out.intervals.push_back(iv);
    }
  }
  return out;
}

// Collects the gaps, with next the lowest code point not yet passed: [0, 9] gives [10,
// kMaxCodePoint], and an empty set gives the full range.
CodePointSet invert_set(const CodePointSet& set) {
  CodePointSet out;
  std::uint32_t next = 0;
  bool done = false;
  for (const Interval& iv : set.intervals) {
    if (iv.first > next) out.intervals.push_back({next, iv.first - 1});
    if (iv.last >= kMaxCodePoint) {
      done = true;
      break;
    }
    next = iv.last + 1;
  }
  if (!done) out.intervals.push_back({next, kMaxCodePoint});
  return out;
}

CodePointSet intersect_sets(const CodePointSet& a, const CodePointSet& b) {
  CodePointSet out;
  std::size_t i = 0, j = 0;
  while (i < a.intervals.size() && j < b.intervals.size()) {
    const Interval& x = a.intervals[i];
    const Interval& y = b.intervals[j];
    std::uint32_t f = std::max(x.first, y.first), l = std::min(x.last, y.last);
    if (f <= l) out.intervals.push_back({f, l});
    // The interval that ends first cannot meet anything later in the other list.
    if (x.last < y.last) ++i; else ++j;
  }
  return out;
}

CodePointSet remove_set(const CodePointSet& a, const CodePointSet& b) {
  return intersect_sets(a, invert_set(b));
}

bool set_contains(const CodePointSet& set, std::uint32_t c) {
  auto it = std::partition_point(set.intervals.begin(), set.intervals.end(),
                                 [c](const Interval& iv) { return iv.last < c; });
  return it != set.intervals.end() && it->first <= c;
}

std::uint64_t code_point_count(const CodePointSet& set) {
  std::uint64_t n = 0;
  for (const Interval& iv : set.intervals) n += std::uint64_t(iv.last) - iv.first + 1;
  return n;
}

// Counts what invert_set would produce without building it.
std::size_t complement_interval_count(const CodePointSet& set) {
  const auto& v = set.intervals;
  if (v.empty()) return 1;
  std::size_t n = v.size() - 1;
  if (v.front().first > 0) ++n;
  if (v.back().last < kMaxCodePoint) ++n;
  return n;
}

namespace {

bool contains_string(const std::vector<CodePointString>& list, const CodePointString& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

void subtract_class_set_value(ClassSetValue& v, const ClassSetValue& o) {
  v.set = remove_set(v.set, o.set);
  CodePointSet singles;
  for (const auto& s : o.strings)
    if (s.size() == 1) add_code_point(singles, s[0]);
  v.set = remove_set(v.set, singles);
  std::erase_if(v.strings, [&](const CodePointString& s) {
    return (s.size() == 1 && set_contains(o.set, s[0])) || contains_string(o.strings, s);
  });
}

void intersect_class_set_value(ClassSetValue& v, const ClassSetValue& o) {
  CodePointSet set = intersect_sets(v.set, o.set);
  for (const auto& s : o.strings)
    if (s.size() == 1 && set_contains(v.set, s[0])) add_code_point(set, s[0]);
  // Built apart because v.strings is still being read.
  std::vector<CodePointString> strings;
  for (const auto& s : v.strings)
    if (contains_string(o.strings, s)) strings.push_back(s);
  for (const auto& s : v.strings)
    if (s.size() == 1 && set_contains(o.set, s[0])) strings.push_back(s);
  v.set = std::move(set);
  v.strings = std::move(strings);
}

}  // namespace kelvo::rexil
