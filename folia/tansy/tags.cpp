#include "folia/tansy/tags.h"

#include <array>
#include <bit>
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

// A-Z to a-z in each byte of the word; other bytes, those beyond ASCII
// included, stay.
constexpr std::uint64_t fold_word(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const std::uint64_t low7 = x & ~kHigh;
  const std::uint64_t from_a = low7 + kOnes * (0x80 - 'A');      // high bit: byte >= 'A'
  const std::uint64_t past_z = low7 + kOnes * (0x80 - 'Z' - 1);  // high bit: byte > 'Z'
  const std::uint64_t upper = (from_a ^ past_z) & ~x & kHigh;
  return x | (upper >> 2);
}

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

std::uint32_t tag_lookup(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return kTagUnknown;
  const NameKey k = key_of(name);
  for (std::size_t i = slot_of(k);; i = (i + 1) & (kSlots - 1)) {
    const Slot& slot = kTable[i];
    if (slot.tag == 0) break;
    if (slot.lo == k.lo && slot.hi == k.hi && slot.length == k.length) return slot.tag - 1u;
  }
  return kTagUnknown;
}

}  // namespace folia::tansy
