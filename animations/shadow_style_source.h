// The widget's shadow document as the keyframes refresh's source of style
// texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "animations/keyframes.h"
#include "shadow/shadow_tree.h"

namespace animations {

// Adapter between the keyframes refresh and one shadow document. It holds the document by
// reference and copies nothing, so the document must outlive it, and a later query sees the
// document as it is by then.
class ShadowStyleSource final : public StyleSheetSource {
 public:
  explicit ShadowStyleSource(const shadow::ShadowDocument& document) : document_(document) {}
  bool dark() const override;
  void collect_style_elements(std::vector<std::uint32_t>& elements, std::string& key) const override;
  std::string_view style_text(std::uint32_t element) const override;
  std::string rewrite_color_scheme(std::string_view text, bool dark) const override;

 private:
  const shadow::ShadowDocument& document_;
};

}  // namespace animations
