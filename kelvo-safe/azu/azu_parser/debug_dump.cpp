/*
 * Turns tokens, comments and diagnostics into plain text, one entry after another, so that results
 * can be compared as strings. The token dump runs a lexer of its own over the source and prints
 * the lexer errors last. The comment and diagnostic dumps walk lists that already exist. The UTF-8
 * check is separate and lets a caller test bytes before handing them to a lexer.
 */
#include "kelvo-safe/azu/azu_parser/debug_dump.h"

#include "kelvo-safe/azu/azu_ast/dump.h"

namespace kelvo::azu {

std::string dump_tokens(std::string_view source, uint8_t goal) {
  StringArena strings;
  Lexer lexer(source, goal, strings, {});
  std::string out;
  // A leading `#!` is legal only at the very start, so it has its own entry point; later tokens
  // come from next_token.
  Token t = source.size() >= 2 && source[0] == '#' && source[1] == '!' ? lexer.hashbang_token() : lexer.first_token();
  for (;;) {
    out += token_kind_name(t.kind);
    out += " " + std::to_string(t.start) + ".." + std::to_string(t.end);
    if (t.is_on_new_line) out += " nl";
    if (t.escaped) out += " esc";
    if (t.lone_surrogates) out += " lone";
    if (t.has_separator) out += " sep";
    // The decoded value is printed only for escaped tokens, where it differs from the source text.
    if (t.escaped && (t.kind == TokenKind::Str || t.kind == TokenKind::Ident || t.kind == TokenKind::PrivateIdentifier ||
                      is_keyword(t.kind))) {
      out += " " + quote_text(lexer.string_value(t));
    }
    out += '\n';
    if (t.kind == TokenKind::Eof) break;
    t = lexer.next_token();
  }
  for (const auto& d : lexer.errors) out += "error: " + std::string(d->text()) + "\n";
  return out;
}

std::string dump_comments(const List<Comment>& comments) {
  // Both tables are indexed by enumerator value, so their order must follow the enums and a new
  // enumerator needs an entry here.
  static const char* kinds[] = {"Line", "BlockOneLine", "BlockMultiline"};
  static const char* contents[] = {"Plain",    "License",        "DocBlock",    "DocBlockLicense", "PureCall",
                                   "PureUnattached", "SideEffectFree", "WebpackHint", "ViteHint",  "CoverageHint"};
  std::string out;
  for (const Comment& c : comments) {
    out += kinds[static_cast<int>(c.kind)];
    out += " " + std::to_string(c.span.start) + ".." + std::to_string(c.span.end);
    out += c.position == CommentPosition::Leading ? " leading@" + std::to_string(c.attached_to) : std::string(" trailing");
    if (c.newlines & comment_newlines::Leading) out += " nl-before";
    if (c.newlines & comment_newlines::Trailing) out += " nl-after";
    out += " ";
    out += contents[static_cast<int>(c.content)];
    out += '\n';
  }
  return out;
}

std::string dump_diagnostics(const DiagList& errors) {
  std::string out;
  for (const auto& d : errors) {
    out += quote_text(d->text());
    if (d->code_number) out += " [TS" + std::string(*d->code_number) + "]";
    out += '\n';
    if (d->labels) {
      for (const auto& l : *d->labels) {
        out += "  label " + std::to_string(l.offset) + "+" + std::to_string(l.length);
        if (l.primary) out += " primary";
        if (l.text) out += " " + quote_text(*l.text);
        out += '\n';
      }
    }
    if (d->help) out += "  help " + quote_text(d->help->view()) + "\n";
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t min;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4, min = 0x10000;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    // Keeps the payload bits of the lead byte. For C3 A9, n is 2 and the mask 0x1F, giving 3; the
    // next byte makes it 0xE9.
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the last code point: E0 80 80 decodes to
    // 0, below the minimum of 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace kelvo::azu
