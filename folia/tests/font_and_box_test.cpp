/*
 * Checks how CSS text turns into computed box, font, text and shadow values, and how font
 * descriptions turn into cached font records. Most tests give a StyleFixture an HTML snippet to
 * style and read the computed style back by the id in the markup; others call the resolving
 * functions directly with tables of inputs and wanted results. The font cache tests drive
 * document_get_font with containers that count or number the fonts they create, so a cache hit
 * shows as a create that did not happen. No document is shared between tests, but inside a cache
 * test the order of calls matters, since later counts build on earlier ones.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "folia/css_properties/font_properties.h"
#include "folia/css_properties/shadows.h"
#include "folia/css_properties/text_properties.h"
#include "folia/document/font_cache.h"
#include "folia/element/box_lengths.h"
#include "folia/layout/length.h"
#include "folia/tests/style_fixture.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {
namespace {

TEST(BoxLengths, BorderWidthSnap) {
  struct Case {
    float in, out;
  } cases[] = {{0.3f, 0.5f}, {0.00005f, 0}, {0.75f, 0.5f}, {1.3f, 1}, {2.5f, 2.5f}, {0.49995f, 0}, {0, 0}};
  // Results lie on half-pixel steps, so they compare exactly: 0.75 falls to 0.5 and 1.3 to 1,
  // while a thin 0.3 is raised to 0.5 instead of vanishing. That raise does not reach the edges:
  // 0.00005 and 0.49995 both give 0.
  for (const Case& c : cases) EXPECT_EQ(snap_border_width(c.in), c.out) << c.in;

  StyleFixture f;
  f.style(
      "<div style='font-size:10px'><div id=em style='border-left:2em solid'></div></div>"
      "<div id=none style='border-left-width:10px;border-top:5px none'></div>"
      "<div id=cur style='color:rgb(9,8,7);border-left-color:currentcolor;border-right-style:solid'></div>");
  EXPECT_EQ(px(f.cs("em").border_left.width), 20);
  // A width needs a border style to count. The left side has 10px and no style, the top has 5px
  // with none, and both compute to 0.
  EXPECT_EQ(px(f.cs("none").border_left.width), 0);
  EXPECT_EQ(px(f.cs("none").border_top.width), 0);
  // An explicit currentcolor stays a flag in the computed style, whereas the right side, which
  // names no colour, already holds the element's own.
  EXPECT_EQ(f.cs("cur").border_left.color.is_current_color, 1);
  EXPECT_EQ(f.cs("cur").border_right.color, WebColor::rgba(9, 8, 7));
}

TEST(BoxLengths, SizesAndLineHeight) {
  StyleFixture f;
  f.style(
      "<div style='font-size:10px;text-indent:3em'>"
      "<div id=calc style='width:calc(2em + 4px);height:calc(100% - 2em);margin-top:2rem;z-index:3'></div>"
      "<div id=pct style='width:50%'></div><p id=indent></p></div>"
      "<div id=num style='line-height:1.5'></div><div id=per style='line-height:150%'></div>"
      "<div id=normal></div><div id=vw style='margin-left:10vw'></div>");
  // 2em at the inherited 10px is 20, plus 4. A calc without a percentage is settled to pixels
  // while styling; the height below contains 100%, whose base is not known yet, and so keeps the
  // calc unit.
  EXPECT_EQ(px(f.cs("calc").width), 24);
  EXPECT_EQ(f.cs("calc").specified_width, f.cs("calc").width);
  EXPECT_EQ(f.cs("calc").height.unit, unit::kCalc);
  EXPECT_EQ(px(f.cs("calc").margin_top), 32);  // the root's 16 px
  EXPECT_EQ(f.cs("calc").z_index.unit, unit::kNone);
  EXPECT_EQ(f.cs("pct").width.unit, unit::kPercent);
  EXPECT_EQ(px(f.cs("indent").text_indent), 30);
  // 1.5 and 150% both give 24 at 16px, but only the number keeps its factor next to the pixels. A
  // percentage is stored as pixels, so a child inherits the length and not the ratio.
  EXPECT_EQ(f.cs("num").line_height_px, 24);
  EXPECT_EQ(f.cs("num").line_height.unit, unit::kNone);
  EXPECT_EQ(f.cs("num").line_height.value, 1.5f);
  EXPECT_EQ(f.cs("per").line_height_px, 24);
  EXPECT_EQ(px(f.cs("per").line_height), 24);
  EXPECT_EQ(f.cs("normal").line_height_px, 13 + 3);  // the oracle font's ascent and descent at 16 px
  // A tenth of the viewport width is 36, so the fixture styles against a viewport 360 px wide.
  EXPECT_EQ(px(f.cs("vw").margin_left), 36);
}

// vertical-align keeps a length or percentage (of the element's own line
// height) as the amount its baseline rises, with the keyword baseline;
// keywords keep a rise of 0, and what is neither is dropped.
TEST(BoxLengths, VerticalAlignLengths) {
  StyleFixture f;
  f.style(
      "<div style='font-size:10px;line-height:20px'>"
      "<span id=px style='vertical-align:6px'></span><span id=em style='vertical-align:-1.5em'></span>"
      "<span id=pct style='vertical-align:50%'></span><span id=num style='line-height:2;vertical-align:-25%'></span>"
      "<span id=kw style='vertical-align:6px;vertical-align:super'></span>"
      "<span id=bad style='vertical-align:6px;vertical-align:6'></span>"
      "<span id=inh style='vertical-align:4px'><b id=child></b><i id=inherit style='vertical-align:inherit'></i>"
      "</span></div>");
  // Percentages use the element's own line height: 50% of 20 is 10, while num has a line height of
  // 2 times 10, so -25% is -5. In kw the later keyword wins and resets the rise; in bad the
  // unitless 6 is dropped and the earlier 6px stands. The property is not inherited, so child gets
  // 0 and only the explicit inherit gets 4.
  const struct {
    const char* id;
    VerticalAlign keyword;
    float rise;
  } cases[] = {{"px", VerticalAlign::kBaseline, 6},    {"em", VerticalAlign::kBaseline, -15},
               {"pct", VerticalAlign::kBaseline, 10},  {"num", VerticalAlign::kBaseline, -5},
               {"kw", VerticalAlign::kSuper, 0},       {"bad", VerticalAlign::kBaseline, 6},
               {"child", VerticalAlign::kBaseline, 0}, {"inherit", VerticalAlign::kBaseline, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(f.cs(c.id).vertical_align, c.keyword) << c.id;
    // The rise is in pixels whichever way it was written, and also for a keyword, so layout can
    // add it without resolving anything.
    EXPECT_EQ(f.cs(c.id).vertical_align_length.unit, unit::kPx) << c.id;
    EXPECT_EQ(f.cs(c.id).vertical_align_length.value, c.rise) << c.id;
  }
}

TEST(LayoutLength, UnitsAndSizeValues) {
  // With 400 by 300, 10vmin is a tenth of the shorter side, 30, and 10vmax a tenth of the longer,
  // 40.
  UnitsContext u;
  u.viewport_width = 400;
  u.viewport_height = 300;
  FontMetrics font;
  // An inch is 96 px, which makes 2.54cm 96 and both 12pt and 1pc 16. A percentage of a NaN base
  // gives 0 instead of passing the NaN on, and huge values stop at 2 to the 25th, 33554432, on
  // either side of zero.
  struct Case {
    CssLength length;
    float base, want;
  } cases[] = {
      {CssLength::make(unit::kIn, 1), 0, 96},       {CssLength::make(unit::kCm, 2.54f), 0, 96},
      {CssLength::make(unit::kPt, 12), 0, 16},      {CssLength::make(unit::kPc, 1), 0, 16},
      {CssLength::make(unit::kPercent, 50), 300, 150}, {CssLength::make(unit::kPercent, 50), NAN, 0},
      {CssLength::make(unit::kVmin, 10), 0, 30},    {CssLength::make(unit::kVmax, 10), 0, 40},
      {CssLength::px(1e30f), 0, 33554432},          {CssLength::px(-1e30f), 0, -33554432},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_resolve_length_clamped(u, c.length, font, c.base), c.want);

  StyleFixture f;
  f.style("<div id=a style='font-size:10px'></div>");
  SizeValue v;
  // Half of the 200 base is 100, and the kind still records that it came from a percentage; 20em
  // at the element's 10px is 200 and counts as absolute.
  size_value_from_length(f.doc, f.container, f.id("a"), CssLength::make(unit::kPercent, 50), 200, v);
  EXPECT_EQ(v, (SizeValue{100, SizeKind::kPercent}));
  size_value_from_length(f.doc, f.container, f.id("a"), CssLength::make(unit::kEm, 20), 200, v);
  EXPECT_EQ(v, (SizeValue{200, SizeKind::kAbsolute}));
  size_value_from_length(f.doc, f.container, f.id("a"), CssLength::keyword_at(0), 200, v);
  EXPECT_EQ(v, (SizeValue{200, SizeKind::kAbsolute}));
  // A document without a tree has no root element to take a font size from, and the context then
  // reports 0.
  Document empty;
  EXPECT_EQ(layout_units_context(empty, f.container).root_font_size, 0);
}

TEST(FontStep, KeywordSizeTable) {
  // Keywords 7 and 8 are relative: 7 takes a parent of 12 down to 10 and 8 takes 20 up to 24, a
  // factor of 1.2 each way. The others follow the default size, partly by table and partly by
  // ratio: keyword 2 gives 13 at 16, where 8/9 would give about 14.2, but exactly 8/9 of the
  // default at 17.
  struct Case {
    std::int32_t keyword;
    float default_size, parent, want;
  } cases[] = {{0, 16, 16, 9},   {2, 16, 16, 13},  {6, 16, 16, 32}, {5, 12, 12, 18},   {1, 20, 20, 15},
               {3, 20, 20, 20},  {8, 20, 20, 24},  {4, 8.4f, 16, 11}, {3, 8, 8, 8},    {2, 17, 17, 17.0f * 8 / 9},
               {7, 16, 12, 10}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(font_size_for_keyword(c.keyword, c.default_size, c.parent), c.want)
        << c.keyword << " at " << c.default_size;
  }
}

TEST(FontStep, SizesMonospaceAndWeights) {
  StyleFixture f;
  f.style(
      "<div style='font-size:10px'><span id=pct style='font-size:150%'></span><span id=em style='font-size:2em'>"
      "</span><span id=ch style='font-size:3ch'></span><span id=calc style='font-size:calc(50% + 2px)'></span>"
      "<span id=neg style='font-size:calc(100% - 20px)'></span></div>"
      "<div style='font-size:medium'><div id=mono style='font-family:monospace'><span id=monokid></span>"
      "<span id=back style='font-family:FoliaTest'></span><span id=monotoo style='font-family:\"MONOSPACE\"'></span>"
      "</div><div id=list style='font-family:monospace, serif'></div>"
      "<div id=px style='font-family:monospace;font-size:20px'></div></div>"
      "<div style='font-weight:500'><b id=b500 style='font-weight:bolder'></b></div>"
      "<div style='font-weight:650'><b id=b650 style='font-weight:bolder'></b><i id=l650 style='font-weight:lighter'>"
      "</i></div><div id=empty style='font-family:\"\"'></div>");
  EXPECT_EQ(px(f.cs("pct").font_size), 15);
  EXPECT_EQ(px(f.cs("em").font_size), 20);
  // A ch unit in font-size comes to 0, although the parent has a 10px font.
  EXPECT_EQ(px(f.cs("ch").font_size), 0);
  EXPECT_EQ(px(f.cs("calc").font_size), 7);  // the parent's size is the percentage base
  // 100% of 10 less 20 is -10, and a negative font size is raised to 0.
  EXPECT_EQ(px(f.cs("neg").font_size), 0);
  // A lone monospace family turns medium into 13 instead of 16. The span below inherits 13, and
  // naming another family returns to 16, so the size keeps its tie to the keyword through
  // inheritance. The generic name also counts when quoted and in capitals, but not at the head of
  // a longer list, and an explicit 20px is left alone.
  EXPECT_EQ(px(f.cs("mono").font_size), 13);
  EXPECT_EQ(px(f.cs("monokid").font_size), 13);
  EXPECT_EQ(px(f.cs("back").font_size), 16);
  EXPECT_EQ(px(f.cs("monotoo").font_size), 13);
  EXPECT_EQ(px(f.cs("list").font_size), 16);
  EXPECT_EQ(px(f.cs("px").font_size), 20);
  // Relative weights step from the parent's: bolder takes 500 to 700 and 650 to 900, and lighter
  // takes 650 to 400.
  EXPECT_EQ(px(f.cs("b500").font_weight), 700);
  EXPECT_EQ(px(f.cs("b650").font_weight), 900);
  EXPECT_EQ(px(f.cs("l650").font_weight), 400);
  EXPECT_EQ(f.cs("empty").font_family, "");
  // The root has no parent to step from, so bolder starts at the initial weight of 400 and gives
  // 700.
  StyleFixture root;
  root.style_page("<!DOCTYPE html><html id=r style='font-weight:bolder'></html>");
  EXPECT_EQ(px(root.cs("r").font_weight), 700);
}

TEST(TextStep, DecorationEmphasisSpacingShadow) {
  StyleFixture f;
  f.style(
      "<div style='text-decoration:underline;text-emphasis-color:red;text-shadow:1px 2px red'>"
      "<span id=inl></span><span id=abs style='position:absolute'></span>"
      "<span id=flt style='float:left'></span><span id=ib style='display:inline-block'></span>"
      "<span id=over style='text-decoration-line:overline'></span>"
      "<span id=black style='text-emphasis-color:black'></span>"
      "<span id=noshadow style='text-shadow:none'></span><span id=bad style='text-shadow:1px'></span></div>"
      "<div id=plain style='text-decoration-color:red;text-decoration-thickness:3px'></div>"
      "<div style='font-size:20px'><span id=ls style='letter-spacing:0.5em;word-spacing:10%'></span></div>");
  // The line value is a set of bits, underline 1 and overline 2. An inline child takes over its
  // parent's lines, so over ends with 1 plus 2, while absolutely positioned, floated and
  // inline-block children start again from 0.
  EXPECT_EQ(f.cs("inl").text_decoration_line, 1u);
  EXPECT_EQ(f.cs("abs").text_decoration_line, 0u);
  EXPECT_EQ(f.cs("flt").text_decoration_line, 0u);
  EXPECT_EQ(f.cs("ib").text_decoration_line, 0u);
  EXPECT_EQ(f.cs("over").text_decoration_line, 3u);
  // Black on the child does not replace the inherited red: it is treated like a colour that was
  // not set.
  EXPECT_EQ(f.cs("black").text_emphasis_color, WebColor::rgba(255, 0, 0));
  // This element has a decoration colour and thickness but no line, and both read as their initial
  // values.
  EXPECT_EQ(f.cs("plain").text_decoration_color, WebColor::current());
  EXPECT_TRUE(f.cs("plain").text_decoration_thickness.is_keyword);
  // Half an em at 20px is 10. The percentage word spacing, in contrast, comes to 0.
  EXPECT_EQ(px(f.cs("ls").letter_spacing), 10);
  EXPECT_EQ(px(f.cs("ls").word_spacing), 0);
  ASSERT_EQ(f.cs("inl").text_shadow.size(), 1u);
  EXPECT_EQ(px(f.cs("inl").text_shadow[0].offset_y), 2);
  // A malformed shadow ends up empty just as none does; it does not fall back to the parent's
  // inherited shadow.
  EXPECT_TRUE(f.cs("noshadow").text_shadow.empty());
  EXPECT_TRUE(f.cs("bad").text_shadow.empty());
}

TEST(Shadows, ParseShadowList) {
  auto parse = [](std::string_view css, std::vector<Shadow>& out) {
    return parse_shadow_list(css_parse_component_values(css, parse_mode::kNestedNoWhitespace), out, nullptr);
  };
  std::vector<Shadow> list;
  // Both none and a failed parse leave the list empty, so only the return value tells them apart.
  EXPECT_TRUE(parse("none", list));
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(parse("1px 2px", list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].color, WebColor::current());
  // The colour may come before the lengths and inset may stand between shadows' parts; each parse
  // replaces what the list held.
  ASSERT_TRUE(parse("red 1px 2px, 3px inset 4px 5px", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[1].inset);
  EXPECT_EQ(list[0].color, WebColor::rgba(255, 0, 0));
  // Too many lengths, two colours, a trailing comma, no text at all and an unknown word. The list
  // still holds two shadows when the first of these is parsed, so that round proves a failure
  // clears it.
  for (const char* bad : {"1px 2px 3px 4px 5px", "1px 2px red blue", "1px 2px,", "", "1px 2px foo"}) {
    EXPECT_FALSE(parse(bad, list)) << bad;
    EXPECT_TRUE(list.empty());
  }
}

TEST(FontCache, KeyTextAndNumbers) {
  FontDescription d;
  d.family = "Arial";
  d.size = 16;
  d.decoration_color = WebColor::rgba(0, 0, 0);
  d.emphasis_color = WebColor::rgba(0, 0, 0);
  d.decoration_thickness = CssLength::keyword_at(0);
  // Sizes are written with six decimals, colours as RRGGBBAA and a keyword thickness as def with
  // its index. Letter spacing and shadows have no part in the key until they are set, as in the
  // longer key below.
  EXPECT_EQ(font_key(d), "Arial:sz=16.000000:st=0:w=400:dl=0:dt=def(0):ds=0:dc=000000FF:ephs=:ephc=000000FF:ephp=0");
  // The emphasis colour is only written with an emphasis style.
  d.emphasis_color = WebColor::rgba(1, 2, 3);
  EXPECT_EQ(font_key(d), "Arial:sz=16.000000:st=0:w=400:dl=0:dt=def(0):ds=0:dc=000000FF:ephs=:ephc=000000FF:ephp=0");
  d.emphasis_style = "dot";
  d.decoration_thickness = CssLength::px(2);
  d.letter_spacing = 1;
  d.shadow_color = WebColor::rgba(255, 0, 0);
  d.shadow_x = 1;
  // The shadow in the description's own fields is written first and the extra ones follow after
  // semicolons. A transparent colour has six digits, without the alpha pair.
  d.extra_shadows.push_back(FontShadow{0, 0, 0, WebColor::transparent()});
  EXPECT_EQ(font_key(d),
            "Arial:sz=16.000000:st=0:w=400:dl=0:dt=2.000000{px}:ds=0:dc=000000FF:ephs=dot:ephc=010203FF:ephp=0"
            ":ls=1.000000:ts=1.000000,0.000000,0.000000,FF0000FF;0.000000,0.000000,0.000000,000000");
  EXPECT_EQ(font_key_number(-0.5f), "-0.500000");
  // Sign and payload of a NaN both show: only the quiet bit with the sign gives -nan(ind), one
  // more payload bit gives -nan, and the positive one gives nan. The bit casts pin the exact
  // pattern, which arithmetic would not promise.
  EXPECT_EQ(font_key_number(std::bit_cast<float>(0xFFC00000u)), "-nan(ind)");
  EXPECT_EQ(font_key_number(std::bit_cast<float>(0xFFC00001u)), "-nan");
  EXPECT_EQ(font_key_number(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(font_key_number(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(font_key_number(-std::numeric_limits<float>::infinity()), "-inf");
  // For a tag in both texts the second one's value wins, so tnum goes from 1 to 0. With an empty
  // first text the second keeps its order, b before a. Pieces without an equals sign, x and c, are
  // dropped, but an empty tag or value stays.
  EXPECT_EQ(merge_feature_text("tnum=1", "zero=1,tnum=0"), "tnum=0,zero=1");
  EXPECT_EQ(merge_feature_text("", "b=1,a=2"), "b=1,a=2");
  EXPECT_EQ(merge_feature_text("x", "=1,b=,c"), "=1,b=");
}

// Counts real font creations and stamps each record with a handle the test can change midway;
// handle 0 plays a font that could not be made.
class CountingContainer : public DocumentContainer {
 public:
  int creates = 0;
  std::uint64_t handle = 7;
  FontRecord create_font(const FontDescription& d) override {
    ++creates;
    FontRecord r = DocumentContainer::create_font(d);
    r.handle = handle;
    return r;
  }
};

TEST(FontCache, OneCreatePerKeyFailuresCachedSizeZeroSkipped) {
  Document doc;
  CountingContainer c;
  FontDescription a;
  a.family = "A";
  a.size = 16;
  FontDescription b = a;
  b.size = 16.5f;
  EXPECT_EQ(document_get_font(doc, c, a).handle, 7u);
  EXPECT_EQ(document_get_font(doc, c, a).handle, 7u);
  EXPECT_EQ(document_get_font(doc, c, b).handle, 7u);
  // Sizes 16 and 16.5 have different keys and cost one create each; the repeated request for a
  // costs none.
  EXPECT_EQ(c.creates, 2);
  // From here new fonts fail. The failure is cached like a success, so asking twice for the
  // missing family adds one create, not two.
  c.handle = 0;
  FontDescription failing = a;
  failing.family = "Missing";
  EXPECT_EQ(document_get_font(doc, c, failing).handle, 0u);
  EXPECT_EQ(document_get_font(doc, c, failing).handle, 0u);
  EXPECT_EQ(c.creates, 3);
  FontDescription zero = a;
  zero.size = 0;
  // Size 0 is answered before the container is asked and leaves no entry, so the cache stays at
  // three: a, b and the failed one.
  FontRecord none = document_get_font(doc, c, zero);
  EXPECT_EQ(none.metrics.status, kFontNotRequested);
  EXPECT_EQ(c.creates, 3);
  EXPECT_EQ(doc.font_cache.size(), 3u);

  // Set by hand, as if a write were under way. Even a font that is already cached must then stop
  // instead of being returned. The guard is not put back, so this has to stay the last step.
  doc.font_cache_guard = FontCacheGuard::kWriting;
  kelvo::FatalBoundary boundary;
  try {
    document_get_font(doc, c, a);
    ADD_FAILURE() << "no stop";
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "a font cache read during its write");
  }
}

// The byte-keyed memo answers as the text key does, also for values the key
// writes alike (-0 and 0, neighbouring floats, spacing below the key's
// precision, ignored fields) and for ones it tells apart by sign.
TEST(FontCache, MemoGivesTheRecordsOfTheTextKey) {
  FontDescription base;
  base.family = "A";
  base.size = 16;
  std::vector<FontDescription> cases;
  // Each case is a copy of the base with its change applied, so cases never build on one another.
  auto add = [&](auto change) {
    FontDescription d = base;
    change(d);
    cases.push_back(d);
  };
  // The unchanged base must come first, because the rounds below use cases[0] as the description
  // asked for before each case.
  add([](FontDescription&) {});
  add([](FontDescription& d) { d.size = std::nextafter(16.0f, 17.0f); });
  add([](FontDescription& d) { d.letter_spacing = -0.0f; });
  add([](FontDescription& d) { d.word_spacing = 1e-7f; });
  add([](FontDescription& d) { d.word_spacing = -1e-7f; });
  add([](FontDescription& d) { d.word_spacing = -0.0f; });
  add([](FontDescription& d) { d.emphasis_color = WebColor::rgba(1, 2, 3); });
  add([](FontDescription& d) { d.decoration_thickness = CssLength::keyword_at(0); });
  add([](FontDescription& d) { d.decoration_thickness = CssLength::px(-0.0f); });
  add([](FontDescription& d) { d.decoration_thickness = CssLength::px(0); });
  add([](FontDescription& d) { d.shadow_x = -0.0f; });
  add([](FontDescription& d) {
    d.shadow_x = -0.0f;
    d.shadow_color = WebColor::rgba(0, 0, 0);
  });
  // A NaN is unequal to itself by value, so this case can only be found again if floats are
  // compared by their bits.
  add([](FontDescription& d) {
    d.shadow_color = WebColor::rgba(0, 0, 0);
    d.extra_shadows.push_back(FontShadow{std::numeric_limits<float>::quiet_NaN(), 0, 0, WebColor::transparent()});
  });
  // The family name imitates the key's own size part and must still not be taken for family A.
  add([](FontDescription& d) { d.family = "A:sz=16.000000"; });
  add([](FontDescription& d) { d.features = "tnum=1"; });
  add([](FontDescription& d) { d.emphasis_style = "dot"; });
  // One field each, so that the last description's shortcut is asked about
  // every field the key writes.
  add([](FontDescription& d) { d.family = "B"; });
  add([](FontDescription& d) { d.style = 1; });
  add([](FontDescription& d) { d.weight = 700; });
  add([](FontDescription& d) { d.decoration_line = 1; });
  add([](FontDescription& d) { d.decoration_style = 2; });
  add([](FontDescription& d) { d.emphasis_position = 1; });
  add([](FontDescription& d) { d.font_smoothing = 1; });
  add([](FontDescription& d) { d.letter_spacing = 2; });
  add([](FontDescription& d) { d.decoration_thickness = CssLength::px(2); });
  add([](FontDescription& d) { d.decoration_thickness = CssLength::keyword_at(1); });
  add([](FontDescription& d) { d.decoration_color = WebColor::rgba(0, 0, 0, 1); });
  add([](FontDescription& d) { d.emphasis_color = WebColor::rgba(0, 0, 0, 7); });
  for (const int field : {0, 1, 2, 3, 4}) {
    add([field](FontDescription& d) {
      d.shadow_color = WebColor::rgba(1, 1, 1);
      if (field == 0) d.shadow_y = 1;
      if (field == 1) d.shadow_blur = 1;
      if (field == 2) d.shadow_color = WebColor::rgba(1, 1, 2);
      if (field >= 3) d.extra_shadows.push_back(FontShadow{0, field == 3 ? 1.0f : 0.0f, field == 4 ? 1.0f : 0.0f,
                                                           WebColor::rgba(1, 1, 1)});
    });
  }
  add([](FontDescription& d) {
    d.shadow_color = WebColor::rgba(1, 1, 1);
    d.extra_shadows.push_back(FontShadow{0, 0, 0, WebColor::rgba(1, 1, 1)});
    d.extra_shadows.push_back(FontShadow{0, 0, 0, WebColor::rgba(2, 1, 1)});
  });
  // This list differs from the one before only in the blue of its last shadow, which a memo key
  // that stopped early would miss.
  add([](FontDescription& d) {
    d.shadow_color = WebColor::rgba(1, 1, 1);
    d.extra_shadows.push_back(FontShadow{0, 0, 0, WebColor::rgba(1, 1, 1)});
    d.extra_shadows.push_back(FontShadow{0, 0, 0, WebColor::rgba(2, 1, 2)});
  });
  // Handles count up from 1, so equal handles from two containers mean both created their fonts at
  // the same points of the sequence.
  struct Numbering : DocumentContainer {
    std::uint64_t next = 1;
    FontRecord create_font(const FontDescription& d) override {
      FontRecord r = DocumentContainer::create_font(d);
      r.handle = next++;
      return r;
    }
  };
  // Three ways to the same answer: by the text key alone, through the memo with its
  // last-description shortcut, and through the memo with the shortcut off.
  Document plain_doc, memo_doc, no_last_doc;
  no_last_doc.font_memo_last.enabled = 0;
  Numbering plain, memo, no_last;
  // Each case after the base and again after itself: the last description
  // differs from it in one field, then in none.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(i);
      for (const FontDescription* d : {&cases[0], &cases[i], &cases[i]}) {
        // The false argument bypasses the memo, which makes this record the reference for the
        // other two.
        const FontRecord want = document_get_font(plain_doc, plain, *d, false);
        EXPECT_EQ(want, document_get_font(memo_doc, memo, *d));
        EXPECT_EQ(want, document_get_font(no_last_doc, no_last, *d));
      }
    }
  }
  EXPECT_EQ(plain_doc.font_cache.size(), memo_doc.font_cache.size());
  // Several cases write the same key text, so there are fewer fonts than cases.
  EXPECT_LT(memo_doc.font_cache.size(), cases.size());
  EXPECT_EQ(plain.next, memo.next);
  EXPECT_EQ(plain.next, no_last.next);
  EXPECT_TRUE(plain_doc.font_memo.empty());
  EXPECT_GE(memo_doc.font_memo_hits, cases.size());
  // An answer from the shortcut counts as a memo hit too, which is why switching it off leaves
  // this total unchanged.
  EXPECT_EQ(memo_doc.font_memo_hits, no_last_doc.font_memo_hits);
  // Every case is asked for twice in a row in each of the two rounds, and the second request
  // repeats the last description: at least two hits per case.
  EXPECT_GE(memo_doc.font_memo_last.hits, 2 * cases.size());
  EXPECT_EQ(no_last_doc.font_memo_last.hits, 0u);
  FontDescription same = cases[0], negative_zero = cases[0];
  negative_zero.letter_spacing = -0.0f;
  EXPECT_TRUE(font_memo_fields_equal(cases[0], same));
  EXPECT_FALSE(font_memo_fields_equal(cases[0], negative_zero)) << "floats by their bits, as the key writes them";
}

TEST(FontCache, StyledPageKeepsPreviousMetricsAtSizeZero) {
  StyleFixture f;
  f.style("<div id=a style='font-family:Arial'></div><div id=b style='font-family:Arial'></div>"
          "<div id=z style='font-size:0'></div>");
  EXPECT_EQ(f.cs("a").font.handle, f.cs("b").font.handle);
  EXPECT_EQ(f.cs("z").font.handle, 0u);
  EXPECT_EQ(f.cs("z").font.metrics, FontMetrics{});  // the record's own, untouched
  // Looked up by the full key text, so a change in the key's format or in a default value fails
  // here as well.
  EXPECT_EQ(f.doc.font_cache.count("Arial:sz=16.000000:st=0:w=400:dl=0:dt=def(0):ds=0:dc=000000FF:ephs=:ephc=000000FF:ephp=0"),
            1u);
}

}  // namespace
}  // namespace folia
