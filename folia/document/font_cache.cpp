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

// Visits every field the text key writes, of two descriptions side by side,
// strings with their lengths first, while the visitor answers true. The memo
// key and the comparison with the last description both go through it, so
// that they read the same fields.
template <class Visitor>
bool visit_memo_fields(const FontDescription& a, const FontDescription& b, Visitor& v) {
  if (!(v.text(a.family, b.family) && v.text(a.emphasis_style, b.emphasis_style) && v.text(a.features, b.features) &&
        v.bytes(a.size, b.size) && v.bytes(a.style, b.style) && v.bytes(a.weight, b.weight) &&
        v.bytes(a.decoration_line, b.decoration_line) && v.bytes(a.decoration_style, b.decoration_style) &&
        v.bytes(a.emphasis_position, b.emphasis_position) && v.bytes(a.letter_spacing, b.letter_spacing) &&
        v.bytes(a.word_spacing, b.word_spacing) && v.bytes(a.font_smoothing, b.font_smoothing) &&
        v.bytes(a.decoration_thickness.is_keyword, b.decoration_thickness.is_keyword) &&
        v.bytes(a.decoration_thickness.keyword, b.decoration_thickness.keyword) &&
        v.bytes(a.decoration_thickness.unit, b.decoration_thickness.unit) &&
        v.bytes(a.decoration_thickness.value, b.decoration_thickness.value) &&
        v.color(a.decoration_color, b.decoration_color) && v.color(a.emphasis_color, b.emphasis_color) &&
        v.bytes(a.shadow_x, b.shadow_x) && v.bytes(a.shadow_y, b.shadow_y) && v.bytes(a.shadow_blur, b.shadow_blur) &&
        v.color(a.shadow_color, b.shadow_color) &&
        v.bytes(static_cast<std::uint64_t>(a.extra_shadows.size()),
                static_cast<std::uint64_t>(b.extra_shadows.size())))) {
    return false;
  }
  for (std::size_t i = 0; i < a.extra_shadows.size(); ++i) {
    const FontShadow &s = a.extra_shadows[i], &t = b.extra_shadows[i];
    if (!(v.bytes(s.offset_x, t.offset_x) && v.bytes(s.offset_y, t.offset_y) && v.bytes(s.blur, t.blur) &&
          v.color(s.color, t.color))) {
      return false;
    }
  }
  return true;
}

// Writes the memo key of the first description.
struct MemoKeyWriter {
  std::string& k;
  bool text(const std::string& s, const std::string&) {
    append_sized(k, s);
    return true;
  }
  template <typename T>
  bool bytes(const T& x, const T&) {
    append_bytes(k, x);
    return true;
  }
  bool color(const WebColor& c, const WebColor&) {
    append_color_bytes(k, c);
    return true;
  }
};

// Whether the two descriptions would write the same memo key.
struct MemoFieldsEqual {
  bool text(const std::string& s, const std::string& t) { return s == t; }
  template <typename T>
  bool bytes(const T& x, const T& y) {
    return std::memcmp(&x, &y, sizeof(T)) == 0;
  }
  bool color(const WebColor& c, const WebColor& d) { return c.r == d.r && c.g == d.g && c.b == d.b && c.a == d.a; }
};

// The memo key: every field the text key writes, as its bytes, strings with
// their lengths first. Floats go in by their bits, so values the text key
// writes alike (-0 and 0, 1 and 1.0000001) may get separate memo entries, each
// holding the one record of their common text key.
void font_memo_key(std::string& k, const FontDescription& d) {
  k.clear();
  MemoKeyWriter w{k};
  visit_memo_fields(d, d, w);
}

// The memo's entry for a description stays once made, so the last answer
// holds for the same fields until the document goes.
void remember_last(Document& doc, const FontDescription& description, const FontRecord& record) {
  Document::FontMemoLast& last = doc.font_memo_last;
  if (!last.enabled) return;
  last.description = description;
  last.record = record;
  last.valid = 1;
}

}  // namespace

bool font_memo_fields_equal(const FontDescription& a, const FontDescription& b) {
  MemoFieldsEqual same;
  return visit_memo_fields(a, b, same);
}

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
    Document::FontMemoLast& last = doc.font_memo_last;
    if (last.enabled && last.valid && font_memo_fields_equal(description, last.description)) {
      if (doc.font_cache_guard == FontCacheGuard::kWriting) kelvo::fatal("a font cache read during its write");
      doc.font_cache_guard = FontCacheGuard::kFree;
      ++doc.font_memo_hits;
      ++last.hits;
      return last.record;
    }
    font_memo_key(doc.font_memo_scratch, description);
    if (doc.font_cache_guard == FontCacheGuard::kWriting) kelvo::fatal("a font cache read during its write");
    const auto hit = doc.font_memo.find(std::string_view(doc.font_memo_scratch));
    if (hit != doc.font_memo.end()) {
      doc.font_cache_guard = FontCacheGuard::kFree;  // as the read below leaves it
      ++doc.font_memo_hits;
      remember_last(doc, description, hit->second);
      return hit->second;
    }
  }
  std::string key = font_key(description);
  if (doc.font_cache_guard == FontCacheGuard::kWriting) kelvo::fatal("a font cache read during its write");
  doc.font_cache_guard = FontCacheGuard::kReading;
  auto it = doc.font_cache.find(key);
  doc.font_cache_guard = FontCacheGuard::kFree;
  if (it != doc.font_cache.end()) {
    if (memo) {
      doc.font_memo.emplace(doc.font_memo_scratch, it->second);
      remember_last(doc, description, it->second);
    }
    return it->second;
  }
  FontRecord created = container.create_font(description);
  ++doc.font_creates;
  if (doc.font_cache_guard != FontCacheGuard::kFree) kelvo::fatal("a font cache insert under a held guard");
  doc.font_cache_guard = FontCacheGuard::kWriting;
  doc.font_cache.insert_or_assign(std::move(key), created);
  doc.font_cache_guard = FontCacheGuard::kFree;
  if (memo) {
    doc.font_memo.emplace(doc.font_memo_scratch, created);
    remember_last(doc, description, created);
  }
  return created;
}

}  // namespace folia
