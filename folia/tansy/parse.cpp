// The parse entry: the token loop, the rules for foreign content, the limits
// and the end-of-input finish.
#include <algorithm>
#include <bit>
#include <new>
#include <cstring>
#include <memory>

#include "folia/tansy/parser.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia::tansy {

namespace {

[[noreturn]] void wrong_kind(const HtmlNode& n, const char* what) {
  kelvo::fatal("a node of type " + std::to_string(n.type) + what);
}

constexpr std::size_t kOpenElementLimit = 400;
constexpr std::uint64_t kCloneAllowance = 0x100000;

constexpr TagSet kBreakout{T_b,     T_big, T_blockquote, T_body,   T_br,     T_center, T_code, T_dd,    T_div,
                           T_dl,    T_dt,  T_em,         T_embed,  T_h1,     T_h2,     T_h3,   T_h4,    T_h5,
                           T_h6,    T_head, T_hr,        T_i,      T_img,    T_li,     T_listing, T_menu, T_meta,
                           T_nobr,  T_ol,  T_p,          T_pre,    T_ruby,   T_s,      T_small, T_span, T_strong,
                           T_strike, T_sub, T_sup,       T_table,  T_tt,     T_u,      T_ul,   T_var};

bool is_math_text_point(HtmlParser& p, NodeIndex n) { return in_set(p, n, sets::kMathTextPoints); }

bool goes_to_insertion_mode(HtmlParser& p) {
  if (p.open_elements.empty()) return true;
  const HtmlToken& t = p.current_token;
  NodeIndex n = p.open_elements.back();
  const ElementData& e = element(p, n);
  if (e.ns == kNsHtml) return true;
  bool chars = t.type == kTokWhitespace || t.type == kTokCharacter || t.type == kTokNul;
  if (is_math_text_point(p, n) &&
      (chars || (t.type == kTokStartTag && t.tag != T_mglyph && t.tag != T_malignmark)))
    return true;
  if (e.ns == kNsMathml && e.tag == T_annotation_xml && t.type == kTokStartTag && t.tag == T_svg) return true;
  if (is_html_integration_point(p, n) && (t.type == kTokStartTag || chars || t.type == kTokEof)) return true;
  return t.type == kTokEof;
}

bool foreign_content(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  bump(p.statistics[kForeignCountersStart + t.type]);
  switch (t.type) {
    case kTokWhitespace:
      append_to_text_buffer(p, t.code_point);
      return true;
    case kTokCharacter:
    case kTokCdata:
      append_to_text_buffer(p, t.code_point);
      p.frameset_ok = false;
      return true;
    case kTokNul:
      add_tree_error(p);
      t.code_point = 0xFFFD;
      append_to_text_buffer(p, 0xFFFD);
      return false;
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      add_tree_error(p);
      return false;
    default:
      break;
  }
  bool breakout = false;
  if (t.type == kTokStartTag) {
    breakout = kBreakout.has_token(t.tag) ||
               (t.tag == T_font && (find_attribute(t.attributes, "color") || find_attribute(t.attributes, "face") ||
                                    find_attribute(t.attributes, "size")));
  } else if (t.type == kTokEndTag) {
    breakout = t.tag == T_p || t.tag == T_br;
  }
  if (breakout) {
    add_tree_error(p);
    for (;;) {
      NodeIndex n = current_node(p);
      if (is_math_text_point(p, n) || is_html_integration_point(p, n) || ns_of(p, n) == kNsHtml) break;
      pop_current_node(p);
    }
    return handle_token(p);
  }
  if (t.type == kTokStartTag) {
    std::uint32_t ns = ns_of(p, current_node(p));
    if (ns == kNsMathml) adjust_mathml_attributes(p);
    if (ns == kNsSvg) adjust_svg_attributes(p);
    adjust_foreign_attributes(p);
    insert_foreign_element(p, ns);
    if (t.self_closing) {
      pop_current_node(p);
      p.self_closing_acknowledged = true;
    }
    return true;
  }
  // Any other end tag: foreign names compare as tokenized, ASCII case-insensitively.
  bool ok = true;
  std::size_t k = p.open_elements.size() - 1;
  if (!names_equal_ci(element_source_name(p, p.open_elements[k]), t.name)) {
    add_tree_error(p);
    ok = false;
  }
  if (p.open_elements.size() == 1) return handle_token(p);
  for (;;) {
    NodeIndex n = p.open_elements[k];
    if (names_equal_ci(element_source_name(p, n), t.name)) {
      pop_until_node(p, n);
      return ok;
    }
    if (k == 0) return handle_token(p);
    --k;
    if (ns_of(p, p.open_elements[k]) == kNsHtml) return handle_token(p);
  }
}

void dispatch(HtmlParser& p) {
  for (;;) {
    HtmlToken& t = p.current_token;
    bool drop = false;
    if (t.type == kTokStartTag) {
      p.ignore_next_line_feed = false;
      p.self_closing_acknowledged = !t.self_closing;
    } else if (t.type == kTokWhitespace && p.ignore_next_line_feed) {
      p.ignore_next_line_feed = false;
      p.self_closing_acknowledged = true;
      drop = t.code_point == 10;
    } else {
      p.self_closing_acknowledged = true;
      p.ignore_next_line_feed = false;
      if (t.type == kTokEndTag && t.tag == T_html) p.closed_html = true;
      if (t.type == kTokEndTag && t.tag == T_body) p.closed_body = true;
    }
    if (!drop) {
      if (goes_to_insertion_mode(p)) {
        handle_token(p);
      } else {
        foreign_content(p);
      }
      // Checked once the token is finally handled, not on each pass that
      // hands it on to another insertion mode.
      if (!p.reprocess && !p.self_closing_acknowledged && add_tree_error(p)) p.errors.records.back().kind = 41;
    }
    if (!p.reprocess) return;
    p.reprocess = false;
    p.has_current_token = true;
  }
}

// Text runs go where every character of a run is handled alike: in body and
// text modes, and in cells and captions (which hand characters to the body
// rules), under an HTML current node, with no line feed to drop.
bool takes_text_runs(HtmlParser& p, bool current_node_foreign) {
  if (p.ignore_next_line_feed || p.open_elements.empty() || current_node_foreign) return false;
  std::uint32_t m = p.insertion_mode;
  return m == M_IN_BODY || m == M_TEXT || m == M_IN_CELL || m == M_IN_CAPTION;
}

void count_run(HtmlParser& p, std::uint32_t mode, std::uint32_t spaces, std::uint32_t others) {
  std::uint32_t* counters = &p.statistics[mode * kTokenTypeCount];
  bump_by(counters[kTokWhitespace], spaces);
  bump_by(counters[kTokCharacter], others);
}

// A run token, handled as its characters would be one by one: by the body
// rules each reconstructs the active formatting elements (only the first can
// find work) and is appended, the non-whitespace ones clearing frameset-ok;
// in text mode each is appended.
void take_text_run(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  std::uint32_t spaces = t.run_spaces, others = t.run_length - t.run_spaces;
  count_run(p, p.insertion_mode, spaces, others);
  p.self_closing_acknowledged = true;
  p.ignore_next_line_feed = false;
  if (p.insertion_mode != M_TEXT) {
    if (p.insertion_mode != M_IN_BODY) count_run(p, M_IN_BODY, spaces, others);
    reconstruct_active_formatting_elements(p);
    if (others) p.frameset_ok = false;
  }
  append_run_to_text_buffer(p, std::string_view(p.input + t.source_text.start, t.run_length), others != 0);
}

// Start tags ("<" before an ASCII letter) in the bytes; a tag's inside and
// a comment are passed over, so that markup-like text that makes few nodes (a
// comment, one long tag) counts few.
std::size_t count_start_tags(const char* text, std::size_t length) {
  std::size_t tags = 0;
  const char* end = text + length;
  for (const char* at = text; at < end;) {
    at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
    if (!at) break;
    if (end - at >= 4 && std::memcmp(at, "<!--", 4) == 0) {
      const std::string_view rest(at + 4, static_cast<std::size_t>(end - at - 4));
      const std::size_t close = rest.find("-->");
      if (close == std::string_view::npos) break;
      at += 4 + close + 3;
      continue;
    }
    ++at;
    if (at < end && ((*at | 0x20) >= 'a' && (*at | 0x20) <= 'z')) {
      ++tags;
      at = static_cast<const char*>(std::memchr(at, '>', static_cast<std::size_t>(end - at)));
      if (!at) break;
    }
  }
  return tags;
}

// Room for the nodes a text will likely make, so that the node list is not
// moved as it grows: about two per start tag, each element with its text;
// bounded by a node per 12 bytes, which dense widget markup reaches, for what
// remains (a script of markup-like text). A long text is sampled rather than
// read whole (evenly spaced windows, which a tag or comment cut at a window's
// edge only blurs): the estimate only sizes the list, which still grows if
// the text makes more.
std::size_t node_estimate(const char* text, std::size_t length) {
  constexpr std::size_t kWindows = 16, kWindow = 4096;
  std::size_t tags = 0;
  if (length <= 4 * kWindows * kWindow) {
    tags = count_start_tags(text, length);
  } else {
    const std::size_t stride = length / kWindows;
    std::size_t sampled = 0;
    for (std::size_t w = 0; w < kWindows; ++w) {
      tags += count_start_tags(text + w * stride, kWindow);
      sampled += kWindow;
    }
    tags = static_cast<std::size_t>(static_cast<double>(tags) * (static_cast<double>(length) / static_cast<double>(sampled)));
  }
  return std::min(2 * tags, length / 12) + 16;
}

void finish(HtmlParser& p, HtmlParseOutput& out) {
  flush_text_buffer(p);
  while (!p.open_elements.empty()) {
    NodeIndex n = p.open_elements.back();
    pop_current_node(p);
    const ElementData& e = element(p, n);
    bool closed = e.ns == kNsHtml && ((e.tag == T_body && p.closed_body) || (e.tag == T_html && p.closed_html));
    if (!closed) p.nodes[n].parse_flags |= kFlagImpliedEnd;
  }
  out.root = p.root;
  out.nodes = std::move(p.nodes);
  out.arena = std::move(p.tokenizer.arena);
  out.document_entry = std::move(p.document_entry);
  out.errors = std::move(p.errors.records);
  out.document = 0;
  out.statistics = p.statistics;
  out.stopped = p.stopped;
}

}  // namespace

HtmlNode& HtmlNode::operator=(HtmlNode&& o) noexcept {
  if (this != &o) {
    reset_payload();
    parent = o.parent;
    index_within_parent = o.index_within_parent;
    type = o.type;
    parse_flags = o.parse_flags;
    take_payload(o);
  }
  return *this;
}

ElementData& HtmlNode::emplace_element(ElementData e) {
  reset_payload();
  new (&element_) ElementData(std::move(e));
  payload_ = kPayloadElement;
  return element_;
}

TextData& HtmlNode::emplace_text(TextData t) {
  reset_payload();
  new (&text_) TextData(std::move(t));
  payload_ = kPayloadText;
  return text_;
}

DocumentData& HtmlNode::emplace_document(DocumentData& entry) {
  reset_payload();
  document_ = &entry;
  payload_ = kPayloadDocument;
  return *document_;
}

void HtmlNode::take_payload(HtmlNode& o) noexcept {
  switch (o.payload_) {
    case kPayloadDocument: document_ = o.document_; break;
    case kPayloadElement: new (&element_) ElementData(std::move(o.element_)); o.element_.~ElementData(); break;
    case kPayloadText: new (&text_) TextData(std::move(o.text_)); o.text_.~TextData(); break;
    default: break;
  }
  payload_ = o.payload_;
  o.payload_ = kPayloadNone;
}

const ElementData& node_element(const HtmlNode& n) {
  if (auto* e = n.element_data(); e && (n.type == kNodeElement || n.type == kNodeTemplate)) return *e;
  wrong_kind(n, " read as an element");
}
ElementData& node_element(HtmlNode& n) {
  if (auto* e = n.element_data(); e && (n.type == kNodeElement || n.type == kNodeTemplate)) return *e;
  wrong_kind(n, " read as an element");
}
const TextData& node_text(const HtmlNode& n) {
  if (auto* d = n.text_data()) return *d;
  wrong_kind(n, " read as text");
}
const DocumentData& node_document(const HtmlNode& n) {
  if (auto* d = n.document_data(); d && n.type == kNodeDocument) return *d;
  wrong_kind(n, " read as the document");
}
DocumentData& node_document(HtmlNode& n) {
  if (auto* d = n.document_data(); d && n.type == kNodeDocument) return *d;
  wrong_kind(n, " read as the document");
}
void NodeList::push_back_growing(TreeArena& arena, NodeIndex v) {
  if (size_ == 0xFFFFFFFFu) kelvo::fatal("child list overflow");
  if (size_ < kInline) {
    slots_[size_++] = v;
    return;
  }
  if (size_ == kInline || size_ == slots_[2]) {
    // Full: move to a block twice the size (the first block holds four). A
    // block is never reused once left, so its room is kept with the list.
    const std::size_t cap = size_ == kInline ? kInline + 1 : std::min<std::size_t>(std::size_t{size_} * 2, 0xFFFFFFFFu);
    auto* block = arena.allocate_array<NodeIndex>(cap);
    std::copy(begin(), end(), block);
    set_heap(block);
    slots_[2] = static_cast<NodeIndex>(cap);
  }
  heap()[size_++] = v;
}

NodeIndex* NodeList::insert(TreeArena& arena, const NodeIndex* at, NodeIndex v) {
  const std::size_t i = static_cast<std::size_t>(at - begin());
  push_back(arena, v);
  NodeIndex* d = data();
  std::copy_backward(d + i, d + size_ - 1, d + size_);
  d[i] = v;
  return d + i;
}

NodeIndex* NodeList::erase(const NodeIndex* at) {
  const std::size_t i = static_cast<std::size_t>(at - begin());
  NodeIndex* d = data();
  std::copy(d + i + 1, d + size_, d + i);
  --size_;
  if (size_ == kInline) std::copy(d, d + kInline, slots_);  // back into the list itself
  return data() + i;
}

bool NodeList::operator==(const NodeList& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

void* TreeArena::allocate_slow(std::size_t bytes) {
  // Blocks double from 16 KiB to 1 MiB, so that a small tree holds little and
  // a large one few blocks; a request beyond a block gets one of its own.
  constexpr std::size_t kFirst = std::size_t{16} << 10, kLargest = std::size_t{1} << 20;
  block_size_ = block_size_ == 0 ? kFirst : std::min(block_size_ * 2, kLargest);
  const std::size_t size = std::max(block_size_, bytes + 16);
  blocks_.emplace_back(new char[size]);
  char* base = blocks_.back().get();
  const std::size_t pad = (16 - (reinterpret_cast<std::uintptr_t>(base) & 15)) & 15;  // below 16
  if (size - bytes - pad >= left_) {  // keep the emptier block for later requests
    next_ = base + pad + bytes;
    left_ = size - bytes - pad;
  }
  return base + pad;
}

void AttributeList::assign(TreeArena& arena, const HtmlAttribute* from, std::size_t count) {
  if (count > 0xFFFFFFFFu) kelvo::fatal("attribute list overflow");
  items_ = count ? arena.allocate_array<HtmlAttribute>(count) : nullptr;
  if (count) std::memcpy(static_cast<void*>(items_), from, count * sizeof(HtmlAttribute));
  size_ = capacity_ = static_cast<std::uint32_t>(count);
}

void AttributeList::push_back(TreeArena& arena, const HtmlAttribute& a) {
  if (size_ == capacity_) {
    if (size_ == 0xFFFFFFFFu) kelvo::fatal("attribute list overflow");
    const std::size_t cap = capacity_ ? std::min<std::size_t>(std::size_t{capacity_} * 2, 0xFFFFFFFFu) : 4;
    auto* block = arena.allocate_array<HtmlAttribute>(cap);
    if (size_) std::memcpy(static_cast<void*>(block), items_, size_ * sizeof(HtmlAttribute));
    items_ = block;
    capacity_ = static_cast<std::uint32_t>(cap);
  }
  items_[size_++] = a;
}

const NodeList& node_children(const HtmlNode& n) {
  if (auto* d = n.document_data()) return d->children;
  if (auto* e = n.element_data()) return e->children;
  kelvo::fatal("a node with children");
}

void tansy_parse(HtmlParseOutput& out, const char* text, std::size_t length) {
  tansy_parse_with_error_limit(out, text, length, kDefaultErrorLimit);
}

namespace {

void parse_text(HtmlParseOutput& out, const char* text, std::size_t length, std::int64_t error_limit,
                std::size_t source_values_from);

}  // namespace

void tansy_parse_with_error_limit(HtmlParseOutput& out, const char* text, std::size_t length,
                                  std::int64_t error_limit) {
  parse_text(out, text, length, error_limit, static_cast<std::size_t>(-1));
}

void tansy_parse_viewing_source(HtmlParseOutput& out, const char* text, std::size_t length) {
  parse_text(out, text, length, kDefaultErrorLimit, kCopiedValueLength + 1);
}

namespace {

void parse_text(HtmlParseOutput& out, const char* text, std::size_t length, std::int64_t error_limit,
                std::size_t source_values_from) {
  auto state = std::make_unique<HtmlParser>();
  HtmlParser& p = *state;
  // Spans and positions hold 31-bit offsets: a longer text is parsed up to
  // that length and reported as stopped, never with wrapped offsets.
  if (length > kMaxParseLength) {
    length = kMaxParseLength;
    p.stopped = true;
  }
  p.input = text;
  p.input_length = length;
  p.errors.limit = error_limit;
  p.nodes.reserve(node_estimate(text, length));
  HtmlNode doc;
  doc.type = kNodeDocument;
  doc.parse_flags = kFlagCreatedByParser;
  p.document_entry = std::make_unique<DocumentData>();
  doc.emplace_document(*p.document_entry);
  p.nodes.push_back(std::move(doc));
  tokenizer_init(p.tokenizer, text, length, &p.errors, &p.statistics[kTokenizerCountersStart]);
  p.tokenizer.source_values_from = source_values_from;
  for (;;) {
    if (p.text.empty() &&
        (p.open_elements.size() > kOpenElementLimit || p.clone_budget > static_cast<std::uint64_t>(length) + kCloneAllowance)) {
      p.stopped = true;
      break;
    }
    p.tokenizer.current_node_foreign = !p.open_elements.empty() && ns_of(p, p.open_elements.back()) != kNsHtml;
    p.tokenizer.text_runs = takes_text_runs(p, p.tokenizer.current_node_foreign);
    tokenizer_next_token(p.tokenizer, p.current_token);
    p.has_current_token = true;
    if (p.current_token.run_length) {
      take_text_run(p);
      continue;
    }
    dispatch(p);
    if (p.current_token.type == kTokEof || p.done) break;
  }
  finish(p, out);
}

}  // namespace

ElementCount parse_tree_count_elements(const HtmlNode* nodes, std::size_t count, NodeIndex start) {
  if (start >= count) {
    kelvo::fatal("node index " + std::to_string(start) + " out of bounds (" + std::to_string(count) + " nodes)");
  }
  ElementCount result;
  std::vector<std::pair<NodeIndex, std::uint32_t>> stack;
  stack.emplace_back(start, 0);
  while (!stack.empty()) {
    auto [i, depth] = stack.back();
    stack.pop_back();
    if (i >= count) kelvo::fatal("node index " + std::to_string(i) + " out of bounds (" + std::to_string(count) + " nodes)");
    const HtmlNode& n = nodes[i];
    if (i != start) ++result.nodes;
    bool el = n.type == kNodeElement || n.type == kNodeTemplate;
    std::uint32_t child_depth = depth;
    if (el) {
      if (result.elements == 0xFFFFFFFFu) kelvo::fatal("element count overflow");
      ++result.elements;
      if (depth > result.max_depth) result.max_depth = depth;
      if (depth == 0xFFFFFFFFu) kelvo::fatal("element depth overflow");
      child_depth = depth + 1;
    }
    if (n.type == kNodeDocument || el) {
      const auto& kids = node_children(n);
      for (NodeIndex c : kids) stack.emplace_back(c, child_depth);
    }
  }
  return result;
}

}  // namespace folia::tansy
