// The layout engine's HTML parser: one complete document text in, one parse
// tree out. Nodes live in one arena and refer to each other by index; every
// source location is a byte offset into the caller's input, which the parse
// only borrows.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace folia::tansy {

// Node numbers and source offsets are 32-bit: a parse tree indexes one
// document text, whose positions are 32-bit offsets already.
using NodeIndex = std::uint32_t;
inline constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
inline constexpr std::uint32_t kNoIndex = ~std::uint32_t{0};

// Tag numbers: 0..152 known names, 153 unknown, 154 none.
inline constexpr std::uint32_t kTagUnknown = 153;
inline constexpr std::uint32_t kTagNone = 154;
inline constexpr std::uint32_t kTagCount = 153;

enum Namespace : std::uint32_t { kNsHtml = 0, kNsSvg = 1, kNsMathml = 2 };
enum AttributeNamespace : std::uint32_t { kAttrNone = 0, kAttrXlink = 1, kAttrXml = 2, kAttrXmlns = 3 };

enum NodeType : std::uint32_t {
  kNodeDocument = 0,
  kNodeElement = 1,
  kNodeText = 2,
  kNodeCdata = 3,
  kNodeComment = 4,
  kNodeWhitespace = 5,
  kNodeTemplate = 6,
};

// Parse flags left on nodes.
enum ParseFlag : std::uint32_t {
  kFlagCreatedByParser = 1,
  kFlagImpliedEnd = 2,
  kFlagImplied = 8,
  kFlagFromEndTag = 16,
  kFlagFromImage = 64,
  kFlagReconstructed = 128,
  kFlagAdoptionClone = 256,
  kFlagAdoptionMoved = 512,
};

enum TokenType : std::uint32_t {
  kTokDoctype = 0,
  kTokStartTag = 1,
  kTokEndTag = 2,
  kTokComment = 3,
  kTokWhitespace = 4,
  kTokCharacter = 5,
  kTokCdata = 6,
  kTokNul = 7,
  kTokEof = 8,
};

struct SourcePosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t offset = 0;
  bool operator==(const SourcePosition&) const = default;
};

// Eight bytes: a 32-bit start and a 31-bit length (the input is addressed
// by 32-bit offsets).
struct SourceSpan {
  std::uint64_t present : 1 = 0;
  std::uint64_t start : 32 = 0;
  std::uint64_t length : 31 = 0;
  bool operator==(const SourceSpan&) const = default;
};
// A present span from offsets into the (32-bit addressed) input, made as
// one word: a span stored into a node or token is then one 8-byte store, not
// a read-modify-write of each field (which stalls on the fresh store).
inline SourceSpan make_span(std::uint64_t start, std::uint64_t length) {
  return std::bit_cast<SourceSpan>(std::uint64_t{1} | (start & 0xFFFFFFFFu) << 1 | (length & 0x7FFFFFFFu) << 33);
}

// Storage for a tree's strings and lists: blocks that are released with the
// tree, never one by one. Nothing it hands out is destroyed, so what lives in
// it must be trivially destructible.
class TreeArena {
 public:
  TreeArena() = default;
  TreeArena(TreeArena&& o) noexcept
      : blocks_(std::move(o.blocks_)),
        next_(std::exchange(o.next_, nullptr)),
        left_(std::exchange(o.left_, 0)),
        block_size_(std::exchange(o.block_size_, 0)) {}
  TreeArena& operator=(TreeArena&& o) noexcept {
    if (this != &o) {
      blocks_ = std::move(o.blocks_);
      next_ = std::exchange(o.next_, nullptr);
      left_ = std::exchange(o.left_, 0);
      block_size_ = std::exchange(o.block_size_, 0);
    }
    return *this;
  }

  // Room for `bytes`, aligned to `align` (a power of two up to 16).
  void* allocate(std::size_t bytes, std::size_t align) {
    const std::size_t pad = (align - (reinterpret_cast<std::uintptr_t>(next_) & (align - 1))) & (align - 1);
    if (pad + bytes > left_) return allocate_slow(bytes);
    char* at = next_ + pad;
    next_ = at + bytes;
    left_ -= pad + bytes;
    return at;
  }
  template <typename T>
  T* allocate_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(allocate(n * sizeof(T), alignof(T)));
  }
  // A copy of the bytes, held as long as the arena.
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* at = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(at, s.data(), s.size());
    return std::string_view(at, s.size());
  }

 private:
  void* allocate_slow(std::size_t bytes);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t block_size_ = 0;
};

// An attribute. Its name and value live in the tree's arena (or are static
// text), so an attribute is plain data.
struct HtmlAttribute {
  // Each field has its own default, so a new attribute is not zero-filled
  // first (a list of them is built per tag).
  HtmlAttribute() {}

  SourceSpan source_name;
  SourceSpan source_value;
  std::string_view name;
  std::string_view value;
  std::uint32_t ns = kAttrNone;  // attribute namespace
  SourcePosition name_start;
  SourcePosition name_end;
  SourcePosition value_start;
  SourcePosition value_end;
};

// The text up to its first zero byte: names and values compare by this part.
inline std::string_view until_nul(std::string_view s) {
  const void* nul = s.empty() ? nullptr : std::memchr(s.data(), 0, s.size());
  return nul ? s.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - s.data())) : s;
}

// A node's children in order. Most elements hold one to three, which sit in
// the list itself; longer lists move to a block in the tree's arena, which
// doubles when full. A list is moved, never copied, and owns nothing to free.
class NodeList {
 public:
  NodeList() = default;
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  NodeList(NodeList&& o) noexcept { take(o); }
  NodeList& operator=(NodeList&& o) noexcept {
    if (this != &o) take(o);
    return *this;
  }
  ~NodeList() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  NodeIndex* data() { return on_heap() ? heap() : slots_; }
  const NodeIndex* data() const { return on_heap() ? heap() : slots_; }
  NodeIndex* begin() { return data(); }
  NodeIndex* end() { return data() + size_; }
  const NodeIndex* begin() const { return data(); }
  const NodeIndex* end() const { return data() + size_; }
  NodeIndex& operator[](std::size_t i) { return data()[i]; }
  const NodeIndex& operator[](std::size_t i) const { return data()[i]; }
  NodeIndex front() const { return data()[0]; }
  NodeIndex back() const { return data()[size_ - 1]; }

  void push_back(TreeArena& arena, NodeIndex v) {
    // Room in place or in the block (whose size the third slot keeps).
    if (size_ < kInline) {
      slots_[size_++] = v;
    } else if (size_ > kInline && size_ != slots_[2]) {
      heap()[size_++] = v;
    } else {
      push_back_growing(arena, v);
    }
  }
  // Inserts before `at` (a pointer into this list); answers the new element.
  NodeIndex* insert(TreeArena& arena, const NodeIndex* at, NodeIndex v);
  NodeIndex* erase(const NodeIndex* at);
  void clear() noexcept { size_ = 0; }
  bool operator==(const NodeList& o) const;

 private:
  static constexpr std::uint32_t kInline = 3;
  void push_back_growing(TreeArena& arena, NodeIndex v);
  bool on_heap() const { return size_ > kInline; }
  NodeIndex* heap() const {
    NodeIndex* h;
    std::memcpy(&h, slots_, sizeof h);
    return h;
  }
  void set_heap(NodeIndex* h) { std::memcpy(slots_, &h, sizeof h); }
  void take(NodeList& o) noexcept {
    std::memcpy(slots_, o.slots_, sizeof slots_);
    size_ = o.size_;
    o.size_ = 0;
  }

  // The inline children, or the block's address in the first two slots and
  // its room in the third.
  NodeIndex slots_[kInline]{};
  std::uint32_t size_ = 0;
};

// An element's attributes in source order, in the tree's arena: their
// address, count and room (16 bytes). A copy shares the attributes and has no
// room of its own, so that growing either list moves it to a block of its own.
class AttributeList {
 public:
  AttributeList() = default;
  AttributeList(const AttributeList& o) : items_(o.items_), size_(o.size_), capacity_(o.size_) {}
  AttributeList& operator=(const AttributeList& o) {
    items_ = o.items_;
    size_ = o.size_;
    capacity_ = o.size_;
    return *this;
  }
  // Copies the attributes into the arena, replacing the list.
  void assign(TreeArena& arena, const HtmlAttribute* from, std::size_t count);
  void push_back(TreeArena& arena, const HtmlAttribute& a);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const HtmlAttribute* data() const { return items_; }
  const HtmlAttribute* begin() const { return items_; }
  const HtmlAttribute* end() const { return items_ + size_; }
  const HtmlAttribute& operator[](std::size_t i) const { return items_[i]; }
  const HtmlAttribute& back() const { return items_[size_ - 1]; }

 private:
  HtmlAttribute* items_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

// The doctype's name and identifiers are empty when the document has no
// doctype or the doctype lacks them.
struct DocumentData {
  NodeList children;
  bool has_doctype = false;
  std::uint32_t quirks_mode = 0;  // 0 no quirks, 1 quirks, 2 limited quirks
  std::string name;
  std::string public_identifier;
  std::string system_identifier;
};

struct ElementData {
  NodeList children;
  AttributeList attributes;
  std::uint32_t tag = kTagNone;
  std::uint32_t ns = kNsHtml;  // element namespace
  SourceSpan source_tag;
  SourceSpan source_end_tag;
  SourcePosition start_position;
  SourcePosition end_position;
};

// A text, comment or CDATA node's characters live in the tree's arena.
struct TextData {
  std::string_view text;
  SourceSpan source_text;
  SourcePosition start_position;
};

// A node number that may be absent (the parent of the document or of a
// removed node), in four bytes.
class OptionalIndex {
 public:
  OptionalIndex() = default;
  OptionalIndex(NodeIndex v) : value_(v) {}
  OptionalIndex(std::nullopt_t) {}
  explicit operator bool() const { return value_ != kNoIndex; }
  bool has_value() const { return value_ != kNoIndex; }
  NodeIndex operator*() const { return value_; }
  void reset() { value_ = kNoIndex; }
  friend bool operator==(OptionalIndex a, OptionalIndex b) { return a.value_ == b.value_; }

 private:
  NodeIndex value_ = kNoIndex;
};

// A node: its links, its type and flags, and its payload (its element, its
// text, or the document's entry), which the node holds in place. The
// document's entry is held out of line and owned by the tree, so that its
// doctype strings make no node larger than an element's and a node owns
// nothing to free.
struct HtmlNode {
  HtmlNode() {}
  HtmlNode(HtmlNode&& o) noexcept
      : parent(o.parent), index_within_parent(o.index_within_parent), type(o.type), parse_flags(o.parse_flags) {
    take_payload(o);
  }
  HtmlNode& operator=(HtmlNode&& o) noexcept;
  ~HtmlNode() = default;

  OptionalIndex parent;
  std::uint32_t index_within_parent = kNoIndex;
  std::uint8_t type = kNodeDocument;
  std::uint16_t parse_flags = 0;

  // Replace the payload.
  ElementData& emplace_element(ElementData e);
  // An empty element, made in place.
  ElementData& emplace_element() {
    reset_payload();
    new (&element_) ElementData();
    payload_ = kPayloadElement;
    return element_;
  }
  TextData& emplace_text(TextData t = {});
  // The document's entry, which outlives the node.
  DocumentData& emplace_document(DocumentData& entry);
  // The payload of that kind, or null.
  ElementData* element_data() { return payload_ == kPayloadElement ? &element_ : nullptr; }
  const ElementData* element_data() const { return payload_ == kPayloadElement ? &element_ : nullptr; }
  const TextData* text_data() const { return payload_ == kPayloadText ? &text_ : nullptr; }
  DocumentData* document_data() { return payload_ == kPayloadDocument ? document_ : nullptr; }
  const DocumentData* document_data() const { return payload_ == kPayloadDocument ? document_ : nullptr; }

 private:
  enum : std::uint8_t { kPayloadNone, kPayloadDocument, kPayloadElement, kPayloadText };
  void take_payload(HtmlNode& o) noexcept;
  void reset_payload() noexcept { payload_ = kPayloadNone; }

  std::uint8_t payload_ = kPayloadNone;
  union {
    DocumentData* document_;
    ElementData element_;
    TextData text_;
  };
};

static_assert(std::is_trivially_destructible_v<HtmlNode>);

// Error details.
struct NoDetail {};
struct CodePointDetail {
  std::uint64_t code_point = 0;
};
struct TokenizerDetail {
  std::int32_t code_point = 0;
  std::uint32_t state_group = 0;
};
struct DuplicateAttributeDetail {
  std::string name;
  std::uint32_t kept_index = 0;
  std::uint32_t dropped_index = 0;
};
struct TreeDetail {
  std::uint32_t token_type = 0;
  std::uint32_t token_tag = 0;
  std::uint32_t insertion_mode = 0;
  std::vector<std::uint32_t> tag_stack;  // bottom first
};

struct HtmlParseError {
  std::optional<std::uint64_t> source_offset;
  std::variant<NoDetail, CodePointDetail, SourceSpan, TokenizerDetail, DuplicateAttributeDetail, TreeDetail> detail;
  std::uint32_t kind = 0;
  SourcePosition position;
};

// The error list with its limit: a negative limit keeps every error.
struct HtmlErrorList {
  std::vector<HtmlParseError> records;
  std::int64_t limit = -1;
};

// Appends when the limit allows it; answers whether the record was kept.
bool parse_error_append(HtmlErrorList& list, HtmlParseError record);

inline constexpr std::size_t kModeCount = 23;
inline constexpr std::size_t kTokenTypeCount = 9;
inline constexpr std::size_t kTokenizerStateCount = 68;
inline constexpr std::size_t kForeignCountersStart = kModeCount * kTokenTypeCount;         // 207
inline constexpr std::size_t kTokenizerCountersStart = kForeignCountersStart + kTokenTypeCount;  // 216
inline constexpr std::size_t kStatisticsCount = kTokenizerCountersStart + kTokenizerStateCount;  // 284

struct HtmlParseOutput {
  // Hold the nodes' strings and lists and the document's entry; released
  // with the nodes.
  TreeArena arena;
  std::unique_ptr<DocumentData> document_entry;
  std::optional<NodeIndex> root;
  std::vector<HtmlNode> nodes;
  std::vector<HtmlParseError> errors;
  NodeIndex document = 0;
  std::array<std::uint32_t, kStatisticsCount> statistics{};
  bool stopped = false;
};

// Errors kept by a production parse. Nobody reads them outside tests, and an
// unbounded list lets hostile input (megabytes of NUL) cost gigabytes.
inline constexpr std::int64_t kDefaultErrorLimit = 256;

// The longest text a tree can describe (its offsets are 31-bit); a longer
// one is parsed up to this length and the output marked stopped.
inline constexpr std::size_t kMaxParseLength = 0x7FFFFFFF;

// Parses the whole text. Any bytes are accepted; the call always completes.
void tansy_parse(HtmlParseOutput& out, const char* text, std::size_t length);
// The same with an explicit error limit (negative: keep every error).
void tansy_parse_with_error_limit(HtmlParseOutput& out, const char* text, std::size_t length,
                                  std::int64_t error_limit);
// Parses the whole text as tansy_parse does, but long attribute values taken
// verbatim are views into `text` rather than copies: the caller keeps the
// text, at the same address, as long as the tree. Only values longer than kCopiedValueLength are
// viewed, so the text is never one held in a string's inline room.
void tansy_parse_viewing_source(HtmlParseOutput& out, const char* text, std::size_t length);
// The longest attribute value a viewing parse still copies.
inline constexpr std::size_t kCopiedValueLength = 255;

struct ElementCount {
  std::uint32_t elements = 0;
  std::uint32_t max_depth = 0;
  std::uint32_t nodes = 0;  // every node below the start, of any kind
};
// Elements (and templates) in the start node's subtree, their greatest depth
// and the count of all its nodes.
ElementCount parse_tree_count_elements(const HtmlNode* nodes, std::size_t count, NodeIndex start);

// Typed access to node data; the wrong kind is a fatal error.
const ElementData& node_element(const HtmlNode& node);
ElementData& node_element(HtmlNode& node);
const TextData& node_text(const HtmlNode& node);
const DocumentData& node_document(const HtmlNode& node);
DocumentData& node_document(HtmlNode& node);
// Children of a document, element or template; fatal for any other node.
const NodeList& node_children(const HtmlNode& node);

}  // namespace folia::tansy
