/*
 * Exercises element records and the tree operations on them, working on ids that index the
 * elements of a document. Creation returns an id, f.el turns it back into the record, and free
 * functions taking the document, with the name table where text is interned, change the record.
 * The Records tests look at one element's state: defaults by kind, shared style, side record and
 * attributes. The TreeOps tests then link elements and read the result back as child lists,
 * parents and gathered text. A fixture starts with no elements, and some expected sizes and ids
 * depend on that.
 */
#include <gtest/gtest.h>

#include "folia/element/tree_ops.h"
#include "folia/tests/fixture.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {
namespace {

TEST(Records, CreationByKind) {
  DocFixture f;
  ElementId img = element_create(f.doc, ElementKind::kImage);
  ElementId svg = element_create(f.doc, ElementKind::kSvg);
  ElementId input = element_create(f.doc, ElementKind::kInput);
  ElementId before = element_create(f.doc, ElementKind::kBefore);
  ElementId after = element_create(f.doc, ElementKind::kAfter);
  // The length is passed because the text has a NUL inside: a view made from the literal alone
  // would end at "ab", and the cut made by the function itself would go untested.
  ElementId text = document_create_text_element(f.doc, std::string_view("ab\0cd", 5), false);
  ElementId space = document_create_text_element(f.doc, " ", true);
  EXPECT_EQ(f.el(img).computed.read().display, display::kInlineBlock);
  EXPECT_TRUE(f.el(img).content_state.holds<ImageSource>());
  EXPECT_EQ(f.el(svg).computed.read().display, display::kInlineBlock);
  // Creating the element is enough to set this document-wide flag; it need not be attached to a
  // parent.
  EXPECT_TRUE(f.doc.has_svg);
  const auto& control = f.el(input).content_state.get<FormControl>();
  EXPECT_EQ(control.fraction, 0.5f);
  EXPECT_EQ(control.colour, WebColor::rgba(0, 0, 0, 255));
  EXPECT_EQ(f.el(before).tag_name, names::kTagBefore);
  EXPECT_EQ(f.el(after).tag_name, names::kTagAfter);
  EXPECT_TRUE(f.el(after).content_state.holds<Generated>());
  EXPECT_EQ(f.el(text).kind, ElementKind::kText);
  EXPECT_EQ(f.el(text).text, "ab");
  EXPECT_EQ(f.el(space).kind, ElementKind::kSpace);
  EXPECT_EQ(f.el(space).computed.read().display, display::kInlineText);
  // An input starts as plain inline, unlike the image and svg above. Its kind gives it no tag name
  // either, whereas the before and after kinds bring theirs with them.
  EXPECT_EQ(f.el(input).computed.read().display, display::kInline);
  EXPECT_EQ(f.el(input).tag_name, names::kEmptyName);
  EXPECT_FALSE(f.el(input).parent);

  // New runs share their starting style until one of them writes to it.
  EXPECT_TRUE(f.el(text).computed.shared());
  f.el(text).computed.write(f.doc.style_writes).display = display::kBlock;
  EXPECT_FALSE(f.el(text).computed.shared());
  EXPECT_EQ(f.el(space).computed.read().display, display::kInlineText);
  // A text element made after the write still starts as inline text, so the write went to a
  // private copy and left the common starting style as it was.
  EXPECT_EQ(f.el(document_create_text_element(f.doc, "n", false)).computed.read().display, display::kInlineText);
}

// Code may keep an Element reference while more elements are created only if the storage never
// relocates. 5000 appends would make a plain contiguous vector reallocate many times, so a moved
// record would show up here.
TEST(Records, ElementAddressesSurviveAppends) {
  DocFixture f;
  ElementId first = f.tag("div");
  Element* address = &f.el(first);
  for (int i = 0; i < 5000; ++i) element_create(f.doc, ElementKind::kText);
  EXPECT_EQ(address, &f.el(first));
  // A moved document keeps its elements in place.
  Document moved = std::move(f.doc);
  EXPECT_EQ(address, &document_element(moved, first));
  // The div plus the 5000 text elements.
  EXPECT_EQ(moved.elements.size(), 5001u);
  EXPECT_TRUE(f.doc.elements.empty());
}

// The rarely used members live in a side record: reads make none, a copy
// of the element owns its own.
TEST(Records, SideRecordIsMadeByWritesAndCopiedWhole) {
  Element e = element_record_init(ElementKind::kGeneric);
  EXPECT_TRUE(e.side.read().counters.empty());
  EXPECT_FALSE(e.side.read().base_style);
  // Taken before anything is written. Had the two reads above created a record, this copy could
  // share it and the write on the next line would show through.
  Element untouched = e;
  e.side.write().counters[7] = 3;
  EXPECT_TRUE(untouched.side.read().counters.empty()) << "a read made no record to share";
  // Now the record exists, so this copy has something to duplicate: writing 4 here must leave the
  // 3 in e alone.
  Element copy = e;
  copy.side.write().counters[7] = 4;
  EXPECT_EQ(e.side.read().counters.at(7), 3);
  EXPECT_EQ(copy.side.read().counters.at(7), 4);
  Element moved = std::move(copy);
  EXPECT_EQ(moved.side.read().counters.at(7), 4);
}

TEST(Records, BadIdIsFatal) {
  DocFixture f;
  // Has to be alive while the lookup runs: within its scope the fatal error arrives as an
  // exception that the test can catch.
  kelvo::FatalBoundary boundary;
  try {
    // No element was created, so id 3 lies past the end. If the lookup returned, the next line
    // would fail the test.
    f.el(3);
    FAIL();
  } catch (const kelvo::FatalError& e) {
    EXPECT_NE(e.message.find("out of bounds"), std::string::npos) << e.message;
  }
}

TEST(Records, Attributes) {
  DocFixture f;
  ElementId div = f.tag("DIV");
  // Turns the interned ids back into text in list order. It looks the element up on each call, so
  // it shows the list as it is at that moment.
  const auto class_texts = [&] {
    std::vector<std::string> out;
    for (StringId c : f.el(div).class_ids) out.push_back(*f.names.name(c));
    return out;
  };
  EXPECT_EQ(*f.names.name(f.el(div).tag_name), "div");
  // The attribute name is folded to lower case, but the value is kept exactly, spaces included.
  // The class list is derived from it by splitting on white space: "  a  B " gives a and B, with
  // their case kept.
  element_set_attribute(f.doc, f.names, div, "CLASS", "  a  B ");
  EXPECT_EQ(f.el(div).attributes.at("class"), "  a  B ");
  EXPECT_EQ(class_texts(), (std::vector<std::string>{"a", "B"}));
  // Interning the same text again returns the same id, so the ids can be compared directly.
  EXPECT_EQ(f.el(div).class_ids, (ClassIdList{f.names.intern("a"), f.names.intern("B")}));
  // More classes than the list holds in place, repeats kept; a new value replaces them all.
  element_set_attribute(f.doc, f.names, div, "class", "c1\tc2\nc3\fc4\rc5 c6 c7 c8 c9 c10 c11 c1");
  EXPECT_EQ(class_texts(),
            (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11", "c1"}));
  element_set_attribute(f.doc, f.names, div, "class", "a B");
  EXPECT_EQ(class_texts(), (std::vector<std::string>{"a", "B"}));
  element_set_attribute(f.doc, f.names, div, "id", "Main");
  EXPECT_EQ(f.el(div).id_name, f.names.intern("Main"));
  // A NUL cuts name and value; the value is not trimmed.
  element_set_attribute(f.doc, f.names, div, std::string_view("ti\0x", 4), std::string_view(" v \0w", 5));
  EXPECT_EQ(f.el(div).attributes.at("ti"), " v ");
  element_set_attribute(f.doc, f.names, div, "ti", "again");
  EXPECT_EQ(f.el(div).attributes.at("ti"), "again");
  EXPECT_EQ(element_attribute_value(f.doc, div, "ti"), "again");
  // Setting folds the name but this lookup does not: it wants the stored lower-case spelling.
  EXPECT_EQ(element_attribute_value(f.doc, div, "TI"), std::nullopt);

  // Under quirks id and class values fold to lower case.
  f.doc.quirks = 1;
  // Both attributes are set again after the flag changes, because the class ids and id name are
  // derived when a value is stored. The stored value itself keeps its case, as the last check of
  // this group shows.
  element_set_attribute(f.doc, f.names, div, "class", "X y");
  element_set_attribute(f.doc, f.names, div, "id", "Main");
  EXPECT_EQ(class_texts(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(f.el(div).id_name, f.names.intern("main"));
  EXPECT_EQ(f.el(div).attributes.at("class"), "X y");

  // Text elements take no attributes or tag names.
  ElementId text = document_create_text_element(f.doc, "t", false);
  element_set_attribute(f.doc, f.names, text, "id", "x");
  element_set_tag_name(f.doc, f.names, text, "p");
  EXPECT_TRUE(f.el(text).attributes.empty());
  EXPECT_EQ(f.el(text).id_name, names::kEmptyName);
  EXPECT_EQ(f.el(text).tag_name, names::kEmptyName);
  EXPECT_EQ(element_attribute_value(f.doc, text, "id"), std::nullopt);
}

TEST(TreeOps, AppendChildByParentKind) {
  DocFixture f;
  ElementId table = f.tag("table", ElementKind::kTable);
  ElementId tr = f.tag("tr", ElementKind::kTableRow);
  ElementId tbody = f.tag("tbody");
  element_append_child(f.doc, table, tr);
  element_append_child(f.doc, table, tbody);
  element_append_child(f.doc, table, document_create_text_element(f.doc, "x", false));
  // Of the three appends the table took just the tbody. The bare row and the text were turned away
  // without an error, and a refused child keeps no parent.
  EXPECT_EQ(f.el(table).children, std::vector<ElementId>{tbody});
  EXPECT_FALSE(f.el(tr).parent);
  EXPECT_EQ(f.el(tbody).parent, table);

  ElementId style = f.tag("style", ElementKind::kStyle);
  ElementId span = f.tag("span");
  ElementId css = document_create_text_element(f.doc, "p{}", false);
  element_append_child(f.doc, style, span);
  element_append_child(f.doc, style, css);
  EXPECT_TRUE(f.el(style).children.empty());
  // A style element files its text in the side record instead of the child list, and the text gets
  // no parent link. The span is dropped altogether.
  EXPECT_EQ(f.el(style).side.read().style_texts, std::vector<ElementId>{css});
  EXPECT_FALSE(f.el(span).parent);
  EXPECT_FALSE(f.el(css).parent);

  // A script collects text; a div's text content leaves script text out.
  ElementId div = f.tag("div", ElementKind::kDivision);
  ElementId script = f.tag("script", ElementKind::kScript);
  element_append_child(f.doc, script, document_create_text_element(f.doc, "code", false));
  element_append_child(f.doc, div, document_create_text_element(f.doc, "a", false));
  element_append_child(f.doc, div, script);
  ElementId comment = element_create(f.doc, ElementKind::kComment);
  f.el(comment).text = "c";
  element_append_child(f.doc, div, comment);
  EXPECT_EQ(f.el(script).text, "code");
  EXPECT_TRUE(f.el(script).children.empty());
  std::string text;
  // Gathers "a" from the text run and "c" from the comment, in child order, and skips the script's
  // "code". It appends to the string, so the caller provides an empty one.
  element_append_text_content(f.doc, div, text);
  EXPECT_EQ(text, "ac");

  // Non-tag parents ignore children; removal needs the right parent.
  ElementId run = document_create_text_element(f.doc, "r", false);
  element_append_child(f.doc, run, span);
  EXPECT_TRUE(f.el(run).children.empty());
  // The script belongs to the div, so asking the table to remove it changes nothing.
  element_remove_child(f.doc, table, script);
  EXPECT_EQ(f.el(script).parent, div);
  element_remove_child(f.doc, div, script);
  EXPECT_FALSE(f.el(script).parent);
  // The text run and the comment remain.
  EXPECT_EQ(f.el(div).children.size(), 2u);

  EXPECT_EQ(element_tag_name(f.doc, f.names, script), "script");
  EXPECT_EQ(element_tag_name(f.doc, f.names, style), "style");
  EXPECT_EQ(element_tag_name(f.doc, f.names, run), "");
  EXPECT_EQ(element_tag_name(f.doc, f.names, div), "div");
}

TEST(TreeOps, AnonymousPartsAndOptions) {
  DocFixture f;
  ElementId input = f.tag("input", ElementKind::kInput);
  // The last argument is the part's text: an empty one makes no child, while "shown" below makes
  // one text child.
  ElementId track = element_add_anonymous_part(f.doc, f.names, input, "fo-range-track", "display:block", "");
  ElementId label = element_add_anonymous_part(f.doc, f.names, input, "fo-x", "a", "shown");
  ElementId run = document_create_text_element(f.doc, "kept", false);
  element_append_child(f.doc, input, run);
  EXPECT_EQ(f.el(track).attributes.at("style"), "display:block");
  EXPECT_TRUE(f.el(track).children.empty());
  EXPECT_EQ(f.el(label).children.size(), 1u);
  // The label's "shown" is left out, as it sits inside an anonymous part.
  EXPECT_EQ(element_text_without_parts(f.doc, f.names, input), "kept");
  element_remove_anonymous_parts(f.doc, f.names, input);
  EXPECT_EQ(f.el(input).children, std::vector<ElementId>{run});

  // The match is exact and works by exclusion: the listed lower-case control names are not text
  // entry, and other strings are, among them the empty one, "date" and the capitalised "Checkbox".
  struct Case {
    std::string_view type;
    bool entry;
  } types[] = {{"text", true},  {"", true},      {"Checkbox", true}, {"checkbox", false}, {"file", false},
               {"radio", false}, {"range", false}, {"color", false},  {"reset", false},    {"image", false},
               {"hidden", false}, {"button", false}, {"submit", false}, {"date", true}};
  for (const Case& c : types) EXPECT_EQ(input_type_is_text_entry(c.type), c.entry) << c.type;

  f.build("<select><optgroup><option>first</option></optgroup><option>second</option></select>"
          "<select><option>a</option><option selected>b</option></select>");
  std::vector<std::string> shown;
  for (ElementId i = 0; i < f.doc.elements.size(); ++i) {
    if (f.doc.elements[i].kind != ElementKind::kSelect) continue;
    std::string text;
    bool done = false;
    // The first pass accepts just an option marked selected and reports through done. If it finds
    // none, the second pass, with true, falls back to the first option. The first select needs
    // both passes and finds "first" inside the optgroup; the second is done with "b" after one.
    select_selected_option_text(f.doc, i, false, text, done);
    if (!done) select_selected_option_text(f.doc, i, true, text, done);
    shown.push_back(text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "b"}));
}

}  // namespace
}  // namespace folia
