/*
 * Turns HTML text into tokens, one for each call of tokenizer_next_token(), with a state machine
 * driven by the reader's current code point. On each pass a state either emits a token and
 * returns, or changes state and lets the loop go on to the next character. Everything that must
 * outlast a call, such as a half-replayed "<" or the second code point of a character reference,
 * is kept in TokenizerState, which tokenizer_init() has to set up first. Beside the
 * character-by-character rules there are shortcuts for plain ASCII text runs, names, values and
 * whole tags; they must leave the positions and counters that single steps would leave.
 */
#include "folia/tansy/tokenizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <optional>

#include "folia/tansy/char_refs.h"
#include "folia/tansy/parser.h"
#include "folia/tansy/tags.h"

namespace folia::tansy {
namespace {

// Negative, so it can't equal a byte or a code point, and a test such as `c < 0` refuses it
// together with other non-characters.
constexpr std::int32_t kEof = -1;

// Counts CR (13) as space, while the kSpace byte class leaves it out: a CR in the source has to
// end a run and go through the reader.
bool is_space(std::int32_t c) { return c == 9 || c == 10 || c == 12 || c == ' ' || c == 13; }
bool is_upper(std::int32_t c) { return c >= 'A' && c <= 'Z'; }
bool is_alpha(std::int32_t c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
// Only A to Z change, 65 becoming 97 for instance; kEof and code points beyond ASCII come back as
// they are, so callers needn't test for them.
std::int32_t lower(std::int32_t c) { return is_upper(c) ? c + 32 : c; }

// Byte classes for the states that take a run of bytes at once: a class bit
// is set for the ASCII bytes that state would handle one by one in exactly the
// same way (no CR, NUL or control, none that ends or changes the state).
enum ByteClass : std::uint8_t {
  kText = 1,       // text: not '<' or '&'
  kSpace = 2,      // whitespace among the kText bytes
  kTagName = 4,    // tag names
  kAttrName = 8,   // attribute names
  kValueDq = 16,   // double-quoted attribute values
  kValueSq = 32,   // single-quoted attribute values
  kValueUq = 64,   // unquoted attribute values
  kComment = 128,  // comment text
};

// Built at compile time. Bytes from 128 up keep class 0, so a run of any class ends at the first
// byte of a multi-byte character. As an example, '=' gets kText, kTagName, kValueDq, kValueSq and
// kComment, but neither kAttrName nor kValueUq, because it ends an attribute name and is an error
// in an unquoted value.
constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> c{};
  auto in = [](int b, const char* set) {
    for (; *set; ++set)
      if (b == *set) return true;
    return false;
  };
  for (int b = 0; b < 128; ++b) {
    bool printable = b >= 0x20 && b < 0x7F;
    bool space = b == '\t' || b == '\n' || b == '\f' || b == ' ';
    bool spaced = printable || space;  // printable or whitespace, no CR
    std::uint8_t v = 0;
    if (spaced && !in(b, "<&")) v |= kText;
    if (space) v |= kSpace;
    if (printable && !space && !in(b, "/>")) v |= kTagName;
    if (printable && !space && !in(b, "/>=\"'<")) v |= kAttrName;
    if (spaced && !in(b, "\"&")) v |= kValueDq;
    if (spaced && !in(b, "'&")) v |= kValueSq;
    // '/' stays in this class: in `<a href=x/>` the value is "x/" and the tag is not self-closing.
    if (printable && !space && !in(b, ">&\"'<=`")) v |= kValueUq;
    // A '-' may begin the end of the comment, so S_COMMENT has to see it by itself.
    if (spaced && b != '-') v |= kComment;
    c[static_cast<std::size_t>(b)] = v;
  }
  return c;
}
constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

// Eight bytes at a time: masks with the high bit of each byte that is zero,
// equal to c, or below n (n at most 0x80). Each mask is exact in every byte
// (no borrow crosses into the next), so the lowest set bit finds the first
// such byte.
namespace word {
static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
inline std::uint64_t load(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// Adding 0x7F to the low seven bits carries into the high bit unless they are all zero, and `| x`
// covers bytes whose own high bit is set. So 0x01 gives 0x80 and is not marked, 0x80 gives 0xFF
// and is not marked, and 0x00 gives 0x7F, whose clear high bit turns into the mark. A byte's sum
// is at most 0xFE, so nothing spills into the next byte.
inline std::uint64_t zero(std::uint64_t x) { return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh; }
inline std::uint64_t eq(std::uint64_t w, unsigned char c) { return zero(w ^ (kOnes * c)); }
// The same trick with a smaller addend: for n = 0x20 it adds 0x60, so 0x1F becomes 0x7F and is
// marked while 0x20 becomes 0x80 and is not. Bytes from 0x80 up are left unmarked through `| w`; a
// caller that wants to stop there adds `w & kHigh` itself.
inline std::uint64_t below(std::uint64_t w, unsigned n) {
  return ~(((w & ~kHigh) + kOnes * (0x80 - n)) | w) & kHigh;
}
// Bytes before the first one a nonzero stop mask marks.
inline std::size_t first(std::uint64_t stop) { return static_cast<std::size_t>(std::countr_zero(stop)) / 8; }
}  // namespace word

// Bytes of a quoted attribute value's run from p (fewer than `left`): up to
// the quote, '&', or a byte below 0x20 or from 0x7F on (kValueDq or
// kValueSq without tabs and line breaks).
std::size_t quoted_value_run(const unsigned char* p, std::size_t left, unsigned char quote) {
  std::size_t m = 0;
  // Words are loaded only while eight bytes are left, so the load can't read past the end; the
  // last seven bytes at most are tested one at a time below.
  for (; m + 8 <= left; m += 8) {
    const std::uint64_t w = word::load(p + m);
    // All stop reasons are joined in one mask before the search, so the lowest set bit is the
    // earliest stop of any kind. A quote in byte 2 sets bit 23, and 23 / 8 gives 2 bytes before
    // it.
    const std::uint64_t stop =
        word::below(w, 0x20) | word::eq(w, quote) | word::eq(w, '&') | word::eq(w, 0x7F) | (w & word::kHigh);
    if (stop) return m + word::first(stop);
  }
  while (m < left && p[m] >= 0x20 && p[m] < 0x7F && p[m] != quote && p[m] != '&') ++m;
  return m;
}

// The bytes of the class from the reader's offset on, when the current
// character is the byte there and of the class; 0 otherwise.
std::size_t class_run(const InputReader& r, std::uint8_t cls) {
  std::int32_t c = r.current;
  // The sign test comes first, so the text is not read when the current character is kEof.
  // Comparing with the source byte refuses a current character that the reader presents
  // differently from what stands in the text; such a character must be handled singly.
  if (c < 0 || c >= 0x80 || static_cast<unsigned char>(r.text[r.offset]) != c || !(kByteClass[static_cast<std::size_t>(c)] & cls))
    return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(r.text) + r.offset;
  std::size_t n = 1, left = r.end - r.offset;
  while (n < left && (kByteClass[p[n]] & cls)) ++n;
  return n;
}

// Folds the state numbers into the coarser groups that error details carry; state 14, for example,
// falls in group 3. It works on the numeric values of the S_ constants, so renumbering or
// inserting a state means changing these ranges too.
std::uint32_t state_group(std::uint32_t s) {
  if (s == 0) return 0;
  if (s == 1 || s == 3 || s == 40) return 1;
  if (s == 2 || (s >= 10 && s <= 12)) return 2;
  if (s == 4 || (s >= 13 && s <= 15)) return 3;
  if (s == 6) return 4;
  if (s == 5 || (s >= 16 && s <= 32)) return 5;
  if ((s >= 7 && s <= 9) || s == 33) return 6;
  if (s == 42) return 7;
  if (s >= 34 && s <= 36) return 8;
  if ((s >= 37 && s <= 39) || s == 41) return 9;
  if (s == 43 || (s >= 45 && s <= 50)) return 11;
  if (s == 44 || (s >= 51 && s <= 66)) return 12;
  return 13;
}

// What the helpers share during one call of tokenizer_next_token(). `ok` starts true, is only ever
// turned false, and becomes the call's return value, so an error met several states before the
// token is emitted still shows in the result.
struct Run {
  TokenizerState& t;
  HtmlToken& tok;
  bool ok = true;
};

// Clears `ok` even when no error list was given. The detail is taken from the reader and the state
// as they are now, so a caller has to report before it changes t.state or moves the input.
void error(Run& R, std::uint32_t kind) {
  R.ok = false;
  if (!R.t.errors) return;
  auto& r = R.t.reader;
  HtmlParseError e;
  e.source_offset = r.offset;
  e.detail = TokenizerDetail{r.current, state_group(R.t.state)};
  e.kind = kind;
  e.position = r.position;
  parse_error_append(*R.t.errors, std::move(e));
}

// Closes the token: moves past its last character unless it is reconsumed,
// and sets its span and position.
void finish(Run& R, std::uint32_t type) {
  auto& t = R.t;
  auto& r = t.reader;
  // With reconsume set, the current character belongs to the next token and the span ends before
  // it. The flag is cleared here because an emit returns from the main loop without reaching the
  // code at its bottom; left set, it would make the next call read a character twice.
  if (!t.reconsume) input_next(r);
  t.reconsume = false;
  std::size_t end = r.offset;
  std::size_t span_end = end;
  // A CR as the last source byte is left out of the span, but the next token still starts at
  // `end`, so that CR lies in neither span. A token made of a lone CR gets length 0.
  if (span_end > t.token_start && r.text[span_end - 1] == '\r') --span_end;
  R.tok.source_text = make_span(t.token_start, span_end > t.token_start ? span_end - t.token_start : 0);
  R.tok.position = t.token_start_position;
  R.tok.type = type;
  t.token_start = end;
  t.token_start_position = r.position;
}

// A construct that emits nothing: the next token starts after it.
void restart_token(TokenizerState& t) {
  t.token_start = t.reader.offset;
  t.token_start_position = t.reader.position;
}

// The order matters: NUL is tested first, so it stays kTokNul inside a CDATA section, and CDATA
// comes before whitespace, so a space in there is kTokCdata.
std::uint32_t char_type(const TokenizerState& t, std::int32_t cp) {
  if (cp == 0) return kTokNul;
  if (t.in_cdata) return kTokCdata;
  if (cp == 9 || cp == 10 || cp == 12 || cp == 13 || cp == ' ') return kTokWhitespace;
  return kTokCharacter;
}

// The code point may differ from the source characters the span covers, as with a character
// reference. The emit ends the call, so a caller sets the next state, and reconsume where it is
// needed, beforehand.
bool emit_char(Run& R, std::int32_t cp) {
  R.tok.code_point = cp;
  finish(R, char_type(R.t, cp));
  return R.ok;
}

// Reconsume keeps the reader at the end, so a further call in a text state gives the end token
// again. If the input stopped inside a tag, token_start is still at its '<' and the span covers
// the unfinished tag.
bool emit_eof(Run& R) {
  R.t.reconsume = true;
  R.tok.code_point = -1;
  finish(R, kTokEof);
  return R.ok;
}

// The buffer is cleared after the move because a moved-from string has no specified content, and
// the next construct appends to it.
bool emit_comment(Run& R) {
  R.tok.comment = std::move(R.t.temporary_buffer);
  R.t.temporary_buffer.clear();
  R.t.state = S_DATA;
  finish(R, kTokComment);
  return R.ok;
}

// Replaced by a fresh token after the move, so that the next DOCTYPE does not inherit identifiers
// or the quirks flag.
bool emit_doctype(Run& R) {
  R.tok.doctype = std::move(R.t.doctype);
  R.t.doctype = DoctypeToken{};
  R.t.state = S_DATA;
  finish(R, kTokDoctype);
  return R.ok;
}

// Common exit for tags read by the states. Attributes and a trailing '/' on an end tag are
// dropped: `</p class=x>` comes out with an empty list and self_closing false. The tokenizer's own
// list is cleared in both cases, since its elements may have been moved from.
bool emit_tag(Run& R) {
  auto& t = R.t;
  auto& tok = R.tok;
  tok.tag = t.tag;
  tok.name = t.tag_buffer;
  tok.attributes.clear();
  if (t.is_start_tag) {
    // The token's list is sized to the attributes read (usually its first
    // block); the tokenizer's own list keeps its room for the next tag.
    tok.attributes.assign(std::make_move_iterator(t.attributes.begin()), std::make_move_iterator(t.attributes.end()));
    tok.self_closing = t.self_closing;
    // end_tag_name() compares against this to decide whether an end tag closes the current text
    // element, so an end tag must not change it.
    t.last_start_tag = t.tag;
  } else {
    tok.self_closing = false;
  }
  t.attributes.clear();
  t.self_closing = false;
  t.state = S_DATA;
  finish(R, t.is_start_tag ? kTokStartTag : kTokEndTag);
  return R.ok;
}

// Emits the next replayed character of the temporary buffer.
bool replay_step(Run& R) {
  auto& t = R.t;
  // Each byte in the buffer stands for one source character. finish() moves the reader one
  // character for each, so after the last one the reader stands right after the replayed text.
  std::int32_t c = static_cast<unsigned char>(t.temporary_buffer[t.replay_index++]);
  if (t.replay_index >= t.temporary_buffer.size()) t.replay = false;
  return emit_char(R, c);
}

// No tag follows after all: go back to the "<" and give the characters seen
// as text, then continue in `next`.
bool replay(Run& R, std::uint32_t next) {
  auto& t = R.t;
  // The buffer must hold at least the '<' that start_lt() puts there, as replay_step() reads its
  // first byte unchecked. When "</di" in RCDATA turns out not to be the closing tag, four calls
  // give '<', '/', 'd' and 'i' as characters, and `next` then reads on from the character after
  // them.
  t.state = next;
  input_rewind(t.reader);
  t.replay = true;
  t.replay_index = 0;
  return replay_step(R);
}

// Sets the mark that replay() goes back to and that begin_tag() takes as the tag's source start,
// and makes the token begin at the '<'. The buffer collects the characters as written from here
// on, in case they have to be given as text.
void start_lt(TokenizerState& t, std::uint32_t next) {
  input_set_mark(t.reader);
  restart_token(t);
  t.temporary_buffer.clear();
  t.temporary_buffer.push_back('<');
  t.state = next;
}

// Resets everything a tag builds up, as an earlier tag cut off by the end of input is never
// emitted and leaves its name and attributes behind. The mark must still be the one set at this
// tag's '<'.
void begin_tag(TokenizerState& t, bool start) {
  t.is_start_tag = start;
  t.tag_buffer.clear();
  t.tag = kTagNone;
  t.attributes.clear();
  t.self_closing = false;
  t.attr_open = false;
  t.drop_next_value = false;
  // Clearing even an empty map wipes its buckets.
  if (!t.attribute_names.empty()) t.attribute_names.clear();
  t.tag_source_start = t.reader.mark;
  t.tag_start_position = t.reader.mark_position;
}

// The attribute is put in the list before its name is known, with an empty span that
// end_attribute_name() completes. attr_open records that this is still to be done, so that a
// second close has no effect.
void begin_attribute(TokenizerState& t) {
  t.attr_open = true;
  t.attr_name.clear();
  t.drop_next_value = false;
  HtmlAttribute& a = t.attributes.emplace_back();
  a.source_name = make_span(t.reader.offset, 0);
  a.name_start = t.reader.position;
}

// Up to seven attributes are compared by a plain scan; accepting the eighth fills the map with all
// eight names, and later ones are looked up there. whole_start_tag() sizes its array by this
// constant so that it never needs the map.
constexpr std::size_t kAttributeIndexFrom = 8;

// The attribute name ends at the current character.
void end_attribute_name(Run& R) {
  auto& t = R.t;
  if (!t.attr_open) return;
  t.attr_open = false;
  HtmlAttribute& a = t.attributes.back();
  a.source_name.length = t.reader.offset - a.source_name.start;
  // An attribute without a value has its name's span as its value span; end_value() overwrites it
  // when a value follows.
  a.source_value = a.source_name;
  a.name_end = t.reader.position;
  // Names compare up to their first zero byte.
  const std::string_view key = until_nul(t.attr_name);
  const auto index = static_cast<std::uint32_t>(t.attributes.size() - 1);
  std::optional<std::uint32_t> existing;
  // The map is either empty or holds every accepted name of this tag, so a non-empty map can be
  // trusted to answer alone. The scan stops before `index`, the new attribute itself, whose name
  // is not stored yet.
  if (!t.attribute_names.empty()) {
    auto it = t.attribute_names.find(std::string(key));
    if (it != t.attribute_names.end()) existing = it->second;
  } else {
    for (std::uint32_t i = 0; i < index; ++i)
      if (until_nul(t.attributes[i].name) == key) {
        existing = i;
        break;
      }
  }
  if (existing) {
    // The first attribute of a name wins. `a` refers to the removed element from here on, so this
    // branch must return without touching it.
    t.attributes.pop_back();
    R.ok = false;
    if (t.errors) {
      HtmlParseError e;
      e.source_offset = t.reader.offset;
      e.detail = DuplicateAttributeDetail{t.attr_name, *existing, index};
      e.kind = 24;
      e.position = t.reader.position;
      parse_error_append(*t.errors, std::move(e));
    }
    // The states still read the duplicate's value. Without this flag end_value() would store it in
    // the last attribute left in the list: in `<a x=1 x=2>` the first x would end up as "2".
    t.drop_next_value = true;
    return;
  }
  // The name goes into the arena because attr_name is cleared for the next attribute.
  a.name = t.arena.copy(t.attr_name);
  if (!t.attribute_names.empty()) {
    t.attribute_names.emplace(std::string(key), index);
  } else if (t.attributes.size() >= kAttributeIndexFrom) {
    for (std::uint32_t i = 0; i < t.attributes.size(); ++i)
      t.attribute_names.emplace(std::string(until_nul(t.attributes[i].name)), i);
  }
}

// For a quoted value this runs at the opening quote, so the source span holds both quotes while
// the value holds neither: `"ab"` has a span of 4 and a value of 2 bytes.
void begin_value(TokenizerState& t) {
  t.attr_value.clear();
  t.value_start = t.reader.offset;
  t.value_start_position = t.reader.position;
}

// The value ends before `end_offset` (the closing quote included for quoted values).
void end_value(TokenizerState& t, std::size_t end_offset, SourcePosition end_position) {
  // The flag applies to one value only and is cleared here, so the next attribute's value is kept.
  if (t.drop_next_value || t.attributes.empty()) {
    t.drop_next_value = false;
    return;
  }
  HtmlAttribute& a = t.attributes.back();
  a.value = t.arena.copy(t.attr_value);
  t.attr_value.clear();
  a.source_value = make_span(t.value_start, end_offset - t.value_start);
  a.value_start = t.value_start_position;
  a.value_end = end_position;
}

// Takes a run of n bytes (from class_run) into `out`, lower-cased when asked,
// as n passes of the current state would; the state then reconsumes the byte
// that ended the run. `spaced`: the run's class holds whitespace.
void take_run(Run& R, std::size_t n, std::string& out, bool lower_case, bool spaced) {
  auto& t = R.t;
  auto& r = t.reader;
  const char* p = r.text + r.offset;
  std::size_t at = out.size();
  out.append(p, n);
  if (lower_case) {
    // Folds from the source over the bytes just appended, leaving what `out` held before the run
    // unchanged.
    fold_ascii_copy(out.data() + at, p, n);
  }
  // The main loop has already counted one pass for this state, so a run of 5 bytes adds 4.
  if (t.state_counters) bump_by(t.state_counters[t.state], n - 1);
  input_advance_ascii(r, n, spaced);
  // The reader now stands on the byte after the run; without this the loop would step over it
  // unseen.
  t.reconsume = true;
}

// Emits the text run that starts at the current character, when the tree
// builder takes runs and the run holds more than one character.
bool emit_text_run(Run& R) {
  auto& t = R.t;
  auto& r = t.reader;
  // A run may only start where the token starts. If the token already covers earlier source
  // characters, the character goes through emit_char(), whose span takes them in.
  if (!t.text_runs || r.offset != t.token_start) return false;
  std::int32_t c = r.current;
  if (c < 0 || c >= 0x80 || static_cast<unsigned char>(r.text[r.offset]) != c) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(r.text) + r.offset;
  // run_length is 32 bits wide, so a longer text is cut here and goes on in the next token.
  const std::size_t left = std::min<std::size_t>(r.end - r.offset, 0xFFFFFFFFu);
  std::size_t n = 0;
  std::uint32_t spaces = 0;
  bool breaks = false;  // tabs or line feeds, which move the position unevenly
  for (; n < left; ++n) {
    std::uint8_t cls = kByteClass[p[n]];
    if (!(cls & kText)) break;
    if (cls & kSpace) {
      ++spaces;
      // Spaces and form feeds advance one column like letters do, so only tabs and line feeds make
      // input_advance_ascii() look at the bytes.
      breaks |= p[n] != ' ' && p[n] != '\f';
    }
  }
  // Nothing has been changed yet, so the caller can still emit the single character in the usual
  // way.
  if (n < 2) return false;
  auto& tok = R.tok;
  tok.code_point = r.current;
  tok.run_length = static_cast<std::uint32_t>(n);
  tok.run_spaces = spaces;
  // The run is whitespace only when every byte is: "a b" has n = 3 and spaces = 1 and is a
  // character token. A consumer that treats the two differently can use run_spaces to see that a
  // mixed run holds some.
  tok.type = spaces == n ? kTokWhitespace : kTokCharacter;
  tok.source_text = make_span(t.token_start, n);
  tok.position = t.token_start_position;
  if (t.state_counters) bump_by(t.state_counters[t.state], n - 1);
  input_advance_ascii(r, n, breaks);
  // Does the work of finish(), which is not called because the reader is already past the run. No
  // CR can be in a kText run, so the span needs no trimming.
  t.reconsume = false;
  t.token_start = r.offset;
  t.token_start_position = r.position;
  return true;
}

// A whole start tag read in one pass when it is plain: printable ASCII with
// no tab or line break, names and values the run classes take whole, no
// character reference, no duplicate and fewer attributes than the name index
// starts at, and no parse error. The tag, attributes, spans, positions and
// state counters come out as the states would make them a character at a
// time; for any other tag nothing is changed and the states read it.
// Called at the tag's first name character, in the tag open state; answers
// whether it emitted the tag.
bool whole_start_tag(Run& R) {
  // Above the `closed` label only locals are written. That is what lets each early return hand the
  // tag to the states, so any change to the tokenizer, the token or the reader has to stay below
  // it.
  auto& t = R.t;
  auto& r = t.reader;
  if (r.tab_stop == 0) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(r.text);
  const std::size_t base = r.offset;
  const std::size_t end = r.end;
  // Bytes of the class from q on.
  auto run = [&](std::size_t q, std::uint8_t cls) {
    std::size_t m = 0;
    while (q + m < end && (kByteClass[s[q + m]] & cls)) ++m;
    return m;
  };
  // Each attribute's offsets; set as its parts are read.
  struct Piece {
    std::size_t name, name_end;
    std::size_t value_open;  // the quote, or the first byte of an unquoted value
    std::size_t value, value_end;
    bool has_value, quoted;
  };
  // Left uninitialised; only the first `count` entries are read. Its seven places also mean that
  // an eighth attribute sends the tag to the states.
  std::array<Piece, kAttributeIndexFrom - 1> pieces;
  std::size_t count = 0;
  // Counter additions for the tag name state and the attribute states, which
  // run from S_BEFORE_ATTR_NAME to S_SELF_CLOSING: each state counts every
  // byte it reads, a byte handed on to the next state counted again there.
  std::uint32_t add_name = 0;
  std::array<std::uint32_t, S_SELF_CLOSING - S_BEFORE_ATTR_NAME + 1> add{};
  auto count_in = [&](std::uint32_t st, std::size_t n) { add[st - S_BEFORE_ATTR_NAME] += static_cast<std::uint32_t>(n); };
  // The byte at `at` when it is printable ASCII; -1 (the tag is not plain)
  // for the end and any other byte.
  auto byte_at = [&](std::size_t at) -> int {
    if (at >= end) return -1;
    const unsigned char c = s[at];
    return c < 0x20 || c >= 0x7F ? -1 : c;
  };
  auto spaces_from = [&](std::size_t at) {
    std::size_t n = 0;
    while (at + n < end && s[at + n] == ' ') ++n;
    return n;
  };
  std::size_t q = base + run(base, kTagName);
  const std::size_t name_end = q;
  // Counts the name bytes; the byte that ends the name is added through `after` below. For `<br>`
  // that makes 2 + 1 = 3 passes of the tag name state.
  add_name = static_cast<std::uint32_t>(name_end - base);
  bool self_closing = false;
  // The states are read in the order a plain tag passes them; any byte a
  // state would not take as a plain tag does gives the tag to the states.
  std::uint32_t* after = &add_name;  // the tag name state, then the after-value state
  std::uint32_t gap = S_BEFORE_ATTR_NAME;
  Piece* a = nullptr;
  int b = 0;
  std::size_t m = 0;
after_name_or_value:
  b = byte_at(q);
  if (b < 0) return false;
  ++*after;
  if (b == '>') goto closed;
  ++q;
  if (b == '/') goto solidus;
  // Catches a quoted value directly followed by another name, as in `x="1"y`, which the states
  // report as an error.
  if (b != ' ') return false;
  gap = S_BEFORE_ATTR_NAME;
before_name:
  m = spaces_from(q);
  // The state reads the m spaces and the byte that ends them, hence m + 1; the counts below follow
  // the same pattern.
  count_in(gap, m + 1);
  q += m;
  b = byte_at(q);
  if (b < 0) return false;
  if (b == '>') goto closed;
  if (b == '/') {
    ++q;
    goto solidus;
  }
  // An '=', a quote or a '<' can't start a plain name; the states report those.
  if (!(kByteClass[b] & kAttrName) || count == pieces.size()) return false;
  a = &pieces[count];
  a->name = q;
  a->has_value = a->quoted = false;
  m = run(q, kAttrName);
  count_in(S_ATTR_NAME, m + 1);
  q += m;
  b = byte_at(q);
  if (b < 0) return false;
  if (b != ' ' && b != '/' && b != '>' && b != '=') return false;
  a->name_end = q;
  {
    const std::size_t len = a->name_end - a->name;
    // There are at most six earlier names, so comparing pairs is cheap. Names are still as written
    // in the source here, so the bytes are folded for the comparison: `<a ID=1 id=2>` is a
    // duplicate and goes to the states.
    for (std::size_t i = 0; i < count; ++i) {
      if (pieces[i].name_end - pieces[i].name != len) continue;
      std::size_t k = 0;
      while (k < len && kAsciiLower[s[pieces[i].name + k]] == kAsciiLower[s[a->name + k]]) ++k;
      if (k == len) return false;
    }
  }
  ++count;
  if (b == '>') goto closed;
  ++q;
  if (b == '/') goto solidus;
  if (b == ' ') {
    // If an '=' comes after the spaces, as in `x =1`, the kAttrName test at before_name refuses it
    // and the states, which tie the value to x, read the tag.
    gap = S_AFTER_ATTR_NAME;
    goto before_name;
  }
  // After '=': spaces, then a quoted or an unquoted value.
  m = spaces_from(q);
  count_in(S_BEFORE_ATTR_VALUE, m + 1);
  q += m;
  b = byte_at(q);
  if (b < 0 || b == '>') return false;
  if (b == '"' || b == '\'') {
    a->has_value = a->quoted = true;
    a->value_open = q;
    a->value = ++q;
    m = quoted_value_run(s + q, end - q, static_cast<unsigned char>(b));
    count_in(b == '"' ? S_ATTR_VALUE_DQ : S_ATTR_VALUE_SQ, m + 1);
    q += m;
    // The run may also have stopped at '&', a tab, a non-ASCII byte or the end of the text; only
    // the matching quote keeps the tag plain.
    if (byte_at(q) != b) return false;
    a->value_end = q++;
    after = &add[S_AFTER_ATTR_VALUE - S_BEFORE_ATTR_NAME];
    goto after_name_or_value;
  }
  a->has_value = true;
  a->value_open = a->value = q;
  m = run(q, kValueUq);
  if (m == 0) return false;
  count_in(S_ATTR_VALUE_UQ, m + 1);
  q += m;
  b = byte_at(q);
  // The UQ state itself reads the space and goes to S_BEFORE_ATTR_NAME, so control goes to
  // before_name and not through the after-value state. A '/' never shows up here, being part of
  // the value.
  if (b != ' ' && b != '>') return false;
  a->value_end = q;
  if (b == '>') goto closed;
  ++q;
  gap = S_BEFORE_ATTR_NAME;
  goto before_name;
solidus:
  b = byte_at(q);
  if (b < 0) return false;
  count_in(S_SELF_CLOSING, 1);
  // A '/' not followed by '>', as in `<a/b>`, is a parse error and is left to the states.
  if (b != '>') return false;
  self_closing = true;
closed:

  // The tag is plain: give it as the states would have built and emitted
  // it, its attributes made in the token's own list.
  auto position_at = [&](std::size_t at) {
    // Holds only because each byte since `base` is printable ASCII, with one column and one offset
    // per byte: a name three bytes on has both raised by 3.
    SourcePosition p = r.position;
    p.column += static_cast<std::uint32_t>(at - base);
    p.offset += static_cast<std::uint32_t>(at - base);
    return p;
  };
  auto& tok = R.tok;
  t.is_start_tag = true;
  // The name is made in the token itself; the states' name buffer is
  // cleared or overwritten before any tag reads it again.
  tok.name.assign(r.text + base, name_end - base);
  fold_ascii_copy(tok.name.data(), r.text + base, name_end - base);
  // The lookup folds case itself; it reads the source, not the bytes just
  // stored.
  t.tag = tag_lookup(std::string_view(r.text + base, name_end - base));
  t.attributes.clear();
  t.self_closing = false;
  t.attr_open = false;
  t.drop_next_value = false;
  if (!t.attribute_names.empty()) t.attribute_names.clear();
  t.tag_source_start = r.mark;
  t.tag_start_position = r.mark_position;
  tok.attributes.clear();
  tok.attributes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Piece& pc = pieces[i];
    HtmlAttribute& a = tok.attributes.emplace_back();
    a.source_name = make_span(pc.name, pc.name_end - pc.name);
    a.name_start = position_at(pc.name);
    a.name_end = position_at(pc.name_end);
    const std::size_t name_length = pc.name_end - pc.name;
    // The folded name is written straight into the arena and the attribute only views it, so names
    // last as long as the arena.
    char* name = static_cast<char*>(t.arena.allocate(name_length, 1));
    fold_ascii_copy(name, r.text + pc.name, name_length);
    a.name = std::string_view(name, name_length);
    a.source_value = a.source_name;
    if (pc.has_value) {
      const std::size_t value_end = pc.quoted ? pc.value_end + 1 : pc.value_end;
      const std::string_view value(r.text + pc.value, pc.value_end - pc.value);
      // A value of at least source_values_from bytes is a view into the input, not a copy, so the
      // input text has to stay alive and unchanged as long as the token's attributes are used.
      a.value = value.size() >= t.source_values_from ? value : t.arena.copy(value);
      a.source_value = make_span(pc.value_open, value_end - pc.value_open);
      a.value_start = position_at(pc.value_open);
      a.value_end = position_at(value_end);
      // Leaves these fields at the last value read, as begin_value() would.
      t.value_start = pc.value_open;
      t.value_start_position = a.value_start;
    }
  }
  // The states' name buffer is not filled: each attribute they begin clears it.
  t.attr_value.clear();
  if (t.state_counters) {
    bump_by(t.state_counters[S_TAG_NAME], add_name);
    // Only the tag name state counts in a tag that ends at its name.
    if (q != name_end)
      for (std::size_t i = 0; i < add.size(); ++i)
        if (add[i]) bump_by(t.state_counters[S_BEFORE_ATTR_NAME + i], add[i]);
  }
  // At `closed`, q is the offset of the '>' on every path. The reader stops on it, and finish()
  // then steps past it and ends the span after it.
  input_advance_ascii(r, q - base, false);
  tok.tag = t.tag;
  tok.self_closing = self_closing;
  t.last_start_tag = t.tag;
  t.state = S_DATA;
  finish(R, kTokStartTag);
  return true;
}

// A plain end tag, its name and then ">", read in one pass from its first
// name character (in the tag name state, reconsuming): the name, counters,
// span and position come out as the tag name state makes them. Answers
// whether it emitted the tag.
bool whole_end_tag(Run& R) {
  auto& t = R.t;
  auto& r = t.reader;
  // Returning false changes nothing, and S_TAG_NAME, already set with reconsume, then reads the
  // name. `</p >` takes that way, because a space and not '>' follows the name.
  const std::size_t n = class_run(r, kTagName);
  if (n == 0 || n >= r.end - r.offset || r.text[r.offset + n] != '>') return false;
  t.tag_buffer.resize(n);
  fold_ascii_copy(t.tag_buffer.data(), r.text + r.offset, n);
  t.tag = tag_lookup(std::string_view(r.text + r.offset, n));
  // The state counts each name character and the ">".
  if (t.state_counters) bump_by(t.state_counters[S_TAG_NAME], n + 1);
  input_advance_ascii(r, n, false);
  // The reader now stands on the '>'; with reconsume still set, finish() would leave it to become
  // text.
  t.reconsume = false;
  emit_tag(R);
  return true;
}

// Gives the position after the current character without moving the reader. One column is right
// because it is called only at a closing quote.
SourcePosition position_after(const InputReader& r) {
  SourcePosition p = r.position;
  p.offset += r.width;
  p.column += 1;
  return p;
}

// An end tag name in a text state: appropriate only for the last start tag.
// Answers whether a token was emitted.
bool end_tag_name(Run& R, std::uint32_t text_state) {
  auto& t = R.t;
  std::int32_t c = t.reader.current;
  if (is_space(c) || c == '/' || c == '>') {
    t.tag = tag_lookup(t.tag_buffer);
    // An unknown name looks up as kTagNone, so it is ruled out first; otherwise it would match
    // whenever last_start_tag is kTagNone too. In text opened by a title tag, `</b>` fails here
    // and is replayed as text.
    if (t.tag != kTagNone && t.tag == t.last_start_tag) {
      if (c == '>') {
        emit_tag(R);
        return true;
      }
      // From here it is an ordinary end tag: the attribute states read the rest up to '>', and
      // emit_tag() drops what they gathered.
      t.state = is_space(c) ? S_BEFORE_ATTR_NAME : S_SELF_CLOSING;
      return false;
    }
  } else if (is_alpha(c)) {
    // Two copies are kept: the lower-cased one for the lookup, and the one as written for
    // replay(), so that `</B` in text comes back with its capital.
    t.tag_buffer.push_back(static_cast<char>(lower(c)));
    t.temporary_buffer.push_back(static_cast<char>(c));
    return false;
  }
  replay(R, text_state);
  return true;
}

}  // namespace

// Resets the whole state, so settings such as text_runs, current_node_foreign and
// source_values_from have to be made after this call. The reader works on the caller's buffer,
// which must outlive the tokenizing.
void tokenizer_init(TokenizerState& t, const char* text, std::size_t length, HtmlErrorList* errors,
                    std::uint32_t* state_counters) {
  t = TokenizerState{};
  t.errors = errors;
  t.state_counters = state_counters;
  input_init(t.reader, text, length, errors);
  t.token_start = 0;
  t.token_start_position = t.reader.position;
}

// Fills `tok` with the next token. A false result means a parse error was met on the way; the
// token is still valid, and kTokEof is the sign to stop. Only the fields belonging to the token's
// type are set, so others may hold values from an earlier token when the same object is reused.
bool tokenizer_next_token(TokenizerState& t, HtmlToken& tok) {
  Run R{t, tok};
  auto& r = t.reader;
  tok.run_length = 0;
  // The second code point of a character reference. The reader is already past the reference, so
  // reconsume keeps finish() from skipping the next character, and this token gets an empty span.
  if (t.buffered_char >= 0) {
    std::int32_t c = t.buffered_char;
    t.buffered_char = -1;
    t.reconsume = true;
    return emit_char(R, c);
  }
  if (t.replay && t.replay_index < t.temporary_buffer.size()) return replay_step(R);
  t.replay = false;
  // Rules that emit return; rules that only change state fall through to the
  // advance at the bottom (unless they reconsume).
  for (;;) {
    // Counts passes, not characters: a character that one state hands to the next by reconsume is
    // counted in both.
    if (t.state_counters) bump(t.state_counters[t.state]);
    const std::int32_t c = r.current;
    switch (t.state) {
      case S_DATA:
        if (c == '&') {
          t.state = S_CHARREF_DATA;
          t.reconsume = true;
        } else if (c == '<') {
          start_lt(t, S_TAG_OPEN);
        } else if (c == 0) {
          error(R, 2);
          return emit_char(R, 0);
        } else if (c == kEof) {
          return emit_eof(R);
        } else {
          if (emit_text_run(R)) return R.ok;
          return emit_char(R, c);
        }
        break;
      case S_CHARREF_DATA:
      case S_CHARREF_RCDATA: {
        std::uint32_t back = t.state == S_CHARREF_DATA ? S_DATA : S_RCDATA;
        CharRefResult res = char_ref_consume(r, ' ', false);
        if (!res.ok) R.ok = false;
        t.state = back;
        // When no reference was recognised, the '&' is an ordinary character and finish() steps
        // past it. Otherwise the reader already stands after the reference, so the emit must not
        // advance again. A negative `second` simply leaves buffered_char empty.
        if (res.first < 0) return emit_char(R, '&');
        t.buffered_char = res.second;
        t.reconsume = true;
        return emit_char(R, res.first);
      }
      // These text states are entered in this switch only from their own substates, and
      // S_PLAINTEXT not at all; they take effect when t.state is set from outside between calls.
      case S_RCDATA:
      case S_RAWTEXT:
      case S_SCRIPT:
      case S_PLAINTEXT:
        if (c == '&' && t.state == S_RCDATA) {
          t.state = S_CHARREF_RCDATA;
          t.reconsume = true;
        } else if (c == '<' && t.state != S_PLAINTEXT) {
          start_lt(t, t.state == S_RCDATA ? S_RCDATA_LT : t.state == S_RAWTEXT ? S_RAWTEXT_LT : S_SCRIPT_LT);
        } else if (c == 0) {
          error(R, 2);
          // Replaced here, so the token is kTokCharacter, whereas the data state passes the zero
          // on as kTokNul and leaves the choice to the consumer.
          return emit_char(R, 0xFFFD);
        } else if (c == kEof) {
          return emit_eof(R);
        } else {
          if (emit_text_run(R)) return R.ok;
          return emit_char(R, c);
        }
        break;
      case S_TAG_OPEN:
        if (c == '!') {
          t.state = S_MARKUP_DECL;
        } else if (c == '/') {
          t.temporary_buffer.push_back('/');
          t.state = S_END_TAG_OPEN;
        } else if (is_alpha(c)) {
          if (whole_start_tag(R)) return R.ok;
          begin_tag(t, true);
          t.state = S_TAG_NAME;
          t.reconsume = true;
        } else if (c == '?') {
          error(R, 8);
          // From here the buffer holds comment text and no longer characters to replay. The '?' is
          // reconsumed and so becomes part of it: `<?x>` gives the comment "?x".
          t.temporary_buffer.clear();
          t.state = S_BOGUS_COMMENT;
          t.reconsume = true;
        } else {
          error(R, 10);
          // For "<3" only '<' is in the buffer: it comes out as a character, and the data state
          // then reads the '3'.
          return replay(R, S_DATA);
        }
        break;
      case S_END_TAG_OPEN:
        if (is_alpha(c)) {
          begin_tag(t, false);
          t.state = S_TAG_NAME;
          t.reconsume = true;
          if (whole_end_tag(R)) return R.ok;
        } else if (c == '>') {
          error(R, 11);
          t.state = S_DATA;
          // "</>" emits nothing. The '>' is passed by hand so that restart_token() sees the offset
          // after it, and reconsume then stops the loop from advancing a second time.
          input_next(r);
          restart_token(t);
          t.reconsume = true;
        } else if (c == kEof) {
          error(R, 12);
          return replay(R, S_DATA);
        } else {
          error(R, 13);
          t.temporary_buffer.clear();
          t.state = S_BOGUS_COMMENT;
          t.reconsume = true;
        }
        break;
      case S_TAG_NAME:
        if (is_space(c) || c == '/' || c == '>') {
          t.tag = tag_lookup(t.tag_buffer);
          if (c == '>') return emit_tag(R);
          t.state = c == '/' ? S_SELF_CLOSING : S_BEFORE_ATTR_NAME;
        } else if (c == 0) {
          error(R, 2);
          append_code_point(t.tag_buffer, 0xFFFD);
        } else if (c == kEof) {
          error(R, 9);
          // No token is made from a tag cut off by the end of input; the data state sees kEof
          // again and emits the end token.
          t.state = S_DATA;
          t.reconsume = true;
        } else if (std::size_t n = class_run(r, kTagName)) {
          take_run(R, n, t.tag_buffer, true, false);
        } else {
          append_code_point(t.tag_buffer, lower(c));
        }
        break;
      case S_RCDATA_LT:
      case S_RAWTEXT_LT: {
        std::uint32_t text = t.state == S_RCDATA_LT ? S_RCDATA : S_RAWTEXT;
        if (c == '/') {
          t.temporary_buffer.push_back('/');
          t.state = text == S_RCDATA ? S_RCDATA_END_OPEN : S_RAWTEXT_END_OPEN;
        } else {
          return replay(R, text);
        }
        break;
      }
      case S_RCDATA_END_OPEN:
      case S_RAWTEXT_END_OPEN:
      case S_SCRIPT_END_OPEN:
      case S_SCRIPT_ESC_END_OPEN: {
        std::uint32_t text = t.state == S_RCDATA_END_OPEN    ? S_RCDATA
                             : t.state == S_RAWTEXT_END_OPEN ? S_RAWTEXT
                             : t.state == S_SCRIPT_END_OPEN  ? S_SCRIPT
                                                             : S_SCRIPT_ESC;
        if (is_alpha(c)) {
          begin_tag(t, false);
          // Relies on each of these end-tag-open states being numbered directly before its
          // end-tag-name state.
          t.state += 1;
          t.reconsume = true;
        } else {
          return replay(R, text);
        }
        break;
      }
      case S_RCDATA_END_NAME:
        if (end_tag_name(R, S_RCDATA)) return R.ok;
        break;
      case S_RAWTEXT_END_NAME:
        if (end_tag_name(R, S_RAWTEXT)) return R.ok;
        break;
      case S_SCRIPT_END_NAME:
        if (end_tag_name(R, S_SCRIPT)) return R.ok;
        break;
      case S_SCRIPT_ESC_END_NAME:
        if (end_tag_name(R, S_SCRIPT_ESC)) return R.ok;
        break;
      case S_SCRIPT_LT:
        if (c == '/') {
          t.temporary_buffer.push_back('/');
          t.state = S_SCRIPT_END_OPEN;
        } else if (c == '!') {
          t.temporary_buffer.push_back('!');
          // Rewind and replay "<!", then the escape-start state reads on.
          t.state = S_SCRIPT_ESC_START;
          input_rewind(r);
          t.replay = true;
          t.replay_index = 0;
          return replay_step(R);
        } else {
          return replay(R, S_SCRIPT);
        }
        break;
      case S_SCRIPT_ESC_START:
      case S_SCRIPT_ESC_START_DASH:
        if (c == '-') {
          // Both dashes of "<!--" are given as text, and the second leads straight to the
          // dash-dash state, so a '>' right after it already ends the escape.
          t.state = t.state == S_SCRIPT_ESC_START ? S_SCRIPT_ESC_START_DASH : S_SCRIPT_ESC_DASH_DASH;
          return emit_char(R, '-');
        }
        t.state = S_SCRIPT;
        t.reconsume = true;
        break;
      case S_SCRIPT_ESC:
      case S_SCRIPT_ESC_DASH:
      case S_SCRIPT_ESC_DASH_DASH:
        if (c == '-') {
          t.state = t.state == S_SCRIPT_ESC ? S_SCRIPT_ESC_DASH : S_SCRIPT_ESC_DASH_DASH;
          return emit_char(R, '-');
        } else if (c == '<') {
          start_lt(t, S_SCRIPT_ESC_LT);
        } else if (c == '>' && t.state == S_SCRIPT_ESC_DASH_DASH) {
          t.state = S_SCRIPT;
          return emit_char(R, '>');
        } else if (c == 0) {
          error(R, 2);
          t.state = S_SCRIPT_ESC;
          return emit_char(R, 0xFFFD);
        } else if (c == kEof) {
          error(R, 14);
          t.state = S_DATA;
          return emit_eof(R);
        } else {
          t.state = S_SCRIPT_ESC;
          return emit_char(R, c);
        }
        break;
      case S_SCRIPT_ESC_LT:
        if (c == '/') {
          t.temporary_buffer.push_back('/');
          t.state = S_SCRIPT_ESC_END_OPEN;
        } else if (is_alpha(c)) {
          // Only the '<' is replayed, so S_SCRIPT_DESC_START reads the name again from its first
          // letter, this time giving out each letter and gathering it in script_buffer.
          t.script_buffer.clear();
          return replay(R, S_SCRIPT_DESC_START);
        } else {
          return replay(R, S_SCRIPT_ESC);
        }
        break;
      case S_SCRIPT_DESC_START:
      case S_SCRIPT_DESC_END: {
        bool start = t.state == S_SCRIPT_DESC_START;
        if (is_space(c) || c == '/' || c == '>') {
          // Only the exact word "script" changes the level. After `<script>` in escaped text, the
          // next `</script>` merely leads back from S_SCRIPT_DESC to S_SCRIPT_ESC as text; one
          // read in S_SCRIPT_ESC can close the element.
          bool script = t.script_buffer == "script";
          t.state = start ? (script ? S_SCRIPT_DESC : S_SCRIPT_ESC) : (script ? S_SCRIPT_ESC : S_SCRIPT_DESC);
          return emit_char(R, c);
        } else if (is_alpha(c)) {
          t.script_buffer.push_back(static_cast<char>(lower(c)));
          return emit_char(R, c);
        }
        t.state = start ? S_SCRIPT_ESC : S_SCRIPT_DESC;
        t.reconsume = true;
        break;
      }
      case S_SCRIPT_DESC:
      case S_SCRIPT_DESC_DASH:
      case S_SCRIPT_DESC_DASH_DASH:
        if (c == '-') {
          t.state = t.state == S_SCRIPT_DESC ? S_SCRIPT_DESC_DASH : S_SCRIPT_DESC_DASH_DASH;
          return emit_char(R, '-');
        } else if (c == '<') {
          t.state = S_SCRIPT_DESC_LT;
          // No tag can begin at this level, so the '<' is emitted at once and neither mark nor
          // replay is needed.
          return emit_char(R, '<');
        } else if (c == '>' && t.state == S_SCRIPT_DESC_DASH_DASH) {
          t.state = S_SCRIPT;
          return emit_char(R, '>');
        } else if (c == 0) {
          error(R, 2);
          t.state = S_SCRIPT_DESC;
          return emit_char(R, 0xFFFD);
        } else if (c == kEof) {
          error(R, 14);
          t.state = S_DATA;
          return emit_eof(R);
        } else {
          t.state = S_SCRIPT_DESC;
          return emit_char(R, c);
        }
        break;
      case S_SCRIPT_DESC_LT:
        if (c == '/') {
          t.script_buffer.clear();
          t.state = S_SCRIPT_DESC_END;
          return emit_char(R, '/');
        }
        t.state = S_SCRIPT_DESC;
        t.reconsume = true;
        break;
      case S_BEFORE_ATTR_NAME:
      case S_AFTER_ATTR_NAME:
        if (is_space(c)) {
          // stays
        } else if (c == '/') {
          t.state = S_SELF_CLOSING;
        } else if (c == '>') {
          return emit_tag(R);
        } else if (c == '=' && t.state == S_AFTER_ATTR_NAME) {
          t.state = S_BEFORE_ATTR_VALUE;
        } else if (c == kEof) {
          error(R, 15);
          t.state = S_DATA;
          t.reconsume = true;
        } else {
          begin_attribute(t);
          // At the start of a name '=' is an error but becomes the name's first character. After a
          // finished name the branch above has already taken it as the separator.
          if (c == '=') {
            error(R, 16);
            t.attr_name.push_back('=');
            t.state = S_ATTR_NAME;
          } else {
            t.state = S_ATTR_NAME;
            t.reconsume = true;
          }
        }
        break;
      case S_ATTR_NAME:
        if (is_space(c) || c == '/' || c == '>' || c == '=' || c == kEof) {
          // Closed before the end of input is looked at or the tag emitted, so the name and the
          // duplicate check are complete in either case.
          end_attribute_name(R);
          if (c == kEof) {
            error(R, 15);
            t.state = S_DATA;
            t.reconsume = true;
          } else if (c == '>') {
            return emit_tag(R);
          } else {
            t.state = c == '/' ? S_SELF_CLOSING : c == '=' ? S_BEFORE_ATTR_VALUE : S_AFTER_ATTR_NAME;
          }
        } else if (c == 0) {
          error(R, 2);
          append_code_point(t.attr_name, 0xFFFD);
        } else if (std::size_t n = class_run(r, kAttrName)) {
          take_run(R, n, t.attr_name, true, false);
        } else {
          if (c == '"' || c == '\'' || c == '<') error(R, 16);
          append_code_point(t.attr_name, lower(c));
        }
        break;
      case S_BEFORE_ATTR_VALUE:
        if (is_space(c)) {
        } else if (c == '"' || c == '\'') {
          begin_value(t);
          t.state = c == '"' ? S_ATTR_VALUE_DQ : S_ATTR_VALUE_SQ;
        } else if (c == '>') {
          // `x=` straight before '>' keeps the attribute. end_value() does not run, so its value
          // span stays that of the name.
          error(R, 20);
          t.drop_next_value = false;
          return emit_tag(R);
        } else if (c == kEof) {
          error(R, 19);
          t.state = S_DATA;
          t.reconsume = true;
        } else {
          begin_value(t);
          t.state = S_ATTR_VALUE_UQ;
          t.reconsume = true;
        }
        break;
      case S_ATTR_VALUE_DQ:
      case S_ATTR_VALUE_SQ: {
        std::int32_t quote = t.state == S_ATTR_VALUE_DQ ? '"' : '\'';
        if (c == quote) {
          // The reader still stands on the closing quote, so its width is added to take the quote
          // into the span; an unquoted value ends before the current character instead.
          end_value(t, r.offset + r.width, position_after(r));
          t.state = S_AFTER_ATTR_VALUE;
        } else if (c == '&') {
          t.return_state = t.state;
          t.state = S_CHARREF_ATTR;
          t.reconsume = true;
        } else if (c == 0) {
          error(R, 2);
          append_code_point(t.attr_value, 0xFFFD);
        } else if (c == kEof) {
          error(R, quote == '"' ? 17 : 18);
          t.state = S_DATA;
          t.reconsume = true;
        } else if (std::size_t n = class_run(r, quote == '"' ? kValueDq : kValueSq)) {
          take_run(R, n, t.attr_value, false, true);
        } else {
          append_code_point(t.attr_value, c);
        }
        break;
      }
      case S_ATTR_VALUE_UQ:
        if (is_space(c) || c == '>') {
          end_value(t, r.offset, r.position);
          if (c == '>') return emit_tag(R);
          t.state = S_BEFORE_ATTR_NAME;
        } else if (c == '&') {
          t.return_state = t.state;
          t.state = S_CHARREF_ATTR;
          t.reconsume = true;
        } else if (c == 0) {
          error(R, 2);
          append_code_point(t.attr_value, 0xFFFD);
        } else if (c == kEof) {
          error(R, 19);
          t.state = S_DATA;
          t.reconsume = true;
        } else if (std::size_t n = class_run(r, kValueUq)) {
          take_run(R, n, t.attr_value, false, false);
        } else {
          if (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`') error(R, 21);
          append_code_point(t.attr_value, c);
        }
        break;
      case S_CHARREF_ATTR: {
        std::int32_t extra = t.return_state == S_ATTR_VALUE_DQ ? '"' : t.return_state == S_ATTR_VALUE_SQ ? '\'' : '>';
        CharRefResult res = char_ref_consume(r, extra, true);
        if (!res.ok) R.ok = false;
        t.state = t.return_state;
        if (res.first < 0) {
          // The '&' itself is the current character here, so the loop may step past it. After a
          // recognised reference the reader is already on the next character, and without the
          // reconsume below that one would be lost.
          t.attr_value.push_back('&');
        } else {
          append_code_point(t.attr_value, res.first);
          if (res.second >= 0) append_code_point(t.attr_value, res.second);
          t.reconsume = true;
        }
        break;
      }
      case S_AFTER_ATTR_VALUE:
        if (is_space(c)) {
          t.state = S_BEFORE_ATTR_NAME;
        } else if (c == '/') {
          t.state = S_SELF_CLOSING;
        } else if (c == '>') {
          return emit_tag(R);
        } else if (c == kEof) {
          error(R, 22);
          t.state = S_DATA;
          t.reconsume = true;
        } else {
          error(R, 23);
          t.state = S_BEFORE_ATTR_NAME;
          t.reconsume = true;
        }
        break;
      case S_SELF_CLOSING:
        if (c == '>') {
          t.self_closing = true;
          return emit_tag(R);
        } else if (c == kEof) {
          error(R, 25);
          t.state = S_DATA;
          t.reconsume = true;
        } else {
          // A stray '/' is reported and otherwise ignored: `<a/b>` reads on with an attribute b.
          error(R, 26);
          t.state = S_BEFORE_ATTR_NAME;
          t.reconsume = true;
        }
        break;
      case S_BOGUS_COMMENT:
        // Takes the whole comment in one pass, so the state is counted once however long it is. A
        // '>' is passed by finish(); at the end of input nothing is left to pass.
        while (r.current != '>' && r.current != kEof) {
          append_code_point(t.temporary_buffer, r.current == 0 ? 0xFFFD : r.current);
          input_next(r);
        }
        if (r.current == kEof) t.reconsume = true;
        return emit_comment(R);
      case S_MARKUP_DECL:
        // After a match the reader already stands behind the matched text, and without one the
        // current character is still to be read as comment text, so the loop must not advance in
        // either case.
        t.reconsume = true;
        if (input_match(r, "--", 2, true)) {
          t.temporary_buffer.clear();
          t.state = S_COMMENT_START;
        } else if (input_match(r, "DOCTYPE", 7, false)) {
          t.state = S_DOCTYPE;
        } else if (t.current_node_foreign && input_match(r, "[CDATA[", 7, true)) {
          t.in_cdata = true;
          t.state = S_CDATA;
          // Moves the token start behind "<![CDATA[", so the opening is in no token's span. While
          // in_cdata is set, char_type() marks the characters as kTokCdata.
          restart_token(t);
        } else {
          error(R, 27);
          t.temporary_buffer.clear();
          t.state = S_BOGUS_COMMENT;
        }
        break;
      case S_COMMENT_START:
      case S_COMMENT_START_DASH: {
        bool dash = t.state == S_COMMENT_START_DASH;
        if (c == '-') {
          t.state = dash ? S_COMMENT_END : S_COMMENT_START_DASH;
        } else if (c == '>') {
          // `<!-->` and `<!--->` both end here with an empty comment; the dash held by the second
          // is dropped.
          error(R, 29);
          return emit_comment(R);
        } else if (c == kEof) {
          error(R, 28);
          t.reconsume = true;
          return emit_comment(R);
        } else {
          // A dash is held back while it could belong to the closing "-->" and is put into the
          // text only once another character follows.
          if (dash) t.temporary_buffer.push_back('-');
          if (c == 0) {
            error(R, 2);
            append_code_point(t.temporary_buffer, 0xFFFD);
          } else {
            append_code_point(t.temporary_buffer, c);
          }
          t.state = S_COMMENT;
        }
        break;
      }
      case S_COMMENT:
      case S_COMMENT_END_DASH:
        if (c == '-') {
          t.state = t.state == S_COMMENT ? S_COMMENT_END_DASH : S_COMMENT_END;
        } else if (c == kEof) {
          error(R, 28);
          t.reconsume = true;
          return emit_comment(R);
        } else if (std::size_t n = t.state == S_COMMENT ? class_run(r, kComment) : 0) {
          take_run(R, n, t.temporary_buffer, false, true);
        } else {
          if (t.state == S_COMMENT_END_DASH) t.temporary_buffer.push_back('-');
          if (c == 0) {
            error(R, 2);
            append_code_point(t.temporary_buffer, 0xFFFD);
          } else {
            append_code_point(t.temporary_buffer, c);
          }
          t.state = S_COMMENT;
        }
        break;
      case S_COMMENT_END:
        if (c == '>') {
          return emit_comment(R);
        } else if (c == '!') {
          error(R, 30);
          t.state = S_COMMENT_END_BANG;
        } else if (c == '-') {
          error(R, 31);
          // The last two dashes always stay pending, so a third moves one into the text:
          // `<!--a--->` gives "a-".
          t.temporary_buffer.push_back('-');
        } else if (c == kEof) {
          error(R, 28);
          t.reconsume = true;
          return emit_comment(R);
        } else {
          error(R, c == 0 ? 2 : 29);
          // The pending "--" did not end the comment and goes back into the text, so `a--b` keeps
          // both dashes.
          t.temporary_buffer.append("--");
          append_code_point(t.temporary_buffer, c == 0 ? 0xFFFD : c);
          t.state = S_COMMENT;
        }
        break;
      case S_COMMENT_END_BANG:
        if (c == '-') {
          // "--!" did not end the comment either and is restored, while the new '-' may start
          // another ending. On '>' the three characters are dropped.
          t.temporary_buffer.append("--!");
          t.state = S_COMMENT_END_DASH;
        } else if (c == '>') {
          return emit_comment(R);
        } else if (c == kEof) {
          error(R, 33);
          t.reconsume = true;
          return emit_comment(R);
        } else {
          if (c == 0) error(R, 2);
          t.temporary_buffer.append("--!");
          append_code_point(t.temporary_buffer, c == 0 ? 0xFFFD : c);
          t.state = S_COMMENT;
        }
        break;
      case S_DOCTYPE:
        if (is_space(c)) {
          t.state = S_BEFORE_DOCTYPE_NAME;
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else {
          error(R, 36);
          // Holds only if no name follows: S_BEFORE_DOCTYPE_NAME clears the flag again when a name
          // begins.
          t.doctype.force_quirks = true;
          t.state = S_BEFORE_DOCTYPE_NAME;
          t.reconsume = true;
        }
        break;
      case S_BEFORE_DOCTYPE_NAME:
        if (is_space(c)) {
        } else if (c == '>') {
          error(R, 37);
          t.doctype.force_quirks = true;
          return emit_doctype(R);
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else {
          t.doctype.force_quirks = false;
          t.doctype.name.emplace();
          if (c == 0) {
            error(R, 2);
            append_code_point(*t.doctype.name, 0xFFFD);
            t.doctype.force_quirks = true;
          } else {
            append_code_point(*t.doctype.name, lower(c));
          }
          t.state = S_DOCTYPE_NAME;
        }
        break;
      case S_DOCTYPE_NAME:
        if (is_space(c)) {
          t.state = S_AFTER_DOCTYPE_NAME;
        } else if (c == '>') {
          return emit_doctype(R);
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else if (c == 0) {
          error(R, 2);
          // Dereferencing is valid since this state is entered only after the name was created in
          // S_BEFORE_DOCTYPE_NAME.
          append_code_point(*t.doctype.name, 0xFFFD);
        } else {
          append_code_point(*t.doctype.name, lower(c));
        }
        break;
      case S_AFTER_DOCTYPE_NAME:
        if (is_space(c)) {
        } else if (c == '>') {
          return emit_doctype(R);
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else if (input_match(r, "PUBLIC", 6, false)) {
          t.state = S_AFTER_PUBLIC_KW;
          t.reconsume = true;
        } else if (input_match(r, "SYSTEM", 6, false)) {
          t.state = S_AFTER_SYSTEM_KW;
          t.reconsume = true;
        } else {
          error(R, 38);
          t.doctype.force_quirks = true;
          t.state = S_BOGUS_DOCTYPE;
        }
        break;
      case S_AFTER_PUBLIC_KW:
      case S_BEFORE_PUBLIC_ID:
      case S_AFTER_SYSTEM_KW:
      case S_BEFORE_SYSTEM_ID: {
        bool pub = t.state == S_AFTER_PUBLIC_KW || t.state == S_BEFORE_PUBLIC_ID;
        bool after_kw = t.state == S_AFTER_PUBLIC_KW || t.state == S_AFTER_SYSTEM_KW;
        if (is_space(c)) {
          if (after_kw) t.state = pub ? S_BEFORE_PUBLIC_ID : S_BEFORE_SYSTEM_ID;
        } else if (c == '"' || c == '\'') {
          // A missing space before the quote is reported, but the identifier is still read and the
          // quirks flag is left alone.
          if (after_kw) error(R, 35);
          if (pub) {
            // Creates an empty identifier at once, so `PUBLIC ""` differs from a DOCTYPE without
            // one, and the identifier states can dereference it.
            t.doctype.public_identifier.emplace();
            t.doctype.has_public_identifier = true;
            t.state = c == '"' ? S_PUBLIC_ID_DQ : S_PUBLIC_ID_SQ;
          } else {
            t.doctype.system_identifier.emplace();
            t.doctype.has_system_identifier = true;
            t.state = c == '"' ? S_SYSTEM_ID_DQ : S_SYSTEM_ID_SQ;
          }
        } else if (c == '>') {
          error(R, t.state == S_AFTER_PUBLIC_KW ? 37 : 39);
          t.doctype.force_quirks = true;
          return emit_doctype(R);
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else {
          error(R, 35);
          t.doctype.force_quirks = true;
          t.state = S_BOGUS_DOCTYPE;
        }
        break;
      }
      case S_PUBLIC_ID_DQ:
      case S_PUBLIC_ID_SQ:
      case S_SYSTEM_ID_DQ:
      case S_SYSTEM_ID_SQ: {
        bool pub = t.state == S_PUBLIC_ID_DQ || t.state == S_PUBLIC_ID_SQ;
        std::int32_t quote = (t.state == S_PUBLIC_ID_DQ || t.state == S_SYSTEM_ID_DQ) ? '"' : '\'';
        std::string& id = pub ? *t.doctype.public_identifier : *t.doctype.system_identifier;
        if (c == quote) {
          t.state = pub ? S_AFTER_PUBLIC_ID : S_AFTER_SYSTEM_ID;
        } else if (c == 0) {
          error(R, 2);
          append_code_point(id, 0xFFFD);
        } else if (c == '>') {
          // A '>' ends the DOCTYPE even inside the quotes; the part of the identifier read so far
          // is kept.
          error(R, 39);
          t.doctype.force_quirks = true;
          return emit_doctype(R);
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else {
          append_code_point(id, c);
        }
        break;
      }
      case S_AFTER_PUBLIC_ID:
      case S_BETWEEN_IDS:
        if (is_space(c)) {
          t.state = S_BETWEEN_IDS;
        } else if (c == '>') {
          return emit_doctype(R);
        } else if (c == '"' || c == '\'') {
          if (t.state == S_AFTER_PUBLIC_ID) error(R, 35);
          t.doctype.system_identifier.emplace();
          t.doctype.has_system_identifier = true;
          t.state = c == '"' ? S_SYSTEM_ID_DQ : S_SYSTEM_ID_SQ;
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else {
          error(R, 35);
          t.doctype.force_quirks = true;
          t.state = S_BOGUS_DOCTYPE;
        }
        break;
      case S_AFTER_SYSTEM_ID:
        if (is_space(c)) {
        } else if (c == '>') {
          return emit_doctype(R);
        } else if (c == kEof) {
          error(R, 34);
          t.doctype.force_quirks = true;
          t.reconsume = true;
          return emit_doctype(R);
        } else {
          // Unlike the other DOCTYPE errors this one leaves the quirks flag alone.
          error(R, 35);
          t.state = S_BOGUS_DOCTYPE;
        }
        break;
      // Skips to '>' or the end of input without a report, since each way into this state has
      // already made one.
      case S_BOGUS_DOCTYPE:
        if (c == '>') {
          return emit_doctype(R);
        } else if (c == kEof) {
          t.reconsume = true;
          return emit_doctype(R);
        }
        break;
      case S_CDATA:
        // Tried afresh at every ']'. For "]]]>" the first one fails to match and is emitted, and
        // the second starts the real end, which restart_token() keeps out of the spans.
        if (c == ']' && input_match(r, "]]>", 3, true)) {
          t.in_cdata = false;
          t.state = S_DATA;
          t.reconsume = true;
          restart_token(t);
        } else if (c == kEof) {
          t.in_cdata = false;
          t.state = S_DATA;
          t.reconsume = true;
        } else {
          return emit_char(R, c);
        }
        break;
      default:
        t.state = S_DATA;
        break;
    }
    if (t.reconsume) {
      t.reconsume = false;
    } else {
      input_next(r);
    }
  }
}

}  // namespace folia::tansy
