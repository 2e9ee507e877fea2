/*
 * Turns a form control's computed style into its final look, replacing mostly values that still
 * hold the user-agent sheet's markers. form_control_finish decides whether a control is native,
 * meaning painted by the engine, then adjusts colours, padding and display and stores flags for
 * the painter. The native test has to come before the helpers that overwrite the markers it looks
 * for. A fieldset instead has its legend's margins rewritten, so its children must be styled
 * first. form_control_finish_children reads the stored native flag and so runs after
 * form_control_finish.
 */
#include "folia/element/form_controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "folia/css/length.h"
#include "folia/element/tree_ops.h"

namespace folia {

namespace {

float plain_px(const CssLength& l) { return css_length_plain_px(l); }
// A percentage counts as zero, since no containing width is at hand here to resolve it.
float px_no_percent(const CssLength& l) { return l.unit == unit::kPercent ? 0 : css_length_plain_px(l); }

// Markers are odd fractions such as 2.01, so an author's plain 2px does not match. The tolerance
// absorbs float rounding yet still tells 2.01 from 2.02.
bool padding_is(const CssLength& l, float marker) {
  return !l.is_keyword && l.unit == unit::kPx && std::fabs(l.value - marker) <= kPaddingMarkerTolerance;
}

bool has_image_layer(const ComputedStyle& s) {
  for (const BackgroundImage& b : s.background_image) {
    // A layer of kind 1 counts only with a url; kind 2 counts without one.
    if ((b.kind == 1 && !b.url.empty()) || b.kind == 2) return true;
  }
  return false;
}

// Keeps the outer display: block becomes flex, inline and inline-block become inline-flex. Other
// values return early with their alignment untouched, so display none stays hidden, an author's
// own flex settings survive and a second call does nothing.
void flex_layout(ComputedStyle& s) {
  if (s.display == Display::kBlock) {
    s.display = Display::kFlex;
  } else if (s.display == Display::kInline || s.display == Display::kInlineBlock) {
    s.display = Display::kInlineFlex;
  } else {
    return;
  }
  s.flex_direction = FlexDirection::kRow;
  s.flex_wrap = FlexWrap::kNowrap;
  s.justify_content = JustifyContent::kFlexStart;
  s.align_items = 4;  // center
}

void marker_text_colour(ComputedStyle& s, bool dark, std::uint8_t alpha) {
  // A colour set by the author is kept even when the control is disabled; only the marker turns
  // into black or white at the given alpha.
  if (s.color == kColorMarker) s.color = dark ? WebColor{0, 0xff, 0xff, 0xff, alpha} : WebColor{0, 0, 0, 0, alpha};
}

float border_px(const BorderSide& b) {
  // A none or hidden border takes up no space even if its width is set.
  return b.style == BorderStyle::kNone || b.style == BorderStyle::kHidden ? 0 : px_no_percent(b.width);
}

void button_look(ComputedStyle& s, bool native, bool dark, bool disabled) {
  form_control_default_padding(s, native);
  const WebColor face = dark ? kButtonFaceDark : kButtonFace;
  // The face doubles as border colour, so an unset border blends into an unset background.
  form_control_set_colours(s, native, face, face);
  marker_text_colour(s, dark, disabled ? 64 : 216);
  s.center_content = true;
}

void field_look(ComputedStyle& s, bool native, bool dark, bool disabled) {
  form_control_set_colours(s, native, kControlBorder, dark ? kFieldBackgroundDark : kFieldBackground);
  marker_text_colour(s, dark, disabled ? 64 : 255);
}

// Lifts the legend over the fieldset's top border and padding, and sets its bottom margin so that
// content starts at max(own, b) + p. With b 2, p 10 and own 20 the margins are -12 and 10, and
// content starts at 30. With b 30 they are -40 and 20, and content starts at 40, just inside the
// padding.
void finish_legend(Document& doc, const StringIdTable& names, ElementId fieldset) {
  const std::optional<std::pair<ElementId, bool>> legend = legend_of_fieldset(doc, names, fieldset);
  if (!legend || !legend->second) return;
  const ComputedStyle& f = document_element(doc, fieldset).computed.read();
  const float b = border_px(f.border_top);
  const float p = px_no_percent(f.padding_top);
  ComputedStyle& l = document_element(doc, legend->first).computed.write(doc.style_writes);
  // Counts one line of text, not a laid-out height; the sum only matters when the border is
  // thicker than the legend.
  const float own = l.line_height_px + px_no_percent(l.padding_top) + px_no_percent(l.padding_bottom) +
                    border_px(l.border_top) + border_px(l.border_bottom);
  l.margin_top = CssLength::px(-(b + p));
  l.margin_bottom = CssLength::px(p + std::max(b - own, 0.0f));
}

}  // namespace

// One changed edge, background or corner is enough. Call it before form_control_set_colours: once
// the markers are replaced, an untouched control would look restyled. radius is the default
// corner: 5 for selects, 0 for the other callers.
bool form_control_author_styled(const ComputedStyle& s, float radius) {
  for (const BorderSide* b : {&s.border_left, &s.border_top, &s.border_right, &s.border_bottom}) {
    if (b->color != kBorderMarker) return true;
  }
  if (s.background_color != kBackgroundMarker || has_image_layer(s)) return true;
  // Steps by two, so one radius of each pair is compared.
  for (std::size_t corner = 0; corner < 8; corner += 2) {
    if (std::fabs(plain_px(s.border_radius.r[corner]) - radius) > 0.01f) return true;
  }
  return false;
}

void form_control_set_colours(ComputedStyle& s, bool native, WebColor border, WebColor background) {
  for (BorderSide* b : {&s.border_left, &s.border_top, &s.border_right, &s.border_bottom}) {
    // Only colours change, so the border widths go on taking space in layout around the painted
    // look.
    if (native) {
      b->color = WebColor::transparent();
    } else if (b->color == kBorderMarker) {
      b->color = border;
    }
  }
  if (native) {
    s.background_color = WebColor::transparent();
  } else if (s.background_color == kBackgroundMarker) {
    s.background_color = background;
  }
}

void form_control_default_padding(ComputedStyle& s, bool native) {
  // All four sides must still hold their markers; if the author set even one, none is changed.
  if (!padding_is(s.padding_top, kButtonPaddingMarker[0]) || !padding_is(s.padding_bottom, kButtonPaddingMarker[1]) ||
      !padding_is(s.padding_left, kButtonPaddingMarker[2]) || !padding_is(s.padding_right, kButtonPaddingMarker[3])) {
    return;
  }
  s.padding_top = CssLength::px(native ? 0 : 2);
  s.padding_bottom = CssLength::px(native ? 1 : 3);
  s.padding_left = CssLength::px(6);
  s.padding_right = CssLength::px(6);
}

// Not absolute, it adds to what is there, so it must run only once per computed style: 1 px all
// round with vertical 2.5 gives 3.5 above and 23.7 on the right. Absolute drops the old padding,
// leaving 22.7 on the right.
void select_adjust_padding(ComputedStyle& s, bool absolute, float vertical) {
  auto base = [&](const CssLength& l) { return absolute ? 0.0f : px_no_percent(l); };
  s.padding_top = CssLength::px(vertical + base(s.padding_top));
  s.padding_bottom = CssLength::px(vertical + base(s.padding_bottom));
  s.padding_right = CssLength::px(kSelectPaddingRight + base(s.padding_right));
  s.padding_left = CssLength::px(kSelectPaddingLeft + base(s.padding_left));
}

void form_control_finish(Document& doc, DocumentContainerHandle& handle, ElementId id) {
  if (document_element(doc, id).kind == ElementKind::kFieldSet) {
    finish_legend(doc, handle.names, id);
    return;
  }
  Element& e = document_element(doc, id);
  // The computed record carries no color-scheme: controls are light.
  const bool dark = false;
  const bool has_appearance = e.computed.read().appearance != Appearance::kNone;
  // A meter only gets its flags; its style stays as computed and control_disabled is not written.
  if (e.kind == ElementKind::kMeter) {
    e.side.write().control_dark = dark;
    e.side.write().control_native = has_appearance;
    return;
  }
  // Presence alone counts, so disabled="false" disables too.
  const bool disabled = e.attributes.count("disabled") != 0;
  const float font = plain_px(e.computed.read().font_size);
  bool native = false;
  switch (e.kind) {
    case ElementKind::kInput: {
      const FormControl* control = e.content_state.get_if<FormControl>();
      const std::string type = control ? control->type : std::string("text");
      ComputedStyle& s = e.computed.write(doc.style_writes);
      if (input_type_is_text_entry(type)) {
        // Has to precede field_look, which replaces the markers being tested.
        native = has_appearance && !form_control_author_styled(s, 0);
        if (padding_is(s.padding_top, kTextEntryPaddingMarker[0]) &&
            padding_is(s.padding_bottom, kTextEntryPaddingMarker[1]) &&
            padding_is(s.padding_left, kTextEntryPaddingMarker[2]) &&
            (padding_is(s.padding_right, kTextEntryPaddingMarker[3]) ||
             padding_is(s.padding_right, kTextEntryPaddingRightAlt))) {
          // A native field scales with its font: 16 px gives 3 above and below and 8 at the sides,
          // though a number input gets just 2 on the right. Otherwise each side becomes 1 px.
          const float vertical = native ? std::round(font * 0.2f) : 1;
          const float half = native ? std::floor(font * 0.5f) : 1;
          s.padding_top = CssLength::px(vertical);
          s.padding_bottom = CssLength::px(vertical);
          s.padding_left = CssLength::px(half);
          s.padding_right = CssLength::px(native ? (type == "number" ? 2 : half) : 1);
        }
        field_look(s, native, dark, disabled);
        flex_layout(s);
      } else if (type == "reset" || type == "button" || type == "submit") {
        native = has_appearance && !form_control_author_styled(s, 0);
        button_look(s, native, dark, disabled);
      } else {
        // These types are native by appearance alone, whatever the author restyled. Passing false
        // below clears only the markers, so the author's border colours survive.
        native = has_appearance;
        form_control_set_colours(s, false, WebColor::transparent(), WebColor::transparent());
        marker_text_colour(s, dark, 255);
        // The painter draws these four itself, so even an author's background colour is dropped,
        // unless an image layer is present.
        if (native && (type == "radio" || type == "range" || type == "color" || type == "checkbox") &&
            !has_image_layer(s)) {
          s.background_color = WebColor::transparent();
        }
        // A range that isn't native shows its own child parts, and they are laid out in a row.
        if (type == "range" && !native) flex_layout(s);
      }
      break;
    }
    case ElementKind::kSelect: {
      ComputedStyle& s = e.computed.write(doc.style_writes);
      native = has_appearance && !form_control_author_styled(s, 5);
      form_control_set_colours(s, native, dark ? kSelectBorderDark : kSelectBorder,
                               dark ? kFieldBackgroundDark : kFieldBackground);
      marker_text_colour(s, dark, disabled ? 64 : 216);
      // Native adds the arrow's room to the computed padding. A restyled select that keeps its
      // appearance has its padding replaced, with 1.6 px above and below for a 16 px font. With
      // appearance none the padding is left alone.
      if (native) {
        select_adjust_padding(s, false, 2.5f);
      } else if (has_appearance) {
        select_adjust_padding(s, true, font * 0.1f);
      }
      flex_layout(s);
      // Stored apart from native so that draw_select can still draw arrows on a restyled select.
      e.side.write().select_has_appearance = has_appearance;
      break;
    }
    case ElementKind::kButton: {
      ComputedStyle& s = e.computed.write(doc.style_writes);
      native = has_appearance && !form_control_author_styled(s, 0);
      button_look(s, native, dark, disabled);
      break;
    }
    case ElementKind::kTextArea: {
      ComputedStyle& s = e.computed.write(doc.style_writes);
      native = has_appearance && !form_control_author_styled(s, 0);
      field_look(s, native, dark, disabled);
      break;
    }
    default:
      return;
  }
  e.side.write().control_dark = dark;
  e.side.write().control_disabled = disabled;
  e.side.write().control_native = native;
}

// Must run after the children's own styles are computed, or their display would be set again over
// the kNone written here.
void form_control_finish_children(Document& doc, ElementId id) {
  const Element& e = document_element(doc, id);
  const FormControl* control = e.content_state.get_if<FormControl>();
  if (e.kind != ElementKind::kInput || !e.side.read().control_native || !control || control->type != "range") return;
  for (std::size_t i = 0; i < document_element(doc, id).children.size(); ++i) {
    document_element(doc, document_element(doc, id).children[i]).computed.write(doc.style_writes).display = Display::kNone;
  }
}

std::optional<std::pair<ElementId, bool>> legend_of_fieldset(const Document& doc, const StringIdTable& names,
                                                             ElementId fieldset) {
  // Finds nothing when the name is not in the table, in which case no child can match.
  const std::optional<StringId> legend = names.find("legend");
  for (ElementId child : document_element(doc, fieldset).children) {
    const Element& c = document_element(doc, child);
    if (c.kind == ElementKind::kComment) continue;
    const ComputedStyle& s = c.computed.read();
    // Space that collapses is skipped like a comment, but preserved space counts as content and
    // ends the search.
    if (c.kind == ElementKind::kSpace && white_space_collapses(s.white_space)) continue;
    // The first child that counts decides: if it is anything but a displayed, unfloated legend, a
    // later legend is not considered.
    if (c.kind != ElementKind::kGeneric || !legend || c.tag_name != *legend || s.display == Display::kNone ||
        s.float_ != Float::kNone) {
      return std::nullopt;
    }
    // An absolutely or fixed positioned legend is still returned, with false; finish_legend and
    // draw_fieldset both treat that as no legend.
    return std::pair{child, s.position != Position::kAbsolute && s.position != Position::kFixed};
  }
  return std::nullopt;
}

}  // namespace folia
