#include "widget-sandbox/json/json.h"

#include "kelvo-safe/wtf8/wtf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sandbox {

bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonKind::Null: return true;
    case JsonKind::Boolean: return a.b_ == b.b_;
    case JsonKind::Number: return a.n_ == b.n_;
    case JsonKind::String:
    case JsonKind::KeptList: return a.s_ == b.s_;
    case JsonKind::Array: return a.a_ == b.a_;
    case JsonKind::Object: return a.o_ == b.o_;
  }
  return false;
}

void JsonValue::wrong_kind() { throw std::bad_variant_access(); }

void JsonValue::destroy_owned() noexcept {
  switch (kind_) {
    case JsonKind::String:
    case JsonKind::KeptList: s_.~basic_string(); break;
    case JsonKind::Array: a_.~Array(); break;
    case JsonKind::Object: o_.~Object(); break;
    default: break;
  }
  kind_ = JsonKind::Null;
}

void JsonValue::construct_from(const JsonValue& other) {
  switch (other.kind_) {
    case JsonKind::String:
    case JsonKind::KeptList: new (&s_) std::string(other.s_); break;
    case JsonKind::Array: new (&a_) Array(other.a_); break;
    case JsonKind::Object: new (&o_) Object(other.o_); break;
    case JsonKind::Number: n_ = other.n_; break;
    case JsonKind::Boolean: b_ = other.b_; break;
    case JsonKind::Null: break;
  }
  kind_ = other.kind_;
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    // Copied first, so that assigning a value from inside itself stays sound.
    JsonValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

namespace {

// Every whitespace byte is at most ' ', so one compare settles the common
// case of a value that follows at once.
inline bool is_ws(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

inline void skip_ws(JsonReader& r) {
  while (r.position < r.length && is_ws(r.text[r.position])) ++r.position;
}

inline bool at_end(const JsonReader& r) { return r.position >= r.length; }
inline char peek(const JsonReader& r) { return r.text[r.position]; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool match_word(JsonReader& r, std::string_view word) {
  if (r.length - r.position < word.size()) return false;
  if (std::memcmp(r.text + r.position, word.data(), word.size()) != 0) return false;
  r.position += word.size();
  return true;
}

// Powers of ten that doubles hold exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// With `convert` false the number is only checked (every text of its grammar
// converts), as a skim needs: 0 is answered.
std::optional<double> parse_number(JsonReader& r, bool convert = true) {
  const std::size_t start = r.position;
  std::size_t p = start;
  const std::size_t n = r.length;
  const char* t = r.text;
  const bool negative = p < n && t[p] == '-';
  if (negative) ++p;
  if (p >= n || !is_digit(t[p])) return std::nullopt;
  // The digits gathered for the exact path: an integer mantissa and a power
  // of ten.
  std::uint64_t mantissa = 0;
  int digits = 0;
  int scale = 0;
  if (t[p] == '0') {
    ++p;
  } else {
    for (; p < n && is_digit(t[p]); ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(t[p] - '0');
  }
  if (p < n && t[p] == '.') {
    ++p;
    if (p >= n || !is_digit(t[p])) return std::nullopt;
    for (; p < n && is_digit(t[p]); ++p, ++digits, --scale)
      mantissa = mantissa * 10 + static_cast<unsigned>(t[p] - '0');
  }
  int exponent = 0;
  bool exponent_small = true;
  if (p < n && (t[p] == 'e' || t[p] == 'E')) {
    ++p;
    bool minus = false;
    if (p < n && (t[p] == '+' || t[p] == '-')) minus = t[p++] == '-';
    if (p >= n || !is_digit(t[p])) return std::nullopt;
    for (; p < n && is_digit(t[p]); ++p) {
      if (exponent < 10000) exponent = exponent * 10 + (t[p] - '0');
      else exponent_small = false;
    }
    if (minus) exponent = -exponent;
  }
  r.position = p;
  if (!convert) return 0.0;
  // At most 19 digits and a mantissa below 2^53 scaled by an exact power of
  // ten: one correctly rounded operation gives the value.
  scale += exponent;
  if (digits <= 19 && exponent_small && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    double value = static_cast<double>(mantissa);
    value = scale < 0 ? value / kExactPowers[-scale] : value * kExactPowers[scale];
    return negative ? -value : value;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(t + start, t + p, value);
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes an infinity, too small a zero, with the sign kept.
    const std::string copy(t + start, p - start);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || end != t + p) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::uint16_t> json_parse_hex4(JsonReader& r) {
  if (r.length - r.position < 4) return std::nullopt;
  std::uint16_t code = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = r.text[r.position + i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    code = static_cast<std::uint16_t>(code << 4 | d);
  }
  r.position += 4;
  return code;
}

namespace {

// The bytes that end a plain run of string text.
constexpr auto kStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = stops['\\'] = true;
  return stops;
}();

// Index of the first byte from `p` that is '"', '\\' or below 0x20, or `n`.
#if defined(__SSE2__)
// One bit for each of the 16 bytes that is '"', '\\' or below 0x20.
inline unsigned stop_mask(__m128i x) {
  const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  // Unsigned x < 0x20 as a signed compare of both sides with the top bit flipped.
  const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(x, flip), _mm_xor_si128(space, flip));
  const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)), control);
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

std::size_t string_run_end(const char* t, std::size_t p, std::size_t n) {
#if defined(__SSE2__)
  for (; p + 16 <= n; p += 16) {
    const unsigned mask = stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p)));
    if (mask) return p + static_cast<unsigned>(__builtin_ctz(mask));
  }
#endif
  for (; p < n; ++p) {
    if (kStops[static_cast<unsigned char>(t[p])]) return p;
  }
  return n;
}

// At an opening quote: when the string holds no escape, gives its bytes and
// moves past it, so that it is copied once, straight from the text.
inline bool take_plain_string(JsonReader& r, std::string_view& bytes) {
  const std::size_t from = r.position + 1;
  const std::size_t run = string_run_end(r.text, from, r.length);
  if (run >= r.length || r.text[run] != '"') return false;
  bytes = std::string_view(r.text + from, run - from);
  r.position = run + 1;
  return true;
}

// Reads one quoted string into `out` (which is cleared first).
bool parse_string_into(JsonReader& r, std::string& out) {
  out.clear();
  if (at_end(r) || peek(r) != '"') return false;
  std::string_view plain;
  if (take_plain_string(r, plain)) {
    out.assign(plain);
    return true;
  }
  ++r.position;
  std::size_t run = string_run_end(r.text, r.position, r.length);
  for (;;) {
    out.append(r.text + r.position, run - r.position);
    r.position = run;
    if (at_end(r)) return false;
    const unsigned char c = static_cast<unsigned char>(peek(r));
    if (c == '"') {
      ++r.position;
      return true;
    }
    if (c < 0x20) return false;
    // Backslash.
    ++r.position;
    if (at_end(r)) return false;
    const char e = peek(r);
    ++r.position;
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto code = json_parse_hex4(r);
        if (!code) return false;
        std::uint32_t cp = *code;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A low surrogate escape right after combines with it.
          if (r.length - r.position >= 6 && r.text[r.position] == '\\' && r.text[r.position + 1] == 'u') {
            JsonReader probe = r;
            probe.position += 2;
            auto low = json_parse_hex4(probe);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              r.position = probe.position;
              kelvo::wtf8_push_code_point(out, 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00));
              break;
            }
          }
          kelvo::wtf8_push_code_point(out, r.keep_lone_surrogates ? cp : 0xFFFD);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          kelvo::wtf8_push_code_point(out, r.keep_lone_surrogates ? cp : 0xFFFD);
        } else {
          kelvo::wtf8_push_code_point(out, cp);
        }
        break;
      }
      default:
        return false;
    }
    run = string_run_end(r.text, r.position, r.length);
  }
}

// One parse: the reader, whether it has failed, and the members of the
// containers being read, kept on two stacks shared by the whole parse so that
// a closed container takes its members in one block of exactly their number.
struct Parse {
  explicit Parse(JsonReader& reader) : r(reader) {}
  JsonReader& r;
  bool failed = false;
  std::vector<JsonValue> items;
  std::vector<JsonEntry> entries;
  // Escaped strings are decoded here, where the room stays from one to the
  // next, and then copied once into a string of their exact size.
  std::string scratch;
  // Skimming (json_skim) builds nothing; it keeps the first "type" text of
  // the top-level object and the length of the array under its first
  // member named `watched`. `watch_next` and `keep_next` mark the value
  // about to be read as that array or that text.
  std::string_view watched;
  JsonShape shape;
  bool watched_seen = false;
  bool type_seen = false;
  bool watch_next = false;
  bool keep_next = false;
  // Inside the watched array (at `watched_depth`); `list_next` marks the
  // value about to be read as a member of one of its object items.
  bool in_watched = false;
  std::uint32_t watched_depth = 0;
  bool list_next = false;
  // The member named `counted` of the item being read: `counted_next` marks
  // the value about to be read as it, `counted_seen` that the item had one.
  std::string_view counted;
  bool counted_next = false;
  bool counted_seen = false;
  std::size_t weight_of_item = 1;
  std::size_t skimmed_items = 0;  // the items of the array skimmed last
  // Parsing with kept lists (JsonKeptLists): `kept_array_next` marks the
  // value about to be read as the array whose items' lists are kept, and
  // `keep_list_next` the value about to be read as such a list.
  JsonKeptLists kept;
  bool kept_array_next = false;
  bool in_kept_array = false;
  std::uint32_t kept_array_depth = 0;
  bool keep_list_next = false;

  JsonValue fail() {
    failed = true;
    return JsonValue();
  }
};

template <bool Skim>
JsonValue parse_value(Parse& ps, std::uint32_t depth);

// The reader's form of a kept list: the item count (8 bytes), the items'
// depth and the depth limit (4 bytes each), the surrogate flag (1 byte),
// then the array's text.
constexpr std::size_t kKeptHeader = 17;

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}
std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return v;
}

// An array at the position read (checked as parsing it would) and kept as its text.
JsonValue kept_list(Parse& ps, std::uint32_t depth) {
  JsonReader& r = ps.r;
  const std::size_t start = r.position;
  // Skimmed: checked as parsed, nothing built.
  parse_value<true>(ps, depth);
  if (ps.failed) return JsonValue();
  const std::size_t count = ps.skimmed_items;
  std::string form;
  form.reserve(kKeptHeader + (r.position - start));
  put_le(form, count, 8);
  put_le(form, depth + 1, 4);
  put_le(form, r.depth_limit, 4);
  form += static_cast<char>(r.keep_lone_surrogates ? 1 : 0);
  form.append(r.text + start, r.position - start);
  return JsonValue::kept_list(std::move(form));
}

// Values are returned, so each is built once, in place; a failure sets the
// flag and returns null. Skimming reads (and checks) the same text the same
// way but builds no value: it returns null for each.
template <bool Skim>
JsonValue parse_value(Parse& ps, std::uint32_t depth) {
  JsonReader& r = ps.r;
  if (depth > r.depth_limit || at_end(r)) return ps.fail();
  switch (peek(r)) {
    case '"': {
      std::string_view plain;
      if constexpr (Skim) {
        const bool keep = std::exchange(ps.keep_next, false);
        if (!take_plain_string(r, plain)) {
          if (!parse_string_into(r, ps.scratch)) return ps.fail();
          plain = ps.scratch;
        }
        if (keep) ps.shape.type = std::string(plain);
        return JsonValue();
      } else {
        if (take_plain_string(r, plain)) return JsonValue(plain);
        if (!parse_string_into(r, ps.scratch)) return ps.fail();
        return JsonValue(std::string_view(ps.scratch));
      }
    }
    case '[': {
      if constexpr (!Skim) {
        if (std::exchange(ps.keep_list_next, false)) return kept_list(ps, depth);
      }
      [[maybe_unused]] const bool kept_array = !Skim && std::exchange(ps.kept_array_next, false);
      if constexpr (!Skim) {
        if (kept_array) {
          ps.in_kept_array = true;
          ps.kept_array_depth = depth;
        }
      }
      [[maybe_unused]] const bool watched = Skim && std::exchange(ps.watch_next, false);
      [[maybe_unused]] const bool item_list = Skim && std::exchange(ps.list_next, false);
      [[maybe_unused]] const bool counted = Skim && std::exchange(ps.counted_next, false);
      if constexpr (Skim) {
        ps.keep_next = false;
        if (watched) {
          ps.in_watched = true;
          ps.watched_depth = depth;
        }
      }
      ++r.position;
      skip_ws(r);
      if (!at_end(r) && peek(r) == ']') {
        ++r.position;
        if constexpr (Skim) {
          ps.skimmed_items = 0;
          if (watched) {
            ps.shape.watched_length = 0;
            ps.in_watched = false;
          }
        } else if (kept_array) {
          ps.in_kept_array = false;
        }
        return JsonValue::array();
      }
      const std::size_t base = ps.items.size();
      std::size_t count = 0;
      for (;;) {
        skip_ws(r);
        if constexpr (Skim) {
          if (watched) ps.weight_of_item = 1;
          parse_value<true>(ps, depth + 1);
          if (watched) ps.shape.item_weight += ps.weight_of_item;
          ++count;
        } else {
          ps.items.push_back(parse_value<false>(ps, depth + 1));
        }
        if (ps.failed) return JsonValue();
        skip_ws(r);
        if (at_end(r)) return ps.fail();
        const char c = peek(r);
        ++r.position;
        if (c == ']') break;
        if (c != ',') return ps.fail();
      }
      if constexpr (Skim) {
        if (watched) {
          ps.shape.watched_length = count;
          ps.in_watched = false;
        }
        if (item_list) ps.shape.longest_item_list = std::max(ps.shape.longest_item_list, count);
        if (counted) ps.weight_of_item = count;
        ps.skimmed_items = count;
        return JsonValue();
      } else {
        if (kept_array) ps.in_kept_array = false;
        JsonValue::Array items(std::make_move_iterator(ps.items.begin() + static_cast<std::ptrdiff_t>(base)),
                               std::make_move_iterator(ps.items.end()));
        ps.items.resize(base);
        return JsonValue(std::move(items));
      }
    }
    case '{': {
      if constexpr (Skim) {
        ps.watch_next = ps.keep_next = ps.list_next = ps.counted_next = false;
        if (ps.in_watched && depth == ps.watched_depth + 1) ps.counted_seen = false;
      } else {
        ps.kept_array_next = ps.keep_list_next = false;
      }
      ++r.position;
      skip_ws(r);
      if (!at_end(r) && peek(r) == '}') {
        ++r.position;
        return JsonValue::object();
      }
      const std::size_t base = ps.entries.size();
      for (;;) {
        skip_ws(r);
        // The key is read into its place on the stack; the value is moved
        // there once read, since reading it may grow the stack.
        const std::size_t at = ps.entries.size();
        if (at_end(r) || peek(r) != '"') return ps.fail();
        std::string_view plain;
        if constexpr (Skim) {
          if (!take_plain_string(r, plain)) {
            if (!parse_string_into(r, ps.scratch)) return ps.fail();
            plain = ps.scratch;
          }
          // Only the first member of a name counts, as json_object_get reads.
          if (depth == 0 && !ps.watched_seen && plain == ps.watched) {
            ps.watched_seen = ps.watch_next = true;
          } else if (depth == 0 && !ps.type_seen && plain == "type") {
            ps.type_seen = ps.keep_next = true;
          } else if (ps.in_watched && depth == ps.watched_depth + 1) {
            ps.list_next = true;
            if (!ps.counted_seen && !ps.counted.empty() && plain == ps.counted) ps.counted_seen = ps.counted_next = true;
          }
        } else {
          if (take_plain_string(r, plain)) {
            ps.entries.emplace_back(plain);
          } else {
            if (!parse_string_into(r, ps.scratch)) return ps.fail();
            ps.entries.emplace_back(ps.scratch);
          }
          if (!ps.kept.array.empty()) {
            const std::string& key = ps.entries.back().key;
            if (depth == 0 && key == ps.kept.array) {
              ps.kept_array_next = true;
            } else if (ps.in_kept_array && depth == ps.kept_array_depth + 1 && key == ps.kept.member) {
              ps.keep_list_next = true;
            }
          }
        }
        skip_ws(r);
        if (at_end(r) || peek(r) != ':') return ps.fail();
        ++r.position;
        skip_ws(r);
        JsonValue member = parse_value<Skim>(ps, depth + 1);
        if (ps.failed) return JsonValue();
        if constexpr (Skim) {
          // A member that was not an array or a text leaves its mark unused.
          ps.watch_next = ps.keep_next = ps.list_next = ps.counted_next = false;
        } else {
          ps.kept_array_next = ps.keep_list_next = false;
          ps.entries[at].value = std::move(member);
        }
        skip_ws(r);
        if (at_end(r)) return ps.fail();
        const char c = peek(r);
        ++r.position;
        if (c == '}') break;
        if (c != ',') return ps.fail();
      }
      if constexpr (Skim) {
        return JsonValue();
      } else {
        JsonValue::Object entries(std::make_move_iterator(ps.entries.begin() + static_cast<std::ptrdiff_t>(base)),
                                  std::make_move_iterator(ps.entries.end()));
        ps.entries.resize(base);
        return JsonValue(std::move(entries));
      }
    }
    case 't':
      if (!match_word(r, "true")) return ps.fail();
      return JsonValue(true);
    case 'f':
      if (!match_word(r, "false")) return ps.fail();
      return JsonValue(false);
    case 'n':
      if (!match_word(r, "null")) return ps.fail();
      return JsonValue();
    default: {
      const char c = peek(r);
      if (c != '-' && !is_digit(c)) return ps.fail();
      auto n = parse_number(r, !Skim);
      if (!n) return ps.fail();
      return JsonValue(*n);
    }
  }
}

}  // namespace

std::optional<std::string> json_parse_string(JsonReader& r) {
  std::string out;
  if (!parse_string_into(r, out)) return std::nullopt;
  return out;
}

std::optional<JsonValue> json_parse_value(JsonReader& r, std::uint32_t depth) {
  Parse ps(r);
  std::optional<JsonValue> out(parse_value<false>(ps, depth));
  if (ps.failed) return std::nullopt;
  return out;
}

namespace {

std::optional<JsonValue> parse_whole(std::string_view text, std::uint32_t depth_limit, bool keep_lone_surrogates,
                                     JsonKeptLists kept) {
  JsonReader r{text.data(), text.size(), 0, depth_limit, keep_lone_surrogates};
  skip_ws(r);
  Parse ps(r);
  ps.kept = kept;
  std::optional<JsonValue> out(parse_value<false>(ps, 0));
  if (ps.failed) return std::nullopt;
  skip_ws(r);
  if (!at_end(r)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<JsonValue> json_parse(std::string_view text, std::uint32_t depth_limit, bool keep_lone_surrogates) {
  return parse_whole(text, depth_limit, keep_lone_surrogates, {});
}

std::optional<JsonValue> json_parse(std::string_view text, std::uint32_t depth_limit, JsonKeptLists kept) {
  return parse_whole(text, depth_limit, false, kept);
}

std::optional<std::size_t> json_list_size(const JsonValue& list) {
  if (const JsonValue::Array* items = list.if_array()) return items->size();
  if (const std::string* form = list.if_kept_list())
    return form->size() > kKeptHeader ? static_cast<std::size_t>(get_le(*form, 0, 8)) : 0;
  return std::nullopt;
}

void json_for_each_item(const JsonValue& list, const std::function<void(const JsonValue&)>& visit) {
  if (const JsonValue::Array* items = list.if_array()) {
    for (const JsonValue& item : *items) visit(item);
    return;
  }
  const std::string* form = list.if_kept_list();
  if (!form || form->size() <= kKeptHeader) return;
  const auto depth = static_cast<std::uint32_t>(get_le(*form, 8, 4));
  // The text was checked when it was kept; a depth past the usual limit is
  // never read from it.
  const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(get_le(*form, 12, 4), kJsonDepthLimit));
  JsonReader r{form->data(), form->size(), kKeptHeader + 1, limit, (*form)[16] != 0};
  skip_ws(r);
  if (!at_end(r) && peek(r) == ']') return;
  for (;;) {
    skip_ws(r);
    std::optional<JsonValue> item = json_parse_value(r, depth);
    if (!item) return;
    visit(*item);
    skip_ws(r);
    if (at_end(r) || peek(r) != ',') return;
    ++r.position;
  }
}

std::optional<JsonShape> json_skim(std::string_view text, std::string_view watched, std::uint32_t depth_limit,
                                   std::string_view counted) {
  JsonReader r{text.data(), text.size(), 0, depth_limit, false};
  skip_ws(r);
  Parse ps(r);
  ps.watched = watched;
  ps.counted = counted;
  // No name watches the text itself, when it is an array.
  ps.watched_seen = ps.watch_next = watched.empty();
  parse_value<true>(ps, 0);
  if (ps.failed) return std::nullopt;
  skip_ws(r);
  if (!at_end(r)) return std::nullopt;
  return std::move(ps.shape);
}

// ---- writer ----

namespace {

// Copies the short pieces most writes are made of with fixed-size moves
// (two overlapping ones) instead of a call.
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

// The string the writers write into, each piece a store or a short copy
// rather than a checked append. Writing starts at `at`; the string's size
// beyond the write position is room, which the owner cuts off or keeps (see
// json_write_value). The writers take the position and give back where they
// stopped, so that it stays in a register across their byte stores (a store
// through a char pointer could change any member it lived in).
class Out {
 public:
  Out(std::string& s, std::size_t at, std::size_t room) : s_(s), at_(at) {
    if (s_.size() < at + room) s_.resize(at + room);
    end_ = s_.data() + s_.size();
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  char* start() { return s_.data() + at_; }
  std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - s_.data()); }

  // Room for `n` more bytes at p; gives where they go.
  [[gnu::always_inline]] char* room(char* p, std::size_t n) {
    if (static_cast<std::size_t>(end_ - p) < n) [[unlikely]] return grow(p, n);
    return p;
  }
  [[gnu::always_inline]] char* put(char* p, char ch) {
    p = room(p, 1);
    *p = ch;
    return p + 1;
  }
  template <std::size_t N>
  [[gnu::always_inline]] char* put_literal(char* p, const char (&d)[N]) {
    p = room(p, N - 1);
    copy_short(p, d, N - 1);
    return p + N - 1;
  }

 private:
  [[gnu::noinline]] char* grow(char* p, std::size_t n) {
    const std::size_t at = offset(p);
    s_.resize(std::max(s_.size() * 2, at + n + 256));
    end_ = s_.data() + s_.size();
    return s_.data() + at;
  }

  std::string& s_;
  std::size_t at_;
  char* end_;
};

// Appends to a string; on an exception the string keeps its earlier bytes.
class AppendOut : public Out {
 public:
  AppendOut(std::string& s, std::size_t room) : AppendOut(s, s.size(), room) {}
  ~AppendOut() { s_.resize(keep_); }
  void done(const char* p) { keep_ = offset(p); }

 private:
  AppendOut(std::string& s, std::size_t at, std::size_t room) : Out(s, at, room), s_(s), keep_(at) {}
  std::string& s_;
  std::size_t keep_;
};

// The escape of each byte that needs one, padded to a fixed-size copy; the
// last byte is its length. Only '"', '\\' and bytes below 0x20 are used.
struct Escape {
  char text[7];
  std::uint8_t length;
};
constexpr auto kEscapes = [] {
  std::array<Escape, '\\' + 1> table{};
  constexpr char kHex[] = "0123456789abcdef";
  for (int c = 0; c < 0x20; ++c) {
    table[c] = {{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15], 0}, 6};
  }
  const auto two = [&](int c, char e) { table[c] = {{'\\', e, 0, 0, 0, 0, 0}, 2}; };
  two('"', '"');
  two('\\', '\\');
  two('\b', 'b');
  two('\t', 't');
  two('\n', 'n');
  two('\f', 'f');
  two('\r', 'r');
  return table;
}();

// Eight bytes at a time: the top bit of each byte that is '"', '\\' or below
// 0x20. Bytes above the lowest marked one may be marked falsely (a borrow
// runs upwards), so only the lowest mark is used.
static_assert(std::endian::native == std::endian::little, "the word scan reads the lowest address as the low byte");
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline std::uint64_t escape_marks(std::uint64_t w) {
  const std::uint64_t quote = w ^ (kEveryByte * '"');
  const std::uint64_t slash = w ^ (kEveryByte * '\\');
  const std::uint64_t marks = ((quote - kEveryByte) & ~quote) | ((slash - kEveryByte) & ~slash) |
                              ((w - kEveryByte * 0x20) & ~w);
  return marks & (kEveryByte * 0x80);
}

// The first r (< 8) bytes at p as the low bytes of a word, the rest zero.
inline std::uint64_t load_short(const char* p, std::size_t r) {
  if (r >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + r - 4, 4);
    // The overlapping bytes are the same in both halves.
    return head | (std::uint64_t{tail} << (8 * (r - 4)));
  }
  if (r >= 2) {
    std::uint16_t head, tail;
    std::memcpy(&head, p, 2);
    std::memcpy(&tail, p + r - 2, 2);
    return head | (std::uint64_t{tail} << (8 * (r - 2)));
  }
  return r == 1 ? static_cast<unsigned char>(*p) : 0;
}

// Copies bytes from p to `to` until the first that needs an escape or `end`,
// and gives their count. It stores whole blocks, so up to 8 bytes past the
// count (and never past end - p + 8) are overwritten.
[[gnu::always_inline]] inline std::size_t copy_clean(const char* p, const char* end, char* to) {
  const char* const from = p;
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16, to += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x);
    const unsigned mask = stop_mask(x);
    if (mask) return static_cast<std::size_t>(p - from) + static_cast<unsigned>(__builtin_ctz(mask));
  }
#endif
  std::uint64_t w;
  for (; end - p >= 8; p += 8, to += 8) {
    std::memcpy(&w, p, 8);
    std::memcpy(to, &w, 8);
    if (const std::uint64_t marks = escape_marks(w)) {
      return static_cast<std::size_t>(p - from) + static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
    }
  }
  const auto r = static_cast<std::size_t>(end - p);
  if (r == 0) return static_cast<std::size_t>(p - from);
  w = load_short(p, r);
  std::memcpy(to, &w, 8);
  const std::uint64_t marks = escape_marks(w) & ((std::uint64_t{1} << (8 * r)) - 1);
  return static_cast<std::size_t>(p - from) + (marks ? static_cast<unsigned>(__builtin_ctzll(marks)) / 8 : r);
}

// Writes the quoted string; a key is followed by its ':'.
template <bool kKey>
char* write_string(std::string_view bytes, char* to, Out& out) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // The quotes, the bytes and the block stores' overrun.
  to = out.room(to, bytes.size() + 11);
  *to++ = '"';
  for (;;) {
    const std::size_t clean = copy_clean(p, end, to);
    p += clean;
    to += clean;
    if (p == end) break;
    // The escape's padded copy, the bytes left, their overrun and the closing.
    to = out.room(to, static_cast<std::size_t>(end - p) + 18);
    const Escape& e = kEscapes[static_cast<unsigned char>(*p++)];
    std::memcpy(to, &e, 8);
    to += e.length;
  }
  *to++ = '"';
  if constexpr (kKey) *to++ = ':';
  return to;
}

// The shortest digits of a non-integral x with few decimals, the common
// case, without a general formatting: the fewest decimals k for which the
// nearest integer m to |x| * 10^k reads back as |x| (m / 10^k, one correctly
// rounded division of exact operands). Below 2^50 the scaled value is within
// 1/8 of any m that reads back and the product's rounding error is below
// 1/8, so m is the only such integer and is found; fewer decimals mean fewer
// digits, so the fewest decimals give the shortest digits. Gives m with no
// trailing zero and its k (1 to 12), or false.
bool short_decimal(double x, std::uint64_t& digits, int& decimals) {
  constexpr double kLimit = 1125899906842624.0;  // 2^50
  constexpr double kRound = 4503599627370496.0;  // 2^52: adding it rounds to an integer, ties to even
  const double a = std::fabs(x);
  int k = 12;
  while (k > 0 && a * kExactPowers[k] >= kLimit) --k;
  if (k == 0) return false;
  const double m = (a * kExactPowers[k] + kRound) - kRound;
  if (m / kExactPowers[k] != a) return false;
  // Digits that read back with k decimals also do with more (zeros
  // appended), and the integer that reads back is the only one, so the one
  // for the most decimals holds those for fewer with zeros appended: the
  // fewest decimals are the most less its trailing zeros. At most 11 are
  // taken, in steps of 8, 4, 2 and 1.
  auto im = static_cast<std::uint64_t>(m);
  if (k > 8 && im % 100000000 == 0) im /= 100000000, k -= 8;
  if (k > 4 && im % 10000 == 0) im /= 10000, k -= 4;
  if (k > 2 && im % 100 == 0) im /= 100, k -= 2;
  if (k > 1 && im % 10 == 0) im /= 10, k -= 1;
  digits = im;
  decimals = k;
  return true;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of u so that they end at `end`; returns their start.
inline char* put_digits_before(std::uint64_t u, char* end) {
  while (u >= 100) {
    const std::uint64_t q = u / 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (u - q * 100), 2);
    u = q;
  }
  if (u >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * u, 2);
  } else {
    *--end = static_cast<char>('0' + u);
  }
  return end;
}

// Writes u / 10^k with its k (>= 1) decimals, the fraction zero-padded, so
// that it ends at `end`.
inline void put_fixed_before(std::uint64_t u, int k, char* end) {
  for (; k >= 2; k -= 2) {
    const std::uint64_t q = u / 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (u - q * 100), 2);
    u = q;
  }
  if (k == 1) {
    const std::uint64_t q = u / 10;
    *--end = static_cast<char>('0' + (u - q * 10));
    u = q;
  }
  *--end = '.';
  put_digits_before(u, end);
}

// The number of decimal digits of u.
inline int digit_count(std::uint64_t u) {
  static constexpr std::uint64_t kPowers[] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000,
                                              10000000000000000000u};
  // floor(log10(2) * bit length) is the count or one less. Setting the low
  // bit counts 0 as one digit and moves no other number across a power of ten.
  u |= 1;
  const int t = (64 - __builtin_clzll(u)) * 1233 >> 12;
  return t + 1 - (u < kPowers[t]);
}

// The longest text a number is written as: the shorter of the plain and
// exponent forms, whose exponent form has at most 17 digits, a sign, a point
// and "e-324".
constexpr std::size_t kNumberRoom = 32;

// An integer of magnitude below 1e15 at `out`; returns the end.
inline char* put_integer(std::int64_t i, char* out) {
  *out = '-';
  out += i < 0;
  const auto u = static_cast<std::uint64_t>(i < 0 ? -i : i);
  char* const end = out + digit_count(u);
  put_digits_before(u, end);
  return end;
}

// x = +-digits / 10^decimals, as short_decimal gives it, at `out`, in the
// plain or exponent form, whichever is shorter (plain on a tie); returns the end.
inline char* put_short_decimal(bool negative, std::uint64_t digits, int decimals, char* out) {
  const int n = digit_count(digits);
  const int k = decimals;
  *out = '-';
  out += negative;
  // With e = n - 1 - k the decimal exponent, the plain form has 2 + k
  // characters when e < 0 and n + 1 otherwise; the exponent form has the
  // digits, a point when n > 1 and four more (k <= 12 keeps e to 2 digits).
  const int e = n - 1 - k;
  if (e >= 0 || 2 + k <= (n > 1 ? n + 5 : 5)) {
    char* const end = out + (e >= 0 ? n + 1 : 2 + k);
    put_fixed_before(digits, k, end);
    return end;
  }
  char* p = out + (n > 1 ? n + 1 : 1);
  if (n > 1) put_fixed_before(digits, n - 1, p);
  else *out = static_cast<char>('0' + digits);
  p[0] = 'e';
  p[1] = '-';
  std::memcpy(p + 2, kDigitPairs + 2 * (-e), 2);
  return p + 4;
}

// Appends "e", the sign and at least two exponent digits; returns the new end.
char* put_exponent(char* p, int e) {
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  const int a = e < 0 ? -e : e;
  if (a < 10) *p++ = '0';
  return std::to_chars(p, p + 8, a).ptr;
}

void append_exponent(std::string& out, int e) {
  char buf[12];
  out.append(buf, put_exponent(buf, e));
}

void trim_fraction_zeros(std::string& s, std::size_t from) {
  const auto dot = s.find('.', from);
  if (dot == std::string::npos) return;
  std::size_t end = s.size();
  while (end > dot + 1 && s[end - 1] == '0') --end;
  if (end == dot + 1) end = dot;
  s.erase(end);
}

// Writes x at `out` (kNumberRoom bytes of room); returns the end.
char* format_number(double x, char* out) {
  if (std::fabs(x) < 1e15) {
    const auto i = static_cast<std::int64_t>(x);
    if (static_cast<double>(i) == x) return put_integer(i, out);
    std::uint64_t digits;
    int decimals;
    if (short_decimal(x, digits, decimals)) return put_short_decimal(x < 0, digits, decimals, out);
  } else if (!std::isfinite(x)) {
    return std::copy_n("null", 4, out);
  }
  // The shortest digits that read back as x, in the plain or the exponent
  // form, whichever is shorter (plain on a tie): what to_chars gives when no
  // format is named. The longest such text is 24 characters.
  return std::to_chars(out, out + kNumberRoom, x).ptr;
}

char* write_number(double x, char* to, Out& out) { return format_number(x, out.room(to, kNumberRoom)); }

char* write_container(const JsonValue& value, char* c, Out& out);

// One value; containers recurse, every other kind is written in place.
[[gnu::always_inline]] inline char* write_value(const JsonValue& value, char* c, Out& out) {
  switch (value.kind()) {
    case JsonKind::Null: return out.put_literal(c, "null");
    case JsonKind::Boolean: return value.as_bool() ? out.put_literal(c, "true") : out.put_literal(c, "false");
    case JsonKind::Number: return write_number(value.as_number(), c, out);
    case JsonKind::String: return write_string<false>(value.as_string(), c, out);
    case JsonKind::Array:
    case JsonKind::Object:
    case JsonKind::KeptList: break;
  }
  return write_container(value, c, out);
}

char* write_container(const JsonValue& value, char* c, Out& out) {
  if (value.if_kept_list()) {
    // As the array it stands for: each item built and written in turn.
    c = out.put(c, '[');
    bool first = true;
    json_for_each_item(value, [&](const JsonValue& item) {
      if (!std::exchange(first, false)) c = out.put(c, ',');
      c = write_value(item, c, out);
    });
    return out.put(c, ']');
  }
  if (const JsonValue::Array* items = value.if_array()) {
    c = out.put(c, '[');
    const JsonValue* item = items->data();
    const JsonValue* const last = item + items->size();
    if (item != last) {
      c = write_value(*item, c, out);
      while (++item != last) {
        c = out.put(c, ',');
        c = write_value(*item, c, out);
      }
    }
    return out.put(c, ']');
  }
  const JsonValue::Object& entries = value.as_object();
  c = out.put(c, '{');
  const JsonEntry* entry = entries.data();
  const JsonEntry* const last = entry + entries.size();
  if (entry != last) {
    c = write_string<true>(entry->key, c, out);
    c = write_value(entry->value, c, out);
    while (++entry != last) {
      c = out.put(c, ',');
      c = write_string<true>(entry->key, c, out);
      c = write_value(entry->value, c, out);
    }
  }
  return out.put(c, '}');
}

// The block each thread writes values into, kept between writes so that a
// stream of messages neither zero-fills nor re-copies it as it grows; a
// block grown past this is freed after the write.
constexpr std::size_t kScratchKeep = std::size_t{4} << 20;

std::string& write_scratch() {
  thread_local std::string scratch;
  return scratch;
}

}  // namespace

void json_write_string(std::string_view bytes, std::string& out) {
  AppendOut o(out, bytes.size() + 11);
  o.done(write_string<false>(bytes, o.start(), o));
}

void json_write_number(double x, std::string& out) {
  char buf[kNumberRoom];
  out.append(buf, format_number(x, buf));
}

std::string json_write_number(double x) {
  char buf[kNumberRoom];
  return std::string(buf, format_number(x, buf));
}

std::string format_number_precise(double x) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 16);
  std::string sci(buf, r.ptr);
  const auto epos = sci.find('e');
  int e = 0;
  std::from_chars(sci.data() + epos + (sci[epos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), e);
  if (e < -4 || e > 16) {
    std::string mantissa = sci.substr(0, epos);
    trim_fraction_zeros(mantissa, 0);
    append_exponent(mantissa, e);
    return mantissa;
  }
  auto f = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 16 - e);
  std::string plain(buf, f.ptr);
  trim_fraction_zeros(plain, 0);
  return plain;
}

void json_write_value(const JsonValue& value, std::string& out) {
  std::string& scratch = write_scratch();
  Out o(scratch, 0, 256);
  const std::size_t size = o.offset(write_value(value, o.start(), o));
  out.append(scratch.data(), size);
  if (scratch.size() > kScratchKeep) std::string().swap(scratch);
}

std::string json_to_string(const JsonValue& value) {
  std::string out;
  json_write_value(value, out);
  return out;
}

// ---- object and array helpers ----

const JsonValue* json_object_get(const JsonValue& value, std::string_view key) {
  const JsonValue::Object* entries = value.if_object();
  if (entries == nullptr) return nullptr;
  for (const JsonEntry& entry : *entries) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

JsonValue* json_object_get(JsonValue& value, std::string_view key) {
  return const_cast<JsonValue*>(json_object_get(static_cast<const JsonValue&>(value), key));
}

const JsonValue& json_object_get_or_null(const JsonValue& value, std::string_view key) {
  static const JsonValue kNull;
  const JsonValue* found = json_object_get(value, key);
  return found ? *found : kNull;
}

JsonValue& json_array_push(JsonValue& value, JsonValue element) {
  if (!value.is_array()) value = JsonValue::array();
  value.as_array().push_back(std::move(element));
  return value;
}

JsonValue& json_set_value(JsonValue& value, std::string_view key, JsonValue member) {
  if (!value.is_object()) value = JsonValue::object();
  for (JsonEntry& entry : value.as_object()) {
    if (entry.key == key) {
      entry.value = std::move(member);
      return value;
    }
  }
  value.as_object().push_back(JsonEntry{std::string(key), std::move(member)});
  return value;
}

JsonValue& json_set_number(JsonValue& v, std::string_view k, double n) { return json_set_value(v, k, JsonValue(n)); }
JsonValue& json_set_bool(JsonValue& v, std::string_view k, bool b) { return json_set_value(v, k, JsonValue(b)); }
JsonValue& json_set_text(JsonValue& v, std::string_view k, std::string_view t) {
  return json_set_value(v, k, JsonValue(std::string(t)));
}
JsonValue& json_set_text_owned(JsonValue& v, std::string_view k, std::string t) {
  return json_set_value(v, k, JsonValue(std::move(t)));
}
JsonValue& json_set_type(JsonValue& v, std::string_view type) { return json_set_text(v, "type", type); }

}  // namespace sandbox
