// Unicode normalization (NFC, NFD, NFKC, NFKD) of WTF-8 text, over tables
// generated from the Unicode Character Database 17.0.
//
// A lone surrogate is a starter with no decomposition and Quick_Check Yes,
// so it passes through unchanged. No agent is involved: the caller checks
// its own limits through the growth hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvo {

enum class NormalizationForm : std::uint8_t { Nfc, Nfd, Nfkc, Nfkd };

enum class NormalizeStatus : std::uint8_t {
  Unchanged,  // the text is already in the form
  Changed,    // `text` holds the normalized form
  TooLong,    // the output reached the byte limit
  Refused,    // the growth hook refused a larger buffer
  Stopped,    // the progress hook stopped the work
};

struct NormalizeResult {
  NormalizeStatus status = NormalizeStatus::Unchanged;
  std::string text;
};

// Called with the output's byte length each time it doubles beyond 1 MiB;
// false stops the normalization.
using NormalizeGrowthHook = std::function<bool(std::uint64_t)>;
// Called with a count of code points' work done since its last call (at most
// a few thousand at a time, so that a caller's limit sees the work as it
// goes); false stops the normalization.
using NormalizeProgressHook = std::function<bool(std::uint32_t)>;

// The form of `text`; output of `limit` bytes or more stops with TooLong.
// The work is linear in the text's length, reported to `progress` as it goes.
NormalizeResult normalize_string(std::string_view text, NormalizationForm form,
                                 std::uint64_t limit = std::uint64_t{1} << 30,
                                 const NormalizeGrowthHook& growth = {},
                                 const NormalizeProgressHook& progress = {});

// Quick check: true when the text is certainly in the form (no code point
// with Quick_Check No or Maybe and the combining classes in order).
bool normalization_quick_check(std::string_view text, NormalizationForm form);

// The canonical combining class of a code point.
std::uint8_t canonical_combining_class(std::uint32_t code_point);

}  // namespace kelvo
