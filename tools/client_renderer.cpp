#include "tools/client_renderer.h"

#include <cmath>
#include <cstring>

namespace tools {
namespace {

struct In {
  const std::string& s;
  std::size_t at = 0;
  bool bad = false;
  bool need(std::size_t n) {
    if (bad || at > s.size() || s.size() - at < n) bad = true;
    return !bad;
  }
  std::uint64_t le(int n) {
    if (!need(static_cast<std::size_t>(n))) return 0;
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    at += static_cast<std::size_t>(n);
    return v;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  float f32() {
    const std::uint32_t b = u32();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  std::string text() {
    const std::uint32_t n = u32();
    if (!need(n)) return {};
    at += n;
    return s.substr(at - n, n);
  }
  void skip(std::size_t n) {
    if (need(n)) at += n;
  }
  void skip_list(std::size_t each) {
    const std::uint32_t n = u32();
    if (n > s.size()) bad = true;
    skip(static_cast<std::size_t>(n) * each);
  }
};

void put_le(std::string& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
}
void put_f32(std::string& out, float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  put_le(out, b, 4);
}

float advance(float size) { return std::floor(0.6f * size + 0.5f); }

std::size_t code_points(const std::string& t) {
  std::size_t n = 0;
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  return n;
}

bool has(std::uint32_t p, int bit) { return (p >> bit) & 1u; }

void skip_style(In& in) {
  const std::uint32_t q = in.u32();
  if (has(q, 0)) in.text();
  if (has(q, 1)) in.skip_list(4);
  if (has(q, 4)) in.skip(4);
  for (int b = 5; b <= 12; ++b)
    if (has(q, b)) in.skip(4);
  if (has(q, 13)) in.skip_list(8);
  for (int b : {15, 16, 17, 18, 19})
    if (has(q, b)) in.skip(4);
  if (has(q, 20)) in.skip_list(4);
  for (int b : {21, 22})
    if (has(q, b)) in.skip(4);
  if (has(q, 23)) in.skip(28);
  if (has(q, 24)) in.skip_list(8);
}

}  // namespace

std::optional<std::string> ClientRenderer::answer(const std::string& request) {
  if (request.size() < 2) return std::nullopt;
  In in{request, 2};
  const auto code = static_cast<unsigned char>(request[0]);
  auto header = [](unsigned char c) { return std::string{static_cast<char>(c), 1}; };
  auto width = [&](std::uint32_t font, const std::string& text) {
    const auto it = font_sizes_.find(font);
    return it == font_sizes_.end() ? 0.0f : advance(it->second) * static_cast<float>(code_points(text));
  };
  if (code == 0x60) {
    const auto form = static_cast<unsigned char>(in.le(1));
    in.text();
    const float size = in.f32();
    in.u32();
    in.le(1);
    if (form == 0) in.text();
    if (in.bad) return std::nullopt;
    const std::uint32_t id = ++last_font_;
    font_sizes_[id] = size;
    const float ascent = std::floor(0.8f * size + 0.5f), descent = std::floor(0.2f * size + 0.5f);
    std::string a = header(0x20);
    put_le(a, id, 4);
    put_le(a, 30, 4);
    a += '\x04';
    a += '\x01';
    for (float v : {ascent, descent, ascent + descent, 0.4f * size, advance(size), ascent, descent}) put_f32(a, v);
    return a;
  }
  if (code == 0x61) {
    const std::uint32_t font = in.u32();
    const std::string text = in.text();
    std::string a = header(0x21);
    put_f32(a, width(font, text));
    return a;
  }
  if (code == 0x62) {
    std::string a = header(0x22);
    a += '\0';
    put_f32(a, 0);
    put_f32(a, 0);
    return a;
  }
  if (code == 0x64) {
    const std::uint32_t n = in.u32();
    std::string a = header(0x24);
    put_le(a, n, 4);
    for (std::uint32_t i = 0; i < n && !in.bad; ++i) {
      const std::uint32_t font = in.u32();
      put_f32(a, width(font, in.text()));
    }
    return a;
  }
  return std::nullopt;
}

std::optional<std::string> paint_summary(std::uint64_t number, const std::string& block) {
  In in{block};
  if (in.le(1) != 1 || in.le(1) != 1) return std::nullopt;
  const std::uint32_t count = in.u32();
  std::map<unsigned, std::size_t> kinds;
  std::string texts;
  for (std::uint32_t i = 0; i < count && !in.bad; ++i) {
    const auto kind = static_cast<unsigned>(in.le(1));
    const std::uint32_t p = in.u32();
    ++kinds[kind];
    if (has(p, 0)) in.skip(16);
    if (has(p, 1)) in.skip(32);
    if (has(p, 2)) in.skip(16);
    for (int b : {4, 5, 6})
      if (has(p, b)) in.skip(4);
    if (has(p, 7)) {
      const std::string t = in.text();
      if (kind == 4 && texts.size() < 80) texts += (texts.empty() ? "" : " ") + t;
    }
    for (int b = 8; b <= 15; ++b)
      if (has(p, b)) in.skip(4);
    if (has(p, 16)) in.skip_list(8);
    if (has(p, 17) && in.u32() == 0) skip_style(in);
    if (has(p, 18) && in.u32() == 0) {
      const std::uint32_t n = in.u32();
      if (n > block.size()) return std::nullopt;
      in.skip(static_cast<std::size_t>(n) * 17);
    }
    if (has(p, 19)) in.skip(4);
    if (has(p, 20)) in.skip(24);
    if (has(p, 23)) in.skip(8);
  }
  if (in.bad) return std::nullopt;
  if (texts.size() > 80) texts.resize(80);
  std::string line = "paint " + std::to_string(number) + ": " + std::to_string(count) + " units (";
  bool first = true;
  for (const auto& [kind, n] : kinds) {
    line += (first ? "" : ", ") + std::string("kind ") + std::to_string(kind) + ": " + std::to_string(n);
    first = false;
  }
  return line + "), texts \"" + texts + "\"";
}

std::optional<std::string> ClientRenderer::paint_line(const std::string& m) {
  if (m.size() < 2) return std::nullopt;
  const auto code = static_cast<unsigned char>(m[0]);
  if (code != 0x40 && code != 0x49) return std::nullopt;
  In in{m, 2};
  const std::uint64_t number = in.le(8);
  in.skip(23);  // the frame state
  std::string block;
  if (code == 0x40) {
    if (in.le(1) == 0) {
      block = std::string("\x01\x01\0\0\0\0", 6);
    } else {
      const std::uint32_t n = in.u32();
      if (!in.need(n)) return std::nullopt;
      block = m.substr(in.at, n);
    }
  } else {
    const std::uint64_t base_number = in.le(8);
    in.u32();
    const std::uint32_t runs = in.u32();
    const auto base = blocks_.find(base_number);
    for (std::uint32_t i = 0; i < runs && !in.bad; ++i) {
      if (in.le(1) == 0) {
        const std::uint32_t offset = in.u32(), length = in.u32();
        if (base == blocks_.end() || offset > base->second.size() || base->second.size() - offset < length)
          return "paint " + std::to_string(number) + ": a delta that does not rebuild";
        block += base->second.substr(offset, length);
      } else {
        block += in.text();
      }
    }
  }
  if (in.bad) return std::nullopt;
  blocks_[number] = block;
  std::optional<std::string> line = paint_summary(number, block);
  return line ? line : "paint " + std::to_string(number) + ": units that do not decode";
}

}  // namespace tools
