#include "folia/layout/bidi.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace folia {

namespace {

struct ClassRange {
  char32_t first, last;
  BidiClass cls;
};

constexpr ClassRange kClassRanges[] = {
#include "folia/layout/bidi_class_table.inc"
};

bool is_strong(BidiClass c) { return c == BidiClass::kL || c == BidiClass::kR || c == BidiClass::kAL; }
bool is_isolate_initiator(BidiClass c) {
  return c == BidiClass::kLRI || c == BidiClass::kRLI || c == BidiClass::kFSI;
}
bool is_neutral_or_isolate(BidiClass c) {
  return c == BidiClass::kB || c == BidiClass::kS || c == BidiClass::kWS || c == BidiClass::kON ||
         is_isolate_initiator(c) || c == BidiClass::kPDI;
}

// The first strong class of classes[from, to) outside isolates, kON when
// none. Inside an isolate (`inside`), a PDI that closes it ends the search;
// at paragraph level an unmatched PDI is passed over.
BidiClass first_strong(std::span<const BidiClass> classes, std::size_t from, std::size_t to, bool inside) {
  std::size_t depth = 0;
  for (std::size_t i = from; i < to; ++i) {
    const BidiClass c = classes[i];
    if (is_isolate_initiator(c)) {
      ++depth;
    } else if (c == BidiClass::kPDI) {
      if (depth > 0) {
        --depth;
      } else if (inside) {
        break;
      }
    } else if (depth == 0 && is_strong(c)) {
      return c == BidiClass::kL ? BidiClass::kL : BidiClass::kR;
    }
  }
  return BidiClass::kON;
}

// For each isolate initiator, the index of its matching PDI (or n); for
// other characters n.
std::vector<std::size_t> matching_pdis(std::span<const BidiClass> classes) {
  const std::size_t n = classes.size();
  std::vector<std::size_t> match(n, n);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < n; ++i) {
    if (is_isolate_initiator(classes[i])) {
      open.push_back(i);
    } else if (classes[i] == BidiClass::kPDI && !open.empty()) {
      match[open.back()] = i;
      open.pop_back();
    } else if (classes[i] == BidiClass::kB) {
      open.clear();
    }
  }
  return match;
}

BidiClass direction_of_level(std::uint8_t level) { return (level & 1) ? BidiClass::kR : BidiClass::kL; }

// The strong direction a resolved class gives a bracket pair (numbers count
// as right-to-left); kON for none.
BidiClass strong_side(BidiClass c) {
  if (c == BidiClass::kL) return BidiClass::kL;
  if (c == BidiClass::kR || c == BidiClass::kEN || c == BidiClass::kAN) return BidiClass::kR;
  return BidiClass::kON;
}

// The bracket pairs of an isolating run sequence, by positions in it,
// ordered by their opening brackets: an opening bracket still of class ON
// is matched by the nearest later closing one of its pair, past any opened
// since; past 63 open brackets no more pairs are found.
std::vector<std::pair<std::size_t, std::size_t>> bracket_pairs(const std::vector<std::size_t>& seq,
                                                               const std::vector<BidiClass>& types,
                                                               std::span<const std::int32_t> brackets) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<std::pair<std::int32_t, std::size_t>> open;
  for (std::size_t k = 0; k < seq.size(); ++k) {
    const std::int32_t b = brackets[seq[k]];
    if (b == 0 || types[seq[k]] != BidiClass::kON) continue;
    if (b > 0) {
      if (open.size() == 63) break;
      open.emplace_back(b, k);
      continue;
    }
    for (std::size_t j = open.size(); j-- > 0;) {
      if (open[j].first != -b) continue;
      pairs.emplace_back(open[j].second, k);
      open.resize(j);
      break;
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Weak, neutral and implicit rules over one isolating run sequence: `seq`
// holds its characters' indices in order, `types` the classes being resolved.
void resolve_sequence(const std::vector<std::size_t>& seq, std::vector<BidiClass>& types,
                      std::vector<std::uint8_t>& levels, BidiClass sos, BidiClass eos,
                      std::span<const BidiClass> classes, std::span<const std::int32_t> brackets) {
  const std::size_t m = seq.size();
  const auto t = [&](std::size_t k) -> BidiClass& { return types[seq[k]]; };
  const std::uint8_t level = levels[seq[0]];
  // Nonspacing marks take the class before them; after an isolate
  // initiator or PDI they are other neutrals.
  for (std::size_t k = 0; k < m; ++k) {
    if (t(k) != BidiClass::kNSM) continue;
    if (k == 0) {
      t(k) = sos;
    } else {
      const BidiClass p = t(k - 1);
      t(k) = is_isolate_initiator(p) || p == BidiClass::kPDI ? BidiClass::kON : p;
    }
  }
  // European numbers after Arabic letters are Arabic numbers; AL is R.
  BidiClass strong = sos;
  for (std::size_t k = 0; k < m; ++k) {
    const BidiClass c = t(k);
    if (is_strong(c)) strong = c;
    if (c == BidiClass::kEN && strong == BidiClass::kAL) t(k) = BidiClass::kAN;
  }
  for (std::size_t k = 0; k < m; ++k) {
    if (t(k) == BidiClass::kAL) t(k) = BidiClass::kR;
  }
  // A single separator between two numbers of one kind joins them.
  for (std::size_t k = 1; k + 1 < m; ++k) {
    const BidiClass c = t(k), a = t(k - 1), b = t(k + 1);
    if (c == BidiClass::kES && a == BidiClass::kEN && b == BidiClass::kEN) t(k) = BidiClass::kEN;
    if (c == BidiClass::kCS && a == b && (a == BidiClass::kEN || a == BidiClass::kAN)) t(k) = a;
  }
  // Terminators next to a European number are European numbers.
  for (std::size_t k = 0; k < m;) {
    if (t(k) != BidiClass::kET) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < m && t(end) == BidiClass::kET) ++end;
    const bool touches = (k > 0 && t(k - 1) == BidiClass::kEN) || (end < m && t(end) == BidiClass::kEN);
    if (touches) {
      for (std::size_t j = k; j < end; ++j) t(j) = BidiClass::kEN;
    }
    k = end;
  }
  // Remaining separators and terminators are other neutrals.
  for (std::size_t k = 0; k < m; ++k) {
    const BidiClass c = t(k);
    if (c == BidiClass::kES || c == BidiClass::kET || c == BidiClass::kCS) t(k) = BidiClass::kON;
  }
  // European numbers after left-to-right text are L.
  strong = sos;
  for (std::size_t k = 0; k < m; ++k) {
    const BidiClass c = t(k);
    if (c == BidiClass::kL || c == BidiClass::kR) strong = c;
    if (c == BidiClass::kEN && strong == BidiClass::kL) t(k) = BidiClass::kL;
  }
  // A bracket pair takes the embedding direction when the text inside holds
  // it, else the other direction the text inside holds when the text before
  // the pair has it too, else the embedding direction; a pair with no strong
  // text inside stays neutral. Marks after a changed bracket follow it.
  if (!brackets.empty()) {
    const BidiClass embedding = direction_of_level(level);
    for (const auto& [open, close] : bracket_pairs(seq, types, brackets)) {
      BidiClass inside = BidiClass::kON;
      for (std::size_t k = open + 1; k < close && inside != embedding; ++k) {
        if (const BidiClass d = strong_side(t(k)); d != BidiClass::kON) inside = d;
      }
      if (inside == BidiClass::kON) continue;
      BidiClass to = embedding;
      if (inside != embedding) {
        BidiClass context = sos;
        for (std::size_t k = open; k-- > 0;) {
          if (const BidiClass d = strong_side(t(k)); d != BidiClass::kON) {
            context = d;
            break;
          }
        }
        if (context == inside) to = inside;
      }
      for (const std::size_t at : {open, close}) {
        t(at) = to;
        for (std::size_t k = at + 1; k < m && classes[seq[k]] == BidiClass::kNSM; ++k) t(k) = to;
      }
    }
  }
  // Neutrals between text of one direction take it (numbers count as R);
  // the others take the embedding direction.
  const auto side = [](BidiClass c) {
    return c == BidiClass::kEN || c == BidiClass::kAN ? BidiClass::kR : c;
  };
  for (std::size_t k = 0; k < m;) {
    if (!is_neutral_or_isolate(t(k))) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < m && is_neutral_or_isolate(t(end))) ++end;
    const BidiClass before = k == 0 ? sos : side(t(k - 1));
    const BidiClass after = end == m ? eos : side(t(end));
    const BidiClass to = before == after ? before : direction_of_level(level);
    for (std::size_t j = k; j < end; ++j) t(j) = to;
    k = end;
  }
  // Implicit levels.
  for (std::size_t k = 0; k < m; ++k) {
    std::uint8_t& l = levels[seq[k]];
    const BidiClass c = t(k);
    if ((l & 1) == 0) {
      if (c == BidiClass::kR) l += 1;
      if (c == BidiClass::kAN || c == BidiClass::kEN) l += 2;
    } else if (c == BidiClass::kL || c == BidiClass::kEN || c == BidiClass::kAN) {
      l += 1;
    }
  }
}

}  // namespace

BidiClass bidi_class(char32_t c) {
  const auto* end = std::end(kClassRanges);
  const auto* it = std::upper_bound(std::begin(kClassRanges), end, c,
                                    [](char32_t v, const ClassRange& r) { return v < r.first; });
  if (it == std::begin(kClassRanges)) return BidiClass::kL;
  --it;
  return c <= it->last ? it->cls : BidiClass::kL;
}

bool bidi_removed(BidiClass c) {
  switch (c) {
    case BidiClass::kLRE:
    case BidiClass::kLRO:
    case BidiClass::kRLE:
    case BidiClass::kRLO:
    case BidiClass::kPDF:
    case BidiClass::kBN: return true;
    default: return false;
  }
}

std::uint8_t bidi_paragraph_level(std::span<const BidiClass> classes, std::uint8_t fallback) {
  const BidiClass c = first_strong(classes, 0, classes.size(), false);
  return c == BidiClass::kON ? fallback : c == BidiClass::kL ? 0 : 1;
}

std::int32_t bidi_bracket(char32_t c) {
  // Opening and closing brackets of each pair, and the pair's number.
  struct BracketPair {
    char32_t opening, closing;
    std::int32_t number;
  };
  static constexpr BracketPair kPairs[] = {
#include "folia/layout/bidi_bracket_table.inc"
  };
  if (c < 0x28 || (c > 0x7D && c < 0x0F3A)) return 0;
  for (const BracketPair& pair : kPairs) {
    if (pair.opening == c) return pair.number;
    if (pair.closing == c) return -pair.number;
  }
  return 0;
}

std::vector<std::uint8_t> bidi_levels(std::span<const BidiClass> classes, std::uint8_t paragraph_level,
                                      std::span<const std::int32_t> brackets) {
  if (!brackets.empty() && brackets.size() != classes.size()) brackets = {};
  const std::size_t n = classes.size();
  paragraph_level &= 1;
  std::vector<std::uint8_t> levels(n, paragraph_level);
  std::vector<BidiClass> types(classes.begin(), classes.end());
  const std::vector<std::size_t> match = matching_pdis(classes);

  // Explicit levels.
  struct Entry {
    std::uint8_t level;
    BidiClass override_class;  // kON when none
    bool isolate;
  };
  std::vector<Entry> stack{{paragraph_level, BidiClass::kON, false}};
  std::size_t overflow_isolates = 0, overflow_embeddings = 0, valid_isolates = 0;
  const auto next_level = [&](bool rtl) {
    const std::uint8_t l = stack.back().level;
    return static_cast<std::uint8_t>(rtl ? (l + 1) | 1 : (l + 2) & ~1);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const BidiClass c = classes[i];
    switch (c) {
      case BidiClass::kRLE:
      case BidiClass::kLRE:
      case BidiClass::kRLO:
      case BidiClass::kLRO: {
        const bool rtl = c == BidiClass::kRLE || c == BidiClass::kRLO;
        const std::uint8_t l = next_level(rtl);
        levels[i] = stack.back().level;
        if (l <= kBidiMaxDepth && overflow_isolates == 0 && overflow_embeddings == 0) {
          const BidiClass o = c == BidiClass::kRLO ? BidiClass::kR : c == BidiClass::kLRO ? BidiClass::kL : BidiClass::kON;
          stack.push_back({l, o, false});
        } else if (overflow_isolates == 0) {
          ++overflow_embeddings;
        }
        break;
      }
      case BidiClass::kRLI:
      case BidiClass::kLRI:
      case BidiClass::kFSI: {
        levels[i] = stack.back().level;
        if (stack.back().override_class != BidiClass::kON) types[i] = stack.back().override_class;
        bool rtl = c == BidiClass::kRLI;
        if (c == BidiClass::kFSI) rtl = first_strong(classes, i + 1, match[i], true) == BidiClass::kR;
        const std::uint8_t l = next_level(rtl);
        if (l <= kBidiMaxDepth && overflow_isolates == 0 && overflow_embeddings == 0) {
          ++valid_isolates;
          stack.push_back({l, BidiClass::kON, true});
        } else {
          ++overflow_isolates;
        }
        break;
      }
      case BidiClass::kPDI:
        if (overflow_isolates > 0) {
          --overflow_isolates;
        } else if (valid_isolates > 0) {
          overflow_embeddings = 0;
          while (!stack.back().isolate) stack.pop_back();
          stack.pop_back();
          --valid_isolates;
        }
        levels[i] = stack.back().level;
        if (stack.back().override_class != BidiClass::kON) types[i] = stack.back().override_class;
        break;
      case BidiClass::kPDF:
        levels[i] = stack.back().level;
        if (overflow_isolates > 0) {
        } else if (overflow_embeddings > 0) {
          --overflow_embeddings;
        } else if (!stack.back().isolate && stack.size() >= 2) {
          stack.pop_back();
        }
        break;
      case BidiClass::kB:
        levels[i] = paragraph_level;
        break;
      case BidiClass::kBN:
        levels[i] = stack.back().level;
        break;
      default:
        levels[i] = stack.back().level;
        if (stack.back().override_class != BidiClass::kON) types[i] = stack.back().override_class;
        break;
    }
  }

  // The kept characters; removed ones stay out of every rule below.
  std::vector<std::size_t> kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!bidi_removed(classes[i])) kept.push_back(i);
  }
  // Level runs over the kept characters, chained into isolating run
  // sequences across matched isolates.
  const std::vector<std::uint8_t> explicit_levels = levels;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [from, to) into kept
  for (std::size_t k = 0; k < kept.size();) {
    std::size_t e = k + 1;
    while (e < kept.size() && levels[kept[e]] == levels[kept[k]]) ++e;
    runs.emplace_back(k, e);
    k = e;
  }
  std::vector<std::size_t> run_of(n, runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (std::size_t k = runs[r].first; k < runs[r].second; ++k) run_of[kept[k]] = r;
  }
  std::vector<bool> chained(runs.size(), false);
  std::vector<std::size_t> seq;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (chained[r]) continue;
    // A run that begins with a PDI matched to an earlier initiator joins
    // that initiator's sequence instead.
    seq.clear();
    std::size_t cur = r;
    while (true) {
      chained[cur] = true;
      for (std::size_t k = runs[cur].first; k < runs[cur].second; ++k) seq.push_back(kept[k]);
      const std::size_t last = seq.back();
      if (!is_isolate_initiator(classes[last]) || match[last] == n) break;
      const std::size_t next = run_of[match[last]];
      if (next >= runs.size() || chained[next]) break;
      cur = next;
    }
    const std::size_t first_k = runs[r].first;
    const std::uint8_t level = explicit_levels[seq.front()];
    const std::uint8_t before = first_k == 0 ? paragraph_level : explicit_levels[kept[first_k - 1]];
    const std::size_t last = seq.back();
    std::uint8_t after = paragraph_level;
    if (!(is_isolate_initiator(classes[last]) && match[last] == n)) {
      const auto pos = std::upper_bound(kept.begin(), kept.end(), last);
      if (pos != kept.end()) after = explicit_levels[*pos];
    }
    resolve_sequence(seq, types, levels, direction_of_level(std::max(level, before)),
                     direction_of_level(std::max(explicit_levels[last], after)), classes, brackets);
  }
  // Removed characters sit with the character before them.
  for (std::size_t i = 0; i < n; ++i) {
    if (bidi_removed(classes[i])) levels[i] = i == 0 ? paragraph_level : levels[i - 1];
  }
  return levels;
}

void bidi_reset_line_end(std::span<const BidiClass> classes, std::span<std::uint8_t> levels,
                         std::uint8_t paragraph_level) {
  const std::size_t n = std::min(classes.size(), levels.size());
  const auto trailing = [](BidiClass c) {
    return c == BidiClass::kWS || is_isolate_initiator(c) || c == BidiClass::kPDI || bidi_removed(c);
  };
  // Walking back from the line's end and from each separator, the
  // whitespace before them goes to the paragraph level.
  bool resetting = true;
  for (std::size_t i = n; i-- > 0;) {
    const BidiClass c = classes[i];
    if (c == BidiClass::kS || c == BidiClass::kB) {
      levels[i] = paragraph_level;
      resetting = true;
    } else if (resetting && trailing(c)) {
      levels[i] = paragraph_level;
    } else {
      resetting = false;
    }
  }
}

std::vector<std::size_t> bidi_visual_order(std::span<const std::uint8_t> levels) {
  const std::size_t n = levels.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  if (n == 0) return order;
  std::uint8_t highest = 0, lowest_odd = kBidiMaxDepth + 2;
  for (const std::uint8_t l : levels) {
    highest = std::max(highest, l);
    if (l & 1) lowest_odd = std::min(lowest_odd, l);
  }
  for (std::uint8_t l = highest; l >= lowest_odd && l > 0; --l) {
    for (std::size_t i = 0; i < n;) {
      if (levels[order[i]] < l) {
        ++i;
        continue;
      }
      std::size_t e = i;
      while (e < n && levels[order[e]] >= l) ++e;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(e));
      i = e;
    }
  }
  return order;
}

}  // namespace folia
