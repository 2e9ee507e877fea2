// What a match can start with, worked out once when a program is built, so
// that a search skips the positions where no match can begin instead of
// running the matcher at each.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::rexil {

struct RegexProgram;

// A set of storage units: the units below 256 exactly, and one flag standing
// for every unit from 256 up (a superset of what the pattern accepts there).
struct UnitSet {
  std::array<std::uint64_t, 4> low{};
  bool high = false;

  void add(std::uint32_t u) {
    if (u < 256) low[u >> 6] |= std::uint64_t{1} << (u & 63);
    else high = true;
  }
  bool contains(std::uint32_t u) const { return u < 256 ? (low[u >> 6] >> (u & 63)) & 1 : high; }
  bool full_low() const { return low[0] == ~0ull && low[1] == ~0ull && low[2] == ~0ull && low[3] == ~0ull; }
  // The members below 256 when there are at most three of them (and no high units).
  int few(std::uint8_t out[3]) const;
};

inline constexpr std::size_t kStartPrefixMax = 8;
inline constexpr std::size_t kNeedleMax = 16;
inline constexpr std::uint64_t kNeedleUnbounded = ~std::uint64_t{0};

struct StartFilter {
  // Every match starts with a unit of prefix[0]; the k-th unit of a match is
  // in prefix[k] for k < prefix_length. Off (0) when a match may be empty or
  // start with anything.
  std::uint8_t prefix_length = 0;
  std::array<UnitSet, kStartPrefixMax> prefix{};
  // With a one-unit prefix: a match may also begin at the subject's start
  // (a path through ^ without m before any character) or at its end (a path
  // to $ without m), and may then be empty. The pattern is not anchored.
  bool or_at_start = false;
  bool or_at_end = false;
  // Every match begins at the subject's start (a leading ^ without m).
  bool anchored = false;
  // Every match begins at the start of a line (a leading ^ with m): at 0 or
  // just after a line terminator.
  bool line_start = false;
  // prefix[0].few(first_members), worked out with the rest.
  int first_few = -1;
  std::array<std::uint8_t, 3> first_members{};
  // Set when prefix[0] is more than three units, all below 256 and forming
  // one run first_low..first_high (a class such as \d): a search then tests
  // a block of units at a time.
  bool first_run = false;
  std::uint8_t first_low = 0;
  std::uint8_t first_high = 0;
  // Every match holds the ASCII text needle[0..needle_length) at a distance
  // from its start within needle_min..needle_max characters (needle_max is
  // kNeedleUnbounded when the distance has no bound): a search first finds
  // the text and starts no attempt where it cannot lie. Off (0) when no
  // such text is known, or when the prefix above already says as much.
  std::uint8_t needle_length = 0;
  std::array<char, kNeedleMax> needle{};
  std::uint64_t needle_min = 0;
  std::uint64_t needle_max = 0;
};

// Worked out from the program's instructions; conservative: every position a
// match can start at passes the filter.
StartFilter compute_start_filter(const RegexProgram& program);

// What the matcher may settle without running a construct in full, kept in
// the `c` operand of the instruction it is about:
// - a lookaround: kLookOneChar when its body is one single-character
//   instruction (the matcher tests that character in place);
//   kLookFirstUnits when every match of its body reads a first character
//   (at the position, or before it looking behind), and the instruction's
//   bitmap holds the ASCII units that character can start with (an ASCII
//   unit outside it fails the body at once; other units run it), with
//   chars[0] (chars[1]) set when the body may also match at the subject's
//   start (end) through a ^ ($) without m; kLookFull otherwise;
// - a greedy Loop1CharBody: kRunNoBacktrack when the instruction after the
//   run accepts no character the run's body accepts, so that giving back
//   part of the run can never lead to a match.
inline constexpr std::uint32_t kLookFull = 0;
inline constexpr std::uint32_t kLookOneChar = 1;
inline constexpr std::uint32_t kLookFirstUnits = 2;
inline constexpr std::uint32_t kRunNoBacktrack = 1;
void mark_match_hints(RegexProgram& program);

}  // namespace kelvo::rexil
