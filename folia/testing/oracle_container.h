// The container of the layout oracle: the FoliaTest font's fixed metric
// model, a viewport from the page, images read from the PNG files beside
// the page. Drawing does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "folia/css/document_container.h"

namespace folia::testing {

// The metric model of a font of `size` px: advance floor(0.6 s + 0.5),
// ascent floor(0.8 s + 0.5), descent floor(0.2 s + 0.5), x-height 0.4 s,
// ch the advance, shifts s/5 + 1 and s/3 + 1.
FontMetrics oracle_font_metrics(float size);

class OracleContainer : public DocumentContainer {
 public:
  float viewport_width = 360;
  float viewport_height = 640;
  std::string page_dir;  // images are read from here

  std::vector<std::string> limit_notices;
  std::uint64_t image_requests = 0;

  float get_default_font_size() const override { return 16; }
  std::string get_default_font_family() const override { return "FoliaTest"; }
  MediaFeatures get_media_features() const override;
  void report_limit(std::string_view name, std::uint32_t parent, std::uint32_t child, std::uint64_t bytes) override;
  FontRecord create_font(const FontDescription& description) override;
  float text_width(std::string_view text, std::uint64_t font) override;
  void load_image(std::string_view name, std::string_view base_url, bool redraw) override;

  // The size from the image's PNG header beside the page; (0, 0) when
  // unreadable.
  std::array<float, 2> image_size(std::string_view name, std::string_view base_url) const override;

  // Text runs break at every code point boundary.
  std::uint64_t create_text_run(std::string_view text, std::uint64_t font) override;
  std::size_t text_run_fit(std::uint64_t run, std::size_t start, float width) override;
  float text_run_min_width(std::uint64_t run) override;
  void release_text_run(std::uint64_t run) override;
  std::size_t live_text_runs() const { return runs_.size(); }

  // Drawn texts are recorded.
  struct DrawnText {
    std::string text;
    std::uint64_t font = 0;
    WebColor color;
    std::array<float, 4> rect{};
  };
  std::vector<DrawnText> drawn;
  void draw_text(void* surface, std::string_view text, std::uint64_t font, WebColor color,
                 std::array<float, 4> rect) override;

 private:
  struct Run {
    std::string text;
    std::uint64_t font = 0;
    std::vector<std::size_t> breaks;  // 0 and the length included
    float min_width = -1;             // not yet computed
  };
  std::map<std::uint64_t, Run> runs_;
  std::uint64_t next_run_ = 1;

  struct Font {
    float advance = 0;
    float letter_spacing = 0;
    float word_spacing = 0;
  };
  std::map<std::uint64_t, Font> fonts_;
  std::uint64_t next_handle_ = 1;
};

}  // namespace folia::testing
