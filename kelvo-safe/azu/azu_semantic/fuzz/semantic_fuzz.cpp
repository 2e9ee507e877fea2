// Fuzzes the semantic analysis over whatever the parser accepts. The first
// byte picks the goal (bit 0: module); the rest is the source text. Every
// input runs on a thread with the script thread's 8 MiB stack. Properties
// checked: no crash; every node's parent was recorded before it; the tables
// match the pre-count; every reference is bound or listed as unresolved.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"

namespace {

using namespace kelvo::azu;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

struct Job {
  const uint8_t* data;
  size_t size;
};

void* run(void* arg) {
  const Job& job = *static_cast<const Job*>(arg);
  std::string source(reinterpret_cast<const char*>(job.data + 1), job.size - 1);
  if (!is_valid_utf8(source)) return nullptr;
  AllocationContext alloc;
  ParserArguments args;
  args.source = source.data();
  args.length = source.size();
  args.alloc = &alloc;
  args.options = (job.data[0] & 1) ? SourceType::module() : SourceType::script();
  ParseResult r = run_parser(args);
  if (!r.errors.empty() || r.interrupted) return nullptr;
  semantic::TableCounts counts = semantic::count_semantic_items(*r.program);
  semantic::SemanticResult s = semantic::semantic_build(*r.program, {});
  const semantic::SemanticTables& t = s.tables;
  for (uint32_t i = 1; i < t.nodes.size(); ++i) {
    if (t.nodes.parent(NodeId::from_index(i)).index() >= i) fail("a node recorded before its parent");
  }
  if (counts.nodes != t.nodes.size() || counts.scopes != t.scoping.scope_count ||
      counts.references != t.scoping.references.size() || t.scoping.symbol_count > counts.symbols) {
    fail("the tables differ from the pre-count");
  }
  size_t unresolved = 0;
  for (const auto& [name, ids] : t.scoping.unresolved_names) unresolved += ids.size();
  size_t bound = 0;
  for (const semantic::ReferenceRecord& ref : t.scoping.references) bound += ref.symbol.has();
  if (bound + unresolved != t.scoping.references.size()) fail("a reference neither bound nor listed");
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
