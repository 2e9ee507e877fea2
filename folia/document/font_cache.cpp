#include "folia/document/font_cache.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "folia/document/document.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

constexpr const char* kUnitNames[] = {"none", "%",  "in", "cm", "mm",   "em",   "ex",  "pt",      "pc",
                                      "px",   "vw", "vh", "vmin", "vmax", "rem", "ch", "-fo-calc"};

}  // namespace

std::string font_key_number(float value) {
  double d = value;
  if (std::isnan(d)) {
    if (std::bit_cast<std::uint64_t>(d) == 0xFFF8000000000000ull) return "-nan(ind)";
    return std::signbit(d) ? "-nan" : "nan";
  }
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", d);
  return buf;
}

std::string font_key_color(const WebColor& c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto put = [&](std::uint8_t b) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  put(c.r);
  put(c.g);
  put(c.b);
  if (c.a != 0) put(c.a);
  return out;
}

std::string font_key(const FontDescription& d) {
  std::string k = d.family;
  k += ":sz=" + font_key_number(d.size);
  k += ":st=" + std::to_string(d.style);
  k += ":w=" + std::to_string(d.weight);
  k += ":dl=" + std::to_string(d.decoration_line);
  k += ":dt=";
  if (d.decoration_thickness.is_keyword) {
    k += "def(" + std::to_string(d.decoration_thickness.keyword) + ")";
  } else {
    std::int32_t u = d.decoration_thickness.unit;
    k += font_key_number(d.decoration_thickness.value) + "{" + (u >= 0 && u <= 16 ? kUnitNames[u] : "") + "}";
  }
  k += ":ds=" + std::to_string(d.decoration_style);
  k += ":dc=" + font_key_color(d.decoration_color);
  k += ":ephs=" + d.emphasis_style;
  // The emphasis colour only matters with an emphasis style; without one it
  // is written fixed, so colour changes do not make new fonts.
  k += ":ephc=" + (d.emphasis_style.empty() ? std::string("000000FF") : font_key_color(d.emphasis_color));
  k += ":ephp=" + std::to_string(d.emphasis_position);
  if (d.letter_spacing != 0) k += ":ls=" + font_key_number(d.letter_spacing);
  if (d.word_spacing != 0) k += ":wsp=" + font_key_number(d.word_spacing);
  if (!d.features.empty()) k += ":ff=" + d.features;
  if (d.font_smoothing != 0) k += ":fs=" + std::to_string(d.font_smoothing);
  if (d.shadow_color.a != 0) {
    k += ":ts=" + font_key_number(d.shadow_x) + "," + font_key_number(d.shadow_y) + "," +
         font_key_number(d.shadow_blur) + "," + font_key_color(d.shadow_color);
  }
  for (const FontShadow& s : d.extra_shadows) {
    k += ";" + font_key_number(s.offset_x) + "," + font_key_number(s.offset_y) + "," + font_key_number(s.blur) +
         "," + font_key_color(s.color);
  }
  return k;
}

FontRecord document_get_font(Document& doc, DocumentContainer& container, const FontDescription& description) {
  if (std::fabs(description.size) < 0.0001f) {
    FontRecord none;
    none.metrics = FontMetrics{0, 0, 0, 0, 0, 0, 0, 0, kFontNotRequested};
    return none;
  }
  std::string key = font_key(description);
  if (doc.font_cache_guard == FontCacheGuard::kWriting) kelvo::fatal("a font cache read during its write");
  doc.font_cache_guard = FontCacheGuard::kReading;
  auto it = doc.font_cache.find(key);
  doc.font_cache_guard = FontCacheGuard::kFree;
  if (it != doc.font_cache.end()) return it->second;
  FontRecord created = container.create_font(description);
  ++doc.font_creates;
  if (doc.font_cache_guard != FontCacheGuard::kFree) kelvo::fatal("a font cache insert under a held guard");
  doc.font_cache_guard = FontCacheGuard::kWriting;
  doc.font_cache.insert_or_assign(std::move(key), created);
  doc.font_cache_guard = FontCacheGuard::kFree;
  return created;
}

}  // namespace folia
