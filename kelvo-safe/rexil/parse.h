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
  // The compile's watch stopped it: the message says nothing of the pattern.
  bool stopped = false;
};

using ParseResult = std::variant<RegexProgram, ParseError>;

// The pattern is WTF-8 (UTF-8 that may hold lone surrogates in their 3-byte form).
// With a watch, the steps of the parse, the optimiser and the emitter are
// told to it as they go, and it may stop the compile (an error with
// `stopped` set).
ParseResult regexp_parse_pattern(const std::uint8_t* pattern, std::size_t length, std::uint8_t flags,
                                 const RegexCompileWatch* watch = nullptr);

// The same steps up to the optimiser; optimise = false leaves the IR as parsed
// (the matching results must not depend on it).
std::variant<RegexIr, ParseError> regexp_parse_to_ir(const std::uint8_t* pattern, std::size_t length,
                                                      std::uint8_t flags, bool optimise = true,
                                                      RegexCompileTicker* ticker = nullptr);
ParseResult regexp_compile_ir(RegexIr ir, RegexCompileTicker* ticker = nullptr);

// Letters "dgimsuvy" to flag bits; false on an unknown or repeated letter.
bool regexp_flags_from_text(const std::string& text, std::uint8_t& flags);

// WTF-8 to code points; a malformed byte decodes as U+FFFD.
std::u32string wtf8_decode(const std::uint8_t* bytes, std::size_t length);

}  // namespace kelvo::rexil
