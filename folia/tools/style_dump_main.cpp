// folia-style-dump: the computed style of every element of HTML pages, one
// line per element, in the form the style oracle compares.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "folia/document/font_cache.h"
#include "folia/element/tree_ops.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/page_tool.h"
#include "folia/testing/style_driver.h"
#include "folia/testing/style_lines.h"

namespace {

using namespace folia;

int usage() {
  std::cerr << "usage: folia-style-dump [--ua FILE] [--viewport WxH] [--fields NAME,...] [--font-keys] [--stats] [--out-dir DIR] "
               "PAGE.html...\n";
  return 2;
}

}  // namespace

// Options and page names may come in any order, since the whole command line is read before any
// page is opened. A bad option ends in usage and exit code 2 with no page processed.
int main(int argc, char** argv) {
  std::string ua_path, out_dir;
  std::optional<std::pair<float, float>> viewport;
  bool font_keys = false, stats = false;
  std::vector<std::string> fields;
  std::vector<std::string> pages;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so that the loop does not read it
    // again as a page name. False means the option came last on the line.
    auto value = [&](std::string& dst) {
      if (i + 1 >= argc) return false;
      dst = argv[++i];
      return true;
    };
    if (a == "--ua") {
      if (!value(ua_path)) return usage();
    } else if (a == "--out-dir") {
      if (!value(out_dir)) return usage();
    } else if (a == "--viewport") {
      std::string v;
      // The assignment inside the condition leaves viewport empty both when the option is absent
      // and when the text does not parse, but only the second case reaches usage.
      if (!value(v) || !(viewport = testing::parse_viewport(v))) return usage();
    } else if (a == "--fields") {
      std::string list;
      if (!value(list) || list.empty()) return usage();
      std::size_t start = 0;
      // The bound is <= so that an empty piece after a trailing comma still counts. "a,b" gives
      // "a" with start going to 2, then "b" with start going to 4, which ends the loop; "a," gives
      // "a" and an empty name.
      while (start <= list.size()) {
        std::size_t comma = std::min(list.find(',', start), list.size());
        fields.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (a == "--font-keys") {
      font_keys = true;
    } else if (a == "--stats") {
      stats = true;
    } else if (a.starts_with("--")) {
      // This branch must stay behind the known options. A page whose file name begins with two
      // dashes ends up here too, unless it is given with a path such as "./" in front.
      return usage();
    } else {
      pages.push_back(a);
    }
  }
  if (pages.empty()) return usage();
  // Lives outside the lambda, so one cache serves every page and the cache figures printed by
  // --stats can include earlier pages.
  DeclarationCache cache;
  return testing::run_page_tool("folia-style-dump", ua_path, out_dir, pages, ".engine-style.txt",
                                [&](const std::string& page, const std::string&, const std::string& html,
                                    const std::string* ua, std::string& out) {
    testing::StyledPage styled;
    // The container receives the viewport before styling starts, and the header below reads the
    // size back from that same container.
    testing::open_page(styled.container, page, html, viewport);
    styled.style(cache, html, ua);
    const Document& doc = styled.doc;
    const StringIdTable& names = styled.names;
    const testing::OracleContainer& container = styled.container;
    if (fields.empty()) {
      out = testing::style_lines(doc, names, container.viewport_width, container.viewport_height);
    } else {
      // style_lines makes the whole text in the other branch, while here the header is written
      // first and the chosen fields are appended to it. The casts drop fractions: 800.5 prints as
      // 800.
      out = "# viewport " + std::to_string(static_cast<int>(container.viewport_width)) + "x" +
            std::to_string(static_cast<int>(container.viewport_height)) + "\n";
      std::string unknown;
      if (!testing::style_field_lines(doc, names, fields, out, unknown)) {
        std::cerr << "folia-style-dump: no computed style field " << unknown << "\n";
        return 2;
      }
    }
    if (font_keys) {
      for (const auto& [key, record] : doc.font_cache) out += "font " + key + " handle " + std::to_string(record.handle) + "\n";
    }
    if (stats) {
      // The figures go to stderr, which keeps them out of the text that is compared. Only tags are
      // counted, so the sum can be smaller than doc.elements.size().
      std::uint64_t elements = 0;
      for (std::size_t e = 0; e < doc.elements.size(); ++e) elements += doc.elements[e].is_tag() ? 1 : 0;
      std::cerr << "elements " << elements << " computed_styles " << testing::count_computed_styles(doc)
                << " font_keys " << doc.font_cache.size() << " font_creates " << doc.font_creates
                << " decl_cache_entries " << cache.size() << " decl_cache_hits " << cache.hits
                << " decl_cache_misses " << cache.misses << " decl_cache_clears " << cache.clears
                << " image_requests " << container.image_requests << "\n";
    }
    return 0;
  });
}
