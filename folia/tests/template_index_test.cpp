/*
 * Checks the template index, which cuts a document's source into literals and holes that, taken in
 * turn, give the source back. The tests build a document and its index through one fixture, then
 * look at particular holes or use two checkers. One checker joins the pieces and compares them
 * with the source; the other repeats the hole scan with a plain node lookup. Both pass a document
 * that has no template, so callers must look at template_ready themselves.
 */
#include <gtest/gtest.h>
#include "testing/shared_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "folia/document/template_index.h"
#include "folia/tansy/queries.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

struct TemplateFixture : DocFixture {
  explicit TemplateFixture(std::string_view html) {
    build(html);
    document_build_template_index(doc);
  }
};

// Literal 0, hole 0's text, literal 1, ... gives the source back, and each
// hole's text is its bytes of the source as written.
::testing::AssertionResult index_covers_source(const Document& doc) {
  if (!doc.template_ready) return ::testing::AssertionSuccess();
  // Literal i stands before hole i and one more closes the source. This also keeps the last index
  // below from wrapping on an empty list.
  if (doc.template_literals.size() != doc.template_holes.size() + 1) {
    return ::testing::AssertionFailure() << doc.template_literals.size() << " literals for "
                                         << doc.template_holes.size() << " holes";
  }
  std::string joined;
  for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
    const TemplateHole& h = doc.template_holes[i];
    joined += document_template_literal(doc, i);
    // With literal i joined, the length so far is where hole i must start, so a gap or an overlap
    // shows here. In HolesInSourceOrder literal 0 has 25 bytes, so the class hole runs from 25 to
    // 26. The end is checked before substr, which throws on a start past the source.
    if (h.start != joined.size() || h.end < h.start || h.end > doc.html.size()) {
      return ::testing::AssertionFailure() << "hole " << i << " at " << h.start << " after " << joined.size();
    }
    if (h.text != doc.html.view().substr(h.start, h.end - h.start)) {
      return ::testing::AssertionFailure() << "hole " << i << " holds " << h.text << ", not its source bytes";
    }
    joined += h.text;
    if (!h.node || std::find(doc.holes_by_node.at(*h.node).begin(), doc.holes_by_node.at(*h.node).end(), i) ==
                       doc.holes_by_node.at(*h.node).end()) {
      return ::testing::AssertionFailure() << "hole " << i << " is not listed under its node";
    }
  }
  joined += document_template_literal(doc, doc.template_literals.size() - 1);
  if (joined != doc.html.view()) return ::testing::AssertionFailure() << "the pieces give " << joined;
  return ::testing::AssertionSuccess();
}

TEST(TemplateIndex, NoHoleIsOneLiteral) {
  TemplateFixture f("<!doctype html><br>");
  EXPECT_TRUE(f.doc.template_ready);
  ASSERT_EQ(f.doc.template_literals.size(), 1u);
  EXPECT_EQ(document_template_literal(f.doc, 0), "<!doctype html><br>");
  EXPECT_TRUE(f.doc.template_holes.empty());
}

TEST(TemplateIndex, HolesInSourceOrder) {
  TemplateFixture f("<!doctype html><p class='a' style=\"top:0\">hi <img src=\"x.png\"></p>");
  ASSERT_TRUE(f.doc.template_ready);
  EXPECT_TRUE(index_covers_source(f.doc));
  ASSERT_EQ(f.doc.template_holes.size(), 4u);
  const TemplateHole& cls = f.doc.template_holes[0];
  EXPECT_TRUE(cls.is_class);
  EXPECT_FALSE(cls.is_text);
  EXPECT_EQ(cls.attribute, "class");
  EXPECT_EQ(cls.quote, '\'');
  EXPECT_EQ(cls.element, f.find("p"));
  EXPECT_EQ(f.doc.template_holes[1].attribute, "style");
  EXPECT_EQ(f.doc.template_holes[1].quote, '"');
  const TemplateHole& text = f.doc.template_holes[2];
  EXPECT_TRUE(text.is_text);
  EXPECT_EQ(text.text, "hi ");
  EXPECT_EQ(text.element_ids.size(), 2u);  // "hi" and " "
  const TemplateHole& src = f.doc.template_holes[3];
  EXPECT_TRUE(src.is_src);
  EXPECT_EQ(src.kind, 1u);
  EXPECT_EQ(src.text, "x.png");
  // Four holes lie on three nodes, because class and style both belong to the p.
  EXPECT_EQ(f.doc.holes_by_node.size(), 3u);
}

TEST(TemplateIndex, HolesSharingAStart) {
  // The adoption agency clones the formatting element with its attribute, so
  // two holes start at the same byte.
  TemplateFixture empty("<!doctype html><a class=\"\"><p>t</a>");
  // An empty value lets both holes stand at byte 25 with an empty literal between them, and the
  // pieces still join up. With x the first hole covers 25 to 26, so a second one starting at 25
  // would overlap it.
  EXPECT_EQ(empty.doc.holes_sharing_start, 1u);
  EXPECT_TRUE(empty.doc.template_ready);
  EXPECT_TRUE(index_covers_source(empty.doc));
  TemplateFixture full("<!doctype html><a class=\"x\"><p>t</a>");
  EXPECT_EQ(full.doc.holes_sharing_start, 1u);
  EXPECT_FALSE(full.doc.template_ready);
  EXPECT_EQ(full.doc.template_holes.size(), 1u);  // those before the overlap stay
}

TEST(TemplateIndex, SelectorNamesAndExclusion) {
  using Names = std::set<std::string>;
  // A name is the run of letters, digits, '-', '_' and ':' right after a '['. It stops at the '!',
  // needs no closing bracket, and is missing where a space or another bracket follows.
  EXPECT_EQ(template_selector_names("a[x] [ [b-c:d_e9!] [[y"), (Names{"x", "b-c:d_e9", "y"}));
  EXPECT_EQ(template_selector_names("["), Names{});
  EXPECT_EQ(template_selector_names("[ x][=]"), Names{});
  // An svg attribute a selector may test is no hole.
  TemplateFixture f("<!doctype html><svg><rect width=\"1\" height=\"2\"/></svg><style>[width]{}</style>");
  ASSERT_TRUE(f.doc.template_ready);
  // The style comes after the rect and still keeps width from being a hole, so a name counts
  // wherever in the source it stands.
  ASSERT_EQ(f.doc.template_holes.size(), 1u);
  EXPECT_EQ(f.doc.template_holes[0].recorded_name, "height");
  EXPECT_EQ(f.doc.template_holes[0].attribute, "height");
}

TEST(TemplateIndex, RebuildEmptiesFirst) {
  TemplateFixture f("<!doctype html><p class='a'>x</p>");
  ASSERT_TRUE(f.doc.template_ready);
  // With a pending text planted and the tree dropped, the rebuild can make no index. It must still
  // clear the last one, or old holes would outlive the tree they came from.
  f.doc.patch_pending_texts[1] = "x";
  f.doc.parse_tree.reset();
  document_build_template_index(f.doc);
  EXPECT_FALSE(f.doc.template_ready);
  EXPECT_TRUE(f.doc.template_literals.empty());
  EXPECT_TRUE(f.doc.template_holes.empty());
  EXPECT_TRUE(f.doc.holes_by_node.empty());
  EXPECT_TRUE(f.doc.patch_pending_texts.empty());
  // An unquoted style value cannot be placed: no template.
  TemplateFixture unquoted("<!doctype html><p style=top:0>x</p>");
  EXPECT_FALSE(unquoted.doc.template_ready);
  EXPECT_TRUE(unquoted.doc.template_literals.empty());
}

// The input sections of an html5lib tree-construction file.
std::vector<std::string> data_sections(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> out;
  std::string line, current;
  bool in_data = false;
  while (std::getline(in, line)) {
    if (line == "#data") {
      in_data = true;
      current.clear();
    } else if (in_data && !line.empty() && line[0] == '#') {
      // Each line was added with a newline, and the last one is not part of the input: a section
      // of one line "ab" gives "ab". On a section without lines pop_back would be undefined.
      if (!current.empty()) current.pop_back();
      out.push_back(current);
      in_data = false;
    } else if (in_data) {
      current += line + "\n";
    }
  }
  return out;
}

// The index's holes are those the scan finds through the node map's plain
// search (the index looks from the entry it found last), field by field.
::testing::AssertionResult holes_match_plain_scan(const Document& doc) {
  if (!doc.template_ready) return ::testing::AssertionSuccess();
  const std::set<std::string> names = template_selector_names(doc.html);
  std::vector<tansy::TemplateHole> records;
  tansy::TemplateScan scan;
  scan.text = doc.html.data();
  scan.length = doc.html.size();
  scan.parse = &*doc.parse_tree;
  scan.hole_map = &doc.node_elements;
  scan.hole_lookup = &node_element_lookup;
  scan.excluded = &names;
  scan.out = &records;
  tansy::template_hole_scan(scan, doc.parse_tree->document, false);
  if (!scan.ok) return ::testing::AssertionFailure() << "the plain scan fails";
  // Cloned elements can give records with equal starts. A stable sort keeps those in scan order,
  // so that comparing by position stays well defined.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  if (records.size() != doc.template_holes.size()) {
    return ::testing::AssertionFailure() << records.size() << " plain holes, " << doc.template_holes.size() << " indexed";
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const tansy::TemplateHole& r = records[i];
    const TemplateHole& h = doc.template_holes[i];
    // The index fills element_ids for text holes only, so an attribute hole is compared with an
    // empty list.
    const std::vector<ElementId> ids = h.is_text ? r.holes : std::vector<ElementId>{};
    if (h.start != r.start || h.end != r.end || h.node != std::optional<tansy::NodeIndex>(r.node) ||
        h.element != r.hole || h.kind != r.kind || h.is_class != r.is_class || h.quote != r.quote ||
        h.recorded_name != r.attribute_name || h.text != r.source || h.element_ids != ids) {
      return ::testing::AssertionFailure() << "hole " << i << " at " << h.start << " differs from the plain scan's";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TemplateIndex, PiecesGiveTheSourceOnHtml5libInputs) {
  QM_SHARED_DATA_OR_SKIP(dir, "html5lib-tests/tree-construction");
  std::size_t inputs = 0, ready = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dat") continue;
    for (const std::string& html : data_sections(entry.path())) {
      TemplateFixture f(html);
      ++inputs;
      if (f.doc.template_ready) ++ready;
      EXPECT_TRUE(index_covers_source(f.doc)) << entry.path().filename() << ": " << html;
      EXPECT_TRUE(holes_match_plain_scan(f.doc)) << entry.path().filename() << ": " << html;
      // Without a template no node may list a hole, even where template_holes keeps those before
      // an overlap.
      EXPECT_TRUE(f.doc.template_ready || f.doc.holes_by_node.empty());
    }
  }
  EXPECT_GT(inputs, 500u);
  // Both checkers pass when there is no template, so without this count the loop could succeed
  // while comparing nothing.
  EXPECT_GT(ready, inputs / 4) << "most inputs should give a usable template";
}

}  // namespace
}  // namespace folia
