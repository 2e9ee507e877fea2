// Tokens and their 169 kinds. The numbering is fixed: the parser tests kinds
// by range (keywords 5 to 91, literals 149 to 161).
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvo::azu {

// (name, text)
#define AZU_TOKEN_KINDS(X)                                                                         \
  X(Eof, "EOF") X(Undetermined, "Unknown") X(Skip, "Skipped") X(HashbangComment, "#!")             \
  X(Ident, "Identifier") X(Await, "await") X(Break, "break") X(Case, "case") X(Catch, "catch")     \
  X(Class, "class") X(Const, "const") X(Continue, "continue") X(Debugger, "debugger")              \
  X(Default, "default") X(Delete, "delete") X(Do, "do") X(Else, "else") X(Enum, "enum")            \
  X(Export, "export") X(Extends, "extends") X(Finally, "finally") X(For, "for")                    \
  X(Function, "function") X(If, "if") X(Import, "import") X(In, "in") X(Instanceof, "instanceof")  \
  X(New, "new") X(Return, "return") X(Super, "super") X(Switch, "switch") X(This, "this")          \
  X(Throw, "throw") X(Try, "try") X(Typeof, "typeof") X(Var, "var") X(Void, "void")                \
  X(While, "while") X(With, "with") X(Async, "async") X(From, "from") X(Get, "get")                \
  X(Meta, "meta") X(Of, "of") X(Set, "set") X(Target, "target") X(Accessor, "accessor")            \
  X(Source, "source") X(Defer, "defer") X(Abstract, "abstract") X(As, "as")                        \
  X(Asserts, "asserts") X(Assert, "assert") X(Any, "any") X(Boolean, "boolean")                    \
  X(Constructor, "constructor") X(Declare, "declare") X(Infer, "infer")                            \
  X(Intrinsic, "intrinsic") X(Is, "is") X(KeyOf, "keyof") X(Module, "module")                      \
  X(Namespace, "namespace") X(Never, "never") X(Out, "out") X(Readonly, "readonly")                \
  X(Require, "require") X(Number, "number") X(Object, "object") X(Satisfies, "satisfies")          \
  X(String, "string") X(Symbol, "symbol") X(Type, "type") X(Undefined, "undefined")                \
  X(Unique, "unique") X(Using, "using") X(Unknown, "unknown") X(Global, "global")                  \
  X(BigInt, "bigint") X(Override, "override") X(Implements, "implements")                          \
  X(Interface, "interface") X(Let, "let") X(Package, "package") X(Private, "private")              \
  X(Protected, "protected") X(Public, "public") X(Static, "static") X(Yield, "yield")              \
  X(True, "true") X(False, "false") X(Null, "null") X(Amp, "&") X(Amp2, "&&") X(Amp2Eq, "&&=")     \
  X(AmpEq, "&=") X(Bang, "!") X(Caret, "^") X(CaretEq, "^=") X(Colon, ":") X(Comma, ",")           \
  X(Dot, ".") X(Dot3, "...") X(Eq, "=") X(Eq2, "==") X(Eq3, "===") X(GtEq, ">=") X(LAngle, "<")    \
  X(LBrack, "[") X(LCurly, "{") X(LParen, "(") X(LtEq, "<=") X(Minus, "-") X(Minus2, "--")         \
  X(MinusEq, "-=") X(Neq, "!=") X(Neq2, "!==") X(Percent, "%") X(PercentEq, "%=") X(Pipe, "|")     \
  X(Pipe2, "||") X(Pipe2Eq, "||=") X(PipeEq, "|=") X(Plus, "+") X(Plus2, "++") X(PlusEq, "+=")     \
  X(Question, "?") X(Question2, "??") X(Question2Eq, "?\?=") X(QuestionDot, "?.") X(RAngle, ">")    \
  X(RBrack, "]") X(RCurly, "}") X(RParen, ")") X(Semicolon, ";") X(ShiftLeft, "<<")                \
  X(ShiftLeftEq, "<<=") X(ShiftRight, ">>") X(ShiftRight3, ">>>") X(ShiftRight3Eq, ">>>=")         \
  X(ShiftRightEq, ">>=") X(Slash, "/") X(SlashEq, "/=") X(Star, "*") X(Star2, "**")                 \
  X(Star2Eq, "**=") X(StarEq, "*=") X(Tilde, "~") X(Arrow, "=>") X(Decimal, "decimal")             \
  X(Float, "float") X(Binary, "binary") X(Octal, "octal") X(Hex, "hex")                            \
  X(PositiveExponential, "float") X(NegativeExponential, "float")                                  \
  X(DecimalBigInt, "decimal bigint") X(BinaryBigInt, "binary bigint")                              \
  X(OctalBigInt, "octal bigint") X(HexBigInt, "hex bigint") X(Str, "string")                       \
  X(RegExp, "/regexp/") X(NoSubstitutionTemplate, "${}") X(TemplateHead, "${")                     \
  X(TemplateMiddle, "${expr}") X(TemplateTail, "}") X(PrivateIdentifier, "#identifier")            \
  X(JSXText, "jsx") X(At, "@")

// The enumerators come out in list order from 0, so an entry's place in the list is its number:
// Eof is 0, Ident 4, At 168. Inserting or moving an entry shifts its neighbours, and the range
// tests below go wrong unless their bounds move too. The highest number, 168, fits in the uint8_t.
enum class TokenKind : uint8_t {
#define AZU_TK_ENUM(name, text) name,
  AZU_TOKEN_KINDS(AZU_TK_ENUM)
#undef AZU_TK_ENUM
};

// Adds one +1 per list entry to the leading 0, so the count comes from the same list as the
// enumerators.
inline constexpr int kTokenKindCount = 0
#define AZU_TK_COUNT(name, text) +1
    AZU_TOKEN_KINDS(AZU_TK_COUNT)
#undef AZU_TK_COUNT
    ;
// These checks pin the total and the ends of the main ranges, so a shifted boundary stops the
// build. A swap inside a range still compiles: exchanging Break and Async would pass here yet
// change what is_contextual_keyword answers.
static_assert(kTokenKindCount == 169);
static_assert(static_cast<int>(TokenKind::Await) == 5 && static_cast<int>(TokenKind::Null) == 91);
static_assert(static_cast<int>(TokenKind::Amp) == 92 && static_cast<int>(TokenKind::Arrow) == 148);
static_assert(static_cast<int>(TokenKind::Decimal) == 149 && static_cast<int>(TokenKind::At) == 168);

// The text cannot be mapped back to a kind: Float, PositiveExponential and NegativeExponential
// share "float", and String and Str share "string". The kind is used directly as an array index,
// so it must be a declared enumerator.
std::string_view token_kind_text(TokenKind kind);
// Returns the enumerator's own identifier, which is unique, so this one does tell Str from String.
std::string_view token_kind_name(TokenKind kind);

constexpr int kind_number(TokenKind k) { return static_cast<int>(k); }
// Takes in reserved words, contextual words and the literals true, false and null. Ident is 4 and
// falls just below the range.
constexpr bool is_keyword(TokenKind k) { return kind_number(k) >= 5 && kind_number(k) <= 91; }
// Contextual words `async` to `static` (39 to 87) can name bindings and values.
constexpr bool is_contextual_keyword(TokenKind k) { return kind_number(k) >= 39 && kind_number(k) <= 87; }
// Runs from Decimal (149) to NegativeExponential (155). BigInt kinds start at 156 and need their
// own test.
constexpr bool is_number_kind(TokenKind k) { return kind_number(k) >= 149 && kind_number(k) <= 155; }
constexpr bool is_bigint_kind(TokenKind k) { return kind_number(k) >= 156 && kind_number(k) <= 159; }
// Numbers and BigInts plus Str (160) and RegExp (161). Template kinds begin at 162 and are left
// out.
constexpr bool is_literal_kind(TokenKind k) { return kind_number(k) >= 149 && kind_number(k) <= 161; }
// TemplateMiddle and TemplateTail continue a template that is already open, so they do not count
// as a start.
constexpr bool is_template_start(TokenKind k) {
  return k == TokenKind::NoSubstitutionTemplate || k == TokenKind::TemplateHead;
}
// A broad test on the kind alone: even else passes, while in and instanceof are excluded because
// they are binary operators. Templates and punctuators that can open an operand, such as ( or [,
// give false, so a caller that accepts them must test for them separately.
constexpr bool is_operand_start_kind(TokenKind k) {
  return k == TokenKind::Ident || (is_keyword(k) && k != TokenKind::In && k != TokenKind::Instanceof) ||
         is_literal_kind(k);
}

// A default-built token is an Eof at 0 with its flags clear. Positions are 32-bit, which caps them
// at 4294967295.
struct Token {
  uint32_t start = 0;
  uint32_t end = 0;
  TokenKind kind = TokenKind::Eof;
  bool is_on_new_line = false;
  bool escaped = false;
  bool lone_surrogates = false;
  bool has_separator = false;
};

}  // namespace kelvo::azu
