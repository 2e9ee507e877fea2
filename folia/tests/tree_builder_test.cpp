/*
 * Checks how a parsed page becomes elements. The first tests push the build past its depth,
 * element and text piece limits and look at what is kept, what is reported to the container and
 * which counters remain. The next ones compare whole dumps to pin ids, kinds and the cutting of
 * text, and test how tags and refusals are handled. The last one cuts corpus pages in two ways and
 * expects equal pieces.
 */
#include <gtest/gtest.h>

#include "folia/document/tree_builder.h"
#include "folia/names/text_pieces.h"
#include "folia/tests/corpus_pages.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

// Goes through the element store rather than down from the root, so an element that hangs nowhere
// in the tree would count too.
std::size_t count_kind(const Document& doc, ElementKind kind) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) n += doc.elements[i].kind == kind;
  return n;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(TreeBuilder, DepthLimit) {
  DocFixture f;
  f.build("<html><body>" + repeat("<div>", 127) + "x");
  EXPECT_EQ(f.container.calls, std::vector<std::string>{"report_limit depth"});
  EXPECT_TRUE(f.doc.limit_hit);
  // html and body, then 126 div levels; the 127th div (level 129) and its
  // text are not built.
  EXPECT_EQ(count_kind(f.doc, ElementKind::kDivision), 126u);
  EXPECT_EQ(count_kind(f.doc, ElementKind::kText), 0u);
  // The depth must come back to zero even after a build that hit the limit, or a later build would
  // start part way down.
  EXPECT_EQ(f.doc.build_depth, 0);
}

TEST(TreeBuilder, ElementLimit) {
  for (int extra : {0, 1}) {
    DocFixture f;
    f.build("<html><head></head><body>" + repeat("<span></span>", 19998 + extra));
    // The html, head and body take 3 of the 20000 elements, so 19998 spans are one too many and
    // 19999 are two. Each refused element is reported, which gives 1 + extra entries, while
    // build_count stays at the limit.
    std::vector<std::string> expected(1 + extra, "report_limit elements");
    EXPECT_EQ(f.container.calls, expected);
    EXPECT_EQ(f.doc.build_count, 20000);
    EXPECT_TRUE(f.doc.limit_hit);
  }
  DocFixture f;
  // 3 + 19997 is exactly 20000: reaching the limit is allowed, and only passing it is reported.
  f.build("<html><head></head><body>" + repeat("<span></span>", 19997));
  EXPECT_TRUE(f.container.calls.empty());
  EXPECT_FALSE(f.doc.limit_hit);
}

TEST(TreeBuilder, TextPieceBudget) {
  DocFixture f;
  f.build("<p>" + std::string(300000, ' ') + "</p>");
  // Each space is a piece of its own. Pieces have a separate budget, so far more than 20000 of
  // them are built before the rest is dropped.
  EXPECT_EQ(count_kind(f.doc, ElementKind::kSpace), 200000u);
  EXPECT_EQ(f.container.calls, std::vector<std::string>{"report_limit elements"});
  EXPECT_TRUE(f.doc.limit_hit);
  EXPECT_EQ(f.doc.piece_count, kMaxTextPieces);
  // The budget stays spent for later builds of the same document.
  std::vector<ElementId> out;
  text_piece_sink(f.doc, f.ctx, out, "more", false);
  EXPECT_TRUE(out.empty());
  // The spent budget was reported once, and the later call adds no second report.
  EXPECT_EQ(f.container.calls.size(), 1u);
}

TEST(TreeBuilder, AStyleSheetsTextIsOneElement) {
  DocFixture f;
  f.build("<style>a { color: red }\nb { color: blue }</style><p>a b</p>");
  EXPECT_EQ(f.dump(),
            "# quirks 1\n# root #0\n# limit_hit 0\n"
            "#0 <html> k0\n"
            "  #1 <head> k0\n"
            "    #2 <style> k24\n"
            "      ~#3 text \"a { color: red }\\nb { color: blue }\"\n"
            "  #4 <body> k3\n"
            "    #5 <p> k9\n"
            "      #6 text \"a\"\n"
            "      #7 space \" \"\n"
            "      #8 text \"b\"\n");
}

TEST(TreeBuilder, TextScriptTemplateCommentAndTags) {
  DocFixture f;
  f.container.refused_tags = {"x-bar"};
  f.build("<script>a b-c</script><div>a b</div><template><p>t</p></template><!--note-->"
          "<X-Foo id=Q>in</X-Foo><x-bar><i>gone</i></x-bar><svg><rect/></svg>");
  // The template and its content leave no element, and the refused x-bar takes its i and text with
  // it. Script text is held on the script element itself, while the div's text is cut into three
  // pieces.
  EXPECT_EQ(f.dump(),
            "# quirks 1\n# root #0\n# limit_hit 0\n"
            "#0 <html> k0\n"
            "  #1 <head> k0\n"
            "    #2 <script> k23 text=\"a b-c\"\n"
            "  #4 <body> k3\n"
            "    #5 <div> k5\n"
            "      #6 text \"a\"\n"
            "      #7 space \" \"\n"
            "      #8 text \"b\"\n"
            "    #9 comment \"note\"\n"
            "    #10 <x-foo> k0 id=\"Q\"\n"
            "      #11 text \"in\"\n"
            "    #12 <svg> k14\n"
            "      #13 <rect> k0\n");
  EXPECT_EQ(f.el(10).id_name, f.names.intern("q"));  // folded under quirks
  EXPECT_TRUE(f.doc.has_svg);
  // The node map holds the element of each element node and the pieces of
  // each text node.
  const tansy::HtmlParseOutput& tree = *f.doc.parse_tree;
  std::size_t mapped_text = 0;
  for (const auto& [node, ids] : f.doc.node_elements) {
    if (tree.nodes[node].type == tansy::kNodeText && ids.size() == 3) ++mapped_text;
  }
  EXPECT_EQ(mapped_text, 1u);  // the div's "a b"
}

TEST(TreeBuilder, ContainerSeesTagAsWritten) {
  DocFixture f;
  f.container.refused_tags = {"X-Foo"};
  f.build("<X-Foo>in</X-Foo><x-foo>kept</x-foo>");
  // The container is asked with the source spelling, so refusing "X-Foo" drops the first element
  // and its "in" but keeps the second. The element's own tag name is lower case.
  EXPECT_EQ(count_kind(f.doc, ElementKind::kText), 1u);
  EXPECT_EQ(*f.names.name(f.el(f.find("x-foo")).tag_name), "x-foo");
}

TEST(TreeBuilder, KindsFromTags) {
  DocFixture f;
  struct Case {
    std::string_view tag;
    ElementKind kind;
  } cases[] = {{"a", ElementKind::kAnchor},        {"canvas", ElementKind::kImage},    {"th", ElementKind::kTableCell},
               {"progress", ElementKind::kMeter},  {"fieldset", ElementKind::kFieldSet}, {"style", ElementKind::kStyle},
               {"option", ElementKind::kGeneric}, {"A", ElementKind::kGeneric}};
  for (const Case& c : cases) {
    // The attribute goes in as "Title" and is read back as "title", so its name is folded on
    // creation. The tag is not: "A" gives a generic element, not an anchor.
    ElementId id = element_create_for_tag(f.doc, f.names, c.tag, {{"Title", "t"}});
    EXPECT_EQ(f.el(id).kind, c.kind) << c.tag;
    // Script and style elements hold no attributes.
    EXPECT_EQ(element_attribute_value(f.doc, id, "title"),
              c.kind == ElementKind::kStyle ? std::nullopt : std::optional<std::string_view>("t"));
  }
}

// Texts cut as slices of themselves (ASCII without NUL) give the pieces of
// the decoding walk: every page of the layout and style corpora and the
// widget board, cut whole, each page's text and mark-up alike.
TEST(TreeBuilder, AsciiTextPiecesGiveTheDecodedPiecesOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia";
  if (!std::filesystem::exists(dir / "tests" / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  std::vector<std::filesystem::path> files = corpus_layout_pages(dir / "tests");
  for (const auto& entry : std::filesystem::directory_iterator(dir / "tests" / "style-corpus")) {
    if (entry.path().extension() == ".html") files.push_back(entry.path());
  }
  files.push_back(dir / "bench" / "widget-board.html");
  ASSERT_GT(files.size(), 50u);
  const auto cut = [](std::string_view text, bool ascii_slices) {
    // The pieces are views, so they are copied into strings that outlast the callback.
    std::vector<std::pair<std::string, bool>> out;
    split_text_into_pieces(
        text, [&](std::string_view piece, bool space) { out.emplace_back(piece, space); }, ascii_slices);
    return out;
  };
  std::size_t ascii_pages = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string html = corpus_read_file(file);
    ascii_pages += std::all_of(html.begin(), html.end(), [](char c) { return c > 0; });
    ASSERT_EQ(cut(html, true), cut(html, false));
  }
  // More than half the pages must be plain ASCII, or the comparison would say little about the
  // slicing path.
  EXPECT_GT(ascii_pages, files.size() / 2);
}

}  // namespace
}  // namespace folia
