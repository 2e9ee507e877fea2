// The analysis reports `new.target` outside functions, `super` outside
// methods and derived constructors, and private names no class declares.
// For the text of a direct eval only the calling context can decide those,
// so the parse of such a text drops them here, unless the construct is
// misplaced inside the eval text itself; direct eval then decides them
// against the real context.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/node/nodes.h"
#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/tree_walk.h"

namespace kelvo::sdo {

// The node table of the eval text with, built on the first diagnostic that
// needs it, the first node of each kind group at each start offset. One
// index serves all the diagnostics of one parse. With a budget, every node
// indexed and every parent step is charged; once the budget stops, every
// diagnostic is kept.
class EvalEarlyErrorIndex {
 public:
  explicit EvalEarlyErrorIndex(const azu::semantic::NodeTable& nodes, WalkBudget* budget = nullptr)
      : nodes_(nodes), budget_(budget) {}

  enum Group : uint8_t { MetaProperty, CallOrNew, Super, PrivateName, kGroups };

  const azu::semantic::NodeTable& nodes() const { return nodes_; }
  // The first node of the group, in node-table order, whose span starts at
  // `offset`; none when there is no such node.
  azu::NodeId first_at(Group group, uint64_t offset);
  // Charges one step; true once the budget has stopped.
  bool charge() {
    if (!stopped_ && budget_ && budget_->charge_node()) stopped_ = true;
    return stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  const azu::semantic::NodeTable& nodes_;
  WalkBudget* budget_;
  bool stopped_ = false;
  bool built_ = false;
  struct Entry {
    uint32_t start;
    azu::NodeId node;
  };
  // Per group, the nodes by start offset, table order among equal starts.
  std::array<std::vector<Entry>, kGroups> first_;
};

// True keeps the diagnostic, false drops it.
bool keep_eval_early_error(EvalEarlyErrorIndex& index, const azu::ParseDiagnostic& diagnostic);

// Removes, in place and in order, every diagnostic the filter drops; with
// `private_names`, the names (without '#') of the dropped private-name
// diagnostics are appended there, for the calling context to decide.
void remove_dropped_eval_early_errors(const azu::semantic::NodeTable& nodes, azu::DiagList& diagnostics,
                                      WalkBudget* budget = nullptr,
                                      std::vector<std::string>* private_names = nullptr);

}  // namespace kelvo::sdo
