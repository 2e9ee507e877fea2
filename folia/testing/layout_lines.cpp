/*
 * Prints a laid-out document as lines of text, reading the render items and changing nothing in
 * the document. One walk goes depth first from the root and writes boxes, inline fragments and
 * words; two separate dumps write line boxes and grid tracks. They share one map from element to
 * key, which is both the name table and the filter: an element missing from it is skipped, in the
 * walk together with its subtree. The dumps of line boxes go through the map itself, so they
 * follow the order of ElementId and not of the walk. Positions are read as layout left them, so
 * layout has to run first.
 */
#include "folia/testing/layout_lines.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folia/css/tokenizer.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/element/tree_ops.h"
#include "folia/names/text_split.h"
#include "folia/render_item/geometry.h"
#include "folia/testing/style_lines.h"

namespace folia::testing {

namespace {

// Elements the browser side lists with their box only: their content is
// the control's or the image's own.
bool box_only(const std::string& tag) {
  // Tags are compared exactly and in lower case, so the tag name passed in must already have that
  // form.
  static const char* const kTags[] = {"img",   "svg",    "canvas", "video", "iframe", "input",
                                      "select", "textarea", "button", "meter", "progress"};
  for (const char* t : kTags) {
    if (tag == t) return true;
  }
  return false;
}

// Keeps references to the document, the name table and the container, so it must not outlive them.
// The keys are built once, in the constructor, and later changes to the tree would not show in
// them.
class LineWriter {
 public:
  LineWriter(const Document& doc, StringIdTable& names, const DocumentContainer& container)
      : doc_(doc), names_(names), container_(container), keys_(layout_element_keys(doc, names)) {}

  void document(std::string& out) {
    if (auto it = keys_.find(*doc_.root); it != keys_.end()) element(*doc_.root, it->second, out);
  }

 private:
  void element(ElementId id, const std::string& key, std::string& out) {
    // An element can still list references whose items are gone, so these are dropped before the
    // items are counted or the first one is read.
    std::vector<RenderItemRef> live;
    for (RenderItemRef r : document_element(doc_, id).render_items) {
      if (doc_.render_items.get(r)) live.push_back(r);
    }
    if (live.empty()) {
      // The children are not visited here, so an element without items gives one line for its
      // whole subtree.
      out += key + " none\n";
      return;
    }
    std::size_t inline_items = 0;
    for (RenderItemRef r : live) inline_items += doc_.render_items.get(r)->kind == RenderItemKind::kInline ? 1 : 0;
    const RenderItem& first = *doc_.render_items.get(live.front());
    // An element with several inline items gets no coordinates, only the word "split", but its
    // children are still listed below it.
    if (inline_items > 1) {
      out += key + " split\n";
    } else if (first.kind == RenderItemKind::kInline) {
      fragments(live.front(), key, out);
    } else {
      // The position is that of the content box, so padding and border are added back on each
      // side. With content x 20 and width 100, padding 5 and border 1 all round, the line gives x
      // 14 and width 112.
      std::array<float, 4> p = render_item_position(doc_, container_, live.front());
      rect(key + " box", p[0] - first.padding_left - first.border_left, p[1] - first.padding_top - first.border_top,
           p[2] + first.padding_left + first.padding_right + first.border_left + first.border_right,
           p[3] + first.padding_top + first.padding_bottom + first.border_top + first.border_bottom, out);
    }
    if (box_only(element_tag_name(doc_, names_, id))) return;
    // Words cut short by an ellipsis are not listed.
    const bool ellipsis =
        css_ascii_lower(html_trim_chars(element_raw_property_text(doc_, names_, id, "text-overflow"),
                                        kHtmlWhitespace)) == "ellipsis";
    // Numbers the text children only, and moves on even when a word is not written, so a word's
    // number depends on the tree and not on what was listed. visible_key counts the same way,
    // which lets its lines be matched with these.
    std::size_t word = 0;
    for (ElementId child : document_element(doc_, id).children) {
      const Element& c = document_element(doc_, child);
      if (c.kind == ElementKind::kText) {
        if (!ellipsis) words(child, key, word, out);
        ++word;
      } else if (auto it = keys_.find(child); it != keys_.end()) {
        element(child, it->second, out);
      }
    }
  }

  void rect(const std::string& head, float x, float y, float w, float h, std::string& out) {
    out += head + ' ' + number_text(x) + ' ' + number_text(y) + ' ' + number_text(w) + ' ' +
           number_text(h) + '\n';
  }

  // Fragments are margin boxes in the content coordinates of the nearest
  // inline formatting context; the lines give border boxes in the document.
  void fragments(RenderItemRef ref, const std::string& key, std::string& out) {
    const RenderItem& item = *doc_.render_items.get(ref);
    // The offset is the content position of the nearest inline context above the item, and stays
    // (0, 0) when there is none.
    float ox = 0, oy = 0;
    for (std::optional<RenderItemRef> up = render_item_parent(doc_.render_items, ref); up;
         up = render_item_parent(doc_.render_items, *up)) {
      if (doc_.render_items.get(*up)->kind == RenderItemKind::kInlineContext) {
        std::array<float, 4> p = render_item_position(doc_, container_, *up);
        ox = p[0];
        oy = p[1];
        break;
      }
    }
    const std::size_t n = item.fragments.size();
    for (std::size_t i = 0; i < n; ++i) {
      RenderRect f = item.fragments[i];
      // Vertical margins come off every fragment, horizontal ones only at the two ends of the box.
      // With margins 3 left and 4 right, fragments 50 and 30 wide become 47 and 26; a single
      // fragment of 50 loses both and becomes 43.
      f.y += item.margin_top;
      f.height -= item.margin_top + item.margin_bottom;
      if (i == 0) {
        f.x += item.margin_left;
        f.width -= item.margin_left;
      }
      if (i + 1 == n) f.width -= item.margin_right;
      rect(key + " frag" + std::to_string(i), ox + f.x, oy + f.y, f.width, f.height, out);
    }
  }

  // A word's content box, or one line per piece of a word broken inside it.
  void words(ElementId text, const std::string& key, std::size_t index, std::string& out) {
    // Only the first live item of the text is written; the return at the end of the loop body
    // keeps later ones out.
    for (RenderItemRef r : document_element(doc_, text).render_items) {
      const RenderItem* item = doc_.render_items.get(r);
      if (!item) continue;
      const std::string head = key + " word" + std::to_string(index);
      std::vector<RenderItemRef> pieces;
      if (item->text_run) {
        for (RenderItemRef p : item->text_run->pieces) {
          if (doc_.render_items.get(p)) pieces.push_back(p);
        }
      }
      // A word that was not broken is printed without a piece number. When it has exactly one live
      // piece, the box comes from that piece and not from the run's own item.
      if (pieces.size() <= 1) {
        std::array<float, 4> p = render_item_position(doc_, container_, pieces.empty() ? r : pieces.front());
        rect(head, p[0], p[1], p[2], p[3], out);
      } else {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          std::array<float, 4> p = render_item_position(doc_, container_, pieces[i]);
          rect(head + "." + std::to_string(i), p[0], p[1], p[2], p[3], out);
        }
      }
      return;
    }
  }

  const Document& doc_;
  StringIdTable& names_;
  const DocumentContainer& container_;
  std::map<ElementId, std::string> keys_;
};

}  // namespace

namespace {

// "PARENT-KEY visible wordN" for a word of its parent's text, "wordN.P" for
// its piece P; spaces are "spaceN".
std::string visible_key(const Document& doc, const std::map<ElementId, std::string>& keys, RenderItemRef ref,
                        const RenderItem& item) {
  // The item must have a text run, as it is read below without a test; inline_context_lines passes
  // only such items.
  const Element& e = document_element(doc, item.element);
  // Stays "?" when the element has no parent or the parent has no key.
  std::string key = "?";
  std::size_t n = 0;
  if (e.parent) {
    if (auto it = keys.find(*e.parent); it != keys.end()) key = it->second;
    for (ElementId c : document_element(doc, *e.parent).children) {
      if (c == item.element) break;
      // Only earlier siblings of the same kind count, so words and spaces are numbered apart: in
      // text, space, text the last one is word1 and the space is space0.
      if (document_element(doc, c).kind == e.kind) ++n;
    }
  }
  std::string out = key + " visible " + (e.kind == ElementKind::kText ? "word" : "space") + std::to_string(n);
  // A piece does not know its own number, so it is found by searching the piece lists of the
  // element's other items for this reference.
  if (item.text_run->is_piece) {
    for (RenderItemRef w : e.render_items) {
      const RenderItem* word = doc.render_items.get(w);
      if (!word || !word->text_run) continue;
      for (std::size_t i = 0; i < word->text_run->pieces.size(); ++i) {
        if (word->text_run->pieces[i] == ref) out += '.' + std::to_string(i);
      }
    }
  }
  return out;
}

}  // namespace

void inline_context_lines(const Document& doc, const StringIdTable& names, std::string& out) {
  const std::map<ElementId, std::string> keys = layout_element_keys(doc, names);
  for (const auto& [id, key] : keys) {
    for (RenderItemRef r : document_element(doc, id).render_items) {
      const RenderItem* item = doc.render_items.get(r);
      if (!item || item->kind != RenderItemKind::kInlineContext || !item->inline_context) continue;
      const InlineContext& ic = *item->inline_context;
      for (std::size_t i = 0; i < ic.lines.size(); ++i) {
        const LineBox& l = ic.lines[i];
        out += key + " line " + std::to_string(i) + " top " + number_text(l.top) + " left " + number_text(l.left) +
               " right " + number_text(l.right) + " height " + number_text(l.height) + " descent " +
               number_text(l.descent) + '\n';
      }
      for (const EllipsisMark& m : ic.ellipsis_marks) {
        out += key + " mark " + number_text(m.x) + ' ' + number_text(m.y) + ' ' + number_text(m.width) + ' ' +
               number_text(m.height) + '\n';
      }
      // A second pass over the lines, so that all line boxes and marks of a block come before its
      // cut texts.
      for (const LineBox& l : ic.lines) {
        for (const LineItem& li : l.items) {
          const RenderItem* t = doc.render_items.get(li.item);
          // The value -1 stands for a text with no cut. A count of 0 is a cut that leaves nothing
          // visible, and is still listed.
          if (li.kind != LineItemKind::kContent || !t || t->kind != RenderItemKind::kText || !t->text_run ||
              t->text_run->visible_bytes == -1) {
            continue;
          }
          out += visible_key(doc, keys, li.item, *t) + ' ' + std::to_string(t->text_run->visible_bytes) + '\n';
        }
      }
    }
  }
}

std::string layout_lines(const Document& doc, StringIdTable& names, const DocumentContainer& container,
                         float viewport_width, float viewport_height) {
  // The cast drops fractions, so a width of 360.5 is written as 360. Without a root this heading
  // is the whole result.
  std::string out = "# viewport " + std::to_string(static_cast<int>(viewport_width)) + "x" +
                    std::to_string(static_cast<int>(viewport_height)) + "\n";
  if (!doc.root) return out;
  LineWriter(doc, names, container).document(out);
  return out;
}

void grid_record_lines(const Document& doc, const StringIdTable& names, std::string& out) {
  if (!doc.grid_records) return;
  const std::map<ElementId, std::string> keys = layout_element_keys(doc, names);
  for (const GridLayout& g : *doc.grid_records) {
    const RenderItem* item = doc.render_items.get(g.container);
    // A record whose container item is gone is still printed, under "?", so the number of lines
    // matches the number of records.
    const auto key = item ? keys.find(item->element) : keys.end();
    out += (key != keys.end() ? key->second : std::string("?")) + " grid cols";
    for (float p : g.column_positions) out += ' ' + number_text(p);
    out += " rows";
    for (float p : g.row_positions) out += ' ' + number_text(p);
    out += '\n';
  }
}

// Starts from the keys of the style lines and rewrites each in place: "html:0#top/body:0/div:2#x"
// becomes "html:0/body:0/div:2#x".
std::map<ElementId, std::string> layout_element_keys(const Document& doc, const StringIdTable& names) {
  std::map<ElementId, std::string> keys = element_keys(doc, names);
  for (auto& [id, key] : keys) {
    // Every step but the last loses its "#id".
    std::string plain;
    std::size_t at = 0;
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', at)) {
      // This view points into the key, so the result is gathered in a separate string and the key
      // is replaced only after the loop.
      const std::string_view step(key.data() + at, slash - at);
      // A step without "#" makes find answer npos, and substr then takes the step whole.
      plain.append(step.substr(0, step.find('#')));
      plain += '/';
      at = slash + 1;
    }
    // What follows the last slash is copied as it is, id included; a key with no slash is copied
    // whole.
    plain.append(key, at);
    key = std::move(plain);
  }
  return keys;
}

}  // namespace folia::testing
