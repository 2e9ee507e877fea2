// The parser state of one parse and the tree-construction operations shared
// by the insertion modes. Internal to the parser.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cstd/keyed_hash.h"
#include "folia/tansy/html_parse.h"
#include "folia/tansy/tags.h"
#include "folia/tansy/tokenizer.h"

namespace folia::tansy {

enum Mode : std::uint32_t {
  M_INITIAL, M_BEFORE_HTML, M_BEFORE_HEAD, M_IN_HEAD, M_IN_HEAD_NOSCRIPT, M_AFTER_HEAD, M_IN_BODY,
  M_TEXT, M_IN_TABLE, M_IN_TABLE_TEXT, M_IN_CAPTION, M_IN_COLUMN_GROUP, M_IN_TABLE_BODY, M_IN_ROW,
  M_IN_CELL, M_IN_SELECT, M_IN_SELECT_IN_TABLE, M_IN_TEMPLATE, M_AFTER_BODY, M_IN_FRAMESET,
  M_AFTER_FRAMESET, M_AFTER_AFTER_BODY, M_AFTER_AFTER_FRAMESET,
};

inline constexpr std::uint64_t kMarker = kAllOnes;

struct HtmlParser {
  TokenizerState tokenizer;
  HtmlToken current_token;
  const char* input = nullptr;
  std::size_t input_length = 0;

  std::optional<NodeIndex> root;
  std::optional<NodeIndex> head_element;
  std::optional<NodeIndex> form_element;
  std::vector<NodeIndex> open_elements;
  // HTML p elements among the open elements, kept with every change to the
  // stack, so that the frequent check for a p in button scope needs no walk
  // when there is none.
  std::uint32_t open_p_count = 0;
  std::vector<std::uint64_t> active_formatting;
  std::vector<std::uint32_t> template_modes;

  std::string text;
  std::uint64_t text_start = 0;
  SourcePosition text_position;
  std::uint32_t text_kind = kNodeWhitespace;

  std::uint64_t clone_budget = 0;
  std::uint32_t insertion_mode = M_INITIAL;
  std::uint32_t original_insertion_mode = M_INITIAL;
  bool reprocess = false;
  bool self_closing_acknowledged = false;
  bool frameset_ok = true;
  bool ignore_next_line_feed = false;
  bool closed_body = false;
  bool closed_html = false;
  bool has_current_token = false;
  bool stopped = false;
  bool foster_parenting = false;
  bool done = false;  // end of input handled

  HtmlErrorList errors;
  std::vector<HtmlNode> nodes;
  std::unique_ptr<DocumentData> document_entry;
  std::unordered_map<NodeIndex, bool> integration_points;  // MathML annotation-xml answers
  // Lower-case attribute names of the elements later start tags merge into
  // (html and body), kept so that each merge costs what it adds.
  std::unordered_map<NodeIndex, cstd::KeyedSet<std::string>> merged_names;
  std::array<std::uint32_t, kStatisticsCount> statistics{};
};

// Tag sets (HTML members unless marked).
namespace sets {
inline constexpr TagSet kDefaultScope =
    TagSet{T_applet, T_caption, T_html, T_table, T_td, T_th, T_marquee, T_object, T_template}
        .with({T_mi, T_mo, T_mn, T_ms, T_mtext, T_annotation_xml}, kBitMath)
        .with({T_foreignobject, T_desc, T_title}, kBitSvg);
inline constexpr TagSet kListItemScope = kDefaultScope.plus(TagSet{T_ol, T_ul});
inline constexpr TagSet kButtonScope = kDefaultScope.plus(TagSet{T_button});
inline constexpr TagSet kTableScope{T_html, T_table, T_template};
inline constexpr TagSet kSelectScope{T_optgroup, T_option};
inline constexpr TagSet kHtmlOnly{T_html};
inline constexpr TagSet kImpliedEnd{T_dd, T_dt, T_li, T_optgroup, T_option, T_p, T_rb, T_rp, T_rt, T_rtc};
inline constexpr TagSet kImpliedEndThorough =
    kImpliedEnd.plus(TagSet{T_caption, T_colgroup, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr});
inline constexpr TagSet kSpecial =
    TagSet{T_address, T_applet, T_area, T_article, T_aside, T_base, T_basefont, T_bgsound, T_blockquote,
           T_body, T_br, T_button, T_caption, T_center, T_col, T_colgroup, T_dd, T_details, T_dir, T_div,
           T_dl, T_dt, T_embed, T_fieldset, T_figcaption, T_figure, T_footer, T_form, T_frame, T_frameset,
           T_h1, T_h2, T_h3, T_h4, T_h5, T_h6, T_head, T_header, T_hgroup, T_hr, T_html, T_iframe, T_img,
           T_input, T_li, T_link, T_listing, T_marquee, T_menu, T_meta, T_nav, T_noembed, T_noframes,
           T_noscript, T_object, T_ol, T_p, T_param, T_plaintext, T_pre, T_script, T_section, T_select,
           T_style, T_summary, T_table, T_tbody, T_td, T_template, T_textarea, T_tfoot, T_th, T_thead,
           T_title, T_tr, T_ul, T_wbr, T_xmp}
        .with({T_mi, T_mo, T_mn, T_ms, T_mtext, T_annotation_xml}, kBitMath)
        .with({T_foreignobject, T_desc}, kBitSvg);
inline constexpr TagSet kFosterTargets{T_table, T_tbody, T_tfoot, T_thead, T_tr};
inline constexpr TagSet kHeadings{T_h1, T_h2, T_h3, T_h4, T_h5, T_h6};
inline constexpr TagSet kMathTextPoints = TagSet{}.with({T_mi, T_mo, T_mn, T_ms, T_mtext}, kBitMath);
}  // namespace sets

// Node access, inline for the tree builder's hot paths; a bad index or a
// node of the wrong kind is a fatal error.
[[noreturn]] void node_bounds_fault(NodeIndex i, std::size_t size);
// The bound is checked in bytes, which shares the multiplication that
// addresses the node (a node count would take a division).
inline bool node_in_bounds(const std::vector<HtmlNode>& nodes, NodeIndex i) {
  const auto bytes = static_cast<std::size_t>(reinterpret_cast<const char*>(std::to_address(nodes.end())) -
                                              reinterpret_cast<const char*>(nodes.data()));
  return std::uint64_t{i} * sizeof(HtmlNode) < bytes;  // 64-bit, so that no product wraps
}
inline HtmlNode& node_at(HtmlParser& p, NodeIndex i) {
  if (!node_in_bounds(p.nodes, i)) [[unlikely]]
    node_bounds_fault(i, p.nodes.size());
  return p.nodes.data()[i];
}
inline ElementData& element(HtmlParser& p, NodeIndex i) {
  HtmlNode& n = node_at(p, i);
  if (auto* e = n.element_data(); e && (n.type == kNodeElement || n.type == kNodeTemplate)) [[likely]]
    return *e;
  return node_element(n);
}
bool is_element_node(const HtmlParser& p, NodeIndex i);
inline std::uint32_t tag_of(HtmlParser& p, NodeIndex i) { return element(p, i).tag; }
inline std::uint32_t ns_of(HtmlParser& p, NodeIndex i) { return element(p, i).ns; }
inline bool is_html(HtmlParser& p, NodeIndex i, std::uint32_t tag) {
  const ElementData& e = element(p, i);
  return e.ns == kNsHtml && e.tag == tag;
}
inline bool in_set(HtmlParser& p, NodeIndex i, const TagSet& s) {
  const ElementData& e = element(p, i);
  return s.has(e.tag, e.ns);
}
[[noreturn]] void empty_stack_fault();
// Fatal on an empty stack.
inline NodeIndex current_node(HtmlParser& p) {
  if (p.open_elements.empty()) [[unlikely]]
    empty_stack_fault();
  return p.open_elements.back();
}
bool current_is(HtmlParser& p, std::uint32_t tag);
// The element's name as written in its start tag (unknown and foreign names).
std::string_view element_source_name(HtmlParser& p, NodeIndex i);
bool names_equal_ci(std::string_view a, std::string_view b);
// The current end tag names this HTML element (unknown tags compare by name).
bool end_tag_names(HtmlParser& p, NodeIndex i);
// The end tag of an unknown tag against element i's name as written.
bool unknown_end_tag_names(HtmlParser& p, NodeIndex i);
// The same for element i's data `e`, already at hand.
inline bool end_tag_names(HtmlParser& p, NodeIndex i, const ElementData& e) {
  const HtmlToken& t = p.current_token;
  if (t.type != kTokEndTag || e.ns != kNsHtml || e.tag != t.tag) return false;
  return t.tag != kTagUnknown || unknown_end_tag_names(p, i);
}

// Token access.
HtmlToken& current_start_tag(HtmlParser& p);
HtmlToken& current_end_tag(HtmlParser& p);

// Text buffer.
// Inserts the pending text (not empty) as a node.
void flush_pending_text(HtmlParser& p);
inline void flush_text_buffer(HtmlParser& p) {
  if (!p.text.empty()) flush_pending_text(p);
}
void append_to_text_buffer(HtmlParser& p, std::int32_t code_point);
// Appends the characters of the current run token; `text` when any of them
// is not whitespace.
inline void append_run_to_text_buffer(HtmlParser& p, std::string_view run, bool text) {
  const HtmlToken& t = p.current_token;
  if (p.text.empty()) {
    p.text_start = t.source_text.start;
    p.text_position = t.position;
  }
  p.text.append(run);
  if (text && p.text_kind == kNodeWhitespace) p.text_kind = kNodeText;
}
void append_code_point(std::string& s, std::int32_t code_point);

// Errors.
bool add_tree_error(HtmlParser& p);

// Placement.
struct InsertionPlace {
  NodeIndex parent = 0;
  std::optional<std::uint64_t> position;
};
InsertionPlace any_insertion_place(HtmlParser& p, std::optional<NodeIndex> override_target);
// The common case inline: the end of the current node.
inline InsertionPlace appropriate_insertion_place(HtmlParser& p, std::optional<NodeIndex> override_target) {
  if (!override_target && !p.foster_parenting && p.root && !p.open_elements.empty())
    return InsertionPlace{p.open_elements.back(), std::nullopt};
  return any_insertion_place(p, override_target);
}
void insert_node_at(HtmlParser& p, NodeIndex node, NodeIndex parent, std::optional<std::uint64_t> position);
void append_child(HtmlParser& p, NodeIndex parent, NodeIndex node);
void remove_from_parent(HtmlParser& p, NodeIndex node);

// Elements.
NodeIndex create_element_for_token(HtmlParser& p, std::uint32_t ns);
NodeIndex insert_element_for_token(HtmlParser& p);
NodeIndex insert_element_of_tag(HtmlParser& p, std::uint32_t tag, std::uint32_t flags);
NodeIndex insert_foreign_element(HtmlParser& p, std::uint32_t ns);
void insert_comment(HtmlParser& p, NodeIndex parent);
NodeIndex clone_element(HtmlParser& p, NodeIndex node, std::uint32_t flags);
void merge_attributes(HtmlParser& p, NodeIndex element);
bool attribute_value_is(std::span<const HtmlAttribute> attrs, std::string_view name, std::string_view value);
bool start_tag_has_attribute(HtmlParser& p, std::string_view name);
std::optional<std::size_t> find_attribute(std::span<const HtmlAttribute> attrs, std::string_view name);
void adjust_mathml_attributes(HtmlParser& p);
void adjust_svg_attributes(HtmlParser& p);
void adjust_foreign_attributes(HtmlParser& p);
bool is_html_integration_point(HtmlParser& p, NodeIndex i);

// Stack of open elements.
void push_open(HtmlParser& p, NodeIndex i);
void remove_open(HtmlParser& p, NodeIndex i);  // wherever it is
bool pop_current_node(HtmlParser& p);
void pop_until_tag(HtmlParser& p, std::uint32_t tag);  // an HTML element with the tag popped
void pop_until_tags(HtmlParser& p, const TagSet& s);   // an HTML element of the set popped
void pop_until_node(HtmlParser& p, NodeIndex n);
void pop_until_in_set(HtmlParser& p, const TagSet& s);  // the current node is in the set
bool has_element_in_scope(HtmlParser& p, std::initializer_list<std::uint32_t> targets, const TagSet& boundary,
                          bool select_mode = false);
bool node_in_scope(HtmlParser& p, std::optional<NodeIndex> node);
bool template_on_stack(HtmlParser& p);
void generate_implied_end_tags(HtmlParser& p, std::uint32_t except = kTagNone);
void generate_all_implied_end_tags_thoroughly(HtmlParser& p);
bool close_element(HtmlParser& p, std::uint32_t ns, std::uint32_t tag);
bool close_p_element(HtmlParser& p);
void reset_insertion_mode(HtmlParser& p);

// Active formatting elements.
void push_active_formatting_element(HtmlParser& p, std::uint64_t node_or_marker);
void reconstruct_open_formatting_elements(HtmlParser& p);
// Nothing to do, inline, when the list is empty or ends at a marker.
inline void reconstruct_active_formatting_elements(HtmlParser& p) {
  if (p.active_formatting.empty() || p.active_formatting.back() == kMarker) return;
  reconstruct_open_formatting_elements(p);
}
void clear_to_last_marker(HtmlParser& p);
std::optional<std::size_t> find_formatting_element(HtmlParser& p, std::uint32_t tag);
std::optional<std::size_t> formatting_index(HtmlParser& p, NodeIndex node);
bool adoption_agency(HtmlParser& p, std::uint32_t tag);

// Insertion-mode rules.
bool handle_token(HtmlParser& p);
bool handle_in_body(HtmlParser& p);
bool handle_in_head(HtmlParser& p);
bool handle_in_table(HtmlParser& p);
bool handle_in_select(HtmlParser& p);
bool handle_in_template(HtmlParser& p);
bool in_body_any_other_end_tag(HtmlParser& p);
// Records the current end tag's span and position on the element.
void record_end_tag(HtmlParser& p, NodeIndex element);

}  // namespace folia::tansy
