/*
 * Keeps one record for each image source text and answers later lookups from it. Both public
 * loaders go through load_keyed_source, which returns early for a key already stored, sends canvas
 * sources down their own branch, and classifies the rest by media type: raster, SVG or refused.
 * Canvas sources skip the image limit and are stored only while their canvas is live; the others
 * are counted and stored even when refused, so each is judged once. The write borrow taken while
 * loading ends before image_state_for_source takes its read borrow.
 */
#include "document/images.h"

#include <cmath>

#include "cstd/keyed_hash.h"
#include "document/client_requests.h"

namespace document {
namespace {

constexpr std::string_view kCanvasPrefix = "qw-canvas:";

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
bool is_css_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A text with no NUL comes back whole; otherwise the view ends just before the first one.
std::string_view cut_at_nul(std::string_view s) {
  const std::size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

struct CanvasSource {
  std::int32_t canvas = 0, width = 0, height = 0;
};

// "ID/WxH" after the prefix; anything after the height is ignored.
std::optional<CanvasSource> read_canvas_source(std::string_view rest) {
  std::size_t p = 0;
  CanvasSource s;
  // For example "3/640x480" gives canvas 3, width 640 and height 480. Each number goes through
  // parse_sign_int, so blanks and a sign are accepted before it, but the '/' and 'x' must directly
  // follow the digits.
  const SignedRead id = parse_sign_int(rest, p);
  if (!id.digits || p >= rest.size() || rest[p] != '/') return std::nullopt;
  ++p;
  const SignedRead w = parse_sign_int(rest, p);
  if (!w.digits || p >= rest.size() || rest[p] != 'x') return std::nullopt;
  ++p;
  const SignedRead h = parse_sign_int(rest, p);
  if (!h.digits) return std::nullopt;
  s.canvas = id.value;
  s.width = w.value;
  s.height = h.value;
  return s;
}

// The id and both sides must match, so a canvas that was resized no longer matches its earlier
// source text.
bool is_live(const std::vector<CanvasEntry>& live, std::int32_t canvas, std::int32_t width, std::int32_t height) {
  for (const CanvasEntry& e : live) {
    if (e.canvas == canvas && e.width == width && e.height == height) return true;
  }
  return false;
}

// A stored side back as an integer; out of range (never stored for a live
// canvas) reads as no canvas size at all.
std::optional<std::int32_t> side_of(float v) {
  // Written as a negated range test so that NaN fails it too. The upper bound is exclusive because
  // 2147483648 does not fit, and converting an out-of-range float to an integer is undefined.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

bool record_still_live(const ImageRecord& r, const std::vector<CanvasEntry>& live) {
  const auto w = side_of(r.width), h = side_of(r.height);
  return w && h && is_live(live, r.canvas, *w, *h);
}

// The media type of a "data:" source, lowercased and trimmed; none when the
// source is not a data source.
std::optional<std::string> data_media_type(std::string_view source) {
  // Only the front is read: the text without tabs and line breaks, leading
  // blanks and controls skipped, up to the first ',' or ';' after "data:"
  // (a source may be megabytes).
  std::string head;
  std::size_t i = 0;
  for (; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (head.empty() && static_cast<unsigned char>(c) < '!') continue;
    // A separator ends the head only once five characters are held. " DATA:Image/PNG;base64,AA"
    // stops at the ';' with the head "DATA:Image/PNG" and returns "image/png".
    if (head.size() >= 5 && (c == ',' || c == ';')) break;
    head += c;
  }
  if (head.size() < 5 || lower(head[0]) != 'd' || lower(head[1]) != 'a' || lower(head[2]) != 't' ||
      lower(head[3]) != 'a' || head[4] != ':') {
    return std::nullopt;
  }
  // The search starts where the head ended, so a ',' that ended it counts, as does one after
  // parameters such as ";base64". Without a comma there is no data part.
  if (source.find(',', i) == std::string_view::npos) return std::nullopt;
  std::string_view type = std::string_view(head).substr(5);
  while (!type.empty() && is_css_space(type.front())) type.remove_prefix(1);
  while (!type.empty() && is_css_space(type.back())) type.remove_suffix(1);
  std::string out;
  for (char c : type) out += lower(c);
  return out;
}

bool is_raster_type(std::string_view t) {
  return t == "image/png" || t == "image/jpg" || t == "image/jpeg" || t == "image/gif" || t == "image/webp";
}

void load_canvas_source(ImageContext& c, std::string_view source) {
  const auto parsed = read_canvas_source(cut_at_nul(source.substr(kCanvasPrefix.size())));
  if (!parsed || !is_live(c.live_canvases, parsed->canvas, parsed->width, parsed->height)) {
    c.diagnostics.push_back(image_refusal_text(source));
    return;
  }
  auto& images = c.store.images;
  // Canvas records are outside the image limit, so those whose canvas is gone or resized are
  // dropped before a new one is added. Records with canvas 0 are kept, and erase returns the next
  // valid iterator.
  for (auto it = images.begin(); it != images.end();) {
    if (it->second.canvas != 0 && !record_still_live(it->second, c.live_canvases)) {
      it = images.erase(it);
    } else {
      ++it;
    }
  }
  ImageRecord r;
  r.canvas = parsed->canvas;
  // Sides up to 8,192 are exact in a float, so record_still_live gets the same integers back
  // later.
  r.width = static_cast<float>(parsed->width);
  r.height = static_cast<float>(parsed->height);
  images.emplace(source, r);
}

}  // namespace

SignedRead parse_sign_int(std::string_view text, std::size_t& position) {
  std::size_t p = position;
  while (p < text.size() && is_space(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    negative = text[p] == '-';
    ++p;
  }
  SignedRead r;
  // Unsigned arithmetic makes the wrap well defined: "4294967297" reads as 1 and "2147483648" as
  // -2147483648. The position moves past blanks and a sign even when no digit follows, so callers
  // test digits.
  std::uint32_t v = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    v = v * 10u + static_cast<std::uint32_t>(text[p] - '0');
    r.digits = true;
    ++p;
  }
  if (negative) v = 0u - v;
  r.value = static_cast<std::int32_t>(v);
  position = p;
  return r;
}

std::string image_refusal_text(std::string_view source) {
  return "image refused: " + std::string(source.substr(0, 80));
}

namespace {

// Registers a source under its key, computed once by the caller.
void load_keyed_source(ImageContext& c, std::string_view source, const ImageKey& key) {
  ImageStore& store = c.store;
  WriteBorrow hold(store.borrow);
  if (store.images.find(key) != store.images.end()) return;

  if (source.size() >= kCanvasPrefix.size() && source.starts_with(kCanvasPrefix)) {
    load_canvas_source(c, source);
    return;
  }

  // The stored byte count never passes the maximum, so the subtraction cannot wrap, while adding
  // the sizes first might. With 33,554,000 bytes counted, a source of 432 bytes still fits and one
  // of 433 does not. A source turned away here gets no record, and the notice is given once per
  // store.
  if (store.sources >= kMaxImageSources || source.size() > kMaxImageBytes - store.bytes) {
    if (!store.limit_reported) {
      c.diagnostics.push_back("image limit: " + std::to_string(store.sources) + " sources, " +
                              std::to_string(store.bytes) + " bytes");
      store.limit_reported = true;
    }
    return;
  }

  ImageRecord r;
  const auto type = data_media_type(source);
  if (type && is_raster_type(*type)) {
    // The id is raised before use, so the first request is 1 and id 0 can mean that no picture was
    // accepted.
    const std::uint32_t request = ++store.requests;
    float w = 0, h = 0;
    if (c.remote) {
      const bool accepted = client_image(*c.remote, request, source, w, h);
      r.id = accepted ? request : 0;
      r.width = w;
      r.height = h;
    }
  } else if (type && *type == "image/svg+xml") {
    // An SVG source is not sent to the client; it gets a fixed 48 by 48 size and is recognised by
    // the vector flag, since its id stays 0.
    r.width = r.height = 48;
    r.vector = 1;
  } else {
    c.diagnostics.push_back(image_refusal_text(source));
  }
  store.sources += 1;
  store.bytes += source.size();
  store.images.emplace(key, r);
}

}  // namespace

ImageKey::ImageKey(std::string_view source) : size(source.size()) {
  // One hash object serves every key; a second one with another key would make equal sources miss
  // each other in the map.
  static const cstd::KeyedHash keyed;  // drawn at the first image, after the helper seeds the key source
  hash = keyed(source);
}

void load_image_source(ImageContext& c, std::string_view source) { load_keyed_source(c, source, source); }

ImageState image_state_for_source(ImageContext& c, std::string_view source) {
  // The key is made from the cut text, so texts that differ only after a NUL share a record. It is
  // computed once for both the load and the lookup.
  const std::string_view cut = cut_at_nul(source);
  const ImageKey key(cut);
  load_keyed_source(c, cut, key);
  ReadBorrow hold(c.store.borrow);
  ImageState s;
  const auto it = c.store.images.find(key);
  if (it != c.store.images.end() && (it->second.id != 0 || it->second.vector == 1)) {
    s.known = true;
    s.key = it->second.id;
    s.width = it->second.width;
    s.height = it->second.height;
  }
  return s;
}

}  // namespace document
