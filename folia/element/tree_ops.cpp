/*
 * Links and unlinks elements and reads tag names and text out of the tree. Append and remove keep
 * a child's parent and the parent's child list in step, and both drop the sibling index, which
 * describes the order before the change. The "fo-" helpers are built on them: a part is an
 * ordinary element told from page content by its tag prefix alone.
 */
#include "folia/element/tree_ops.h"

#include <algorithm>
#include <vector>

#include "folia/document/document.h"

namespace folia {

namespace {

bool has_part_tag(const Document& doc, const StringIdTable& names, ElementId id) {
  std::string tag = element_tag_name(doc, names, id);
  return tag.size() > 2 && tag.starts_with("fo-");
}

bool tag_is(const Element& e, StringId tag) { return e.is_tag() && e.tag_name == tag; }

}  // namespace

void element_append_child(Document& doc, ElementId parent, ElementId child) {
  Element& p = document_element(doc, parent);
  Element& c = document_element(doc, child);
  // The parent's kind decides what happens. A refused child keeps the parent it had and joins no
  // list, and the caller gets no sign of it.
  switch (p.kind) {
    case ElementKind::kTable:
      if (!c.is_tag()) return;
      if (c.tag_name != names::kTbody && c.tag_name != names::kTfoot && c.tag_name != names::kThead &&
          c.tag_name != names::kCaption && c.tag_name != names::kColgroup) {
        return;
      }
      break;
    case ElementKind::kScript: {
      std::string text;
      // The text is copied now, so later changes to the child do not reach the script.
      element_append_text_content(doc, child, text);
      p.text += text;
      return;
    }
    case ElementKind::kStyle:
      if (c.kind == ElementKind::kText || c.kind == ElementKind::kSpace) p.side.write().style_texts.push_back(child);
      return;
    default:
      if (!p.is_tag()) return;
      break;
  }
  // A former parent's list is not touched here: a child that moves has to be removed from it
  // first, or two lists would hold it.
  c.parent = parent;
  p.children.push_back(child);
  doc.sibling_index.forget();
}

// The climb goes on past the first match up to the top, so for an svg nested in an svg the outer
// one wins. The element itself counts.
std::optional<ElementId> outermost_svg_root(const Document& doc, ElementId id) {
  std::optional<ElementId> root;
  for (std::optional<ElementId> at = id; at; at = document_element(doc, *at).parent) {
    if (document_element(doc, *at).kind == ElementKind::kSvg) root = *at;
  }
  return root;
}

void element_remove_child(Document& doc, ElementId parent, ElementId child) {
  Element& p = document_element(doc, parent);
  Element& c = document_element(doc, child);
  if (!p.is_tag() || c.parent != parent) return;
  c.parent.reset();
  // Takes out each occurrence of the child, not just the first.
  p.children.erase(std::remove(p.children.begin(), p.children.end(), child), p.children.end());
  doc.sibling_index.forget();
}

std::string element_tag_name(const Document& doc, const StringIdTable& names, ElementId id) {
  const Element& e = document_element(doc, id);
  if (e.kind == ElementKind::kScript) return "script";
  if (e.kind == ElementKind::kStyle) return "style";
  if (!e.is_tag()) return {};
  // The table must be the one the tag was interned in, as the result is dereferenced untested.
  return *names.name(e.tag_name);
}

void element_append_text_content(const Document& doc, ElementId id, std::string& out) {
  const Element& e = document_element(doc, id);
  switch (e.kind) {
    case ElementKind::kText:
    case ElementKind::kSpace:
    case ElementKind::kComment:
    case ElementKind::kCdata: out += e.text; return;
    case ElementKind::kScript:
    case ElementKind::kStyle: return;
    default:
      for (ElementId c : e.children) element_append_text_content(doc, c, out);
  }
}

// `done` must be false on entry. It is shared by the recursion, so an option taken inside an
// optgroup also ends the loops of the outer levels.
void select_selected_option_text(const Document& doc, ElementId id, bool first_any, std::string& out, bool& done) {
  for (ElementId c : document_element(doc, id).children) {
    if (done) return;
    const Element& child = document_element(doc, c);
    if (tag_is(child, names::kOptgroup)) {
      select_selected_option_text(doc, c, first_any, out, done);
    } else if (tag_is(child, names::kOption) && (first_any || child.attributes.count("selected"))) {
      element_append_text_content(doc, c, out);
      done = true;
    }
  }
}

// An empty or unknown type counts as text entry, since just the listed names are excluded.
bool input_type_is_text_entry(std::string_view type) {
  static constexpr std::string_view kSpecial[] = {"file",  "radio", "range",  "color",  "reset",
                                                  "image", "hidden", "button", "submit", "checkbox"};
  return std::find(std::begin(kSpecial), std::end(kSpecial), type) == std::end(kSpecial);
}

void element_remove_anonymous_parts(Document& doc, const StringIdTable& names, ElementId id) {
  // The parts are gathered first because each removal changes the child list this loop walks.
  std::vector<ElementId> parts;
  for (ElementId c : document_element(doc, id).children) {
    if (has_part_tag(doc, names, c)) parts.push_back(c);
  }
  for (ElementId c : parts) element_remove_child(doc, id, c);
}

std::string element_text_without_parts(const Document& doc, const StringIdTable& names, ElementId id) {
  std::string out;
  for (ElementId c : document_element(doc, id).children) {
    if (!has_part_tag(doc, names, c)) element_append_text_content(doc, c, out);
  }
  return out;
}

ElementId element_add_anonymous_part(Document& doc, StringIdTable& names, ElementId parent, std::string_view tag,
                                     std::string_view style, std::string_view content) {
  // `tag` has to start with "fo-" for the removal and text helpers to recognize the part; this is
  // not checked here. The id is returned even if the parent's kind makes the last append refuse
  // the part.
  ElementId part = element_create(doc, ElementKind::kGeneric);
  element_set_tag_name(doc, names, part, tag);
  element_set_attribute(doc, names, part, "style", style);
  if (!content.empty()) element_append_child(doc, part, document_create_text_element(doc, content, false));
  element_append_child(doc, parent, part);
  return part;
}

}  // namespace folia
