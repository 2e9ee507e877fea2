/*
 * Cuts text into clusters and finds how much of a run fits into a width. A run keeps its text with
 * the cluster offsets computed once at creation, so fitting only searches those offsets and
 * measures slices from the start position. Widths come from font_text_width; on a miss, one batch
 * for the pending breakable texts may go out ahead of it. Runs, fonts, pending texts and the
 * remote end have separate borrows, and blocks close early where a later step takes the same
 * borrow again, since a conflicting take is fatal.
 */
#include "document/text_runs.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "document/fonts.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace document {
namespace {

struct CodePoint {
  std::uint32_t value;
  std::size_t length;
};

// A code point at `i`: a well-formed lead with enough bytes left takes them,
// anything else is one byte of its own value.
CodePoint decode_at(std::string_view t, std::size_t i) {
  const auto b = static_cast<unsigned char>(t[i]);
  const std::size_t left = t.size() - i;
  auto tail = [&](std::size_t n, std::uint32_t lead) {
    std::uint32_t v = lead;
    for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    return CodePoint{v, n};
  };
  // For E2 82 AC the lead leaves 2, then 0x02 and 0x2C are shifted in, giving 0x20AC. A lone E2 at
  // the end of the text comes back as value 0xE2 with length 1, so the caller's index still moves
  // on.
  if ((b & 0xE0) == 0xC0 && left >= 2) return tail(2, b & 0x1F);
  if ((b & 0xF0) == 0xE0 && left >= 3) return tail(3, b & 0x0F);
  if ((b & 0xF8) == 0xF0 && left >= 4) return tail(4, b & 0x07);
  return {b, 1};
}

bool in(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return v >= lo && v <= hi; }

bool extends_boundary(std::uint32_t v) {
  return in(v, 0x300, 0x36F) || in(v, 0x483, 0x489) || in(v, 0x591, 0x5BD) || in(v, 0x610, 0x61A) ||
         in(v, 0x64B, 0x65F) || in(v, 0x900, 0x903) || in(v, 0x93A, 0x94F) || in(v, 0x1AB0, 0x1AFF) ||
         in(v, 0x1DC0, 0x1DFF) || in(v, 0x20D0, 0x20FF) || in(v, 0xFE00, 0xFE0F) || in(v, 0xFE20, 0xFE2F) ||
         in(v, 0x1F3FB, 0x1F3FF) || in(v, 0xE0020, 0xE007F) || in(v, 0xE0100, 0xE01EF);
}

// Lacks the marks from 0x64B to 0x65F, among others: a letter followed by one of them is one
// cluster in a run but two pieces in split_clusters.
bool extends_cluster(std::uint32_t v) {
  return in(v, 0x300, 0x36F) || in(v, 0x1AB0, 0x1AFF) || in(v, 0x1DC0, 0x1DFF) || in(v, 0x20D0, 0x20FF) ||
         in(v, 0xFE00, 0xFE0F) || in(v, 0xFE20, 0xFE2F) || in(v, 0x1F3FB, 0x1F3FF) || in(v, 0xE0020, 0xE007F);
}

bool regional(std::uint32_t v) { return in(v, 0x1F1E6, 0x1F1FF); }

// Without a NUL, find gives npos and substr keeps the whole text.
std::string_view cut(std::string_view text) { return text.substr(0, text.find('\0')); }

// Every byte 0x20 to 0x7E: each byte is a cluster of its own.
bool printable_ascii(std::string_view t) {
  // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7E). Empty text
  // passes.
  return std::all_of(t.begin(), t.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; });
}

// The width of run bytes [start, end), cut at a NUL; with `prefetch` a miss
// first measures every breakable text of the layout in one request.
float slice_width(WidgetContainer& c, const TextRun& run, std::uint64_t start, std::uint64_t end, bool prefetch) {
  // Testing start against end also keeps end - start from wrapping around.
  if (start > end || end > run.text.size()) kelvo::fatal("a slice inside the run");
  const std::string_view slice = cut(std::string_view(run.text).substr(start, end - start));
  if (prefetch && !c.breakable_texts.empty() && slice.size() <= kMaxCachedText) {
    bool cached = false;
    {
      // Ends with this block, because the write borrow on the same fonts further down would be
      // fatal while it is held.
      ReadBorrow fonts(c.fonts_borrow);
      const auto h = c.handles.find(run.handle);
      if (h != c.handles.end()) {
        const auto f = c.faces.find(h->second.face);
        cached = f != c.faces.end() && f->second.width_cache.find(slice) != f->second.width_cache.end();
      }
    }
    if (!cached) {
      std::vector<PendingMeasure> texts;
      {
        WriteBorrow b(c.breakable_borrow);
        // Taking the list leaves it empty, so these texts are batched once and later misses go
        // straight to font_text_width until new texts are queued.
        texts = std::exchange(c.breakable_texts, {});
      }
      WriteBorrow fonts(c.fonts_borrow);
      WidthBatch batch;
      for (const PendingMeasure& p : texts) {
        const auto h = c.handles.find(p.handle);
        if (h == c.handles.end() || p.text.empty()) continue;
        const std::uint64_t face = h->second.face;
        // A text of nothing but spaces needs a single width, that of one space.
        if (p.text.find_first_not_of(' ') == std::string::npos) {
          width_batch_add(batch, c, true, face, " ");
          continue;
        }
        // A text offered twice to one batch changes nothing the second
        // time: each cluster of printable ASCII goes once per text.
        const std::string_view text = p.text;
        if (printable_ascii(text)) {
          // Printable ASCII ends at 0x7E, so 128 flags are enough. "banana" offers b, a and n:
          // three clusters, not six.
          std::array<bool, 128> offered{};
          for (std::size_t i = 0; i < text.size(); ++i) {
            const auto ch = static_cast<unsigned char>(text[i]);
            if (offered[ch]) continue;
            offered[ch] = true;
            width_batch_add(batch, c, true, face, text.substr(i, 1));
          }
          continue;
        }
        const std::vector<std::uint64_t> b = cluster_boundaries(text);
        for (std::size_t i = 1; i < b.size(); ++i) width_batch_add(batch, c, true, face, text.substr(b[i - 1], b[i] - b[i - 1]));
      }
      WriteBorrow r(c.remote_borrow);
      width_batch_send(batch, c);
    }
  }
  // The result comes from here with or without a batch, which only runs ahead of it. The fonts
  // borrow has been released by this point.
  return font_text_width(c, slice, run.handle);
}

}  // namespace

std::vector<std::uint64_t> cluster_boundaries(std::string_view t) {
  std::vector<std::uint64_t> out;
  if (printable_ascii(t)) {
    // n bytes give n + 1 offsets: "ab" gives 0, 1, 2 and empty text just 0.
    out.resize(t.size() + 1);
    std::iota(out.begin(), out.end(), std::uint64_t{0});
    return out;
  }
  out.push_back(0);
  bool after_zwj = false;
  // Regional indicators seen in a row. An odd count means the last one still lacks its partner, so
  // four in a row make two clusters and five make three.
  std::size_t regional_run = 0;
  for (std::size_t i = 0; i < t.size();) {
    const CodePoint cp = decode_at(t, i);
    const bool joins = i == 0 || extends_boundary(cp.value) || cp.value == 0x200C || cp.value == 0x200D ||
                       after_zwj || (regional(cp.value) && regional_run % 2 == 1);
    if (!joins) out.push_back(i);
    regional_run = regional(cp.value) ? regional_run + 1 : 0;
    after_zwj = cp.value == 0x200D;
    i += cp.length;
  }
  if (!t.empty()) out.push_back(t.size());
  return out;
}

// The pieces are views into the argument, whose buffer must outlive them. "e", CC 81, "x" gives
// one piece of 3 bytes and one of 1.
std::vector<std::string_view> split_clusters(std::string_view t) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool after_zwj = false;
  for (std::size_t i = 0; i < t.size();) {
    const auto b = static_cast<unsigned char>(t[i]);
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    n = std::min(n, t.size() - i);
    std::uint32_t v = n == 1 ? b : n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
    for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    if (i != 0 && !extends_cluster(v) && v != 0x200D && !after_zwj) {
      out.push_back(t.substr(start, i - start));
      start = i;
    }
    after_zwj = v == 0x200D;
    i += n;
  }
  if (!t.empty()) out.push_back(t.substr(start));
  return out;
}

// Joined again, the pieces give back the text: "a", two spaces and "b" make four pieces. Empty
// pieces are not produced, and these too are views.
std::vector<std::string_view> split_at_spaces(std::string_view t) {
  std::vector<std::string_view> out;
  std::size_t word = 0;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t len = 0;
    if (t[i] == ' ') len = 1;
    if (t[i] == '\xC2' && i + 1 < t.size() && t[i + 1] == '\xA0') len = 2;
    if (len == 0) {
      ++i;
      continue;
    }
    if (word < i) out.push_back(t.substr(word, i - word));
    out.push_back(t.substr(i, len));
    i += len;
    word = i;
  }
  if (word < t.size()) out.push_back(t.substr(word));
  return out;
}

std::uint64_t container_create_text_run(WidgetContainer& c, std::string_view text, std::uint64_t handle) {
  {
    ReadBorrow fonts(c.fonts_borrow);
    // An unknown font handle gives 0 and uses up no id.
    if (c.handles.find(handle) == c.handles.end()) return 0;
  }
  const std::uint64_t id = ++c.last_run_id;
  WriteBorrow runs(c.runs_borrow);
  // The -1 marks the widest cluster as not yet measured.
  c.runs[id] = TextRun{std::string(text), cluster_boundaries(text), handle, -1};
  return id;
}

// Returns the offset at which the piece starting at p ends. At least one cluster is taken even if
// it is too wide, so a caller walking through the text moves on. An unknown run, or a p at or past
// the last boundary, gives p back.
std::uint64_t text_run_fit(WidgetContainer& c, std::uint64_t run_id, std::uint64_t p, float x) {
  ReadBorrow runs(c.runs_borrow);
  const auto it = c.runs.find(run_id);
  if (it == c.runs.end()) return p;
  const TextRun& run = it->second;
  const std::vector<std::uint64_t>& B = run.boundaries;
  const std::size_t n = B.size();
  const std::size_t d = static_cast<std::size_t>(std::lower_bound(B.begin(), B.end(), p) - B.begin());
  if (d == n || d + 1 == n) return p;
  // Written as a negation so that a NaN width takes this way too.
  if (!(x > 0)) return B[d + 1];
  if (x < slice_width(c, run, p, B[d + 1], p == B[d])) return B[d + 1];
  // Gallops in steps of 1, 2, 4 and so on, with lo the last end known to fit. For ten one-byte
  // clusters 10 wide each, p = 0 and x = 65: 20 and 40 fit, 80 does not, so the end lies in 4 to
  // 7. This relies on a longer slice not being narrower.
  std::size_t lo = d + 1, hi = n - 1, step = 1;
  while (lo < hi) {
    const std::size_t m = std::min(lo + step, hi);
    step *= 2;
    if (x < slice_width(c, run, p, B[m], false)) {
      hi = m - 1;
      break;
    }
    lo = m;
  }
  while (lo < hi) {
    // Rounds up, since with hi = lo + 1 rounding down would give mid = lo and never finish. In the
    // example 60 fits and 70 does not, so B[6] is returned.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (x >= slice_width(c, run, p, B[mid], false)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return B[lo];
}

float text_run_widest_cluster(WidgetContainer& c, std::uint64_t run_id) {
  float widest = 0;
  {
    ReadBorrow runs(c.runs_borrow);
    const auto it = c.runs.find(run_id);
    if (it == c.runs.end()) return 0;
    const TextRun& run = it->second;
    if (run.widest >= 0) return run.widest;
    for (std::size_t i = 1; i < run.boundaries.size(); ++i) {
      widest = std::max(widest, slice_width(c, run, run.boundaries[i - 1], run.boundaries[i], true));
    }
  }
  // Storing needs the write borrow, so the reading block above has to be closed first. An empty
  // run stores 0, which also counts as measured.
  WriteBorrow runs(c.runs_borrow);
  c.runs.at(run_id).widest = widest;
  return widest;
}

void container_delete_text_run(WidgetContainer& c, std::uint64_t run) {
  WriteBorrow runs(c.runs_borrow);
  c.runs.erase(run);
}

}  // namespace document
