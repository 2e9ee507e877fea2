/*
 * Decides which early errors of a direct eval's text stand and which are left to the calling
 * context, then removes the latter from the diagnostic list. Each diagnostic is sorted into a
 * group by its message, traced to a syntax node by its first label's offset, and judged by the
 * nodes that enclose that node. One index of the interesting nodes serves the whole list and is
 * built at the first lookup.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/eval_early_errors.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo::sdo {

using azu::NodeId;
using azu::semantic::NodeKind;

namespace {

// These texts are compared with the diagnostics' messages, so they must match the wording of the
// analysis exactly. A message that differs falls into no group and its error is kept.
constexpr std::string_view kNewTarget = "Unexpected new.target expression";
constexpr std::string_view kSuperCall =
    "Super calls are not permitted outside constructors or in nested functions inside constructors.";
constexpr std::string_view kSuperReference =
    "'super' can only be referenced in members of derived classes or object literal expressions.";
// "Private field '#x' must be declared in an enclosing class" and
// "Private identifier '#x' is not allowed outside class bodies".
constexpr std::string_view kPrivatePrefixField = "Private field '#";
constexpr std::string_view kPrivateSuffixField = "' must be declared in an enclosing class";
constexpr std::string_view kPrivatePrefixIdentifier = "Private identifier '#";
constexpr std::string_view kPrivateSuffixIdentifier = "' is not allowed outside class bodies";

// The strict size test demands at least one byte between the two parts and keeps them from
// overlapping in a short text.
bool framed(std::string_view text, std::string_view prefix, std::string_view suffix) {
  return text.size() > prefix.size() + suffix.size() && text.starts_with(prefix) && text.ends_with(suffix);
}

std::optional<EvalEarlyErrorIndex::Group> group_of_message(std::string_view text) {
  if (text == kNewTarget) return EvalEarlyErrorIndex::MetaProperty;
  if (text == kSuperCall) return EvalEarlyErrorIndex::CallOrNew;
  if (text == kSuperReference) return EvalEarlyErrorIndex::Super;
  if (framed(text, kPrivatePrefixField, kPrivateSuffixField) ||
      framed(text, kPrivatePrefixIdentifier, kPrivateSuffixIdentifier)) {
    return EvalEarlyErrorIndex::PrivateName;
  }
  return std::nullopt;
}

// Must use the same groups as group_of_message, since an error is looked up only among the nodes
// of its own group.
std::optional<EvalEarlyErrorIndex::Group> group_of_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::MetaProperty: return EvalEarlyErrorIndex::MetaProperty;
    case NodeKind::CallExpression:
    case NodeKind::NewExpression: return EvalEarlyErrorIndex::CallOrNew;
    case NodeKind::Super: return EvalEarlyErrorIndex::Super;
    case NodeKind::PrivateIdentifier: return EvalEarlyErrorIndex::PrivateName;
    default: return std::nullopt;
  }
}

}  // namespace

NodeId EvalEarlyErrorIndex::first_at(Group group, uint64_t offset) {
  if (!built_) {
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      // Leaves `built_` false when the budget runs out, so a partly filled index is not taken for
      // a complete one.
      if (charge()) return {};
      NodeId id = NodeId::from_index(i);
      if (std::optional<Group> g = group_of_kind(nodes_.kind(id))) first_[*g].push_back({nodes_.item(id)->span.start, id});
    }
    // The table is in walk order, which is source order, so the starts come
    // sorted; a stable sort keeps table order among equal starts otherwise.
    auto by_start = [](const Entry& a, const Entry& b) { return a.start < b.start; };
    for (std::vector<Entry>& list : first_) {
      if (!std::is_sorted(list.begin(), list.end(), by_start)) std::stable_sort(list.begin(), list.end(), by_start);
    }
    built_ = true;
  }
  // Starts are compared as 32-bit values. Without this test the cast below would turn offset
  // 4294967301 into 5 and search for the wrong place.
  if (offset > UINT32_MAX) return {};
  const std::vector<Entry>& list = first_[group];
  // Finds the first entry that starts at or after the offset. With starts 4, 9 and 9, offset 9
  // gives the first of the two nines, while offset 5 also lands there but fails the equality test
  // and gives an empty id.
  auto it = std::lower_bound(list.begin(), list.end(), static_cast<uint32_t>(offset),
                             [](const Entry& e, uint32_t start) { return e.start < start; });
  return it != list.end() && it->start == offset ? it->node : NodeId{};
}

// Returns false only when the walk to the root meets no enclosing node that settles the error
// within the eval text. Every doubtful case, such as an unknown message, a missing label, no node
// at the offset or a spent budget, keeps the error.
bool keep_eval_early_error(EvalEarlyErrorIndex& index, const azu::ParseDiagnostic& diagnostic) {
  std::optional<EvalEarlyErrorIndex::Group> group = group_of_message(diagnostic.text());
  if (!group) return true;
  const azu::semantic::NodeTable& nodes = index.nodes();
  if (!diagnostic.labels || diagnostic.labels->empty() || nodes.size() == 0) return true;
  NodeId at = index.first_at(*group, diagnostic.labels->front().offset);
  if (!at.has() || index.stopped()) return true;
  // A private name is the calling context's to decide unless a class of the
  // eval text encloses it; the others unless an ordinary function or a
  // static block of the eval text does.
  bool private_name = *group == EvalEarlyErrorIndex::PrivateName;
  // Parents come before their children, so the walk ends within the table.
  for (uint32_t steps = 0; at.index() != 0; ++steps) {
    // A walk that only moves towards the root cannot take more steps than the table has nodes.
    if (steps > nodes.size()) fatal_unreachable("node table parent cycle");
    if (index.charge()) return true;
    // Moves up before testing, so the node itself is not tested but the root is. An error on `#x`
    // in `class A { m() { this.#x } }` meets the Class and is kept; in a bare `this.#x` it reaches
    // the root and is dropped.
    at = nodes.parent(at);
    NodeKind kind = nodes.kind(at);
    if (private_name ? kind == NodeKind::Class : (kind == NodeKind::Function || kind == NodeKind::StaticBlock)) {
      return true;
    }
  }
  return false;
}

void remove_dropped_eval_early_errors(const azu::semantic::NodeTable& nodes, azu::DiagList& diagnostics,
                                      WalkBudget* budget, std::vector<std::string>* private_names) {
  // Shared by all diagnostics, so the node table is scanned at most once, and not at all if no
  // message belongs to a group.
  EvalEarlyErrorIndex index(nodes, budget);
  auto dropped = [&](const azu::DiagPtr& d) {
    if (keep_eval_early_error(index, *d)) return false;
    std::string_view text = d->text();
    if (private_names != nullptr && group_of_message(text) == EvalEarlyErrorIndex::PrivateName) {
      // The prefix ends with `#`, so the name is stored without it: for `#x` the field message has
      // 57 bytes, and taking off 16 and 40 leaves `x`.
      std::size_t prefix = text.starts_with(kPrivatePrefixField) ? kPrivatePrefixField.size() : kPrivatePrefixIdentifier.size();
      std::size_t suffix = text.starts_with(kPrivatePrefixField) ? kPrivateSuffixField.size() : kPrivateSuffixIdentifier.size();
      // Copies the name, because its diagnostic is about to be erased. A name used in several
      // dropped errors is appended each time.
      private_names->emplace_back(text.substr(prefix, text.size() - prefix - suffix));
    }
    return true;
  };
  // remove_if applies the predicate exactly once to each element, which matters here because
  // `dropped` also appends names.
  diagnostics.erase(std::remove_if(diagnostics.begin(), diagnostics.end(), dropped), diagnostics.end());
}

}  // namespace kelvo::sdo
