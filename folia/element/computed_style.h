// An element's computed style, shared copy-on-write between elements that
// compute the same values.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folia/css/color.h"
#include "folia/css/font.h"
#include "folia/css/length.h"
#include "folia/css/style.h"

namespace folia {

// Keyword fields: the enumerator values are the indexes of the property's
// keyword list in the declaration parser, so a declared index converts as is.
#define FOLIA_KW_ENUM(e, s) e,
#define FOLIA_KW_NAME(e, s) s,
#define FOLIA_KEYWORDS(Type, LIST)                                                       \
  enum class Type : std::uint32_t { LIST(FOLIA_KW_ENUM) };                               \
  inline constexpr std::string_view k##Type##Names[] = {LIST(FOLIA_KW_NAME)};            \
  inline constexpr std::size_t k##Type##Count = std::size(k##Type##Names);

#define FOLIA_DISPLAY(X)                                                                                           \
  X(kNone, "none") X(kBlock, "block") X(kInline, "inline") X(kInlineBlock, "inline-block")                        \
  X(kInlineTable, "inline-table") X(kListItem, "list-item") X(kTable, "table") X(kTableCaption, "table-caption") \
  X(kTableCell, "table-cell") X(kTableColumn, "table-column") X(kTableColumnGroup, "table-column-group")         \
  X(kTableFooterGroup, "table-footer-group") X(kTableHeaderGroup, "table-header-group")                          \
  X(kTableRow, "table-row") X(kTableRowGroup, "table-row-group") X(kInlineText, "inline-text") X(kFlex, "flex")  \
  X(kInlineFlex, "inline-flex") X(kGrid, "grid") X(kInlineGrid, "inline-grid")
#define FOLIA_POSITION(X) X(kStatic, "static") X(kRelative, "relative") X(kAbsolute, "absolute") X(kFixed, "fixed") X(kSticky, "sticky")
#define FOLIA_FLOAT(X) X(kNone, "none") X(kLeft, "left") X(kRight, "right")
#define FOLIA_CLEAR(X) X(kNone, "none") X(kLeft, "left") X(kRight, "right") X(kBoth, "both")
#define FOLIA_VISIBILITY(X) X(kVisible, "visible") X(kHidden, "hidden") X(kCollapse, "collapse")
#define FOLIA_BOX_SIZING(X) X(kContentBox, "content-box") X(kBorderBox, "border-box")
#define FOLIA_OVERFLOW(X)                                                                                   \
  X(kVisible, "visible") X(kHidden, "hidden") X(kScroll, "scroll") X(kAuto, "auto") X(kNoDisplay, "no-display") \
  X(kNoContent, "no-content") X(kClip, "clip")
#define FOLIA_VERTICAL_ALIGN(X)                                                                              \
  X(kBaseline, "baseline") X(kSub, "sub") X(kSuper, "super") X(kTop, "top") X(kTextTop, "text-top")          \
  X(kMiddle, "middle") X(kBottom, "bottom") X(kTextBottom, "text-bottom")
#define FOLIA_APPEARANCE(X)                                                                                     \
  X(kNone, "none") X(kAuto, "auto") X(kMenulistButton, "menulist-button") X(kTextfield, "textfield")            \
  X(kButton, "button") X(kCheckbox, "checkbox") X(kListbox, "listbox") X(kMenulist, "menulist")                \
  X(kMeter, "meter") X(kProgressBar, "progress-bar") X(kPushButton, "push-button") X(kRadio, "radio")          \
  X(kSearchfield, "searchfield") X(kSliderHorizontal, "slider-horizontal") X(kSquareButton, "square-button")   \
  X(kTextarea, "textarea")
#define FOLIA_RESIZE(X) X(kNone, "none") X(kBoth, "both") X(kHorizontal, "horizontal") X(kVertical, "vertical") X(kBlock, "block") X(kInline, "inline")
#define FOLIA_USER_SELECT(X) X(kAuto, "auto") X(kText, "text") X(kNone, "none")
#define FOLIA_TABLE_LAYOUT(X) X(kAuto, "auto") X(kFixed, "fixed")
#define FOLIA_BORDER_COLLAPSE(X) X(kCollapse, "collapse") X(kSeparate, "separate")
#define FOLIA_CAPTION_SIDE(X) X(kTop, "top") X(kBottom, "bottom")
#define FOLIA_EMPTY_CELLS(X) X(kShow, "show") X(kHide, "hide")
#define FOLIA_BORDER_STYLE(X)                                                                            \
  X(kNone, "none") X(kHidden, "hidden") X(kDotted, "dotted") X(kDashed, "dashed") X(kSolid, "solid")     \
  X(kDouble, "double") X(kGroove, "groove") X(kRidge, "ridge") X(kInset, "inset") X(kOutset, "outset")
#define FOLIA_DIRECTION(X) X(kLtr, "ltr") X(kRtl, "rtl")
#define FOLIA_UNICODE_BIDI(X)                                                                     \
  X(kNormal, "normal") X(kEmbed, "embed") X(kIsolate, "isolate") X(kBidiOverride, "bidi-override") \
  X(kIsolateOverride, "isolate-override") X(kPlaintext, "plaintext")
#define FOLIA_TEXT_ALIGN(X)                                                                                   \
  X(kLeft, "left") X(kRight, "right") X(kCenter, "center") X(kJustify, "justify") X(kStart, "start")          \
  X(kEnd, "end") X(kThCenter, "-internal-th-center")
#define FOLIA_TEXT_TRANSFORM(X) X(kNone, "none") X(kCapitalize, "capitalize") X(kUppercase, "uppercase") X(kLowercase, "lowercase")
#define FOLIA_WHITE_SPACE(X) X(kNormal, "normal") X(kNowrap, "nowrap") X(kPre, "pre") X(kPreLine, "pre-line") X(kPreWrap, "pre-wrap")
#define FOLIA_OVERFLOW_WRAP(X) X(kNormal, "normal") X(kBreakWord, "break-word") X(kAnywhere, "anywhere")
#define FOLIA_WORD_BREAK(X) X(kNormal, "normal") X(kBreakAll, "break-all") X(kKeepAll, "keep-all") X(kBreakWord, "break-word")
#define FOLIA_FONT_SMOOTHING(X) X(kAuto, "auto") X(kNone, "none") X(kAntialiased, "antialiased") X(kSubpixelAntialiased, "subpixel-antialiased")
#define FOLIA_FONT_STYLE(X) X(kNormal, "normal") X(kItalic, "italic")
#define FOLIA_DECORATION_STYLE(X) X(kSolid, "solid") X(kDouble, "double") X(kDotted, "dotted") X(kDashed, "dashed") X(kWavy, "wavy")
#define FOLIA_LIST_STYLE_TYPE(X)                                                                                   \
  X(kNone, "none") X(kCircle, "circle") X(kDisc, "disc") X(kSquare, "square") X(kDisclosureOpen, "disclosure-open") \
  X(kDisclosureClosed, "disclosure-closed") X(kArmenian, "armenian") X(kCjkIdeographic, "cjk-ideographic")          \
  X(kDecimal, "decimal") X(kDecimalLeadingZero, "decimal-leading-zero") X(kGeorgian, "georgian")                   \
  X(kHebrew, "hebrew") X(kHiragana, "hiragana") X(kHiraganaIroha, "hiragana-iroha") X(kKatakana, "katakana")       \
  X(kKatakanaIroha, "katakana-iroha") X(kLowerAlpha, "lower-alpha") X(kLowerGreek, "lower-greek")                  \
  X(kLowerLatin, "lower-latin") X(kLowerRoman, "lower-roman") X(kUpperAlpha, "upper-alpha")                        \
  X(kUpperLatin, "upper-latin") X(kUpperRoman, "upper-roman")
#define FOLIA_LIST_STYLE_POSITION(X) X(kInside, "inside") X(kOutside, "outside")
#define FOLIA_FLEX_DIRECTION(X) X(kRow, "row") X(kRowReverse, "row-reverse") X(kColumn, "column") X(kColumnReverse, "column-reverse")
#define FOLIA_FLEX_WRAP(X) X(kNowrap, "nowrap") X(kWrap, "wrap") X(kWrapReverse, "wrap-reverse")
#define FOLIA_JUSTIFY_CONTENT(X)                                                                                  \
  X(kNormal, "normal") X(kFlexStart, "flex-start") X(kFlexEnd, "flex-end") X(kCenter, "center")                  \
  X(kSpaceBetween, "space-between") X(kSpaceAround, "space-around") X(kStart, "start") X(kEnd, "end")            \
  X(kLeft, "left") X(kRight, "right") X(kSpaceEvenly, "space-evenly") X(kStretch, "stretch")
#define FOLIA_ALIGN_CONTENT(X)                                                                                    \
  X(kFlexStart, "flex-start") X(kStart, "start") X(kFlexEnd, "flex-end") X(kEnd, "end") X(kCenter, "center")     \
  X(kSpaceBetween, "space-between") X(kSpaceAround, "space-around") X(kStretch, "stretch")                       \
  X(kSpaceEvenly, "space-evenly")

FOLIA_KEYWORDS(Display, FOLIA_DISPLAY)
FOLIA_KEYWORDS(Position, FOLIA_POSITION)
FOLIA_KEYWORDS(Float, FOLIA_FLOAT)
FOLIA_KEYWORDS(Clear, FOLIA_CLEAR)
FOLIA_KEYWORDS(Visibility, FOLIA_VISIBILITY)
FOLIA_KEYWORDS(BoxSizing, FOLIA_BOX_SIZING)
FOLIA_KEYWORDS(Overflow, FOLIA_OVERFLOW)
FOLIA_KEYWORDS(VerticalAlign, FOLIA_VERTICAL_ALIGN)
FOLIA_KEYWORDS(Appearance, FOLIA_APPEARANCE)
FOLIA_KEYWORDS(Resize, FOLIA_RESIZE)
FOLIA_KEYWORDS(UserSelect, FOLIA_USER_SELECT)
FOLIA_KEYWORDS(TableLayout, FOLIA_TABLE_LAYOUT)
FOLIA_KEYWORDS(BorderCollapse, FOLIA_BORDER_COLLAPSE)
FOLIA_KEYWORDS(CaptionSide, FOLIA_CAPTION_SIDE)
FOLIA_KEYWORDS(EmptyCells, FOLIA_EMPTY_CELLS)
FOLIA_KEYWORDS(BorderStyle, FOLIA_BORDER_STYLE)
FOLIA_KEYWORDS(Direction, FOLIA_DIRECTION)
FOLIA_KEYWORDS(UnicodeBidi, FOLIA_UNICODE_BIDI)
FOLIA_KEYWORDS(TextAlign, FOLIA_TEXT_ALIGN)
FOLIA_KEYWORDS(TextTransform, FOLIA_TEXT_TRANSFORM)
FOLIA_KEYWORDS(WhiteSpace, FOLIA_WHITE_SPACE)
FOLIA_KEYWORDS(OverflowWrap, FOLIA_OVERFLOW_WRAP)
FOLIA_KEYWORDS(WordBreak, FOLIA_WORD_BREAK)
FOLIA_KEYWORDS(FontSmoothing, FOLIA_FONT_SMOOTHING)
FOLIA_KEYWORDS(FontStyle, FOLIA_FONT_STYLE)
FOLIA_KEYWORDS(DecorationStyle, FOLIA_DECORATION_STYLE)
FOLIA_KEYWORDS(ListStyleType, FOLIA_LIST_STYLE_TYPE)
FOLIA_KEYWORDS(ListStylePosition, FOLIA_LIST_STYLE_POSITION)
FOLIA_KEYWORDS(FlexDirection, FOLIA_FLEX_DIRECTION)
FOLIA_KEYWORDS(FlexWrap, FOLIA_FLEX_WRAP)
FOLIA_KEYWORDS(JustifyContent, FOLIA_JUSTIFY_CONTENT)
FOLIA_KEYWORDS(AlignContent, FOLIA_ALIGN_CONTENT)

#undef FOLIA_KEYWORDS
#undef FOLIA_KW_NAME

// normal, nowrap and pre-line: runs of white space show as one space.
inline bool white_space_collapses(WhiteSpace w) {
  return w == WhiteSpace::kNormal || w == WhiteSpace::kNowrap || w == WhiteSpace::kPreLine;
}
// pre, pre-line and pre-wrap: a line feed is a forced break.
inline bool white_space_keeps_newlines(WhiteSpace w) {
  return w == WhiteSpace::kPre || w == WhiteSpace::kPreLine || w == WhiteSpace::kPreWrap;
}
#undef FOLIA_KW_ENUM

// The one overflow value layout reads for a box: the vertical one unless it
// is visible.
inline Overflow overflow_of(Overflow x, Overflow y) { return y != Overflow::kVisible ? y : x; }

namespace display {
inline constexpr Display kNone = Display::kNone;
inline constexpr Display kBlock = Display::kBlock;
inline constexpr Display kInline = Display::kInline;
inline constexpr Display kInlineBlock = Display::kInlineBlock;
inline constexpr Display kInlineText = Display::kInlineText;
}  // namespace display

// Alignment codes: the keyword index in the low byte, the parser's modifier
// bits above it.
namespace align {
inline constexpr std::uint32_t kAuto = 0, kNormal = 1, kStretch = 2;
inline constexpr std::uint32_t kUnsafeBit = 1024, kSafeBit = 2048;
}

struct BorderSide {
  CssLength width = CssLength::px(3);
  BorderStyle style = BorderStyle::kNone;
  WebColor color;
  friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

// Eight radii: top-left x, y, top-right x, y, bottom-right x, y, bottom-left x, y.
struct CornerRadii {
  std::array<CssLength, 8> r{CssLength::px(0), CssLength::px(0), CssLength::px(0), CssLength::px(0),
                             CssLength::px(0), CssLength::px(0), CssLength::px(0), CssLength::px(0)};
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// One function of a filter list; the lengths are pixels once computed.
enum class FilterKind : std::uint8_t {
  kBlur = 0, kBrightness = 1, kContrast = 2, kGrayscale = 3, kHueRotate = 4,
  kInvert = 5, kOpacity = 6, kSaturate = 7, kSepia = 8, kDropShadow = 9,
};
struct FilterFunction {
  CssLength offset_x, offset_y, blur;
  float amount = 0;  // the number; degrees for hue-rotate
  WebColor color = WebColor::current();
  FilterKind kind = FilterKind::kBlur;
  friend bool operator==(const FilterFunction&, const FilterFunction&) = default;
};

enum class ClipPathKind : std::uint8_t { kNone = 0, kInset = 1, kCircle = 2, kEllipse = 3, kPolygon = 4 };

// One transform function. Angles are radians; matrix values are a to f.
enum class TransformKind : std::uint8_t {
  kTranslate = 0, kScale = 1, kRotate = 2, kSkew = 3, kMatrix = 4, kRotateX = 5, kRotateY = 6,
};
struct TransformFunction {
  CssLength translate_x, translate_y;
  std::array<float, 6> values{};
  TransformKind kind = TransformKind::kTranslate;
  friend bool operator==(const TransformFunction&, const TransformFunction&) = default;
};

struct Shadow {
  CssLength offset_x, offset_y, blur, spread;
  WebColor color;
  bool inset = false;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// kFitContent is a maximum only: max-content, clamped to the `max` length.
enum class TrackKind : std::uint8_t {
  kLength = 0,
  kFlex = 1,
  kAuto = 2,
  kMinContent = 3,
  kMaxContent = 4,
  kFitContent = 5,
};
struct GridTrack {
  CssLength min = CssLength::px(0);
  CssLength max = CssLength::px(0);
  float flex = 0;
  TrackKind min_kind = TrackKind::kAuto;
  TrackKind max_kind = TrackKind::kAuto;
  friend bool operator==(const GridTrack&, const GridTrack&) = default;
};
inline constexpr std::size_t kMaxGridTracks = 1000;
// grid-auto-flow: auto-placement fills rows, or columns, forward only unless
// dense.
struct GridAutoFlow {
  bool column = false;
  bool dense = false;
  friend bool operator==(const GridAutoFlow&, const GridAutoFlow&) = default;
};
// The names of each line of a track list, in order.
using LineNameList = std::vector<std::vector<std::string>>;
struct GridTrackList {
  std::vector<GridTrack> tracks;
  std::vector<GridTrack> auto_repeat_tracks;
  std::int32_t auto_repeat_at = -1;
  bool auto_fit = false;
  // The names of the lines: `line_names[i]` those of the line before
  // tracks[i] (one entry more than `tracks`, or none when no line is named).
  // With an auto repeat, the entry at auto_repeat_at names the line after the
  // repeat, `names_before_repeat` the one before it, and
  // `auto_repeat_line_names` the lines of one repetition (one entry more than
  // its tracks; its first and last merge with the neighbouring lines).
  LineNameList line_names;
  std::vector<std::string> names_before_repeat;
  LineNameList auto_repeat_line_names;
  friend bool operator==(const GridTrackList&, const GridTrackList&) = default;
};
// Line numbers: 0 auto, negative from the end; span 0 none. A named line
// (an area's name, or NAME-start and NAME-end) stands in for its number.
struct GridPlacement {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t span = 0;
  std::string start_name{}, end_name{};
  std::string span_name{};  // span NAME: `span` (at least 1) lines of that name
  friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};
// One named area of grid-template-areas: 0-based tracks, ends exclusive.
struct GridArea {
  std::string name;
  std::int32_t row_start = 0, row_end = 0, column_start = 0, column_end = 0;
  friend bool operator==(const GridArea&, const GridArea&) = default;
};
struct GridTemplateAreas {
  std::vector<GridArea> areas;
  std::int32_t rows = 0, columns = 0;
  friend bool operator==(const GridTemplateAreas&, const GridTemplateAreas&) = default;
};

// A background layer list. Almost every element has exactly one layer, so the
// first one lives in the record itself: a fresh record and a copied one
// allocate nothing for their layers. Longer lists live in `many_`.
template <class T>
class LayerList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  LayerList() = default;
  LayerList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  LayerList& operator=(const std::vector<T>& items) {
    assign(items.begin(), items.end());
    return *this;
  }

  std::size_t size() const { return many_.empty() ? (has_one_ ? 1 : 0) : many_.size(); }
  bool empty() const { return size() == 0; }
  T* data() { return many_.empty() ? &one_ : many_.data(); }
  const T* data() const { return many_.empty() ? &one_ : many_.data(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }

  template <class It>
  void assign(It first, It last) {
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    if (n <= 1) {
      many_.clear();
      has_one_ = n == 1;
      if (has_one_) one_ = *first;
    } else {
      has_one_ = false;
      many_.assign(first, last);
    }
  }

  friend bool operator==(const LayerList& a, const LayerList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  T one_{};
  bool has_one_ = false;
  std::vector<T> many_;  // empty, or two layers and more
};

struct ComputedStyle {
  // Display, positioning and box behaviour.
  Display display = Display::kInline;
  Position position = Position::kStatic;
  // An absolutely positioned box that was inline-level before it was made
  // block-level: its static position is where an inline box would start.
  bool inline_static_position = false;
  Float float_ = Float::kNone;
  Clear clear = Clear::kNone;
  Visibility visibility = Visibility::kVisible;
  BoxSizing box_sizing = BoxSizing::kContentBox;
  // The used values, which layout and paint read: the same as the computed
  // ones but on the body whose overflow the viewport takes (visible there).
  Overflow overflow_x = Overflow::kVisible;
  Overflow overflow_y = Overflow::kVisible;
  Overflow overflow = Overflow::kVisible;  // the two in one (see overflow_of)
  // The computed values, which getComputedStyle and `inherit` read.
  Overflow computed_overflow_x = Overflow::kVisible;
  Overflow computed_overflow_y = Overflow::kVisible;
  VerticalAlign vertical_align = VerticalAlign::kBaseline;
  // A length or percentage vertical-align (with the keyword baseline): how
  // far the box's baseline rises above its parent's, in px once computed.
  CssLength vertical_align_length = CssLength::px(0);
  Appearance appearance = Appearance::kNone;
  Resize resize = Resize::kNone;
  UserSelect user_select = UserSelect::kAuto;
  CssLength z_index = CssLength::keyword_at(0);
  TableLayout table_layout = TableLayout::kAuto;
  BorderCollapse border_collapse = BorderCollapse::kSeparate;
  CaptionSide caption_side = CaptionSide::kTop;
  EmptyCells empty_cells = EmptyCells::kShow;

  // Box geometry.
  CssLength width = CssLength::keyword_at(0);
  CssLength specified_width = CssLength::keyword_at(0);
  CssLength height = CssLength::keyword_at(0);
  CssLength min_width = CssLength::keyword_at(0);
  CssLength min_height = CssLength::keyword_at(0);
  CssLength max_width = CssLength::keyword_at(0);
  CssLength max_height = CssLength::keyword_at(0);
  CssLength margin_left = CssLength::px(0), margin_right = CssLength::px(0), margin_top = CssLength::px(0),
            margin_bottom = CssLength::px(0);
  CssLength padding_left = CssLength::px(0), padding_right = CssLength::px(0), padding_top = CssLength::px(0),
            padding_bottom = CssLength::px(0);
  CssLength left = CssLength::keyword_at(0), right = CssLength::keyword_at(0), top = CssLength::keyword_at(0),
            bottom = CssLength::keyword_at(0);
  BorderSide border_left, border_top, border_right, border_bottom;
  CornerRadii border_radius;
  CssLength border_spacing_x = CssLength::px(0);
  CssLength border_spacing_y = CssLength::px(0);

  // Text.
  WebColor color = WebColor::rgba(0, 0, 0, 255);
  Direction direction = Direction::kLtr;
  UnicodeBidi unicode_bidi = UnicodeBidi::kNormal;
  TextAlign text_align = TextAlign::kStart;
  CssLength text_indent = CssLength::px(0);
  TextTransform text_transform = TextTransform::kNone;
  WhiteSpace white_space = WhiteSpace::kNormal;
  OverflowWrap overflow_wrap = OverflowWrap::kNormal;
  WordBreak word_break = WordBreak::kNormal;
  FontSmoothing font_smoothing = FontSmoothing::kAuto;
  CssLength line_height = CssLength::keyword_at(0);
  float line_height_px = 0;

  // Fonts.
  std::string font_family;
  CssLength font_size = CssLength::px(16);
  CssLength font_weight = CssLength::keyword_at(0);
  FontStyle font_style = FontStyle::kNormal;
  bool font_size_from_keyword = true;
  bool font_is_monospace = false;
  FontRecord font;

  // Decoration, emphasis, spacing, features, shadows.
  std::uint32_t text_decoration_line = 0;  // 1 underline, 2 overline, 4 line-through
  CssLength text_decoration_thickness = CssLength::keyword_at(0);
  DecorationStyle text_decoration_style = DecorationStyle::kSolid;
  WebColor text_decoration_color = WebColor::current();
  std::string text_emphasis_style;
  std::uint32_t text_emphasis_position = 0;
  WebColor text_emphasis_color = WebColor::rgba(0, 0, 0, 255);
  CssLength letter_spacing = CssLength::px(0);
  CssLength word_spacing = CssLength::px(0);
  std::string font_variant_numeric;
  std::string font_feature_settings;
  std::vector<Shadow> text_shadow;

  // Lists, generated content and pointer.
  ListStyleType list_style_type = ListStyleType::kDisc;
  ListStylePosition list_style_position = ListStylePosition::kOutside;
  std::string list_style_image;
  std::string list_style_image_baseurl;
  std::string content;
  std::string cursor = "auto";

  // Backgrounds, one entry per layer.
  LayerList<BackgroundImage> background_image{BackgroundImage{}};
  std::string background_image_baseurl;
  LayerList<CssLength> background_position_x{CssLength::make(unit::kPercent, 0)};
  LayerList<CssLength> background_position_y{CssLength::make(unit::kPercent, 0)};
  LayerList<BackgroundSize> background_size{BackgroundSize{CssLength::keyword_at(0), CssLength::keyword_at(0)}};
  LayerList<std::uint32_t> background_repeat{0};
  LayerList<std::uint32_t> background_attachment{0};
  LayerList<std::uint32_t> background_clip{0};
  LayerList<std::uint32_t> background_origin{1};

  // Flex and grid.
  FlexDirection flex_direction = FlexDirection::kRow;
  FlexWrap flex_wrap = FlexWrap::kNowrap;
  JustifyContent justify_content = JustifyContent::kFlexStart;
  std::uint32_t align_items = align::kStretch;
  std::uint32_t align_self = align::kAuto;
  AlignContent align_content = AlignContent::kStretch;
  // `safe` on justify-content or align-content: content that overflows its
  // container is aligned at the start instead.
  bool justify_content_safe = false;
  bool align_content_safe = false;
  std::uint32_t justify_items = align::kNormal;
  std::uint32_t justify_self = align::kAuto;
  float flex_grow = 0;
  float flex_shrink = 1;
  CssLength flex_basis = CssLength::make(unit::kNone, 0);
  std::int32_t order = 0;
  GridTrackList grid_template_columns, grid_template_rows, grid_auto_rows, grid_auto_columns;
  GridTemplateAreas grid_template_areas;
  GridAutoFlow grid_auto_flow;
  GridPlacement grid_column, grid_row;

  // Effects, gaps and outlines.
  WebColor background_color = WebColor::transparent();
  bool background_is_current_color = false;  // so that an inherited currentcolor follows the child's colour
  float opacity = 1;
  CssLength row_gap = CssLength::keyword_at(0);
  CssLength column_gap = CssLength::keyword_at(0);
  float aspect_ratio = 0;  // width / height; 0 is none
  bool aspect_ratio_auto = false;  // `auto && <ratio>`: a natural ratio goes first
  std::uint8_t backface_visibility = 0;  // 0 visible, 1 hidden
  std::uint32_t contain = 0;  // 1 size, 2 inline-size, 4 layout, 8 style, 16 paint
  WebColor accent_color = WebColor::transparent();  // all zero is auto
  std::uint8_t color_scheme = 0;  // 1 dark
  std::uint8_t outline_style = 0;  // none hidden dotted dashed solid double groove ridge inset outset
  WebColor outline_color = WebColor::rgba(0, 0, 0);
  CssLength outline_width = CssLength::px(0);
  CssLength outline_offset = CssLength::px(0);
  std::vector<Shadow> box_shadow;
  std::vector<FilterFunction> filter, backdrop_filter;
  std::vector<CssLength> clip_path;  // the shape's numbers, by kind
  std::uint8_t clip_path_fill_rule = 0;  // polygons: 1 evenodd
  ClipPathKind clip_path_kind = ClipPathKind::kNone;
  std::vector<TransformFunction> transform;  // translate, rotate and scale first, then transform's own
  CssLength transform_origin_x = CssLength::make(unit::kPercent, 50);
  CssLength transform_origin_y = CssLength::make(unit::kPercent, 50);
  std::uint8_t transform_box = 0;  // 1 fill-box or stroke-box
  std::uint8_t transform_own_at = 0;  // where transform's own functions start in `transform`

  bool center_content = false;  // set by form-control initialisation
  std::uint64_t style_serial = 0;  // never runs out: a widget restyling every frame needs millennia

  friend bool operator==(const ComputedStyle&, const ComputedStyle&) = default;
};

// A counted handle over one ComputedStyle. Copies share the record; write()
// gives the caller a record of its own first. The count is not atomic: a
// document and its styles live on one thread.
class ComputedStyleRef {
 public:
  // Reads the initial values until the first write.
  ComputedStyleRef() : block_(nullptr) {}
  explicit ComputedStyleRef(ComputedStyle style) : block_(new Block{std::move(style), 1}) {}
  ComputedStyleRef(const ComputedStyleRef& other) : block_(other.block_) {
    if (block_) ++block_->count;
  }
  ComputedStyleRef(ComputedStyleRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ComputedStyleRef& operator=(ComputedStyleRef other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~ComputedStyleRef() { release(); }

  const ComputedStyle& read() const { return block_ ? block_->style : initial(); }
  ComputedStyle& write() {
    if (!block_) {
      block_ = new Block;
    } else if (block_->count > 1) {
      Block* own = new Block{block_->style, 1};
      release();
      block_ = own;
    }
    return block_->style;
  }
  bool shared() const { return block_ && block_->count > 1; }
  bool same_record(const ComputedStyleRef& other) const { return block_ && block_ == other.block_; }
  // Identifies the record for counting distinct records; null before the first write.
  const void* identity() const { return block_; }

 private:
  struct Block {
    ComputedStyle style;
    std::uint32_t count = 1;
  };
  static const ComputedStyle& initial() {
    static const ComputedStyle style;
    return style;
  }
  void release() {
    if (block_ && --block_->count == 0) delete block_;
    block_ = nullptr;
  }
  Block* block_;
};

// The count of changes to the styles a document's elements hold; caches
// built from computed values (the hit-test bounds) hold while it stands still.
struct StyleWriteCount {
  std::uint64_t value = 0;
};

// An element's computed style. It reads like its ComputedStyleRef; every
// change names the document's write count, so that no change goes uncounted.
// Records the element shares with others change only through their own
// handles (copy-on-write), so counting the element's changes is enough.
class ElementStyleRef {
 public:
  ElementStyleRef() = default;
  ElementStyleRef(const ElementStyleRef&) = default;
  ElementStyleRef(ElementStyleRef&&) noexcept = default;
  ElementStyleRef& operator=(const ElementStyleRef&) = delete;
  ElementStyleRef& operator=(ElementStyleRef&&) = delete;

  const ComputedStyle& read() const { return ref_.read(); }
  const ComputedStyleRef& ref() const { return ref_; }
  bool shared() const { return ref_.shared(); }
  bool same_record(const ComputedStyleRef& other) const { return ref_.same_record(other); }
  bool same_record(const ElementStyleRef& other) const { return ref_.same_record(other.ref_); }
  const void* identity() const { return ref_.identity(); }

  ComputedStyle& write(StyleWriteCount& writes) {
    ++writes.value;
    return ref_.write();
  }
  void set(ComputedStyleRef other, StyleWriteCount& writes) {
    ++writes.value;
    ref_ = std::move(other);
  }
  // Returns the previous record; `take` leaves the initial values.
  ComputedStyleRef exchange(ComputedStyleRef other, StyleWriteCount& writes) {
    ++writes.value;
    return std::exchange(ref_, std::move(other));
  }
  ComputedStyleRef take(StyleWriteCount& writes) { return exchange(ComputedStyleRef(), writes); }

 private:
  ComputedStyleRef ref_;
};

}  // namespace folia
