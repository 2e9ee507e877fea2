// folia-doc-dump: the element tree of an HTML text (standard input) with its
// queued declarations, declared values, computed styles, states and container
// calls. By default the document is created and styled; --tree stops after
// building the tree (with --sheet applied as the user-agent sheet).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cstd/cstd.h"
#include "folia/document/document_from_html.h"
#include "folia/document/template_index.h"
#include "folia/render_item/restyle.h"
#include "folia/names/string_id.h"
#include "folia/testing/doc_dump.h"
#include "folia/testing/style_driver.h"

namespace {

int fail(const std::string& what) {
  std::cerr << "folia-doc-dump: " << what << '\n';
  return 1;
}

struct Pseudo {
  folia::ElementId element = 0;
  std::string name;
};

bool read_number(const char* text, float& out) {
  std::string s(text);
  cstd::FloatRead r = cstd::cstd_strtod(s.data(), s.size());
  if (r.used == 0 || r.used != s.size()) return false;
  out = r.value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  folia::testing::DumpOptions options;
  folia::testing::RecordingContainer container;
  bool tree = false;
  const char* sheet = nullptr;
  std::optional<std::pair<float, float>> resize;
  std::vector<Pseudo> pseudo;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--tree") {
      tree = true;
    } else if (a == "--pending") {
      options.pending = true;
    } else if (a == "--declared") {
      options.declared = true;
    } else if (a == "--state") {
      options.state = true;
    } else if (a == "--calls") {
      options.calls = true;
    } else if (a == "--matched") {
      options.matched = true;
    } else if (a == "--template") {
      options.templ = true;
    } else if (a == "--stats") {
      options.stats = true;
    } else if (a == "--computed") {
      options.computed = true;
    } else if (a == "--resize") {
      float w = 0, h = 0;
      if (i + 2 >= argc) return fail("--resize needs a width and a height");
      if (!read_number(argv[i + 1], w) || !read_number(argv[i + 2], h) || w < 0 || h < 0) {
        return fail(std::string("bad size for --resize: ") + argv[i + 1] + " " + argv[i + 2]);
      }
      i += 2;
      resize = {w, h};
    } else if (a == "--pseudo") {
      if (i + 2 >= argc) return fail("--pseudo needs an element number and a name");
      float id = 0;
      if (!read_number(argv[i + 1], id) || id < 0 || id != static_cast<float>(static_cast<std::uint32_t>(id))) {
        return fail(std::string("bad element number for --pseudo: ") + argv[i + 1]);
      }
      if (std::string_view(argv[i + 2]).empty()) return fail("--pseudo needs a name");
      pseudo.push_back({static_cast<folia::ElementId>(id), argv[i + 2]});
      i += 2;
    } else if (a == "--sheet" || a == "--width" || a == "--height" || a == "--dpr") {
      if (i + 1 >= argc) return fail(a + " needs a value");
      const char* value = argv[++i];
      if (a == "--sheet") {
        sheet = value;
      } else {
        float& target = a == "--width" ? container.width : a == "--height" ? container.height : container.dpr;
        if (!read_number(value, target)) return fail("bad number for " + a + ": " + value);
      }
    } else {
      return fail("unknown argument " + a);
    }
  }
  std::string sheet_text;
  if (sheet) {
    std::FILE* f = std::fopen(sheet, "rb");
    if (!f) return fail(std::string("cannot read ") + sheet);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) sheet_text.append(buffer, n);
    std::fclose(f);
  }
  if (tree && (options.computed || resize || !pseudo.empty())) {
    return fail("--computed, --resize and --pseudo need the styled document, not --tree");
  }
  std::string html((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::Document doc;
  folia::DocumentContainerHandle ctx{names, container};
  std::string head;
  if (tree) {
    doc.media = container.get_media_features();
    folia::testing::build_tree_document(doc, ctx, html, sheet ? &sheet_text : nullptr);
    if (options.templ) folia::document_build_template_index(doc);
  } else {
    doc = folia::document_from_html(html, sheet_text, names, ctx);
    if (resize) {
      container.width = resize->first;
      container.height = resize->second;
      head += "# media_changed " + std::to_string(int{folia::document_media_changed(doc, ctx)}) + "\n";
    }
    if (!pseudo.empty()) {
      for (const Pseudo& p : pseudo) {
        if (p.element >= doc.elements.size()) return fail("no element #" + std::to_string(p.element));
        folia::testing::add_pseudo_class_chain(doc, p.element, names.intern(p.name));
      }
      const bool restyled = doc.root && folia::restyle_subtree(doc, ctx, *doc.root, {});
      head += "# restyled " + std::to_string(int{restyled}) + "\n";
    }
  }
  std::cout << head << folia::testing::dump_document(doc, names, container, options);
  return 0;
}
