// The pages of the layout test corpora, for the tests that compare a fast
// path with the plain one over every page.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace folia
