#include "folia/document/font_cache.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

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

template <typename T>
void append_bytes(std::string& out, const T& value) {
  static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>);
  char buf[sizeof(T)];
  std::memcpy(buf, &value, sizeof(T));
  out.append(buf, sizeof(T));
}

void append_sized(std::string& out, const std::string& text) {
  append_bytes(out, static_cast<std::uint64_t>(text.size()));
  out += text;
}

void append_color_bytes(std::string& out, const WebColor& c) {
  const std::uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
  out.append(reinterpret_cast<const char*>(rgba), 4);
}

// The memo key: every field the text key writes, as its bytes, strings with
// their lengths first. Floats go in by their bits, so values the text key
// writes alike (-0 and 0, 1 and 1.0000001) may get separate memo entries, each
// holding the one record of their common text key.
void font_memo_key(std::string& k, const FontDescription& d) {
  k.clear();
  append_sized(k, d.family);
  append_sized(k, d.emphasis_style);
  append_sized(k, d.features);
  append_bytes(k, d.size);
  append_bytes(k, d.style);
  append_bytes(k, d.weight);
  append_bytes(k, d.decoration_line);
  append_bytes(k, d.decoration_style);
  append_bytes(k, d.emphasis_position);
  append_bytes(k, d.letter_spacing);
  append_bytes(k, d.word_spacing);
  append_bytes(k, d.font_smoothing);
  append_bytes(k, d.decoration_thickness.is_keyword);
  append_bytes(k, d.decoration_thickness.keyword);
  append_bytes(k, d.decoration_thickness.unit);
  append_bytes(k, d.decoration_thickness.value);
  append_color_bytes(k, d.decoration_color);
  append_color_bytes(k, d.emphasis_color);
  append_bytes(k, d.shadow_x);
  append_bytes(k, d.shadow_y);
  append_bytes(k, d.shadow_blur);
  append_color_bytes(k, d.shadow_color);
  append_bytes(k, static_cast<std::uint64_t>(d.extra_shadows.size()));
  for (const FontShadow& s : d.extra_shadows) {
    append_bytes(k, s.offset_x);
    append_bytes(k, s.offset_y);
    append_bytes(k, s.blur);
    append_color_bytes(k, s.color);
  }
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

FontRecord document_get_font(Document& doc, DocumentContainer& container, const FontDescription& description,
                             bool memo) {
  if (std::fabs(description.size) < 0.0001f) {
    FontRecord none;
    none.metrics = FontMetrics{0, 0, 0, 0, 0, 0, 0, 0, kFontNotRequested};
    return none;
  }
  if (memo) {
    font_memo_key(doc.font_memo_scratch, description);
    if (doc.font_cache_guard == FontCacheGuard::kWriting) kelvo::fatal("a font cache read during its write");
    const auto hit = doc.font_memo.find(std::string_view(doc.font_memo_scratch));
    if (hit != doc.font_memo.end()) {
      doc.font_cache_guard = FontCacheGuard::kFree;  // as the read below leaves it
      ++doc.font_memo_hits;
      return hit->second;
    }
  }
  std::string key = font_key(description);
  if (doc.font_cache_guard == FontCacheGuard::kWriting) kelvo::fatal("a font cache read during its write");
  doc.font_cache_guard = FontCacheGuard::kReading;
  auto it = doc.font_cache.find(key);
  doc.font_cache_guard = FontCacheGuard::kFree;
  if (it != doc.font_cache.end()) {
    if (memo) doc.font_memo.emplace(doc.font_memo_scratch, it->second);
    return it->second;
  }
  FontRecord created = container.create_font(description);
  ++doc.font_creates;
  if (doc.font_cache_guard != FontCacheGuard::kFree) kelvo::fatal("a font cache insert under a held guard");
  doc.font_cache_guard = FontCacheGuard::kWriting;
  doc.font_cache.insert_or_assign(std::move(key), created);
  doc.font_cache_guard = FontCacheGuard::kFree;
  if (memo) doc.font_memo.emplace(doc.font_memo_scratch, created);
  return created;
}

}  // namespace folia
