/*
 * Turns operators, numbers, regexp flags and property keys into text, and decodes text that
 * carries lone surrogates. The operator functions index constant tables with the enumerator's
 * value, so the order of a table and the numbering of its enum must change together. Key naming
 * builds on the number and flag helpers, and the `__proto__` test builds on key naming. No
 * function keeps state between calls.
 */
#include <charconv>
#include <cmath>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {

std::string_view binary_operator_text(BinaryOperator op) {
  static constexpr std::string_view k[] = {"==", "!=", "===", "!==", "<", "<=", ">", ">=", "+", "-", "*",
                                           "/", "%", "**", "<<", ">>", ">>>", "|", "^", "&", "in", "instanceof"};
  return k[static_cast<int>(op)];
}
std::string_view assignment_operator_text(AssignmentOperator op) {
  static constexpr std::string_view k[] = {"=", "+=", "-=", "*=", "/=", "%=", "**=", "<<=",
                                           ">>=", ">>>=", "|=", "^=", "&=", "||=", "&&=", "?\?="};
  return k[static_cast<int>(op)];
}
std::string_view logical_operator_text(LogicalOperator op) {
  static constexpr std::string_view k[] = {"||", "&&", "??"};
  return k[static_cast<int>(op)];
}
std::string_view unary_operator_text(UnaryOperator op) {
  static constexpr std::string_view k[] = {"+", "-", "!", "~", "typeof", "void", "delete"};
  return k[static_cast<int>(op)];
}
std::string_view update_operator_text(UpdateOperator op) { return op == UpdateOperator::Increment ? "++" : "--"; }

void InlineString::push(char c) {
  if (len >= 8) kelvo::fatal("InlineString is full");
  data[len++] = c;
}

bool directives_contain_use_strict(const List<Directive>& directives) {
  for (const Directive& d : directives) {
    if (d.directive == "use strict") return true;
  }
  return false;
}

// A null body counts as not strict, and just the body's own directives are searched, so strictness
// inherited from outside is up to the caller.
bool function_body_has_use_strict(const FunctionBody* body) {
  return body && directives_contain_use_strict(body->directives);
}

std::string number_to_positional_text(double value) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::isnan(value)) return "NaN";
  // Fixed notation never uses an exponent, so the largest double needs 309 digits and tiny ones
  // over 320 characters; 400 holds both.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

InlineString regexp_flags_text(uint8_t flags) {
  InlineString s;
  // The table order fixes the output order, whatever the bit values are. Its eight entries exactly
  // fill an InlineString.
  static constexpr std::pair<uint8_t, char> order[] = {
      {regexp_flag::D, 'd'}, {regexp_flag::G, 'g'}, {regexp_flag::I, 'i'}, {regexp_flag::M, 'm'},
      {regexp_flag::S, 's'}, {regexp_flag::U, 'u'}, {regexp_flag::V, 'v'}, {regexp_flag::Y, 'y'}};
  for (auto [bit, c] : order) {
    if (flags & bit) s.push(c);
  }
  return s;
}

std::optional<std::string> parser_property_key_static_name(PropertyName key) {
  if (!key) return std::nullopt;
  switch (key.tag) {
    case expr_tag::PropertyIdentifier:
      return std::string(key.as<IdentifierName>()->name);
    case expr_tag::StringLiteral:
      return std::string(key.as<StringLiteral>()->value);
    case expr_tag::NumericLiteral:
      return number_to_positional_text(key.as<NumericLiteral>()->value);
    case expr_tag::BigIntLiteral:
      return std::string(key.as<BigIntLiteral>()->value);
    case expr_tag::NullLiteral:
      return std::string("null");
    case expr_tag::RegularExpressionLiteral: {
      auto* re = key.as<RegularExpressionLiteral>();
      return "/" + std::string(re->pattern) + "/" + std::string(regexp_flags_text(re->flags).view());
    }
    case expr_tag::TemplateLiteral: {
      auto* t = key.as<TemplateLiteral>();
      // Only a template without substitutions has a fixed name; a missing cooked value leaves the
      // key unnamed.
      if (t->quasis.size == 1 && t->quasis[0].cooked) return std::string(*t->quasis[0].cooked);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

bool is_proto_key(PropertyName key) {
  // Matches by resulting name, so an identifier, a string or a plain template all count. Whether
  // the key stood in brackets is not considered here.
  auto name = parser_property_key_static_name(key);
  return name && *name == "__proto__";
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Expects UTF-8 in which U+FFFD followed by four hex digits stands for one UTF-16 unit: U+FFFD
// then "d800" yields 0xD800. A sequence cut off at the end stops the decoding.
std::u16string decode_lone_surrogate_text(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    unsigned char b = byte(i);
    uint32_t cp;
    size_t n;
    if (b < 0x80) {
      cp = b, n = 1;
    } else if (b < 0xE0) {
      cp = b & 0x1F, n = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0F, n = 3;
    } else {
      cp = b & 0x07, n = 4;
    }
    if (i + n > text.size()) break;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    i += n;
    // Here i is already past the marker. Without four hex digits after it, the code falls through
    // and emits U+FFFD itself.
    if (cp == 0xFFFD && i + 4 <= text.size()) {
      int v = 0;
      bool ok = true;
      for (size_t k = 0; k < 4; ++k) {
        int h = hex_value(text[i + k]);
        if (h < 0) ok = false;
        v = v * 16 + (h < 0 ? 0 : h);
      }
      if (ok) {
        out.push_back(static_cast<char16_t>(v));
        i += 4;
        continue;
      }
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace kelvo::azu
