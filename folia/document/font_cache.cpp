#include "folia/document/font_cache.h"

#include <bit>
#include <charconv>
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

namespace {

void append_number(std::string& out, float value) {
  double d = value;
  if (std::isnan(d)) {
    if (std::bit_cast<std::uint64_t>(d) == 0xFFF8000000000000ull) {
      out += "-nan(ind)";
    } else {
      out += std::signbit(d) ? "-nan" : "nan";
    }
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  // Fixed notation with six decimals, as printf's %.6f writes it.
  char buf[64];
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
  if (error == std::errc()) out.append(buf, end);
}

void append_color(std::string& out, const WebColor& c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto put = [&](std::uint8_t b) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  put(c.r);
  put(c.g);
  put(c.b);
  if (c.a != 0) put(c.a);
}

void append_int(std::string& out, long long value) {
  char buf[24];
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf, value);
  if (error == std::errc()) out.append(buf, end);
}

}  // namespace

std::string font_key_number(float value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::string font_key_color(const WebColor& c) {
  std::string out;
  append_color(out, c);
  return out;
}

// Built in one string: the key is made for every styled element.
std::string font_key(const FontDescription& d) {
  std::string k;
  k.reserve(d.family.size() + 96);
  k += d.family;
  k += ":sz=";
  append_number(k, d.size);
  k += ":st=";
  append_int(k, d.style);
  k += ":w=";
  append_int(k, d.weight);
  k += ":dl=";
  append_int(k, d.decoration_line);
  k += ":dt=";
  if (d.decoration_thickness.is_keyword) {
    k += "def(";
    append_int(k, d.decoration_thickness.keyword);
    k += ")";
  } else {
    std::int32_t u = d.decoration_thickness.unit;
    append_number(k, d.decoration_thickness.value);
    k += "{";
    k += u >= 0 && u <= 16 ? kUnitNames[u] : "";
    k += "}";
  }
  k += ":ds=";
  append_int(k, d.decoration_style);
  k += ":dc=";
  append_color(k, d.decoration_color);
  k += ":ephs=";
  k += d.emphasis_style;
  // The emphasis colour only matters with an emphasis style; without one it
  // is written fixed, so colour changes do not make new fonts.
  k += ":ephc=";
  if (d.emphasis_style.empty()) {
    k += "000000FF";
  } else {
    append_color(k, d.emphasis_color);
  }
  k += ":ephp=";
  append_int(k, d.emphasis_position);
  if (d.letter_spacing != 0) {
    k += ":ls=";
    append_number(k, d.letter_spacing);
  }
  if (d.word_spacing != 0) {
    k += ":wsp=";
    append_number(k, d.word_spacing);
  }
  if (!d.features.empty()) {
    k += ":ff=";
    k += d.features;
  }
  if (d.font_smoothing != 0) {
    k += ":fs=";
    append_int(k, d.font_smoothing);
  }
  auto shadow = [&](float x, float y, float blur, const WebColor& color) {
    append_number(k, x);
    k += ",";
    append_number(k, y);
    k += ",";
    append_number(k, blur);
    k += ",";
    append_color(k, color);
  };
  if (d.shadow_color.a != 0) {
    k += ":ts=";
    shadow(d.shadow_x, d.shadow_y, d.shadow_blur, d.shadow_color);
  }
  for (const FontShadow& s : d.extra_shadows) {
    k += ";";
    shadow(s.offset_x, s.offset_y, s.blur, s.color);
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
