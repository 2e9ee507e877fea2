// folia-doc-dump: the element tree of an HTML text (standard input) with its
// queued declarations, declared values, states and container calls.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "cstd/cstd.h"
#include "folia/document/template_index.h"
#include "folia/names/string_id.h"
#include "folia/testing/doc_dump.h"

namespace {

int fail(const std::string& what) {
  std::cerr << "folia-doc-dump: " << what << '\n';
  return 1;
}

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
  if (!tree) {
    std::cerr << "folia-doc-dump: document_from_html is not built yet\n";
    return 2;
  }
  std::string html((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::Document doc;
  doc.media = container.get_media_features();
  folia::DocumentContainerHandle ctx{names, container};
  folia::testing::build_tree_document(doc, ctx, html, sheet ? &sheet_text : nullptr);
  if (options.templ) folia::document_build_template_index(doc);
  std::cout << folia::testing::dump_document(doc, names, container, options);
  return 0;
}
