/*
 * Builds, copies and walks the tree of IR nodes that the parser produces, the optimiser rewrites
 * and the emitter reads. The make functions hand out owned nodes in a simple shape, so an empty
 * list becomes an Empty node and a list of one becomes its element. ir_try_duplicate makes the
 * copies that loop unrolling needs and returns null where it will not copy. walk_ir hands nodes to
 * a pass through their owning pointers, which lets the pass replace them, and keeps the depth and
 * direction of the walk in the walker.
 */
#include "kelvo-safe/rexil/ir.h"

#include <algorithm>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/rexil/unicode.h"

namespace kelvo::rexil {

IrNode::~IrNode() = default;

IrNodePtr make_node(IrKind kind) { return std::make_unique<IrNode>(kind); }

IrNodePtr make_char(std::uint32_t c) {
  auto n = make_node(IrKind::Char);
  n->c = c;
  return n;
}

IrNodePtr make_char_set(std::vector<std::uint32_t> chars) {
  auto n = make_node(IrKind::CharSet);
  n->chars = std::move(chars);
  return n;
}

IrNodePtr make_bracket(CodePointSet set, bool invert) {
  auto n = make_node(IrKind::Bracket);
  n->set = std::move(set);
  n->invert = invert;
  return n;
}

IrNodePtr make_concat(std::vector<IrNodePtr> nodes) {
  if (nodes.empty()) return make_node(IrKind::Empty);
  if (nodes.size() == 1) return std::move(nodes[0]);
  auto n = make_node(IrKind::Concat);
  n->children = std::move(nodes);
  return n;
}

namespace {

// Splits the range in half at each level, so the tree's depth grows with the logarithm of the
// number of alternatives and recursion over it stays shallow; their order from left to right is
// kept. Five alternatives split into 2 and 3, then into 1 and 1, and 1 and 2. count must be at
// least 1.
IrNodePtr balanced_alt(std::vector<IrNodePtr>& alts, std::size_t from, std::size_t count) {
  if (count == 1) return std::move(alts[from]);
  std::size_t half = count / 2;
  auto n = make_node(IrKind::Alt);
  n->left = balanced_alt(alts, from, half);
  n->right = balanced_alt(alts, from + half, count - half);
  return n;
}

}  // namespace

IrNodePtr make_alternation(std::vector<IrNodePtr> alternatives) {
  if (alternatives.empty()) return make_node(IrKind::Empty);
  return balanced_alt(alternatives, 0, alternatives.size());
}

IrNodePtr make_class_node(ClassSetValue value, bool negated, bool icase) {
  if (icase) close_under_case_folding(value.set);
  if (value.strings.empty()) return make_bracket(std::move(value.set), negated);
  // Longer strings come first, so that "abc" is tried before "ab"; the stable sort keeps strings
  // of equal length in their given order.
  std::stable_sort(value.strings.begin(), value.strings.end(),
                   [](const CodePointString& a, const CodePointString& b) { return a.size() > b.size(); });
  auto strs = make_node(IrKind::StringAlternatives);
  strs->strings = std::move(value.strings);
  strs->icase = icase;
  if (value.set.intervals.empty()) return strs;
  auto alt = make_node(IrKind::Alt);
  // The strings go on the left, so they are tried before the single characters.
  alt->left = std::move(strs);
  alt->right = make_bracket(std::move(value.set), negated);
  return alt;
}

IrNodePtr ir_try_duplicate(const IrNode& n, std::uint32_t depth) {
  if (depth > 100) return nullptr;
  auto copy = make_node(n.kind);
  switch (n.kind) {
    case IrKind::Empty:
    case IrKind::Goal:
    case IrKind::MatchAny:
    case IrKind::MatchAnyExceptLineTerminator:
      break;
    case IrKind::Char:
      copy->c = n.c;
      break;
    case IrKind::LineAnchor:
      copy->is_end = n.is_end;
      copy->multiline = n.multiline;
      break;
    case IrKind::WordBoundary:
      copy->invert = n.invert;
      copy->unicode_icase = n.unicode_icase;
      break;
    case IrKind::BackRef:
      copy->ref_group = n.ref_group;
      copy->icase = n.icase;
      break;
    case IrKind::CharSet:
      copy->chars = n.chars;
      break;
    case IrKind::Bracket:
      copy->set = n.set;
      copy->invert = n.invert;
      break;
    case IrKind::Concat:
      for (const auto& ch : n.children) {
        auto d = ir_try_duplicate(*ch, depth + 1);
        // A null passes up through every level, so a copy is either whole or absent.
        if (!d) return nullptr;
        copy->children.push_back(std::move(d));
      }
      break;
    case IrKind::Alt:
      copy->left = ir_try_duplicate(*n.left, depth + 1);
      if (!copy->left) return nullptr;
      copy->right = ir_try_duplicate(*n.right, depth + 1);
      if (!copy->right) return nullptr;
      break;
    case IrKind::StringAlternatives:
      return nullptr;
    case IrKind::LookaroundAssertion:
      // A copy would bear the same group numbers as its source, so callers must rule this out
      // first, as unroll_loop does.
      if (n.start_group < n.end_group) kelvo::fatal("Cannot duplicate an assertion with enclosed groups");
      copy->body = ir_try_duplicate(*n.body, depth + 1);
      if (!copy->body) return nullptr;
      copy->start_group = n.start_group;
      copy->end_group = n.end_group;
      copy->negate = n.negate;
      copy->backwards = n.backwards;
      break;
    case IrKind::Loop:
    case IrKind::Loop1CharBody:
      if (n.kind == IrKind::Loop && n.start_group < n.end_group)
        kelvo::fatal("Cannot duplicate a loop with enclosed groups");
      copy->body = ir_try_duplicate(*n.body, depth + 1);
      if (!copy->body) return nullptr;
      copy->max = n.max;
      copy->min = n.min;
      copy->greedy = n.greedy;
      copy->start_group = n.start_group;
      copy->end_group = n.end_group;
      break;
    case IrKind::CaptureGroup:
      kelvo::fatal("Refusing to duplicate a capture group");
  }
  return copy;
}

bool ir_unmatchable(const IrNode& n) {
  if (n.kind == IrKind::CharSet) return n.chars.empty();
  if (n.kind != IrKind::Bracket) return false;
  const auto& v = n.set.intervals;
  if (!n.invert) return v.empty();
  return v.size() == 1 && v[0].first == 0 && v[0].last == kMaxCodePoint;
}

void walk_ir(IrWalker& w, IrNodePtr& node) {
  if (w.ticker != nullptr && !w.ticker->tick(1)) return;
  if (!w.postorder) w.pass(node, w);
  ++w.depth;
  // Read after the preorder pass, which may have put another node in the slot.
  IrNode& n = *node;
  switch (n.kind) {
    case IrKind::Concat:
      for (auto& ch : n.children) walk_ir(w, ch);
      break;
    case IrKind::Alt:
      walk_ir(w, n.left);
      walk_ir(w, n.right);
      break;
    case IrKind::CaptureGroup:
    case IrKind::Loop:
    case IrKind::Loop1CharBody:
      walk_ir(w, n.body);
      break;
    case IrKind::LookaroundAssertion: {
      bool saved = w.in_lookbehind;
      // A lookahead inside a lookbehind clears the flag for its body; the saved value comes back
      // for the siblings.
      w.in_lookbehind = n.backwards;
      walk_ir(w, n.body);
      w.in_lookbehind = saved;
      break;
    }
    default:
      break;
  }
  --w.depth;
  // A stopped walk may have left the children partly visited, so the pass is not run on their
  // parent.
  if (w.ticker != nullptr && w.ticker->stopped()) return;
  if (w.postorder) w.pass(node, w);
}

}  // namespace kelvo::rexil
