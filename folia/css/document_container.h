// The embedder interface of the layout engine, as far as style reading uses
// it: slots 0 to 6 of the interface, in slot order (the later slots serve
// layout and painting and are added by their users). Every operation has the
// answer of the widget document's own container as its default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "folia/css/tokenizer.h"

namespace folia {

struct MediaFeatures {
  std::int32_t media_type = 3;  // index in the media type list; 3 = screen
  float width = 0;
  float height = 0;
  float device_width = 0;
  float device_height = 0;
  std::int32_t color = 8;
  std::int32_t color_index = 256;
  std::int32_t monochrome = 0;
  float resolution = 96;  // dots per inch
};

class DocumentContainer {
 public:
  virtual ~DocumentContainer() = default;

  // Slot 0: another name for a colour, read again as a CSS colour; empty for none.
  virtual std::string resolve_color_name(std::string_view name) const {
    (void)name;
    return {};
  }
  // Slot 1: points to pixels.
  virtual float pt_to_px(float points) const { return points * 96.0f / 72.0f; }
  // Slot 2: the default font size in pixels.
  virtual float get_default_font_size() const { return 16; }
  // Slot 3: the text of an imported sheet; may replace `base_url`. Empty refuses.
  virtual std::string import_css(std::string_view url, std::string& base_url) {
    (void)url;
    (void)base_url;
    return {};
  }
  // Slot 4: the medium the document is shown on.
  virtual MediaFeatures get_media_features() const { return {}; }
  // Slot 5: whether the sheet parser handles an at-rule (lowercased name).
  virtual bool at_rule_supported(std::string_view name) const {
    (void)name;
    return true;
  }
  // Slot 6: whether to keep a declaration; `value` has its whitespace removed.
  virtual bool accept_declaration(std::string_view name, const CssTokens& value) const {
    (void)name;
    (void)value;
    return true;
  }
};

}  // namespace folia
