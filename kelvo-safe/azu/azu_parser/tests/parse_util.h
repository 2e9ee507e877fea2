// Test helpers: parse a text and read back the tree and the diagnostics.
#pragma once

#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_ast/dump.h"
#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu::test {

// Holds the text and the allocator beside the result, because the parser is given pointers to
// both. Keep it alive while nodes or diagnostics are being read.
struct Parsed {
  std::string source;
  // On the heap so that the address handed to the parser stays the same when a Parsed is moved.
  std::unique_ptr<AllocationContext> alloc = std::make_unique<AllocationContext>();
  ParseResult result;

  std::string tree() const { return dump_program(*result.program, {.spans = false}); }
  std::string tree_with_spans() const { return dump_program(*result.program); }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& d : result.errors) out.emplace_back(d->text());
    return out;
  }
  // The first statement's expression, without spans.
  std::string expression() const {
    const AstProgram& p = *result.program;
    // An empty body, which is also what a fatal error leaves, gives a placeholder, so a comparison
    // fails with readable text instead of indexing past the end.
    if (p.body.empty() || p.body[0].tag != stmt_tag::ExpressionStatement) return "<no expression statement>";
    return dump_expression(p.body[0].as<ExpressionStatement>()->expression, {.spans = false});
  }
};

inline Parsed parse(std::string source, bool module = false, InterruptHook hook = {}) {
  Parsed p;
  p.source = std::move(source);
  ParserArguments args;
  args.source = p.source.data();
  args.length = p.source.size();
  args.alloc = p.alloc.get();
  args.options = module ? SourceType::module() : SourceType::script();
  args.interrupt_ctx = hook.ctx;
  args.interrupt_ops = hook.ops;
  p.result = run_parser(args);
  return p;
}

// Runs `fn` on a thread with the script thread's 8 MiB stack.
inline void on_script_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  pthread_create(
      &thread, &attr,
      [](void* f) -> void* {
        (*static_cast<std::function<void()>*>(f))();
        return nullptr;
      },
      &fn);
  // The thread gets `fn` by address, so it has to finish before this function returns and `fn`
  // goes away.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace kelvo::azu::test
