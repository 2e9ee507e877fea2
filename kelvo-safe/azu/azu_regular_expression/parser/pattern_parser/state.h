// The state of one check: the reader, the modes, the capture count and the
// group names found by the pre-scan.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/azu/azu_regular_expression/ast.h"
#include "kelvo-safe/azu/azu_regular_expression/parser/reader/reader_impl.h"
#include "kelvo-safe/azu/azu_regular_expression/parser/span_factory.h"
#include "kelvo-safe/azu/azu_span/diagnostic.h"

namespace kelvo::azu::regexp {

// The value of a hexadecimal digit, or -1.
int regexp_hex_digit(std::uint32_t c);

// The name a group is known by: its code points with the \u escapes of its
// spelling decoded, as WTF-8. `\u0061` and `a` are one name.
std::string regexp_group_name_key(std::string_view written);

// Group names in order of first appearance. A name written without escapes
// is its own key and is not copied.
class GroupNameTable {
 public:
  // The ordinal of the name; a new name gets the next one.
  std::uint32_t add(std::string_view written);
  bool contains(std::string_view written) const;
  bool empty() const { return written_.empty(); }
  // The first spelling of every name, by ordinal.
  const std::vector<std::string_view>& names() const { return written_; }

 private:
  std::unordered_map<std::string_view, std::uint32_t> ordinals_;
  std::vector<std::string_view> written_;
  std::deque<std::string> decoded_;  // keys of names written with escapes
};

struct PatternParser {
  explicit PatternParser(PatternReader r) : reader(std::move(r)) {}

  PatternReader reader;
  std::uint32_t base = 0;
  bool unicode_mode = false;
  bool unicode_sets_mode = false;
  bool named_groups_mode = false;
  std::uint32_t capture_count = 0;
  GroupNameTable group_names;
  TreeArena* arena = nullptr;
  // The first error; every operation returns at once once it is set.
  DiagPtr error;
  // The pattern's last character is a backslash that started no escape.
  bool trailing_backslash = false;

  Span span(std::uint32_t start, std::uint32_t end) const { return regexp_make_span(base, start, end); }
  bool fail(DiagPtr d) {
    error = std::move(d);
    return false;
  }
};

// One pass over the items: counts capturing groups, fills the name table and
// refuses a name used twice where both groups can take part in one match.
// Returns false with parser.error set on a conflict.
bool regexp_prescan_groups(PatternParser& parser);

}  // namespace kelvo::azu::regexp
