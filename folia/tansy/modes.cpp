// The insertion modes other than in body: the document-level modes and the
// table, select and template modes.
#include <cstring>

#include "folia/tansy/parser.h"

namespace folia::tansy {
namespace {

using namespace sets;

// Lets a mode report and reject a token in one return statement; false means an error was
// recorded, and the parse goes on.
bool error(HtmlParser& p) {
  add_tree_error(p);
  return false;
}

// These helpers test the type together with the tag, since <table> and </table> carry the same tag
// value and differ only in type.
bool is_start(const HtmlToken& t, std::uint32_t tag) { return t.type == kTokStartTag && t.tag == tag; }
bool is_end(const HtmlToken& t, std::uint32_t tag) { return t.type == kTokEndTag && t.tag == tag; }
bool is_start_in(const HtmlToken& t, const TagSet& s) { return t.type == kTokStartTag && s.has_token(t.tag); }
bool is_end_in(const HtmlToken& t, const TagSet& s) { return t.type == kTokEndTag && s.has_token(t.tag); }

// For elements without content: pushed and popped in one go, with a trailing slash accepted.
void insert_void(HtmlParser& p) {
  insert_element_for_token(p);
  pop_current_node(p);
  p.self_closing_acknowledged = true;
}

// --- Quirks decision and DOCTYPE check ---

constexpr std::string_view kQuirkyPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//",
    "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//",
    "-//IETF//DTD HTML 3.2 Final//",
    "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//",
    "-//IETF//DTD HTML Level 0//",
    "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//",
    "-//IETF//DTD HTML Level 3//",
    "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//",
    "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//",
    "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//",
    "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//",
    "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//",
    "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//",
};
// Makes the build fail if an edit drops or adds an entry without the count being changed as well.
static_assert(std::size(kQuirkyPrefixes) == 55);

// The length test comes first, so that the cut-off front part has the full length of the prefix
// before the two are compared without regard to case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && names_equal_ci(s.substr(0, prefix.size()), prefix);
}

// Returns 1 for quirks, 2 for limited quirks and 0 for neither. The tests run in order and the
// first match wins, so a public identifier that hits a quirky prefix gives 1 before the limited
// cases are looked at.
std::uint32_t quirks_decision(const DoctypeToken& d) {
  // A null pointer stands for a missing identifier, which is different from an empty one: the HTML
  // 4.01 rules below depend on whether a system identifier is present at all.
  const std::string* pub = d.public_identifier ? &*d.public_identifier : nullptr;
  const std::string* sys = d.system_identifier ? &*d.system_identifier : nullptr;
  std::string_view pv = pub ? std::string_view(*pub) : std::string_view();
  auto pub_starts = [&](std::string_view pre) { return pub && starts_with_ci(pv, pre); };
  if (d.force_quirks || !d.name || *d.name != "html") return 1;
  // These three are compared whole, unlike the prefix list: "HTML" alone means quirks, but a
  // longer identifier that merely starts with it does not match here.
  if (pub && (names_equal_ci(pv, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
              names_equal_ci(pv, "-/W3C/DTD HTML 4.0 Transitional/EN") || names_equal_ci(pv, "HTML")))
    return 1;
  if (sys && names_equal_ci(*sys, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) return 1;
  for (auto pre : kQuirkyPrefixes)
    if (pub_starts(pre)) return 1;
  // The same public identifier leads to two results: HTML 4.01 Transitional gives 1 without a
  // system identifier and 2 with one.
  bool html401 = pub_starts("-//W3C//DTD HTML 4.01 Frameset//") || pub_starts("-//W3C//DTD HTML 4.01 Transitional//");
  if (!sys && html401) return 1;
  if (pub_starts("-//W3C//DTD XHTML 1.0 Frameset//") || pub_starts("-//W3C//DTD XHTML 1.0 Transitional//")) return 2;
  if (sys && html401) return 2;
  return 0;
}

// Decides only whether the DOCTYPE is reported as an error, separately from quirks_decision. An
// XHTML 1.0 Transitional one, for example, is an error here and limited quirks there.
bool doctype_is_conforming(const DoctypeToken& d) {
  if (!d.name || *d.name != "html") return false;
  const auto& pub = d.public_identifier;
  const auto& sys = d.system_identifier;
  if (!pub && (!sys || sys->empty() || *sys == "about:legacy-compat")) return true;
  if (!pub) return false;
  // For the two HTML 4 identifiers the system identifier may be missing, but if present it has to
  // be the matching one. The XHTML ones below require it.
  if (*pub == "-//W3C//DTD HTML 4.0//EN") return !sys || *sys == "http://www.w3.org/TR/REC-html40/strict.dtd";
  if (*pub == "-//W3C//DTD HTML 4.01//EN") return !sys || *sys == "http://www.w3.org/TR/html4/strict.dtd";
  if (*pub == "-//W3C//DTD XHTML 1.0 Strict//EN")
    return sys && *sys == "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd";
  if (*pub == "-//W3C//DTD XHTML 1.1//EN") return sys && *sys == "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd";
  return false;
}

// --- Document-level modes ---

bool mode_initial(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  // Whitespace before the DOCTYPE is dropped and does not decide the quirks mode.
  if (t.type == kTokWhitespace) return true;
  if (t.type == kTokComment) {
    // Node 0 is the document itself, so the comment becomes its child and not a child of html.
    insert_comment(p, 0);
    return true;
  }
  DocumentData& doc = node_document(p.nodes[0]);
  if (t.type == kTokDoctype) {
    // A missing part is stored as an empty string, so the document can't tell missing from empty.
    // That is why quirks_decision is given the token.
    doc.name = t.doctype.name.value_or("");
    doc.public_identifier = t.doctype.public_identifier.value_or("");
    doc.system_identifier = t.doctype.system_identifier.value_or("");
    doc.has_doctype = true;
    doc.quirks_mode = quirks_decision(t.doctype);
    p.insertion_mode = M_BEFORE_HTML;
    if (!doctype_is_conforming(t.doctype)) return error(p);
    return true;
  }
  // Any other token means there is no DOCTYPE: the document goes into quirks mode and the same
  // token is tried again in the next mode.
  add_tree_error(p);
  doc.quirks_mode = 1;
  p.insertion_mode = M_BEFORE_HTML;
  p.reprocess = true;
  return false;
}

bool mode_before_html(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (t.type == kTokDoctype) return error(p);
  if (t.type == kTokComment) {
    insert_comment(p, 0);
    return true;
  }
  if (t.type == kTokWhitespace) return true;
  if (is_start(t, T_html)) {
    // The root is remembered because later modes add comments and attributes to it and record its
    // end tag through p.root.
    p.root = insert_element_for_token(p);
    p.insertion_mode = M_BEFORE_HEAD;
    return true;
  }
  // A stray end tag is dropped, except for head, body, html and br, which fall through and bring
  // the html element into being.
  if (t.type == kTokEndTag && t.tag != T_head && t.tag != T_body && t.tag != T_html && t.tag != T_br) return error(p);
  // The missing <html> is made up, marked as implied, and the token that forced it is handled
  // again in M_BEFORE_HEAD.
  p.root = insert_element_of_tag(p, T_html, kFlagImplied);
  p.insertion_mode = M_BEFORE_HEAD;
  p.reprocess = true;
  return true;
}

bool mode_before_head(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (t.type == kTokDoctype) return error(p);
  if (t.type == kTokComment) {
    insert_comment(p, current_node(p));
    return true;
  }
  if (t.type == kTokWhitespace) return true;
  if (is_start(t, T_head)) {
    // Kept so that mode_after_head can put late metadata such as a <title> back into the head
    // after it has been closed.
    p.head_element = insert_element_for_token(p);
    p.insertion_mode = M_IN_HEAD;
    return true;
  }
  if (t.type == kTokEndTag && t.tag != T_head && t.tag != T_body && t.tag != T_html && t.tag != T_br) return error(p);
  // As with html, a missing head is supplied. A document that starts with <p> gets an implied
  // html, head and body, one per mode, while the same token is passed along.
  p.head_element = insert_element_of_tag(p, T_head, kFlagImplied);
  p.insertion_mode = M_IN_HEAD;
  p.reprocess = true;
  return true;
}

bool mode_in_head_noscript(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (t.type == kTokDoctype) return error(p);
  if (is_start(t, T_html)) return handle_in_body(p);
  if (is_end(t, T_noscript)) {
    pop_current_node(p);
    p.insertion_mode = M_IN_HEAD;
    return true;
  }
  // These keep the noscript open. For a <style>, handle_in_head saves the current mode, so the
  // parser returns to M_IN_HEAD_NOSCRIPT when the style ends.
  if (t.type == kTokWhitespace || t.type == kTokComment ||
      is_start_in(t, TagSet{T_basefont, T_bgsound, T_link, T_meta, T_noframes, T_style}))
    return handle_in_head(p);
  if (is_start(t, T_head) || is_start(t, T_noscript)) return error(p);
  if (t.type == kTokEndTag && t.tag != T_br) return error(p);
  // Anything else can't stand in a head noscript, so the element is closed early and the token is
  // retried under the head rules.
  add_tree_error(p);
  pop_current_node(p);
  p.insertion_mode = M_IN_HEAD;
  p.reprocess = true;
  return false;
}

bool mode_after_head(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (t.type == kTokWhitespace) {
    append_to_text_buffer(p, t.code_point);
    return true;
  }
  if (t.type == kTokComment) {
    insert_comment(p, current_node(p));
    return true;
  }
  if (t.type == kTokDoctype) return error(p);
  if (is_start(t, T_html)) return handle_in_body(p);
  if (is_start(t, T_body)) {
    insert_element_for_token(p);
    // A written <body> forbids a later frameset, while the implied body made at the end of this
    // function leaves the flag alone and can still be replaced.
    p.frameset_ok = false;
    p.insertion_mode = M_IN_BODY;
    return true;
  }
  if (is_start(t, T_frameset)) {
    insert_element_for_token(p);
    p.insertion_mode = M_IN_FRAMESET;
    return true;
  }
  if (is_start_in(t, TagSet{T_base, T_basefont, T_bgsound, T_link, T_meta, T_noframes, T_script, T_style, T_template,
                            T_title})) {
    add_tree_error(p);
    if (!p.head_element) return false;
    NodeIndex head = *p.head_element;
    // The closed head goes back on the stack for one call, so that the new element lands inside
    // it.
    push_open(p, head);
    handle_in_head(p);
    // Removed by node, not popped, because a <title> or <script> may now sit above it. That
    // element stays open, and its text ends up in it as usual.
    remove_open(p, head);
    return false;
  }
  if (is_end(t, T_template)) return handle_in_head(p);
  if (is_start(t, T_head)) return error(p);
  if (t.type == kTokEndTag && t.tag != T_body && t.tag != T_html && t.tag != T_br) return error(p);
  insert_element_of_tag(p, T_body, kFlagImplied);
  p.insertion_mode = M_IN_BODY;
  p.reprocess = true;
  return true;
}

// Handles the content of elements such as script and textarea. Text of any kind is buffered
// unchanged, and the next other token ends the element and restores the saved mode.
bool mode_text(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (t.type == kTokWhitespace || t.type == kTokCharacter || t.type == kTokNul || t.type == kTokCdata) {
    append_to_text_buffer(p, t.code_point);
    return true;
  }
  if (t.type == kTokEof) {
    add_tree_error(p);
    pop_current_node(p);
    p.insertion_mode = p.original_insertion_mode;
    // The end of input closes the unfinished element but isn't used up: the restored mode must
    // still see it to finish the parse.
    p.reprocess = true;
    return false;
  }
  // The tag name is not compared; whichever token arrives here closes the current node.
  pop_current_node(p);
  p.insertion_mode = p.original_insertion_mode;
  return true;
}

bool mode_after_body(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  // Trailing whitespace still goes into the body, which is possible because </body> left it on the
  // stack. The mode does not change.
  if (t.type == kTokWhitespace) return handle_in_body(p);
  if (t.type == kTokComment) {
    // A comment after </body> becomes a child of html, not of the body.
    if (p.root) insert_comment(p, *p.root);
    return true;
  }
  if (t.type == kTokDoctype) return error(p);
  if (is_start(t, T_html)) return handle_in_body(p);
  if (is_end(t, T_html)) {
    p.insertion_mode = M_AFTER_AFTER_BODY;
    if (p.root) record_end_tag(p, *p.root);
    return true;
  }
  if (t.type == kTokEof) {
    p.done = true;
    return true;
  }
  // Other content sends the parser back into the body, where the token is handled as if the end
  // tag had not been there.
  add_tree_error(p);
  p.insertion_mode = M_IN_BODY;
  p.reprocess = true;
  return false;
}

bool mode_in_frameset(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
      append_to_text_buffer(p, t.code_point);
      return true;
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      return error(p);
    case kTokEof: {
      bool ok = true;
      // At the end of input only the root should be open; a frameset still open is an error, but
      // parsing ends either way.
      if (!p.root || current_node(p) != *p.root) ok = error(p);
      p.done = true;
      return ok;
    }
    default:
      break;
  }
  if (is_start(t, T_html)) return handle_in_body(p);
  if (is_start(t, T_frameset)) {
    insert_element_for_token(p);
    return true;
  }
  if (is_start(t, T_frame)) {
    insert_void(p);
    return true;
  }
  if (is_start(t, T_noframes)) return handle_in_head(p);
  if (is_end(t, T_frameset)) {
    // With only the root left there is no frameset to close, so the tag is ignored and the root is
    // not popped.
    if (p.root && current_node(p) == *p.root) return error(p);
    pop_current_node(p);
    // Framesets nest, so the mode changes only when the one just closed was not inside another.
    if (!current_is(p, T_frameset)) p.insertion_mode = M_AFTER_FRAMESET;
    return true;
  }
  return error(p);
}

bool mode_after_frameset(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
      append_to_text_buffer(p, t.code_point);
      return true;
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      return error(p);
    case kTokEof:
      p.done = true;
      return true;
    default:
      break;
  }
  if (is_start(t, T_html)) return handle_in_body(p);
  if (is_end(t, T_html)) {
    p.insertion_mode = M_AFTER_AFTER_FRAMESET;
    if (p.root) record_end_tag(p, *p.root);
    return true;
  }
  if (is_start(t, T_noframes)) return handle_in_head(p);
  return error(p);
}

// Serves both final modes. They differ only in what they do with unexpected tokens: after a
// frameset these are dropped, after a body they reopen it.
bool mode_after_after(HtmlParser& p, bool frameset) {
  HtmlToken& t = p.current_token;
  if (t.type == kTokComment) {
    // Both html and body are finished, so the comment is added to the document node.
    insert_comment(p, 0);
    return true;
  }
  if (t.type == kTokDoctype || t.type == kTokWhitespace || is_start(t, T_html)) return handle_in_body(p);
  if (t.type == kTokEof) {
    p.done = true;
    return true;
  }
  if (frameset) {
    if (is_start(t, T_noframes)) return handle_in_head(p);
    return error(p);
  }
  add_tree_error(p);
  p.insertion_mode = M_IN_BODY;
  p.reprocess = true;
  return false;
}

// --- Table modes ---

constexpr TagSet kTableContext{T_html, T_table, T_template};
// Sets like this one say where pop_until_in_set stops. The html and template entries are the floor
// that keeps it from clearing the whole stack when no table part is open.
constexpr TagSet kTableBodyContext{T_html, T_template, T_tbody, T_tfoot, T_thead};
constexpr TagSet kTableRowContext{T_html, T_template, T_tr};
// The ignored sets shrink with depth, because an end tag can only be ignored where its element
// can't be open to be closed. So tr is in the table body list but not in the row list.
constexpr TagSet kTableIgnoredEnd{T_body, T_caption, T_col, T_colgroup, T_html, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr};
constexpr TagSet kCaptionIgnoredEnd{T_body, T_col, T_colgroup, T_html, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr};
constexpr TagSet kTableBodyIgnoredEnd{T_body, T_caption, T_col, T_colgroup, T_html, T_td, T_th, T_tr};
constexpr TagSet kRowIgnoredEnd{T_body, T_caption, T_col, T_colgroup, T_html, T_td, T_th};
constexpr TagSet kCellIgnoredEnd{T_body, T_caption, T_col, T_colgroup, T_html};
// End tags that close an open cell first and are then handled again by the enclosing mode.
constexpr TagSet kCellClosingEnd{T_table, T_tbody, T_tfoot, T_thead, T_tr};
constexpr TagSet kSelectInTableBreakers{T_caption, T_table, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr};
constexpr TagSet kTemplateToTable{T_caption, T_colgroup, T_tbody, T_tfoot, T_thead};
constexpr TagSet kTemplateInHead{T_base, T_basefont, T_bgsound, T_link, T_meta, T_noframes, T_script, T_style,
                                 T_template, T_title};
// Start tags that can't stand inside a row or a table section, and so end the open one before they
// are handled themselves.
constexpr TagSet kTableSectionStarts{T_caption, T_col, T_colgroup, T_tbody, T_tfoot, T_thead};

// Closes the nearest table within table scope. If there is none it returns false and leaves stack
// and mode untouched, and the callers then drop the tag.
bool close_table(HtmlParser& p) {
  if (!has_element_in_scope(p, {T_table}, kTableScope)) return false;
  pop_until_tag(p, T_table);
  reset_insertion_mode(p);
  return true;
}

// The caller must have checked that the cell is in scope, since this pops until it finds one.
// Clearing the list to the marker undoes the push that mode_in_row made for the cell.
void close_cell(HtmlParser& p, std::uint32_t cell) {
  generate_implied_end_tags(p);
  if (!current_is(p, cell)) add_tree_error(p);
  pop_until_tag(p, cell);
  clear_to_last_marker(p);
  p.insertion_mode = M_IN_ROW;
}

void pop_until_select(HtmlParser& p) {
  pop_until_tag(p, T_select);
  // The mode before the select isn't saved, so it has to be worked out again from what is still
  // open.
  reset_insertion_mode(p);
}

// Swaps the top entry of the template stack, so its depth keeps matching the open templates, and
// retries the token. A <tr> directly in a template thus makes the template behave like a table
// body from then on.
void switch_template_mode(HtmlParser& p, std::uint32_t mode) {
  if (!p.template_modes.empty()) p.template_modes.pop_back();
  p.template_modes.push_back(mode);
  p.insertion_mode = mode;
  p.reprocess = true;
}

bool mode_in_table_text(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  // Characters are only collected here, because one non-space character decides the fate of the
  // whole run.
  if (t.type == kTokWhitespace || t.type == kTokCharacter) {
    append_to_text_buffer(p, t.code_point);
    return true;
  }
  if (t.type == kTokNul) return error(p);
  // The first non-character token ends the run. Pure whitespace, such as a line break between
  // rows, stays in the table, while a run like " x " is moved out of it as a whole.
  bool non_space = false;
  for (char c : p.text)
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') non_space = true;
  if (non_space) {
    // The pending text waits while the formatting elements are rebuilt in
    // the foster parent; it then goes into the last of them.
    std::string pending = std::move(p.text);
    // A moved-from string has no guaranteed content, and reconstruction must start with an empty
    // buffer so that it can't write the pending text too early.
    p.text.clear();
    std::uint32_t kind = p.text_kind;
    p.foster_parenting = true;
    reconstruct_active_formatting_elements(p);
    p.text = std::move(pending);
    p.text_kind = kind;
  }
  // Has to come before foster_parenting is switched off, or the text would be placed inside the
  // table after all.
  flush_text_buffer(p);
  p.foster_parenting = false;
  // The token that ended the run has not been dealt with yet, so it goes to the mode that was
  // active before the text.
  p.insertion_mode = p.original_insertion_mode;
  p.reprocess = true;
  return true;
}

bool mode_in_caption(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (is_start_in(t, TagSet{T_caption, T_col, T_colgroup, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr}) ||
      is_end(t, T_table)) {
    // Without an open caption there is nothing to close, so the token is dropped with an error.
    if (!has_element_in_scope(p, {T_caption}, kTableScope)) return error(p);
    pop_until_tag(p, T_caption);
    clear_to_last_marker(p);
    p.insertion_mode = M_IN_TABLE;
    // The table part or </table> only implied the end of the caption and still has its own work to
    // do in M_IN_TABLE. An explicit </caption> below is used up instead.
    p.reprocess = true;
    return true;
  }
  if (is_end(t, T_caption)) {
    if (!has_element_in_scope(p, {T_caption}, kTableScope)) return error(p);
    generate_implied_end_tags(p);
    bool ok = true;
    // Reports an element left open inside the caption; it is closed anyway by the pop that
    // follows.
    if (!current_is(p, T_caption)) ok = error(p);
    pop_until_tag(p, T_caption);
    clear_to_last_marker(p);
    p.insertion_mode = M_IN_TABLE;
    return ok;
  }
  if (is_end_in(t, kCaptionIgnoredEnd)) return error(p);
  // A caption holds ordinary content, so other tokens follow the body rules while the mode stays
  // M_IN_CAPTION.
  return handle_in_body(p);
}

bool mode_in_column_group(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
      append_to_text_buffer(p, t.code_point);
      return true;
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      return error(p);
    case kTokEof:
      return handle_in_body(p);
    default:
      break;
  }
  if (is_start(t, T_html)) return handle_in_body(p);
  if (is_start(t, T_col)) {
    insert_void(p);
    return true;
  }
  if (is_end(t, T_colgroup)) {
    if (!current_is(p, T_colgroup)) return error(p);
    pop_current_node(p);
    p.insertion_mode = M_IN_TABLE;
    return true;
  }
  if (is_end(t, T_col)) return error(p);
  if (is_start(t, T_template) || is_end(t, T_template)) return handle_in_head(p);
  // Other content closes the colgroup and is retried in the table: after <colgroup>, a <tr> ends
  // the group and then gets an implied tbody. If the current node isn't a colgroup, the token is
  // dropped.
  if (!current_is(p, T_colgroup)) return error(p);
  pop_current_node(p);
  p.insertion_mode = M_IN_TABLE;
  p.reprocess = true;
  return true;
}

bool mode_in_table_body(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (is_start(t, T_tr)) {
    // Drops anything left open above the section, so that the row becomes its direct child.
    pop_until_in_set(p, kTableBodyContext);
    insert_element_for_token(p);
    p.insertion_mode = M_IN_ROW;
    return true;
  }
  if (is_start(t, T_th) || is_start(t, T_td)) {
    add_tree_error(p);
    pop_until_in_set(p, kTableBodyContext);
    // A cell directly in a section gets an implied row. The retry in M_IN_ROW then inserts the
    // cell itself.
    insert_element_of_tag(p, T_tr, kFlagImplied);
    p.insertion_mode = M_IN_ROW;
    p.reprocess = true;
    return false;
  }
  if (is_end_in(t, TagSet{T_tbody, T_tfoot, T_thead})) {
    if (!has_element_in_scope(p, {t.tag}, kTableScope)) return error(p);
    // The first call clears down to the section and the second pops the section. Without the scope
    // check before them, html or a template could be the node popped.
    pop_until_in_set(p, kTableBodyContext);
    pop_current_node(p);
    p.insertion_mode = M_IN_TABLE;
    return true;
  }
  if (is_start_in(t, kTableSectionStarts) || is_end(t, T_table)) {
    // Here any open section will do, because the token names something other than the section it
    // ends.
    if (!has_element_in_scope(p, {T_tbody, T_thead, T_tfoot}, kTableScope)) return error(p);
    pop_until_in_set(p, kTableBodyContext);
    pop_current_node(p);
    p.insertion_mode = M_IN_TABLE;
    p.reprocess = true;
    return true;
  }
  if (is_end_in(t, kTableBodyIgnoredEnd)) return error(p);
  return handle_in_table(p);
}

bool mode_in_row(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (is_start(t, T_th) || is_start(t, T_td)) {
    pop_until_in_set(p, kTableRowContext);
    insert_element_for_token(p);
    p.insertion_mode = M_IN_CELL;
    // Formatting opened inside the cell must not leak into the next one; close_cell clears the
    // list back to this marker.
    push_active_formatting_element(p, kMarker);
    return true;
  }
  // These tokens end the row without naming it, so they have to be handled again afterwards.
  bool ends_row = is_start_in(t, kTableSectionStarts) || is_start(t, T_tr) || is_end(t, T_table);
  if (ends_row || is_end(t, T_tr)) {
    if (!has_element_in_scope(p, {T_tr}, kTableScope)) return error(p);
    pop_until_in_set(p, kTableRowContext);
    pop_current_node(p);
    p.insertion_mode = M_IN_TABLE_BODY;
    // A </tr> is used up by closing the row, while <tr> or </table> gets another turn in
    // M_IN_TABLE_BODY.
    p.reprocess = ends_row;
    return true;
  }
  if (is_end_in(t, TagSet{T_tbody, T_tfoot, T_thead})) {
    // Both the named section and a row must be open. A </tfoot> inside a tbody fails the first
    // test and leaves the row alone.
    if (!has_element_in_scope(p, {t.tag}, kTableScope)) return error(p);
    if (!has_element_in_scope(p, {T_tr}, kTableScope)) return error(p);
    pop_until_in_set(p, kTableRowContext);
    pop_current_node(p);
    p.insertion_mode = M_IN_TABLE_BODY;
    p.reprocess = true;
    return true;
  }
  if (is_end_in(t, kRowIgnoredEnd)) return error(p);
  return handle_in_table(p);
}

bool mode_in_cell(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (is_end(t, T_td) || is_end(t, T_th)) {
    if (!has_element_in_scope(p, {t.tag}, kTableScope)) return error(p);
    close_cell(p, t.tag);
    return true;
  }
  if (is_end_in(t, kCellIgnoredEnd)) return error(p);
  bool closing = is_end_in(t, kCellClosingEnd) ||
                 is_start_in(t, TagSet{T_caption, T_col, T_colgroup, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr});
  if (closing) {
    // An end tag counts only if its own element is open, whereas a start tag just needs a cell to
    // close. In a tbody cell, </thead> is therefore ignored, but <tr> closes the cell.
    bool in_scope = t.type == kTokEndTag ? has_element_in_scope(p, {t.tag}, kTableScope)
                                         : has_element_in_scope(p, {T_td, T_th}, kTableScope);
    if (!in_scope) return error(p);
    // The token doesn't say which kind of cell is open, so the stack is asked.
    close_cell(p, has_element_in_scope(p, {T_td}, kTableScope) ? T_td : T_th);
    p.reprocess = true;
    return true;
  }
  return handle_in_body(p);
}

bool mode_in_select_in_table(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  if (is_start_in(t, kSelectInTableBreakers)) {
    add_tree_error(p);
    // A table tag ends the select even without </select>, and is then retried in the mode worked
    // out from the stack.
    pop_until_select(p);
    p.reprocess = true;
    return false;
  }
  if (is_end_in(t, kSelectInTableBreakers)) {
    add_tree_error(p);
    // An end tag breaks out only if it matches an open table part; otherwise the error is recorded
    // and the select stays open.
    if (!has_element_in_scope(p, {t.tag}, kTableScope)) return false;
    pop_until_select(p);
    p.reprocess = true;
    return false;
  }
  return handle_in_select(p);
}

}  // namespace

// Reached from handle_token and also called directly by the body, table, select, template and
// other modes, for elements such as script and template. It therefore must not assume that the
// insertion mode is M_IN_HEAD.
bool handle_in_head(HtmlParser& p) {
  bump(p.statistics[M_IN_HEAD * kTokenTypeCount + p.current_token.type]);
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
      append_to_text_buffer(p, t.code_point);
      return true;
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      return error(p);
    default:
      break;
  }
  if (t.type == kTokStartTag) {
    switch (t.tag) {
      case T_html:
        return handle_in_body(p);
      case T_base:
      case T_basefont:
      case T_bgsound:
      case T_link:
      case T_meta:
        insert_void(p);
        return true;
      case T_title:
      case T_noframes:
      case T_style:
      case T_script:
        insert_element_for_token(p);
        // A title still decodes character references, script has its own state, and style and
        // noframes are raw text.
        p.tokenizer.state = t.tag == T_title ? S_RCDATA : t.tag == T_script ? S_SCRIPT : S_RAWTEXT;
        // Saves the mode of whoever called, so a <script> inside a table returns to the table and
        // not to the head.
        p.original_insertion_mode = p.insertion_mode;
        p.insertion_mode = M_TEXT;
        return true;
      case T_noscript:
        insert_element_for_token(p);
        p.insertion_mode = M_IN_HEAD_NOSCRIPT;
        return true;
      case T_template:
        insert_element_for_token(p);
        push_active_formatting_element(p, kMarker);
        p.frameset_ok = false;
        p.insertion_mode = M_IN_TEMPLATE;
        // One entry per open template. The end tag and the end of input each remove one, and
        // reset_insertion_mode has to run after that removal.
        p.template_modes.push_back(M_IN_TEMPLATE);
        return true;
      case T_head:
        return error(p);
      default:
        break;
    }
  }
  if (is_end(t, T_template)) {
    // With no template open the end tag is ignored before any state is touched.
    if (!template_on_stack(p)) return error(p);
    generate_all_implied_end_tags_thoroughly(p);
    bool ok = true;
    // Only reports leftovers that the implied end tags didn't close; the pop below removes them in
    // either case.
    if (!current_is(p, T_template)) ok = error(p);
    pop_until_tag(p, T_template);
    clear_to_last_marker(p);
    if (!p.template_modes.empty()) p.template_modes.pop_back();
    reset_insertion_mode(p);
    return ok;
  }
  if (is_end(t, T_head)) {
    pop_current_node(p);
    p.insertion_mode = M_AFTER_HEAD;
    return true;
  }
  // The end tags body, html and br close the head like other content; other stray ones are
  // dropped.
  if (t.type == kTokEndTag && t.tag != T_body && t.tag != T_html && t.tag != T_br) return error(p);
  // Pops the head, which has to be the current node at this point. A <p> here closes the head,
  // makes mode_after_head add a body and is finally inserted by the body rules, three passes for
  // one token.
  pop_current_node(p);
  p.insertion_mode = M_AFTER_HEAD;
  p.reprocess = true;
  return true;
}

bool handle_in_table(HtmlParser& p) {
  bump(p.statistics[M_IN_TABLE * kTokenTypeCount + p.current_token.type]);
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
    case kTokCharacter:
      // This may be the table, table body or row mode, since the last two pass unhandled tokens
      // here. The run of text must return to the right one.
      p.original_insertion_mode = p.insertion_mode;
      p.insertion_mode = M_IN_TABLE_TEXT;
      p.reprocess = true;
      return true;
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      return error(p);
    case kTokEof:
      return handle_in_body(p);
    default:
      break;
  }
  if (t.type == kTokStartTag) {
    switch (t.tag) {
      case T_caption:
        // Closes whatever is open above the table, so that the new part becomes its direct child.
        pop_until_in_set(p, kTableContext);
        push_active_formatting_element(p, kMarker);
        insert_element_for_token(p);
        p.insertion_mode = M_IN_CAPTION;
        return true;
      case T_colgroup:
        pop_until_in_set(p, kTableContext);
        insert_element_for_token(p);
        p.insertion_mode = M_IN_COLUMN_GROUP;
        return true;
      case T_col:
        pop_until_in_set(p, kTableContext);
        // A <col> without a colgroup gets an implied one, and the retry in M_IN_COLUMN_GROUP
        // inserts the col.
        insert_element_of_tag(p, T_colgroup, kFlagImplied);
        p.insertion_mode = M_IN_COLUMN_GROUP;
        p.reprocess = true;
        return true;
      case T_tbody:
      case T_tfoot:
      case T_thead:
        pop_until_in_set(p, kTableContext);
        insert_element_for_token(p);
        p.insertion_mode = M_IN_TABLE_BODY;
        return true;
      case T_td:
      case T_th:
      case T_tr:
        pop_until_in_set(p, kTableContext);
        // A row or cell directly in the table gets an implied tbody. For a <td> the next mode adds
        // the tr as well, so one tag can create three elements.
        insert_element_of_tag(p, T_tbody, kFlagImplied);
        p.insertion_mode = M_IN_TABLE_BODY;
        p.reprocess = true;
        return true;
      case T_table:
        add_tree_error(p);
        // The open table is closed and the new one is handled again outside it, so the two don't
        // nest here. If no table could be closed, the tag is dropped, since retrying would loop.
        if (close_table(p)) p.reprocess = true;
        return false;
      case T_style:
      case T_script:
      case T_template:
        return handle_in_head(p);
      case T_input:
        // Only a hidden input may stay directly in the table; others leave the switch and are
        // moved out of it by the code at the end.
        if (!attribute_value_is(t.attributes, "type", "hidden")) break;
        add_tree_error(p);
        insert_void(p);
        return false;
      case T_form:
        add_tree_error(p);
        if (template_on_stack(p) || p.form_element) return false;
        // The form is popped at once, so the table's rows don't become its children; form_element
        // keeps it known as the open form. An existing form or an open template makes the tag a
        // no-op.
        p.form_element = insert_element_for_token(p);
        pop_current_node(p);
        return false;
      default:
        break;
    }
  } else if (t.type == kTokEndTag) {
    if (t.tag == T_table) {
      if (!close_table(p)) return error(p);
      return true;
    }
    if (kTableIgnoredEnd.has_token(t.tag)) return error(p);
    if (t.tag == T_template) return handle_in_head(p);
  }
  add_tree_error(p);
  // Text collected before this token must be written out while fostering is still off, or it would
  // be moved as well.
  flush_text_buffer(p);
  // The body rules now run with insertions redirected away from the table: a <b> found between
  // rows is placed before the table, not in it.
  p.foster_parenting = true;
  handle_in_body(p);
  // Text this token has just added is written out before the flag is cleared, so that it is moved
  // too.
  flush_text_buffer(p);
  p.foster_parenting = false;
  return false;
}

bool handle_in_select(HtmlParser& p) {
  bump(p.statistics[M_IN_SELECT * kTokenTypeCount + p.current_token.type]);
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
    case kTokCharacter:
      append_to_text_buffer(p, t.code_point);
      return true;
    case kTokNul:
      return error(p);
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      return error(p);
    case kTokEof:
      return handle_in_body(p);
    default:
      break;
  }
  if (t.type == kTokStartTag) {
    switch (t.tag) {
      case T_html:
        return handle_in_body(p);
      case T_option:
        // An option can't hold another, so the open one ends here without an end tag.
        if (current_is(p, T_option)) pop_current_node(p);
        insert_element_for_token(p);
        return true;
      case T_optgroup:
      case T_hr:
        // The order matters: only when the option is gone can the optgroup around it be the
        // current node and be closed by the second test.
        if (current_is(p, T_option)) pop_current_node(p);
        if (current_is(p, T_optgroup)) pop_current_node(p);
        if (t.tag == T_hr) {
          insert_void(p);
        } else {
          insert_element_for_token(p);
        }
        return true;
      case T_select:
        // A nested <select> acts as an end tag: it closes the open one and is not handled again,
        // so no new select appears.
        add_tree_error(p);
        if (has_element_in_scope(p, {T_select}, kSelectScope, true)) pop_until_select(p);
        return false;
      case T_input:
      case T_keygen:
      case T_textarea:
        add_tree_error(p);
        if (!has_element_in_scope(p, {T_select}, kSelectScope, true)) return false;
        pop_until_select(p);
        // These controls can't be inside a select, so it is closed and the tag is retried outside.
        // Without an open select the tag was already dropped above.
        p.reprocess = true;
        return false;
      case T_script:
      case T_template:
        return handle_in_head(p);
      default:
        return error(p);
    }
  }
  if (t.type == kTokEndTag) {
    switch (t.tag) {
      case T_optgroup:
        // An option directly inside the optgroup is closed along with it. The size test guards the
        // access to the second element from the top.
        if (current_is(p, T_option) && p.open_elements.size() >= 2 &&
            is_html(p, p.open_elements[p.open_elements.size() - 2], T_optgroup))
          pop_current_node(p);
        if (!current_is(p, T_optgroup)) return error(p);
        pop_current_node(p);
        return true;
      case T_option:
        if (!current_is(p, T_option)) return error(p);
        pop_current_node(p);
        return true;
      case T_select:
        if (!has_element_in_scope(p, {T_select}, kSelectScope, true)) return error(p);
        pop_until_select(p);
        return true;
      case T_template:
        return handle_in_head(p);
      default:
        break;
    }
  }
  // Other tags and token types are dropped with an error, so markup such as <b> inside a select
  // leaves only its text.
  return error(p);
}

bool handle_in_template(HtmlParser& p) {
  bump(p.statistics[M_IN_TEMPLATE * kTokenTypeCount + p.current_token.type]);
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
    case kTokCharacter:
    case kTokNul:
    case kTokComment:
    case kTokDoctype:
    case kTokCdata:
      return handle_in_body(p);
    case kTokEof: {
      // Without an open template the parse ends here, with no error.
      if (!has_element_in_scope(p, {T_template}, kHtmlOnly)) {
        p.done = true;
        return true;
      }
      add_tree_error(p);
      pop_until_tag(p, T_template);
      clear_to_last_marker(p);
      if (!p.template_modes.empty()) p.template_modes.pop_back();
      reset_insertion_mode(p);
      // Each pass closes one template and retries the end of input, so two nested templates take
      // two passes and give two errors.
      p.reprocess = true;
      return false;
    }
    default:
      break;
  }
  if (is_start_in(t, kTemplateInHead) || is_end(t, T_template)) return handle_in_head(p);
  if (t.type == kTokStartTag) {
    // The first content tag decides how the rest of the template is parsed, as if the surrounding
    // table parts were there: a <td> selects the row mode, and a <div> the body mode.
    if (kTemplateToTable.has_token(t.tag)) {
      switch_template_mode(p, M_IN_TABLE);
    } else if (t.tag == T_col) {
      switch_template_mode(p, M_IN_COLUMN_GROUP);
    } else if (t.tag == T_tr) {
      switch_template_mode(p, M_IN_TABLE_BODY);
    } else if (t.tag == T_td || t.tag == T_th) {
      switch_template_mode(p, M_IN_ROW);
    } else {
      switch_template_mode(p, M_IN_BODY);
    }
    return true;
  }
  return error(p);
}

// Runs the current token through one mode, once. If p.reprocess is set afterwards, the same token
// has to be passed in again, by then usually under a different mode.
bool handle_token(HtmlParser& p) {
  const std::uint32_t mode = p.insertion_mode;
  // These five count the token themselves because other modes also call them directly. Counting
  // here as well would count it twice for the same mode.
  switch (mode) {
    case M_IN_HEAD: return handle_in_head(p);
    case M_IN_TABLE: return handle_in_table(p);
    case M_IN_SELECT: return handle_in_select(p);
    case M_IN_TEMPLATE: return handle_in_template(p);
    case M_IN_BODY: return handle_in_body(p);
    default: break;
  }
  // The range test protects the counter table from an unknown mode, which the switch below then
  // accepts without doing anything.
  if (mode < kModeCount) bump(p.statistics[mode * kTokenTypeCount + p.current_token.type]);
  switch (mode) {
    case M_INITIAL: return mode_initial(p);
    case M_BEFORE_HTML: return mode_before_html(p);
    case M_BEFORE_HEAD: return mode_before_head(p);
    case M_IN_HEAD_NOSCRIPT: return mode_in_head_noscript(p);
    case M_AFTER_HEAD: return mode_after_head(p);
    case M_TEXT: return mode_text(p);
    case M_IN_TABLE_TEXT: return mode_in_table_text(p);
    case M_IN_CAPTION: return mode_in_caption(p);
    case M_IN_COLUMN_GROUP: return mode_in_column_group(p);
    case M_IN_TABLE_BODY: return mode_in_table_body(p);
    case M_IN_ROW: return mode_in_row(p);
    case M_IN_CELL: return mode_in_cell(p);
    case M_IN_SELECT_IN_TABLE: return mode_in_select_in_table(p);
    case M_AFTER_BODY: return mode_after_body(p);
    case M_IN_FRAMESET: return mode_in_frameset(p);
    case M_AFTER_FRAMESET: return mode_after_frameset(p);
    case M_AFTER_AFTER_BODY: return mode_after_after(p, false);
    case M_AFTER_AFTER_FRAMESET: return mode_after_after(p, true);
    default: return true;
  }
}

}  // namespace folia::tansy
