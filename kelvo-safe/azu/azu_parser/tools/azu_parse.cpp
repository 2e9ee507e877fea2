// Development tool: dumps the tokens, syntax tree, comments or diagnostics of
// one script or module.
//
//   azu_parse [--module] --dump=tokens|ast|diag|comments FILE
//   azu_parse --check [--module] FILE   exit 0 when the parse records no
//                                       diagnostic, else the first one on
//                                       standard error and exit 1
#include <pthread.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "kelvo-safe/azu/azu_ast/dump.h"
#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace {

using namespace kelvo::azu;

// Parses on a thread with the script thread's 8 MiB stack.
void run_with_script_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  auto* heap_fn = new std::function<void()>(std::move(fn));
  pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* f = static_cast<std::function<void()>*>(p);
        (*f)();
        delete f;
        return nullptr;
      },
      heap_fn);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

int usage() {
  std::fprintf(stderr,
               "usage: azu_parse [--module] --dump=tokens|ast|diag|comments FILE\n"
               "       azu_parse --check [--module] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool module = false;
  bool check = false;
  std::string dump = "ast";
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--module") {
      module = true;
    } else if (a == "--check") {
      check = true;
    } else if (a.rfind("--dump=", 0) == 0) {
      dump = a.substr(7);
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      file = a;
    }
  }
  if (file.empty() || (dump != "tokens" && dump != "ast" && dump != "diag" && dump != "comments")) return usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "azu_parse: cannot read %s\n", file.c_str());
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string source = buf.str();
  if (!is_valid_utf8(source)) {
    std::fprintf(stderr, "azu_parse: %s is not valid UTF-8\n", file.c_str());
    return 1;
  }
  std::string out;
  int status = 0;
  run_with_script_stack([&] {
    if (check) {
      AllocationContext alloc;
      ParserArguments args;
      args.source = source.data();
      args.length = source.size();
      args.alloc = &alloc;
      args.options = module ? SourceType::module() : SourceType::script();
      ParseResult r = run_parser(args);
      if (!r.errors.empty()) {
        std::string_view text = r.errors.front()->text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        status = 1;
      }
      return;
    }
    if (dump == "tokens") {
      out = dump_tokens(source, module ? 1 : 0);
      return;
    }
    AllocationContext alloc;
    ParserArguments args;
    args.source = source.data();
    args.length = source.size();
    args.alloc = &alloc;
    args.options = module ? SourceType::module() : SourceType::script();
    ParseResult r = run_parser(args);
    if (dump == "ast") {
      out = dump_program(*r.program) + "\n" + dump_diagnostics(r.errors);
    } else if (dump == "diag") {
      out = dump_diagnostics(r.errors);
    } else {
      out = dump_comments(r.program->comments);
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
