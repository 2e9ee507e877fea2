/*
 * Checks links, haptic requests, texts, viewer records, locales and chat types by fixed rules,
 * giving back the accepted value, an empty result or a plain yes or no. Links are rebuilt piece by
 * piece, so the returned string can differ from the one sent and is the one that was checked.
 * Names and copied text are limited in UTF-16 units, and counting those relies on the UTF-8 check
 * having run first; other limits count bytes. Nothing is kept between calls.
 */
#include "widget-sandbox/sdk_policy/sdk_checks.h"

#include <algorithm>

namespace sandbox {
namespace {

// Applies to the link as sent and again to the rebuilt one, which grows when non-ASCII bytes are
// encoded.
constexpr std::size_t kUrlBound = 256;
constexpr std::string_view kHttps = "https://";
constexpr std::string_view kUrlPunctuation = "-._~:/?#[]@!$&'()*+,;=%";
// Up to this value whole numbers stay distinct as doubles; 2^53 and 2^53 + 1 already share one.
constexpr std::int64_t kLargestViewerId = 9'007'199'254'740'991;  // 2^53 - 1

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the valid UTF-8 sequence starting at i, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint32_t cp;
  // C0 and C1 are left out because they could start nothing but overlong forms, which is why the
  // check at the end needs no case for length 2. Bytes 80 to BF cannot start a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before the loop reads its bytes.
  if (text.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// 1 to 63 bytes of a-z, 0-9 and "-", not starting or ending with "-".
bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  // Capitals fail, so the host has to be lowercased before it gets here.
  return std::all_of(label.begin(), label.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || ascii_digit(c) || c == '-'; });
}

// Checks label by label between dots. An empty label fails, so a..b and a name with a trailing dot
// are both refused.
bool valid_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  while (true) {
    const std::size_t dot = host.find('.');
    if (!valid_label(host.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    host.remove_prefix(dot + 1);
  }
}

bool messenger_host(std::string_view host) {
  for (std::string_view domain : kMessengerLinkDomains) {
    if (host == domain) return true;
    // The byte before the suffix must be a dot: with a listed domain example.org, a.example.org
    // matches and myexample.org does not. The size test comes first so that the index cannot wrap
    // below zero.
    if (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

// Copies the path, query and fragment, percent-encoding each UTF-8 sequence;
// false for a byte a link may not hold.
bool copy_url_rest(std::string_view rest, std::string& out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < rest.size();) {
    const char c = rest[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t len = utf8_sequence(rest, i);
      if (len == 0) return false;
      for (std::size_t k = 0; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(rest[i + k]);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
      i += len;
      continue;
    }
    if (!ascii_letter(c) && !ascii_digit(c) && kUrlPunctuation.find(c) == std::string_view::npos) return false;
    // An escape that is already there needs two hex digits and is copied as it stands, not encoded
    // a second time. A link ending in %4 has two bytes left where three are needed and fails.
    if (c == '%' && (rest.size() - i < 3 || !ascii_hex(rest[i + 1]) || !ascii_hex(rest[i + 2]))) return false;
    out += c;
    ++i;
  }
  return true;
}

// Valid UTF-8 whose UTF-16 length is 1 to max_units.
bool utf16_text_within(std::string_view text, std::size_t max_units) {
  // Must come before the count, since utf16_length judges by lead bytes and gives a meaningful
  // number for valid UTF-8 alone.
  if (!valid_utf8(text)) return false;
  const std::size_t units = utf16_length(text);
  return units >= 1 && units <= max_units;
}

bool valid_username(std::string_view name) {
  if (name.size() < 5 || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return ascii_letter(c) || ascii_digit(c) || c == '_'; });
}

}  // namespace

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = utf8_sequence(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u & 0xC0) == 0x80) continue;  // continuation bytes add nothing
    // Lead bytes from F0 on start code points above U+FFFF, which take a surrogate pair: an é
    // followed by an emoji of four bytes has 6 bytes and 3 units.
    units += u >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool is_link_method(std::string_view method) { return method == "openLink" || method == "openQuillmarLink"; }

std::optional<std::string> check_link_url(std::string_view method, std::string_view url) {
  if (url.size() < kHttps.size() || url.size() > kUrlBound) return std::nullopt;
  for (std::size_t i = 0; i < kHttps.size(); ++i)
    if (ascii_lower(url[i]) != kHttps[i]) return std::nullopt;
  const std::string_view after = url.substr(kHttps.size());
  // The authority ends at the first of / ? # or, through min, at the end of the text. An @ is
  // therefore refused before that point but allowed in the path.
  const std::size_t authority_end = std::min(after.find_first_of("/?#"), after.size());
  const std::string_view authority = after.substr(0, authority_end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  const std::size_t colon = authority.find(':');
  std::string host(authority.substr(0, colon));
  std::optional<std::string_view> port;
  if (colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
    // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
    // range test.
    if (port->empty() || port->size() > 5 || !std::all_of(port->begin(), port->end(), ascii_digit)) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : *port) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value >= 65536) return std::nullopt;
  }
  // Lowercasing has to precede both host checks, which compare with lowercase letters.
  std::transform(host.begin(), host.end(), host.begin(), ascii_lower);
  if (!valid_host(host)) return std::nullopt;
  const bool messenger = messenger_host(host);
  // The two methods divide the hosts between them: openQuillmarLink needs a messenger host, and
  // the other rule refuses one.
  if (method == "openQuillmarLink" ? !messenger : messenger) return std::nullopt;
  std::string out(kHttps);
  out += host;
  if (port) {
    out += ':';
    out += *port;
  }
  if (!copy_url_rest(after.substr(authority_end), out) || out.size() > kUrlBound) return std::nullopt;
  return out;
}

// Accepts a list of exactly ["selection"], or of a kind and a style that belongs to it:
// ["impact","light"] passes, ["impact","error"] does not.
std::optional<HapticAction> check_haptic(const JsonValue& args) {
  const JsonValue::Array* list = args.if_array();
  if (list == nullptr || list->empty() || !(*list)[0].is_string()) return std::nullopt;
  const std::string& kind = (*list)[0].as_string();
  if (kind == "selection") {
    if (list->size() != 1) return std::nullopt;
    return HapticAction{kind, std::nullopt};
  }
  if (list->size() != 2 || !(*list)[1].is_string()) return std::nullopt;
  const std::string& style = (*list)[1].as_string();
  static constexpr std::array<std::string_view, 5> kImpact = {"light", "medium", "heavy", "rigid", "soft"};
  static constexpr std::array<std::string_view, 3> kNotification = {"error", "success", "warning"};
  const bool known = (kind == "impact" && std::find(kImpact.begin(), kImpact.end(), style) != kImpact.end()) ||
                     (kind == "notification" &&
                      std::find(kNotification.begin(), kNotification.end(), style) != kNotification.end());
  if (!known) return std::nullopt;
  return HapticAction{kind, style};
}

std::optional<std::string> check_copy_text(std::string_view text) {
  if (!utf16_text_within(text, 256)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> check_resize_anchor(const JsonValue& value) {
  const std::string* text = value.if_string();
  if (text == nullptr || (*text != "top" && *text != "bottom")) return std::nullopt;
  return *text;
}

std::optional<std::string> check_short_text(const JsonValue& value) {
  const std::string* text = value.if_string();
  // The limit counts bytes, so 64 allows 32 two-byte letters.
  if (text == nullptr || text->empty() || text->size() > 64 || !valid_utf8(*text)) return std::nullopt;
  return *text;
}

// An id out of range ends the check with no viewer at all, whereas a bad name or username costs
// just that field: it is left out of the record and listed in refused.
ViewerCheck check_viewer(const Viewer& sent) {
  ViewerCheck check;
  if (sent.id < 1 || sent.id > kLargestViewerId) return check;
  ViewerRecord record;
  record.id = sent.id;
  record.is_premium = sent.is_premium;
  auto name = [&check](const std::optional<std::string>& text, const char* field, std::optional<std::string>& out) {
    // An absent name is not a refusal, but an empty one is, because the text must have at least
    // one unit.
    if (!text) return;
    if (utf16_text_within(*text, 64))
      out = *text;
    else
      check.refused.emplace_back(field);
  };
  name(sent.first_name, "first_name", record.first_name);
  name(sent.last_name, "last_name", record.last_name);
  if (sent.username) {
    if (valid_username(*sent.username))
      record.username = sent.username;
    else
      check.refused.emplace_back("username");
  }
  check.viewer = std::move(record);
  return check;
}

// Wants a first part of 2 to 8 letters, then parts of 1 to 8 letters or digits, each after a dash:
// en and zh-Hant-TW pass.
bool check_locale(std::string_view text) {
  if (text.empty() || text.size() > 35) return false;
  std::size_t i = 0;
  while (i < text.size() && ascii_letter(text[i])) ++i;
  if (i < 2 || i > 8) return false;
  while (i < text.size()) {
    if (text[i] != '-') return false;
    // Steps over the dash first, so a part without characters leaves i at start; that refuses en-
    // and en--US.
    const std::size_t start = ++i;
    while (i < text.size() && (ascii_letter(text[i]) || ascii_digit(text[i]))) ++i;
    if (i == start || i - start > 8) return false;
  }
  return true;
}

bool check_chat_type(std::string_view text) {
  return text == "private" || text == "group" || text == "supergroup" || text == "channel";
}

}  // namespace sandbox
