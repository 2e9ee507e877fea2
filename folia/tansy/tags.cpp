#include "folia/tansy/tags.h"

#include <array>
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

// Open addressing over the lower-case names: one probe for most lookups.
constexpr std::size_t kSlots = 512;

std::uint32_t hash_name(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

struct NameTable {
  std::array<std::uint8_t, kSlots> slot{};  // tag + 1, 0 for empty
  NameTable() {
    for (std::uint32_t t = 0; t < kTagCount; ++t) {
      std::size_t i = hash_name(kNames[t]) & (kSlots - 1);
      while (slot[i] != 0) i = (i + 1) & (kSlots - 1);
      slot[i] = static_cast<std::uint8_t>(t + 1);
    }
  }
};

const NameTable& table() {
  static const NameTable t;
  return t;
}

}  // namespace

std::string_view tag_name(std::uint32_t tag) { return tag < kTagCount ? kNames[tag] : std::string_view(); }

std::uint32_t tag_lookup(std::string_view name) {
  if (name.empty() || name.size() > 16) return kTagUnknown;
  // Lower-cased and hashed in one pass.
  char buf[16];
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    buf[i] = c;
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  std::string_view lower(buf, name.size());
  const NameTable& t = table();
  for (std::size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    std::uint8_t v = t.slot[i];
    if (v == 0) break;
    if (kNames[v - 1] == lower) return v - 1u;
  }
  return kTagUnknown;
}

}  // namespace folia::tansy
