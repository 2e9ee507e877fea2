/*
 * Styles small pages through StyleFixture and compares the computed records with expected values.
 * Most tests build a page whose inline styles and user-agent rules meet in one element, then read
 * that element's record by id. Others call a helper directly: the keyword lists, the calc folding,
 * the text direction scan and the layer list. Table-driven page tests build a new fixture for each
 * case, so no document or declaration cache carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include "folia/css/style.h"
#include "folia/element/revert_units.h"
#include "folia/element/style_pass.h"
#include "folia/layout/text_direction.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

using namespace names;

// Every keyword enum of the record names the declaration parser's list, in order.
TEST(ComputedStyleRecord, KeywordEnumsFollowTheParserLists) {
  // Pairs a property with the name list that belongs to its enum; a single property stands for
  // lists that several share, such as the left border style for border styles.
  struct Case {
    StringId property;
    std::span<const std::string_view> names;
  } cases[] = {
      {kDisplay, kDisplayNames},         {kPosition, kPositionNames},
      {kFloat, kFloatNames},             {kClear, kClearNames},
      {kVisibility, kVisibilityNames},   {kBoxSizing, kBoxSizingNames},
      {kOverflowX, kOverflowNames},      {kVerticalAlign, kVerticalAlignNames},
      {kAppearance, kAppearanceNames},   {kResize, kResizeNames},
      {kUserSelect, kUserSelectNames},   {kTableLayout, kTableLayoutNames},
      {kBorderCollapse, kBorderCollapseNames}, {kCaptionSide, kCaptionSideNames},
      {kBorderLeftStyle, kBorderStyleNames},   {kDirection, kDirectionNames},
      {kUnicodeBidi, kUnicodeBidiNames}, {kEmptyCells, kEmptyCellsNames},
      {kTextAlign, kTextAlignNames},     {kTextTransform, kTextTransformNames},
      {kWhiteSpace, kWhiteSpaceNames},   {kOverflowWrap, kOverflowWrapNames},
      {kWordBreak, kWordBreakNames},     {kWebkitFontSmoothing, kFontSmoothingNames},
      {kFontStyle, kFontStyleNames},     {kTextDecorationStyle, kDecorationStyleNames},
      {kListStyleType, kListStyleTypeNames}, {kListStylePosition, kListStylePositionNames},
      {kFlexDirection, kFlexDirectionNames}, {kFlexWrap, kFlexWrapNames},
      {kJustifyContent, kJustifyContentNames}, {kAlignContent, kAlignContentNames},
  };
  for (const Case& c : cases) {
    KeywordList parser = property_keyword_list(c.property);
    // Equal sizes are required before the loop, which indexes both lists up to the parser's
    // length. The comparison goes by position, so the same names in another order fail too.
    ASSERT_EQ(parser.size(), c.names.size()) << c.names[0];
    for (std::size_t i = 0; i < parser.size(); ++i) EXPECT_EQ(parser[i], c.names[i]) << c.names[0];
  }
}

// The resolution rule over its declared states, for an inherited property
// (color) and one that is not (position), under a parent and at the root.
TEST(StylePass, ResolutionRuleTable) {
  // One element id gets plain user-agent values and the other a user-agent inherit, so that revert
  // has two different things to fall back to.
  const std::string ua = std::string(kTestUa) + " #ua{color:rgb(0,0,255);position:relative} #uainh{color:inherit}";
  struct Case {
    const char* decl;
    const char* id;  // "ua" and "uainh" carry user-agent rules
    WebColor color;
    // The object red declared with this type is not a row of the table. Only its color is read, as
    // the color that the parent div passes down.
    Position position;
  } red = {nullptr, nullptr, WebColor::rgba(255, 0, 0), Position::kStatic};
  const WebColor black = WebColor::rgba(0, 0, 0);
  const WebColor blue = WebColor::rgba(0, 0, 255);
  // The parent is red and absolutely positioned. Inherit takes both values and initial takes
  // neither. Unset splits: color comes out red because it inherits, position comes out static
  // because it does not. Revert drops the author's value: under #ua it lands on blue and relative,
  // under #uainh on an inherit that gives red again, and with no matching user-agent rule it acts
  // like unset.
  Case cases[] = {
      {"color:rgb(0,128,0);position:fixed", "a", WebColor::rgba(0, 128, 0), Position::kFixed},
      {"color:inherit;position:inherit", "a", red.color, Position::kAbsolute},
      {"color:initial;position:initial", "a", black, Position::kStatic},
      {"color:unset;position:unset", "a", red.color, Position::kStatic},
      {"color:revert;position:revert", "a", red.color, Position::kStatic},
      {"color:revert;position:revert", "ua", blue, Position::kRelative},
      {"color:revert", "uainh", red.color, Position::kStatic},
      {"", "a", red.color, Position::kStatic},
  };
  for (const Case& c : cases) {
    StyleFixture f;
    f.style_page(std::string("<!DOCTYPE html><html><body><div style='color:rgb(255,0,0);position:absolute'><span id=") +
                     c.id + " style='" + c.decl + "'></span></div></body></html>",
                 ua);
    EXPECT_EQ(f.cs(c.id).color, c.color) << c.decl << " #" << c.id;
    EXPECT_EQ(f.cs(c.id).position, c.position) << c.decl << " #" << c.id;
  }
  // At the root, inherit takes the initial value.
  StyleFixture root;
  // The html element has no parent to inherit from, and styling it directly needs style_page.
  root.style_page("<!DOCTYPE html><html id=r style='color:inherit;position:inherit'></html>");
  EXPECT_EQ(root.cs("r").color, black);
  EXPECT_EQ(root.cs("r").position, Position::kStatic);
}

TEST(StylePass, DisplayFixups) {
  // Each row gives a declared display and float with the pair that must come out. Floating turns
  // an inline-block image into a block and an inline-table into a table, but leaves inline-flex
  // alone. The same inline-flex as a child of a flex container does become flex. Table rows and
  // cells in flex or grid containers become blocks, while a whole table stays a table.
  struct Case {
    const char* body;
    Display want;
    Float floated;
  } cases[] = {
      {"<img id=x>", Display::kInlineBlock, Float::kNone},
      {"<img id=x style='float:left'>", Display::kBlock, Float::kLeft},
      {"<span id=x style='float:left;position:absolute'></span>", Display::kBlock, Float::kNone},
      {"<div id=x style='display:inline-table;float:right'></div>", Display::kTable, Float::kRight},
      {"<div id=x style='display:inline-flex;float:right'></div>", Display::kInlineFlex, Float::kRight},
      {"<div style='display:flex'><span id=x style='display:inline-flex'></span></div>", Display::kFlex, Float::kNone},
      {"<div style='display:flex'><span id=x style='display:inline-grid'></span></div>", Display::kGrid, Float::kNone},
      {"<div style='display:grid'><span id=x style='display:inline-grid'></span></div>", Display::kGrid, Float::kNone},
      {"<div style='display:flex'><span id=x style='display:table-row'></span></div>", Display::kBlock, Float::kNone},
      {"<div style='display:grid'><span id=x style='display:table-cell'></span></div>", Display::kBlock, Float::kNone},
      {"<div style='display:flex'><span id=x style='display:table'></span></div>", Display::kTable, Float::kNone},
      {"<div id=x style='display:none;float:left'></div>", Display::kNone, Float::kNone},
      {"<span id=x style='display:inline-text'></span>", Display::kInline, Float::kNone},
  };
  for (const Case& c : cases) {
    StyleFixture f;
    f.style(c.body);
    EXPECT_EQ(f.cs("x").display, c.want) << c.body;
    // Float is checked beside display because one can cancel the other: absolute positioning and
    // display none both reset a declared left float to none.
    EXPECT_EQ(f.cs("x").float_, c.floated) << c.body;
  }
  // The root has fixups of its own: inline-table becomes table, and list-item becomes block.
  StyleFixture root;
  root.style_page("<!DOCTYPE html><html id=r style='display:inline-table'></html>");
  EXPECT_EQ(root.cs("r").display, Display::kTable);
  StyleFixture li;
  li.style_page("<!DOCTYPE html><html id=r style='display:list-item'></html>");
  EXPECT_EQ(li.cs("r").display, Display::kBlock);
}

TEST(StylePass, DirAutoAndThCenterAndOverflow) {
  StyleFixture f;
  f.style(
      "<div dir=AUTO id=he>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc</div>"
      "<div dir='auto ' id=spaced>\xD7\xA9</div>"
      "<div style='direction:rtl'><div dir=auto id=none>123 !</div></div>"
      "<table style='text-align:right'><tr><th id=thr></th></tr></table>"
      "<table><tr><th id=ths></th></tr></table>"
      "<div id=ox style='overflow-x:hidden'></div><div id=oy style='overflow-x:hidden;overflow-y:scroll'></div>");
  // The first strong character is Hebrew, ahead of the Latin letters, and the attribute value is
  // matched without regard to case.
  EXPECT_EQ(f.cs("he").direction, Direction::kRtl);
  // The trailing space makes the value something other than auto, so the Hebrew letter is not
  // looked at and the direction stays left to right.
  EXPECT_EQ(f.cs("spaced").direction, Direction::kLtr);
  // With only digits and punctuation to go by, auto gives left to right and does not take the
  // parent's rtl.
  EXPECT_EQ(f.cs("none").direction, Direction::kLtr);
  // The internal keyword on th gives way to an alignment set on an ancestor, here the table's
  // right. In the next table nothing sets one, and the header cell is centered.
  EXPECT_EQ(f.cs("thr").text_align, TextAlign::kRight);
  EXPECT_EQ(f.cs("ths").text_align, TextAlign::kCenter);
  EXPECT_EQ(f.cs("ox").overflow, Overflow::kHidden);
  // The record holds a single overflow value for both axes. With x hidden and then y scroll,
  // scroll is the one kept; with x alone, its value is taken.
  EXPECT_EQ(f.cs("oy").overflow, Overflow::kScroll);
}

TEST(RevertUnits, RevertWinnersAndRemBase) {
  // Revert has to pick the winner among the user-agent rules by itself. For #a the important
  // relative beats the later fixed; for #b both are important, so the later absolute wins; for #c
  // the only rule sits in a media query that does not match, which leaves static.
  const std::string ua = std::string(kTestUa) +
                         " #a{position:relative !important} #a{position:fixed}"
                         " #b{position:relative !important} #b{position:absolute !important}"
                         " @media (max-width: 100px){#c{position:fixed}}";
  StyleFixture f;
  f.style_page(
      "<!DOCTYPE html><html style='font-size:20px'><body>"
      "<span id=a style='position:revert'></span><span id=b style='position:revert'></span>"
      "<span id=c style='position:revert'></span><span id=r style='margin-left:2rem'></span></body></html>",
      ua);
  EXPECT_EQ(f.cs("a").position, Position::kRelative);
  EXPECT_EQ(f.cs("b").position, Position::kAbsolute);
  EXPECT_EQ(f.cs("c").position, Position::kStatic);
  // 2rem times the root's 20px gives 40; a base of 16px would give 32.
  EXPECT_EQ(px(f.cs("r").margin_left), 40);
  StyleFixture root;
  root.style_page("<!DOCTYPE html><html id=h style='font-size:20px;margin-left:2rem'></html>");
  EXPECT_EQ(px(root.cs("h").margin_left), 40);  // the root's rem base is its own size
}

TEST(RevertUnits, FoldCalcArgument) {
  // Parses the text, keeps its first component value in out and folds that token in place, so a
  // check on t after each call sees what the fold left behind.
  auto fold = [](std::string_view css, CssToken& out) {
    out = css_parse_component_values(css, parse_mode::kNested)[0];
    return fold_calc_argument(out);
  };
  CssToken t;
  // The function name is matched without case, and a zero length is accepted among angles: 10 + 20
  // - 0 gives 30 as one dimension token.
  ASSERT_TRUE(fold("CALC(10deg + 20deg - 0px)", t));
  EXPECT_EQ(t.kind, tok::kDimension);
  EXPECT_EQ(t.value, 30);
  ASSERT_TRUE(fold("calc(50% + 10%)", t));
  EXPECT_EQ(t.kind, tok::kPercentage);
  // True does not always mean folded: min is accepted yet stays a function token.
  ASSERT_TRUE(fold("min(1px, 2px)", t));
  EXPECT_EQ(t.kind, tok::kFunction);
  // Refused because a length and an angle cannot be added. The next one is refused because no
  // operator stands between its values, and its token remains a function.
  EXPECT_FALSE(fold("calc(1px + 2deg)", t));
  EXPECT_FALSE(fold("calc(1px 2px)", t));
  EXPECT_EQ(t.kind, tok::kFunction);
}

// The result is -1 for left to right, 1 for right to left and 0 when no strong character is found.
// Digits, spaces and punctuation are passed over, so "12 abc" is decided by its a.
TEST(TextDirection, FirstStrongCharacter) {
  EXPECT_EQ(text_direction("12 abc"), -1);
  EXPECT_EQ(text_direction("12, 3!"), 0);
  EXPECT_EQ(text_direction("1 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"), 1);  // Arabic
  EXPECT_EQ(text_direction("\xC3\x97\xC3\xA9"), -1);                    // U+00D7 neutral, U+00E9 Latin
  EXPECT_EQ(text_direction("\xF0\x90\xA0"), -1);  // a cut four-byte sequence reads U+0420 from its bytes
  EXPECT_EQ(text_direction(""), 0);
}

// The direction before the first NUL equals that of the text cut there,
// with the NUL at every place of texts whose strong character comes late
// or inside a sequence.
TEST(TextDirection, BeforeNulGivesTheCutTextsDirection) {
  using namespace std::string_view_literals;
  for (const std::string_view base : {"12 abc"sv, "1 \xD8\xB3\xD9\x84"sv, "\xC3\x97\xC3\xA9"sv, "\xF0\x90\xA0\x80 x"sv,
                                      "\xE2\x80\x8F\xD7\x90"sv, "!?"sv}) {
    EXPECT_EQ(text_direction_before_nul(base), text_direction(base)) << base;
    // The end position is included, so the NUL also lands at both ends: "!?" is cut at 0, 1 and 2.
    // A cut at 0 leaves an empty text, whose direction is 0.
    for (std::size_t at = 0; at <= base.size(); ++at) {
      // The cut is made by bytes and may split a UTF-8 sequence. Both functions then have to read
      // the broken tail alike.
      std::string text(base.substr(0, at));
      text += '\0';
      text += base.substr(at);
      // Without this tail a scan that ran past the NUL could go unnoticed: for "!?" it would now
      // answer 1 where 0 is expected.
      text += "\xD8\xB3";  // strong right-to-left after the NUL
      EXPECT_EQ(text_direction_before_nul(text), text_direction(std::string_view(text).substr(0, at)))
          << base << " cut at " << at;
    }
  }
}

TEST(StylePass, FlexAndGridProperties) {
  StyleFixture f;
  f.style(
      "<div id=plain></div><div id=flex style='display:flex'>"
      "<span id=five style='flex-basis:5'></span><span id=zero style='flex-basis:0;flex-grow:2'></span></div>"
      "<div id=grid style='display:grid;grid-template-columns:[a] 100px [b] 1fr [c] fit-content(40%)'>"
      "<span id=item style='grid-column:2 / span 3;grid-row-start:2'></span></div>");
  // The value depends on the element's own display: stretch on a plain block, normal on a flex
  // container.
  EXPECT_EQ(f.cs("plain").align_items, align::kStretch);
  EXPECT_EQ(f.cs("flex").align_items, align::kNormal);
  // A bare 5 is not a length, so the basis remains a keyword, while a bare 0 is a valid length.
  EXPECT_TRUE(f.cs("five").flex_basis.is_keyword);
  EXPECT_FALSE(f.cs("zero").flex_basis.is_keyword);
  EXPECT_EQ(f.cs("zero").flex_grow, 2);
  const GridTrackList& cols = f.cs("grid").grid_template_columns;
  ASSERT_EQ(cols.tracks.size(), 3u);
  EXPECT_EQ(cols.tracks[0].min_kind, TrackKind::kLength);
  EXPECT_EQ(px(cols.tracks[0].min), 100);
  // A lone 1fr fills only the upper bound of the track; the lower one is auto. fit-content(40%) is
  // split the same way, with the percentage kept in max.
  EXPECT_EQ(cols.tracks[1].min_kind, TrackKind::kAuto);
  EXPECT_EQ(cols.tracks[1].max_kind, TrackKind::kFlex);
  EXPECT_EQ(cols.tracks[2].min_kind, TrackKind::kAuto);
  EXPECT_EQ(cols.tracks[2].max_kind, TrackKind::kFitContent);
  EXPECT_EQ(cols.tracks[2].max.unit, unit::kPercent);
  // Names belong to grid lines, and three tracks have four lines, hence the empty fourth list.
  EXPECT_EQ(cols.line_names, (LineNameList{{"a"}, {"b"}, {"c"}, {}}));
  // The numbers are start line, end line and span, with 0 for one not given. Further members,
  // where a test lists them, are the start name, the end name and the span's name.
  EXPECT_EQ(f.cs("item").grid_column, (GridPlacement{2, 0, 3}));
  EXPECT_EQ(f.cs("item").grid_row, (GridPlacement{2, 0, 0}));
}

TEST(StylePass, GridTemplateAreasAndNamedPlacements) {
  StyleFixture f;
  // The first grid is valid, and a run of dots counts as one empty cell, so both of its rows have
  // three columns. The last four templates are each malformed in a different way.
  f.style(
      "<div id=ok style=\"display:grid;grid-template-areas:'h h .' 'a b ..'\">"
      "<i id=one style='grid-area:a'></i><i id=two style='grid-area:a / 2 / b'></i>"
      "<i id=three style='grid-row:h;grid-column:b-start / span 2'></i><i id=four style='grid-row-end:a'></i>"
      "<i id=five style='grid-column:span x 2 / c 2;grid-row:x 1'></i></div>"
      "<div id=hole style=\"display:grid;grid-template-areas:'a b a'\"></div>"
      "<div id=ragged style=\"display:grid;grid-template-areas:'a b' 'a'\"></div>"
      "<div id=l style=\"display:grid;grid-template-areas:'a a' 'a b' 'c c'\"></div>"
      "<div id=bad style=\"display:grid;grid-template-areas:'a+b'\"></div>");
  const GridTemplateAreas& ok = f.cs("ok").grid_template_areas;
  EXPECT_EQ(ok.rows, 2);
  EXPECT_EQ(ok.columns, 3);
  // Each area lists its row start and end, then its column start and end, counted from 0 with the
  // end excluded. The name h covers row 0 and columns 0 and 1, so it reads 0, 1, 0, 2. Dots make
  // no area.
  EXPECT_EQ(ok.areas, (std::vector<GridArea>{{"h", 0, 1, 0, 2}, {"a", 1, 2, 0, 1}, {"b", 1, 2, 1, 2}}));
  // An area must be one filled rectangle, rows must have equal length and names must be valid. In
  // 'a a' 'a b' the a cells form an L. Each failure drops the whole template, so the record equals
  // a default one.
  for (const char* id : {"hole", "ragged", "l", "bad"}) {
    EXPECT_EQ(f.cs(id).grid_template_areas, GridTemplateAreas{}) << id;
  }
  // A single name in grid-area is passed on to all four edges.
  EXPECT_EQ(f.cs("one").grid_row, (GridPlacement{0, 0, 0, "a", "a"}));
  EXPECT_EQ(f.cs("one").grid_column, (GridPlacement{0, 0, 0, "a", "a"}));
  // The values go to row start, column start and row end. The missing column end would take a name
  // from the column start, but that is the number 2.
  EXPECT_EQ(f.cs("two").grid_row, (GridPlacement{0, 0, 0, "a", "b"}));
  EXPECT_EQ(f.cs("two").grid_column, (GridPlacement{2, 0, 0, "", ""})) << "a number has no name to pass on";
  // A lone name in grid-row serves as both start and end, unlike the longhand grid-row-end on the
  // next element, which sets just the end.
  EXPECT_EQ(f.cs("three").grid_row, (GridPlacement{0, 0, 0, "h", "h"}));
  EXPECT_EQ(f.cs("three").grid_column, (GridPlacement{0, 0, 2, "b-start", ""}));
  EXPECT_EQ(f.cs("four").grid_row, (GridPlacement{0, 0, 0, "", "a"}));
  EXPECT_EQ(f.cs("five").grid_column, (GridPlacement{0, 2, 2, "", "c", "x"})) << "a named span";
  EXPECT_EQ(f.cs("five").grid_row, (GridPlacement{1, 0, 0, "x", ""})) << "a name with a number does not end there";
}

// A CSS-wide keyword on a grid shorthand reaches every longhand it covers,
// the ones matched by name among them, and replaces the child's own rule.
TEST(StylePass, CssWideKeywordsOnGridShorthands) {
  StyleFixture f;
  // The parent and the rule for its children set the same grid properties to different values, so
  // the source of each result can be told apart. The inline keyword outranks the child rule.
  f.style(
      "<style>#g{display:grid;grid-template-columns:100px 1fr;grid-template-rows:20px;grid-auto-rows:30px;"
      "grid-auto-columns:40px;grid-auto-flow:column;grid-template-areas:'a b'}"
      " #g i{grid-template-columns:7px;grid-template-rows:8px;grid-auto-rows:9px;grid-auto-columns:10px;"
      "grid-auto-flow:row;grid-template-areas:'z';grid-row-start:2;grid-column-end:3}</style>"
      "<div id=g><i id=gt style='grid-template:inherit'></i><i id=gt0 style='grid-template:initial'></i>"
      "<i id=gi style='grid:inherit'></i><i id=g0 style='grid:initial'></i><i id=own></i>"
      "<i id=row style='grid-row:initial'></i><i id=col style='grid-column:unset'></i>"
      "<i id=area style='grid-area:initial'></i></div><div id=plain></div>");
  // Three reference records: g shows what inherit must give, plain what initial must give, and own
  // what the child rule gives when no keyword touches it.
  const ComputedStyle &g = f.cs("g"), &plain = f.cs("plain"), &own = f.cs("own");
  // If the parent's values equalled the initial ones, the cases for inherit and initial could not
  // be told apart.
  ASSERT_NE(g.grid_template_columns, plain.grid_template_columns);
  ASSERT_NE(g.grid_template_areas, plain.grid_template_areas);
  struct Case {
    const char* id;
    const ComputedStyle& templates;  // rows, columns and areas
    const ComputedStyle& implicit;   // auto rows, auto columns and flow
  } cases[] = {{"gt", g, own}, {"gt0", plain, own}, {"gi", g, g}, {"g0", plain, plain}};
  for (const Case& c : cases) {
    const ComputedStyle& s = f.cs(c.id);
    EXPECT_EQ(s.grid_template_columns, c.templates.grid_template_columns) << c.id;
    EXPECT_EQ(s.grid_template_rows, c.templates.grid_template_rows) << c.id;
    EXPECT_EQ(s.grid_template_areas, c.templates.grid_template_areas) << c.id;
    EXPECT_EQ(s.grid_auto_rows, c.implicit.grid_auto_rows) << c.id;
    EXPECT_EQ(s.grid_auto_columns, c.implicit.grid_auto_columns) << c.id;
    EXPECT_EQ(s.grid_auto_flow, c.implicit.grid_auto_flow) << c.id;
  }
  EXPECT_EQ(own.grid_row, (GridPlacement{2, 0, 0}));
  EXPECT_EQ(own.grid_column, (GridPlacement{0, 3, 0}));
  EXPECT_EQ(f.cs("row").grid_row, GridPlacement{});
  EXPECT_EQ(f.cs("row").grid_column, own.grid_column);
  // Grid placement is not inherited, so unset means the initial value here.
  EXPECT_EQ(f.cs("col").grid_column, GridPlacement{});
  EXPECT_EQ(f.cs("col").grid_row, own.grid_row);
  EXPECT_EQ(f.cs("area").grid_row, GridPlacement{});
  EXPECT_EQ(f.cs("area").grid_column, GridPlacement{});
}

TEST(StylePass, ListsContentCursorAndImageRequests) {
  StyleFixture f;
  f.style(
      "<div id=p style='cursor:pointer;content:\"x\";list-style-type:square'><span id=kid></span></div>"
      "<div id=bg style='background-image:url(a.png), url(b.png);background-position:10px 0, 20% 0'></div>"
      "<div id=none style='background-image:none'></div>");
  EXPECT_EQ(f.cs("kid").cursor, "pointer");
  // Content does not pass to the child, whereas cursor and list-style-type do. The record keeps
  // content as source text, quotes included.
  EXPECT_EQ(f.cs("kid").content, "");
  EXPECT_EQ(f.cs("p").content, "\"x\"");
  EXPECT_EQ(f.cs("kid").list_style_type, ListStyleType::kSquare);
  EXPECT_EQ(f.cs("bg").background_position_x.size(), 2u);
  // The keyword none still counts as one layer, so the list is not empty.
  EXPECT_EQ(f.cs("none").background_image.size(), 1u);
  // One list-image request per styled element, plus one per named layer.
  std::uint64_t styled = 0;
  // Text runs are elements of the document too, but make no request of their own, so only tags are
  // counted.
  for (ElementId i = 0; i < f.doc.elements.size(); ++i) styled += f.doc.elements[i].is_tag() ? 1 : 0;
  // The two extra requests are a.png and b.png; the layer that is none adds nothing.
  EXPECT_EQ(f.container.image_requests, styled + 2);
}

// A layer list keeps one layer in place and more in its vector; moving
// between the two, copying and comparing see only the layers it holds.
TEST(StylePass, LayerListsOfOneAndMany) {
  LayerList<std::uint32_t> list{7};
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front(), 7u);
  // Takes the list from its one inline layer to the vector, and the assignment of a one-element
  // vector further down takes it back.
  list = std::vector<std::uint32_t>{1, 2, 3};
  EXPECT_EQ(std::vector<std::uint32_t>(list.begin(), list.end()), (std::vector<std::uint32_t>{1, 2, 3}));
  const LayerList<std::uint32_t> copy = list;
  EXPECT_EQ(copy, list);
  list = std::vector<std::uint32_t>{1};
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], 1u);
  // The copy still holds 1, 2, 3, so it shares no storage with the list it was made from.
  EXPECT_FALSE(list == copy);
  EXPECT_EQ(list, (LayerList<std::uint32_t>{1}));
  list = std::vector<std::uint32_t>{};
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  // An empty list equals another empty one whatever either held before.
  EXPECT_EQ(list, LayerList<std::uint32_t>());
  // Comparing must look at the size first: an empty list is not the same as one layer whose value
  // is zero.
  EXPECT_FALSE(list == (LayerList<std::uint32_t>{0}));
  // A fresh record and a copy of it hold the initial single layers.
  ComputedStyle fresh;
  const ComputedStyle copied = fresh;
  EXPECT_EQ(copied, fresh);
  EXPECT_EQ(fresh.background_image.size(), 1u);
  EXPECT_EQ(fresh.background_origin.front(), 1u);
  EXPECT_EQ(fresh.background_position_x.front(), CssLength::make(unit::kPercent, 0));
}

TEST(StylePass, SiblingsWithEqualStylesShareOneRecord) {
  StyleFixture f;
  f.style("<ul><li id=a>one</li><li id=b>two</li><li id=c style='color:red'>three</li></ul>");
  const Element& a = document_element(f.doc, f.id("a"));
  // Tests for the same record, not just equal values. A sibling with a different color, like c,
  // must get a record of its own.
  EXPECT_TRUE(a.computed.same_record(document_element(f.doc, f.id("b")).computed));
  EXPECT_FALSE(a.computed.same_record(document_element(f.doc, f.id("c")).computed));
  // Text runs take their parent's style as inline text.
  const Element& text = document_element(f.doc, a.children.front());
  // The parent's display is list-item, so the text run cannot simply share that record; other
  // values, such as the list style, carry over.
  EXPECT_EQ(text.computed.read().display, Display::kInlineText);
  EXPECT_EQ(text.computed.read().list_style_type, a.computed.read().list_style_type);
}

}  // namespace
}  // namespace folia
