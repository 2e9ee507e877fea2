// The pages of the layout test corpora, for the tests that compare a fast
// path with the plain one over every page.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "folia/render_item/render_tree.h"
#include "folia/style/declarations.h"
#include "folia/testing/style_driver.h"

namespace folia {

inline std::string corpus_read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every page of the four layout corpora under `dir`, in name order.
inline std::vector<std::filesystem::path> corpus_layout_pages(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> pages;
  for (const char* folder : {"layout-corpus", "layout-hit", "layout-mark", "render-tree"}) {
    if (!std::filesystem::exists(dir / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// A corpus page styled at 360 x 640 with its render tree built; the
// declaration cache lives as long as the page.
struct CorpusStyledPage {
  DeclarationCache cache;
  testing::StyledPage styled;
};
inline std::unique_ptr<CorpusStyledPage> corpus_styled_page(const std::filesystem::path& page, const std::string& ua) {
  auto out = std::make_unique<CorpusStyledPage>();
  out->styled.container.viewport_width = 360;
  out->styled.container.viewport_height = 640;
  out->styled.style(out->cache, corpus_read_file(page), &ua);
  build_render_tree(out->styled.doc, out->styled.ctx);
  return out;
}

}  // namespace folia
