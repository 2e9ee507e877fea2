/*
 * Gives each text element its style record, shown text and width, and draws laid-out text. Set-up
 * comes first: it takes a style built from the parent's record, works out the shown text, then
 * compares font and variant with those last registered to tell whether the old width and text run
 * still hold. A changed pair marks the width stale; it is measured at once or, in a container that
 * defers, on a later refresh. Drawing walks the render items and takes font and colour from the
 * parent. The document's text style memo carries records from one set-up to the next.
 */
#include "folia/layout/text_element.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "folia/layout/formatting_context.h"
#include "folia/layout/layout.h"
#include "folia/layout/line_box.h"
#include "folia/render_item/invalidation.h"

namespace folia {

namespace {


// The record a text child takes: the initial text style with its parent's
// text values.
ComputedStyleRef text_style_from(const Document& doc, const ComputedStyle& parent) {
  // Starts from the document's base record, so whatever is not assigned below stays at the base
  // value whatever the parent holds. A value newly copied here must also be compared in
  // text_values_match, or the memo could hand out a record made for a parent that differs in it.
  ComputedStyleRef ref = doc.text_run_style;
  ComputedStyle& s = ref.write();
  s.line_height = parent.line_height;
  s.line_height_px = parent.line_height_px;
  s.font = parent.font;
  s.white_space = parent.white_space;
  s.overflow_wrap = parent.overflow_wrap;
  s.word_break = parent.word_break;
  s.text_transform = parent.text_transform;
  s.display = Display::kInlineText;
  s.float_ = Float::kNone;
  // Text has no border: the initial medium width holds only for a style.
  for (BorderSide* side : {&s.border_left, &s.border_top, &s.border_right, &s.border_bottom}) {
    side->width = CssLength::px(0);
  }
  return ref;
}

// Unlike ==, this tells 0 from -0 and lets a NaN match the same NaN, so a record reused on a match
// holds the very values a new one would.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_length(const CssLength& a, const CssLength& b) {
  return a.calc == b.calc && a.unit == b.unit && same_bits(a.value, b.value) && a.keyword == b.keyword &&
         a.is_keyword == b.is_keyword;
}

bool same_font(const FontRecord& a, const FontRecord& b) {
  const FontMetrics &x = a.metrics, &y = b.metrics;
  return a.handle == b.handle && x == y && same_bits(x.size, y.size) && same_bits(x.height, y.height) &&
         same_bits(x.ascent, y.ascent) && same_bits(x.descent, y.descent) && same_bits(x.x_height, y.x_height) &&
         same_bits(x.ch_width, y.ch_width) && same_bits(x.sub_shift, y.sub_shift) &&
         same_bits(x.super_shift, y.super_shift);
}

// Whether `text`, made by text_style_from from the same base, holds exactly
// the values text_style_from takes from `parent` (bit for bit).
bool text_values_match(const ComputedStyle& text, const ComputedStyle& parent) {
  // Display, float and border widths are left out because text_style_from gives them the same
  // values for every parent.
  return text.white_space == parent.white_space && text.overflow_wrap == parent.overflow_wrap &&
         text.word_break == parent.word_break && text.text_transform == parent.text_transform &&
         same_bits(text.line_height_px, parent.line_height_px) && same_length(text.line_height, parent.line_height) &&
         same_font(text.font, parent.font);
}

float length_px_or_zero(const CssLength& l) {
  // A length with no finite pixel value counts as 0, so it cannot turn the culling margin into NaN
  // or infinity.
  const float v = css_length_plain_px(l);
  return std::isfinite(v) ? v : 0;
}

}  // namespace

void setup_text_element(Document& doc, DocumentContainerHandle& handle, ElementId id,
                        std::optional<ComputedStyleRef>* shared) {
  element_mark_for_layout(doc, false, id);
  // Elements keep their place in the arena, and nothing here makes any.
  Element& e = document_element(doc, id);
  const std::optional<ElementId> parent = e.parent;
  const Element* parent_element = parent ? &document_element(doc, *parent) : nullptr;
  if (parent) {
    const ComputedStyle& ps = parent_element->computed.read();
    // The first sibling fills `shared` below and later ones take that record without looking at
    // the memo, so a caller needs an empty one for each new parent.
    if (shared && *shared) {
      e.computed.set(**shared, doc.style_writes);
    } else {
      Document::TextStyleMemo& memo = doc.text_style_memo;
      const ComputedStyleRef& parent_ref = parent_element->computed.ref();
      // The last text style serves again only while both records it was made from, parent and
      // base, are the same.
      if (!handle.share_styles || !memo.parent.same_record(parent_ref) || !memo.base.same_record(doc.text_run_style)) {
        // A parent record with the text values of one a recent text style
        // was made for (a restyled or unshared parent, most often) takes
        // that text style.
        const bool by_value = handle.share_styles && handle.text_styles_by_value;
        // Recent styles came from the old base, so a new base empties them. A match found below
        // therefore belongs to the present base, which is why that path leaves memo.base alone.
        if (!memo.base.same_record(doc.text_run_style)) memo.recent = {};
        const ComputedStyleRef* found = nullptr;
        if (by_value) {
          for (const ComputedStyleRef& r : memo.recent) {
            if (r.identity() && text_values_match(r.read(), ps)) {
              found = &r;
              break;
            }
          }
        }
        if (found) {
          memo.text = *found;
        } else {
          memo.text = text_style_from(doc, ps);
          memo.base = doc.text_run_style;
          if (by_value) {
            // The slot index wraps round, so a full table loses its oldest entry: with four slots
            // the order would be 0, 1, 2, 3, 0.
            memo.recent[memo.next] = memo.text;
            memo.next = static_cast<std::uint8_t>((memo.next + 1) % memo.recent.size());
          }
        }
        memo.parent = parent_ref;
      }
      ComputedStyleRef made = memo.text;
      if (shared) shared->emplace(made);
      e.computed.set(std::move(made), doc.style_writes);
    }
  } else {
    ComputedStyle& s = e.computed.write(doc.style_writes);
    s.display = Display::kInlineText;
    s.float_ = Float::kNone;
  }

  const ComputedStyle& s = e.computed.read();
  const int transform = static_cast<int>(s.text_transform);
  // Cleared before the cases below, so that a text whose transform was removed shows its own
  // characters again.
  e.use_display_text = false;
  if (transform != 0) {
    std::string shown(cut_at_nul(e.text));
    handle.container.transform_text(shown, transform);
    e.display_text = shown;
    e.use_display_text = true;
  }
  const bool space = e.kind == ElementKind::kSpace;
  const bool collapsed_space = space && white_space_collapses(s.white_space);
  // The shown texts are short: held in the record's own room.
  const char only = e.text.size() == 1 ? e.text[0] : '\0';
  // Comes after the transform and replaces its result. A collapsed space shows one blank even when
  // it holds a tab or line end; otherwise a lone tab shows four blanks and a lone line end shows
  // nothing.
  if (collapsed_space) {
    e.display_text = " ";
    e.use_display_text = true;
  } else if (only == '\t') {
    e.display_text = "    ";
    e.use_display_text = true;
  } else if (only == '\r' || only == '\n') {
    e.display_text.clear();
    e.use_display_text = true;
  }

  const FontRecord* font = parent_element ? &parent_element->computed.read().font : nullptr;
  // A preserved line end takes no room: it goes to the branch that sets width and height to 0.
  const bool kept_line_end = space && only == '\n' && s.white_space != WhiteSpace::kNormal &&
                             s.white_space != WhiteSpace::kNowrap;
  if (font && font->handle != 0 && !kept_line_end) {
    e.text_font_height = font->metrics.height;
    // The variant tells which text goes with the font: -3 the element's own, -2 a collapsed space,
    // otherwise the transform number. A word that gains transform 1 moves from -3 to 1 and is
    // measured again although its font is the same.
    const std::int32_t variant = !e.use_display_text ? -3 : (collapsed_space ? -2 : transform);
    if (font->handle != e.text_font || variant != e.text_variant) {
      // The run was made for the earlier font or text, so it is released before its handle is
      // cleared; element_text_run makes the next one on demand.
      if (e.text_cache_handle != 0) handle.container.release_text_run(e.text_cache_handle);
      e.text_cache_handle = 0;
      e.text_font = font->handle;
      e.text_variant = variant;
      e.text_width_stale = true;
      if (!handle.container.defers_text_width()) refresh_text_width(handle.container, e);
    }
  } else {
    e.text_width_stale = false;
    e.text_width = 0;
    e.text_font_height = 0;
    // Font 0 differs from every handle that passes the test above, so the next set-up with a font
    // registers and measures afresh.
    e.text_font = 0;
  }
  e.draw_spaces = !font || (font->metrics.status & 1) != 0;
}

void refresh_text_width(Document& doc, DocumentContainer& container, ElementId id) {
  refresh_text_width(container, document_element(doc, id));
}

void refresh_text_width(DocumentContainer& container, Element& e) {
  if (!e.text_width_stale) return;
  e.text_width_stale = false;
  e.text_width = e.text_font != 0 ? container.text_width(text_element_shown_text(e), e.text_font) : 0;
}

std::uint64_t element_text_run(Document& doc, DocumentContainer& container, ElementId id) {
  Element& e = document_element(doc, id);
  // If the container returns 0, the next call asks it again.
  if (e.text_cache_handle == 0) {
    e.text_cache_handle = container.create_text_run(text_element_shown_text(e), e.computed.read().font.handle);
  }
  return e.text_cache_handle;
}

void draw_text_item(Document& doc, DocumentContainer& container, ElementId id, void* surface,
                    const std::optional<std::array<float, 4>>& clip, RenderItemRef ref, float dx, float dy) {
  const Element& e = document_element(doc, id);
  if (e.kind == ElementKind::kSpace && white_space_collapses(e.computed.read().white_space) && !e.draw_spaces) return;
  const RenderItem& item = layout_item(doc, ref);
  if (!item.text_run) return;
  if (!item.text_run->pieces.empty()) {
    // A split text is drawn through its pieces alone, each with its own position and the same
    // offset. The loop runs over a copy of the list.
    const std::vector<RenderItemRef> pieces = item.text_run->pieces;
    for (RenderItemRef p : pieces) draw_text_item(doc, container, id, surface, clip, p, dx, dy);
    return;
  }
  const float ratio = doc.pixel_ratio;
  const float x = item.x + dx;
  // Only y is snapped to whole device pixels: at ratio 2, 10.3 becomes round(20.6) / 2 = 10.5.
  const float y = static_cast<float>(std::round((dy + item.y) * ratio)) / ratio;
  const float w = item.width, h = item.height;

  // The clip test grows the rectangle by half its height, but at least 4: 10 for a height of 20, 4
  // for a height of 6. The farthest shadow's reach comes on top.
  float m = std::max(4.0f, h * 0.5f);
  if (e.parent) {
    float shadow = 0;
    for (const Shadow& sh : document_element(doc, *e.parent).computed.read().text_shadow) {
      const float ox = std::fabs(length_px_or_zero(sh.offset_x)), oy = std::fabs(length_px_or_zero(sh.offset_y));
      // Reaches do not add up; the largest counts. Blur 3, spread 1 and offsets 2 and -5 reach 2 *
      // 3 + 1 + 5 = 12. Signs are dropped because the margin is the same on all four sides.
      shadow = std::max(shadow, 2 * std::fabs(length_px_or_zero(sh.blur)) + std::fabs(length_px_or_zero(sh.spread)) +
                                    std::max(ox, oy));
    }
    m += shadow;
  }
  const LayoutRect grown{x - m, y - m, w + 2 * m, h + 2 * m};
  if (clip && !rect_overlaps(grown, LayoutRect{(*clip)[0], (*clip)[1], (*clip)[2], (*clip)[3]}, false)) return;
  if (!e.parent) return;
  const ComputedStyle& ps = document_element(doc, *e.parent).computed.read();
  if (ps.font.handle == 0) return;

  std::string_view text = item.text_run->is_piece ? cut_at_nul(item.text_run->text()) : text_element_shown_text(e);
  // A negative count leaves the text whole, and so does one past its end, since substr stops
  // there.
  const std::int32_t visible = item.text_run->visible_bytes;
  if (visible == 0) return;
  if (visible > 0) text = text.substr(0, static_cast<std::size_t>(visible));
  container.draw_text(surface, text, ps.font.handle, ps.color, {x, y, w, h});
}

}  // namespace folia
