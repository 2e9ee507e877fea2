// Bidirectional text: the Bidi_Class of a code point, the embedding levels
// of a paragraph (explicit embeddings, overrides and isolates, weak and
// neutral types, implicit levels) and the visual order of a line by levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace folia {

enum class BidiClass : std::uint8_t {
  kL, kR, kAL, kEN, kES, kET, kAN, kCS, kNSM, kBN, kB, kS, kWS, kON,
  kLRE, kLRO, kRLE, kRLO, kPDF, kLRI, kRLI, kFSI, kPDI,
};

BidiClass bidi_class(char32_t c);

// Whether the character is dropped from display and from level resolution:
// the embedding and override controls, PDF and boundary neutrals.
bool bidi_removed(BidiClass c);

// The deepest embedding level.
inline constexpr std::uint8_t kBidiMaxDepth = 125;

// The bracket a code point is (Bidi_Paired_Bracket_Type): a pair's number
// (canonical equivalents share one) for an opening bracket, its negation for
// a closing one, 0 for any other character.
std::int32_t bidi_bracket(char32_t c);

// The resolved level of each character of one paragraph whose classes are
// `classes`, at paragraph level `paragraph_level` (0 left-to-right, 1
// right-to-left). A removed character takes the level of the character
// before it (the paragraph level at the start), so that splitting text where
// levels change leaves it with its neighbour. `brackets` holds each
// character's bidi_bracket, or is empty: paired brackets then take the
// direction of the text inside them or around them, unpaired ones resolve
// as other neutrals.
std::vector<std::uint8_t> bidi_levels(std::span<const BidiClass> classes, std::uint8_t paragraph_level,
                                      std::span<const std::int32_t> brackets = {});

// The paragraph level a text's first strong character gives (skipping
// isolates), or `fallback` when it has none.
std::uint8_t bidi_paragraph_level(std::span<const BidiClass> classes, std::uint8_t fallback);

// Levels of one line of the paragraph reset as line rules require: segment
// and paragraph separators, and the whitespace and isolate controls before
// them or at the line's end, take the paragraph level.
void bidi_reset_line_end(std::span<const BidiClass> classes, std::span<std::uint8_t> levels,
                         std::uint8_t paragraph_level);

// The visual order of a line's characters (indices into `levels`, left to
// right): from the highest level down to the lowest odd one, each run at or
// above the level is reversed.
std::vector<std::size_t> bidi_visual_order(std::span<const std::uint8_t> levels);

}  // namespace folia
