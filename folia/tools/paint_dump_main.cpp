// folia-paint-dump: styles and lays HTML pages out as folia-layout-dump
// does, paints them through the recording container and prints one line per
// drawing call; the call counts go to standard error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/page_tool.h"
#include "folia/testing/paint_driver.h"
#include "folia/testing/paint_recorder.h"
#include "folia/testing/style_driver.h"
#include "folia/testing/style_lines.h"

namespace {

using namespace folia;

// Parses the options, then gives run_page_tool a callback that styles, lays out and paints one
// page, once or several times. Each page has its own container, name table, context and document;
// only the DeclarationCache is shared between pages. The recording container collects the lines
// and counts of one paint at a time, and the callback copies them out and adds them up before the
// next. The status is 0 only if the layout finished and every paint ended balanced.
struct Options {
  std::string ua_path, out_dir;
  std::optional<std::pair<float, float>> viewport;
  float dpr = 1;
  bool no_clip = false, cull = false;
  std::uint32_t paints = 1;
  std::vector<std::pair<std::string, std::string>> sets;
  std::optional<std::uint64_t> box_limit;
  std::vector<std::string> pages;
};

int usage() {
  std::cerr << "usage: folia-paint-dump [--ua FILE] [--viewport WxH] [--dpr S] [--no-clip] [--cull] [--paints N] "
               "[--set NAME=V]... [--box-limit N] [--out-dir DIR] PAGE.html...\n";
  return 2;
}

// Checking the characters and the length first lets callers convert without handling errors:
// signs, blanks and empty texts are refused, and the cap keeps the value in range.
bool digits(const std::string& v, std::size_t max) {
  return !v.empty() && v.size() <= max && v.find_first_not_of("0123456789") == std::string::npos;
}

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    // Writes to the v declared for this argument, so v is meaningful only after a true result.
    const auto value = [&] {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    if (a == "--ua") {
      if (!value()) return false;
      o.ua_path = v;
    } else if (a == "--out-dir") {
      if (!value()) return false;
      o.out_dir = v;
    } else if (a == "--viewport") {
      if (!value() || !(o.viewport = testing::parse_viewport(v))) return false;
    } else if (a == "--dpr") {
      char* end = nullptr;
      if (!value()) return false;
      const float s = std::strtof(v.c_str(), &end);
      // Refuses a text with no number, and one with something left over, such as "2x". Writing !(s
      // > 0) instead of s <= 0 also catches NaN, and the upper bound catches infinity.
      if (end == v.c_str() || *end != 0 || !(s > 0) || s > 64) return false;
      o.dpr = s;
    } else if (a == "--no-clip") {
      o.no_clip = true;
    } else if (a == "--cull") {
      o.cull = true;
    } else if (a == "--paints") {
      // Six digits at most, so the count lies between 1 and 999999. The digits test must come
      // first, because std::stoul throws on a text without a number.
      if (!value() || !digits(v, 6) || std::stoul(v) == 0) return false;
      o.paints = static_cast<std::uint32_t>(std::stoul(v));
    } else if (a == "--set") {
      if (!value()) return false;
      // Splits at the first equals sign, so "a=b=1" gives the name "a" and the value "b=1". Names
      // and values are judged later by set_option, once a context exists.
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return false;
      o.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--box-limit") {
      if (!value() || !digits(v, 19)) return false;
      o.box_limit = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a.starts_with("--")) {
      return false;
    } else {
      o.pages.push_back(a);
    }
  }
  return !o.pages.empty();
}

// Sets a handle option; false for an unknown name or a bad value.
bool set_option(DocumentContainerHandle& handle, const std::string& name, const std::string& value) {
  // Tested before the name, as every option here takes only 0 or 1. A false result therefore
  // doesn't tell which part was wrong, and the caller prints both.
  if (value != "0" && value != "1") return false;
  if (name == "clip_follows_transforms") {
    handle.clip_follows_transforms = value == "1" ? 1 : 0;
    return true;
  }
  if (name == "svg_group_pictures") {
    handle.svg_group_pictures = value == "1" ? 1 : 0;
    return true;
  }
  if (name == "svg_picture_warmup") {
    handle.svg_picture_warmup = value == "1" ? 1 : 0;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return usage();
  DeclarationCache cache;
  return testing::run_page_tool("folia-paint-dump", o.ua_path, o.out_dir, o.pages, ".paint.txt",
                                [&](const std::string& page, const std::string& name, const std::string& html,
                                    const std::string* ua, std::string& out) {
    testing::PaintRecordingContainer container;
    StringIdTable names;
    seed_name_table(names);
    DocumentContainerHandle ctx{names, container};
    Document doc;
    // Applied before the page is opened and styled, so the options hold for all the later steps.
    // The first bad pair ends the page with status 2.
    for (const auto& [key, value] : o.sets) {
      if (!set_option(ctx, key, value)) {
        std::cerr << "folia-paint-dump: unknown option " << key << "=" << value << "\n";
        return 2;
      }
    }
    testing::open_page(container, page, html, o.viewport);
    testing::style_document(doc, ctx, cache, html, ua);
    // Set before the render tree is built and laid out, so both steps already see the requested
    // ratio.
    doc.pixel_ratio = o.dpr;
    build_render_tree(doc, ctx);
    const float vw = container.viewport_width, vh = container.viewport_height;
    const bool laid_out = testing::layout_document(doc, ctx, vw, vh, o.box_limit);
    const std::map<ElementId, std::string> keys = testing::element_keys(doc, names);
    // Holds a reference to keys, so the map must stay alive for as long as the container may ask.
    // An element without a key yields an empty text.
    container.element_key = [&keys](std::uint32_t id) {
      const auto it = keys.find(id);
      return it == keys.end() ? std::string() : it->second;
    };
    // An assignment made ahead of the layout check, so a page that hit the limit still gets its
    // heading line.
    out = "# viewport " + testing::number_text(vw) + "x" + testing::number_text(vh) + " dpr " +
                      testing::number_text(o.dpr) + "\n";
    bool balanced = true;
    std::uint64_t calls = 0, layers = 0, clips = 0;
    std::int32_t depth = 0;
    if (laid_out) {
      // Called once ahead of the loop, not once per paint, so repeated paints start from the same
      // advance.
      testing::advance_paint_stamp(doc);
      doc.cull_to_clip = o.cull;
      std::optional<RenderRect> clip;
      // Left empty under --no-clip; otherwise the clip is the viewport rectangle from the origin.
      if (!o.no_clip) clip = RenderRect{0, 0, vw, vh};
      for (std::uint32_t i = 0; i < o.paints; ++i) {
        // Drops the previous paint's lines and counts. Without it, they would be printed and added
        // again.
        container.reset();
        testing::paint_document(doc, ctx, nullptr, clip, o.cull);
        if (o.paints > 1) out += "# paint " + std::to_string(i + 1) + "\n";
        for (const std::string& line : container.lines) out += line + "\n";
        // The drawing lines are copied before finish, and the unbalanced notices are read after
        // it.
        const bool ok = container.finish();
        for (const std::string& u : container.unbalanced) out += "# unbalanced " + u + "\n";
        // One unbalanced paint is enough to fail the page, even if later ones are balanced.
        balanced = balanced && ok;
        calls += container.calls;
        layers += container.layers;
        clips += container.clips;
        // Calls, layers and clips are summed over all paints, but depth is a maximum: three paints
        // of 10 calls and depth 4 report 30 calls and depth 4.
        depth = std::max(depth, container.max_depth);
      }
    }
    std::cerr << name << " calls " << calls << " layers " << layers << " clips " << clips << " depth " << depth
              << "\n";
    if (!laid_out) std::cerr << name << ": layout limit\n";
    return laid_out && balanced ? 0 : 1;
  });
}
