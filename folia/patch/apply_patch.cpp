#include <algorithm>

#include "folia/element/tree_ops.h"
#include "folia/patch/patch.h"
#include "folia/patch/hole_apply.h"
#include "folia/patch/patch_work.h"
#include "folia/patch/selector_deps.h"
#include "folia/render_item/render_tree.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// Shortest forms only, no surrogates, nothing above U+10FFFF.
bool well_formed_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= text.size()) return false;
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

bool has_ancestor_tag(const Document& doc, ElementId id, StringId tag) {
  for (std::optional<ElementId> up = document_element(doc, id).parent; up; up = document_element(doc, *up).parent) {
    const Element& a = document_element(doc, *up);
    if (a.is_tag() && a.tag_name == tag) return true;
  }
  return false;
}

bool has_generated_child(const Document& doc, ElementId id) {
  for (const ElementId child : document_element(doc, id).children) {
    const Element& c = document_element(doc, child);
    if (c.is_tag() && (c.tag_name == names::kTagBefore || c.tag_name == names::kTagAfter)) return true;
  }
  return false;
}

// Whether some selector of the document's sheets tests the attribute, kept
// in `state` once known.
bool sheets_test_attribute(Document& doc, StringIdTable& names, std::int32_t& state, std::string_view attribute) {
  if (state < 0) {
    state = 0;
    for (const StyleSheet* sheet : {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet}) {
      for (const auto& rule : sheet->selectors) {
        if (rule && selector_tests_attribute(names, *rule, attribute)) {
          state = 1;
          break;
        }
      }
      if (state == 1) break;
    }
  }
  return state == 1;
}

// Whether a change of the element's custom properties reaches no more than
// the restyle of its subtree recomputes: the restyle puts back the
// declarations of an element with a style attribute before it reads that
// attribute again, but the values other elements resolved from var() are
// not derived again. So no sheet rule may substitute, no descendant's style
// attribute may mention var(, and SVG paint (which resolves var() in
// presentation attributes) is left out.
bool custom_properties_read_locally(const Document& doc, ElementId id) {
  if (doc.has_svg || id >= doc.elements.size()) return false;
  for (const StyleSheet* sheet : {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet}) {
    for (const auto& rule : sheet->selectors) {
      if (rule && rule->style && declarations_need_substitution(*rule->style)) return false;
    }
  }
  std::vector<ElementId> work(document_element(doc, id).children.begin(), document_element(doc, id).children.end());
  while (!work.empty()) {
    const Element& e = document_element(doc, work.back());
    work.pop_back();
    if (!e.is_tag()) continue;
    if (const auto style = e.attributes.find("style");
        style != e.attributes.end() && patch_find_substring(style->second, "var(")) {
      return false;
    }
    work.insert(work.end(), e.children.begin(), e.children.end());
  }
  return true;
}

// Whether every element of the subtree (generated boxes aside) may have its
// attributes refilled in place, which matches the sheets against it again:
// the plain kinds the markup diff refills, outside a select and without
// counters, in a document without SVG.
bool subtree_refillable(const Document& doc, ElementId id) {
  static constexpr ElementKind kKinds[] = {ElementKind::kGeneric,  ElementKind::kBody,      ElementKind::kDivision,
                                           ElementKind::kParagraph, ElementKind::kTableCell, ElementKind::kTableRow};
  if (doc.has_svg || id >= doc.elements.size() || has_ancestor_tag(doc, id, names::kSelect)) return false;
  std::vector<ElementId> work{id};
  while (!work.empty()) {
    const Element& e = document_element(doc, work.back());
    work.pop_back();
    if (!e.is_tag() || e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter ||
        e.tag_name == names::kTagBefore || e.tag_name == names::kTagAfter) {
      continue;
    }
    if (e.counted || std::find(std::begin(kKinds), std::end(kKinds), e.kind) == std::end(kKinds)) return false;
    work.insert(work.end(), e.children.begin(), e.children.end());
  }
  return true;
}

bool only_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; });
}

// The check of one entry that changes its hole: 1 accepted (or a class
// entry listed), -1 or -2 for the whole patch.
std::int32_t check_entry(Document& doc, DocumentContainerHandle& ctx, PatchWork& work, std::size_t i) {
  const PatchEntry& entry = work.entries[i];
  const TemplateHole& hole = doc.template_holes[entry.key];
  const std::string& text = entry.text;
  if (text.find('\r') != std::string::npos || text.find('&') != std::string::npos) return kPatchUnsuitable;
  if (text.find('\0') != std::string::npos || !well_formed_utf8(text)) return kPatchUnsuitable;
  // Callers never send a terminator of the hole: its markup would parse to
  // another document.
  if (hole.is_text ? text.find('<') != std::string::npos : text.find(hole.quote) != std::string::npos) {
    return kPatchUnsuitable;
  }
  if (hole.is_class) {
    if (hole.element >= doc.elements.size() || !(ctx.patch.class_patches & 1)) return kPatchUnsuitable;
    const ElementId id = hole.element;
    if (!document_element(doc, id).parent) return kPatchUnsuitable;
    if (selector_dependency_flags(doc, ctx.names) & 5) return kPatchUnsuitable;
    if (has_ancestor_tag(doc, id, names::kSelect)) return kPatchUnsuitable;
    if (!document_element(doc, id).is_tag()) return kPatchUnsuitable;
    std::map<std::string, std::string> map = document_element(doc, id).attributes;
    map.insert_or_assign("class", text);
    if (!element_attribute_change_is_light(doc, ctx, id, element_tag_name(doc, ctx.names, id), false, map, false)) {
      return kPatchUnsuitable;
    }
    work.class_list.emplace_back(i, std::move(map));
    return kPatchApplied;
  }
  if (hole.is_text) {
    if (text.empty() || only_blank(text)) return kPatchUnsuitable;
    if (hole.element_ids.empty()) return kPatchUnsuitable;
    const std::optional<ElementId> parent = document_element(doc, hole.element_ids.front()).parent;
    if (!parent) return kPatchUnsuitable;
    const Element& p = document_element(doc, *parent);
    if (text[0] == '\n' && p.is_tag() &&
        (p.tag_name == names::kTextarea || p.tag_name == names::kPre || p.tag_name == ctx.names.intern("listing"))) {
      return kPatchUnsuitable;
    }
    // A select shows its option's text through a part made once.
    if (has_ancestor_tag(doc, hole.element_ids.front(), names::kSelect)) return kPatchUnsuitable;
    std::int64_t pieces = 0;
    ctx.container.split_text(text, [&](std::string_view, bool) { ++pieces; });
    if (doc.piece_count + pieces > kMaxTextPieces) return kPatchUnsuitable;
    work.accepted.push_back(i);
    return kPatchApplied;
  }
  if (hole.is_src) {
    // Rules are not matched again after a src change.
    if (sheets_test_attribute(doc, ctx.names, doc.src_attr_selected, "src")) return kPatchUnsuitable;
    work.accepted.push_back(i);
    return kPatchApplied;
  }
  if (!hole.recorded_name.empty()) {
    work.accepted.push_back(i);
    return kPatchApplied;
  }
  if (sheets_test_attribute(doc, ctx.names, doc.style_attr_selected, "style")) return kPatchRebuild;
  if (hole.element >= doc.elements.size()) kelvo::fatal("a style hole has its element");
  if (style_change_compositor_only((ctx.patch.style_compositor_changes & 1) != 0, hole.text, text, work.changes[i])) {
    work.accepted.push_back(i);
    return kPatchApplied;
  }
  work.changes[i].properties.clear();
  work.width_only[i] = style_change_width_only(hole.text, text);
  if (work.width_only[i] && has_generated_child(doc, hole.element)) return kPatchRebuild;
  work.splits[i] = style_texts_split(hole.text, text);
  work.same_declarations[i] =
      style_change_same_declarations((ctx.patch.style_same_declarations & 1) != 0, hole.text, text, work.splits[i]);
  // Changed custom properties that sheet rules or descendants read: the
  // subtree is matched against the sheets again before its restyle (a
  // counter takes the markup path).
  if (!work.same_declarations[i] && !style_change_keeps_custom_properties(hole.text, text, work.splits[i])) {
    if (patch_find_substring(hole.text, "counter") || patch_find_substring(text, "counter")) return kPatchUnsuitable;
    if (!custom_properties_read_locally(doc, hole.element)) {
      if (!subtree_refillable(doc, hole.element)) return kPatchUnsuitable;
      work.refill_subtree[i] = 1;
    }
  }
  work.accepted.push_back(i);
  return kPatchApplied;
}

}  // namespace

bool attribute_change_is_unread(Document& doc, StringIdTable& names, ElementId id, std::string_view name) {
  if (doc.has_svg || id >= doc.elements.size() || !document_element(doc, id).is_tag()) return false;
  if (has_generated_child(doc, id)) return false;
  for (const StyleSheet* sheet : {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet}) {
    for (const auto& rule : sheet->selectors) {
      if (rule && selector_tests_attribute(names, *rule, name)) return false;
    }
  }
  return true;
}

std::int32_t apply_patch(Document& doc, DocumentContainerHandle& ctx, std::span<const PatchEntry> entries,
                         bool& changed) {
  doc.changed_elements.clear();
  doc.repaint_list.clear();
  doc.repaint_listed = 1;
  doc.layout_clean = 0;
  doc.laid_out = false;
  doc.text_refresh_listed = ctx.patch.text_refresh_lists & 1;
  doc.text_refresh_list.clear();
  if (doc.root_item && ctx.release_option != 0) render_box_snapshot(doc);
  advance_layout_serial(doc);
  ++doc.revision;
  // A document whose patches left too many detached elements is rebuilt.
  const std::uint64_t reachable = doc.elements.size() - std::min<std::uint64_t>(doc.unreachable_elements, doc.elements.size());
  if (doc.unreachable_elements > 4096 && doc.unreachable_elements > reachable) return kPatchUnsuitable;

  PatchWork work;
  work.entries = entries;
  work.changes.resize(entries.size());
  work.splits.resize(entries.size());
  work.refill_subtree.assign(entries.size(), 0);
  work.width_only.assign(entries.size(), 0);
  work.same_declarations.assign(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].key <= entries[i - 1].key) return kPatchUnsuitable;
    if (entries[i].key >= doc.template_holes.size()) continue;
    if (entries[i].text == doc.template_holes[entries[i].key].text) continue;
    const std::int32_t outcome = check_entry(doc, ctx, work, i);
    if (outcome != kPatchApplied) return outcome;
  }
  if (work.accepted.empty() && work.class_list.empty()) {
    doc.no_layout_needed = true;
    doc.text_refresh_listed = 1;
    doc.text_refresh_list.clear();
    return kPatchApplied;
  }
  changed = true;
  work.light = (ctx.patch.class_only_restyle & 1) != 0;
  work.keep_layout = (ctx.patch.same_size_keeps_layout & 1) != 0;
  work.shallow_flag = (ctx.patch.shallow_restyle & 1) != 0 && work.class_list.empty() && !doc.has_svg &&
                      doc.deferred_releases.empty();
  if (!apply_class_entries(doc, ctx, work)) return kPatchUnsuitable;
  apply_hole_entries(doc, ctx, work);
  close_patch(doc, ctx, work);
  return kPatchApplied;
}

}  // namespace folia
