/*
 * Turns the declarations of one element into its computed style, property by property.
 * compute_element_style prepares the context, then the resolution helpers give each property its
 * own value, the parent's or the initial one. The order matters: position and float are known
 * before display is adjusted, fonts come before lengths because they set the units, and the flex
 * and grid step sees the adjusted display. The parent's record is read throughout, so a parent is
 * computed before its children.
 */
#include "folia/element/style_pass.h"

#include <cmath>

#include "folia/css_properties/font_properties.h"
#include "folia/document/document.h"
#include "folia/element/box_lengths.h"
#include "folia/element/effects.h"
#include "folia/element/grid_template.h"
#include "folia/element/lists_backgrounds.h"
#include "folia/element/revert_units.h"
#include "folia/element/style_resolve.h"
#include "folia/layout/text_direction.h"

namespace folia {

using namespace names;

// A declared value of the property's own kind wins; inherit and the global keywords redirect the
// pick, and a value of another kind leaves the fallback, as though nothing were declared. The
// result's pointer leads into the declarations or the context's `reverted` map, so it must be used
// before either changes.
Resolved resolve_declared_lookup(StyleContext& c, StringId id, ValueKind kind, bool inherited) {
  // May still be null: ids 5 and 261 share a bit in `declared_bits`, so a set bit only hints at a
  // declaration.
  const PropertyValue* v = c.declared->find(id);
  const Pick fallback = inherited ? Pick::kParent : Pick::kInitial;
  Resolved r{fallback, nullptr};
  if (v && v->kind == kind) {
    r = {Pick::kOwn, v};
  } else if (v && v->kind == ValueKind::Inherit) {
    r.pick = Pick::kParent;
  } else if (v && v->kind == ValueKind::Global) {
    switch (v->get<GlobalKeyword>()) {
      case GlobalKeyword::Initial: r.pick = Pick::kInitial; break;
      // Keeps the fallback already in `r`.
      case GlobalKeyword::Unset: break;
      case GlobalKeyword::Revert: {
        const PropertyValue& ua = reverted_declared_value(c, id);
        if (ua.kind == kind) {
          r = {Pick::kOwn, &ua};
        } else if (ua.kind == ValueKind::Inherit) {
          r.pick = Pick::kParent;
        }
        break;
      }
    }
  }
  // Done last so that every path to the parent, the fallback included, is covered at the root;
  // callers dereference `c.parent` on this pick without a test.
  if (r.pick == Pick::kParent && !c.parent) r.pick = Pick::kInitial;
  return r;
}

namespace {

template <class E>
E keyword(StyleContext& c, StringId id, bool inherited, E initial, E ComputedStyle::*field, std::size_t count) {
  return resolve_keyword(c, id, inherited, initial, field, count);
}

// Block-level forms of the inline displays.
Display blockify(Display d) {
  // Relies on the table parts standing together in the enum from kTableCaption to kTableRowGroup;
  // a value added between them would become a block too.
  if (d == Display::kInline || d == Display::kInlineBlock ||
      (d >= Display::kTableCaption && d <= Display::kTableRowGroup)) {
    return Display::kBlock;
  }
  if (d == Display::kInlineTable) return Display::kTable;
  return d;
}

// Flex and grid items are block-level whatever their inner display; a
// table part among them is a block of its own, not wrapped in a table.
Display blockify_item(Display d) {
  if (d == Display::kInline || d == Display::kInlineBlock) return Display::kBlock;
  if (d >= Display::kTableCaption && d <= Display::kTableRowGroup) return Display::kBlock;
  if (d == Display::kInlineTable) return Display::kTable;
  if (d == Display::kInlineFlex) return Display::kFlex;
  if (d == Display::kInlineGrid) return Display::kGrid;
  return d;
}

void display_fixups(ComputedStyle& s, const StyleContext& c, ElementKind kind) {
  // A box that is not shown does not float, and its display must stay none, so no later case may
  // touch it.
  if (s.display == Display::kNone) {
    s.float_ = Float::kNone;
    return;
  }
  if (s.position == Position::kAbsolute || s.position == Position::kFixed) {
    // Absolute positioning cancels the float, so this case has to come before the float test.
    s.float_ = Float::kNone;
    // Recorded before blockify() replaces the display, since the inline origin could not be told
    // afterwards.
    const Display d = s.display;
    s.inline_static_position = d == Display::kInline || d == Display::kInlineBlock || d == Display::kInlineTable ||
                               d == Display::kInlineFlex || d == Display::kInlineGrid;
    s.display = blockify(s.display);
  } else if (s.float_ != Float::kNone) {
    s.display = blockify(s.display);
  } else if (c.parent) {
    // A replaced element is not a column or column group: it stays inline.
    const bool column = s.display == Display::kTableColumn || s.display == Display::kTableColumnGroup;
    if ((s.display == Display::kInline || column) && (kind == ElementKind::kImage || kind == ElementKind::kSvg)) {
      s.display = Display::kInlineBlock;
    }
  } else {
    // Reached by a root that neither floats nor is absolutely positioned. Unlike blockify(), this
    // turns a list item into a block too.
    Display d = s.display;
    if (d == Display::kInline || d == Display::kInlineBlock || d == Display::kListItem ||
        (d >= Display::kTableCaption && d <= Display::kTableRowGroup)) {
      s.display = Display::kBlock;
    } else if (d == Display::kInlineTable) {
      s.display = Display::kTable;
    }
  }
}

// Accepts the value in any ASCII case, so AUTO matches while a value with spaces around it does
// not. The length test also keeps the loop inside the string.
bool is_auto_dir(const Element& e) {
  auto it = e.attributes.find("dir");
  if (it == e.attributes.end() || it->second.size() != 4) return false;
  static constexpr char kAuto[] = "auto";
  for (std::size_t i = 0; i < 4; ++i) {
    char ch = it->second[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != kAuto[i]) return false;
  }
  return true;
}

// justify-content or align-content: the keyword in the low byte, the
// overflow bits of the alignment codes above it.
template <class E>
void content_keyword(ComputedStyle& s, StyleContext& c, StringId id, E initial, E ComputedStyle::*field,
                     bool ComputedStyle::*safe, std::size_t count) {
  Resolved r = resolve_declared(c, id, ValueKind::Integer, false);
  // Set first, so that an initial pick and a keyword out of range both end with these values; the
  // safe flag is taken only together with a valid keyword.
  s.*field = initial;
  s.*safe = false;
  if (r.pick == Pick::kOwn) {
    // With 3 in the low byte and kSafeBit set, the field becomes the keyword of index 3 and the
    // safe flag true.
    const auto v = static_cast<std::uint32_t>(r.value->get<std::int32_t>());
    if ((v & 0xff) < count) {
      s.*field = static_cast<E>(v & 0xff);
      s.*safe = (v & align::kSafeBit) != 0;
    }
  } else if (r.pick == Pick::kParent) {
    s.*field = c.parent->*field;
    s.*safe = c.parent->*safe;
  }
}

// Defaults are written first and stand wherever a property is not read: a plain block keeps
// flex_direction at kRow even if it declares another. Container properties depend on this
// element's display, item properties on the parent's, which must already be final.
void flex_and_grid(ComputedStyle& s, StyleContext& c) {
  s.align_content = AlignContent::kStretch;
  s.flex_grow = 0;
  s.flex_shrink = 1;
  s.flex_direction = FlexDirection::kRow;
  s.flex_wrap = FlexWrap::kNowrap;
  s.justify_content = JustifyContent::kFlexStart;
  s.justify_content_safe = false;
  s.align_content_safe = false;
  s.align_items = align::kStretch;
  s.flex_basis = CssLength::make(unit::kNone, 0);
  auto code = [&](StringId id, std::uint32_t initial, std::uint32_t ComputedStyle::*field) {
    return resolve_property(c, id, ValueKind::Integer, false, initial, field,
                            [](const PropertyValue& v) { return static_cast<std::uint32_t>(v.get<std::int32_t>()); });
  };
  // Both forms are accepted, so the answer still holds after blockify_item() turns an inline
  // container into its block form below.
  const bool flex = s.display == Display::kFlex || s.display == Display::kInlineFlex;
  const bool grid = s.display == Display::kGrid || s.display == Display::kInlineGrid;
  if (flex) {
    s.flex_direction = keyword(c, kFlexDirection, false, FlexDirection::kRow, &ComputedStyle::flex_direction,
                               kFlexDirectionCount);
    s.flex_wrap = keyword(c, kFlexWrap, false, FlexWrap::kNowrap, &ComputedStyle::flex_wrap, kFlexWrapCount);
  }
  if (flex || grid) {
    content_keyword(s, c, kJustifyContent, JustifyContent::kFlexStart, &ComputedStyle::justify_content,
                    &ComputedStyle::justify_content_safe, kJustifyContentCount);
    s.align_items = code(kAlignItems, align::kNormal, &ComputedStyle::align_items);
    content_keyword(s, c, kAlignContent, AlignContent::kStretch, &ComputedStyle::align_content,
                    &ComputedStyle::align_content_safe, kAlignContentCount);
  }
  s.align_self = code(kAlignSelf, align::kAuto, &ComputedStyle::align_self);

  // Flex items.
  if (c.parent && (c.parent->display == Display::kFlex || c.parent->display == Display::kInlineFlex)) {
    auto number = [&](StringId id, float initial, float ComputedStyle::*field) {
      return resolve_property(c, id, ValueKind::Number, false, initial, field,
                              [](const PropertyValue& v) { return v.get<float>(); });
    };
    s.flex_grow = number(kFlexGrow, 0, &ComputedStyle::flex_grow);
    s.flex_shrink = number(kFlexShrink, 1, &ComputedStyle::flex_shrink);
    s.flex_basis = resolve_length(c, kFlexBasis, false, CssLength::keyword_at(0), &ComputedStyle::flex_basis);
    // A bare number is no length unless it is zero: 5 falls back to keyword 0, while 0, or
    // anything under 0.0001 in size, stays.
    if (!s.flex_basis.is_keyword && s.flex_basis.unit == unit::kNone && std::fabs(s.flex_basis.value) >= 0.0001f) {
      s.flex_basis = CssLength::keyword_at(0);
    }
    // Needs the units and font metrics, which is why this step follows the fonts.
    css_length_resolve_px(c.units, s.flex_basis, s.font.metrics);
    s.display = blockify_item(s.display);
  }

  // Grid containers and items.
  s.grid_template_columns = {};
  s.grid_template_rows = {};
  s.grid_auto_rows = {};
  s.grid_auto_columns = {};
  s.grid_template_areas = {};
  s.grid_auto_flow = {};
  s.justify_items = align::kNormal;
  s.justify_self = align::kAuto;
  s.grid_column = {};
  s.grid_row = {};
  // Every element keeps its templates: a child may inherit them.
  compute_grid_templates(s, c);
  if (s.display == Display::kGrid || s.display == Display::kInlineGrid) {
    s.justify_items = code(kJustifyItems, align::kNormal, &ComputedStyle::justify_items);
  }
  // A parent's display cannot be both flex and grid, so blockify_item() runs at most once for an
  // element.
  if (c.parent && (c.parent->display == Display::kGrid || c.parent->display == Display::kInlineGrid)) {
    s.justify_self = code(kJustifySelf, align::kAuto, &ComputedStyle::justify_self);
    compute_grid_placements(s, c);
    s.display = blockify_item(s.display);
  } else if (s.position == Position::kAbsolute || s.position == Position::kFixed) {
    // A grid container that is an absolutely positioned box's containing
    // block, though not its parent, places it in its grid area.
    compute_grid_placements(s, c);
  }
}

}  // namespace

// Searches the children depth first and stops at the first text with a direction. A leading space
// gives 0 and is passed over, then a right-to-left text inside a span outranks a left-to-right
// text after the span. It reads the element tree and its text but no computed styles, so it can
// run before the children are styled.
std::int32_t direction_from_content(const Document& doc, ElementId id) {
  for (ElementId child : document_element(doc, id).children) {
    const Element& e = document_element(doc, child);
    std::int32_t d = (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) ? text_direction(e.text)
                                                                                     : direction_from_content(doc, child);
    if (d != 0) return d;
  }
  return 0;
}

void compute_element_style(ComputedStyle& s, StyleContext& c) {
  const Element& e = document_element(c.doc, c.element);
  c.parent = e.parent ? &document_element(c.doc, *e.parent).computed.read() : nullptr;
  // The winners belong to one element; kept from an earlier one, they would answer revert with
  // that element's values.
  c.reverted.reset();
  c.declared = &e.declarations;
  c.declared_bits = {};
  // Two bits of the id choose the word and six the bit: id 70 sets bit 6 of word 1, as does id
  // 326. A clash costs a look-up but never hides a declaration.
  for (const auto& entry : e.declarations.values) c.declared_bits[(entry.first >> 6) & 3] |= 1ull << (entry.first & 63);
  const ElementKind kind = e.kind;

  // 1. colour.
  s.color = resolve_property(c, kColor, ValueKind::Color, true, WebColor::rgba(0, 0, 0, 255), &ComputedStyle::color,
                             [](const PropertyValue& v) { return v.get<WebColor>(); });
  // 2. box behaviour.
  s.position = keyword(c, kPosition, false, Position::kStatic, &ComputedStyle::position, kPositionCount);
  // With inherit this is the parent's display as its fix-ups left it.
  s.display = keyword(c, kDisplay, false, Display::kInline, &ComputedStyle::display, kDisplayCount);
  // Keeps kInlineText from being reached by declaration or inheritance.
  if (s.display == Display::kInlineText) s.display = Display::kInline;
  s.visibility = keyword(c, kVisibility, true, Visibility::kVisible, &ComputedStyle::visibility, kVisibilityCount);
  s.float_ = keyword(c, kFloat, false, Float::kNone, &ComputedStyle::float_, kFloatCount);
  s.clear = keyword(c, kClear, false, Clear::kNone, &ComputedStyle::clear, kClearCount);
  s.appearance = keyword(c, kAppearance, false, Appearance::kNone, &ComputedStyle::appearance, kAppearanceCount);
  s.resize = keyword(c, kResize, false, Resize::kNone, &ComputedStyle::resize, kResizeCount);
  s.box_sizing = keyword(c, kBoxSizing, false, BoxSizing::kContentBox, &ComputedStyle::box_sizing, kBoxSizingCount);
  // A table's width and height are its border box unless a sheet sets its
  // box-sizing, as in the HTML default sheet.
  if (kind == ElementKind::kTable && !e.declarations.find(kBoxSizing)) s.box_sizing = BoxSizing::kBorderBox;
  // Kept apart from the used values so that a child's inherit reads what was computed here, not
  // what the layout later puts in overflow_x.
  s.computed_overflow_x =
      keyword(c, kOverflowX, false, Overflow::kVisible, &ComputedStyle::computed_overflow_x, kOverflowCount);
  s.computed_overflow_y =
      keyword(c, kOverflowY, false, Overflow::kVisible, &ComputedStyle::computed_overflow_y, kOverflowCount);
  // The used values; the layout gives the body's to the viewport
  // (settle_viewport_overflow).
  s.overflow_x = s.computed_overflow_x;
  s.overflow_y = s.computed_overflow_y;
  s.overflow = overflow_of(s.overflow_x, s.overflow_y);
  // 3. to 5. alignment and direction.
  s.text_align = keyword(c, kTextAlign, true, TextAlign::kStart, &ComputedStyle::text_align, kTextAlignCount);
  s.direction = keyword(c, kDirection, true, Direction::kLtr, &ComputedStyle::direction, kDirectionCount);
  if (e.is_tag() && is_auto_dir(e)) {
    // Overrides the direction resolved above, declared or not; content without a strong character
    // gives 0 and so left to right.
    s.direction = direction_from_content(c.doc, c.element) > 0 ? Direction::kRtl : Direction::kLtr;
  }
  s.unicode_bidi =
      keyword(c, kUnicodeBidi, false, UnicodeBidi::kNormal, &ComputedStyle::unicode_bidi, kUnicodeBidiCount);
  if (s.text_align == TextAlign::kThCenter) {
    // kThCenter centres only where the parent has no alignment of its own: a parent at kStart, or
    // no parent, gives kCenter, and any other parent value is taken over.
    TextAlign p = c.parent ? c.parent->text_align : TextAlign::kCenter;
    s.text_align = p == TextAlign::kStart ? TextAlign::kCenter : p;
  }
  // 6. text behaviour.
  s.vertical_align =
      keyword(c, kVerticalAlign, false, VerticalAlign::kBaseline, &ComputedStyle::vertical_align, kVerticalAlignCount);
  s.text_transform =
      keyword(c, kTextTransform, true, TextTransform::kNone, &ComputedStyle::text_transform, kTextTransformCount);
  s.font_smoothing = keyword(c, kWebkitFontSmoothing, true, FontSmoothing::kAuto, &ComputedStyle::font_smoothing,
                             kFontSmoothingCount);
  s.white_space = keyword(c, kWhiteSpace, true, WhiteSpace::kNormal, &ComputedStyle::white_space, kWhiteSpaceCount);
  s.overflow_wrap =
      keyword(c, kOverflowWrap, true, OverflowWrap::kNormal, &ComputedStyle::overflow_wrap, kOverflowWrapCount);
  s.word_break = keyword(c, kWordBreak, true, WordBreak::kNormal, &ComputedStyle::word_break, kWordBreakCount);
  s.user_select = keyword(c, kUserSelect, false, UserSelect::kAuto, &ComputedStyle::user_select, kUserSelectCount);
  s.caption_side = keyword(c, kCaptionSide, true, CaptionSide::kTop, &ComputedStyle::caption_side, kCaptionSideCount);
  s.empty_cells = keyword(c, kEmptyCells, true, EmptyCells::kShow, &ComputedStyle::empty_cells, kEmptyCellsCount);
  // 7. display fix-ups.
  display_fixups(s, c, kind);
  // 8. fonts; the units of every later length.
  compute_font_and_text_style(s, c);
  // 9. to 14. box lengths.
  compute_box_lengths(s, c);
  // 15. lists.
  compute_list_style(s, c);
  // 16. order.
  s.order = resolve_property(c, kOrder, ValueKind::Integer, false, std::int32_t{0}, &ComputedStyle::order,
                             [](const PropertyValue& v) { return v.get<std::int32_t>(); });
  // 17. background layers (the background colour belongs to the effects).
  compute_background_layers(s, c);
  compute_background_color(s, c);
  // 18. to 20. flex and grid.
  flex_and_grid(s, c);
  // 21. effects, gaps and outlines.
  compute_effects_style(s, c);
}

}  // namespace folia
