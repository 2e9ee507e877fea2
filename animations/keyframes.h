// The @keyframes rules of the widget's style elements, kept in a table of
// their own: a small scanner over the style texts, rerun only when the
// theme or a style text changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animations/timing.h"
#include "cstd/keyed_hash.h"

namespace animations {

struct AnimationStore;

struct StyleKeyframe {
  std::vector<std::pair<std::string, std::string>> declarations;  // without animation-timing-function
  std::optional<TimingFunction> easing;
  double offset = 0;
};

using KeyframesTable = std::unordered_map<std::string, std::vector<StyleKeyframe>, cstd::KeyedHash, std::equal_to<>>;

// A table holds at most this many keyframes and copied name and value bytes;
// the scan stops at the keyframe that would pass either.
inline constexpr std::size_t kKeyframeLimit = 4096;
inline constexpr std::size_t kKeyframeBytesLimit = 16777216;

// The widget document's side of the refresh.
class StyleSheetSource {
 public:
  virtual ~StyleSheetSource() = default;
  virtual bool dark() const = 0;
  // Depth first from the root, element nodes only: each `style` element
  // appends its handle to `elements` and its text plus the byte 0x01 to
  // `key`; its subtree is not visited.
  virtual void collect_style_elements(std::vector<std::uint32_t>& elements, std::string& key) const = 0;
  virtual std::string_view style_text(std::uint32_t element) const = 0;
  // The text with its prefers-color-scheme queries resolved for the theme.
  virtual std::string rewrite_color_scheme(std::string_view text, bool dark) const = 0;
};

// Style texts held in memory, each one style element, with the colour-scheme
// rewrite as the identity: the tool's and the benchmarks' document.
class StyleTextSource final : public StyleSheetSource {
 public:
  explicit StyleTextSource(std::vector<std::string> texts, bool dark = false)
      : texts_(std::move(texts)), dark_(dark) {}
  bool dark() const override { return dark_; }
  void collect_style_elements(std::vector<std::uint32_t>& elements, std::string& key) const override;
  std::string_view style_text(std::uint32_t element) const override { return texts_[element]; }
  std::string rewrite_color_scheme(std::string_view text, bool) const override { return std::string(text); }

 private:
  std::vector<std::string> texts_;
  bool dark_;
};

// Rebuilds the store's table when the theme letter and the style texts
// differ from `style_sheet_key`, which then takes the new key.
void refresh_keyframes(AnimationStore& store, std::string& style_sheet_key, const StyleSheetSource& source);

// Scans style texts in order into a fresh table (the caller holds the cache
// lock); stops early at the table's limits.
KeyframesTable scan_keyframes(const std::vector<std::string>& style_texts, TimingFunctionCache& cache);

}  // namespace animations
