// The 32 settings bytes a widget document is built and patched with. Each
// byte stands for one switch of the document container handle (or the refill
// switch, which only the document code reads); the table below is the one
// place that names them.
#pragma once

#include <array>
#include <cstdint>

#include "folia/document/document.h"

namespace folia {

struct DocumentSettings {
  std::array<std::uint8_t, 32> bytes{};
};

// Byte positions.
namespace setting {
inline constexpr std::size_t kRefillsEnabled = 0;
inline constexpr std::size_t kShareStyles = 1;
inline constexpr std::size_t kScanRulesForIds = 2;
inline constexpr std::size_t kUnchargedSiblingScans = 3;
inline constexpr std::size_t kShortCircuitCombinators = 4;
inline constexpr std::size_t kReleaseOption = 5;
inline constexpr std::size_t kFlexShortcut = 6;
inline constexpr std::size_t kCacheVerify = 7;
inline constexpr std::size_t kReuseMeasurement = 8;
inline constexpr std::size_t kClipFollowsTransforms = 9;
inline constexpr std::size_t kSvgGroupPictures = 10;
inline constexpr std::size_t kSvgPictureWarmup = 11;
// 12 to 26: the patch options in their declaration order (template_updates
// first, word_patch_keeps_layout last). 27 to 31 are unused.
inline constexpr std::size_t kPatchOptionsFirst = 12;
inline constexpr std::size_t kPatchOptionCount = 15;
}  // namespace setting

// The handle's switches as settings bytes, with the refill switch given.
DocumentSettings document_settings_read(const DocumentContainerHandle& handle, bool refills_enabled);
// Writes the bytes back into the handle's switches (the refill byte stays
// with the settings).
void document_settings_apply(const DocumentSettings& settings, DocumentContainerHandle& handle);
inline bool refills_enabled(const DocumentSettings& s) { return s.bytes[setting::kRefillsEnabled] != 0; }

}  // namespace folia
