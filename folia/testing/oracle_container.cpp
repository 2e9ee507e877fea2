/*
 * Answers layout's questions about fonts, text and images by fixed arithmetic, so results do not
 * depend on the fonts installed. A font handle from create_font leads to the stored advance and
 * spacings, and text_width is the one place that turns them into widths. Text runs store their
 * break offsets once, and the fitting and minimum-width queries measure slices of the run through
 * text_width. Runs stay until they are released. An unknown handle gives a neutral answer, zero or
 * the start offset.
 */
#include "folia/testing/oracle_container.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace folia::testing {

FontMetrics oracle_font_metrics(float s) {
  // Adding 0.5 before floor rounds to whole pixels. Size 16 gives advance 10 (from 9.6), ascent 13
  // (12.8), descent 3 (3.2) and so height 16.
  FontMetrics m;
  m.size = s;
  float advance = std::floor(0.6f * s + 0.5f);
  m.ascent = std::floor(0.8f * s + 0.5f);
  m.descent = std::floor(0.2f * s + 0.5f);
  m.height = m.ascent + m.descent;
  m.x_height = 0.4f * s;
  m.ch_width = advance;
  m.sub_shift = s / 5 + 1;
  m.super_shift = s / 3 + 1;
  return m;
}

MediaFeatures OracleContainer::get_media_features() const {
  MediaFeatures m;
  m.width = viewport_width;
  m.height = viewport_height;
  m.device_width = viewport_width;
  m.device_height = viewport_height;
  return m;
}

void OracleContainer::report_limit(std::string_view name, std::uint32_t, std::uint32_t, std::uint64_t) {
  limit_notices.emplace_back(name);
}

FontRecord OracleContainer::create_font(const FontDescription& d) {
  FontRecord r;
  // Each call gives a new handle, even for an equal description, and 0 is never given because
  // counting starts at 1.
  r.handle = next_handle_++;
  r.metrics = oracle_font_metrics(d.size);
  r.metrics.status = d.decoration_line ? 1 : 0;
  fonts_[r.handle] = Font{r.metrics.ch_width, d.letter_spacing, d.word_spacing};
  return r;
}

float OracleContainer::text_width(std::string_view text, std::uint64_t font) {
  auto it = fonts_.find(font);
  if (it == fonts_.end()) return 0;
  // Measuring stops at the first NUL; without one, find answers npos and the text stays whole.
  text = text.substr(0, text.find('\0'));
  float width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80) continue;  // one advance per code point
    width += it->second.advance + it->second.letter_spacing;
    // A plain space and the two-byte no-break space C2 A0 both take word spacing. The second is
    // recognised at its lead byte, since the loop skips continuation bytes. With advance 10,
    // letter spacing 1 and word spacing 2, "a b" measures 3 * 11 + 2 = 35.
    if (b == ' ' || (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0)) {
      width += it->second.word_spacing;
    }
  }
  return width;
}

void OracleContainer::load_image(std::string_view, std::string_view, bool) { ++image_requests; }

std::array<float, 2> OracleContainer::image_size(std::string_view name, std::string_view) const {
  // Only a bare file name is looked up, so an image in a subfolder or a full address has size (0,
  // 0).
  if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) {
    return {0, 0};
  }
  std::ifstream in(page_dir + "/" + std::string(name), std::ios::binary);
  // A PNG starts with an 8-byte signature, then the header chunk's length and type, then width at
  // byte 16 and height at byte 20, both big-endian. A file shorter than these 24 bytes fails the
  // read.
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {0, 0};
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 8; ++i) {
    if (h[i] != kSignature[i]) return {0, 0};
  }
  auto be32 = [&](int at) {
    return static_cast<float>((std::uint32_t{h[at]} << 24) | (std::uint32_t{h[at + 1]} << 16) |
                              (std::uint32_t{h[at + 2]} << 8) | h[at + 3]);
  };
  return {be32(16), be32(20)};
}

std::uint64_t OracleContainer::create_text_run(std::string_view text, std::uint64_t font) {
  // Run handles start at 1, so 0 tells the caller that no run was made.
  if (!fonts_.count(font)) return 0;
  Run run;
  run.text = std::string(text);
  run.font = font;
  // Every byte that is not a UTF-8 continuation byte starts a break, and the length closes the
  // list: "aé" gives 0, 1, 3. The offsets rise, which the binary search in text_run_fit needs.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) run.breaks.push_back(i);
  }
  run.breaks.push_back(text.size());
  const std::uint64_t handle = next_run_++;
  runs_.emplace(handle, std::move(run));
  return handle;
}

std::size_t OracleContainer::text_run_fit(std::uint64_t handle, std::size_t start, float width) {
  auto it = runs_.find(handle);
  if (it == runs_.end()) return start;
  const Run& run = it->second;
  // The first break offset after the start.
  const auto first = std::upper_bound(run.breaks.begin(), run.breaks.end(), start);
  if (first == run.breaks.end()) return start;
  const auto measure = [&](std::size_t end) {
    return text_width(std::string_view(run.text).substr(start, end - start), run.font);
  };
  // At least one code point is taken even if it is too wide, so a caller that cuts line after line
  // moves forward.
  if (width <= 0 || measure(*first) > width) return *first;
  // Doubling steps find a break that does not fit, bisection the last that does.
  const std::size_t base = static_cast<std::size_t>(first - run.breaks.begin());
  const std::size_t count = run.breaks.size();
  // Throughout, the break at good fits, and bad is one that does not fit or the end of the list.
  // With advance 10, ten ASCII letters, start 0 and width 45, good goes 1, 2, 4; index 8 is too
  // wide; bisection then rejects 6 and 5, and the answer is 4.
  std::size_t good = base, step = 1;
  std::size_t bad = count;
  while (good + step < count) {
    if (measure(run.breaks[good + step]) <= width) {
      good += step;
      step *= 2;
    } else {
      bad = good + step;
      break;
    }
  }
  while (bad - good > 1) {
    const std::size_t mid = good + (bad - good) / 2;
    if (measure(run.breaks[mid]) <= width) {
      good = mid;
    } else {
      bad = mid;
    }
  }
  return run.breaks[good];
}

float OracleContainer::text_run_min_width(std::uint64_t handle) {
  auto it = runs_.find(handle);
  if (it == runs_.end()) return 0;
  Run& run = it->second;
  // Computed on the first request and kept in the run. As a run may break at every code point, the
  // minimum is its widest single one, and 0 for empty text.
  if (run.min_width < 0) {
    run.min_width = 0;
    for (std::size_t i = 1; i < run.breaks.size(); ++i) {
      const std::string_view seg =
          std::string_view(run.text).substr(run.breaks[i - 1], run.breaks[i] - run.breaks[i - 1]);
      run.min_width = std::max(run.min_width, text_width(seg, run.font));
    }
  }
  return run.min_width;
}

void OracleContainer::release_text_run(std::uint64_t handle) { runs_.erase(handle); }

void OracleContainer::draw_text(void*, std::string_view text, std::uint64_t font, WebColor color,
                                std::array<float, 4> rect) {
  drawn.push_back({std::string(text), font, color, rect});
}

}  // namespace folia::testing
