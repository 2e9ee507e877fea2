/*
 * Scans a pattern's items once, without parsing the grammar, to count its capturing groups and to
 * refuse conflicting reuse of a group name. Each name goes through GroupNameTable, which gives its
 * different spellings one ordinal; that ordinal and the group's path of alternative counters then
 * go to DuplicateNames, which looks for an earlier group whose path overlaps. Count and names are
 * added to what the PatternParser already holds, so a second scan with the same parser would count
 * the groups again. The reader's position is not moved.
 */
#include "kelvo-safe/azu/azu_regular_expression/parser/pattern_parser/state.h"

#include <limits>
#include <optional>

#include "kelvo-safe/azu/azu_regular_expression/diagnostics.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo::azu::regexp {

namespace {

int hex_value(char c) { return regexp_hex_digit(static_cast<unsigned char>(c)); }

// Four hex digits at `at`, or -1.
long hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    int d = hex_value(s[at + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// A \u escape at `at` (the backslash): its value and length, or {-1, 0}.
std::pair<long, std::size_t> unicode_escape_at(std::string_view s, std::size_t at) {
  if (at + 1 >= s.size() || s[at + 1] != 'u') return {-1, 0};
  long lead = hex4(s, at + 2);
  if (lead >= 0) {
    if (lead >= 0xD800 && lead <= 0xDBFF && at + 7 < s.size() && s[at + 6] == '\\' && s[at + 7] == 'u') {
      long trail = hex4(s, at + 8);
      if (trail >= 0xDC00 && trail <= 0xDFFF) return {(lead - 0xD800) * 0x400 + (trail - 0xDC00) + 0x10000, 12};
    }
    return {lead, 6};
  }
  if (at + 2 < s.size() && s[at + 2] == '{') {
    long v = 0;
    std::size_t i = at + 3;
    for (; i < s.size() && hex_value(s[i]) >= 0; ++i) {
      v = v * 16 + hex_value(s[i]);
      // Checked after each digit, so v can't overflow however many digits the braces hold; leading
      // zeros are accepted.
      if (v > 0x10FFFF) return {-1, 0};
    }
    if (i > at + 3 && i < s.size() && s[i] == '}') return {v, i + 1 - at};
  }
  return {-1, 0};
}

// Per distinct name, a tree over alternative counters: each node keeps the
// smallest index of the groups whose paths run through or end at it, and of
// those that end exactly at it.
struct PathNode {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> children;  // counter value, node
  std::uint32_t min_through = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t min_ending = std::numeric_limits<std::uint32_t>::max();
};

// Two paths clash when one is a prefix of the other. In `(?<a>x)(?<a>y)` both are {0, 0}; in
// `(?<a>x)|(?<a>y)` they are {0, 0} and {1, 0}, which part at the first value and are accepted.
class DuplicateNames {
 public:
  // The earliest recorded group of the same name whose path is a prefix of
  // `path` or has it as a prefix; otherwise records the group and returns none.
  std::optional<std::uint32_t> add(std::uint32_t ordinal, const std::vector<std::uint32_t>& path,
                                   std::uint32_t group) {
    if (ordinal >= roots_.size()) roots_.resize(ordinal + 1, kNone);
    if (roots_[ordinal] == kNone) {
      roots_[ordinal] = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
    }
    std::uint32_t node = roots_[ordinal];
    std::uint32_t conflict = kNone;
    for (std::size_t i = 0; i < path.size(); ++i) {
      std::uint32_t child = find(node, path[i]);
      if (child == kNone) break;
      node = child;
      // At the path's last node, groups that end there or deeper have this path as a prefix, so
      // min_through counts; at earlier nodes only a group ending right there is a prefix of this
      // path. A missing child ends the walk but keeps a conflict found above it.
      conflict = std::min(conflict, i + 1 == path.size() ? nodes_[node].min_through : nodes_[node].min_ending);
    }
    if (conflict != kNone) return conflict;
    node = roots_[ordinal];
    for (std::uint32_t value : path) {
      std::uint32_t child = find(node, value);
      if (child == kNone) {
        child = static_cast<std::uint32_t>(nodes_.size());
        // May move the nodes in memory, which is why they are held by index and looked up again,
        // not kept as references.
        nodes_.emplace_back();
        nodes_[node].children.push_back({value, child});
      }
      node = child;
      nodes_[node].min_through = std::min(nodes_[node].min_through, group);
    }
    nodes_[node].min_ending = std::min(nodes_[node].min_ending, group);
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t find(std::uint32_t node, std::uint32_t value) const {
    for (auto [v, child] : nodes_[node].children)
      if (v == value) return child;
    return kNone;
  }
  std::vector<std::uint32_t> roots_;
  std::vector<PathNode> nodes_;
};

}  // namespace

int regexp_hex_digit(std::uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

std::string regexp_group_name_key(std::string_view s) {
  std::string key;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\\') {
      auto [value, length] = unicode_escape_at(s, i);
      if (value >= 0) {
        kelvo::wtf8_push_code_point(key, static_cast<std::uint32_t>(value));
        i += length;
        continue;
      }
    }
    // A backslash that starts no valid escape is copied as it stands, so decoding a name never
    // fails.
    key += s[i++];
  }
  return key;
}

std::uint32_t GroupNameTable::add(std::string_view written) {
  std::string_view key = written;
  if (written.find('\\') != std::string_view::npos) {
    std::string decoded = regexp_group_name_key(written);
    // Looked up before storing, so decoded_ grows only for new names. The map's keys are views of
    // the pattern text or of strings in decoded_, a deque because growing it at the end leaves its
    // elements in place. The text must therefore outlive the table.
    if (auto it = ordinals_.find(decoded); it != ordinals_.end()) return it->second;
    key = decoded_.emplace_back(std::move(decoded));
  }
  auto [it, inserted] = ordinals_.try_emplace(key, static_cast<std::uint32_t>(written_.size()));
  if (inserted) written_.push_back(written);
  return it->second;
}

bool GroupNameTable::contains(std::string_view written) const {
  if (written.find('\\') == std::string_view::npos) return ordinals_.count(written) != 0;
  return ordinals_.count(regexp_group_name_key(written)) != 0;
}

bool regexp_prescan_groups(PatternParser& p) {
  const std::vector<ReaderItem>& items = p.reader.items();
  const std::size_t n = items.size();
  auto value = [&](std::size_t i) { return i < n ? items[i].value : kReaderEnd; };
  bool escaped = false, in_class = false;
  std::uint32_t depth = 0;
  std::vector<std::uint32_t> counters{0};
  std::vector<Span> named;  // name spans, by named-group index
  DuplicateNames duplicates;
  std::vector<std::uint32_t> path;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = items[i].value;
    if (escaped) {
      escaped = false;
      continue;
    }
    // Tested before the brackets, so in `[\]|]` the escaped `]` doesn't close the class and the
    // `|` isn't counted.
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (c == '[') {
      in_class = true;
      continue;
    }
    if (c == ']') {
      in_class = false;
      continue;
    }
    if (in_class) continue;
    if (c == '|') {
      ++counters[depth];
    } else if (c == ')') {
      counters[depth] = 0;
      if (depth > 0) --depth;
    } else if (c == '(') {
      ++depth;
      if (counters.size() <= depth) counters.resize(depth + 1, 0);
      if (value(i + 1) == '?') {
        std::uint32_t c2 = value(i + 2);
        if (c2 == ':' || c2 == '=' || c2 == '!') {
          i += 2;
          continue;
        }
        if (c2 == '<' && (value(i + 3) == '=' || value(i + 3) == '!')) {
          i += 3;
          continue;
        }
        if (c2 != '<') continue;
      }
      // Stops at the maximum instead of wrapping to 0. Named groups are counted here too.
      if (p.capture_count != std::numeric_limits<std::uint32_t>::max()) ++p.capture_count;
      if (value(i + 1) != '?') continue;
      // (?<name>: the name runs to the first '>'.
      std::size_t name_start = i + 3, gt = name_start;
      while (gt < n && items[gt].value != '>') ++gt;
      // A name without `>` ends the scan with no error set here; the group is counted but its name
      // is not entered.
      if (gt >= n) break;
      std::uint32_t start = name_start < n ? items[name_start].start : static_cast<std::uint32_t>(p.reader.text().size());
      std::uint32_t end = items[gt].start;
      std::string_view written = p.reader.slice(start, end);
      Span name_span = p.span(start, end);
      std::uint32_t ordinal = p.group_names.add(written);
      path.assign(counters.begin(), counters.begin() + depth + 1);
      if (auto earlier = duplicates.add(ordinal, path, static_cast<std::uint32_t>(named.size()))) {
        return p.fail(diagnostic_regexp_duplicated_group_names(named[*earlier], name_span));
      }
      named.push_back(name_span);
      i = gt;
    }
  }
  return true;
}

}  // namespace kelvo::azu::regexp
