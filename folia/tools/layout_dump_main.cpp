// folia-layout-dump: lays HTML pages out in the oracle container and prints
// the box geometry in the form the layout oracle compares, with the layout's
// statistics on standard error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "folia/element/tree_ops.h"
#include "folia/render_item/invalidation.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/page_tool.h"
#include "folia/testing/layout_lines.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/style_driver.h"
#include "folia/testing/style_lines.h"

namespace {

using namespace folia;

// Parses the options, then hands run_page_tool a callback that processes one page: style, build
// the render tree, lay out, write the lines to out. Each page gets its own StyledPage with
// document, names and container, while one DeclarationCache serves all pages. The kSections table
// drives option parsing, the usage text and the extra output alike. The callback returns 0 for a
// finished layout, 1 when the box limit stopped it and 2 for a --mark key that matches no element.
struct Options {
  std::string ua_path, out_dir;
  std::optional<std::pair<float, float>> viewport;
  bool no_cache = false, cache_verify = false, twice = false;
  std::optional<std::uint64_t> box_limit;
  std::vector<std::string> marks;
  std::vector<std::string> pages;
  // Sections printed after the boxes, in this order: grid positions and
  // the line boxes of inline content.
  bool grid = false;
  bool inline_lines = false;
};

// A section after the boxes: its switch and the lines it appends.
struct Section {
  const char* option;
  // A pointer to a member, so the constant table can name a switch without being tied to one
  // Options object.
  bool Options::*enabled;
  std::function<void(const Document&, const StringIdTable&, std::string&)> write;
};

// The row order is the order of printing. A new row, with its bool in Options, is enough to have
// the switch parsed, listed in the usage text and its lines written.
const Section kSections[] = {
    {"--grid", &Options::grid, testing::grid_record_lines},
    {"--inline", &Options::inline_lines, testing::inline_context_lines},
};

// Returns 2, which keeps a bad command line apart from the 1 that stands for a layout limit.
int usage() {
  std::cerr << "usage: folia-layout-dump [--ua FILE] [--viewport WxH] [--no-cache] [--cache-verify] [--twice] "
               "[--box-limit N] [--mark KEY]...";
  for (const Section& s : kSections) std::cerr << " [" << s.option << "]";
  std::cerr << " [--out-dir DIR] PAGE.html...\n";
  return 2;
}

// Stops at the first bad argument and may leave o half filled, so the caller must not use it after
// false. A command line without a page is also refused.
bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument whatever it looks like: "--ua --grid" makes "--grid" the path.
    // Moving i here keeps the value from being parsed again as an option.
    const auto value = [&](std::string& dst) {
      if (i + 1 >= argc) return false;
      dst = argv[++i];
      return true;
    };
    std::string v;
    bool section = false;
    for (const Section& s : kSections) {
      if (a == s.option) {
        o.*(s.enabled) = true;
        section = true;
      }
    }
    // Stands outside the inner loop, where a continue would only go on to the next section.
    if (section) continue;
    if (a == "--ua") {
      if (!value(o.ua_path)) return false;
    } else if (a == "--out-dir") {
      if (!value(o.out_dir)) return false;
    } else if (a == "--viewport") {
      if (!value(v) || !(o.viewport = testing::parse_viewport(v))) return false;
    } else if (a == "--box-limit") {
      // The empty text needs its own test, since it contains no wrong character. The length cap
      // rules out overflow: the largest 19-digit number, 9999999999999999999, still fits in 64
      // bits.
      if (!value(v) || v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 19) {
        return false;
      }
      o.box_limit = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "--mark") {
      if (!value(v)) return false;
      o.marks.push_back(v);
    } else if (a == "--no-cache") {
      o.no_cache = true;
    } else if (a == "--cache-verify") {
      o.cache_verify = true;
    } else if (a == "--twice") {
      o.twice = true;
    } else if (a.starts_with("--")) {
      return false;
    } else {
      o.pages.push_back(a);
    }
  }
  return !o.pages.empty();
}

// The key of an item's element; anonymous boxes under their parent's key.
std::string item_key(const Document& doc, const std::map<ElementId, std::string>& keys, RenderItemRef ref) {
  const RenderItem* item = doc.render_items.get(ref);
  if (!item) return "?";
  // Climbs from the item's element to the nearest ancestor with a key and puts "/anon" in front of
  // the suffix for each anonymous element passed. Two nested anonymous boxes under key K give
  // "K/anon/anon"; an element that is neither keyed nor anonymous adds nothing.
  std::string suffix;
  for (std::optional<ElementId> id = item->element; id; id = document_element(doc, *id).parent) {
    if (auto it = keys.find(*id); it != keys.end()) return it->second + suffix;
    if (document_element(doc, *id).is_anonymous) suffix = "/anon" + suffix;
  }
  return "?";
}

// Lists only the references that live_render_item_refs lets through. With none left, the line is
// the bare head word.
std::string key_list(const Document& doc, const std::map<ElementId, std::string>& keys, const char* head,
                     const std::vector<RenderItemRef>& refs) {
  std::string out = head;
  for (RenderItemRef r : live_render_item_refs(doc, refs)) out += ' ' + item_key(doc, keys, r);
  return out + '\n';
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return usage();
  // Lives outside the callback, so declarations cached for one page are there for the next.
  DeclarationCache cache;
  return testing::run_page_tool("folia-layout-dump", o.ua_path, o.out_dir, o.pages, ".engine.txt",
                                [&](const std::string& page, const std::string& name, const std::string& html,
                                    const std::string* ua, std::string& out) {
    testing::StyledPage styled;
    // Comes before styling, so the page's viewport is set when the styles are computed.
    testing::open_page(styled.container, page, html, o.viewport);
    styled.style(cache, html, ua);
    Document& doc = styled.doc;
    StringIdTable& names = styled.names;
    testing::OracleContainer& container = styled.container;
    styled.ctx.release_option = o.no_cache ? 0 : 1;
    styled.ctx.cache_verify = o.cache_verify ? 1 : 0;
    build_render_tree(doc, styled.ctx);
    // The records must exist before the layout runs, because the grid section is written from what
    // the layout left in them.
    if (o.grid) doc.grid_records.emplace();
    const float vw = container.viewport_width, vh = container.viewport_height;
    bool laid_out = testing::layout_document(doc, styled.ctx, vw, vh, o.box_limit);
    // The second pass runs over the same render tree. It is skipped if the first one hit the
    // limit, and its result replaces the first.
    if (o.twice && laid_out) {
      // Zeroed between the passes so that hits and misses describe the second pass alone: 0 hits
      // then means that the second layout reused nothing.
      doc.render_items.layout.layout_cache_hits = 0;
      doc.render_items.layout.layout_cache_misses = 0;
      doc.render_items.layout.layout_cache_mismatches = 0;
      // Cleared but kept in place, so the second pass records again without its grids being listed
      // twice.
      if (doc.grid_records) doc.grid_records->clear();
      laid_out = testing::layout_document(doc, styled.ctx, vw, vh, o.box_limit);
    }

    // Written even when the limit stopped the layout; the status and a line on standard error
    // report that case.
    out = testing::layout_lines(doc, names, container, vw, vh);
    for (const Section& s : kSections) {
      if (o.*(s.enabled)) s.write(doc, names, out);
    }
    if (!o.marks.empty()) {
      const std::map<ElementId, std::string> keys = testing::layout_element_keys(doc, names);
      for (const std::string& key : o.marks) {
        std::optional<ElementId> target;
        for (const auto& [id, k] : keys) {
          // The loop has no break, so if several elements share a key, the one with the highest id
          // is marked.
          if (k == key) target = id;
        }
        if (!target) {
          std::cerr << "folia-layout-dump: " << name << ": no element " << key << "\n";
          return 2;
        }
        // Marking happens after the box lines were written, so it shows only in the two lists
        // below. All marks are applied before the lists are made, which therefore show their
        // combined effect.
        element_mark_for_layout(doc, styled.ctx.release_option != 0, *target);
      }
      out += key_list(doc, keys, "dirty", doc.dirty_items);
      out += key_list(doc, keys, "roots", doc.relayout_roots);
    }
    const LayoutCounters& c = doc.render_items.layout;
    // Grid cells the tables placed, spans and padding included.
    const std::int32_t cells = doc.table_cells_used;
    std::string limits;
    // Joined by commas without spaces, which keeps the notices inside one bracketed field of the
    // statistics line.
    for (const std::string& l : container.limit_notices) limits += (limits.empty() ? "" : ",") + l;
    std::cerr << name << " boxes " << c.box_count << " hits " << c.layout_cache_hits << " misses "
              << c.layout_cache_misses << " mismatches " << c.layout_cache_mismatches << " fonts "
              << doc.font_cache.size() << " cells " << cells << " items " << doc.render_items.live_count()
              << " limits [" << limits << "]\n";
    if (!laid_out) std::cerr << name << ": layout limit\n";
    return laid_out ? 0 : 1;
  });
}
