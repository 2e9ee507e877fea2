/*
 * Applies the accepted text, src, attribute and style changes of a patch and works out, for each,
 * how little has to be redone afterwards. The flags for a light patch, kept layout and shallow
 * restyle, and those of the repaint and text-refresh lists, are only ever lowered here, so one
 * demanding change decides for the whole patch. Each entry is judged against the element's old
 * state first and written last; the helpers that read computed styles or declarations rely on that
 * order. Text is patched word by word when its pieces line up with the existing elements, and
 * otherwise gets new elements, with new render items made in place where the tree allows it.
 */
#include "folia/patch/hole_apply.h"

#include <algorithm>
#include <limits>
#include <set>

#include "folia/element/style_subtree.h"
#include "folia/element/text_refill.h"
#include "folia/element/tree_ops.h"
#include "folia/paint/replaced_size.h"
#include "folia/patch/attribute_refill.h"
#include "folia/patch/class_holes.h"
#include "folia/patch/patch_work.h"
#include "folia/render_item/invalidation.h"
#include "folia/render_item/render_tree.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {


// The names whose values differ between the maps, or that only one has.
std::vector<std::string> changed_names(const std::map<std::string, std::string>& a,
                                       const std::map<std::string, std::string>& b) {
  // The first pass finds removed and altered names, the second finds added ones, so no name
  // appears twice. From {a:1, b:2} to {b:3, c:4} the result is a, b, c.
  std::vector<std::string> out;
  for (const auto& [name, value] : a) {
    const auto it = b.find(name);
    if (it == b.end() || it->second != value) out.push_back(name);
  }
  for (const auto& [name, value] : b) {
    if (!a.count(name)) out.push_back(name);
  }
  return out;
}

}  // namespace

// Judges by the display the element has before the change, so it must run before the new style is
// applied. Text that cannot be turned into a map counts as a change of boxes.
bool style_change_keeps_boxes(const Document& doc, ElementId id, std::string_view before, std::string_view after) {
  const Display d = document_element(doc, id).computed.read().display;
  // This range test relies on the order of the Display enumerators: the table parts must stay
  // together between these two.
  const bool table_part = d >= Display::kTableCaption && d <= Display::kTableRowGroup;
  const bool inline_box = d == Display::kInline;
  std::map<std::string, std::string> old_map, new_map;
  if (!style_text_to_map(before, old_map) || !style_text_to_map(after, new_map)) return false;
  for (const std::string& name : changed_names(old_map, new_map)) {
    if (!style_property_is_patchable(inline_box, table_part, name)) return false;
  }
  return true;
}

namespace {

// Looks at the width in the element's current declarations; a missing width, a keyword or another
// kind of value fails.
bool width_is_plain_length(const Element& e) {
  const PropertyValue* width = e.declarations.find(names::kWidth);
  if (!width || width->kind != ValueKind::Length) return false;
  const CssLength* l = width->get_if<CssLength>();
  return l && !l->is_keyword;
}

bool style_needs_substitution(const std::optional<Style>& style) {
  return style && declarations_need_substitution(*style);
}

// Whether a width-only style change may restyle the element alone.
bool shallow_candidate(const Document& doc, const StringIdTable& names, ElementId id) {
  const Element& e = document_element(doc, id);
  static constexpr ElementKind kKinds[] = {ElementKind::kGeneric, ElementKind::kBody, ElementKind::kDivision,
                                           ElementKind::kParagraph};
  if (std::find(std::begin(kKinds), std::end(kKinds), e.kind) == std::end(kKinds)) return false;
  const Display d = e.computed.read().display;
  if (d != Display::kBlock && d != Display::kInlineBlock && d != Display::kFlex && d != Display::kInlineFlex &&
      d != Display::kGrid && d != Display::kInlineGrid) {
    return false;
  }
  // From here on each test rules out an element whose restyle could depend on, or reach, more than
  // its own width.
  if (e.counted || !e.base_style_saved || !e.pseudo_classes.empty()) return false;
  if (declarations_need_substitution(e.declarations) || style_needs_substitution(e.side.read().base_style)) return false;
  if (declarations_name_custom_property(e.declarations, names) ||
      (e.side.read().base_style && declarations_name_custom_property(*e.side.read().base_style, names))) {
    return false;
  }
  // The caller asks before it writes the new style attribute, so this checks the width being
  // replaced.
  if (!width_is_plain_length(e)) return false;
  for (const ElementId child : e.children) {
    const Element& c = document_element(doc, child);
    // Text children have no declarations of interest here and do not stand in the way.
    if (!c.is_tag()) continue;
    if (c.kind == ElementKind::kBefore || c.kind == ElementKind::kAfter || c.counted) return false;
    const PropertyValue* width = c.declarations.find(names::kWidth);
    // A child that inherits its width would have to be restyled along with the element, so the
    // element cannot be handled alone.
    if (width && width->kind == ValueKind::Inherit) return false;
    if (declarations_need_substitution(c.declarations) || style_needs_substitution(c.side.read().base_style)) return false;
  }
  return true;
}

bool has_proper_svg_ancestor(const Document& doc, ElementId id) {
  // The walk starts at the parent, so an SVG element with no SVG above it answers false.
  for (std::optional<ElementId> up = document_element(doc, id).parent; up; up = document_element(doc, *up).parent) {
    if (document_element(doc, *up).kind == ElementKind::kSvg) return true;
  }
  return false;
}

// An attribute change inside an SVG root lists the outermost root; any other
// clears the list's flag.
void list_svg_root(const Document& doc, std::optional<ElementId> id, std::vector<ElementId>& list,
                   std::uint8_t& listed) {
  // The document-wide flag spares the walk up the tree in documents without SVG.
  if (id && doc.has_svg) {
    if (const std::optional<ElementId> root = outermost_svg_root(doc, *id)) {
      list.push_back(*root);
      return;
    }
  }
  listed = 0;
}

void list_by_level(const Document& doc, bool text_child_repaint, std::optional<ElementId> id, std::uint32_t level,
                   std::vector<ElementId>& list, std::uint8_t& listed) {
  // Level 1 lists the element, 2 its outermost SVG root, 3 the element with its text children, and
  // any other value clears the flag. Level 1 demands an element, while levels 2 and 3 without one
  // just clear the flag.
  if (level == 1) {
    if (!id) kelvo::fatal("an attribute hole has its element");
    list.push_back(*id);
  } else if (level == 2) {
    list_svg_root(doc, id, list, listed);
  } else if (level == 3) {
    if (doc.has_svg && id && outermost_svg_root(doc, *id)) {
      // Text inside an SVG root cannot be listed on its own at this level, so the list is given
      // up.
      listed = 0;
    } else if (!collect_text_repaint(doc, text_child_repaint, id, list)) {
      listed = 0;
    }
  } else {
    listed = 0;
  }
}

std::string accepted_value(DocumentContainerHandle& ctx, const Document& doc, ElementId id, const std::string& name,
                           const std::string& text, bool svg) {
  const std::map<std::string, std::string> map{{name, text}};
  // The container is asked about the element with this one attribute alone. A refusal gives an
  // empty string, which the callers then write as the attribute's value, so the old value does not
  // survive.
  if (!ctx.container.element_allowed(element_tag_name(doc, ctx.names, id), svg, map)) return {};
  const auto it = map.find(name);
  return it == map.end() ? std::string() : it->second;
}

// The inline-content item of `parent` that shows exactly `old_elements`,
// reached from the root item; none when the tree shows them otherwise.
std::optional<RenderItemRef> text_items_holder(const Document& doc, ElementId parent,
                                               const std::vector<ElementId>& old_elements) {
  if (!doc.root_item) return std::nullopt;
  for (const RenderItemRef ref : document_element(doc, parent).render_items) {
    const RenderItem* r = doc.render_items.get(ref);
    if (!r) return std::nullopt;  // the list is out of date: leave it to a rebuild
    // Both the number of items and their order must match the old elements, because the caller
    // replaces all children of this item.
    if (r->kind != RenderItemKind::kInlineContext || r->children.size() != old_elements.size()) continue;
    bool shows_old = true;
    for (std::size_t k = 0; k < old_elements.size() && shows_old; ++k) {
      const RenderItem* c = doc.render_items.get(r->children[k]);
      shows_old = c && c->element == old_elements[k];
    }
    if (!shows_old) continue;
    RenderItemRef top = ref;
    // Climbs to the topmost item, so that an item left in a detached tree is not taken for one in
    // the current tree.
    for (const RenderItem* at = r; at->parent;) {
      top = *at->parent;
      at = doc.render_items.get(top);
      if (!at) return std::nullopt;
    }
    if (top == *doc.root_item) return ref;
  }
  return std::nullopt;
}

// Replaces the text items of a paragraph-like parent whose only children
// were the hole's text elements by items of the new elements, keeping the
// rest of the render tree; false when no item holds exactly the old ones.
bool rebuild_text_items(Document& doc, DocumentContainerHandle& ctx, ElementId parent,
                        const std::vector<ElementId>& old_elements, const std::vector<ElementId>& made) {
  const std::optional<RenderItemRef> holder = text_items_holder(doc, parent, old_elements);
  if (!holder) return false;
  const RenderItemRef r = *holder;
  // A copy, because draining the item below empties the list it comes from.
  const std::vector<RenderItemRef> old_items = doc.render_items.get(r)->children;
  // References to the old items leave the dirty list before the items are released, so no later
  // pass looks up a released item.
  std::erase_if(doc.dirty_items, [&](RenderItemRef d) {
    return std::find(old_items.begin(), old_items.end(), d) != old_items.end();
  });
  for (const RenderItemRef c : render_item_drain_children(doc.render_items, r, 0, old_items.size())) {
    render_item_release(doc, c);
  }
  for (const ElementId e : made) {
    // An item takes its box edges from the style it is made with: the new
    // run is styled first, as a fresh build styles before it builds.
    style_subtree(doc, ctx, e, false);
    const std::optional<RenderItemRef> item = create_render_items(doc, ctx, e, r);
    if (!item) kelvo::fatal("a text makes a render item");
    render_item_append_child(doc.render_items, r, render_item_init(doc, ctx, *item));
  }
  // The new items have no layout yet, so their holder has to be laid out again.
  render_item_mark_for_layout(doc, ctx.release_option != 0, r);
  // A partial rebuild counts as a build too, so anything that compares this counter sees that the
  // items have changed.
  if (doc.render_tree_builds == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("render tree builds overflow");
  ++doc.render_tree_builds;
  return true;
}

void rebuild_text_hole(Document& doc, DocumentContainerHandle& ctx, PatchWork& work, TemplateHole& hole,
                       std::string_view text) {
  std::vector<ElementId> made;
  ctx.container.split_text(cut_at_nul(text), [&](std::string_view piece, bool space) {
    made.push_back(document_create_text_element(doc, piece, space));
  });
  // The number added is capped at kMaxTextPieces, which bounds the value before it is narrowed to
  // 32 bits.
  doc.piece_count += static_cast<std::int32_t>(std::min<std::size_t>(made.size(), kMaxTextPieces));
  // A copy, since the hole's own list is overwritten below while the old ids are still needed to
  // find their render items.
  const std::vector<ElementId> old_elements = hole.element_ids;
  // The hole must still have at least one element with a parent; that is the only way to find
  // where the new elements go.
  if (old_elements.empty() || !document_element(doc, old_elements.front()).parent) kelvo::fatal("a text in an element");
  const ElementId parent = *document_element(doc, old_elements.front()).parent;
  ChildList& children = document_element(doc, parent).children;
  const auto first = std::find(children.begin(), children.end(), old_elements.front());
  bool in_place = false;
  // The old elements must stand side by side in the parent, in hole order. With children a, x, y,
  // b, old elements x, y and new ones p, q, r, the position is 1 and the result is a, p, q, r, b.
  if (first != children.end() && static_cast<std::size_t>(children.end() - first) >= old_elements.size() &&
      std::equal(old_elements.begin(), old_elements.end(), first)) {
    // The position is kept as a number because erasing invalidates the iterator.
    const auto at = first - children.begin();
    children.erase(first, first + static_cast<long>(old_elements.size()));
    children.insert(children.begin() + at, made.begin(), made.end());
    // Positions among siblings have shifted, so the index built from them is dropped.
    doc.sibling_index.forget();
    for (const ElementId e : made) document_element(doc, e).parent = parent;
    in_place = true;
  }
  // The holes index files the hole under its first element's parent.
  if (!in_place || made.empty()) doc.holes_by_element_ready = false;
  // Items are replaced in place only when the new elements are all the children the parent has;
  // the render items of other children would otherwise have to be kept in order around them.
  if (!(work.light && !made.empty() && std::equal(children.begin(), children.end(), made.begin(), made.end()) && rebuild_text_items(doc, ctx, parent, old_elements, made))) {
    work.light = false;  // the render tree is rebuilt whole by the restyle
  }
  hole.element_ids = made;
  // The text node is now shown by the new elements; the old ones are detached.
  if (hole.node) doc.node_elements[*hole.node].assign(made.begin(), made.end());
  // The new elements are reported in every case, whether or not their render items were made here.
  work.created.insert(work.created.end(), made.begin(), made.end());
}

// Matches the sheets against every element of the subtree again (the
// generated boxes are made again by their elements), so that the values
// they resolved from var() are resolved afresh by the restyle; the restyle
// then takes the whole subtree and the render tree.
void refill_subtree(Document& doc, DocumentContainerHandle& ctx, ElementId id, PatchWork& work) {
  // The subtree is listed in full before anything is refilled, because a refill drops generated
  // children and so alters the child lists being walked.
  std::vector<ElementId> order, stack{id};
  while (!stack.empty()) {
    const ElementId at = stack.back();
    stack.pop_back();
    const Element& e = document_element(doc, at);
    if (!e.is_tag() || e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter) continue;
    order.push_back(at);
    // Children are pushed last to first so that they come off the stack in document order, parents
    // before children.
    for (std::size_t c = e.children.size(); c-- > 0;) stack.push_back(e.children[c]);
  }
  for (const ElementId at : order) {
    // A copy, as the refill writes the very map it would otherwise be reading from.
    const std::map<std::string, std::string> attributes = document_element(doc, at).attributes;
    element_refill_attributes(doc, ctx, at, attributes, false, nullptr);
  }
  // Matched rules may now differ anywhere in the subtree, so none of the shortcuts holds.
  work.light = false;
  work.keep_layout = false;
  work.shallow_flag = false;
}

}  // namespace

bool declarations_need_substitution(const Style& style) {
  return std::any_of(style.values.begin(), style.values.end(), [](const auto& v) { return v.second.has_var; });
}

bool declarations_name_custom_property(const Style& style, const StringIdTable& names) {
  return std::any_of(style.values.begin(), style.values.end(), [&](const auto& v) {
    // At least one character must follow the two dashes: "--a" counts, "--" alone does not.
    const SharedName name = names.name(v.first);
    return name && name->size() >= 3 && name->starts_with("--");
  });
}

// Decides whether new text can be written into the existing elements. Old text of word, space,
// word accepts new text that splits into word, the same space, word, while an extra piece fails.
// `words` is replaced only on success and has one entry per element, spaces included, so the
// caller can use the same index for both.
bool text_hole_words_match(Document& doc, DocumentContainerHandle& ctx, const std::vector<ElementId>& elements,
                           std::string_view text, std::vector<std::string>& words) {
  if (elements.empty() || !(ctx.patch.text_hole_word_patch & 1)) return false;
  const std::optional<ElementId> parent = document_element(doc, elements.front()).parent;
  if (!parent) return false;
  std::vector<std::pair<std::string, bool>> pieces;
  ctx.container.split_text(cut_at_nul(text),
                           [&](std::string_view piece, bool space) { pieces.emplace_back(std::string(piece), space); });
  if (pieces.size() != elements.size()) return false;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Element& e = document_element(doc, elements[k]);
    if (e.kind != (pieces[k].second ? ElementKind::kSpace : ElementKind::kText) || e.parent != parent) return false;
    // Only words may change; a space piece must be identical to the one already shown.
    if (pieces[k].second && e.text != pieces[k].first) return false;
  }
  words.clear();
  for (auto& [piece, space] : pieces) words.push_back(std::move(piece));
  return true;
}

// A change of background can stay with the element only if no child takes its background colour
// from it; text children are passed over.
bool element_children_keep_background(const Document& doc, ElementId id) {
  const Element& e = document_element(doc, id);
  if (e.counted) return false;
  for (const ElementId child : e.children) {
    const Element& c = document_element(doc, child);
    if (!c.is_tag()) continue;
    const PropertyValue* v = c.declarations.find(names::kBackgroundColor);
    if (v && v->kind == ValueKind::Inherit) return false;
  }
  return true;
}

std::uint32_t style_change_level(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  // The level is carried from name to name, each step combining the level so far with the next
  // changed property. Maps without differences stay at 1.
  std::uint32_t level = 1;
  for (const auto& [name, value] : before) {
    const auto it = after.find(name);
    if (it == after.end() || it->second != value) level = style_property_repaint_level(level, name);
  }
  for (const auto& [name, value] : after) {
    if (!before.count(name)) level = style_property_repaint_level(level, name);
  }
  return level;
}

void apply_hole_entries(Document& doc, DocumentContainerHandle& ctx, PatchWork& work) {
  const bool text_child_repaint = (ctx.patch.text_child_repaint & 1) != 0;
  for (const std::size_t i : work.accepted) {
    const PatchEntry& entry = work.entries[i];
    TemplateHole& hole = doc.template_holes[entry.key];
    // Saved now because the hole's text is overwritten before the end of the loop body, while the
    // box check compares old and new text.
    const std::string old_value = hole.text.str();
    const std::string& text = entry.text;
    const StyleHoleChange& change = work.changes[i];
    // The four kinds exclude each other and are tested in order: text, then src, then an attribute
    // with a recorded name; whatever remains is a style hole.
    const bool is_text = hole.is_text, is_src = !is_text && hole.is_src;
    const bool is_attribute = !is_text && !is_src && !hole.recorded_name.empty();
    const bool is_style = !is_text && !is_src && !is_attribute;
    std::optional<ElementId> element;
    // Left empty for a text hole, which works through its list of elements, and for an index
    // outside the document.
    if (!is_text && hole.element < doc.elements.size()) element = hole.element;
    auto need_element = [&](const char* message) {
      if (!element) kelvo::fatal(message);
      return *element;
    };
    const bool listed_change = !change.properties.empty();

    // 1. and 2. The word check and the shallow flag.
    const bool words = is_text && text_hole_words_match(doc, ctx, hole.element_ids, text, work.words);
    if (is_text) {
      if (!words) work.shallow_flag = false;
    } else if (is_src || is_attribute) {
      work.shallow_flag = false;
    } else if (listed_change || work.width_only[i]) {
      // The candidate test must come before the style is written, as it reads the element's
      // present declarations.
      if (work.width_only[i] && work.shallow_flag) {
        const ElementId e = need_element("a style hole has its element");
        if (shallow_candidate(doc, ctx.names, e)) work.shallow.insert(e);
      }
    } else if (!work.same_declarations[i]) {
      work.shallow_flag = false;
    }
    // The name-to-value maps of a style change that lists no properties.
    std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>> maps;
    // Parsed once and used for both the repaint level and the layout decision; for other changes
    // the maps stay empty and are not consulted.
    if (is_style && !listed_change) maps = style_texts_to_maps(work.splits[i]);
    const std::uint32_t level =
        is_style ? (listed_change ? (change.flag ? 1u : 0u) : style_change_level(maps.first, maps.second)) : 0u;

    // 3. The text-refresh list.
    if (doc.text_refresh_listed) {
      std::vector<ElementId>& list = doc.text_refresh_list;
      if (is_text) {
        // Refilled words are listed one by one, but inside SVG the outermost root stands in for
        // them. Spaces have nothing to refresh and are left out.
        if (words && (ctx.patch.text_refresh_on_words & 1)) {
          const std::optional<ElementId> root =
              doc.has_svg ? outermost_svg_root(doc, hole.element_ids.front()) : std::nullopt;
          if (root) {
            list.push_back(*root);
          } else {
            for (const ElementId e : hole.element_ids) {
              if (document_element(doc, e).kind == ElementKind::kText) list.push_back(e);
            }
          }
        } else {
          doc.text_refresh_listed = 0;
        }
      } else if (is_src) {
        doc.text_refresh_listed = 0;
      } else if (is_attribute) {
        list_svg_root(doc, element, list, doc.text_refresh_listed);
      } else if (work.same_declarations[i]) {
        // With unchanged declarations the element alone is enough, so no level is consulted.
        if (element) {
          list.push_back(*element);
        } else {
          doc.text_refresh_listed = 0;
        }
      } else {
        list_by_level(doc, text_child_repaint, element, level, list, doc.text_refresh_listed);
      }
    }
    // 4. The repaint list.
    if (is_attribute) {
      list_svg_root(doc, element, doc.repaint_list, doc.repaint_listed);
    } else if (is_style && !work.same_declarations[i]) {
      // A style whose declarations are the same is not listed here; it may enter the background
      // set further down instead.
      list_by_level(doc, text_child_repaint, element, level, doc.repaint_list, doc.repaint_listed);
    }
    // 5. The keep-layout flag.
    if (work.keep_layout) {
      if (is_src) {
        work.keep_layout = false;
      } else if (is_text) {
        // Changed words can change widths, so layout is kept only when the option for it is on and
        // the pieces matched.
        work.keep_layout = words && (ctx.patch.word_patch_keeps_layout & 1);
      } else if (is_attribute) {
        // Layout is kept for an attribute only below an SVG element; on the outermost SVG element
        // itself it is not.
        work.keep_layout = has_proper_svg_ancestor(doc, need_element("an attribute hole has its element"));
      } else if (!listed_change && !work.same_declarations[i]) {
        // One property outside the paint-only set is enough to give up the layout.
        for (const std::string& name : changed_names(maps.first, maps.second)) {
          if (!light_property(name)) work.keep_layout = false;
        }
      }
    }
    // 6. The light flag.
    if (is_src) {
      work.light = false;
    } else if (is_style && !listed_change && !work.same_declarations[i]) {
      if (!style_change_keeps_boxes(doc, need_element("a style hole has its element"), old_value, text)) {
        work.light = false;
      }
    } else if (is_style && work.same_declarations[i]) {
      const ElementId e = need_element("a style hole has its element");
      const ElementKind kind = document_element(doc, e).kind;
      // Only these kinds enter the background set, and only if no child inherits the background
      // colour.
      if ((kind == ElementKind::kGeneric || kind == ElementKind::kDivision || kind == ElementKind::kTableCell) &&
          element_children_keep_background(doc, e)) {
        work.background.insert(e);
      }
    }
    // 7. The change itself.
    hole.text = text;
    if (is_text && words) {
      for (std::size_t k = 0; k < hole.element_ids.size(); ++k) {
        const ElementId e = hole.element_ids[k];
        // The size is measured before the new word is written, so that the later steps can tell
        // whether the word's size has changed.
        const std::array<float, 2> size = replaced_intrinsic_size(doc, ctx.container, e, 0);
        work.sizes.push_back({e, size[0], size[1]});
        const ElementKind kind = document_element(doc, e).kind;
        if (kind == ElementKind::kText || kind == ElementKind::kSpace) element_set_text(doc, ctx, e, work.words[k]);
        work.texted.push_back(e);
      }
    } else if (is_text) {
      rebuild_text_hole(doc, ctx, work, hole, text);
    } else if (is_src) {
      const ElementId e = need_element("a src hole has its element");
      element_set_attribute(doc, ctx.names, e, "src", accepted_value(ctx, doc, e, "src", text, false));
      // The element now names another image, so the mark that one was already requested is taken
      // back.
      if (auto* image = document_element(doc, e).content_state.get_if<ImageSource>()) {
        image->image_requested = false;
      }
      work.restyled.push_back(e);
    } else if (is_attribute) {
      const ElementId e = need_element("an attribute hole has its element");
      element_set_attribute(doc, ctx.names, e, hole.recorded_name,
                            accepted_value(ctx, doc, e, hole.recorded_name, text, true));
      work.restyled.push_back(e);
    } else {
      const ElementId e = need_element("a style hole has its element");
      // The attribute must be in place before the subtree is refilled, because the refill starts
      // from the element's attribute map.
      element_set_attribute(doc, ctx.names, e, "style", text);
      if (work.refill_subtree[i]) refill_subtree(doc, ctx, e, work);
      work.restyled.push_back(e);
      // Property changes are recorded only for tag elements outside SVG. A second style change to
      // the same element replaces the first.
      if (listed_change && !(doc.has_svg && outermost_svg_root(doc, e)) && document_element(doc, e).is_tag()) {
        work.hole_changes[e] = change;
      }
    }
  }
}

}  // namespace folia
