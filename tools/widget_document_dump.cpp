// The test program of the widget document.
//
//   widget_document_dump [--markup FILE] [--tree] [--calls] [--check] [--style-sheets]
//                        [--ua-sheet FILE] [--profile FILE] [SCRIPT]
//
// plays the renderer's message decoder for SCRIPT's lines (one JSON message a
// line) on one shadow document with the logging stand-ins, then prints the
// asked sections, each under a line "== NAME".
//
//   widget_document_dump --paint-script FILE [--requests] [--remote]
//
// runs FILE's paint commands on one widget container over the fake client
// and prints what they print (builds with the document component only).
//
//   widget_document_dump --width W [--height H] [--dpr D] [--page FILE] [--ua FILE]
//                        [--twice] [--rebuild] [--destroy] [--check] [--boxes]
//                        [--display-list] [--requests] SCRIPT
//
// runs SCRIPT, then lays its page out at width W through a widget document
// over the fake client and prints the layouts, boxes, diagnostics, display
// list, requests and the remote's failure.
//
//   widget_document_dump --bed
//
// reads input-bed commands from standard input, one a line, and prints the
// records and answers they produce.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shadow/testing/document_dump.h"
#ifdef QM_DUMP_PAINT_SCRIPT
#include "document/testing/layout_dump.h"
#include "document/testing/paint_script.h"
#include "tools/widget_bed/input_bed.h"
#endif

namespace {

#ifdef QM_DUMP_PAINT_SCRIPT
int run_paint_script(const std::vector<std::string_view>& args) {
  std::string paint_script;
  document::testing::PaintScriptOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--paint-script" && i + 1 < args.size()) {
      paint_script = std::string(args[++i]);
    } else if (args[i] == "--requests") {
      options.requests = true;
    } else if (args[i] == "--remote") {
      options.remote = true;
    } else {
      paint_script.clear();
      break;
    }
  }
  if (paint_script.empty()) {
    std::fprintf(stderr, "usage: widget_document_dump --paint-script FILE [--requests] [--remote]\n");
    return 2;
  }
  std::ifstream in(paint_script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "widget_document_dump: cannot read %s\n", paint_script.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string out;
  const bool ok = document::testing::run_paint_script(text.str(), options, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return ok ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
#ifdef QM_DUMP_PAINT_SCRIPT
  for (std::string_view a : args) {
    if (a == "--paint-script") return run_paint_script(args);
  }
  if (args.size() == 1 && args[0] == "--bed") {
    std::stringstream text;
    text << std::cin.rdbuf();
    const std::string out = widget_bed::run_bed(text.str());
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (document::testing::is_layout_dump(args)) {
    std::string out, err;
    const int code = document::testing::run_layout_dump(args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
  }
#endif
  std::string out, err;
  int code = shadow::testing::run_document_dump(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}
