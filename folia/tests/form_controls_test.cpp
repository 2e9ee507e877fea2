/*
 * Checks what happens to form controls after the cascade, when their user-agent look is turned
 * into final values. The control sheet gives borders, backgrounds, colours and padding odd marker
 * values, so finishing can tell a control the author left alone from a restyled one: the first
 * gets the native look, the second keeps the author's. Tests style a snippet with that sheet,
 * where needed put the markers back through finish_with_markers, and then read the computed style,
 * the element's side record or its control state. The last tests cover legend placement and image
 * loading over a second styling pass.
 */
#include "folia/element/form_controls.h"

#include <gtest/gtest.h>

#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

// The user-agent markers the control finishing recognises.
const std::string kControlUa = std::string(kTestUa) +
                               " fieldset,legend{display:block}"
                               " input,select,textarea,button{display:inline-block;appearance:auto;"
                               "border:2px inset rgba(1,2,3,0.004);background-color:rgba(3,2,1,0.004);"
                               "color:rgba(2,3,1,0.004)}"
                               " input,textarea,select{padding:1.01px 2.01px}"
                               " button,input[type=button],input[type=submit]{padding:0.01px 6.01px 1.01px 6.01px}";

// The cascade leaves background-color to the effects, so the records here
// get their user-agent background marker put back before finishing again.
void finish_with_markers(StyleFixture& f, ElementId id, bool border_markers, bool button_padding) {
  ComputedStyle& s = document_element(f.doc, id).computed.write(f.doc.style_writes);
  s.background_color = kBackgroundMarker;
  s.color = kColorMarker;
  // Left out for a control whose author set the border, since overwriting its colour would make it
  // look untouched.
  for (BorderSide* b : {&s.border_left, &s.border_top, &s.border_right, &s.border_bottom}) {
    if (border_markers) b->color = kBorderMarker;
  }
  // The marker arrays run top, bottom, left, right, not in the CSS order.
  const float* p = button_padding ? kButtonPaddingMarker : kTextEntryPaddingMarker;
  s.padding_top = CssLength::px(p[0]);
  s.padding_bottom = CssLength::px(p[1]);
  s.padding_left = CssLength::px(p[2]);
  s.padding_right = CssLength::px(p[3]);
  // Has to come last, as it reads the markers written above and replaces them.
  form_control_finish(f.doc, f.ctx, id);
}

// Padding is listed in CSS order. The native flag serves twice: it decides whether border markers
// are put back, and it is the result expected afterwards.
struct Row {
  const char* body;
  float top, right, bottom, left;
  bool native;
};

TEST(FormControls, TextEntryPaddingAndColours) {
  const Row rows[] = {
      {"<input id=c style='font-size:13.333px'>", 3, 6, 3, 6, true},
      {"<input id=c style='font-size:13.333px;border:1px solid red'>", 1, 1, 1, 1, false},
      {"<input id=c type=number style='font-size:13.333px'>", 3, 2, 3, 6, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    StyleFixture f;
    f.style(r.body, kControlUa);
    finish_with_markers(f, f.id("c"), r.native, false);
    const ComputedStyle& s = f.cs("c");
    EXPECT_NEAR(px(s.padding_top), r.top, 1e-4);
    EXPECT_NEAR(px(s.padding_right), r.right, 1e-4);
    EXPECT_NEAR(px(s.padding_bottom), r.bottom, 1e-4);
    EXPECT_NEAR(px(s.padding_left), r.left, 1e-4);
    EXPECT_EQ(document_element(f.doc, f.id("c")).side.read().control_native, r.native);
    EXPECT_EQ(s.display, Display::kInlineFlex);
    // A native control paints its own frame, so its markers become transparent. Otherwise the
    // author's red border stays and the background marker turns into white.
    if (r.native) {
      EXPECT_EQ(s.border_top.color, WebColor::transparent());
      EXPECT_EQ(s.background_color, WebColor::transparent());
    } else {
      EXPECT_EQ(s.border_top.color, WebColor::rgba(255, 0, 0));
      EXPECT_EQ(s.background_color, WebColor::rgba(255, 255, 255));
    }
    EXPECT_EQ(s.color, WebColor::rgba(0, 0, 0, 255));
  }
}

TEST(FormControls, AuthorPaddingAndCornersAreKept) {
  StyleFixture f;
  f.style("<input id=c style='padding:7px'><select id=s></select>", kControlUa);
  EXPECT_NEAR(px(f.cs("c").padding_top), 7, 1e-4);
  ComputedStyle s;
  s.background_color = kBackgroundMarker;
  for (BorderSide* b : {&s.border_left, &s.border_top, &s.border_right, &s.border_bottom}) b->color = kBorderMarker;
  // The second argument is the corner radius an untouched control would have: square corners match
  // 0 but count as the author's work against 5.
  EXPECT_FALSE(form_control_author_styled(s, 0));
  EXPECT_TRUE(form_control_author_styled(s, 5));
  // 5.005 still passes for 5, so small rounding does not turn a control into a styled one, while a
  // background image does so whatever the corners are.
  s.border_radius.r[4] = CssLength::px(5.005f);
  s.border_radius.r[0] = s.border_radius.r[2] = s.border_radius.r[6] = CssLength::px(5);
  EXPECT_FALSE(form_control_author_styled(s, 5));
  s.background_image.front() = BackgroundImage{1, "a.png", {}};
  EXPECT_TRUE(form_control_author_styled(s, 5));
  // A select with an appearance but no native look: its padding is replaced,
  // a tenth of the font size above and below.
  EXPECT_NEAR(px(f.cs("s").padding_left), 8.5f, 1e-4);
  EXPECT_NEAR(px(f.cs("s").padding_right), 22.7f, 1e-4);
  EXPECT_NEAR(px(f.cs("s").padding_top), 1.6f, 1e-4);
  EXPECT_TRUE(document_element(f.doc, f.id("s")).side.read().select_has_appearance);
}

TEST(FormControls, RangesButtonsAndTextareas) {
  StyleFixture f;
  f.style(
      "<input id=r type=range value=30><input id=flat type=range style='appearance:none'>"
      "<button id=on>b</button><button id=off disabled>b</button>"
      "<textarea id=full placeholder=p>text</textarea><textarea id=empty placeholder=p></textarea>",
      kControlUa);
  // A native range paints itself: its track is hidden; without appearance it lays out in a row.
  const Element& r = document_element(f.doc, f.id("r"));
  ASSERT_FALSE(r.children.empty());
  EXPECT_EQ(document_element(f.doc, r.children.front()).computed.read().display, Display::kNone);
  EXPECT_EQ(f.cs("flat").display, Display::kInlineFlex);
  const Element& flat = document_element(f.doc, f.id("flat"));
  EXPECT_NE(document_element(f.doc, flat.children.front()).computed.read().display, Display::kNone);

  // The text colour marker becomes a partly transparent colour whose alpha shows the state: 216
  // when enabled, 64 when disabled.
  EXPECT_EQ(f.cs("on").color.a, 216);
  EXPECT_EQ(f.cs("off").color.a, 64);
  EXPECT_TRUE(f.cs("on").center_content);
  EXPECT_TRUE(document_element(f.doc, f.id("off")).side.read().control_disabled);
  // With its markers back the button is native, and the extra hundredth in the sheet's padding
  // disappears: 0.01, 1.01 and 6.01 become 0, 1 and 6.
  finish_with_markers(f, f.id("on"), true, true);
  EXPECT_TRUE(document_element(f.doc, f.id("on")).side.read().control_native);
  EXPECT_NEAR(px(f.cs("on").padding_top), 0, 1e-4);
  EXPECT_NEAR(px(f.cs("on").padding_bottom), 1, 1e-4);
  EXPECT_NEAR(px(f.cs("on").padding_left), 6, 1e-4);

  // Text nodes do not count, so this finds only a generated element: the placeholder, which a
  // textarea with text of its own does not get.
  auto has_part = [&](std::string_view id) {
    for (ElementId c : document_element(f.doc, f.id(id)).children) {
      if (document_element(f.doc, c).is_tag()) return true;
    }
    return false;
  };
  EXPECT_FALSE(has_part("full"));
  EXPECT_TRUE(has_part("empty"));

  // The range's value lives in its control state, which restyling leaves alone.
  const float fraction = r.content_state.get<FormControl>().fraction;
  EXPECT_NEAR(fraction, 0.3f, 1e-6);
  testing::style_subtree_again(f.doc, f.ctx, f.cache, *f.doc.root);
  EXPECT_EQ(document_element(f.doc, f.id("r")).content_state.get<FormControl>().fraction, fraction);
}

TEST(FormControls, LegendSitsOnTheFieldsetBorder) {
  StyleFixture f;
  f.style(
      "<fieldset id=fs style='border-top:2px solid;padding-top:4px'> <legend id=lg>L</legend></fieldset>"
      "<fieldset id=abs style='border-top:2px solid'><legend id=out style='position:absolute'>L</legend></fieldset>"
      "<fieldset id=late><p>x</p><legend>L</legend></fieldset>",
      kControlUa);
  // The legend is pulled up over the 4px padding and the 2px border, hence -6. The white space
  // before it does not stop it from being found.
  EXPECT_NEAR(px(f.cs("lg").margin_top), -6, 1e-4);
  auto legend = legend_of_fieldset(f.doc, f.names, f.id("abs"));
  ASSERT_TRUE(legend);
  EXPECT_EQ(legend->first, f.id("out"));
  // An absolutely positioned legend is still found, but the flag is false and its margin stays 0.
  EXPECT_FALSE(legend->second);
  EXPECT_NEAR(px(f.cs("out").margin_top), 0, 1e-4);
  // Here a paragraph comes before the legend, so the fieldset has none.
  EXPECT_FALSE(legend_of_fieldset(f.doc, f.names, f.id("late")));
}

struct ImageCounter : testing::OracleContainer {
  void load_image(std::string_view name, std::string_view base_url, bool redraw) override {
    if (name == "a.png") ++loads;
    testing::OracleContainer::load_image(name, base_url, redraw);
  }
  int loads = 0;
};

TEST(FormControls, AnImageIsLoadedOnceOverTwoPasses) {
  // Set up by hand, because the document must be styled with the counting container.
  StringIdTable names;
  seed_name_table(names);
  ImageCounter container;
  Document doc;
  DeclarationCache cache;
  DocumentContainerHandle ctx{names, container};
  const std::string ua(kTestUa);
  testing::style_document(doc, ctx, cache, "<img src=a.png>", &ua);
  // Restyles the whole tree from the root; the image must not be requested a second time.
  testing::style_subtree_again(doc, ctx, cache, *doc.root);
  EXPECT_EQ(container.loads, 1);
}

}  // namespace
}  // namespace folia
