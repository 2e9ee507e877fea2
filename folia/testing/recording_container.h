// A document container for tests and tools: it answers as the widget
// document's container does (its declaration filter included) and records
// the calls a test looks at (imports, limit notices, base address, caption,
// links, images) as text lines.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cstd/cstd.h"

#include "folia/css/document_container.h"

namespace folia::testing {

class RecordingContainer : public DocumentContainer {
 public:
  // Settable answers.
  std::map<std::string, std::pair<std::string, std::string>> imports;  // url -> (sheet text, base url)
  std::set<std::string, std::less<>> refused_tags;                     // as written
  float width = 800;
  float height = 600;
  float dpr = 1;
  // On while the default sheet is parsed: the filter then accepts everything.
  bool default_sheet_mode = false;

  // One line per recorded call, in call order, e.g. `report_limit depth`,
  // `import "a.css"`, `base none`, `caption "Title"`, `link #4`,
  // `load_image "a.png"` (named images only), `hover #3 leaving`,
  // `hover none`, `cursor "pointer"`.
  std::vector<std::string> calls;

  std::string import_css(std::string_view url, std::string& base_url) override;
  MediaFeatures get_media_features() const override;
  // Outside the default sheet, refuses a lone `display: list-item`,
  // `display: inline-text` or `position: sticky`.
  bool accept_declaration(std::string_view name, const CssTokens& value) const override;
  bool element_allowed(std::string_view tag_as_written, bool svg,
                       const std::map<std::string, std::string>& attrs) override;
  void report_limit(std::string_view name, std::uint32_t parent, std::uint32_t child, std::uint64_t bytes) override;
  void set_base_url(std::optional<std::string_view> href) override;
  void set_caption(std::string_view text) override;
  void link_element(std::uint32_t element) override;
  void load_image(std::string_view name, std::string_view base_url, bool redraw) override;
  void set_default_sheet_mode(bool on) override;
  void notify_hover(std::optional<std::uint32_t> element, bool leaving) override;
  void set_cursor(std::string_view cursor) override;
};

// A text in double quotes with \\, \", \n, \t, \r, \f and \xHH (other bytes
// below 0x20, and 0x7F) escaped.
inline std::string quote_text(std::string_view text) { return cstd::cstd_quote_text(text); }

}  // namespace folia::testing
