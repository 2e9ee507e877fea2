// Pattern text and flags to compiled program, or the message that refuses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "kelvo-safe/rexil/ir.h"
#include "kelvo-safe/rexil/program.h"

namespace kelvo::rexil {

// RegExp flag bits.
inline constexpr std::uint8_t kFlagGlobal = 1, kFlagIgnoreCase = 2, kFlagMultiline = 4, kFlagDotAll = 8,
                              kFlagUnicode = 16, kFlagSticky = 32, kFlagIndices = 64, kFlagUnicodeSets = 128;

// Greatest nesting of ( and [ in the text, read byte by byte with escapes skipped.
std::uint32_t regexp_nesting_depth(const std::uint8_t* bytes, std::size_t length);

struct ParseError {
  std::string message;
};

using ParseResult = std::variant<RegexProgram, ParseError>;

// The pattern is WTF-8 (UTF-8 that may hold lone surrogates in their 3-byte form).
ParseResult regexp_parse_pattern(const std::uint8_t* pattern, std::size_t length, std::uint8_t flags);

// The same steps up to the optimiser; optimise = false leaves the IR as parsed
// (the matching results must not depend on it).
std::variant<RegexIr, ParseError> regexp_parse_to_ir(const std::uint8_t* pattern, std::size_t length,
                                                      std::uint8_t flags, bool optimise = true);
ParseResult regexp_compile_ir(RegexIr ir);

// Letters "dgimsuvy" to flag bits; false on an unknown or repeated letter.
bool regexp_flags_from_text(const std::string& text, std::uint8_t& flags);

// WTF-8 to code points; a malformed byte decodes as U+FFFD.
std::u32string wtf8_decode(const std::uint8_t* bytes, std::size_t length);

}  // namespace kelvo::rexil
