/*
 * Parses WTF-8 JSON text into script values in a single forward pass without native recursion. The
 * run loop reads one value at the current position; an opened container pushes a frame, and each
 * finished value completes the innermost frame until none is left. Array elements of all open
 * arrays share one stack, while object members are defined as soon as their value is complete. The
 * token readers share the position and leave it just past their token on success. Handles are held
 * unrooted throughout, which is allowed only because collection is barred for the whole parse.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_parser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/uri_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Bytes that end a run of plain string text: the quote, the backslash and
// the control characters.
constexpr std::array<bool, 256> make_string_stops() {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}
constexpr std::array<bool, 256> kStringStops = make_string_stops();

// The -1 for other characters lets the caller report the exact digit that is wrong.
int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The number of UTF-16 code units before byte `at` of WTF-8 text: a
// four-byte sequence counts two.
std::uint64_t json_utf16_position(std::string_view text, std::size_t at) {
  // Positions in messages count as script strings do, not in bytes. In {"😀":x the x is at byte 8
  // but is reported at position 6, because the four-byte character counts as two units.
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (!wtf8_is_continuation(b)) ++units;
    if (b >= 0xF0) ++units;
  }
  return units;
}

// One open container. Array elements live on the parser's shared element
// stack from `base` on; an object frame holds the object and the key of the
// member whose value is being parsed.
struct Frame {
  // For an array frame the object and the key are placeholders; its elements are found through the
  // base.
  Object object;
  PropertyKey key;
  // For [1,[2,3]] the outer array has base 0 and the inner one base 1. Closing the inner array
  // takes 2 and 3 off the shared stack, and the new array is then pushed as the outer's second
  // element.
  std::uint32_t base = 0;
  bool is_array = false;
};

class Parser {
 public:
  Parser(Agent& agent, std::string_view text) : agent_(agent), text_(text) {
    // Looked up once and used for every object of the text. The kept handle stays good because no
    // collection happens during the parse.
    object_prototype_ = realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                                          PrototypeIntrinsicId::ObjectPrototype);
  }

  Completion<Value> run();

 private:
  unsigned char at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
  bool at_end() const { return pos_ >= text_.size(); }
  void skip_whitespace() {
    while (pos_ < text_.size()) {
      unsigned char c = at(pos_);
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  // The errors, as thrown values.
  Thrown syntax_error(std::string message) {
    return Thrown{error_from_owned_message(agent_, ErrorKind::SyntaxError, std::move(message))};
  }
  std::string position_text(std::size_t at) const { return std::to_string(json_utf16_position(text_, at)); }
  // The end-of-input error at the end of the text, else the unexpected
  // token at `at`.
  Thrown unexpected(std::size_t at);
  Thrown after_value(std::size_t at) {
    return syntax_error("Unexpected non-whitespace character after JSON at position " + position_text(at));
  }
  Thrown nesting_error() {
    static_assert(kJsonNestingLimit == 5000, "the nesting message names the limit");
    return Thrown{error_from_static_message(agent_, ErrorKind::RangeError,
                                            "JSON text is nested deeper than 5000 levels")};
  }

  Completion<Value> string_value();
  Completion<Value> number_value();
  Completion<Value> literal(std::string_view word, Value value);
  Completion<PropertyKey> member_name();
  Value new_object() { return Object::make(Tag::Object, ordinary_object_create_empty(agent_, object_prototype_).raw()); }
  void define_member(Object object, PropertyKey key, Value value);

  Agent& agent_;
  std::string_view text_;
  std::size_t pos_ = 0;
  Object object_prototype_;
  MeterVec<Frame> frames_;
  MeterVec<Value> elements_;
};

Thrown Parser::unexpected(std::size_t at) {
  // Callers can pass a position at the end of the text without testing for it first.
  if (at >= text_.size()) return syntax_error("Unexpected end of JSON input");
  Wtf8CodePoint cp = wtf8_decode_at(text_, at);
  // A lone surrogate is not valid UTF-8, so the message shows U+FFFD in its place.
  std::string shown = cp.code_point >= 0xD800 && cp.code_point <= 0xDFFF ? std::string("\xEF\xBF\xBD")
                                                                          : std::string(text_.substr(at, cp.length));
  return syntax_error("Unexpected token '" + shown + "' in JSON at position " + position_text(at));
}

// The opening quote is at the position. A token without escapes is a view
// of the text; the first escape copies it into a buffer.
Completion<Value> Parser::string_value() {
  const std::size_t start = pos_ + 1;
  std::size_t i = start;
  const std::size_t n = text_.size();
  while (i < n && !kStringStops[at(i)]) ++i;
  // Any other stop, including the end of the text, falls through to the buffered loop, which is
  // where string errors are reported.
  if (i < n && at(i) == '"') {
    pos_ = i + 1;
    return string_from_text(agent_.heap, text_.substr(start, i - start));
  }
  std::string buffer;
  buffer.reserve(i - start + 16);
  buffer.append(text_.substr(start, i - start));
  for (;;) {
    // Reached when the closing quote is missing, also for a string without any escape.
    if (i >= n) return syntax_error("Unexpected end of JSON input");
    unsigned char c = at(i);
    if (c == '"') break;
    if (c < 0x20) {
      return syntax_error("Bad control character in string literal in JSON at position " + position_text(i));
    }
    if (c != '\\') {
      std::size_t run = i;
      while (i < n && !kStringStops[at(i)]) ++i;
      wtf8_push_wtf8(buffer, text_.substr(run, i - run));
      continue;
    }
    // Steps from the backslash to the character that names the escape.
    if (++i >= n) return syntax_error("Unexpected end of JSON input");
    char escaped = 0;
    switch (at(i)) {
      case '"': escaped = '"'; break;
      case '\\': escaped = '\\'; break;
      case '/': escaped = '/'; break;
      case 'b': escaped = '\b'; break;
      case 'f': escaped = '\f'; break;
      case 'n': escaped = '\n'; break;
      case 'r': escaped = '\r'; break;
      case 't': escaped = '\t'; break;
      case 'u': {
        std::uint32_t unit = 0;
        // The position is on the u, so the digits are at offsets 1 to 4, and the step of 5 below
        // leaves it just after the last one.
        for (int k = 1; k <= 4; ++k) {
          if (i + k >= n) return syntax_error("Unexpected end of JSON input");
          int d = hex_digit(at(i + k));
          if (d < 0) return syntax_error("Bad escaped character in JSON at position " + position_text(i + k));
          unit = unit * 16 + static_cast<std::uint32_t>(d);
        }
        // Passed on as a UTF-16 unit rather than a character: a pair written as two escapes
        // arrives as two separate calls.
        wtf8_append_code_unit(buffer, static_cast<std::uint16_t>(unit));
        i += 5;
        continue;
      }
      default: return syntax_error("Bad escaped character in JSON at position " + position_text(i));
    }
    buffer.push_back(escaped);
    ++i;
  }
  pos_ = i + 1;
  return string_from_owned(agent_.heap, std::move(buffer));
}

// The position is on "-" or a digit.
Completion<Value> Parser::number_value() {
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  std::size_t i = pos_;
  const bool negative = at(i) == '-';
  if (negative) ++i;
  if (i >= n || !is_digit(at(i))) return unexpected(i);
  const std::size_t int_start = i;
  // A leading zero ends the integer part. In [01] the number is 0, and the 1 is then reported as
  // an unexpected token at position 2.
  if (at(i) == '0') {
    ++i;
  } else {
    while (i < n && is_digit(at(i))) ++i;
  }
  const std::size_t int_digits = i - int_start;
  bool simple = true;
  if (i < n && at(i) == '.') {
    simple = false;
    ++i;
    if (i >= n || !is_digit(at(i))) return unexpected(i);
    while (i < n && is_digit(at(i))) ++i;
  }
  if (i < n && (at(i) == 'e' || at(i) == 'E')) {
    simple = false;
    ++i;
    if (i < n && (at(i) == '+' || at(i) == '-')) ++i;
    if (i >= n || !is_digit(at(i))) return unexpected(i);
    while (i < n && is_digit(at(i))) ++i;
  }
  // The position moves only once the whole token has been checked.
  pos_ = i;
  // Up to 15 digits stay below 2^53, so the integer and its conversion to double are exact. The
  // sign is applied to the double, which keeps -0 distinct from 0.
  if (simple && int_digits < 16) {
    std::int64_t magnitude = 0;
    for (std::size_t k = int_start; k < i; ++k) magnitude = magnitude * 10 + (at(k) - '0');
    double d = static_cast<double>(magnitude);
    return number_from_f64(agent_.heap, negative ? -d : d);
  }
  double d = 0;
  std::from_chars_result r = std::from_chars(text_.data() + start, text_.data() + i, d);
  // On this error from_chars leaves d untouched and does not say which end of the range was
  // passed, so the result is worked out from the digits.
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range either way: the decimal exponent of the
    // first significant digit tells overflow from underflow.
    std::int64_t first_significant = -1;
    std::size_t k = int_start;
    std::int64_t digit_index = 0;
    for (; k < i && at(k) != 'e' && at(k) != 'E'; ++k) {
      if (at(k) == '.') continue;
      if (at(k) != '0' && first_significant < 0) first_significant = digit_index;
      ++digit_index;
    }
    std::int64_t exponent = 0;
    bool exponent_negative = false;
    if (k < i) {
      ++k;
      if (at(k) == '+' || at(k) == '-') exponent_negative = at(k++) == '-';
      // Capped at 2^40, so an exponent with very many digits cannot overflow the integer; a value
      // that large already settles the answer.
      for (; k < i; ++k) exponent = std::min<std::int64_t>(exponent * 10 + (at(k) - '0'), 1ll << 40);
    }
    if (exponent_negative) exponent = -exponent;
    // The power of ten of the first nonzero digit. 1e400 gives 1 - 0 - 1 + 400 = 400 and so
    // infinity; 0.001e-400 gives 1 - 3 - 1 - 400 = -403 and so zero.
    std::int64_t magnitude = static_cast<std::int64_t>(int_digits) - first_significant - 1 + exponent;
    d = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) d = -d;
  }
  return number_from_f64(agent_.heap, d);
}

Completion<Value> Parser::literal(std::string_view word, Value value) {
  for (std::size_t k = 0; k < word.size(); ++k) {
    // Reports the first byte that differs: "trux" fails at position 3 on the x, and "tru" gives
    // the end-of-input error. Text directly after a full word is left for the caller to refuse.
    if (pos_ + k >= text_.size() || text_[pos_ + k] != word[k]) return unexpected(pos_ + k);
  }
  pos_ += word.size();
  return value;
}

// A member name and its colon; the position is on the name's quote.
Completion<PropertyKey> Parser::member_name() {
  // Also catches a trailing comma: in {"a":1,} the closing brace at position 7 is reported,
  // because a name must follow.
  if (at_end() || at(pos_) != '"') return unexpected(pos_);
  QW_TRY(name, string_value());
  skip_whitespace();
  if (at_end() || at(pos_) != ':') return unexpected(pos_);
  ++pos_;
  return property_key_from_str(agent_.heap, StringValue::unchecked(name));
}

// A repeated name redefines the member, so {"a":1,"a":2} ends with a as 2. The target is a new
// ordinary object, so a failed define is treated as fatal and not as a script error.
void Parser::define_member(Object object, PropertyKey key, Value value) {
  AllocResult<bool> r = ordinary_define_own_property(agent_, object, key, PropertyDescriptor::data(value, true, true, true));
  if (!r.ok() || !r.value()) engine_fatal("JSON.parse: a member could not be defined on its new object");
}

// The outer loop reads the start of a value and the inner loop puts finished values in their
// place. In the switch, break hands a finished value to the inner loop, while continue goes on
// with the first value inside a container just opened.
Completion<Value> Parser::run() {
  for (;;) {
    // A value starts at the position.
    Value value;
    skip_whitespace();
    if (at_end()) return unexpected(pos_);
    switch (at(pos_)) {
      case '"': {
        QW_TRY(s, string_value());
        value = s;
        break;
      }
      case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
        QW_TRY(number, number_value());
        value = number;
        break;
      }
      case 't': {
        QW_TRY(v, literal("true", kTrue));
        value = v;
        break;
      }
      case 'f': {
        QW_TRY(v, literal("false", kFalse));
        value = v;
        break;
      }
      case 'n': {
        QW_TRY(v, literal("null", Value::null()));
        value = v;
        break;
      }
      case '[': {
        ++pos_;
        skip_whitespace();
        // An empty array is finished on the spot without a frame, so it does not count toward the
        // nesting limit.
        if (!at_end() && at(pos_) == ']') {
          ++pos_;
          value = create_array_from_list(agent_, {});
          break;
        }
        if (frames_.size() >= kJsonNestingLimit) return nesting_error();
        frames_.push_back(Frame{Object::none(), PropertyKey(), static_cast<std::uint32_t>(elements_.size()), true});
        continue;
      }
      case '{': {
        Value object = new_object();
        ++pos_;
        skip_whitespace();
        if (!at_end() && at(pos_) == '}') {
          ++pos_;
          value = object;
          break;
        }
        // Tested before the first name is read, so text that is too deep gets the nesting error
        // even if that name is malformed.
        if (frames_.size() >= kJsonNestingLimit) return nesting_error();
        QW_TRY(key, member_name());
        frames_.push_back(Frame{Object::make(Tag::Object, object.handle()), key, 0, false});
        continue;
      }
      default: return unexpected(pos_);
    }
    // A value in hand: it completes the innermost frame's member or
    // element, or the whole text.
    for (;;) {
      // With no frame open the value is the whole result, and only whitespace may follow it.
      if (frames_.empty()) {
        skip_whitespace();
        if (!at_end()) return after_value(pos_);
        return value;
      }
      Frame& frame = frames_.back();
      if (frame.is_array) {
        elements_.push_back(value);
        skip_whitespace();
        if (!at_end() && at(pos_) == ',') {
          ++pos_;
          // Leaves the inner loop so that the outer one reads the next element. A closing bracket
          // right after the comma is then an unexpected token, as in [1,] at position 3.
          break;
        }
        if (at_end() || at(pos_) != ']') return unexpected(pos_);
        ++pos_;
        // The span points into the shared stack, so the array has to be built from it before the
        // stack is cut back to the base.
        std::span<const Value> items(elements_.data() + frame.base, elements_.size() - frame.base);
        value = create_array_from_list(agent_, items);
        elements_.truncate(frame.base);
      } else {
        define_member(frame.object, frame.key, value);
        skip_whitespace();
        if (!at_end() && at(pos_) == ',') {
          ++pos_;
          skip_whitespace();
          QW_TRY(key, member_name());
          // The same frame is used for the next member; only its key changes.
          frames_.back().key = key;
          break;
        }
        if (at_end() || at(pos_) != '}') return unexpected(pos_);
        ++pos_;
        // Taken out before the frame is dropped below, as the reference ends with it. The finished
        // container then goes round the inner loop as a value of the next frame out.
        value = frame.object;
      }
      frames_.truncate(frames_.size() - 1);
    }
  }
}

}  // namespace

Completion<Value> json_parse_text(Agent& agent, std::string_view text) {
  // The frames hold unrooted words: a collection here would leave them stale.
  NoGcGuard no_gc(agent.heap);
  Parser parser(agent, text);
  return parser.run();
}

}  // namespace kelvo
