// The in-body insertion mode.
#include "folia/tansy/parser.h"

namespace folia::tansy {
namespace {

using namespace sets;

// Start tags that need nothing more than closing an open p and inserting the element. Tags with
// extra state, such as pre, form, li and the headings, have their own cases in start_tag, which
// run before this set is consulted.
constexpr TagSet kBlockStarters{T_address, T_article, T_aside, T_blockquote, T_center, T_details, T_dialog,
                                T_dir,     T_div,     T_dl,    T_fieldset,   T_figcaption, T_figure, T_footer,
                                T_header,  T_hgroup,  T_main,  T_menu,       T_nav,    T_ol,      T_p,
                                T_search,  T_section, T_summary, T_ul};
// Not the mirror of kBlockStarters: button, listing and pre join because their end tags need no
// special step, while p is absent because end_tag may have to create a p for it.
constexpr TagSet kBlockEnders{T_address, T_article, T_aside,  T_blockquote, T_button, T_center, T_details,
                              T_dialog,  T_dir,     T_div,    T_dl,         T_fieldset, T_figcaption, T_figure,
                              T_footer,  T_header,  T_hgroup, T_listing,    T_main,   T_menu,   T_nav,
                              T_ol,      T_pre,     T_search, T_section,    T_summary, T_ul};
// The tags a and nobr are left out because start_tag must first deal with an earlier open one.
// They do appear in kAdoptionEnd, since their end tags need no such difference.
constexpr TagSet kFormattingTags{T_b, T_big, T_code, T_em, T_font, T_i, T_s, T_small, T_strike, T_strong, T_tt, T_u};
// Elements that are popped as soon as they are inserted. T_image belongs here because start_tag
// turns it into T_img on this path.
constexpr TagSet kVoid{T_area, T_br, T_embed, T_image, T_img, T_keygen, T_wbr};
constexpr TagSet kIgnoredStart{T_caption, T_col, T_colgroup, T_frame, T_head, T_tbody,
                               T_td,      T_tfoot, T_th,     T_thead, T_tr};
constexpr TagSet kAllowedAtEndOfBody{T_dd, T_dt, T_li, T_optgroup, T_option, T_p, T_rb, T_rp, T_rt,
                                     T_rtc, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr, T_body, T_html};
constexpr TagSet kAllowedAtEof{T_dd, T_dt, T_li, T_p, T_tbody, T_td, T_tfoot, T_th, T_thead, T_tr, T_body, T_html};
// Start tags that start_tag passes on to handle_in_head, so that their rules exist in one place.
constexpr TagSet kInHeadStart{T_base, T_basefont, T_bgsound, T_link, T_meta, T_noframes, T_script, T_style,
                              T_template, T_title};
constexpr TagSet kAdoptionEnd{T_a, T_b, T_big, T_code, T_em, T_font, T_i, T_nobr, T_s, T_small, T_strike, T_strong,
                              T_tt, T_u};

// Records the error and yields false, so a handler can write "return error(p)". False reports a
// parse error for the token; it does not stop the parse.
bool error(HtmlParser& p) {
  add_tree_error(p);
  return false;
}

// Inserts the element and hands its content to the tokenizer state given. The mode to come back to
// lives in the single slot original_insertion_mode, which mode_text reads when the element ends.
void text_mode(HtmlParser& p, std::uint32_t tokenizer_state) {
  insert_element_for_token(p);
  p.tokenizer.state = tokenizer_state;
  // Must come before the next assignment, or M_TEXT itself would be saved and the parser would
  // never leave text mode.
  p.original_insertion_mode = p.insertion_mode;
  p.insertion_mode = M_TEXT;
}

// The element is pushed and popped at once, so it can't receive children. Setting
// self_closing_acknowledged accepts a trailing slash, as in <hr/>.
void insert_void(HtmlParser& p) {
  insert_element_for_token(p);
  pop_current_node(p);
  p.self_closing_acknowledged = true;
}

// The li / dd / dt walk: close an open item of the same kind first.
void close_list_item(HtmlParser& p, std::initializer_list<std::uint32_t> kinds) {
  p.frameset_ok = false;
  // Walks from the innermost element outwards. With ul, li, p open, a new <li> passes the p, finds
  // the li and closes it; with ul, li, ul open, the inner ul stops the walk and the outer li stays
  // open.
  for (std::size_t k = p.open_elements.size(); k-- > 0;) {
    NodeIndex n = p.open_elements[k];
    const ElementData& e = element(p, n);
    bool hit = false;
    for (auto t : kinds)
      if (e.ns == kNsHtml && e.tag == t) hit = true;
    if (hit) {
      // Uses the tag of the element found, not of the token, because a <dt> may close an open dd.
      // The loop has to end here, as closing changes the stack that k indexes.
      close_element(p, kNsHtml, e.tag);
      break;
    }
    // A special element is a barrier, except address, div and p, which the walk looks through:
    // <li><div><li> still closes the first li.
    if (in_set(p, n, kSpecial) && !(e.ns == kNsHtml && (e.tag == T_address || e.tag == T_div || e.tag == T_p)))
      break;
    if (k == 0) break;
  }
  // Runs after the item is closed, so it only concerns a p that is still open around the new item.
  close_p_element(p);
  insert_element_for_token(p);
}

// The end-of-body check: one error at the first element not allowed open.
void check_end_of_body(HtmlParser& p) {
  // Goes from the root upwards and stops at the first offender, so </body> costs at most one error
  // here, while the end-of-file branch of handle_in_body records one per offending element.
  for (NodeIndex n : p.open_elements) {
    if (!in_set(p, n, kAllowedAtEndOfBody)) {
      add_tree_error(p);
      return;
    }
  }
}

// Tags with rules of their own are settled in the switch; the rest are tried against the tag sets,
// and what is left becomes an ordinary element. Setting p.reprocess asks for the same token to be
// handled again.
bool start_tag(HtmlParser& p) {
  HtmlToken& t = p.current_token;
  const std::uint32_t tag = t.tag;
  switch (tag) {
    case T_html:
      add_tree_error(p);
      // A second <html> never makes an element. Its attributes go to the existing root, unless a
      // template is open or there is no root yet.
      if (template_on_stack(p) || !p.root) return false;
      merge_attributes(p, *p.root);
      return false;
    case T_body: {
      add_tree_error(p);
      // The body, when there is one, sits at index 1 just above html. The size test must come
      // first because it guards that index.
      if (p.open_elements.size() < 2 || !is_html(p, p.open_elements[1], T_body) || template_on_stack(p)) return false;
      p.frameset_ok = false;
      merge_attributes(p, p.open_elements[1]);
      return false;
    }
    case T_frameset: {
      add_tree_error(p);
      // A frameset may replace the body only while frameset_ok is still true; a non-space
      // character or a <table>, for instance, has cleared it by then.
      if (p.open_elements.size() < 2 || !is_html(p, p.open_elements[1], T_body) || !p.frameset_ok) return false;
      // Kept in a local because the following loop pops the body off the stack, and it still has
      // to be detached from the tree.
      NodeIndex body = p.open_elements[1];
      while (p.open_elements.size() > 1) pop_current_node(p);
      clear_to_last_marker(p);
      remove_from_parent(p, body);
      insert_element_for_token(p);
      p.insertion_mode = M_IN_FRAMESET;
      return false;
    }
    case T_h1: case T_h2: case T_h3: case T_h4: case T_h5: case T_h6: {
      close_p_element(p);
      bool ok = true;
      // Only the current node is looked at: <h1><h2> makes siblings, with an error, but in
      // <h1><b><h2> the h2 nests inside the b.
      if (!p.open_elements.empty() && in_set(p, current_node(p), kHeadings) && ns_of(p, current_node(p)) == kNsHtml) {
        ok = error(p);
        pop_current_node(p);
      }
      insert_element_for_token(p);
      return ok;
    }
    case T_pre:
    case T_listing:
      close_p_element(p);
      insert_element_for_token(p);
      // A line feed directly after <pre> or <listing> is not part of the content, so the next one
      // is to be dropped.
      p.ignore_next_line_feed = true;
      p.frameset_ok = false;
      return true;
    case T_form: {
      // Inside a template, forms may nest and form_element is left alone, so this one answer
      // decides both whether to reject the tag and whether to store the new node.
      bool tmpl = template_on_stack(p);
      if (p.form_element && !tmpl) return error(p);
      close_p_element(p);
      NodeIndex f = insert_element_for_token(p);
      if (!tmpl) p.form_element = f;
      return true;
    }
    case T_li:
      close_list_item(p, {T_li});
      return true;
    case T_dd:
    case T_dt:
      close_list_item(p, {T_dd, T_dt});
      return true;
    case T_plaintext:
      close_p_element(p);
      insert_element_for_token(p);
      // No handler here sets the state back, so what follows is read as plain text.
      p.tokenizer.state = S_PLAINTEXT;
      return true;
    case T_button:
      // An open button is closed and the token is run again; on that second pass no button is in
      // scope, so the new one is inserted below.
      if (has_element_in_scope(p, {T_button}, kDefaultScope)) {
        add_tree_error(p);
        close_element(p, kNsHtml, T_button);
        p.reprocess = true;
        return false;
      }
      reconstruct_active_formatting_elements(p);
      insert_element_for_token(p);
      p.frameset_ok = false;
      return true;
    case T_a: {
      bool ok = true;
      if (auto k = find_formatting_element(p, T_a)) {
        ok = error(p);
        // The node is remembered instead of the index, because adoption_agency may change the list
        // and make *k stale.
        NodeIndex a = p.active_formatting[*k];
        adoption_agency(p, T_a);
        // The adoption agency may or may not have taken the old link out already, so it is looked
        // up again and then removed from the list and the stack.
        if (auto j = formatting_index(p, a))
          p.active_formatting.erase(p.active_formatting.begin() + static_cast<std::ptrdiff_t>(*j));
        remove_open(p, a);
      }
      reconstruct_active_formatting_elements(p);
      push_active_formatting_element(p, insert_element_for_token(p));
      return ok;
    }
    case T_nobr: {
      bool ok = true;
      // Comes before the scope test because rebuilding may itself reopen a nobr, which must then
      // be closed.
      reconstruct_active_formatting_elements(p);
      if (has_element_in_scope(p, {T_nobr}, kDefaultScope)) {
        ok = error(p);
        adoption_agency(p, T_nobr);
        // Closing the old nobr can also close formatting elements inside it; they are reopened
        // here before the new one goes in.
        reconstruct_active_formatting_elements(p);
      }
      push_active_formatting_element(p, insert_element_for_token(p));
      return ok;
    }
    case T_applet:
    case T_marquee:
    case T_object:
      reconstruct_active_formatting_elements(p);
      insert_element_for_token(p);
      // The marker keeps formatting elements from outside from being rebuilt inside this element.
      // The matching end tag clears the list back to it.
      push_active_formatting_element(p, kMarker);
      p.frameset_ok = false;
      return true;
    case T_table: {
      // In quirks mode, value 1 from quirks_decision, a table may stay inside an open p. With 0 or
      // 2 the p is closed first.
      if (node_document(p.nodes[0]).quirks_mode != 1) close_p_element(p);
      insert_element_for_token(p);
      p.frameset_ok = false;
      p.insertion_mode = M_IN_TABLE;
      return true;
    }
    case T_input: {
      reconstruct_active_formatting_elements(p);
      // Read before the element is inserted, so the answer can't depend on what insertion does to
      // the token. A hidden input leaves frameset_ok untouched.
      bool hidden = attribute_value_is(t.attributes, "type", "hidden");
      insert_void(p);
      if (!hidden) p.frameset_ok = false;
      return true;
    }
    case T_param:
    case T_source:
    case T_track:
      insert_void(p);
      return true;
    case T_hr:
      close_p_element(p);
      insert_void(p);
      p.frameset_ok = false;
      return true;
    case T_isindex: {
      reconstruct_active_formatting_elements(p);
      insert_element_for_token(p);
      // An isindex stays open like an ordinary element unless the tag is written with a slash.
      if (t.self_closing) {
        pop_current_node(p);
        p.self_closing_acknowledged = true;
      }
      return true;
    }
    case T_textarea:
      text_mode(p, S_RCDATA);
      p.ignore_next_line_feed = true;
      p.frameset_ok = false;
      return true;
    case T_xmp:
      close_p_element(p);
      reconstruct_active_formatting_elements(p);
      p.frameset_ok = false;
      text_mode(p, S_RAWTEXT);
      return true;
    case T_iframe:
      p.frameset_ok = false;
      text_mode(p, S_RAWTEXT);
      return true;
    case T_noembed:
      text_mode(p, S_RAWTEXT);
      return true;
    case T_select: {
      reconstruct_active_formatting_elements(p);
      insert_element_for_token(p);
      p.frameset_ok = false;
      std::uint32_t m = p.insertion_mode;
      // In the table modes the variant is needed whose handler lets a table tag break out of the
      // select. A <select> met in a cell thus gives M_IN_SELECT_IN_TABLE, and one met in plain
      // body gives M_IN_SELECT.
      p.insertion_mode = (m == M_IN_TABLE || m == M_IN_CAPTION || m == M_IN_TABLE_BODY || m == M_IN_ROW || m == M_IN_CELL)
                             ? M_IN_SELECT_IN_TABLE
                             : M_IN_SELECT;
      return true;
    }
    case T_optgroup:
    case T_option:
      if (current_is(p, T_option)) pop_current_node(p);
      reconstruct_active_formatting_elements(p);
      insert_element_for_token(p);
      return true;
    case T_rb:
    case T_rtc:
      if (has_element_in_scope(p, {T_ruby}, kDefaultScope)) generate_implied_end_tags(p);
      insert_element_for_token(p);
      return true;
    case T_rp:
    case T_rt: {
      bool ok = true;
      if (has_element_in_scope(p, {T_ruby}, kDefaultScope)) {
        // An open rtc is spared, because rt and rp may be its children. The check below only
        // reports a wrong parent; the element is inserted anyway.
        generate_implied_end_tags(p, T_rtc);
        if (!current_is(p, T_ruby) && !current_is(p, T_rtc)) ok = error(p);
      }
      insert_element_for_token(p);
      return ok;
    }
    case T_math:
    case T_svg: {
      reconstruct_active_formatting_elements(p);
      // Attribute names are corrected on the token, so this has to happen before the node is built
      // from it.
      if (tag == T_math) {
        adjust_mathml_attributes(p);
      } else {
        adjust_svg_attributes(p);
      }
      adjust_foreign_attributes(p);
      insert_foreign_element(p, tag == T_math ? kNsMathml : kNsSvg);
      // For foreign elements the slash really closes: <svg/> leaves nothing open, whereas <div/>
      // would stay open.
      if (t.self_closing) {
        pop_current_node(p);
        p.self_closing_acknowledged = true;
      }
      return true;
    }
    default:
      break;
  }
  if (kInHeadStart.has_token(tag)) return handle_in_head(p);
  if (kBlockStarters.has_token(tag)) {
    close_p_element(p);
    insert_element_for_token(p);
    return true;
  }
  if (kFormattingTags.has_token(tag)) {
    reconstruct_active_formatting_elements(p);
    push_active_formatting_element(p, insert_element_for_token(p));
    return true;
  }
  if (kVoid.has_token(tag)) {
    bool ok = true;
    std::uint32_t extra = 0;
    if (tag == T_image) {
      ok = error(p);
      // The token is renamed before insertion so that the node becomes an img. The extra flag is
      // the trace on the node that the source said image.
      t.tag = T_img;
      extra = kFlagFromImage;
    }
    reconstruct_active_formatting_elements(p);
    NodeIndex n = insert_element_for_token(p);
    p.nodes[n].parse_flags |= extra;
    pop_current_node(p);
    p.self_closing_acknowledged = true;
    p.frameset_ok = false;
    return ok;
  }
  if (kIgnoredStart.has_token(tag)) return error(p);
  reconstruct_active_formatting_elements(p);
  insert_element_for_token(p);
  return true;
}

// Most branches first check that a matching element is in scope and ignore the tag with an error
// if not, so a stray end tag can't close elements beyond a scope boundary.
bool end_tag(HtmlParser& p) {
  const std::uint32_t tag = p.current_token.tag;
  switch (tag) {
    case T_template:
      return handle_in_head(p);
    case T_body:
    case T_html: {
      if (!has_element_in_scope(p, {T_body}, kDefaultScope)) return error(p);
      check_end_of_body(p);
      p.insertion_mode = M_AFTER_BODY;
      // Nothing is popped, so the body stays open for late content. For </html> the token runs
      // again in mode_after_body, which records the end of the root.
      if (tag == T_body) {
        if (p.open_elements.size() > 1) record_end_tag(p, p.open_elements[1]);
      } else {
        p.reprocess = true;
      }
      return true;
    }
    case T_form: {
      if (template_on_stack(p)) {
        if (!has_element_in_scope(p, {T_form}, kDefaultScope)) return error(p);
        generate_implied_end_tags(p);
        bool ok = true;
        if (!current_is(p, T_form)) ok = error(p);
        pop_until_tag(p, T_form);
        return ok;
      }
      std::optional<NodeIndex> node = p.form_element;
      // Cleared even if the tag then turns out to be stray, so that a later <form> is accepted
      // again.
      p.form_element.reset();
      if (!node || !node_in_scope(p, node)) return error(p);
      generate_implied_end_tags(p);
      bool ok = true;
      // Pending text is written out before the stack changes under it.
      flush_text_buffer(p);
      if (current_node(p) == *node) {
        record_end_tag(p, *node);
      } else {
        ok = error(p);
      }
      // Takes out only the form. In <form><div></form> the div stays open and current, and the
      // mismatch was reported above.
      remove_open(p, *node);
      return ok;
    }
    case T_p:
      // A </p> with no open p yields an empty p: one is inserted and the token runs again, this
      // time finding it in scope and closing it.
      if (!has_element_in_scope(p, {T_p}, kButtonScope)) {
        add_tree_error(p);
        insert_element_of_tag(p, T_p, kFlagFromEndTag);
        p.reprocess = true;
        return false;
      }
      return close_element(p, kNsHtml, T_p);
    case T_li:
      if (!has_element_in_scope(p, {T_li}, kListItemScope)) return error(p);
      return close_element(p, kNsHtml, T_li);
    case T_dd:
    case T_dt:
      if (!has_element_in_scope(p, {tag}, kDefaultScope)) return error(p);
      return close_element(p, kNsHtml, tag);
    case T_h1: case T_h2: case T_h3: case T_h4: case T_h5: case T_h6: {
      // An end tag of one level closes a heading of another: </h2> after <h1> closes the h1, with
      // an error because the current node is not an h2.
      if (!has_element_in_scope(p, {T_h1, T_h2, T_h3, T_h4, T_h5, T_h6}, kDefaultScope)) return error(p);
      generate_implied_end_tags(p);
      bool ok = true;
      if (!current_is(p, tag)) ok = error(p);
      pop_until_tags(p, kHeadings);
      return ok;
    }
    case T_applet:
    case T_marquee:
    case T_object:
      if (!has_element_in_scope(p, {tag}, kDefaultScope)) return error(p);
      close_element(p, kNsHtml, tag);
      clear_to_last_marker(p);
      return true;
    // A </br> is treated as <br>, with an error and a flag showing that the element came from an
    // end tag.
    case T_br: {
      add_tree_error(p);
      reconstruct_active_formatting_elements(p);
      insert_element_of_tag(p, T_br, kFlagFromEndTag);
      pop_current_node(p);
      return false;
    }
    default:
      break;
  }
  if (kBlockEnders.has_token(tag)) {
    if (!has_element_in_scope(p, {tag}, kDefaultScope)) return error(p);
    return close_element(p, kNsHtml, tag);
  }
  if (kAdoptionEnd.has_token(tag)) return adoption_agency(p, tag);
  return in_body_any_other_end_tag(p);
}

}  // namespace

// Looks outwards for an element the current token names and closes everything down to it. The
// match is tested before the barrier, and a special element that doesn't match ends the search, so
// </span> can't close a span across a div.
bool in_body_any_other_end_tag(HtmlParser& p) {
  const std::uint32_t tag = p.current_token.tag;
  for (std::size_t k = p.open_elements.size(); k-- > 0;) {
    NodeIndex n = p.open_elements[k];
    if (end_tag_names(p, n)) {
      // Implied end tags, but not for an element of this same tag.
      while (!p.open_elements.empty()) {
        NodeIndex c = p.open_elements.back();
        if (c == n || !in_set(p, c, kImpliedEnd) || is_html(p, c, tag)) break;
        pop_current_node(p);
      }
      pop_until_node(p, n);
      return true;
    }
    if (in_set(p, n, kSpecial)) return error(p);
  }
  return true;
}

// The counters are a table with a row per mode and a column per token type. Other modes call this
// directly, so whitespace after the body is counted once under M_AFTER_BODY and once under
// M_IN_BODY.
bool handle_in_body(HtmlParser& p) {
  bump(p.statistics[M_IN_BODY * kTokenTypeCount + p.current_token.type]);
  HtmlToken& t = p.current_token;
  switch (t.type) {
    case kTokWhitespace:
      reconstruct_active_formatting_elements(p);
      append_to_text_buffer(p, t.code_point);
      return true;
    case kTokCharacter:
    case kTokCdata:
      reconstruct_active_formatting_elements(p);
      append_to_text_buffer(p, t.code_point);
      // Only real text rules out a later frameset; the whitespace case above leaves the flag
      // alone.
      p.frameset_ok = false;
      return true;
    case kTokNul:
      return error(p);
    case kTokComment:
      insert_comment(p, current_node(p));
      return true;
    case kTokDoctype:
      return error(p);
    case kTokEof: {
      // With templates open, the end of input first has to unwind them, which handle_in_template
      // does one at a time.
      if (!p.template_modes.empty()) return handle_in_template(p);
      bool ok = true;
      for (NodeIndex n : p.open_elements)
        if (!in_set(p, n, kAllowedAtEof)) ok = error(p);
      p.done = true;
      return ok;
    }
    case kTokStartTag:
      return start_tag(p);
    case kTokEndTag:
      return end_tag(p);
    default:
      return true;
  }
}

}  // namespace folia::tansy
