// Fuzzes the widget data check. The first byte picks the forbidden flag and
// where the text splits into chat data and public data. The UTF-8 check is
// compared with the table of well-formed byte sequences of the Unicode
// standard (Table 3-7), and the record with the acceptance rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ends/engine_end.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool in(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// Well-formed UTF-8 by the standard's table of first and second byte ranges.
bool well_formed(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t left = s.size() - i;
    const unsigned char c = b(0);
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;
    if (c <= 0x7F) len = 1;
    else if (in(c, 0xC2, 0xDF)) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (in(c, 0xF1, 0xF3)) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    else return false;
    if (left < len) return false;
    if (len > 1 && !in(b(1), lo, hi)) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (!in(b(k), 0x80, 0xBF)) return false;
    i += len;
  }
  return true;
}

bool kept(const std::string& t) { return t.size() <= 1024 && t.find('\0') == std::string::npos && well_formed(t); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool forbidden = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (ends::valid_utf8(text) != well_formed(text)) fail("the UTF-8 check disagrees with the standard's table");

  const std::size_t cut = text.empty() ? 0 : (data[0] >> 1) % (text.size() + 1);
  const std::string chat = text.substr(0, cut), pub = text.substr(cut);
  const sandbox::WidgetDataRecord r = ends::accept_widget_data(chat, pub, forbidden);
  std::vector<std::string> rejected;
  std::optional<std::string> want_chat, want_pub;
  if (!forbidden && !chat.empty()) {
    if (kept(chat)) want_chat = chat;
    else rejected.emplace_back("chatData");
  }
  if (!pub.empty()) {
    if (kept(pub)) want_pub = pub;
    else rejected.emplace_back("publicData");
  }
  if (r.rejected != rejected || r.chat_data != want_chat || r.public_data != want_pub)
    fail("the widget data record breaks the acceptance rules");
  return 0;
}
