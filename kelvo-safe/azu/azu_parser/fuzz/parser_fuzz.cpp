// Fuzzes the script parser. The first byte picks the goal (bit 0: module)
// and whether regular-expression patterns are checked (bit 1); the rest is
// the source text. Every input is parsed on a thread with the script
// thread's 8 MiB stack, and the tree and diagnostics are dumped, so that any
// node the parser leaves malformed is visited. Properties checked: no crash,
// and a parse without diagnostics yields a program whose dump is non-empty.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvo-safe/azu/azu_ast/dump.h"
#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace {

using namespace kelvo::azu;

struct Job {
  const uint8_t* data;
  size_t size;
};

void* run(void* arg) {
  const Job& job = *static_cast<const Job*>(arg);
  uint8_t mode = job.data[0];
  std::string source(reinterpret_cast<const char*>(job.data + 1), job.size - 1);
  if (!is_valid_utf8(source)) return nullptr;  // the embedding converts to UTF-8 first
  AllocationContext alloc;
  ParserArguments args;
  args.source = source.data();
  args.length = source.size();
  args.alloc = &alloc;
  args.options = (mode & 1) ? SourceType::module() : SourceType::script();
  args.options.check_regexp_patterns = (mode >> 1) & 1;
  ParseResult r = run_parser(args);
  std::string tree = dump_program(*r.program);
  std::string diags = dump_diagnostics(r.errors);
  if (r.errors.empty() && tree.empty()) {
    std::fprintf(stderr, "accepted parse without a tree\n");
    std::abort();
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Job job{data, size};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  pthread_create(&thread, &attr, run, &job);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return 0;
}
