/*
 * Implements the global URI coding functions and the older escape and unescape over WTF-8 strings.
 * Each behaviour gets its string through coded_argument, which also charges for the scan, and the
 * four URI functions differ only in the character set they pass to encode or decode. The URI pair
 * works on UTF-8 bytes and throws a URIError on malformed input, whereas escape and unescape work
 * on UTF-16 code units and leave what they cannot decode as it is. Where nothing needs changing,
 * the converted string itself is returned.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/uri_functions.h"

#include <array>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

using CharSet = std::array<bool, 256>;

// Built at compile time and indexed by byte. The cast to unsigned char matters where char is
// signed, as a byte from 0x80 up would otherwise give a huge index.
constexpr CharSet make_set(std::string_view extra, bool alphanumerics) {
  CharSet set{};
  if (alphanumerics) {
    for (int c = 'A'; c <= 'Z'; ++c) set[static_cast<std::size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) set[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) set[static_cast<std::size_t>(c)] = true;
  }
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// None of the keep sets holds '%' or a byte above 0x7F, so a literal percent sign and all
// non-ASCII text are escaped.
constexpr CharSet kComponentKeeps = make_set("-_.!~*'()", true);
constexpr CharSet kUriKeeps = make_set("-_.!~*'();/?:@&=+$,#", true);
// decodeURI leaves escapes of these characters undecoded, so that "%2F" does not turn into a path
// separator.
constexpr CharSet kReserved = make_set(";/?:@&=+$,#", false);
constexpr CharSet kNoneReserved = make_set("", false);
constexpr CharSet kEscapeKeeps = make_set("@*_+-./", true);

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of two hexadecimal digits at `at`, or -1.
int hex_byte(std::string_view s, std::size_t at) {
  if (at + 1 >= s.size()) return -1;
  int high = hex_value(s[at]);
  int low = hex_value(s[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void push_percent_byte(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}

void push_percent_unit(std::string& out, std::uint32_t unit) {
  out += "%u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 15]);
}

// A lone surrogate: WTF-8 keeps paired surrogates as four-byte characters,
// so every ED A0..BF sequence is unpaired.
bool holds_lone_surrogate(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    // 0xED is never a continuation byte, so a match can only start at a character. U+D7FF, the
    // last code point before the surrogates, is ED 9F BF and stays below the test.
    if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0) return true;
  }
  return false;
}

bool all_kept(std::string_view s, const CharSet& keeps) {
  for (char c : s) {
    if (!keeps[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

Value argument(ArgumentsList arguments) { return arguments.empty() ? Value::undefined() : arguments[0]; }

// The argument as a string, the scan that every coding function makes
// over its bytes charged at a step per four bytes. The caller reads the
// bytes from its own copy of the value: a short string's bytes are the
// value word's own.
Completion<Value> coded_argument(Agent& agent, ArgumentsList arguments) {
  QW_TRY(s, to_string(agent, argument(arguments)));
  const std::size_t size = string_bytes(agent.heap, s).size();
  if (auto e = agent_charge_bulk(agent, size / 4)) return Thrown{*e};
  return s;
}

Thrown uri_error(Agent& agent, std::string_view message) {
  return Thrown{error_from_static_message(agent, ErrorKind::UriError, message)};
}

Completion<Value> encode(Agent& agent, ArgumentsList arguments, const CharSet& keeps) {
  QW_TRY(s, coded_argument(agent, arguments));
  std::string_view bytes = string_bytes(agent.heap, s);
  // Without lone surrogates the WTF-8 bytes are plain UTF-8, which is what lets the loop below
  // escape byte by byte: U+00E9 is C3 A9 and becomes "%C3%A9".
  if (holds_lone_surrogate(bytes)) return uri_error(agent, "ill-formed Unicode string");
  if (all_kept(bytes, keeps)) return s;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    if (keeps[static_cast<unsigned char>(c)]) {
      out.push_back(c);
    } else {
      push_percent_byte(out, static_cast<unsigned char>(c));
    }
  }
  return string_from_owned(agent.heap, std::move(out));
}

// Whether n octets are one well-formed UTF-8 character: no overlong form,
// no surrogate code point, nothing above U+10FFFF.
bool valid_utf8(const unsigned char* octets, int n) {
  for (int i = 1; i < n; ++i) {
    if ((octets[i] & 0xC0) != 0x80) return false;
  }
  unsigned char lead = octets[0], second = octets[1];
  switch (n) {
    // C0 and C1 could only start overlong forms: C0 AF would spell '/', which needs one byte.
    case 2: return lead >= 0xC2;
    case 3:
      if (lead == 0xE0) return second >= 0xA0;
      if (lead == 0xED) return second <= 0x9F;
      return true;
    default:
      if (lead == 0xF0) return second >= 0x90;
      if (lead == 0xF4) return second <= 0x8F;
      // F5 to F7 also have four leading one bits, but would encode values above U+10FFFF.
      return lead < 0xF4;
  }
}

std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    // A four-byte character lies above U+FFFF and takes a surrogate pair, hence two units.
    Wtf8CodePoint cp = wtf8_decode_at(s, i);
    units += cp.length == 4 ? 2 : 1;
    i += cp.length;
  }
  return units;
}

// Decode reads S by code units; every byte it examines is ASCII, so byte
// offsets from an escape match code-unit offsets until the first non-ASCII
// byte, which fails the escape anyway. The length checks use code units.
Completion<Value> decode(Agent& agent, ArgumentsList arguments, const CharSet& reserved) {
  QW_TRY(s, coded_argument(agent, arguments));
  std::string_view bytes = string_bytes(agent.heap, s);
  if (bytes.find('%') == std::string_view::npos) return s;
  const std::size_t length = utf16_length(bytes);
  std::string out;
  // Enough for the whole result, since an escape of three bytes yields one byte or is copied
  // unchanged.
  out.reserve(bytes.size());
  std::size_t k = 0;  // code-unit index of byte i
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] != '%') {
      Wtf8CodePoint cp = wtf8_decode_at(bytes, i);
      out.append(bytes.substr(i, cp.length));
      k += cp.length == 4 ? 2 : 1;
      i += cp.length;
      continue;
    }
    // The escape needs units k to k + 2. "%é" is three bytes but two units, so it fails here and
    // not at the hexadecimal test.
    if (k + 2 >= length) return uri_error(agent, "invalid escape character found");
    int first = hex_byte(bytes, i + 1);
    if (first < 0) return uri_error(agent, "invalid hexadecimal digit found");
    auto lead = static_cast<unsigned char>(first);
    int n = 0;
    while (n < 8 && (lead & (0x80 >> n)) != 0) ++n;
    if (n == 0) {
      if (reserved[lead]) {
        // Copies the source text, which keeps the case of its digits: "%2f" stays "%2f".
        out.append(bytes.substr(i, 3));
      } else {
        out.push_back(static_cast<char>(lead));
      }
      i += 3;
      k += 3;
      continue;
    }
    if (n == 1 || n > 4) return uri_error(agent, "invalid escaped character found");
    // All n escapes take 3n units, nine for "%E2%82%AC". No character has more units than bytes,
    // so this also keeps bytes[at] below in range.
    if (k + 3 * static_cast<std::size_t>(n) - 1 >= length) {
      return uri_error(agent, "non-terminated escape character found");
    }
    unsigned char octets[4] = {lead, 0, 0, 0};
    for (int j = 1; j < n; ++j) {
      std::size_t at = i + 3 * static_cast<std::size_t>(j);
      if (bytes[at] != '%') return uri_error(agent, "escape characters must be preceded with a % sign");
      int next = hex_byte(bytes, at + 1);
      if (next < 0) return uri_error(agent, "invalid hexadecimal digit found");
      octets[j] = static_cast<unsigned char>(next);
    }
    if (!valid_utf8(octets, n)) return uri_error(agent, "invalid UTF-8 encoding found");
    // A plain append is enough: valid_utf8 refuses surrogates, so the octets cannot form a pair
    // with a lone surrogate copied from the input.
    out.append(reinterpret_cast<const char*>(octets), static_cast<std::size_t>(n));
    i += 3 * static_cast<std::size_t>(n);
    k += 3 * static_cast<std::size_t>(n);
  }
  return string_from_owned(agent.heap, std::move(out));
}

}  // namespace

// The unit may be half of a surrogate pair. WTF-8 must hold a high half followed by a low half as
// one four-byte character, so the unit goes through the WTF-8 push and not a plain append:
// "%uD83D%uDE00" has to end up as U+1F600.
void wtf8_append_code_unit(std::string& out, std::uint16_t unit) {
  std::string encoded;
  wtf8_push_code_point(encoded, unit);
  wtf8_push_wtf8(out, encoded);
}

namespace behaviours {

Completion<Value> encodeURI(Agent& agent, Value, ArgumentsList arguments) {
  return encode(agent, arguments, kUriKeeps);
}

// Escapes the separators too: "a/b" becomes "a%2Fb", where encodeURI leaves it alone.
Completion<Value> encodeURIComponent(Agent& agent, Value, ArgumentsList arguments) {
  return encode(agent, arguments, kComponentKeeps);
}

Completion<Value> decodeURI(Agent& agent, Value, ArgumentsList arguments) {
  return decode(agent, arguments, kReserved);
}

Completion<Value> decodeURIComponent(Agent& agent, Value, ArgumentsList arguments) {
  return decode(agent, arguments, kNoneReserved);
}

Completion<Value> escape(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(s, coded_argument(agent, arguments));
  std::string_view bytes = string_bytes(agent.heap, s);
  if (all_kept(bytes, kEscapeKeeps)) return s;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size();) {
    Wtf8CodePoint cp = wtf8_decode_at(bytes, i);
    // Works on the code point and not its bytes, so U+00E9 becomes "%E9" here but "%C3%A9" in
    // encodeURI.
    std::uint32_t c = cp.code_point;
    // The range test comes first because the table has only 256 entries.
    if (c < 0x80 && kEscapeKeeps[c]) {
      out.push_back(static_cast<char>(c));
    } else if (c <= 0xFF) {
      push_percent_byte(out, static_cast<unsigned char>(c));
    } else if (c <= 0xFFFF) {
      // A lone surrogate also ends up here and is written as its own unit, with no error.
      push_percent_unit(out, c);
    } else {
      // Splits the character into its surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
      // 0xD800 + 0x3D and 0xDC00 + 0x200, so "%uD83D%uDE00".
      push_percent_unit(out, 0xD800 + ((c - 0x10000) >> 10));
      push_percent_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    i += cp.length;
  }
  return string_from_owned(agent.heap, std::move(out));
}

Completion<Value> unescape(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(s, coded_argument(agent, arguments));
  std::string_view bytes = string_bytes(agent.heap, s);
  std::string out;
  bool changed = false;
  std::size_t copied = 0;  // bytes before this are in `out`
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] != '%') continue;
    int unit = -1;
    std::size_t consumed = 0;
    if (k + 5 < bytes.size() && bytes[k + 1] == 'u') {
      int high = hex_byte(bytes, k + 2);
      int low = hex_byte(bytes, k + 4);
      // "%u20AC" gives 0x20 * 256 + 0xAC = 0x20AC.
      if (high >= 0 && low >= 0) unit = high * 256 + low, consumed = 6;
    }
    // Also tried after a failed "%u" form, where it fails again because 'u' is no hexadecimal
    // digit.
    if (unit < 0 && k + 2 < bytes.size()) {
      unit = hex_byte(bytes, k + 1);
      consumed = 3;
    }
    // A malformed escape stays as text: its bytes remain after `copied` and go out with the next
    // run.
    if (unit < 0) continue;
    if (!changed) out.reserve(bytes.size());
    changed = true;
    wtf8_push_wtf8(out, bytes.substr(copied, k - copied));
    wtf8_append_code_unit(out, static_cast<std::uint16_t>(unit));
    copied = k + consumed;
    // The loop's ++k then lands on the first byte after the escape. Decoded output is not scanned
    // again, so "%2541" becomes "%41" and not "A".
    k = copied - 1;
  }
  if (!changed) return s;
  // The text after the last escape, which may be empty; it can begin with a low surrogate that
  // belongs to a high one just decoded.
  wtf8_push_wtf8(out, bytes.substr(copied));
  return string_from_owned(agent.heap, std::move(out));
}

}  // namespace behaviours

}  // namespace kelvo
