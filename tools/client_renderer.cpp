/*
 * Plays the renderer's side of a conversation held in byte strings: answer replies to font, text
 * width and image requests, and paint_line turns paint messages into a line of text. Fonts and
 * drawable images are remembered under their numbers, so a width request depends on an earlier
 * font request. Paint blocks are kept by paint number because a later message may build on an
 * earlier one. Text is measured by the model's functions where they are set, otherwise by a fixed
 * advance for each code point.
 */
#include "tools/client_renderer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "wire/le.h"

namespace tools {
namespace {

// A reading cursor over a message it does not own. Once a read runs past the end, bad stays set
// and later reads give 0 or an empty text, so a caller can read all fields and test bad once.
struct In {
  const std::string& s;
  std::size_t at = 0;
  bool bad = false;
  bool need(std::size_t n) {
    // Compares n with what is left rather than adding it to at, so a huge length from the message
    // cannot wrap around.
    if (bad || at > s.size() || s.size() - at < n) bad = true;
    return !bad;
  }
  std::uint64_t le(int n) {
    if (!need(static_cast<std::size_t>(n))) return 0;
    std::uint64_t v = 0;
    // Goes from the last byte down, as the lowest comes first: bytes 01 02 give 0x0201, or 513.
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
};

void put_le(std::string& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
}
void put_f32(std::string& out, float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  put_le(out, b, 4);
}

// Six tenths of the size, rounded to a whole number: size 16 gives floor(9.6 + 0.5) = 10.
float advance(float size) { return std::floor(0.6f * size + 0.5f); }

// The code points of a text that take an advance: the zero-width space, the
// word joiner and the byte order mark take none, as in a browser.
std::size_t code_points(const std::string& t) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte character counts once.
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  for (const std::string_view zero : {"\xE2\x80\x8B", "\xE2\x81\xA0", "\xEF\xBB\xBF"}) {
    // Each of these sequences was counted once above by its lead byte, so one is taken off per
    // occurrence.
    for (std::size_t at = t.find(zero); at != std::string::npos; at = t.find(zero, at + zero.size())) --n;
  }
  return n;
}

// Whether a JPEG's EXIF block (its TIFF header and first directory) holds an
// orientation of 5 to 8, the ones that turn the picture a quarter.
bool exif_turns(const std::string& tiff) {
  if (tiff.size() < 8 || (tiff.compare(0, 2, "II") != 0 && tiff.compare(0, 2, "MM") != 0)) return false;
  const bool little = tiff[0] == 'I';
  // Does no bounds check of its own; each caller tests the size before reading. For little-endian
  // data the index runs backwards, so the same shift works for both orders.
  auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      const std::size_t k = at + static_cast<std::size_t>(little ? n - 1 - i : i);
      v = v << 8 | static_cast<unsigned char>(tiff[k]);
    }
    return v;
  };
  const std::uint32_t directory = get(4, 4);
  if (directory > tiff.size() || tiff.size() - directory < 2) return false;
  const std::uint32_t entries = get(directory, 2);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // The directory is a two-byte count followed by entries of 12 bytes: entry 1 starts at
    // directory + 14.
    const std::size_t at = directory + 2 + 12 * std::size_t{i};
    if (at + 12 > tiff.size()) return false;
    // Tag 0x0112 is the orientation and type 3 a 16-bit number. Such a value sits in the first two
    // bytes of the entry's value field, hence two bytes at offset 8 in either byte order.
    if (get(at, 2) == 0x0112 && get(at + 2, 2) == 3) {
      const std::uint32_t orientation = get(at + 8, 2);
      return orientation >= 5 && orientation <= 8;
    }
  }
  return false;
}

// The width and height in an image's header, read from its first bytes as a
// browser sniffs them (PNG, GIF, JPEG, WebP), whatever type the URL names;
// none for bytes that are none of these or whose header is cut short.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(const std::string& b) {
  // Unchecked, like the two readers built on it, so every branch below compares b.size() first.
  auto byte = [&](std::size_t at) -> std::uint32_t { return static_cast<unsigned char>(b[at]); };
  auto be = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte(at + static_cast<std::size_t>(i));
    return v;
  };
  auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | byte(at + static_cast<std::size_t>(i));
    return v;
  };
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0 && b.compare(12, 4, "IHDR") == 0)
    return Size{be(16, 4), be(20, 4)};
  if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
    return Size{le(6, 2), le(8, 2)};
  if (b.size() >= 30 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) {
    // The first chunk: a lossy frame's key-frame header, a lossless
    // bitstream's packed sizes, or the extended header's canvas.
    if (b.compare(12, 4, "VP8 ") == 0 && be(23, 3) == 0x9d012a) return Size{le(26, 2) & 0x3fff, le(28, 2) & 0x3fff};
    if (b.compare(12, 4, "VP8L") == 0 && byte(20) == 0x2f) {
      const std::uint32_t bits = le(21, 4);
      // Width and height are packed as 14 bits each, stored less one: a width of 100 is held as
      // 99.
      return Size{(bits & 0x3fff) + 1, (bits >> 14 & 0x3fff) + 1};
    }
    if (b.compare(12, 4, "VP8X") == 0) return Size{le(24, 3) + 1, le(27, 3) + 1};
    return std::nullopt;
  }
  if (b.size() >= 4 && byte(0) == 0xff && byte(1) == 0xd8) {
    bool turned = false;
    // Walk the markers to the first start of frame (C0-CF but for the
    // Huffman, arithmetic-coding and extension markers C4, C8, CC).
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
      if (byte(at) != 0xff) return std::nullopt;
      const std::uint32_t marker = byte(at + 1);
      if (marker == 0xff) {  // fill byte
        ++at;
        continue;
      }
      if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
        at += 2;
        continue;
      }
      if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // image data before any frame
      // The length counts its own two bytes but not the two of the marker, so the step at the end
      // of the loop is 2 + length; below 2 it is malformed.
      const std::uint32_t length = be(at + 2, 2);
      if (length < 2) return std::nullopt;
      // The TIFF data follows the marker, the length and the six-byte "Exif" tag, so it starts at
      // at + 10 and has length - 8 bytes. The tag's length is given explicitly because it ends in
      // two zero bytes.
      if (marker == 0xe1 && at + 2 + length <= b.size() && length >= 16 && b.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
        turned = exif_turns(b.substr(at + 10, length - 8));
      if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
        if (length < 7 || at + 9 > b.size()) return std::nullopt;
        // A picture the EXIF orientation turns a quarter is drawn, and sized, turned.
        if (turned) return Size{be(at + 5, 2), be(at + 7, 2)};
        // A frame header stores the height before the width, so the upright case reads offset 7
        // first.
        return Size{be(at + 7, 2), be(at + 5, 2)};
      }
      at += 2 + length;
    }
  }
  return std::nullopt;
}

}  // namespace

// Byte 0 of a request is its code, byte 1 is passed over, and the fields start at 2. A reply
// carries the request's code less 0x40, so 0x61 is answered with 0x21. Unknown codes, and a font
// request cut short, get no reply.
std::optional<std::string> ClientRenderer::answer(const std::string& request) {
  if (request.size() < 2) return std::nullopt;
  In in{request, 2};
  const auto code = static_cast<unsigned char>(request[0]);
  // The braces make a string of two characters, c and 1; parentheses would mean c copies of the
  // character 1.
  auto header = [](unsigned char c) { return std::string{static_cast<char>(c), 1}; };
  auto width = [&](std::uint32_t font, const std::string& text) {
    const auto it = fonts_.find(font);
    // A font number that was never handed out measures 0 instead of failing.
    if (it == fonts_.end()) return 0.0f;
    if (model_.width) return model_.width(it->second, text);
    return advance(it->second.size) * static_cast<float>(code_points(text));
  };
  if (code == 0x60) {
    const auto form = static_cast<unsigned char>(in.le(1));
    FontRequest font;
    font.family = in.text();
    font.size = in.f32();
    font.weight = static_cast<std::int32_t>(in.u32());
    font.italic = in.le(1) == 1;
    // The text is not kept; reading it makes a message that is cut short within it count as bad.
    if (form == 0) in.text();
    if (in.bad) return std::nullopt;
    // Taken after the check above, so a rejected request uses up no font number.
    const std::uint32_t id = ++last_font_;
    const float size = font.size;
    // For size 16 the defaults are ascent 13, descent 3, x-height 6.4 and average advance 10.
    std::array<float, 4> m = {std::floor(0.8f * size + 0.5f), std::floor(0.2f * size + 0.5f), 0.4f * size, advance(size)};
    // Must run before the font is moved into the map on the next line.
    if (model_.metrics) m = model_.metrics(font);
    fonts_[id] = std::move(font);
    const auto [ascent, descent, x_height, average] = m;
    std::string a = header(0x20);
    put_le(a, id, 4);
    // The 30 matches the bytes that follow it: two single ones and seven floats of four bytes.
    put_le(a, 30, 4);
    a += '\x04';
    a += '\x01';
    for (float v : {ascent, descent, ascent + descent, x_height, average, ascent, descent}) put_f32(a, v);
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
    const std::uint32_t id = in.u32();
    const std::string source = in.text();
    std::string a = header(0x22);
    std::optional<std::string> bytes = in.bad ? std::nullopt : data_url_image(source);
    // A size exists only if bytes does, which is what allows bytes to be dereferenced further
    // down. Without one, the reply still goes out with a zero flag and zero sizes.
    const auto size = bytes ? image_size(*bytes) : std::nullopt;
    a += size ? '\x01' : '\0';
    put_f32(a, size ? static_cast<float>(size->first) : 0);
    put_f32(a, size ? static_cast<float>(size->second) : 0);
    // A PNG or GIF is drawn; the other formats are known at their size only.
    if (size && (bytes->compare(0, 4, "\x89PNG") == 0 || bytes->compare(0, 3, "GIF") == 0))
      images_[id] = std::move(*bytes);
    return a;
  }
  if (code == 0x64) {
    const std::uint32_t n = in.u32();
    std::string a = header(0x24);
    put_le(a, n, 4);
    // Stopping at the first failed read keeps a large count with no data behind it from running
    // through all its rounds.
    for (std::uint32_t i = 0; i < n && !in.bad; ++i) {
      // Read in a statement of its own: C++ leaves the order of evaluating arguments open, and the
      // number comes before the text.
      const std::uint32_t font = in.u32();
      put_f32(a, width(font, in.text()));
    }
    return a;
  }
  return std::nullopt;
}

// Decodes the base64 body of an image data URL. Another prefix, a missing ";base64," or a
// character outside the alphabet gives none; an empty body gives an empty string.
std::optional<std::string> data_url_image(const std::string& source) {
  static const std::string kPrefix = "data:image/";
  static const std::string kBase64 = ";base64,";
  if (source.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const std::size_t comma = source.find(',');
  // The marker includes the comma, so it must end at comma + 1. The size test first keeps the
  // subtraction from going below zero.
  if (comma == std::string::npos || comma + 1 < kBase64.size() ||
      source.compare(comma + 1 - kBase64.size(), kBase64.size(), kBase64) != 0)
    return std::nullopt;
  std::string out;
  std::uint32_t bits = 0;
  int have = 0;
  for (std::size_t i = comma + 1; i < source.size(); ++i) {
    const char c = source[i];
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    have += 6;
    // Six bits come in per character and a byte goes out when eight are there. For "TW" the values
    // 19 and 22 make 1238 with 12 bits held, and 1238 >> 4 is 77, "M". Older bits stay in the
    // word, but the cast to char drops them.
    if (have >= 8) {
      have -= 8;
      out += static_cast<char>(bits >> have);
    }
  }
  // Up to six leftover bits are dropped, and nothing after the first "=" is looked at.
  return out;
}

namespace {

// The unit count by kind and the first texts of a unit block; none when it does not decode.
struct UnitCounts {
  std::size_t units = 0;
  std::map<unsigned, std::size_t> kinds;
  std::string texts;
  std::size_t non_finite = 0;  // units holding a number that is not finite
};
std::optional<UnitCounts> count_units(const std::string& block) {
  std::string error;
  const std::optional<std::vector<wire::PaintUnit>> units = wire::read_unit_block(block, error);
  if (!units) return std::nullopt;
  UnitCounts c;
  c.units = units->size();
  for (const wire::PaintUnit& u : *units) {
    ++c.kinds[u.kind];
    if (!wire::paint_unit_finite(u)) ++c.non_finite;
    // The size is tested before adding, so one long text can pass 80; the resize below then cuts
    // to 80 bytes, not characters.
    if (u.kind == 4 && !u.bytes.empty() && c.texts.size() < 80) c.texts += (c.texts.empty() ? "" : " ") + u.bytes;
  }
  if (c.texts.size() > 80) c.texts.resize(80);
  return c;
}

}  // namespace

// Begins with its own comma and is empty for 0, so callers can append it without a test.
std::string non_finite_note(std::size_t records) {
  if (records == 0) return {};
  return ", " + std::to_string(records) + " holding a number that is not finite";
}

// Gives a line such as: paint 3: 2 units (kind 1: 1, kind 4: 1), texts "Hi". Kinds come in
// ascending order from the map.
std::optional<std::string> paint_summary(std::uint64_t number, const std::string& block) {
  const std::optional<UnitCounts> c = count_units(block);
  if (!c) return std::nullopt;
  std::string line = "paint " + std::to_string(number) + ": " + std::to_string(c->units) + " units (";
  bool first = true;
  for (const auto& [kind, n] : c->kinds) {
    line += (first ? "" : ", ") + std::string("kind ") + std::to_string(kind) + ": " + std::to_string(n);
    first = false;
  }
  return line + "), texts \"" + c->texts + "\"" + non_finite_note(c->non_finite);
}

// The plainer form of the same counts, such as: paint 3: 1 unit with the text "Hi".
std::optional<std::string> paint_words(std::uint64_t number, const std::string& block) {
  const std::optional<UnitCounts> c = count_units(block);
  if (!c) return std::nullopt;
  std::string line = "paint " + std::to_string(number) + ": " + std::to_string(c->units) +
                     (c->units == 1 ? " unit" : " units");
  if (!c->texts.empty()) line += " with the text \"" + c->texts + "\"";
  return line + non_finite_note(c->non_finite);
}

std::optional<float> ClientRenderer::font_size(std::uint32_t font) const {
  const FontRequest* request = font_request(font);
  if (!request) return std::nullopt;
  return request->size;
}

// The pointer refers to the stored entry, not a copy; null stands for an unknown number.
const ClientRenderer::FontRequest* ClientRenderer::font_request(std::uint32_t font) const {
  const auto it = fonts_.find(font);
  return it == fonts_.end() ? nullptr : &it->second;
}

const std::string* ClientRenderer::image_bytes(std::uint32_t request) const {
  const auto it = images_.find(request);
  return it == images_.end() ? nullptr : &it->second;
}

// Gives none for a message that is not a paint. A paint that cannot be read still gives a line,
// with the error in place of the counts.
std::optional<std::string> ClientRenderer::paint_line(const std::string& m, bool words) {
  if (m.size() < 2) return std::nullopt;
  const auto code = static_cast<unsigned char>(m[0]);
  if (code != wire::kFullPaint && code != wire::kPaintDelta) return std::nullopt;
  // Finds the stored block of an earlier paint by number, or null if it was not kept.
  const wire::PaintBlockLookup base = [this](std::uint64_t n) -> const std::string* {
    const auto it = blocks_.find(n);
    return it == blocks_.end() ? nullptr : &it->second;
  };
  std::string error;
  std::optional<wire::PaintMessage> paint = wire::read_paint_message(m, base, error);
  if (!paint) {
    // The number takes bytes 2 to 9, so a message under 10 bytes shows "?" instead.
    const std::string number = m.size() >= 10 ? std::to_string(wire::get_u64(m, 2)) : "?";
    return "paint " + number + ": " + error;
  }
  ++paints_;
  const std::string block = paint->has_units ? paint->block : std::string("\x01\x01\0\0\0\0", 6);
  blocks_[paint->number] = paint->block;
  std::optional<std::string> line = words ? paint_words(paint->number, block) : paint_summary(paint->number, block);
  // Copied out before paint is moved from, as the last line still needs it.
  const std::uint64_t number = paint->number;
  last_paint_ = std::move(paint);
  return line ? line : "paint " + std::to_string(number) + ": units that do not decode";
}

}  // namespace tools
