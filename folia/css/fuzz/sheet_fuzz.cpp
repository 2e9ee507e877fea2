// Fuzz target for style sheet parsing: any bytes must parse without a crash,
// a hang or a sanitizer report. Built with libFuzzer under Clang
// (-DQM_CSS_LIBFUZZER=ON); otherwise the program replays the files it is
// given, so the target stays compiled.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "folia/css/dump.h"
#include "folia/css/stylesheet.h"
#include "folia/css/var.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static folia::StringIdTable* names = [] {
    auto* t = new folia::StringIdTable;
    folia::seed_name_table(*t);
    return t;
  }();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  folia::DocumentContainer container;
  folia::SheetContext context(*names, &container);
  context.features.width = 800;
  context.features.height = 600;
  folia::StyleSheet sheet;
  folia::css_parse_stylesheet(sheet, bytes, "", context, nullptr, true);
  for (const auto& list : context.media_lists) folia::media_list_matches(*list, *names, context.features);
  (void)folia::css_dump_sheet(sheet, *names);
  // Substitute every custom property of every rule against itself.
  for (const auto& entry : sheet.selectors) {
    if (!entry->style) continue;
    for (const auto& [id, value] : entry->style->values) {
      if (value.kind != folia::ValueKind::Tokens) continue;
      folia::CssTokens tokens = value.get<folia::CssTokens>();
      std::set<folia::StringId> visiting{id};
      folia::VarBudget budget;
      const folia::Style& style = *entry->style;
      folia::css_substitute_var(*names, tokens, [&](folia::StringId ref, folia::CssTokens& out, bool&) {
        const folia::PropertyValue* v = style.find(ref);
        if (!v || v->kind != folia::ValueKind::Tokens) return false;
        out = v->get<folia::CssTokens>();
        return true;
      }, visiting, 0, budget);
    }
  }
  return 0;
}

#ifndef QM_CSS_LIBFUZZER
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  std::cout << "replayed " << (argc - 1) << " inputs\n";
  return 0;
}
#endif
