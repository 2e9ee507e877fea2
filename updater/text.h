// Pure text helpers of the updater: comparisons, numbers, paths and command
// lines. No system access; every platform layer shares them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// UTF-16 from a plain ASCII/UTF-8 literal or text.
std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view text);

// True when equal after folding the ASCII letters A to Z to lower case.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

// Unsigned decimal digits, no sign, no leading zeros.
std::u16string formatDecimal(uint32_t value);
std::u16string formatDecimal64(uint64_t value);

// Both texts decimal digits only, pid in 1..0xFFFFFFFF, time non-zero, no
// 64-bit overflow. Outputs written only on success.
bool parseProcessId(std::u16string_view pidText, std::u16string_view timeText, uint32_t& pid,
                    uint64_t& creationTime);

// Removes "." and ".." segments of a path without touching the disk; a ".."
// never climbs above the root (drive, UNC share or leading separator). The
// final separator is kept.
std::u16string canonicalizePath(std::u16string_view path);

// An absolute path: "X:\...", "\\server\..." or (on the drive-less form) "\...".
bool isAbsolutePath(std::u16string_view path);

// Expands %NAME% with `lookup`; a name that is not set (or an unmatched %)
// stays as written. `required` gets the size in characters with the NUL.
std::u16string expandEnvironment(std::u16string_view text,
                                 const std::function<bool(const std::u16string&, std::u16string&)>& lookup,
                                 size_t& required);

// Splits a command line by the rules of the Windows argument-vector parser
// (backslashes are literal unless they precede a quote; 2n backslashes and a
// quote give n backslashes and toggle quoting; 2n+1 give n and a literal
// quote; "" inside quotes gives a literal quote). Every word is an argument;
// there is no program-name special case.
std::vector<std::u16string> splitCommandLine(std::u16string_view line);

// Quotes a value so that `splitCommandLine` gives it back unchanged.
std::u16string quoteArgument(std::u16string_view value);

// A plain file name: non-empty, no separator or ':', not "." or "..", and not
// a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without
// an extension).
bool isPlainFileName(std::u16string_view name);

}  // namespace updater
