/*
 * Answers the regular-expression engine's questions about characters from constant tables:
 * built-in classes, case mapping, case closure and property names. A single code point is looked
 * up directly in the case runs, while the set closures work on expanded lists of pairs. Unicode
 * mode goes by the fold table and legacy mode by the uppercase table, with the added rule that
 * nothing outside ASCII maps into it. Property lookups turn table rows into sets or strings, and a
 * separate name index must give the same verdicts. Expanded lists, the index and the identifier
 * sets are built on first use and then only read.
 */
#include "kelvo-safe/rexil/unicode.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/rexil/unicode_data.h"

namespace kelvo::rexil {

namespace {

using data::CaseRun;

// Needs runs sorted by first and not overlapping: the run just before the first one that starts
// after c is then the sole candidate. Length is a span, so a run at 0x100 with length 0x2F and
// stride 2 holds 0x100, 0x102 and so on to 0x12E; 0x101 lies inside it but fails the stride test.
const CaseRun* find_run(const CaseRun* runs, std::size_t count, std::uint32_t c) {
  const CaseRun* end = runs + count;
  const CaseRun* it = std::upper_bound(runs, end, c, [](std::uint32_t v, const CaseRun& r) { return v < r.first; });
  if (it == runs) return nullptr;
  --it;
  if (c >= it->first + it->length) return nullptr;
  if ((c - it->first) % it->stride != 0) return nullptr;
  return it;
}

std::uint32_t map_by_runs(const CaseRun* runs, std::size_t count, std::uint32_t c) {
  const CaseRun* r = find_run(runs, count, c);
  // Added in signed 64 bits because deltas may be negative: 0x61 with -32 gives 0x41. A code point
  // in no run maps to itself.
  return r ? std::uint32_t(std::int64_t(c) + r->delta) : c;
}

// (code point, image) for every mapped member of a table, sorted by code point.
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

Pairs expand(const CaseRun* runs, std::size_t count, bool legacy_rule) {
  Pairs out;
  for (std::size_t i = 0; i < count; ++i)
    for (std::uint32_t k = 0; k < runs[i].length; k += runs[i].stride) {
      std::uint32_t c = runs[i].first + k;
      std::uint32_t d = std::uint32_t(std::int64_t(c) + runs[i].delta);
      // The same rule as in canonicalize_case, and the two must agree. U+017F would map to S, so
      // its pair is left out and it counts as unmapped.
      if (legacy_rule && d < 0x80 && c >= 0x80) continue;
      out.emplace_back(c, d);
    }
  return out;
}

const Pairs& fold_pairs() {
  static const Pairs p = expand(data::kFoldRuns, data::kFoldRuns_count, false);
  return p;
}
const Pairs& canon_pairs() {
  static const Pairs p = expand(data::kUpperRuns, data::kUpperRuns_count, true);
  return p;
}

// Adds every k with image(k) in `images` (mapped ks only).
void add_preimages(CodePointSet& out, const Pairs& pairs, const CodePointSet& images) {
  // Callers pass different sets for out and images; otherwise code points added in the loop would
  // affect later tests.
  for (const auto& [k, d] : pairs)
    if (set_contains(images, d)) add_code_point(out, k);
}

void add_images(CodePointSet& out, const Pairs& pairs, const CodePointSet& members) {
  for (const auto& [k, d] : pairs)
    if (set_contains(members, k)) add_code_point(out, d);
}

CodePointSet domain_of(const Pairs& pairs) {
  CodePointSet s;
  for (const auto& [k, d] : pairs) add_code_point(s, k);
  return s;
}

CodePointSet from_table(const data::PropertyTable& t) {
  CodePointSet s;
  // Offsets count intervals, not array elements, hence the doubling: interval 5 sits at elements
  // 10 and 11. Intervals are copied unmerged, so the table must already be in set order.
  s.intervals.reserve(t.count);
  for (std::uint32_t i = 0; i < t.count; ++i)
    s.intervals.push_back({data::kIntervals[2 * (t.offset + i)], data::kIntervals[2 * (t.offset + i) + 1]});
  return s;
}

const data::PropertyTable* find_table(std::string_view name, std::uint8_t kind) {
  for (std::size_t i = 0; i < data::kPropertyTables_count; ++i) {
    const auto& t = data::kPropertyTables[i];
    if (t.kind == kind && name == t.name) return &t;
  }
  return nullptr;
}

void append_strings(std::vector<CodePointString>& out, const data::StringTable& t) {
  // The size counts array elements, length prefixes included. The data 2, x, y, 1, z has size 5
  // and yields two strings.
  std::uint32_t i = t.offset, end = t.offset + t.size;
  while (i < end) {
    std::uint32_t n = data::kStringData[i++];
    CodePointString s;
    for (std::uint32_t k = 0; k < n; ++k) s.push_back(char32_t(data::kStringData[i++]));
    out.push_back(std::move(s));
  }
}

bool lookup_strings(std::string_view name, std::vector<CodePointString>& out) {
  // This name stands for the strings of all the tables together, appended in table order.
  if (name == "RGI_Emoji") {
    for (std::size_t i = 0; i < data::kStringTables_count; ++i) append_strings(out, data::kStringTables[i]);
    return true;
  }
  for (std::size_t i = 0; i < data::kStringTables_count; ++i)
    if (name == data::kStringTables[i].name) {
      append_strings(out, data::kStringTables[i]);
      return true;
    }
  return false;
}

// Script values the tables hold no code points for (the generator emits only
// values with data): they are valid in \p{sc=...} and \p{scx=...} and match
// nothing.
bool is_empty_script_value(std::string_view name) { return name == "Katakana_Or_Hiragana" || name == "Hrkt"; }

}  // namespace

CodePointSet builtin_class_set(BuiltinClass kind, bool unicode_icase) {
  CodePointSet s;
  switch (kind) {
    case BuiltinClass::Digit:
      add_interval(s, 0x30, 0x39);
      break;
    case BuiltinClass::Space:
      for (auto [f, l] : {std::pair<std::uint32_t, std::uint32_t>{0x09, 0x0D}, {0x20, 0x20}, {0xA0, 0xA0},
                          {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
                          {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}})
        add_interval(s, f, l);
      break;
    case BuiltinClass::Word:
      add_interval(s, 0x30, 0x39);
      add_interval(s, 0x41, 0x5A);
      add_interval(s, 0x5F, 0x5F);
      add_interval(s, 0x61, 0x7A);
      // These two fold to s and k, which are word characters, so the class has to hold them when
      // matching goes by folds.
      if (unicode_icase) {
        add_code_point(s, 0x17F);
        add_code_point(s, 0x212A);
      }
      break;
  }
  return s;
}

CodePointSet builtin_class_set(BuiltinClass kind, bool unicode_icase, bool negated) {
  CodePointSet s = builtin_class_set(kind, unicode_icase);
  // Inverted after the case additions, so U+017F and U+212A are missing from the negated word
  // class in that mode.
  return negated ? invert_set(s) : s;
}

std::uint32_t fold_unicode_case(std::uint32_t c) {
  return map_by_runs(data::kFoldRuns, data::kFoldRuns_count, c);
}

std::uint32_t canonicalize_case(std::uint32_t c) {
  std::uint32_t d = map_by_runs(data::kUpperRuns, data::kUpperRuns_count, c);
  return (d < 0x80 && c >= 0x80) ? c : d;
}

// Gives c and everything that matches it, ascending and without repeats. For k in Unicode mode
// that is 0x4B, 0x6B and 0x212A.
std::vector<std::uint32_t> case_equivalents(std::uint32_t c, bool icase, bool unicode) {
  std::vector<std::uint32_t> out{c};
  if (!icase) return out;
  std::uint32_t d = unicode ? fold_unicode_case(c) : canonicalize_case(c);
  out.push_back(d);
  const CaseRun* runs = unicode ? data::kFoldRuns : data::kUpperRuns;
  std::size_t count = unicode ? data::kFoldRuns_count : data::kUpperRuns_count;
  for (std::size_t i = 0; i < count; ++i) {
    const CaseRun& r = runs[i];
    // Runs each mapping backwards: with d = 0x6B and delta 32 the candidate is 0x4B, which counts
    // only if it is a member of that run. The signed type keeps a candidate below zero from
    // wrapping.
    std::int64_t k = std::int64_t(d) - r.delta;
    if (k < r.first || k >= std::int64_t(r.first) + r.length || (k - r.first) % r.stride != 0) continue;
    if (!unicode && k >= 0x80 && d < 0x80) continue;
    out.push_back(std::uint32_t(k));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // Callers can count on at most four entries; table data that broke this would end here.
  if (out.size() > 4) kelvo::fatal("Unicode case fold exceeded maximum expansion");
  return out;
}

void close_under_case_folding(CodePointSet& set) {
  const Pairs& p = fold_pairs();
  // First the folds of the members are added, then everything that folds into the result. {K}
  // grows to {K, k} and then gains U+212A.
  CodePointSet s1 = set;
  add_images(s1, p, set);
  CodePointSet out = s1;
  add_preimages(out, p, s1);
  set = std::move(out);
}

void close_under_canonicalization(CodePointSet& set) {
  const Pairs& p = canon_pairs();
  static const CodePointSet domain = domain_of(p);
  // C: the canonical images of the members; the result is every k whose image is in C.
  CodePointSet c = remove_set(set, domain);
  add_images(c, p, set);
  // A code point in c that itself maps elsewhere may not belong to the result, so it is dropped
  // and returns only if its own image is in c. From {S} this gives {S, s}.
  CodePointSet out = remove_set(c, domain);
  add_preimages(out, p, c);
  set = std::move(out);
}

// When the name is unknown, kind keeps the value it had.
bool property_name_kind(std::string_view name, PropertyKind& kind) {
  if (name == "General_Category" || name == "gc") kind = PropertyKind::GeneralCategory;
  else if (name == "Script" || name == "sc") kind = PropertyKind::Script;
  else if (name == "Script_Extensions" || name == "scx") kind = PropertyKind::ScriptExtensions;
  else return false;
  return true;
}

PropertyLookup unicode_property_lookup(std::string_view name, PropertyKind kind, bool allow_strings) {
  PropertyLookup r;
  const data::PropertyTable* t = nullptr;
  if (kind == PropertyKind::Lone) {
    // A lone name tries kind 3, then strings if allowed, then kind 0. unicode_property_name_lookup
    // follows the same order, so both must change together.
    t = find_table(name, 3);
    if (!t && allow_strings && lookup_strings(name, r.strings)) {
      r.found = PropertyLookup::Found::Strings;
      return r;
    }
    if (!t) t = find_table(name, 0);
  } else {
    // The numeric values of PropertyKind double as the kind column of the tables.
    t = find_table(name, std::uint8_t(kind));
    if (!t && kind != PropertyKind::GeneralCategory && is_empty_script_value(name)) {
      r.found = PropertyLookup::Found::Set;
      return r;
    }
  }
  if (t) {
    r.found = PropertyLookup::Found::Set;
    r.set = from_table(*t);
  }
  return r;
}

PropertyLookup::Found unicode_property_name_lookup(std::string_view name, PropertyKind kind) {
  // Every (kind, name) of the tables, sorted once for binary search.
  using Key = std::pair<std::uint8_t, std::string_view>;
  // The keys are views of the names in the tables and copy no text.
  static const std::vector<Key> names = [] {
    std::vector<Key> all;
    for (std::size_t i = 0; i < data::kPropertyTables_count; ++i)
      all.push_back({data::kPropertyTables[i].kind, data::kPropertyTables[i].name});
    std::sort(all.begin(), all.end());
    return all;
  }();
  auto known = [&](std::uint8_t k) { return std::binary_search(names.begin(), names.end(), Key{k, name}); };
  using Found = PropertyLookup::Found;
  if (kind != PropertyKind::Lone) {
    bool empty_script = kind != PropertyKind::GeneralCategory && is_empty_script_value(name);
    return known(std::uint8_t(kind)) || empty_script ? Found::Set : Found::None;
  }
  // There is no switch for strings here: string properties are always reported, as
  // unicode_property_lookup does when they are allowed.
  if (known(3)) return Found::Set;
  if (name == "RGI_Emoji") return Found::Strings;
  for (std::size_t i = 0; i < data::kStringTables_count; ++i)
    if (name == data::kStringTables[i].name) return Found::Strings;
  return known(0) ? Found::Set : Found::None;
}

bool is_id_start(std::uint32_t c) {
  // Relies on the tables having an ID_Start row of kind 3.
  static const CodePointSet s = from_table(*find_table("ID_Start", 3));
  return set_contains(s, c);
}

bool is_id_continue(std::uint32_t c) {
  static const CodePointSet s = from_table(*find_table("ID_Continue", 3));
  return set_contains(s, c);
}

}  // namespace kelvo::rexil
