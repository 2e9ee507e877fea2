// The pattern tree the regular-expression check builds. Every node lives in
// the tree's arena and is trivially destructible; lists are arena arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu::regexp {

// Bump allocator for the nodes of one tree; released as a whole.
class TreeArena {
 public:
  // Nodes point at each other inside the blocks, so a copied arena could not stand in for the
  // first one.
  TreeArena() = default;
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;

  // Returns aligned storage in which no T has been constructed yet. It stays at the same address
  // until the arena is destroyed, because a new block is added beside the old ones and nothing is
  // moved.
  void* allocate(std::size_t size, std::size_t align);
  // Builds the node with braces, so for a plain struct the arguments follow the order of its
  // members; reordering the fields of a node changes what existing calls mean.
  template <class T, class... A>
  T* make(A&&... args) {
    // The arena releases bytes without running destructors, so a node that owned a vector or
    // string would leak it.
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<A>(args)...};
  }

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  // next_ and left_ describe the free tail of the newest block. The tail of an older block is
  // given up when a new one is started.
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  // Doubled before use, so the first block has 2048 bytes, the next 4096, and so on up to 65536.
  std::size_t block_size_ = 1024;
};

// A read-only array in the arena.
template <class T>
class NodeList {
 public:
  NodeList() = default;
  // Borrows the items; they have to live as long as the list, which the arena ensures for lists
  // made by copy.
  NodeList(const T* items, std::uint32_t count) : items_(items), count_(count) {}
  // Moves a parser's scratch vector into the arena so that the vector can be cleared and reused.
  // An empty vector takes no arena space and gives a null list of size 0, over which begin and end
  // still form an empty range.
  static NodeList copy(TreeArena& arena, const std::vector<T>& from) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (from.empty()) return {};
    T* out = static_cast<T*>(arena.allocate(sizeof(T) * from.size(), alignof(T)));
    std::copy(from.begin(), from.end(), out);
    return {out, static_cast<std::uint32_t>(from.size())};
  }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }
  std::uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const T& operator[](std::uint32_t i) const { return items_[i]; }

 private:
  const T* items_ = nullptr;
  std::uint32_t count_ = 0;
};

// How a character was written.
enum class CharacterForm : std::uint8_t {
  control_letter,
  hex_escape,
  identity_escape,
  null_escape,
  // The three octal forms differ in the number of digits written: `\7`, `\47` and `\101`.
  octal_1,
  octal_2,
  octal_3,
  control_escape,
  plain_character,
  unicode_escape,
};

struct CharacterNode {
  Span span;
  std::uint32_t value = 0;  // code point in unicode mode, else UTF-16 code unit
  CharacterForm form = CharacterForm::plain_character;
};

struct PropertyEscapeNode {
  Span span;
  bool negated = false;
  // Set for a property that matches whole strings and not just single characters.
  bool of_strings = false;
  std::string_view name;  // "General_Category" for the lone category form
  // Empty for a property written without a value that is not a general category. Both views borrow
  // their text, which has to outlive the node.
  std::optional<std::string_view> value;
};

enum class ClassEscapeKind : std::uint8_t { digit, not_digit, space, not_space, word, not_word };

struct ClassEscapeNode {
  Span span;
  ClassEscapeKind kind = ClassEscapeKind::digit;
};

struct ClassRangeNode {
  Span span;
  CharacterNode min, max;
};

struct ClassStringNode {
  Span span;
  // True for a string whose length is not 1, so the empty string counts as well.
  bool may_contain_strings = false;
  NodeList<CharacterNode> characters;
};

struct ClassStringDisjunctionNode {
  Span span;
  bool may_contain_strings = false;
  NodeList<ClassStringNode> strings;
};

// Declared early because a class element can point to a class, while a class holds a list of
// elements.
struct CharacterClassNode;

// The order must match the alternatives of ClassElement::node, since kind() casts the variant
// index straight to this enum. A new element goes at the same position in both.
enum class ClassElementKind : std::uint8_t {
  range,
  class_escape,
  property_escape,
  character,
  nested_class,
  string_disjunction,
};

struct ClassElement {
  std::variant<const ClassRangeNode*, const ClassEscapeNode*, const PropertyEscapeNode*, const CharacterNode*,
               const CharacterClassNode*, const ClassStringDisjunctionNode*>
      node;
  ClassElementKind kind() const { return static_cast<ClassElementKind>(node.index()); }
  template <class T>
  const T& as() const {
    // Asking for a type other than the one held throws std::bad_variant_access, so test kind()
    // first.
    return *std::get<const T*>(node);
  }
};

enum class ClassContentsKind : std::uint8_t { union_, intersection, subtraction };

struct CharacterClassNode {
  Span span;
  bool negated = false;
  bool may_contain_strings = false;
  ClassContentsKind kind = ClassContentsKind::union_;
  NodeList<ClassElement> elements;
};

enum class BoundaryKind : std::uint8_t { start, end, boundary, negative_boundary };
enum class LookaroundKind : std::uint8_t { lookahead, negative_lookahead, lookbehind, negative_lookbehind };

struct DisjunctionNode;
struct QuantifierNode;

struct BoundaryAssertionNode {
  Span span;
  BoundaryKind kind = BoundaryKind::start;
};
struct LookaroundNode {
  Span span;
  LookaroundKind kind = LookaroundKind::lookahead;
  const DisjunctionNode* body = nullptr;
};
struct DotNode {
  Span span;
};
struct CapturingGroupNode {
  Span span;
  std::optional<std::string_view> name;  // as written between < and >
  const DisjunctionNode* body = nullptr;
};
// Modifier letters as bits.
inline constexpr std::uint8_t kModifierI = 1, kModifierM = 2, kModifierS = 4;
struct ModifiersNode {
  Span span;
  std::uint8_t enabling = 0;
  std::uint8_t disabling = 0;
};
struct IgnoreGroupNode {
  Span span;
  std::optional<ModifiersNode> modifiers;
  const DisjunctionNode* body = nullptr;
};
struct IndexedReferenceNode {
  Span span;
  // Counted from 1; the parser does not build a reference with index 0.
  std::uint32_t index = 0;
};
struct NamedReferenceNode {
  Span span;
  std::string_view name;  // as written
};

// Bound to the order of TermNode::node in the same way as ClassElementKind is to its variant;
// character is 3 in both.
enum class TermKind : std::uint8_t {
  boundary_assertion,
  lookaround,
  quantifier,
  character,
  dot,
  class_escape,
  property_escape,
  character_class,
  capturing_group,
  ignore_group,
  indexed_reference,
  named_reference,
};

struct TermNode {
  std::variant<const BoundaryAssertionNode*, const LookaroundNode*, const QuantifierNode*, const CharacterNode*,
               const DotNode*, const ClassEscapeNode*, const PropertyEscapeNode*, const CharacterClassNode*,
               const CapturingGroupNode*, const IgnoreGroupNode*, const IndexedReferenceNode*,
               const NamedReferenceNode*>
      node;
  TermKind kind() const { return static_cast<TermKind>(node.index()); }
  template <class T>
  const T& as() const {
    return *std::get<const T*>(node);
  }
  Span span() const;
};

struct QuantifierNode {
  Span span;
  std::uint64_t min = 0;
  std::optional<std::uint64_t> max;  // none: unbounded
  bool greedy = true;
  // Held by value, which needs the full TermNode; that is why this struct is defined after it and
  // is only declared before.
  TermNode body;
};

struct AlternativeNode {
  Span span;
  NodeList<TermNode> terms;
};
struct DisjunctionNode {
  Span span;
  NodeList<AlternativeNode> alternatives;
};
struct PatternNode {
  Span span;
  const DisjunctionNode* body = nullptr;
};

// An accepted pattern: the root and the arena that holds every node.
class PatternTree {
 public:
  // `root` must have been made in this `arena`. Moving the tree moves the pointer to the arena and
  // not the blocks, so the root and the nodes under it keep their addresses.
  PatternTree(std::unique_ptr<TreeArena> arena, const PatternNode* root) : arena_(std::move(arena)), root_(root) {}
  const PatternNode& root() const { return *root_; }

 private:
  std::unique_ptr<TreeArena> arena_;
  const PatternNode* root_;
};

}  // namespace kelvo::azu::regexp
