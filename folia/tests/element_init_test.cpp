/*
 * Checks how elements are set up from their attributes and how the queued results become
 * declarations. Setting up an element queues presentational declarations, creates the inner parts
 * of form controls, collects sheet text and calls the container. A later pass,
 * apply_pending_declarations, parses the queue into the element's declarations and can be run
 * again without repeating work. The first test searches a text dump of the built tree, while the
 * others read the document directly and call the two steps by hand.
 */
#include <gtest/gtest.h>

#include "folia/css/dump.h"
#include "folia/element/element_init.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/element/pending.h"
#include "folia/element/tree_ops.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

// The UTF-8 bytes of a zero-width space. The rows expect it as the text of controls that have
// nothing to show, such as an input with neither value nor placeholder.
constexpr std::string_view kZwsp = "\xE2\x80\x8B";

// Builds into the caller's fixture and dumps it with the queued declarations and the container
// calls included, because the rows search for both.
std::string dump_of(std::string_view html, DocFixture& f) {
  f.build(html);
  testing::DumpOptions options;
  options.pending = true;
  options.calls = true;
  return f.dump(options);
}

// Each row: markup, then texts the dump must hold and texts it must not.
TEST(ElementInit, AttributeTable) {
  // The part of the inner text box's style that the rows share; a row adds its width and, for a
  // placeholder text, the grey colour.
  const std::string text_style = "display:block;flex:1 1 auto;min-width:0;overflow:hidden;white-space:pre;width:";
  // A relative font size counts from 3, so +2 gives 5, x-large, and -9 stops at the smallest size.
  // A zero width is ignored on a table cell but kept on an image. The range thumb sits at (value -
  // min) / (max - min): 1 of 0 to 3 gives 33.3333%, no value gives the middle, and equal ends give
  // 0% instead of a division by zero.
  struct Case {
    std::string html;
    std::vector<std::string> present;
    // Texts that must be missing. A short one such as "? width" rules out a declaration with
    // whatever value, not just one spelling.
    std::vector<std::string> absent;
  } cases[] = {
      {"<font size=+2>a</font>", {"? font-size text \"x-large\""}, {}},
      {"<font size=-9>a</font>", {"? font-size text \"x-small\""}, {}},
      {"<font size=7 color=red face=serif>a</font>",
       {"? font-size text \"xx-large\"", "? color text \"red\" check", "? font-family text \"serif\""}, {}},
      {"<table><tr><td width=0 height=5%>x</td></tr></table>", {"? height tokens \"5%\""}, {"? width"}},
      {"<img width=0>", {"? width tokens \"0px\""}, {}},
      {"<table width=50%></table>", {"? width tokens \"50%\""}, {}},
      {"<table border cellspacing=-1></table>", {"? border-width tokens \"1px\""}, {"? border-spacing"}},
      {"<table border=2 cellspacing=3 bgcolor=red></table>",
       {"? border-width tokens \"2px\"", "? border-spacing tokens \"3px\"", "? background-color text \"red\" check"},
       {}},
      {"<table><tr><td background=b.png align=left valign=top>x</td></tr></table>",
       {"? background-image text \"url('b.png')\"", "? text-align text \"left\"", "? vertical-align text \"top\""},
       {}},
      {"<div align=center></div><p align=right></p>", {"? text-align text \"center\"", "? text-align text \"right\""},
       {}},
      {"<input type=date value=2024-03-05>", {"#5 text \"03/05/2024\""}, {"color:#a9a9a9"}},
      {"<input type=date value=2024-13-05>",
       {"#5 text \"mm/dd/yyyy\"", "#4 <fo-input-text> k0 style=\"" + text_style + "12.901999em;color:#a9a9a9\""},
       {}},
      {"<input type=date value=0000-03-05>", {"#5 text \"mm/dd/yyyy\""}, {}},
      {"<input type=date value=2024-03-05x>", {"#5 text \"mm/dd/yyyy\""}, {}},
      {"<input type=password value=ab>", {"#5 text \"\xE2\x80\xA2\xE2\x80\xA2\""}, {}},
      {"<input type=password placeholder=pw>", {"#5 text \"pw\""}, {}},
      {"<input>", {"#4 <fo-input-text> k0 style=\"" + text_style + "12.901999em\"", "#5 text \"" + std::string(kZwsp) + "\""},
       {}},
      {"<input size=0>", {"#4 <fo-input-text> k0 style=\"" + text_style + "12.901999em\""}, {}},
      {"<input size=1>", {"#4 <fo-input-text> k0 style=\"" + text_style + "0.818000em\""}, {}},
      {"<input type=number>",
       {"#4 <fo-input-text> k0 style=\"" + text_style + "11.992000em\"",
        "#6 <fo-input-spin> k0 style=\"display:block;flex:none;width:10px;align-self:stretch\""},
       {}},
      {"<input type=range min=5 max=5>",
       {"#5 <fo-range-thumb> k0 style=\"display:block;position:absolute;top:0;left:0%;transform:translateX(-0%)\""},
       {}},
      {"<input type=range>", {"left:50%;transform:translateX(-50%)\""}, {}},
      {"<input type=range min=0 max=3 value=1>", {"left:33.3333%;transform:translateX(-33.3333%)\""}, {}},
      {"<input type=submit>", {"#5 text \"Submit\""}, {}},
      {"<input type=button>", {"#5 text \"" + std::string(kZwsp) + "\""}, {}},
      {"<input type=reset>", {"#5 text \"Reset\""}, {}},
      {"<input type=checkbox checked>", {}, {"fo-"}},
      {"<select></select>", {"#5 text \"" + std::string(kZwsp) + "\""}, {}},
      {"<select><optgroup><option> in group </option></optgroup></select>", {"text \"in group\""}, {}},
      {"<textarea placeholder=p>t</textarea>", {}, {"fo-placeholder"}},
      {"<textarea placeholder=p></textarea>", {"#5 text \"p\""}, {}},
      {"<link rel=Stylesheet href=a.css>", {"# call link #2"}, {"# call import"}},
      {"<link rel=stylesheet href=none.css>", {"# call import \"none.css\"", "# call link #2"}, {}},
      {"<base href=x/><base>", {"# call base \"x/\"", "# call base none"}, {}},
      {"<title>A<b>B</b></title>", {"# call caption \"A<b>B</b>\""}, {}},
      {"<svg width=10 font-size=12><text font-size=12pt>t</text><rect font-size=3></rect></svg>",
       {"? font-size text \"12px\" check", "? width tokens \"10px\"", "? font-size text \"12pt\" check"},
       {"? font-size text \"3px\" check"}},
      {"<svg><g><a font-family=f></a></g></svg><p font-size=4></p>", {"? font-family text \"f\" check"},
       {"\"4px\""}},
  };
  // Some rows are about fallbacks. A date with month 13, year 0000 or trailing text shows the
  // mm/dd/yyyy hint, and size=0 gives the same width as no size. Inside svg a bare font-size of 12
  // gains px while 12pt is kept; the rect and the p outside ignore the attribute. A textarea shows
  // its placeholder only while it has no text, and option text loses its outer blanks.
  for (const Case& c : cases) {
    DocFixture f;
    std::string dump = dump_of(c.html, f);
    // The dump is searched for substrings, so the wanted texts carry their quotes to keep a longer
    // value from matching by accident.
    for (const std::string& want : c.present) {
      EXPECT_NE(dump.find(want), std::string::npos) << c.html << "\nwants: " << want << "\n" << dump;
    }
    for (const std::string& bad : c.absent) EXPECT_EQ(dump.find(bad), std::string::npos) << c.html << "\n" << dump;
  }
}

TEST(ElementInit, StyleSheetsAndImports) {
  DocFixture f;
  f.container.imports["a.css"] = {"p{color:red}", "http://base/"};
  // An import with no text stands for a sheet that could not be loaded; nothing may be stored for
  // it.
  f.container.imports["empty.css"] = {"", "x"};
  f.build("<style>p{}\n q{}</style><link rel=stylesheet href=a.css media=print>"
          "<link rel=stylesheet href=empty.css><style></style>");
  // Two of the four elements yield a source, in document order: the filled style element and the
  // loaded link. The empty style element adds none.
  ASSERT_EQ(f.doc.css_sources.size(), 2u);
  EXPECT_EQ(f.doc.css_sources[0].text, "p{}\n q{}");
  EXPECT_EQ(f.doc.css_sources[0].base_url, "");
  EXPECT_EQ(f.doc.css_sources[1].text, "p{color:red}");
  EXPECT_EQ(f.doc.css_sources[1].base_url, "http://base/");
  EXPECT_EQ(f.doc.css_sources[1].media, "print");
  // The links have no children, so the second one takes the id right after the first.
  ElementId second_link = f.find("link") + 1;
  EXPECT_EQ(f.el(second_link).kind, ElementKind::kLink);
  // A loaded sheet ends with its import. When the import comes back empty the link itself is
  // handed to the container, so just the second link appears.
  EXPECT_EQ(f.container.calls, (std::vector<std::string>{"import \"a.css\"", "import \"empty.css\"",
                                                         "link #" + std::to_string(second_link)}));
}

TEST(ElementInit, FormControlStateAndReinitialisation) {
  DocFixture f;
  f.build("<input type=color value=red checked><input type=range min=0 max=10 value=2.5>"
          "<input type=color value='a b'>");
  // The three inputs have consecutive ids, which the + 1 and + 2 below rely on.
  ElementId colour = f.find("input");
  const auto& c = f.el(colour).content_state.get<FormControl>();
  EXPECT_EQ(c.colour, WebColor::rgba(255, 0, 0, 255));
  EXPECT_TRUE(c.checked);
  EXPECT_EQ(c.type, "color");
  // The value sits at (2.5 - 0) / (10 - 0) = 0.25 of the range. The text "a b" in the next input
  // is no colour, so that control falls back to opaque black.
  EXPECT_EQ(f.el(colour + 1).content_state.get<FormControl>().fraction, 0.25f);
  EXPECT_EQ(f.el(colour + 2).content_state.get<FormControl>().colour, WebColor::rgba(0, 0, 0, 255));

  // A second initialisation replaces the parts and keeps the fraction when
  // the type no longer sets it.
  ElementId range = colour + 1;
  element_init(f.doc, f.ctx, range);
  EXPECT_EQ(f.el(range).children.size(), 1u);
  // Upper case on purpose: the stored type below is lower case, so the attribute is folded before
  // it is compared.
  element_set_attribute(f.doc, f.names, range, "type", "TEXT");
  element_init(f.doc, f.ctx, range);
  ASSERT_EQ(f.el(range).children.size(), 1u);
  EXPECT_EQ(element_tag_name(f.doc, f.names, f.el(range).children[0]), "fo-input-text");
  const auto& again = f.el(range).content_state.get<FormControl>();
  EXPECT_EQ(again.fraction, 0.25f);
  EXPECT_EQ(again.type, "text");
}

TEST(Pending, Pass) {
  DocFixture f;
  f.build("<img width=10 height=20%><div style=x></div>");
  ElementId img = f.find("img");
  // The build has already run the pass, and both dimension attributes count as applied.
  EXPECT_EQ(f.el(img).pending_applied, 2u);
  const Style& s = f.el(img).declarations;
  ASSERT_TRUE(s.find(names::kWidth));
  EXPECT_EQ(css_dump_value(*s.find(names::kWidth)), "len 10px #2");

  // A later entry for the same property follows the earlier one; a second
  // run parses nothing more.
  element_queue_declaration(f.doc, img, names::kWidth, std::string("30px"), false);
  apply_pending_declarations(f.doc, f.ctx);
  EXPECT_EQ(css_dump_value(*f.el(img).declarations.find(names::kWidth)), "len 30px #6");
  // The counter advances as declarations are parsed, so an unchanged value after another pass
  // shows that nothing was read again.
  std::int32_t counter = f.el(img).declarations.counter;
  apply_pending_declarations(f.doc, f.ctx);
  EXPECT_EQ(f.el(img).declarations.counter, counter);
  EXPECT_EQ(f.el(img).pending_applied, 3u);
}

// A container whose declaration filter refuses colours and appends an
// element while the pass runs.
class AppendingContainer : public testing::RecordingContainer {
 public:
  Document* doc = nullptr;
  // Zero means nothing has been appended yet. This works because the test creates its own element
  // first, so the appended one gets a later id.
  ElementId appended = 0;
  bool accept_declaration(std::string_view name, const CssTokens&) const override {
    // The guard makes this happen once per container. Without it each filtered declaration would
    // add another element.
    if (doc && appended == 0) {
      // The filter is const, so the cast is needed to note the new id from inside it.
      auto* self = const_cast<AppendingContainer*>(this);
      self->appended = element_create(*doc, ElementKind::kGeneric);
      element_queue_declaration(*doc, self->appended, names::kHeight, std::string("1px"), false);
    }
    return name != "color";
  }
};

TEST(Pending, ContainerCheckAndLateElements) {
  StringIdTable names;
  seed_name_table(names);
  AppendingContainer container;
  Document doc;
  container.doc = &doc;
  DocumentContainerHandle ctx{names, container};
  ElementId e = element_create(doc, ElementKind::kGeneric);
  // The last argument asks for the container's filter. Color is refused and width passes, and this
  // first checked entry is also what triggers the append.
  element_queue_declaration(doc, e, names::kColor, std::string("red"), true);
  element_queue_declaration(doc, e, names::kWidth, std::string("5px"), true);
  element_queue_declaration(doc, e, names::kHeight, std::string("red"), false);
  apply_pending_declarations(doc, ctx);
  EXPECT_FALSE(document_element(doc, e).declarations.find(names::kColor));
  EXPECT_TRUE(document_element(doc, e).declarations.find(names::kWidth));
  // The element appended during the pass waits for the next one.
  ASSERT_NE(container.appended, 0u);
  EXPECT_EQ(document_element(doc, container.appended).pending_applied, 0u);
  // The second pass finds the late element with nothing applied and works through its one entry.
  apply_pending_declarations(doc, ctx);
  EXPECT_EQ(document_element(doc, container.appended).pending_applied, 1u);
}

TEST(Pending, NeedsStyleIsStyledOnce) {
  DocFixture f;
  ElementId a = f.tag("a", ElementKind::kAnchor);
  element_set_attribute(f.doc, f.names, a, "href", "x");
  f.el(a).needs_style = true;
  apply_pending_declarations(f.doc, f.ctx);
  // Run twice on purpose: styling the anchor again would add a second link class and fail the
  // exact comparison below.
  apply_pending_declarations(f.doc, f.ctx);
  EXPECT_TRUE(f.el(a).styled);
  EXPECT_EQ(f.el(a).pseudo_classes, std::vector<StringId>{names::kLink});
  // The depth must be back at zero, which shows that styling from inside the pass leaves its
  // nesting balanced.
  EXPECT_EQ(f.doc.sheet_apply_depth, 0);
}

}  // namespace
}  // namespace folia
