// Golden dumps: typed declarations for a table of declaration blocks, and
// whole style sheets. QM_CSS_UPDATE_GOLDEN=1 rewrites the expected files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "folia/css/declaration.h"
#include "folia/css/dump.h"
#include "folia/css/stylesheet.h"
#include "folia/css/tests/conformance.h"

namespace folia {
namespace {

const std::string kGoldenDir = std::string(QM_SOURCE_DIR) + "/folia/css/tests/golden/";

// In update mode the dump is written and nothing is compared, so this call cannot fail on a
// difference. Only the presence of the variable counts: an empty value also turns updating on.
void check_golden(const std::string& name, const std::string& got) {
  std::string path = kGoldenDir + name;
  if (std::getenv("QM_CSS_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  std::string want = testing::read_test_file(path);
  // An empty file counts as missing, so no expected dump may be empty. ASSERT leaves only this
  // function, not the calling test, so after one bad sheet the loop in Sheets still goes on to the
  // next.
  ASSERT_FALSE(want.empty()) << "missing golden file " << path;
  // Compare block by block so a failure names the input.
  std::istringstream g(got), w(want);
  std::string gl, wl;
  int line = 0;
  while (true) {
    // Both sides are read on each pass before the exit check, so a shorter side shows up: with
    // three lines against two, pass 3 compares the third line with the end marker.
    bool more_g = static_cast<bool>(std::getline(g, gl));
    bool more_w = static_cast<bool>(std::getline(w, wl));
    ++line;
    if (!more_g && !more_w) break;
    ASSERT_EQ(more_g ? gl : "<end>", more_w ? wl : "<end>") << name << " line " << line;
  }
}

// The viewport the pre-evaluation of viewport units sees.
class ViewportContainer : public DocumentContainer {
 public:
  // At this size 10vw comes to 40px and 10vh to 30px.
  MediaFeatures get_media_features() const override {
    MediaFeatures f;
    f.width = f.device_width = 400;
    f.height = f.device_height = 300;
    return f;
  }
};

TEST(Golden, Declarations) {
  StringIdTable names;
  seed_name_table(names);
  ViewportContainer container;
  std::istringstream in(testing::read_test_file(kGoldenDir + "declarations.in"));
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // A fresh Style per line keeps one block's declarations out of the next dump.
    Style style;
    css_parse_style_block(style, names, css_parse_component_values(line, parse_mode::kNested), "base/", &container);
    out += "> " + line + "\n" + css_dump_style(style, names) + "\n";
  }
  check_golden("declarations.txt", out);
}

TEST(Golden, Sheets) {
  StringIdTable names;
  seed_name_table(names);
  std::vector<std::filesystem::path> sheets;
  for (const auto& e : std::filesystem::directory_iterator(kGoldenDir + "sheets")) {
    if (e.path().extension() == ".css") sheets.push_back(e.path());
  }
  // Directory iteration order is unspecified; sorting makes runs visit the sheets in the same
  // order.
  std::sort(sheets.begin(), sheets.end());
  ASSERT_FALSE(sheets.empty());
  for (const auto& path : sheets) {
    DocumentContainer container;
    SheetContext ctx(names, &container);
    ctx.features.width = ctx.features.device_width = 800;
    ctx.features.height = ctx.features.device_height = 600;
    StyleSheet sheet;
    sheet.origin = 1;
    css_parse_stylesheet(sheet, testing::read_test_file(path.string()), "", ctx, nullptr, true);
    std::string out = css_dump_sheet(sheet, names);
    // These lines are judged against the 800 by 600 size set on ctx before parsing.
    for (const auto& list : ctx.media_lists) {
      out += "media list " + std::string(media_list_matches(*list, names, ctx.features) ? "matches" : "fails") + "\n";
    }
    check_golden("sheets/" + path.stem().string() + ".txt", out);
  }
}

}  // namespace
}  // namespace folia
