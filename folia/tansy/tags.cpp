#include "folia/tansy/tags.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace folia::tansy {
namespace {

constexpr std::string_view kNames[kTagCount] = {
    "html", "head", "title", "base", "link", "meta", "style", "script", "noscript", "template",
    "body", "article", "section", "nav", "aside", "h1", "h2", "h3", "h4", "h5", "h6", "hgroup",
    "header", "footer", "address", "p", "hr", "pre", "blockquote", "ol", "ul", "li", "dl", "dt",
    "dd", "figure", "figcaption", "main", "div", "a", "em", "strong", "small", "s", "cite", "q",
    "dfn", "abbr", "data", "time", "code", "var", "samp", "kbd", "sub", "sup", "i", "b", "u",
    "mark", "ruby", "rt", "rp", "bdi", "bdo", "span", "br", "wbr", "ins", "del", "image", "img",
    "picture", "iframe", "embed", "object", "param", "video", "audio", "source", "track",
    "canvas", "map", "area", "math", "mi", "mo", "mn", "ms", "mtext", "mglyph", "malignmark",
    "annotation-xml", "svg", "foreignobject", "desc", "table", "caption", "colgroup", "col",
    "tbody", "thead", "tfoot", "tr", "td", "th", "form", "fieldset", "legend", "label", "input",
    "button", "select", "datalist", "optgroup", "option", "textarea", "keygen", "output",
    "progress", "meter", "details", "summary", "menu", "menuitem", "applet", "acronym",
    "bgsound", "dir", "frame", "frameset", "noframes", "isindex", "listing", "xmp", "nextid",
    "noembed", "plaintext", "rb", "strike", "basefont", "big", "blink", "center", "font",
    "marquee", "multicol", "nobr", "spacer", "dialog", "search", "tt", "rtc",
};

// Open addressing over the lower-case names, each held as its length and
// its bytes as two words: one probe and two word compares for most lookups.
constexpr std::size_t kSlots = 512;
constexpr std::size_t kLongestName = 16;

struct NameKey {
  std::uint64_t lo = 0, hi = 0;
  std::size_t length = 0;
};

// The key of a name of 1 to 16 bytes, A-Z folded: its bytes, zero-padded,
// as two words.
constexpr NameKey key_of(std::string_view s) {
  std::array<unsigned char, kLongestName> bytes{};
  for (std::size_t i = 0; i < s.size(); ++i) bytes[i] = static_cast<unsigned char>(s[i]);
  const auto words = std::bit_cast<std::array<std::uint64_t, 2>>(bytes);
  return NameKey{fold_word(words[0]), fold_word(words[1]), s.size()};
}

constexpr std::size_t slot_of(const NameKey& k) {
  const std::uint64_t h = (k.lo * 0x9E3779B97F4A7C15ull) ^ (k.hi * 0xC2B2AE3D27D4EB4Full) ^ k.length;
  return static_cast<std::size_t>(h >> 55) & (kSlots - 1);
}

struct Slot {
  std::uint64_t lo = 0, hi = 0;
  std::uint8_t length = 0;
  std::uint8_t tag = 0;  // tag + 1, 0 for empty
};

constexpr std::array<Slot, kSlots> make_table() {
  std::array<Slot, kSlots> t{};
  for (std::uint32_t tag = 0; tag < kTagCount; ++tag) {
    const NameKey k = key_of(kNames[tag]);
    std::size_t i = slot_of(k);
    while (t[i].tag != 0) i = (i + 1) & (kSlots - 1);
    t[i] = Slot{k.lo, k.hi, static_cast<std::uint8_t>(k.length), static_cast<std::uint8_t>(tag + 1)};
  }
  return t;
}
constexpr std::array<Slot, kSlots> kTable = make_table();
static_assert(kTagCount < 255);

}  // namespace

std::string_view tag_name(std::uint32_t tag) { return tag < kTagCount ? kNames[tag] : std::string_view(); }

namespace {

static_assert(std::endian::native == std::endian::little, "a name's first byte is its key word's lowest");

// The bytes s[0..n) (n of 1 to 8) as a zero-padded word, read with loads
// that overlap rather than byte by byte: a word read back from byte stores
// waits for them to drain.
std::uint64_t load_short(const char* s, std::size_t n) {
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    return std::uint64_t{a} | std::uint64_t{b} << (8 * (n - 4));
  }
  const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// key_of for a name of 1 to 16 bytes, from word loads.
NameKey runtime_key(std::string_view s) {
  const std::size_t n = s.size();
  std::uint64_t lo, hi = 0;
  if (n <= 8) {
    lo = load_short(s.data(), n);
  } else {
    std::uint64_t tail;
    std::memcpy(&lo, s.data(), 8);
    std::memcpy(&tail, s.data() + n - 8, 8);
    hi = tail >> (8 * (16 - n));
  }
  return NameKey{fold_word(lo), fold_word(hi), n};
}

}  // namespace

std::uint32_t tag_lookup(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return kTagUnknown;
  const NameKey k = runtime_key(name);
  for (std::size_t i = slot_of(k);; i = (i + 1) & (kSlots - 1)) {
    const Slot& slot = kTable[i];
    if (slot.tag == 0) break;
    if (slot.lo == k.lo && slot.hi == k.hi && slot.length == k.length) return slot.tag - 1u;
  }
  return kTagUnknown;
}

}  // namespace folia::tansy
