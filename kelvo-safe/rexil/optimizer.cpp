/*
 * Rewrites the IR tree through six passes, each run over the whole tree again until a round
 * changes nothing. The walk is postorder, so a pass sees a node after its children have been
 * rewritten, and results climb the tree within one round. A pass reports a rewrite by setting
 * changed in the walker, directly or through replace. The order of the passes matters: classes
 * shrink to CharSets before loops and impossible branches are examined, and unrolling runs before
 * single-character loops get their own form.
 */
#include "kelvo-safe/rexil/optimizer.h"

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::rexil {

namespace {

bool encloses_groups(const IrNode& n) { return n.start_group < n.end_group; }

// Assigning to the slot destroys the old node, so references into it are dead once this returns.
// The new node is taken by value, which lets a child be moved out of the old node first.
void replace(IrNodePtr& slot, IrNodePtr with, IrWalker& w) {
  slot = std::move(with);
  w.changed = true;
}

// Pass 1: small positive classes become CharSets; a class with fewer complement
// intervals than its own is flipped.
void simplify_class(IrNodePtr& node, IrWalker& w) {
  IrNode& n = *node;
  if (n.kind != IrKind::Bracket) return;
  // An empty class passes this test too and becomes an empty CharSet, which matches nothing.
  if (!n.invert && code_point_count(n.set) <= 4) {
    std::vector<std::uint32_t> chars;
    for (const auto& iv : n.set.intervals)
      for (std::uint32_t c = iv.first; c <= iv.last; ++c) chars.push_back(c);
    replace(node, make_char_set(std::move(chars)), w);
    return;
  }
  // Strictly fewer, or a set and its complement of equal length would be flipped back and forth
  // and the pass would never settle. The full range has one interval and its complement none, so
  // it becomes an inverted empty set.
  if (complement_interval_count(n.set) < n.set.intervals.size()) {
    n.set = invert_set(n.set);
    n.invert = !n.invert;
    w.changed = true;
  }
}

// Pass 2: nested concatenations are flattened.
void flatten_concat(IrNodePtr& node, IrWalker& w) {
  IrNode& n = *node;
  if (n.kind != IrKind::Concat) return;
  if (n.children.empty()) return replace(node, make_node(IrKind::Empty), w);
  if (n.children.size() == 1) return replace(node, std::move(n.children[0]), w);
  bool nested = false;
  for (const auto& ch : n.children) nested = nested || ch->kind == IrKind::Concat;
  if (!nested) return;
  std::vector<IrNodePtr> flat;
  for (auto& ch : n.children) {
    // Only one level is lifted, which is enough because the walk has already flattened the
    // children.
    if (ch->kind == IrKind::Concat)
      for (auto& g : ch->children) flat.push_back(std::move(g));
    else
      flat.push_back(std::move(ch));
  }
  n.children = std::move(flat);
  w.changed = true;
}

// The budget is shared by the whole subtree and drops by one per node, so with 256 a body of more
// nodes than that is refused, as is one that holds a loop. With at most five copies this bounds
// what one unrolling can add.
bool size_test(const IrNode& n, int& budget) {
  if (budget-- <= 0) return false;
  switch (n.kind) {
    case IrKind::Loop:
    case IrKind::Loop1CharBody:
      return false;
    case IrKind::Alt:
      return size_test(*n.left, budget) && size_test(*n.right, budget);
    case IrKind::Concat:
      for (const auto& ch : n.children)
        if (!size_test(*ch, budget)) return false;
      return true;
    case IrKind::CaptureGroup:
    case IrKind::LookaroundAssertion:
      return size_test(*n.body, budget);
    default:
      return true;
  }
}

// Pass 3: loops with a small minimum are unrolled: x{2,5} becomes x x x{0,3}.
void unroll_loop(IrNodePtr& node, IrWalker& w) {
  IrNode& n = *node;
  if (n.kind != IrKind::Loop || encloses_groups(n) || n.min < 1 || n.min > 5) return;
  int budget = 256;
  if (!size_test(*n.body, budget)) return;
  std::vector<IrNodePtr> parts;
  for (std::uint64_t k = 0; k < n.min; ++k) {
    auto copy = ir_try_duplicate(*n.body);
    // Nothing in the loop has been altered yet, so giving up here leaves it as it was.
    if (!copy) return;
    parts.push_back(std::move(copy));
  }
  // x{3} needs no remainder, while x{2,} keeps one without a maximum.
  bool rest = !(n.max && *n.max == n.min);
  if (rest) {
    if (n.max) *n.max -= n.min;
    n.min = 0;
    // The reference n stays valid after the move, since the node now lives in parts; the slot is
    // empty until replace fills it.
    parts.push_back(std::move(node));
  }
  auto concat = make_node(IrKind::Concat);
  concat->children = std::move(parts);
  replace(node, std::move(concat), w);
}

bool single_char_body(const IrNode& b) {
  switch (b.kind) {
    case IrKind::Char:
    case IrKind::MatchAny:
    case IrKind::MatchAnyExceptLineTerminator:
      return true;
    case IrKind::CharSet:
      // Impossible bodies stay in the general Loop, the only loop form that pass 6 examines.
      return !b.chars.empty();
    case IrKind::Bracket:
      return !ir_unmatchable(b);
    default:
      return false;
  }
}

// Pass 4: loops over one character get their own form.
void single_char_loop(IrNodePtr& node, IrWalker& w) {
  IrNode& n = *node;
  if (n.kind != IrKind::Loop || !single_char_body(*n.body)) return;
  if (encloses_groups(n)) kelvo::fatal("Should have no enclosed groups");
  auto l = make_node(IrKind::Loop1CharBody);
  l->min = n.min;
  l->max = n.max;
  l->greedy = n.greedy;
  l->body = std::move(n.body);
  replace(node, std::move(l), w);
}

// Pass 5: empty nodes disappear.
void remove_empty(IrNodePtr& node, IrWalker& w) {
  IrNode& n = *node;
  switch (n.kind) {
    case IrKind::Concat: {
      bool any = false;
      for (const auto& ch : n.children) any = any || ch->kind == IrKind::Empty;
      if (n.children.empty() || !any) return;
      std::erase_if(n.children, [](const IrNodePtr& ch) { return ch->kind == IrKind::Empty; });
      w.changed = true;
      if (n.children.empty()) replace(node, make_node(IrKind::Empty), w);
      else if (n.children.size() == 1) replace(node, std::move(n.children[0]), w);
      return;
    }
    case IrKind::Alt:
      if (n.left->kind == IrKind::Empty && n.right->kind == IrKind::Empty) replace(node, make_node(IrKind::Empty), w);
      return;
    case IrKind::LookaroundAssertion:
      // A negated lookaround with an empty body always fails, so it must stay.
      if (!n.negate && n.body->kind == IrKind::Empty) replace(node, make_node(IrKind::Empty), w);
      return;
    case IrKind::Loop:
    case IrKind::Loop1CharBody:  // a{0} has become a single-character loop by now
      // A loop with a maximum of 0 stays if it encloses groups, since emitting those groups is
      // what counts and names them.
      if (n.body->kind == IrKind::Empty || (n.max && *n.max == 0 && !encloses_groups(n)))
        replace(node, make_node(IrKind::Empty), w);
      return;
    default:
      return;
  }
}

bool contains_capture(const IrNode& n) {
  switch (n.kind) {
    case IrKind::CaptureGroup:
      return true;
    case IrKind::Alt:
      return contains_capture(*n.left) || contains_capture(*n.right);
    case IrKind::Concat:
      for (const auto& ch : n.children)
        if (contains_capture(*ch)) return true;
      return false;
    case IrKind::LookaroundAssertion:
    case IrKind::Loop:
      return contains_capture(*n.body);
    default:
      return false;
  }
}

// Pass 6: impossible branches are cut away.
void propagate_unmatchable(IrNodePtr& node, IrWalker& w) {
  IrNode& n = *node;
  if (n.kind != IrKind::Alt && n.kind != IrKind::Concat && n.kind != IrKind::Loop) return;
  // Cutting away a capture group would drop it from the program's group count and names.
  if (contains_capture(n)) return;
  if (n.kind == IrKind::Alt) {
    bool l = ir_unmatchable(*n.left), r = ir_unmatchable(*n.right);
    if (l && r) replace(node, make_char_set({}), w);
    else if (l) replace(node, std::move(n.right), w);
    else if (r) replace(node, std::move(n.left), w);
  } else if (n.kind == IrKind::Concat) {
    for (const auto& ch : n.children)
      if (ir_unmatchable(*ch)) return replace(node, make_char_set({}), w);
  } else if (n.min >= 1 && !encloses_groups(n) && ir_unmatchable(*n.body)) {
    // A loop that may run zero times can still match, hence the minimum of 1 in the condition.
    replace(node, make_char_set({}), w);
  }
}

}  // namespace

bool optimize_regex_ir(RegexIr& ir, RegexCompileTicker* ticker) {
  void (*const passes[])(IrNodePtr&, IrWalker&) = {simplify_class, flatten_concat,   unroll_loop,
                                                    single_char_loop, remove_empty, propagate_unmatchable};
  for (auto pass : passes) {
    for (;;) {
      IrWalker w;
      w.postorder = true;
      w.pass = pass;
      w.ticker = ticker;
      walk_ir(w, ir.node);
      if (ticker != nullptr && ticker->stopped()) return false;
      if (!w.changed) break;
    }
  }
  return true;
}

}  // namespace kelvo::rexil
