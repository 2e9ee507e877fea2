/*
 * Normalizes WTF-8 text in stages: a quick check that may end the work at once, then decomposition
 * into a vector of code points with their classes, reordering of marks, composition for NFC and
 * NFKC, and encoding. The order matters, since composition decides what is blocked from classes
 * that reordering has sorted. Table lookups supply classes and decompositions, while Hangul
 * syllables are computed by arithmetic. One Progress object runs through the stages, and a false
 * from its hook ends the call as Stopped.
 */
#include "kelvo-safe/unicode-normalization/normalization.h"

#include <algorithm>
#include <vector>

#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// A length of 0 means the code point has no decomposition of that kind; otherwise offset and
// length select a slice of kDecompositionPool.
struct NormalizationEntry {
  std::uint32_t code_point;
  std::uint8_t combining_class;
  std::uint8_t quick_check;
  std::uint8_t canonical_length;
  std::uint8_t compatibility_length;
  std::uint16_t canonical_offset;
  std::uint16_t compatibility_offset;
};

#include "kelvo-safe/unicode-normalization/normalization_tables.inc"

// Quick-check bits of an entry.
constexpr std::uint8_t kNfdNo = 1, kNfcNo = 2, kNfcMaybe = 4, kNfkdNo = 8, kNfkcNo = 16, kNfkcMaybe = 32;

constexpr std::uint32_t kHangulFirst = 0xAC00, kHangulCount = 11172;
// kTrailFirst is one below the first real trail, U+11A8, so that trail index 0 can stand for no
// trail.
constexpr std::uint32_t kLeadFirst = 0x1100, kVowelFirst = 0x1161, kTrailFirst = 0x11A7;
constexpr std::uint32_t kVowelCount = 21, kTrailCount = 28;
constexpr std::uint64_t kGrowthStart = std::uint64_t{1} << 20;

// The salts and entry positions in the tables depend on this exact hash, so any change here needs
// regenerated tables. Unsigned wraparound is part of it.
std::uint32_t mix(std::uint32_t cp, std::uint32_t salt) {
  std::uint32_t x = cp * 0x9E3779B1u + salt * 0x85EBCA77u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

// Two-step perfect hash: the first hash picks a bucket's salt, the second the single slot where cp
// could be. An absent cp lands on another code point's slot, hence the comparison. Callers read
// null as class 0, no decomposition and no quick-check bits.
const NormalizationEntry* find_entry(std::uint32_t cp) {
  const std::uint32_t salt = kSalts[mix(cp, 0) % kBucketCount];
  const NormalizationEntry& e = kEntries[mix(cp, salt) % kEntryCount];
  return e.code_point == cp ? &e : nullptr;
}

bool is_hangul_syllable(std::uint32_t cp) { return cp >= kHangulFirst && cp < kHangulFirst + kHangulCount; }

bool compatible(NormalizationForm f) { return f == NormalizationForm::Nfkc || f == NormalizationForm::Nfkd; }
bool composing(NormalizationForm f) { return f == NormalizationForm::Nfc || f == NormalizationForm::Nfkc; }

// The quick-check bits that make a code point not (or maybe not) normalized.
std::uint8_t failing_bits(NormalizationForm f) {
  switch (f) {
    // Maybe counts as failing because such a code point may compose with what precedes it; only
    // the full pass can tell.
    case NormalizationForm::Nfc: return kNfcNo | kNfcMaybe;
    case NormalizationForm::Nfd: return kNfdNo;
    case NormalizationForm::Nfkc: return kNfkcNo | kNfkcMaybe;
    case NormalizationForm::Nfkd: return kNfkdNo;
  }
  return 0;
}

// The class travels with the code point, so reordering and composition need no further table
// lookups.
struct Unit {
  std::uint32_t code_point;
  std::uint8_t combining_class;
};

void push_decomposed(std::vector<Unit>& out, std::uint32_t cp, bool compat) {
  if (is_hangul_syllable(cp)) {
    // U+D55C gives s = 10588: lead 10588 / 588 = 18 (U+1112), vowel 4 / 28 = 0 (U+1161), trail
    // 10588 % 28 = 4 (U+11AB).
    const std::uint32_t s = cp - kHangulFirst;
    out.push_back({kLeadFirst + s / (kVowelCount * kTrailCount), 0});
    out.push_back({kVowelFirst + (s % (kVowelCount * kTrailCount)) / kTrailCount, 0});
    if (s % kTrailCount != 0) out.push_back({kTrailFirst + s % kTrailCount, 0});
    return;
  }
  const NormalizationEntry* e = find_entry(cp);
  if (e == nullptr) {
    out.push_back({cp, 0});
    return;
  }
  const std::uint32_t length = compat ? e->compatibility_length : e->canonical_length;
  if (length == 0) {
    out.push_back({cp, e->combining_class});
    return;
  }
  const std::uint32_t offset = compat ? e->compatibility_offset : e->canonical_offset;
  // The pieces are appended without being decomposed again, so the pool must hold full
  // decompositions.
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint32_t c = kDecompositionPool[offset + i];
    out.push_back({c, canonical_combining_class(c)});
  }
}

// Canonical ordering: each run of non-starters sorted stably by class.
// Reports work to the progress hook in slices of kProgressSlice code points.
constexpr std::uint32_t kProgressSlice = 1024;
// Keeps a reference to the hook, which must outlive this object. An empty hook never stops the
// work.
class Progress {
 public:
  explicit Progress(const NormalizeProgressHook& hook) : hook_(hook) {}
  // False once the hook has stopped the work.
  bool add(std::uint64_t units) {
    pending_ += units;
    // Adding 2500 to an empty count calls the hook twice with 1024 and leaves 452 pending.
    while (pending_ >= kProgressSlice) {
      pending_ -= kProgressSlice;
      if (hook_ && !hook_(kProgressSlice)) return false;
    }
    return true;
  }
  // Reports the work left below a slice.
  bool finish() {
    const std::uint64_t rest = pending_;
    pending_ = 0;
    return rest == 0 || !hook_ || hook_(static_cast<std::uint32_t>(rest));
  }

 private:
  const NormalizeProgressHook& hook_;
  std::uint64_t pending_ = 0;
};

// Runs of non-starters up to this length are sorted in place by insertion.
constexpr std::size_t kShortRun = 32;

// The canonical ordering: each run of non-starters sorted, stably, by
// combining class (a starter never moves, and marks never pass it). A long
// run is sorted by counting its classes, so that the work stays linear in
// the text and is reported as it goes.
bool reorder(std::vector<Unit>& units, Progress& progress) {
  std::vector<Unit> scratch;
  for (std::size_t i = 0; i < units.size();) {
    if (units[i].combining_class == 0) {
      if (!progress.add(1)) return false;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < units.size() && units[end].combining_class != 0) ++end;
    const std::size_t length = end - i;
    if (length <= kShortRun) {
      for (std::size_t k = i + 1; k < end; ++k) {
        const Unit u = units[k];
        std::size_t j = k;
        // The strict comparison keeps marks of equal class in their original order.
        while (j > i && units[j - 1].combining_class > u.combining_class) {
          units[j] = units[j - 1];
          --j;
        }
        units[j] = u;
      }
      if (!progress.add(length)) return false;
    } else {
      // Counts are stored one place up, so after the running sum start[c] is the number of marks
      // with a class below c. Classes 230, 220, 230 give start[220] = 0 and start[230] = 1. Class
      // 255 needs index 256, hence 257 places.
      std::size_t start[257] = {};
      for (std::size_t k = i; k < end; ++k) {
        ++start[units[k].combining_class + 1];
        if (!progress.add(1)) return false;
      }
      for (std::size_t c = 1; c < 257; ++c) start[c] += start[c - 1];
      scratch.resize(length);
      for (std::size_t k = i; k < end; ++k) {
        // Walking forward and advancing the class's next position keeps the sort stable.
        scratch[start[units[k].combining_class]++] = units[k];
        if (!progress.add(1)) return false;
      }
      std::copy(scratch.begin(), scratch.end(), units.begin() + static_cast<std::ptrdiff_t>(i));
      if (!progress.add(length)) return false;
    }
    i = end;
  }
  return true;
}

std::uint32_t compose_pair(std::uint32_t a, std::uint32_t b) {
  // U+1100 + U+1161 gives U+AC00, and the next branch turns U+AC00 + U+11A8 into U+AC01.
  if (a >= kLeadFirst && a < kLeadFirst + 19 && b >= kVowelFirst && b < kVowelFirst + kVowelCount) {
    return kHangulFirst + ((a - kLeadFirst) * kVowelCount + (b - kVowelFirst)) * kTrailCount;
  }
  // Only a syllable without a trail can take one, which is what the zero remainder tests.
  if (is_hangul_syllable(a) && (a - kHangulFirst) % kTrailCount == 0 && b > kTrailFirst &&
      b < kTrailFirst + kTrailCount) {
    return a + (b - kTrailFirst);
  }
  return canonical_compose_pair(a, b);
}

// Canonical composition in place.
bool compose(std::vector<Unit>& units, Progress& progress) {
  if (units.empty()) return true;
  // SIZE_MAX means no starter has been seen, as when the text begins with a mark; nothing composes
  // until one appears.
  std::size_t starter = units[0].combining_class == 0 ? 0 : SIZE_MAX;
  std::size_t kept = 1;
  std::uint8_t last_class = units[0].combining_class;
  for (std::size_t i = 1; i < units.size(); ++i) {
    if (!progress.add(1)) return false;
    Unit u = units[i];
    // A unit directly after the starter is never blocked. Otherwise a kept mark of the same or a
    // higher class stands in the way: after a kept 230, another 230 cannot reach the starter.
    const bool blocked = kept - 1 != starter && (last_class == 0 || last_class >= u.combining_class);
    if (starter != SIZE_MAX && !blocked) {
      std::uint32_t c = compose_pair(units[starter].code_point, u.code_point);
      if (c != kNoComposition) {
        units[starter].code_point = c;
        // The absorbed unit leaves kept and last_class alone, so the next one is judged against
        // kept units only. Thus a, U+0323, U+0306 becomes U+1EA1 and then U+1EB7.
        continue;
      }
    }
    if (u.combining_class == 0) starter = kept;
    last_class = u.combining_class;
    // kept never exceeds i, so this write cannot overwrite a unit still to be read.
    units[kept++] = u;
  }
  units.resize(kept);
  return true;
}

}  // namespace

std::uint8_t canonical_combining_class(std::uint32_t code_point) {
  if (is_hangul_syllable(code_point)) return 0;
  const NormalizationEntry* e = find_entry(code_point);
  return e == nullptr ? 0 : e->combining_class;
}

bool normalization_quick_check(std::string_view text, NormalizationForm form) {
  const std::uint8_t failing = failing_bits(form);
  const bool decomposing = !composing(form);
  std::uint8_t last_class = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      last_class = 0;
      ++i;
      continue;
    }
    Wtf8CodePoint cp = wtf8_decode_at(text, i);
    i += cp.length;
    if (is_hangul_syllable(cp.code_point)) {
      // Every precomposed syllable decomposes in NFD and NFKD, so one is enough to fail.
      if (decomposing) return false;
      last_class = 0;
      continue;
    }
    const NormalizationEntry* e = find_entry(cp.code_point);
    const std::uint8_t cls = e == nullptr ? 0 : e->combining_class;
    // A starter (class 0) may follow anything; a mark may not follow one of higher class, such as
    // 220 after 230.
    if (cls != 0 && last_class > cls) return false;
    if (e != nullptr && (e->quick_check & failing) != 0) return false;
    last_class = cls;
  }
  return true;
}

NormalizeResult normalize_string(std::string_view text, NormalizationForm form, std::uint64_t limit,
                                 const NormalizeGrowthHook& growth, const NormalizeProgressHook& progress_hook) {
  NormalizeResult result;
  Progress progress(progress_hook);
  // The quick check reads the text once: charged as one pass.
  if (!progress.add(text.size())) {
    result.status = NormalizeStatus::Stopped;
    return result;
  }
  if (normalization_quick_check(text, form)) {
    if (!progress.finish()) result.status = NormalizeStatus::Stopped;
    return result;
  }
  const bool compat = compatible(form);
  std::vector<Unit> units;
  units.reserve(text.size());
  // The decomposed text's WTF-8 length bounds the output's.
  std::uint64_t bytes = 0;
  std::uint64_t next_growth = kGrowthStart;
  for (std::size_t i = 0; i < text.size();) {
    Wtf8CodePoint cp = wtf8_decode_at(text, i);
    i += cp.length;
    const std::size_t before = units.size();
    push_decomposed(units, cp.code_point, compat);
    if (!progress.add(units.size() - before)) {
      result.status = NormalizeStatus::Stopped;
      return result;
    }
    for (std::size_t k = before; k < units.size(); ++k) {
      const std::uint32_t c = units[k].code_point;
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    // Reaching exactly 1 MiB asks the hook for 2 MiB, and the next question comes at 2 MiB. A
    // limit below 1 MiB is not tested until here or the final size check.
    if (bytes >= next_growth) {
      if (bytes >= limit) {
        result.status = NormalizeStatus::TooLong;
        return result;
      }
      if (growth && !growth(bytes * 2)) {
        result.status = NormalizeStatus::Refused;
        return result;
      }
      next_growth = bytes * 2;
    }
  }
  if (!reorder(units, progress) || (composing(form) && !compose(units, progress))) {
    result.status = NormalizeStatus::Stopped;
    return result;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(bytes));
  for (const Unit& u : units) {
    if (!progress.add(1)) {
      result.status = NormalizeStatus::Stopped;
      return result;
    }
    wtf8_push_code_point(out, u.code_point);
  }
  if (!progress.finish()) {
    result.status = NormalizeStatus::Stopped;
    return result;
  }
  if (out.size() >= limit) {
    result.status = NormalizeStatus::TooLong;
    return result;
  }
  // A failed quick check does not prove a change: a Maybe code point can come through as it was.
  // The status is then still Unchanged and the result text empty, so the caller keeps using its
  // input.
  if (out == text) return result;
  result.status = NormalizeStatus::Changed;
  result.text = std::move(out);
  return result;
}

}  // namespace kelvo
