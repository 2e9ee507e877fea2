// Test helpers: parse and analyse a text, read the tables back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_parser/tests/parse_util.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"

namespace kelvo::azu::semantic::test {

// The source and the tree stay where they were parsed while the result moves.
struct Parsed {
  // The text sits on the heap because the parser gets a raw pointer to its bytes. A short
  // std::string keeps its bytes inside the object, so holding it by value would change their
  // address whenever Parsed is moved.
  std::unique_ptr<std::string> source;
  std::unique_ptr<AllocationContext> alloc = std::make_unique<AllocationContext>();
  ParseResult result;
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& d : result.errors) out.emplace_back(d->text());
    return out;
  }
};

// Parse errors are only kept in the result, so a caller has to look at them before using the tree.
inline Parsed parse(std::string source, bool module) {
  Parsed p;
  p.source = std::make_unique<std::string>(std::move(source));
  ParserArguments args;
  args.source = p.source->data();
  args.length = p.source->size();
  args.alloc = p.alloc.get();
  args.options = module ? SourceType::module() : SourceType::script();
  p.result = run_parser(args);
  return p;
}

struct Analysed {
  Parsed parsed;
  // Declared after the parsed tree and so destroyed before it: the node table holds pointers into
  // that tree.
  SemanticResult result;

  const SemanticTables& tables() const { return result.tables; }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& d : result.diagnostics) out.emplace_back(d->text());
    return out;
  }
  // "name:flags" per reference, in recording order.
  std::string references() const {
    std::string out;
    const auto& t = result.tables;
    for (const ReferenceRecord& r : t.scoping.references) {
      if (!out.empty()) out += ' ';
      // The cast is unchecked and relies on the node of a reference record being an
      // IdentifierReference.
      out += std::string(static_cast<const IdentifierReference*>(t.nodes.item(r.node))->name) + ":" +
             std::to_string(r.flags);
    }
    return out;
  }
};

inline Analysed analyse(std::string source, bool module = false, const SemanticOptions& options = {},
                        InterruptHook hook = {}) {
  Analysed a;
  a.parsed = parse(std::move(source), module);
  if (!a.parsed.result.errors.empty()) {
    // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with a
    // default-built result.
    ADD_FAILURE() << "parse failed: " << a.parsed.messages().front();
    return a;
  }
  a.result = semantic_build(*a.parsed.result.program, hook, options);
  return a;
}

}  // namespace kelvo::azu::semantic::test
