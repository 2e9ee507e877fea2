// Development tool: dumps the tokens, syntax tree, comments or diagnostics of
// one script or module, or the tables of its semantic analysis.
//
//   azu_parse [--module] [--parser-only] [--check-regexp]
//             --dump=tokens|ast|diag|comments|nodes|scopes|symbols|references|classes|counts FILE
//   azu_parse --check [--module] [--parser-only] [--check-regexp] FILE
//
// --check parses and then, when the parse recorded no diagnostic, analyses
// (unless --parser-only); it exits 0 when nothing was reported, else prints
// the first diagnostic on standard error and exits 1. The semantic dumps need
// a parse without diagnostics; otherwise they print them and exit 1.
#include <pthread.h>

#include <random>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "kelvo-safe/azu/azu_ast/dump.h"
#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/azu/azu_semantic/dump.h"

namespace {

using namespace kelvo::azu;

// Parses on a thread with the script thread's 8 MiB stack.
void run_with_script_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size must be in the attributes before the thread is created, since a running thread's
  // stack size is fixed.
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  // The thread entry takes one void pointer, so the callable travels as a heap object. The new
  // thread owns it and deletes it after the call.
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
  // Waiting here keeps the caller's locals alive while the callable uses them by reference, and
  // makes its results visible on return.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

int usage() {
  std::fprintf(stderr,
               "usage: azu_parse [--module] [--parser-only] [--check-regexp] "
               "--dump=tokens|ast|diag|comments|nodes|scopes|symbols|references|classes|counts FILE\n"
               "       azu_parse --check [--module] [--parser-only] [--check-regexp] FILE\n");
  return 2;
}

bool is_semantic_dump(const std::string& dump) {
  return dump == "nodes" || dump == "scopes" || dump == "symbols" || dump == "references" || dump == "classes" ||
         dump == "counts";
}

}  // namespace

int main(int argc, char** argv) {
  bool module = false;
  bool check = false;
  bool parser_only = false;
  bool check_regexp = false;
  // The default also lets --check without --dump pass the name test below. With --check, a valid
  // dump choice has no further effect.
  std::string dump = "ast";
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--module") {
      module = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--parser-only") {
      parser_only = true;
    } else if (a == "--check-regexp") {
      check_regexp = true;
    } else if (a.rfind("--dump=", 0) == 0) {
      dump = a.substr(7);
    } else if (!a.empty() && a[0] == '-') {
      // A file whose name starts with a dash is taken for an unknown option, so it has to be given
      // with a path, such as ./-a.js.
      return usage();
    } else {
      file = a;
    }
  }
  if (file.empty() ||
      (dump != "tokens" && dump != "ast" && dump != "diag" && dump != "comments" && !is_semantic_dump(dump))) {
    return usage();
  }
  {
    // Seeds the name hash once, before the parse and analysis start. Two 32-bit draws make one
    // 64-bit word, the first filling the upper half.
    std::random_device random;
    auto word = [&] { return (uint64_t{random()} << 32) | random(); };
    uint64_t k0 = word();
    kelvo::azu::semantic::semantic_seed_name_hash(k0, word());
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "azu_parse: cannot read %s\n", file.c_str());
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string source = buf.str();
  // Checked ahead of both the token dump and the parse, so neither is handed malformed UTF-8.
  if (!is_valid_utf8(source)) {
    std::fprintf(stderr, "azu_parse: %s is not valid UTF-8\n", file.c_str());
    return 1;
  }
  std::string out;
  int status = 0;
  run_with_script_stack([&] {
    if (dump == "tokens" && !check) {
      out = dump_tokens(source, module ? 1 : 0);
      return;
    }
    // Declared before the parse and semantic results so that it is destroyed after them. Text to
    // be printed has to be copied into out before this lambda ends.
    AllocationContext alloc;
    ParserArguments args;
    args.source = source.data();
    args.length = source.size();
    args.alloc = &alloc;
    args.options = module ? SourceType::module() : SourceType::script();
    args.options.check_regexp_patterns = check_regexp ? 1 : 0;
    ParseResult r = run_parser(args);
    // Analysis needs a complete tree, so a diagnostic, an interrupted parse or a null program
    // rules it out. sem and precount then keep their default values.
    bool analyse = !parser_only && r.errors.empty() && !r.interrupted && r.program;
    semantic::SemanticResult sem;
    semantic::TableCounts precount;
    if (analyse) {
      precount = semantic::count_semantic_items(*r.program);
      sem = semantic::semantic_build(*r.program, {});
    }
    if (check) {
      // Parser diagnostics take precedence. When analysis was skipped, sem.diagnostics is empty,
      // so --parser-only reports on the parse alone.
      const DiagList& found = !r.errors.empty() ? r.errors : sem.diagnostics;
      if (!found.empty()) {
        std::string_view text = found.front()->text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        status = 1;
      }
      return;
    }
    if (dump == "ast") {
      out = dump_program(*r.program) + "\n" + dump_diagnostics(r.errors);
    } else if (dump == "diag") {
      // Listing diagnostics leaves the exit status at 0; --check is the mode that turns them into
      // a 1.
      out = dump_diagnostics(r.errors);
      if (analyse) out += dump_diagnostics(sem.diagnostics);
    } else if (dump == "comments") {
      out = dump_comments(r.program->comments);
    } else if (!analyse) {
      // A semantic dump combined with --parser-only also lands here: it prints the parser
      // diagnostics, possibly none, and exits 1.
      out = dump_diagnostics(r.errors);
      status = 1;
    } else {
      semantic::dump_semantic(sem, precount, dump, out);
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
