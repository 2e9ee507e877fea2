// The intermediate form of one pattern: a tree of owned nodes beside the flags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/rexil/budget.h"
#include "kelvo-safe/rexil/codepointset.h"

namespace kelvo::rexil {

struct RegexFlags {
  bool icase = false;
  bool multiline = false;
  bool dot_all = false;
  bool unicode = false;
  bool unicode_sets = false;
  friend bool operator==(const RegexFlags&, const RegexFlags&) = default;
};

enum class IrKind : std::uint8_t {
  Empty,
  Goal,
  Char,
  CharSet,
  Concat,
  Alt,
  MatchAny,
  MatchAnyExceptLineTerminator,
  LineAnchor,
  WordBoundary,
  CaptureGroup,
  BackRef,
  Bracket,
  StringAlternatives,
  LookaroundAssertion,
  Loop,
  Loop1CharBody,
};

struct IrNode;
using IrNodePtr = std::unique_ptr<IrNode>;

// One record for every kind; each kind reads only its own fields.
struct IrNode {
  // The small fields first, packed: a pattern's tree holds a node for every
  // character, so the record's size is most of a compile's memory.
  IrKind kind = IrKind::Empty;
  bool is_end = false, multiline = false;   // LineAnchor
  bool invert = false;                      // WordBoundary, Bracket
  bool unicode_icase = false;               // WordBoundary
  bool icase = false;                       // BackRef, StringAlternatives
  bool negate = false, backwards = false;   // LookaroundAssertion
  bool greedy = true;                       // Loop, Loop1CharBody
  std::uint16_t group = 0;                  // CaptureGroup (0-based)
  std::uint16_t start_group = 0, end_group = 0;  // LookaroundAssertion, Loop
  std::uint32_t c = 0;                      // Char
  std::uint32_t ref_group = 0;              // BackRef (1-based)
  std::vector<std::uint32_t> chars;         // CharSet
  std::vector<IrNodePtr> children;          // Concat
  IrNodePtr left, right;                    // Alt
  IrNodePtr body;                           // CaptureGroup, LookaroundAssertion, Loop, Loop1CharBody
  std::unique_ptr<std::string> name;        // CaptureGroup
  CodePointSet set;                         // Bracket
  std::vector<CodePointString> strings;     // StringAlternatives
  std::optional<std::uint64_t> max;         // Loop, Loop1CharBody
  std::uint64_t min = 0;

  explicit IrNode(IrKind k) : kind(k) {}
  IrNode(const IrNode&) = delete;
  IrNode& operator=(const IrNode&) = delete;
  ~IrNode();
};

struct RegexIr {
  IrNodePtr node;
  RegexFlags flags;
};

IrNodePtr make_node(IrKind kind);
IrNodePtr make_char(std::uint32_t c);
IrNodePtr make_char_set(std::vector<std::uint32_t> chars);
IrNodePtr make_bracket(CodePointSet set, bool invert);
IrNodePtr make_concat(std::vector<IrNodePtr> nodes);
IrNodePtr make_alternation(std::vector<IrNodePtr> alternatives);
IrNodePtr make_class_node(ClassSetValue value, bool negated, bool icase);

// Deep copy for loop unrolling; nothing past depth 100 or for StringAlternatives.
IrNodePtr ir_try_duplicate(const IrNode& node, std::uint32_t depth = 0);

// A node no subject can match: an empty CharSet, an empty non-inverted Bracket,
// or an inverted Bracket of the whole code-point range.
bool ir_unmatchable(const IrNode& node);

struct IrWalker {
  std::function<void(IrNodePtr&, IrWalker&)> pass;
  bool changed = false;
  std::uint32_t depth = 0;
  bool in_lookbehind = false;
  bool postorder = false;
  // Counts a step per node visited; once it stops the compile, the walk
  // visits nothing more.
  RegexCompileTicker* ticker = nullptr;
};
void walk_ir(IrWalker& walker, IrNodePtr& node);

}  // namespace kelvo::rexil
