// Insertion primitives, the stack of open elements, the active formatting
// elements and the adoption agency.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "kelvo-safe/wtf8/wtf8.h"
#include "folia/tansy/parser.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia::tansy {

namespace {

constexpr char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

// Case folding covers ASCII only. The sizes must match first, and the comparison ends with success
// at a zero byte common to both, so bytes after it do not count; "ab" and "ab" followed by NUL
// still differ by size.
bool names_equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

void node_bounds_fault(NodeIndex i, std::size_t size) {
  kelvo::fatal("node index " + std::to_string(i) + " out of bounds (" + std::to_string(size) + " nodes)");
}

// An index past the end answers false instead of stopping the program, so it can be asked of an
// index not yet checked.
bool is_element_node(const HtmlParser& p, NodeIndex i) {
  return i < p.nodes.size() && (p.nodes[i].type == kNodeElement || p.nodes[i].type == kNodeTemplate);
}

void empty_stack_fault() { kelvo::fatal("an open element"); }

// Answers false on an empty stack, so no separate test is needed first.
bool current_is(HtmlParser& p, std::uint32_t tag) {
  return !p.open_elements.empty() && is_html(p, p.open_elements.back(), tag);
}

// Gives the tag name as spelled in the input, case kept: "<Foo/>" yields "Foo". The result is a
// view into the input, not a copy, and is empty when the element has no source tag or its span
// runs past the end.
std::string_view element_source_name(HtmlParser& p, NodeIndex i) {
  const ElementData& e = element(p, i);
  if (!e.source_tag.present || e.source_tag.start + e.source_tag.length > p.input_length) return {};
  std::string_view s(p.input + e.source_tag.start, e.source_tag.length);
  // A span that does not open with '<' is returned whole.
  if (s.size() < 2 || s[0] != '<') return s;
  // Skips "</" or "<", so the name of an end tag is read the same way as that of a start tag.
  s.remove_prefix(s[1] == '/' ? 2 : 1);
  std::size_t n = 0;
  while (n < s.size() && s[n] != '\t' && s[n] != '\n' && s[n] != '\f' && s[n] != ' ' && s[n] != '/' && s[n] != '>' &&
         s[n] != '\r')
    ++n;
  return s.substr(0, n);
}

bool end_tag_names(HtmlParser& p, NodeIndex i) { return end_tag_names(p, i, element(p, i)); }
// Compares spellings rather than tag numbers. Case is ignored because the source keeps its
// capitals while the token's name is already lower-cased.
bool unknown_end_tag_names(HtmlParser& p, NodeIndex i) {
  return names_equal_ci(element_source_name(p, i), p.current_token.name);
}

// Hands out the token by mutable reference, which the attribute adjusters use to rewrite names in
// place before an element takes the list over. Another token type is fatal.
HtmlToken& current_start_tag(HtmlParser& p) {
  if (p.current_token.type != kTokStartTag)
    kelvo::fatal("a token of type " + std::to_string(p.current_token.type) + " read as a start tag");
  return p.current_token;
}

HtmlToken& current_end_tag(HtmlParser& p) {
  if (p.current_token.type != kTokEndTag)
    kelvo::fatal("a token of type " + std::to_string(p.current_token.type) + " read as an end tag");
  return p.current_token;
}

void append_code_point(std::string& s, std::int32_t cp) {
  kelvo::wtf8_push_code_point(s, static_cast<std::uint32_t>(cp));
}

// --- Text buffer ---

void flush_pending_text(HtmlParser& p) {
  // Turns the buffered characters into one text node. The place is worked out from the stack as it
  // still stands, which is why the functions that change the stack flush first.
  InsertionPlace place = appropriate_insertion_place(p, std::nullopt);
  if (place.parent == 0) {  // the document takes no text
    p.text.clear();
    p.text_kind = kNodeWhitespace;
    return;
  }
  HtmlNode& n = p.nodes.emplace_back();
  n.type = p.text_kind;
  TextData& d = n.emplace_text();
  // Copied into the arena because the buffer is cleared below and reused for the next run.
  d.text = p.tokenizer.arena.copy(p.text);
  // The current token is the first one past the run, so its start is the run's end: text begun at
  // byte 5 and flushed by a token at 9 spans 4 bytes. Without a source span, or with a start
  // before the text, the length falls to zero instead of wrapping around.
  std::uint64_t end = p.current_token.source_text.present ? p.current_token.source_text.start : p.text_start;
  if (end < p.text_start) end = p.text_start;
  d.source_text = make_span(p.text_start, end - p.text_start);
  d.start_position = p.text_position;
  p.text.clear();
  // A run starts out as whitespace, the weakest kind, and is raised by the characters appended to
  // it.
  p.text_kind = kNodeWhitespace;
  insert_node_at(p, p.nodes.size() - 1, place.parent, place.position);
}

void append_to_text_buffer(HtmlParser& p, std::int32_t cp) {
  const HtmlToken& t = p.current_token;
  // The first character fixes where the run starts; later ones leave the start alone.
  if (p.text.empty()) {
    p.text_start = t.source_text.present ? t.source_text.start : 0;
    p.text_position = t.position;
  }
  append_code_point(p.text, cp);
  // The kind is only ever raised within a run. A space after "a" leaves it as text, and an
  // ordinary character after CDATA leaves it as CDATA, because the change to text applies to
  // whitespace alone.
  if (t.type == kTokCharacter || (t.type == kTokNul && cp == 0xFFFD)) {
    // U+FFFD standing for a NUL is text, never whitespace.
    if (p.text_kind == kNodeWhitespace) p.text_kind = kNodeText;
  } else if (t.type == kTokCdata) {
    p.text_kind = kNodeCdata;
  }
}


// --- Errors ---

bool add_tree_error(HtmlParser& p) {
  // A negative limit means no limit, and zero records nothing. Tested before the record is built,
  // so that errors beyond the limit do not pay for copying the stack of open elements.
  if (p.errors.limit >= 0 && p.errors.records.size() >= static_cast<std::uint64_t>(p.errors.limit)) return false;
  const HtmlToken& t = p.current_token;
  HtmlParseError e;
  e.kind = 40;
  e.position = t.position;
  if (t.source_text.present) e.source_offset = t.source_text.start;
  TreeDetail d;
  d.token_type = t.type;
  // Tokens other than tags have no tag of their own and are recorded as unknown.
  d.token_tag = (t.type == kTokStartTag || t.type == kTokEndTag) ? t.tag : kTagUnknown;
  d.insertion_mode = p.insertion_mode;
  d.tag_stack.reserve(p.open_elements.size());
  // Stores the tags from the bottom of the stack to the top, as they are at this moment; callers
  // that want a new element included must push it first.
  for (NodeIndex i : p.open_elements) d.tag_stack.push_back(tag_of(p, i));
  e.detail = std::move(d);
  return parse_error_append(p.errors, std::move(e));
}

// --- Placement ---

InsertionPlace any_insertion_place(HtmlParser& p, std::optional<NodeIndex> override_target) {
  // The target is the override if given, else the current node, else the document at index 0 while
  // there is no root or open element. A result without a position means appending to the parent.
  NodeIndex target;
  if (override_target) {
    target = *override_target;
  } else if (p.root && !p.open_elements.empty()) {
    target = p.open_elements.back();
  } else {
    return InsertionPlace{0, std::nullopt};
  }
  // Foster parenting needs both the mode flag and a target from the set. Content meant for other
  // elements goes in normally even while the flag is on.
  if (p.foster_parenting && is_element_node(p, target) && in_set(p, target, sets::kFosterTargets)) {
    std::optional<std::size_t> last_template, last_table;
    // Scanned from the top, so the first template and the first table met are the innermost ones.
    for (std::size_t i = p.open_elements.size(); i-- > 0;) {
      NodeIndex n = p.open_elements[i];
      if (!last_template && is_html(p, n, T_template)) last_template = i;
      if (!last_table && is_html(p, n, T_table)) last_table = i;
    }
    // A higher index means opened later. With the table at 2 and the template at 4, the template
    // lies inside the table and receives the content at its end.
    if (last_template && (!last_table || *last_template > *last_table))
      return InsertionPlace{p.open_elements[*last_template], std::nullopt};
    // With neither a template nor a table open, the content goes to the end of the bottom element.
    if (!last_table) return InsertionPlace{p.open_elements.front(), std::nullopt};
    NodeIndex table = p.open_elements[*last_table];
    const HtmlNode& tn = node_at(p, table);
    // The table's own index puts the content directly in front of it: for a table at index 2, the
    // new node becomes 2 and the table moves to 3.
    if (tn.parent) return InsertionPlace{*tn.parent, tn.index_within_parent};
    // A table that has been detached has no parent to insert into, so the entry just beneath it on
    // the stack takes the content.
    return InsertionPlace{p.open_elements[*last_table - 1], std::nullopt};
  }
  return InsertionPlace{target, std::nullopt};
}

namespace {
// Only elements and the document hold children. Asking for those of a text or comment node is
// fatal, and that call must not return, as there is no list to give back.
NodeList& children_of(std::vector<HtmlNode>& nodes, NodeIndex i) {
  if (!node_in_bounds(nodes, i)) node_bounds_fault(i, nodes.size());
  HtmlNode& n = nodes.data()[i];
  if (auto* e = n.element_data()) return e->children;
  if (auto* d = n.document_data()) return d->children;
  kelvo::fatal("a node with children");
}
}  // namespace

// Links both ways: the parent lists the node, and the node stores its parent and its index there.
// The node must already be detached, since a former parent's list is not touched. A position at or
// beyond the end appends.
void insert_node_at(HtmlParser& p, NodeIndex node, NodeIndex parent, std::optional<std::uint64_t> position) {
  std::vector<HtmlNode>& nodes = p.nodes;
  auto& kids = children_of(nodes, parent);
  std::uint64_t at = kids.size();
  if (position && *position < kids.size()) {
    at = *position;
    kids.insert(p.tokenizer.arena, kids.begin() + static_cast<std::ptrdiff_t>(at), node);
    // The siblings behind the new node moved up by one, so their stored indices have to follow.
    for (std::uint64_t i = at + 1; i < kids.size(); ++i) nodes[kids[i]].index_within_parent = i;
  } else {
    kids.push_back(p.tokenizer.arena, node);
  }
  if (!node_in_bounds(nodes, node)) node_bounds_fault(node, nodes.size());
  nodes.data()[node].parent = parent;
  nodes.data()[node].index_within_parent = at;
}

void append_child(HtmlParser& p, NodeIndex parent, NodeIndex node) {
  insert_node_at(p, node, parent, std::nullopt);
}

// Does nothing for a node without a parent. The node stays in the node array and its own children
// stay attached, so it can be inserted elsewhere afterwards.
void remove_from_parent(HtmlParser& p, NodeIndex node) {
  std::vector<HtmlNode>& nodes = p.nodes;
  if (node >= nodes.size()) node_bounds_fault(node, nodes.size());
  HtmlNode& n = nodes[node];
  if (!n.parent) return;
  auto& kids = children_of(nodes, *n.parent);
  std::uint64_t at = n.index_within_parent;
  // The stored index is tried first and trusted only if the list holds the node there; otherwise
  // the list is searched. This avoids a linear search when the indices are current.
  if (at >= kids.size() || kids[at] != node) {
    auto it = std::find(kids.begin(), kids.end(), node);
    if (it == kids.end()) kelvo::fatal("a node missing from its parent's children");
    at = static_cast<std::uint64_t>(it - kids.begin());
  }
  kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(at));
  // Closes the gap in the numbering: every sibling behind the removed node gets an index one
  // lower.
  for (std::uint64_t i = at; i < kids.size(); ++i) nodes[kids[i]].index_within_parent = i;
  n.parent.reset();
  n.index_within_parent = kNoIndex;
}

// --- Elements ---

NodeIndex create_element_for_token(HtmlParser& p, std::uint32_t ns) {
  // Builds the node but neither places it nor opens it. The attributes are taken from the token,
  // so a second element made from the same token would have none.
  if (p.current_token.type != kTokStartTag) kelvo::fatal("a token read as a start tag");
  HtmlToken& t = p.current_token;
  HtmlNode& n = p.nodes.emplace_back();
  ElementData& e = n.emplace_element();
  e.tag = t.tag;
  e.ns = ns;
  if (!t.attributes.empty()) {
    e.attributes.assign(p.tokenizer.arena, t.attributes.data(), t.attributes.size());
    t.attributes.clear();
  }
  e.source_tag = t.source_text;
  e.start_position = t.position;
  // Only an HTML template becomes a template node; a "template" tag in SVG or MathML stays a plain
  // element.
  n.type = (t.tag == T_template && ns == kNsHtml) ? kNodeTemplate : kNodeElement;
  return p.nodes.size() - 1;
}

NodeIndex insert_element_for_token(HtmlParser& p) {
  NodeIndex i = create_element_for_token(p, kNsHtml);
  // Pending text must become a node before the place is computed. It precedes the element in the
  // document, and under foster parenting its insertion shifts the index at which the element
  // belongs.
  flush_text_buffer(p);
  InsertionPlace place = appropriate_insertion_place(p, std::nullopt);
  insert_node_at(p, i, place.parent, place.position);
  push_open(p, i);
  return i;
}

// Makes an element that has no tag of its own in the input. It therefore gets no source tag or
// attributes, is flagged as created by the parser, and borrows its start position from the token
// being handled, if there is one.
NodeIndex insert_element_of_tag(HtmlParser& p, std::uint32_t tag, std::uint32_t flags) {
  HtmlNode n;
  ElementData e;
  e.tag = tag;
  e.ns = kNsHtml;
  if (p.has_current_token) e.start_position = p.current_token.position;
  n.type = tag == T_template ? kNodeTemplate : kNodeElement;
  n.parse_flags = flags | kFlagCreatedByParser;
  n.emplace_element(std::move(e));
  p.nodes.push_back(std::move(n));
  NodeIndex i = p.nodes.size() - 1;
  flush_text_buffer(p);
  InsertionPlace place = appropriate_insertion_place(p, std::nullopt);
  insert_node_at(p, i, place.parent, place.position);
  push_open(p, i);
  return i;
}

// The namespace number indexes the table of URIs, so it must be below 3 and the table must keep
// the order of the namespace constants.
NodeIndex insert_foreign_element(HtmlParser& p, std::uint32_t ns) {
  static constexpr std::string_view kUris[] = {"http://www.w3.org/1999/xhtml", "http://www.w3.org/2000/svg",
                                               "http://www.w3.org/1998/Math/MathML"};
  const auto& attrs = current_start_tag(p).attributes;
  bool bad_xmlns = false, bad_xlink = false;
  // The checks come before the element is created, because creation empties the token's attribute
  // list. Names already adjusted, with a namespace set, are looked at here; the unadjusted
  // spellings follow below. Both set the same flags, so a wrong value is reported once.
  for (const auto& a : attrs) {
    if (a.ns == kAttrXmlns && names_equal_ci(until_nul(a.name), "xmlns") && until_nul(a.value) != kUris[ns]) bad_xmlns = true;
    if (a.ns == kAttrXmlns && names_equal_ci(until_nul(a.name), "xlink") && until_nul(a.value) != "http://www.w3.org/1999/xlink")
      bad_xlink = true;
  }
  if (auto k = find_attribute(attrs, "xmlns"); k && until_nul(attrs[*k].value) != kUris[ns]) bad_xmlns = true;
  if (auto k = find_attribute(attrs, "xmlns:xlink"); k && until_nul(attrs[*k].value) != "http://www.w3.org/1999/xlink")
    bad_xlink = true;
  NodeIndex i = create_element_for_token(p, ns);
  flush_text_buffer(p);
  InsertionPlace place = appropriate_insertion_place(p, std::nullopt);
  insert_node_at(p, i, place.parent, place.position);
  push_open(p, i);
  // Reported after the push, so that the stack stored with the error includes the new element.
  if (bad_xmlns) add_tree_error(p);
  if (bad_xlink) add_tree_error(p);
  return i;
}

void insert_comment(HtmlParser& p, NodeIndex parent) {
  // Flushed first so that text read before the comment also precedes it in the tree.
  flush_text_buffer(p);
  HtmlNode n;
  n.type = kNodeComment;
  TextData d;
  if (p.current_token.type == kTokComment) {
    d.text = p.tokenizer.arena.copy(p.current_token.comment);
    p.current_token.comment.clear();
  }
  d.source_text = p.current_token.source_text;
  d.start_position = p.current_token.position;
  n.emplace_text(std::move(d));
  p.nodes.push_back(std::move(n));
  append_child(p, parent, p.nodes.size() - 1);
}

// Copies tag, attributes, source spans and flags, but not parent or children: the clone starts
// detached and empty, and the caller places it. The source is held by reference into the node
// array, so everything is read from it before the push, which may move the array.
NodeIndex clone_element(HtmlParser& p, NodeIndex node, std::uint32_t flags) {
  const HtmlNode& src = node_at(p, node);
  const ElementData& se = node_element(src);
  HtmlNode n;
  ElementData e;
  e.attributes = se.attributes;
  e.tag = se.tag;
  e.ns = se.ns;
  e.source_tag = se.source_tag;
  e.source_end_tag = se.source_end_tag;
  e.start_position = se.start_position;
  e.end_position = se.end_position;
  n.type = src.type;
  // The two lowest flag bits of the source are not inherited; the others are, together with those
  // passed in.
  n.parse_flags = flags | (src.parse_flags & ~std::uint32_t{3}) | kFlagCreatedByParser;
  n.emplace_element(std::move(e));
  // Charged per clone in proportion to its source tag: a tag of 20 bytes adds 148.
  p.clone_budget += se.source_tag.length + 128;
  p.nodes.push_back(std::move(n));
  return p.nodes.size() - 1;
}

// Returns the index of the first match, or nothing. Names are compared without regard to ASCII
// case and only up to a zero byte.
std::optional<std::size_t> find_attribute(std::span<const HtmlAttribute> attrs, std::string_view name) {
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    // A name shorter than the one sought, or with another first letter,
    // cannot match once cut at a zero byte: no search for one is needed.
    const std::string_view n = attrs[i].name;
    // The size test has to come first: it guarantees that the first character exists when the name
    // sought is not empty.
    if (n.size() < name.size() || (!name.empty() && lower_ascii(n[0]) != lower_ascii(name[0]))) continue;
    if (names_equal_ci(until_nul(n), name)) return i;
  }
  return std::nullopt;
}

namespace {
std::string lower_key(std::string_view name) {
  std::string k(until_nul(name));
  for (char& c : k) c = lower_ascii(c);
  return k;
}
}  // namespace

// Adds the token's attributes that the element lacks and leaves existing values alone. Merging
// lang=b and dir=c into an element with lang=a adds just dir.
void merge_attributes(HtmlParser& p, NodeIndex el) {
  if (p.current_token.type != kTokStartTag) kelvo::fatal("a token read as a start tag");
  auto& attrs = p.current_token.attributes;
  ElementData& e = element(p, el);
  auto [entry, first] = p.merged_names.try_emplace(el);
  cstd::KeyedSet<std::string>& present = entry->second;
  // The set of names is filled from the element on its first merge and kept for later ones, so
  // repeated tags do not rescan a growing list. It stays complete only while attributes added
  // later go through this function.
  if (first)
    for (const auto& a : e.attributes) present.insert(lower_key(a.name));
  for (auto& a : attrs)
    if (present.insert(lower_key(a.name)).second) e.attributes.push_back(p.tokenizer.arena, a);
  attrs.clear();
}

// The value is compared without regard to case, so "HIDDEN" matches "hidden". A missing attribute
// answers false, even for an empty value.
bool attribute_value_is(std::span<const HtmlAttribute> attrs, std::string_view name, std::string_view value) {
  auto k = find_attribute(attrs, name);
  return k && names_equal_ci(until_nul(attrs[*k].value), value);
}

bool start_tag_has_attribute(HtmlParser& p, std::string_view name) {
  return find_attribute(current_start_tag(p).attributes, name).has_value();
}

void adjust_mathml_attributes(HtmlParser& p) {
  auto& attrs = current_start_tag(p).attributes;
  if (auto k = find_attribute(attrs, "definitionurl")) attrs[*k].name = "definitionURL";
}

void adjust_svg_attributes(HtmlParser& p) {
  // Sorted by their lower-case form, for lookup by the tokenized name.
  static constexpr std::string_view kNames[] = {
      "attributeName", "attributeType", "baseFrequency", "baseProfile", "calcMode", "clipPathUnits",
      "contentScriptType", "contentStyleType", "diffuseConstant", "edgeMode", "filterRes", "filterUnits",
      "glyphRef", "gradientTransform", "gradientUnits", "kernelMatrix", "kernelUnitLength", "keyPoints",
      "keySplines", "keyTimes", "lengthAdjust", "limitingConeAngle", "markerHeight", "markerUnits",
      "markerWidth", "maskContentUnits", "maskUnits", "numOctaves", "pathLength", "patternContentUnits",
      "patternTransform", "patternUnits", "pointsAtX", "pointsAtY", "pointsAtZ", "preserveAlpha",
      "preserveAspectRatio", "primitiveUnits", "refX", "refY", "repeatCount", "repeatDur",
      "requiredExtensions", "requiredFeatures", "specularConstant", "specularExponent", "spreadMethod",
      "startOffset", "stdDeviation", "stitchTiles", "surfaceScale", "systemLanguage", "tableValues",
      "targetX", "targetY", "textLength", "viewBox", "viewTarget", "xChannelSelector", "yChannelSelector",
      "zoomAndPan"};
  static_assert(std::size(kNames) == 61);
  // A bit per name length, for each first letter: most attributes of an svg
  // element (d, fill, width, ...) are ruled out without a search.
  static constexpr std::array<std::uint32_t, 26> kLengths = [] {
    std::array<std::uint32_t, 26> t{};
    // For "viewBox" and "viewTarget", entry 21 (v) gets bits 7 and 10. An attribute "values", 6
    // long, is then ruled out at once, while "version", 7 long, goes on to the search and fails
    // there. Lengths must stay below 32 to fit.
    for (std::string_view n : kNames) t[static_cast<std::size_t>(lower_ascii(n[0]) - 'a')] |= 1u << n.size();
    return t;
  }();
  auto& attrs = current_start_tag(p).attributes;
  // Tokenized names are lower case and unique, so each attribute can look
  // up its own adjusted spelling; a name changes at most once.
  std::array<bool, std::size(kNames)> done{};
  for (auto& a : attrs) {
    std::string_view n = until_nul(a.name);
    // Longer names cannot match, and shifting a 32-bit value by 32 or more would be undefined.
    if (n.empty() || n.size() > 31) continue;
    const char first = lower_ascii(n[0]);
    if (first < 'a' || first > 'z' || !(kLengths[static_cast<std::size_t>(first - 'a')] >> n.size() & 1)) continue;
    // The ordering folds case because the table is mixed-case while the names sought are
    // lower-case. On a common prefix the shorter name comes first; changing this rule without
    // re-sorting the table would break the search.
    auto it = std::lower_bound(std::begin(kNames), std::end(kNames), n, [](std::string_view x, std::string_view y) {
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        char cx = lower_ascii(x[i]), cy = lower_ascii(y[i]);
        if (cx != cy) return cx < cy;
      }
      return x.size() < y.size();
    });
    // The search yields the first entry not less than the name, which may be a different one, so
    // equality is tested separately.
    if (it == std::end(kNames) || !names_equal_ci(*it, n)) continue;
    auto k = static_cast<std::size_t>(it - std::begin(kNames));
    if (done[k]) continue;
    done[k] = true;
    a.name = *it;
  }
}

void adjust_foreign_attributes(HtmlParser& p) {
  struct Row {
    std::string_view from, to;
    std::uint32_t ns;
  };
  static constexpr Row kRows[] = {
      {"xlink:actuate", "actuate", kAttrXlink}, {"xlink:arcrole", "arcrole", kAttrXlink},
      {"xlink:href", "href", kAttrXlink},       {"xlink:role", "role", kAttrXlink},
      {"xlink:show", "show", kAttrXlink},       {"xlink:title", "title", kAttrXlink},
      {"xlink:type", "type", kAttrXlink},       {"xml:lang", "lang", kAttrXml},
      {"xml:space", "space", kAttrXml},         {"xmlns", "xmlns", kAttrXmlns},
      {"xmlns:xlink", "xlink", kAttrXmlns},
  };
  auto& attrs = current_start_tag(p).attributes;
  // Every name adjusted here starts with an x.
  if (std::none_of(attrs.begin(), attrs.end(), [](const HtmlAttribute& a) { return !a.name.empty() && (a.name[0] | 0x20) == 'x'; }))
    return;
  // For each row the first matching attribute is converted: "xlink:href" becomes "href" in the
  // XLink namespace.
  for (const Row& r : kRows) {
    for (auto& a : attrs) {
      // Attributes that already have a namespace are passed over, so those converted earlier are
      // not touched again.
      if (a.ns == kAttrNone && names_equal_ci(until_nul(a.name), r.from)) {
        a.name = r.to;
        a.ns = r.ns;
        break;
      }
    }
  }
}

// For SVG the tag alone decides. For a MathML annotation-xml it depends on the encoding attribute,
// and the answer is kept by node index.
bool is_html_integration_point(HtmlParser& p, NodeIndex i) {
  const ElementData& e = element(p, i);
  if (e.ns == kNsSvg) return e.tag == T_foreignobject || e.tag == T_desc || e.tag == T_title;
  if (e.ns == kNsMathml && e.tag == T_annotation_xml) {
    // Asked for every token while such an element is current: the answer is
    // kept, since a foreign element's attributes never change.
    if (auto it = p.integration_points.find(i); it != p.integration_points.end()) return it->second;
    bool point = false;
    if (auto k = find_attribute(e.attributes, "encoding")) {
      std::string_view v = until_nul(e.attributes[*k].value);
      // The whole value must match, ignoring case: "TEXT/HTML" qualifies, "text/html;
      // charset=utf-8" does not.
      point = names_equal_ci(v, "text/html") || names_equal_ci(v, "application/xhtml+xml");
    }
    p.integration_points.emplace(i, point);
    return point;
  }
  return false;
}

// --- Stack of open elements ---

namespace {

bool is_html_p(HtmlParser& p, NodeIndex i) {
  const ElementData& e = element(p, i);
  return e.tag == T_p && e.ns == kNsHtml;
}

}  // namespace

// Buffered text belongs to the element that was current until now, so it is flushed before the
// stack changes. The count of open HTML p elements must be kept in step at each push and removal,
// because the scope check relies on it.
void push_open(HtmlParser& p, NodeIndex i) {
  flush_text_buffer(p);
  p.open_elements.push_back(i);
  if (is_html_p(p, i)) ++p.open_p_count;
}

// Takes an element out of the stack wherever it stands, without recording an end for it. An
// element that is not open leaves the stack as it was, though pending text is still flushed.
void remove_open(HtmlParser& p, NodeIndex i) {
  flush_text_buffer(p);
  auto it = std::find(p.open_elements.begin(), p.open_elements.end(), i);
  if (it == p.open_elements.end()) return;
  if (is_html_p(p, i)) --p.open_p_count;
  p.open_elements.erase(it);
}

// Pops the top element and records where it ended. The answer is false only when the stack was
// empty.
bool pop_current_node(HtmlParser& p) {
  flush_text_buffer(p);
  if (p.open_elements.empty()) return false;
  NodeIndex i = p.open_elements.back();
  p.open_elements.pop_back();
  HtmlNode& n = node_at(p, i);
  if (n.type != kNodeElement && n.type != kNodeTemplate) kelvo::fatal("a node read as an element");
  ElementData* held = n.element_data();
  ElementData& e = held ? *held : node_element(n);
  if (e.ns == kNsHtml && e.tag == T_p) --p.open_p_count;
  // A body or html element already marked closed keeps the end it has; the token that pops it now
  // comes later in the input.
  if (e.ns == kNsHtml && ((e.tag == T_body && p.closed_body) || (e.tag == T_html && p.closed_html))) return true;
  // When the current token is not this element's own end tag, the element was closed implicitly.
  // The end position is still taken from that token.
  if (!end_tag_names(p, i, e)) n.parse_flags |= kFlagImpliedEnd;
  e.end_position = p.current_token.position;
  e.source_end_tag = p.current_token.type == kTokEndTag ? p.current_token.source_text : SourceSpan{};
  return true;
}

static void pop_or_fatal(HtmlParser& p) {
  if (!pop_current_node(p)) kelvo::fatal("an open element");
}

// Pops up to and including the first HTML element with the tag. One must be open, or the loop
// empties the stack and ends in a fatal error.
void pop_until_tag(HtmlParser& p, std::uint32_t tag) {
  for (;;) {
    NodeIndex n = current_node(p);
    bool hit = is_html(p, n, tag);
    pop_or_fatal(p);
    if (hit) return;
  }
}

void pop_until_tags(HtmlParser& p, const TagSet& s) {
  for (;;) {
    NodeIndex n = current_node(p);
    // Foreign elements do not stop the loop, even if their tag is in the set.
    bool hit = ns_of(p, n) == kNsHtml && in_set(p, n, s);
    pop_or_fatal(p);
    if (hit) return;
  }
}

void pop_until_node(HtmlParser& p, NodeIndex target) {
  for (;;) {
    NodeIndex n = current_node(p);
    pop_or_fatal(p);
    if (n == target) return;
  }
}

// Unlike the functions above, it leaves the matching element on the stack as the current node.
void pop_until_in_set(HtmlParser& p, const TagSet& s) {
  while (!in_set(p, current_node(p), s)) pop_or_fatal(p);
}

// Looks from the top of the stack for one of the targets before a boundary element. In select mode
// the set is read the other way round: it names the elements that may be passed, and another one
// ends the search.
bool has_element_in_scope(HtmlParser& p, std::initializer_list<std::uint32_t> targets, const TagSet& boundary,
                          bool select_mode) {
  // The count of open p elements settles this common question without walking the stack.
  if (targets.size() == 1 && *targets.begin() == T_p && p.open_p_count == 0) return false;
  // Most calls look for one tag.
  const std::uint32_t only = targets.size() == 1 ? *targets.begin() : kTagNone;
  for (std::size_t k = p.open_elements.size(); k-- > 0;) {
    NodeIndex n = p.open_elements[k];
    const ElementData& e = element(p, n);
    // The target test comes before the boundary test, so an element that is both is found.
    if (e.ns == kNsHtml &&
        (only != kTagNone ? e.tag == only : std::find(targets.begin(), targets.end(), e.tag) != targets.end()))
      return true;
    if (select_mode ? !boundary.has(e.tag, e.ns) : boundary.has(e.tag, e.ns)) return false;
  }
  return false;
}

// Looks for one particular node rather than a tag. It is compared before the boundary test, so a
// node that is itself a boundary is still in scope.
bool node_in_scope(HtmlParser& p, std::optional<NodeIndex> node) {
  if (!node) return false;
  for (std::size_t k = p.open_elements.size(); k-- > 0;) {
    NodeIndex n = p.open_elements[k];
    if (n == *node) return true;
    if (in_set(p, n, sets::kDefaultScope)) return false;
  }
  return false;
}

bool template_on_stack(HtmlParser& p) { return has_element_in_scope(p, {T_template}, sets::kHtmlOnly); }

void generate_implied_end_tags(HtmlParser& p, std::uint32_t except) {
  while (!p.open_elements.empty()) {
    NodeIndex n = p.open_elements.back();
    // Stops at the first element whose end may not be implied, or at the excepted tag, which the
    // caller means to close itself.
    if (!in_set(p, n, sets::kImpliedEnd) || is_html(p, n, except)) return;
    pop_or_fatal(p);
  }
}

void generate_all_implied_end_tags_thoroughly(HtmlParser& p) {
  while (!p.open_elements.empty() && in_set(p, p.open_elements.back(), sets::kImpliedEndThorough)) pop_or_fatal(p);
}

// Closes the innermost element of this tag, which must be open. True means it was current once
// implied ends were generated; otherwise one error is recorded and everything above it is popped
// with it.
bool close_element(HtmlParser& p, std::uint32_t ns, std::uint32_t tag) {
  generate_implied_end_tags(p, tag);
  NodeIndex c = current_node(p);
  if (ns_of(p, c) == ns && tag_of(p, c) == tag) {
    pop_or_fatal(p);
    return true;
  }
  add_tree_error(p);
  for (;;) {
    NodeIndex n = current_node(p);
    bool hit = ns_of(p, n) == ns && tag_of(p, n) == tag;
    pop_or_fatal(p);
    if (hit) return false;
  }
}

bool close_p_element(HtmlParser& p) {
  // Having no p in button scope is a success, not an error: there is nothing to close.
  if (!has_element_in_scope(p, {T_p}, sets::kButtonScope)) return true;
  return close_element(p, kNsHtml, T_p);
}

// Derives the mode from the innermost open HTML element that determines one, walking down the
// stack. Foreign elements and undecided tags are passed over.
void reset_insertion_mode(HtmlParser& p) {
  for (std::size_t k = p.open_elements.size(); k-- > 0;) {
    NodeIndex n = p.open_elements[k];
    const ElementData& e = element(p, n);
    if (e.ns != kNsHtml) continue;
    bool last = k == 0;
    switch (e.tag) {
      case T_select: {
        // Looks beneath the select for a table, stopping at a template and not examining the
        // bottom entry. For html, body, table, tr, td, select it passes td and tr, meets the
        // table, and picks the in-table variant.
        for (std::size_t j = k; j-- > 1;) {
          NodeIndex a = p.open_elements[j];
          if (is_html(p, a, T_template)) break;
          if (is_html(p, a, T_table)) {
            p.insertion_mode = M_IN_SELECT_IN_TABLE;
            return;
          }
        }
        p.insertion_mode = M_IN_SELECT;
        return;
      }
      case T_td:
      case T_th:
        // A cell at the bottom of the stack has no row or table around it, so its content is
        // treated as body content.
        p.insertion_mode = last ? M_IN_BODY : M_IN_CELL;
        return;
      case T_tr: p.insertion_mode = M_IN_ROW; return;
      case T_tbody:
      case T_thead:
      case T_tfoot: p.insertion_mode = M_IN_TABLE_BODY; return;
      case T_caption: p.insertion_mode = M_IN_CAPTION; return;
      case T_colgroup: p.insertion_mode = M_IN_COLUMN_GROUP; return;
      case T_table: p.insertion_mode = M_IN_TABLE; return;
      case T_template:
        // The mode comes from the template's own stack of modes; if that is empty the present mode
        // is left unchanged.
        if (!p.template_modes.empty()) p.insertion_mode = p.template_modes.back();
        return;
      case T_head: p.insertion_mode = last ? M_IN_BODY : M_IN_HEAD; return;
      case T_body: p.insertion_mode = M_IN_BODY; return;
      case T_frameset: p.insertion_mode = M_IN_FRAMESET; return;
      // Whether the head element exists tells if the parser is past it or still waiting for it.
      case T_html: p.insertion_mode = p.head_element ? M_AFTER_HEAD : M_BEFORE_HEAD; return;
      default:
        if (last) {
          p.insertion_mode = M_IN_BODY;
          return;
        }
        break;
    }
  }
}

// --- Active formatting elements ---

std::optional<std::size_t> formatting_index(HtmlParser& p, NodeIndex node) {
  for (std::size_t i = p.active_formatting.size(); i-- > 0;)
    if (p.active_formatting[i] == node) return i;
  return std::nullopt;
}

// Keeps at most three identical elements after the last marker. Two are identical when tag,
// namespace and attributes agree, in whatever order the attributes stand.
void push_active_formatting_element(HtmlParser& p, std::uint64_t entry) {
  if (entry != kMarker) {
    const ElementData& ne = element(p, entry);
    // The new element's attributes by lower-case name, looked up once per
    // attribute of each candidate entry.
    cstd::KeyedMap<std::string, std::string_view> values;
    // With more than eight attributes a map replaces the repeated linear lookups, which would cost
    // the square of the attribute count for each candidate.
    const bool indexed = ne.attributes.size() > 8;
    if (indexed)
      for (const auto& a : ne.attributes) values.emplace(lower_key(a.name), until_nul(a.value));
    std::size_t matches = 0;
    std::optional<std::size_t> oldest;
    for (std::size_t i = p.active_formatting.size(); i-- > 0;) {
      std::uint64_t f = p.active_formatting[i];
      if (f == kMarker) break;
      const ElementData& fe = element(p, f);
      // The counts must agree here, so it is enough below to find each attribute of the candidate
      // in the new element; names are taken to be unique.
      if (fe.tag != ne.tag || fe.ns != ne.ns || fe.attributes.size() != ne.attributes.size()) continue;
      bool same = true;
      for (const auto& a : fe.attributes) {
        std::optional<std::string_view> v;
        if (indexed) {
          auto it = values.find(lower_key(a.name));
          if (it != values.end()) v = it->second;
        } else if (auto k = find_attribute(ne.attributes, until_nul(a.name))) {
          v = until_nul(ne.attributes[*k].value);
        }
        if (!v || *v != until_nul(a.value)) {
          same = false;
          break;
        }
      }
      if (!same) continue;
      ++matches;
      // The scan runs backwards, so the last index stored is the earliest match.
      oldest = i;
    }
    // With three identical b elements listed, pushing a fourth drops the earliest, and three
    // remain after the push.
    if (matches >= 3) p.active_formatting.erase(p.active_formatting.begin() + static_cast<std::ptrdiff_t>(*oldest));
  }
  p.active_formatting.push_back(entry);
}

// Searched from the top, where the elements being reconstructed usually are.
static bool on_stack(HtmlParser& p, NodeIndex n) {
  return std::find(p.open_elements.rbegin(), p.open_elements.rend(), n) != p.open_elements.rend();
}

// Reopens formatting elements that were closed by the structure around them. The list must not be
// empty, and its last entry must be an element, not a marker.
void reconstruct_open_formatting_elements(HtmlParser& p) {
  auto& list = p.active_formatting;
  if (on_stack(p, list.back())) return;
  std::size_t i = list.size() - 1;
  // Steps back to the entry after the last one that is a marker or still open. With b, i, u listed
  // and only b open, the index goes from 2 to 1, so i and u are reopened.
  while (i > 0) {
    std::uint64_t prev = list[i - 1];
    if (prev == kMarker || on_stack(p, prev)) break;
    --i;
  }
  for (; i < list.size(); ++i) {
    NodeIndex clone = clone_element(p, list[i], kFlagReconstructed);
    flush_text_buffer(p);
    InsertionPlace place = appropriate_insertion_place(p, std::nullopt);
    insert_node_at(p, clone, place.parent, place.position);
    // Pushing makes the clone current, so the next one is placed inside it: u ends up within i.
    push_open(p, clone);
    // The list must name the open clone, or a later end tag would find the closed original.
    list[i] = clone;
  }
}

// Removes the marker as well. Without one the whole list is emptied.
void clear_to_last_marker(HtmlParser& p) {
  while (!p.active_formatting.empty()) {
    std::uint64_t e = p.active_formatting.back();
    p.active_formatting.pop_back();
    if (e == kMarker) return;
  }
}

std::optional<std::size_t> find_formatting_element(HtmlParser& p, std::uint32_t tag) {
  for (std::size_t i = p.active_formatting.size(); i-- > 0;) {
    std::uint64_t e = p.active_formatting[i];
    if (e == kMarker) return std::nullopt;
    if (is_html(p, e, tag)) return i;
  }
  return std::nullopt;
}

// Handles the end tag of a formatting element that may overlap other elements. For <b>1<p>2</b>,
// the p is moved out of b and a clone of b is put inside it around the "2".
bool adoption_agency(HtmlParser& p, std::uint32_t tag) {
  flush_text_buffer(p);
  NodeIndex cur = current_node(p);
  // An element that is current but not in the formatting list overlaps nothing and is simply
  // popped.
  if (is_html(p, cur, tag) && !formatting_index(p, cur)) {
    pop_or_fatal(p);
    return true;
  }
  // At most eight rounds. Each full round leaves a clone in the list, which the next round takes
  // up; in the example, round two finds the cloned b current with nothing special above it, pops
  // it and returns.
  for (int outer = 0; outer < 8; ++outer) {
    auto fe_pos = find_formatting_element(p, tag);
    if (!fe_pos) return in_body_any_other_end_tag(p);
    NodeIndex fe = p.active_formatting[*fe_pos];
    auto sit = std::find(p.open_elements.begin(), p.open_elements.end(), fe);
    // Listed but no longer open: the stale entry is dropped and the tag otherwise ignored.
    if (sit == p.open_elements.end()) {
      add_tree_error(p);
      p.active_formatting.erase(p.active_formatting.begin() + static_cast<std::ptrdiff_t>(*fe_pos));
      return false;
    }
    std::size_t stack_pos = static_cast<std::size_t>(sit - p.open_elements.begin());
    // Open but behind a scope boundary: the tag is ignored, and list and stack stay as they are.
    if (!node_in_scope(p, fe)) {
      add_tree_error(p);
      return false;
    }
    if (fe != current_node(p)) add_tree_error(p);
    std::optional<std::size_t> fb_pos;
    // Finds the special element nearest above the formatting element on the stack. In the example
    // that is the p at 3, above b at 2.
    for (std::size_t k = stack_pos + 1; k < p.open_elements.size(); ++k) {
      if (in_set(p, p.open_elements[k], sets::kSpecial)) {
        fb_pos = k;
        break;
      }
    }
    // With no such block nothing overlaps, so everything through the formatting element is popped
    // and its list entry removed.
    if (!fb_pos) {
      pop_until_node(p, fe);
      if (auto k = formatting_index(p, fe))
        p.active_formatting.erase(p.active_formatting.begin() + static_cast<std::ptrdiff_t>(*k));
      return true;
    }
    NodeIndex fb = p.open_elements[*fb_pos];
    NodeIndex common_ancestor = p.open_elements[stack_pos - 1];
    // Index in the formatting list where the clone will go. An entry erased below it lowers it by
    // one.
    std::size_t bookmark = *fe_pos;
    NodeIndex last_node = fb;
    std::size_t node_k = *fb_pos;
    // Walks down the stack from the block to the formatting element, wrapping the moved subtree in
    // clones. Erasing at the present index shifts only higher entries, so the decrement still
    // lands on the next node.
    for (int inner = 1;; ++inner) {
      --node_k;
      NodeIndex node = p.open_elements[node_k];
      if (node == fe) break;
      auto li = formatting_index(p, node);
      // Beyond the third step a listed element is dropped from the list, and so falls into the
      // branch below that removes it from the stack.
      if (inner > 3 && li) {
        p.active_formatting.erase(p.active_formatting.begin() + static_cast<std::ptrdiff_t>(*li));
        if (*li < bookmark) --bookmark;
        li.reset();
      }
      if (!li) {
        if (is_html_p(p, node)) --p.open_p_count;
        p.open_elements.erase(p.open_elements.begin() + static_cast<std::ptrdiff_t>(node_k));
        continue;
      }
      NodeIndex clone = clone_element(p, node, kFlagAdoptionClone);
      // The clone replaces the original in both list and stack. It has the same tag, so the count
      // of open p elements holds.
      p.active_formatting[*li] = clone;
      p.open_elements[node_k] = clone;
      // On the first clone made, the bookmark moves right behind it in the list.
      if (last_node == fb) bookmark = *li + 1;
      remove_from_parent(p, last_node);
      // The node is indexed afresh, because making the clone may have moved the node array.
      p.nodes[last_node].parse_flags |= kFlagAdoptionMoved;
      append_child(p, clone, last_node);
      last_node = clone;
    }
    remove_from_parent(p, last_node);
    p.nodes[last_node].parse_flags |= kFlagAdoptionMoved;
    // The common ancestor is passed as the target, so foster parenting still applies if it is part
    // of a table.
    InsertionPlace place = appropriate_insertion_place(p, common_ancestor);
    insert_node_at(p, last_node, place.parent, place.position);
    NodeIndex clone = clone_element(p, fe, kFlagAdoptionClone);
    {
      // The clone is new, so it takes the children list whole.
      auto& ck = element(p, clone).children;
      ck = std::move(element(p, fb).children);
      for (std::size_t k = 0; k < ck.size(); ++k) {
        // The order is unchanged, but every child must point to its new parent.
        p.nodes[ck[k]].parent = clone;
        p.nodes[ck[k]].index_within_parent = static_cast<std::uint32_t>(k);
      }
    }
    // The clone now stands between the block and the children the block had before.
    append_child(p, fb, clone);
    if (auto fi = formatting_index(p, fe)) {
      p.active_formatting.erase(p.active_formatting.begin() + static_cast<std::ptrdiff_t>(*fi));
      if (*fi < bookmark) --bookmark;
    }
    // Keeps the insertion point within the list after the erasures.
    if (bookmark > p.active_formatting.size()) bookmark = p.active_formatting.size();
    p.active_formatting.insert(p.active_formatting.begin() + static_cast<std::ptrdiff_t>(bookmark), clone);
    // The formatting element and its clone share their tag: the count of p
    // elements stays.
    p.open_elements.erase(std::find(p.open_elements.begin(), p.open_elements.end(), fe));
    // Searched again because the erasure above shifted the entries. The clone goes directly above
    // the block, matching its place as the block's child in the tree.
    auto fbit = std::find(p.open_elements.begin(), p.open_elements.end(), fb);
    p.open_elements.insert(fbit + 1, clone);
  }
  return true;
}

// Notes the end tag without popping the element. For a body or html marked closed, the later pop
// leaves these values in place.
void record_end_tag(HtmlParser& p, NodeIndex el) {
  ElementData& e = element(p, el);
  e.source_end_tag = p.current_token.source_text;
  e.end_position = p.current_token.position;
}

}  // namespace folia::tansy
