// Identifier names, keywords, Unicode escapes in names and private names.
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"
#include "kelvo-safe/azu/azu_parser/lexer/unicode.h"

namespace kelvo::azu {

namespace {

// Scans names and private names and maps keyword spellings to their token kinds. A name without
// escapes is matched straight from a slice of the source. At the first backslash the text read so
// far is copied into a buffer, and scan_escaped_identifier finishes the name there, stores the
// decoded text under the token's start and marks the token as escaped. Both paths end in
// match_keyword, which looks through a table grouped by first letter, unless the caller has ruled
// keywords out.
struct KeywordEntry {
  std::string_view text;
  TokenKind kind;
};

// Order does not matter here, since KeywordIndex regroups the entries. Each text must start with a
// lowercase letter and have 2 to 11 characters, the limits match_keyword tests; `constructor` is
// the longest at 11.
constexpr KeywordEntry kKeywords[] = {
#define AZU_KW(name, text) {text, TokenKind::name},
    AZU_KW(Await, "await") AZU_KW(Break, "break") AZU_KW(Case, "case") AZU_KW(Catch, "catch")
    AZU_KW(Class, "class") AZU_KW(Const, "const") AZU_KW(Continue, "continue") AZU_KW(Debugger, "debugger")
    AZU_KW(Default, "default") AZU_KW(Delete, "delete") AZU_KW(Do, "do") AZU_KW(Else, "else")
    AZU_KW(Enum, "enum") AZU_KW(Export, "export") AZU_KW(Extends, "extends") AZU_KW(Finally, "finally")
    AZU_KW(For, "for") AZU_KW(Function, "function") AZU_KW(If, "if") AZU_KW(Import, "import")
    AZU_KW(In, "in") AZU_KW(Instanceof, "instanceof") AZU_KW(New, "new") AZU_KW(Return, "return")
    AZU_KW(Super, "super") AZU_KW(Switch, "switch") AZU_KW(This, "this") AZU_KW(Throw, "throw")
    AZU_KW(Try, "try") AZU_KW(Typeof, "typeof") AZU_KW(Var, "var") AZU_KW(Void, "void")
    AZU_KW(While, "while") AZU_KW(With, "with") AZU_KW(Async, "async") AZU_KW(From, "from")
    AZU_KW(Get, "get") AZU_KW(Meta, "meta") AZU_KW(Of, "of") AZU_KW(Set, "set") AZU_KW(Target, "target")
    AZU_KW(Accessor, "accessor") AZU_KW(Source, "source") AZU_KW(Defer, "defer") AZU_KW(Abstract, "abstract")
    AZU_KW(As, "as") AZU_KW(Asserts, "asserts") AZU_KW(Assert, "assert") AZU_KW(Any, "any")
    AZU_KW(Boolean, "boolean") AZU_KW(Constructor, "constructor") AZU_KW(Declare, "declare")
    AZU_KW(Infer, "infer") AZU_KW(Intrinsic, "intrinsic") AZU_KW(Is, "is") AZU_KW(KeyOf, "keyof")
    AZU_KW(Module, "module") AZU_KW(Namespace, "namespace") AZU_KW(Never, "never") AZU_KW(Out, "out")
    AZU_KW(Readonly, "readonly") AZU_KW(Require, "require") AZU_KW(Number, "number") AZU_KW(Object, "object")
    AZU_KW(Satisfies, "satisfies") AZU_KW(String, "string") AZU_KW(Symbol, "symbol") AZU_KW(Type, "type")
    AZU_KW(Undefined, "undefined") AZU_KW(Unique, "unique") AZU_KW(Using, "using") AZU_KW(Unknown, "unknown")
    AZU_KW(Global, "global") AZU_KW(BigInt, "bigint") AZU_KW(Override, "override")
    AZU_KW(Implements, "implements") AZU_KW(Interface, "interface") AZU_KW(Let, "let")
    AZU_KW(Package, "package") AZU_KW(Private, "private") AZU_KW(Protected, "protected")
    AZU_KW(Public, "public") AZU_KW(Static, "static") AZU_KW(Yield, "yield") AZU_KW(True, "true")
    AZU_KW(False, "false") AZU_KW(Null, "null")
#undef AZU_KW
};
// Ties the table to the size of KeywordIndex::sorted. With more entries than that array holds, the
// constructor would write past its end.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 87);

// Keywords bucketed by first letter, built once.
struct KeywordIndex {
  uint8_t first[26] = {};
  uint8_t count[26] = {};
  KeywordEntry sorted[87];
  // Makes one pass over the table per letter, so the entries for a letter end up side by side. The
  // eight words in `a` fill slots 0 to 7, so `first` for `b` is 8 and its count is 3.
  KeywordIndex() {
    int n = 0;
    for (int letter = 0; letter < 26; ++letter) {
      first[letter] = static_cast<uint8_t>(n);
      for (const auto& k : kKeywords) {
        if (k.text[0] - 'a' == letter) sorted[n++] = k;
      }
      count[letter] = static_cast<uint8_t>(n - first[letter]);
    }
  }
};
const KeywordIndex& keyword_index() {
  // Built on the first call and then shared; C++ makes the initialization of a local static
  // thread-safe.
  static const KeywordIndex index;
  return index;
}

// Covers the ASCII characters that may continue a name. A backslash and bytes from 0x80 up are
// left out because the callers handle them separately.
bool ascii_part(int b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '$' || b == '_';
}

}  // namespace

TokenKind match_keyword(std::string_view name) {
  // The length test must come first, since name[0] is not valid for an empty name. The letter test
  // keeps the bucket index between 0 and 25.
  if (name.size() < 2 || name.size() > 11 || name[0] < 'a' || name[0] > 'z') return TokenKind::Ident;
  const KeywordIndex& idx = keyword_index();
  int letter = name[0] - 'a';
  for (int i = idx.first[letter]; i < idx.first[letter] + idx.count[letter]; ++i) {
    if (idx.sorted[i].text == name) return idx.sorted[i].kind;
  }
  return TokenKind::Ident;
}

// `keyword_letter` says whether the first character can start a keyword; if not, the lookup is
// skipped and the result is a plain name.
TokenKind Lexer::scan_identifier(bool keyword_letter) {
  size_t start = source_.position();
  source_.next_char();  // the first character is known to start a name
  for (;;) {
    int b = source_.peek_byte();
    if (b >= 0 && ascii_part(b)) {
      source_.advance(1);
      continue;
    }
    if (b >= 0x80) {
      uint32_t c = source_.peek_char();
      if (is_identifier_part(c)) {
        source_.next_char();
        continue;
      }
      break;
    }
    if (b == '\\') {
      return scan_escaped_identifier(std::string(source_.slice(start, source_.position())), false, keyword_letter);
    }
    break;
  }
  if (!keyword_letter) return TokenKind::Ident;
  return match_keyword(source_.slice(start, source_.position()));
}

// Digits before a bad one stay consumed, but the bad byte itself does not. Callers that want to
// retry must reset the position themselves.
std::optional<uint32_t> Lexer::read_hex4() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int b = source_.peek_byte();
    int h = (b >= '0' && b <= '9') ? b - '0' : (b >= 'a' && b <= 'f') ? b - 'a' + 10 : (b >= 'A' && b <= 'F') ? b - 'A' + 10 : -1;
    if (h < 0) return std::nullopt;
    source_.advance(1);
    v = v * 16 + static_cast<uint32_t>(h);
  }
  return v;
}

// After "\u": the braced form or four digits (a high surrogate escape directly
// followed by a low one decodes as a pair when `allow_pair`). `lone` reports a
// lone surrogate; nullopt means invalid, with the offending byte not consumed.
std::optional<uint32_t> Lexer::read_unicode_escape(bool allow_pair, bool* lone, bool* pair) {
  *lone = false;
  if (pair) *pair = false;
  auto hex = [](int b) {
    return (b >= '0' && b <= '9') ? b - '0' : (b >= 'a' && b <= 'f') ? b - 'a' + 10 : (b >= 'A' && b <= 'F') ? b - 'A' + 10 : -1;
  };
  if (source_.peek_byte() == '{') {
    source_.advance(1);
    uint32_t v = 0;
    bool any = false;
    for (;;) {
      int b = source_.peek_byte();
      // Requires at least one digit, so an empty `{}` is invalid.
      if (b == '}' && any) {
        source_.advance(1);
        break;
      }
      int h = b < 0 ? -1 : hex(b);
      // Tested before another digit is added: the largest value let through, 0x10FFF, becomes at
      // most 0x10FFFF, so a long run of digits cannot overflow. Leading zeros may be of any
      // number.
      if (h < 0 || v >= 0x11000) return std::nullopt;
      v = v * 16 + static_cast<uint32_t>(h);
      any = true;
      source_.advance(1);
    }
    if (v > 0x10FFFF) return std::nullopt;
    if (v >= 0xD800 && v <= 0xDFFF) *lone = true;
    return v;
  }
  auto first = read_hex4();
  if (!first) return std::nullopt;
  uint32_t v = *first;
  if (v >= 0xD800 && v <= 0xDBFF) {
    size_t after = source_.position();
    if (allow_pair && source_.peek_byte() == '\\' && source_.peek_byte_at(1) == 'u') {
      source_.advance(2);
      auto second = read_hex4();
      if (second && *second >= 0xDC00 && *second <= 0xDFFF) {
        if (pair) *pair = true;
        return 0x10000 + ((v - 0xD800) << 10) + (*second - 0xDC00);
      }
    }
    // Undoes the attempt to read a second escape, so only the high surrogate is consumed and
    // whatever follows is scanned again by itself.
    source_.set_position(after);
    *lone = true;
    return v;
  }
  if (v >= 0xDC00 && v <= 0xDFFF) *lone = true;
  return v;
}

// Must be entered with the source at a backslash and `buffer` holding the name so far. Bad escapes
// are reported and add nothing to the buffer, but the scan goes on, so the whole name still
// becomes one token.
TokenKind Lexer::scan_escaped_identifier(std::string buffer, bool first_is_escape, bool keyword_letter) {
  if (buffer.capacity() < 16) buffer.reserve(std::max<size_t>(16, buffer.size() * 2));
  bool is_first = first_is_escape;
  for (;;) {
    // At a backslash.
    source_.advance(1);
    if (source_.at_end()) {
      uint32_t p = static_cast<uint32_t>(source_.position());
      error(diagnostic_invalid_unicode_escape({p, p}));
      break;
    }
    if (source_.peek_byte() != 'u') {
      size_t s = source_.position();
      source_.next_char();
      error(diagnostic_invalid_unicode_escape({static_cast<uint32_t>(s), static_cast<uint32_t>(source_.position())}));
    } else {
      size_t u = source_.position();
      source_.advance(1);
      bool lone = false;
      bool pair = false;
      auto cp = read_unicode_escape(true, &lone, &pair);
      // A surrogate pair is refused in a name even when it decodes to a valid character. Pairs are
      // still read as a unit, so both halves are consumed and covered by a single error.
      if (!cp || lone || pair) {
        error(diagnostic_invalid_unicode_escape({static_cast<uint32_t>(u), static_cast<uint32_t>(source_.position())}));
        cp.reset();
      }
      if (cp) {
        bool ok = is_first ? is_identifier_start(*cp) : is_identifier_part(*cp);
        if (ok) {
          append_utf8(buffer, *cp);
        } else {
          std::string ch;
          append_utf8(ch, *cp);
          uint32_t p = static_cast<uint32_t>(source_.position());
          error(diagnostic_invalid_character(ch, {p, p}));
        }
      }
    }
    is_first = false;
    // The run of continue characters after the escape.
    for (;;) {
      int b = source_.peek_byte();
      if (b >= 0 && ascii_part(b)) {
        buffer += static_cast<char>(b);
        source_.advance(1);
        continue;
      }
      if (b >= 0x80) {
        uint32_t c = source_.peek_char();
        if (is_identifier_part(c)) {
          size_t s = source_.position();
          source_.next_char();
          buffer += source_.slice(s, source_.position());
          continue;
        }
      }
      break;
    }
    if (source_.peek_byte() != '\\') break;
  }
  std::string_view cooked = strings_.store(std::move(buffer));
  escaped_strings_[token_.start] = cooked;
  token_.escaped = true;
  // Names that began with a character no keyword starts with stay names.
  return first_is_escape || keyword_letter ? match_keyword(cooked) : TokenKind::Ident;
}

// Expects the source at the one-byte mark that opens a private name. That mark is not part of the
// text passed on to scan_escaped_identifier.
TokenKind Lexer::scan_private_identifier() {
  size_t start = source_.position();
  source_.advance(1);
  if (source_.at_end()) {
    uint32_t p = static_cast<uint32_t>(source_.position());
    error(diagnostic_unexpected_end({p, p}));
    return TokenKind::Undetermined;
  }
  int b = source_.peek_byte();
  uint32_t c = source_.peek_char();
  if (b == '\\') {
    // The returned kind is ignored, so a name that spells a keyword is still a private name. The
    // call matters for the decoded text it stores.
    scan_escaped_identifier(std::string(), true, false);
    return TokenKind::PrivateIdentifier;
  }
  if (is_identifier_start(c)) {
    // Read the name like a plain identifier; its kind is the private name.
    size_t name_start = source_.position();
    source_.next_char();
    for (;;) {
      int x = source_.peek_byte();
      if (x >= 0 && ascii_part(x)) {
        source_.advance(1);
        continue;
      }
      if (x >= 0x80 && is_identifier_part(source_.peek_char())) {
        source_.next_char();
        continue;
      }
      if (x == '\\') {
        // This call consumes the rest of the name, later escapes included, so the loop ends right
        // after it.
        scan_escaped_identifier(std::string(source_.slice(name_start, source_.position())), false, false);
      }
      break;
    }
    return TokenKind::PrivateIdentifier;
  }
  size_t s = source_.position();
  source_.next_char();
  error(diagnostic_invalid_character(source_.slice(s, source_.position()),
                                     {static_cast<uint32_t>(s), static_cast<uint32_t>(source_.position())}));
  (void)start;
  // Without a valid first character the lexer gives up: after the error it skips the remaining
  // source and reports the end of input.
  source_.jump_to_end();
  return TokenKind::Eof;
}

}  // namespace kelvo::azu
