#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "folia/layout/layout.h"
#include "folia/layout/line_box.h"
#include "folia/layout/render_inline_context.h"
#include "folia/layout/text_element.h"
#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/layout_lines.h"
#include "folia/testing/style_driver.h"
#include "folia/tests/corpus_pages.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

// The oracle font at 16 px: every character advances 10 px, the line is 16
// px tall with a descent of 3.
struct InlineFixture : StyleFixture {
  bool lay_out(std::string_view body, float width = 360, std::optional<std::uint64_t> limit = std::nullopt) {
    style(body, std::string(kTestUa) + " body{font-family:FoliaTest;font-size:16px;margin:0}");
    build_render_tree(doc, ctx);
    return testing::layout_document(doc, ctx, width, 640, limit);
  }
  bool again(float width) { return testing::layout_document(doc, ctx, width, 640); }
  RenderItemRef item_of(ElementId e) {
    std::optional<RenderItemRef> r = element_first_render_item(doc, e);
    EXPECT_TRUE(r.has_value());
    return r.value_or(RenderItemRef{});
  }
  // The n-th text element holding exactly `text`.
  ElementId text(std::string_view t, int n = 0) {
    for (ElementId i = 0; i < doc.elements.size(); ++i) {
      const Element& e = doc.elements[i];
      if ((e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) && e.text == t && n-- == 0) return i;
    }
    ADD_FAILURE() << "no text " << t;
    return 0;
  }
  // Content-box position of a text's render item in the document.
  std::array<float, 4> at(ElementId e) { return testing::document_border_box(doc, item_of(e)); }
  float box_height(std::string_view want) { return testing::document_border_box(doc, item_of(id(want)))[3]; }
  const TextRun& run(ElementId e) { return *layout_item(doc, item_of(e)).text_run; }
  InlineContext& context(std::string_view id_of_block) {
    return *layout_item(doc, item_of(id(id_of_block))).inline_context;
  }
};

TEST(InlineLayout, ItemsOfATextAndAnInlineElement) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div id=d>aa<span id=s> bb</span><span id=fl style='float:left'>f</span></div>"));
  std::vector<InlineItem> items;
  collect_inline_items(f.doc, f.item_of(f.id("d")), items);
  ASSERT_EQ(items.size(), 6u);
  const InlineOp want[] = {InlineOp::kContent, InlineOp::kStart, InlineOp::kContent,
                           InlineOp::kContent, InlineOp::kEnd,   InlineOp::kContent};
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].op, want[i]) << i;
  EXPECT_EQ(items[1].item, f.item_of(f.id("s")));
  EXPECT_EQ(items[5].item, f.item_of(f.id("fl"))) << "a float is one content item, its text left out";
}

TEST(InlineLayout, ClosingPunctuationStaysWithTheWordBeforeIt) {
  InlineFixture f;
  // The line is full at "bbbb"; the comma after the inline end takes it along.
  ASSERT_TRUE(f.lay_out("<div style='width:90px'>aaaa <b>bbbb</b>, cc</div>"));
  EXPECT_EQ(f.at(f.text("bbbb"))[1], 16);
  EXPECT_EQ(f.at(f.text(","))[1], 16);
  EXPECT_EQ(f.at(f.text(","))[0], 40);
}

TEST(InlineLayout, EllipsisCutsTheCrossingTextAndHidesTheRest) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div id=d style='white-space:nowrap;overflow:hidden;text-overflow:ellipsis'>"
                        "aaaa bbbb cccccccc dddd</div>",
                        150));
  InlineContext& ic = f.context("d");
  ASSERT_EQ(ic.ellipsis_marks.size(), 1u);
  EXPECT_EQ(ic.ellipsis_marks[0].x, 140);
  EXPECT_EQ(ic.ellipsis_marks[0].width, 10);
  EXPECT_EQ(f.run(f.text("aaaa")).visible_bytes, -1);
  EXPECT_EQ(f.run(f.text("cccccccc")).visible_bytes, 4) << "100 px + 4 characters ends at 150 - 10";
  EXPECT_EQ(f.run(f.text("dddd")).visible_bytes, 0);

  // Wide enough again: everything shows and the mark goes.
  ASSERT_TRUE(f.again(500));
  EXPECT_TRUE(f.context("d").ellipsis_marks.empty());
  EXPECT_EQ(f.run(f.text("cccccccc")).visible_bytes, -1);
  EXPECT_EQ(f.run(f.text("dddd")).visible_bytes, -1);
}

TEST(InlineLayout, LastBlankLineIsDropped) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div id=d style='width:40px'>aaaa <span> </span></div><div id=e>aa<br></div>"));
  EXPECT_EQ(f.context("d").lines.size(), 1u);
  EXPECT_EQ(f.box_height("d"), 16);
  EXPECT_EQ(f.context("e").lines.size(), 1u) << "a line ending in a break is not followed by an empty line";
}

// Blank lines of preformatted text: one line per line feed, each given room
// for its break alone (not a full line's worth: a text of line feeds makes
// hundreds of thousands of them); a line of words keeps its room.
TEST(InlineLayout, BlankPreformattedLinesHoldTheirBreakAlone) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div id=p style='white-space:pre'>a b\n\n\n\ncc</div>"));
  ASSERT_TRUE(layout_item(f.doc, f.item_of(f.id("p"))).inline_context);
  const InlineContext& ic = f.context("p");
  ASSERT_EQ(ic.lines.size(), 5u);
  EXPECT_EQ(ic.lines[0].items.capacity(), 8u);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(ic.lines[i].items.capacity(), 1u) << i;
    EXPECT_EQ(ic.lines[i].top, 16.0f * static_cast<float>(i)) << i;
  }
  EXPECT_EQ(f.at(f.text("cc"))[1], 64);
}

TEST(InlineLayout, RightToLeftWordsInALeftToRightLine) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div>aa \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd bb</div>"
                        "<div>cc \u05d0\u05d1 dd</div>"));
  EXPECT_EQ(f.at(f.text("\u05e2\u05d5\u05dc\u05dd"))[0], 30) << "the run of two words is mirrored";
  EXPECT_EQ(f.at(f.text("\u05e9\u05dc\u05d5\u05dd"))[0], 80);
  EXPECT_EQ(f.at(f.text("bb"))[0], 130);
  EXPECT_EQ(f.at(f.text("\u05d0\u05d1"))[0], 30) << "a single word stays in place";
}

TEST(TextElements, ShownTextAndWidth) {
  struct Case {
    const char* white_space;
    const char* text;  // the one text child of the div
    const char* shown;
    float width;
  };
  for (const Case& c : {Case{"normal", "a   b", " ", 10}, Case{"pre", "a   b", " ", 10}, Case{"pre", "\t", "    ", 40},
                        Case{"pre-wrap", "\n", "", 0}}) {
    InlineFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div style='white-space:") + c.white_space + "'>" + c.text + "</div>"));
    // The first white-space run of the text.
    ElementId space = 0;
    for (ElementId i = 0; i < f.doc.elements.size(); ++i) {
      if (f.doc.elements[i].kind == ElementKind::kSpace) {
        space = i;
        break;
      }
    }
    ASSERT_NE(space, 0u) << c.white_space << " " << c.text;
    const Element& e = f.doc.elements[space];
    EXPECT_EQ(text_element_shown_text(e), c.shown) << c.white_space << " " << c.text;
    EXPECT_EQ(e.text_width, c.width) << c.white_space << " " << c.text;
    if (std::string_view(c.text) == "\n") {
      EXPECT_EQ(e.text_font, 0u) << "a kept line feed registers no font";
    }
  }
  InlineFixture pre;
  ASSERT_TRUE(pre.lay_out("<div style='white-space:pre'>a   b</div>"));
  EXPECT_EQ(pre.at(pre.text("b"))[0], 40) << "three preserved spaces are three runs of one space each";
}

TEST(TextElements, WidthGoesStaleOnlyWhenFontOrVariantChanges) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div id=d>abc</div>"));
  const ElementId t = f.text("abc");
  EXPECT_EQ(f.doc.elements[t].text_width, 30);
  setup_text_element(f.doc, f.ctx, t);
  EXPECT_FALSE(f.doc.elements[t].text_width_stale) << "same font, same variant";
  EXPECT_EQ(f.doc.elements[t].text_width, 30);

  f.doc.elements[f.id("d")].computed.write(f.doc.style_writes).text_transform = TextTransform::kUppercase;
  setup_text_element(f.doc, f.ctx, t);
  EXPECT_TRUE(f.doc.elements[t].text_width_stale);
  EXPECT_EQ(text_element_shown_text(f.doc.elements[t]), "ABC");
  refresh_text_width(f.doc, f.container, t);
  EXPECT_EQ(f.doc.elements[t].text_width, 30);
}

TEST(TextElements, Drawing) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div>abcdefgh <u style='text-decoration:underline'>x y</u> z</div>"));
  const std::array<float, 4> clip{0, 0, 1000, 1000};
  const auto draw = [&](ElementId e, float dy = 0) {
    f.container.drawn.clear();
    draw_text_item(f.doc, f.container, e, nullptr, clip, f.item_of(e), 0, dy);
  };
  const ElementId word = f.text("abcdefgh");
  draw(word);
  ASSERT_EQ(f.container.drawn.size(), 1u);
  EXPECT_EQ(f.container.drawn[0].text, "abcdefgh");

  layout_item(f.doc, f.item_of(word)).text_run->visible_bytes = 5;
  draw(word);
  ASSERT_EQ(f.container.drawn.size(), 1u);
  EXPECT_EQ(f.container.drawn[0].text, "abcde");
  layout_item(f.doc, f.item_of(word)).text_run->visible_bytes = 0;
  draw(word);
  EXPECT_TRUE(f.container.drawn.empty());

  draw(f.text(" ", 0));
  EXPECT_TRUE(f.container.drawn.empty()) << "a collapsed space draws nothing";
  draw(f.text(" ", 1));
  EXPECT_EQ(f.container.drawn.size(), 1u) << "under an underlined parent it is drawn";

  f.doc.pixel_ratio = 2;
  draw(f.text("z"), 0.3f);
  ASSERT_EQ(f.container.drawn.size(), 1u);
  EXPECT_EQ(f.container.drawn[0].rect[1], 0.5f) << "y on the device pixel grid";

  f.container.drawn.clear();
  draw_text_item(f.doc, f.container, f.text("z"), nullptr, {0, 500, 10, 10}, f.item_of(f.text("z")), 0, 0);
  EXPECT_TRUE(f.container.drawn.empty()) << "outside the clip";
}

// x RLO a <span> b LRO c </span> d PDF PDF y: levels 0 1 1 2 2 0 show
// "x c d b a y", so the span's pieces c and b lie apart.
TEST(InlineLayout, EmbeddingControlsSplitWordsAndInlineBoxes) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div>x\u202Ea<span id=s style='border-left:5px solid;border-right:7px solid'>"
                        "b\u202Dc</span>d\u202C\u202Cy</div>"
                        "<div>x\u202Ea<span id=r style='direction:rtl;border:solid 1px'>b\u202Dc</span>d\u202C\u202Cy</div>"
                        "<div>p\u2067ab\u2069q</div>"));
  const auto piece_x = [&](std::string_view word) {
    std::vector<float> xs;
    for (RenderItemRef p : f.run(f.text(word)).pieces) xs.push_back(layout_item(f.doc, p).x);
    return xs;
  };
  // The controls are dropped; each word is cut where its level changes.
  EXPECT_EQ(piece_x("x\u202Ea"), (std::vector<float>{0, 52}));
  EXPECT_EQ(piece_x("b\u202Dc"), (std::vector<float>{35, 15}));
  EXPECT_EQ(piece_x("d\u202C\u202Cy"), (std::vector<float>{25, 62}));
  // One fragment per visual run: the start edge beside c, the end edge beside b.
  const std::vector<RenderRect>& ltr = layout_item(f.doc, f.item_of(f.id("s"))).fragments;
  ASSERT_EQ(ltr.size(), 2u);
  EXPECT_EQ(ltr[0].x, 10);
  EXPECT_EQ(ltr[0].width, 15);
  EXPECT_EQ(ltr[1].x, 35);
  EXPECT_EQ(ltr[1].width, 17);
  // Isolate controls show nothing: letters isolated right to left keep
  // their order, one piece at level 2 between p and q.
  EXPECT_EQ(piece_x("p\u2067ab\u2069q"), (std::vector<float>{0, 10, 30}));
  // A right-to-left box starts with its rightmost run.
  const std::vector<RenderRect>& rtl = layout_item(f.doc, f.item_of(f.id("r"))).fragments;
  ASSERT_EQ(rtl.size(), 2u);
  EXPECT_GT(rtl[0].x, rtl[1].x);
  // Laying out again replaces the pieces rather than adding to them.
  const std::size_t live = f.doc.render_items.live_count();
  ASSERT_TRUE(f.again(360));
  EXPECT_EQ(f.doc.render_items.live_count(), live);
  EXPECT_EQ(piece_x("b\u202Dc"), (std::vector<float>{35, 15}));
}

// unicode-bidi on a box stands for the controls it names; on a block it
// overrides the direction of all its inline content. Each row: the markup
// and the x of the words "ab" and "cd" (10 px a character).
TEST(InlineLayout, UnicodeBidiOfBoxesAndBlocks) {
  const struct {
    const char* body;
    float ab, cd;
  } cases[] = {
      {"x<span style='direction:rtl;unicode-bidi:bidi-override'>ab cd</span>y", 40, 10},
      {"x<span style='direction:rtl;unicode-bidi:isolate-override'>ab cd</span>y", 40, 10},
      {"x<span style='direction:rtl;unicode-bidi:embed'>ab cd</span>y", 10, 40},
      {"x<span style='direction:rtl'>ab cd</span>y", 10, 40},
      {"x\u202Eab cd\u202Cy", 40, 10},
      // Right-to-left blocks: the line's content lies at its right end.
      {"<div style='direction:rtl;unicode-bidi:bidi-override'>ab cd</div>", 80, 50},
      {"<div style='direction:rtl'>ab cd</div>", 50, 80},
      {"<div style='direction:rtl'>\u202Dab cd\u202C</div>", 50, 80},
      {"<div style='direction:rtl;unicode-bidi:bidi-override'><span style='unicode-bidi:bidi-override;"
       "direction:ltr'>ab cd</span></div>",
       50, 80},
  };
  for (const auto& c : cases) {
    InlineFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div style='width:100px'>") + c.body + "</div>"));
    const auto x_of = [&](std::string_view word) {
      for (ElementId i = 0; i < f.doc.elements.size(); ++i) {
        const Element& e = f.doc.elements[i];
        if (e.kind != ElementKind::kText || text_element_shown_text(e).find(word) == std::string_view::npos) continue;
        const TextRun& run = f.run(i);
        if (run.pieces.empty()) return f.at(i)[0];
        for (RenderItemRef p : run.pieces) {
          if (layout_item(f.doc, p).text_run->text() == word) return layout_item(f.doc, p).x;
        }
      }
      ADD_FAILURE() << "no word " << word;
      return -1.0f;
    };
    EXPECT_EQ(x_of("ab"), c.ab) << c.body;
    EXPECT_EQ(x_of("cd"), c.cd) << c.body;
  }
}

// Text that runs on across inline boxes is one word: the line breaks only
// where the text would, and closing punctuation after a box is measured once.
TEST(WordBreaking, WordsRunOnAcrossInlineBoxes) {
  const struct {
    const char* body;
    float width;
    const char* word;
    bool second_line;
  } cases[] = {
      {"<span style='padding-left:10px'>aaaa</span>bbbb<span>cccc</span> dd", 50, "cccc", false},
      {"<span style='padding-left:10px'>aaaa</span>bbbb<span>cccc</span> dd", 50, "dd", true},
      {"aaaa<span style='padding-right:10px'>bbbb</span>cccc dd", 50, "cccc", false},
      {"<span>aa-</span>bb", 30, "bb", true},
      {"aaaa <b>bbbb</b>.", 100, "bbbb", false},
      {"aaaa <b>bbbb</b>.", 90, "bbbb", true},
  };
  for (const auto& c : cases) {
    InlineFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div style='overflow-wrap:normal'>") + c.body + "</div>", c.width));
    EXPECT_EQ(f.at(f.text(c.word))[1] > 0, c.second_line) << c.body << " at " << c.width;
  }
}

TEST(WordBreaking, PiecesFillLinesAndLeaveRoomForClosingExtents) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div id=d style='width:30px;overflow-wrap:break-word'>"
                        "<b style='padding-right:15px'>abcdefgh</b></div>"));
  const TextRun& r = f.run(f.text("abcdefgh"));
  ASSERT_EQ(r.pieces.size(), 4u);
  const char* want[] = {"abc", "def", "g", "h"};
  for (std::size_t i = 0; i < 4; ++i) {
    const RenderItem& p = layout_item(f.doc, r.pieces[i]);
    EXPECT_EQ(p.text_run->text(), want[i]) << i;
    EXPECT_EQ(p.y, 16.0f * static_cast<float>(i)) << i;
  }
  EXPECT_EQ(f.context("d").broken_words.size(), 1u);
}

TEST(WordBreaking, WhenWordsBreak) {
  struct Case {
    const char* style;
    const char* words;
    std::size_t pieces;  // of the first word
    float min_width;     // of the block
  };
  for (const Case& c : {Case{"", "abcdefg", 0, 70}, Case{"word-break:break-all", "ab", 0, 10},
                        Case{"overflow-wrap:anywhere", "abcdefg", 3, 10},
                        Case{"overflow-wrap:anywhere;white-space:nowrap", "abcdefg", 0, 70},
                        Case{"overflow-wrap:anywhere;white-space:pre", "abcdefg", 0, 70},
                        Case{"overflow-wrap:break-word;width:5px", "abc", 3, 30}}) {
    InlineFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div style='width:30px;float:left;") + c.style + "'><div id=d>" + c.words +
                          "</div></div>"));
    const ElementId w = f.text(c.words);
    EXPECT_EQ(f.run(w).pieces.size(), c.pieces) << c.style;
    EXPECT_EQ(f.context("d").min_content_width, c.min_width) << c.style;
  }
}

TEST(WordBreaking, MinimumWidthOfBreakableTextWithoutALayout) {
  // Measured at no room: a block of break-all text answers its widest
  // segment (one 10 px character) plus its side extents from the text runs;
  // a block that does not qualify gets a measuring layout.
  struct Case {
    const char* style;
    LayoutWidths want;
  };
  for (const Case& c : {Case{"word-break:break-all;padding:0 5px", {20, 20}},
                        Case{"word-break:break-all;padding:0 5px;overflow:hidden", {20, 10}},
                        Case{"padding:0 5px", {0, 0}}}) {
    InlineFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div id=d style='") + c.style + "'>aaaa bb</div>"));
    ContainingBlock cb;
    cb.flags = cb_flag::kMeasure;
    cb.width = {0, SizeKind::kAbsolute};
    cb.used_width = {0, SizeKind::kAbsolute};
    const RenderItemRef d = f.item_of(f.id("d"));
    const LayoutWidths fast = layout_min_content_fast(f.doc, f.ctx, d, cb, nullptr);
    if (c.want.preferred == 0) {
      const LayoutWidths measured = layout_measure_render_item(f.doc, f.ctx, d, cb, nullptr);
      EXPECT_EQ(fast.preferred, measured.preferred) << c.style;
      EXPECT_EQ(fast.minimum, measured.minimum) << c.style;
      EXPECT_EQ(fast.minimum, 50) << "the longer word and the paddings";
    } else {
      EXPECT_EQ(fast.preferred, c.want.preferred) << c.style;
      EXPECT_EQ(fast.minimum, c.want.minimum) << c.style;
    }
  }
}

TEST(WordBreaking, LayingOutAgainReleasesThePieces) {
  InlineFixture f;
  ASSERT_TRUE(f.lay_out("<div id=d style='overflow-wrap:anywhere'>abcdefghij</div>", 30));
  const std::size_t live = f.doc.render_items.live_count();
  const std::size_t runs = f.container.live_text_runs();
  ASSERT_EQ(f.run(f.text("abcdefghij")).pieces.size(), 4u);
  ASSERT_TRUE(f.again(360));
  EXPECT_TRUE(f.run(f.text("abcdefghij")).pieces.empty());
  EXPECT_EQ(f.doc.render_items.live_count(), live - 4) << "the four pieces are gone";
  EXPECT_EQ(f.container.live_text_runs(), runs) << "the word keeps its one run";
  ASSERT_TRUE(f.again(40));
  EXPECT_EQ(f.run(f.text("abcdefghij")).pieces.size(), 3u);
  EXPECT_EQ(f.doc.render_items.live_count(), live - 1);
}

TEST(WordBreaking, PiecesCountAgainstTheBoxLimit) {
  InlineFixture f;
  const std::string word(1 << 20, 'a');
  EXPECT_FALSE(f.lay_out("<div style='width:10px;overflow-wrap:anywhere'>" + word + "</div>", 360, 5000));
  EXPECT_EQ(f.doc.render_items.layout.box_limit_exceeded, 1);
  const TextRun& r = f.run(f.text(word));
  EXPECT_LE(f.doc.render_items.live_count(), 5000u) << "every live item is a box counted against the limit";
  EXPECT_EQ(layout_item(f.doc, r.pieces.back()).text_run->text().size(), word.size() - (r.pieces.size() - 1))
      << "the rest of the word is the last piece";
}

TEST(WordBreaking, LevelPiecesCountAgainstTheBoxLimit) {
  // A word whose every other letter an override turns the other way is a
  // piece a letter: the pieces are boxes as a broken word's are.
  InlineFixture f;
  std::string word;
  for (int i = 0; i < 20000; ++i) word += "a\u202Eb\u202C";
  EXPECT_FALSE(f.lay_out("<div>" + word + "</div>", 360, 5000));
  EXPECT_EQ(f.doc.render_items.layout.box_limit_exceeded, 1);
  EXPECT_LE(f.doc.render_items.live_count(), 5000u) << "every live item is a box counted against the limit";
}

// The line's blank test reads counts kept where items come and go; they
// must answer as a walk over the items does.
TEST(LineBoxes, BlankCountsAgreeWithTheWalk) {
  InlineFixture f;
  ASSERT_TRUE(
      f.lay_out("<div id=d style='white-space:pre-line'>a b<br>c<br style='clear:both'>\n <span>d</span></div>"));
  std::vector<LineItem> pool;
  for (const LineBox& l : f.context("d").lines) pool.insert(pool.end(), l.items.begin(), l.items.end());
  ASSERT_GE(pool.size(), 8u);
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    LineBox line;
    line.right = 1000;
    const int n = static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
      LineItem item = pool[rng() % pool.size()];
      line_append_item(f.doc, line, item);
      if (rng() % 3 == 0) {
        // Skipped by an earlier step; the walk and the counts see the same.
        for (LineItem& li : line.items) layout_item(f.doc, li.item).skipped = rng() % 2;
        line_recount(f.doc, line);
      }
      ASSERT_EQ(line_is_blank(f.doc, line), line_is_blank(f.doc, line.items)) << round;
    }
    line_finish(f.doc, line, rng() % 2 == 0, 300, 300);
    ASSERT_EQ(line_is_blank(f.doc, line), line_is_blank(f.doc, line.items)) << round;
  }
}

// The page laid out at `width` and its boxes' and inline contexts' lines,
// or "limit" when the layout ran out of boxes.
std::string corpus_line_dump(testing::StyledPage& styled, float width) {
  if (!testing::layout_document(styled.doc, styled.ctx, width, 640)) return "limit";
  std::string out = testing::layout_lines(styled.doc, styled.names, styled.container, width, 640);
  testing::inline_context_lines(styled.doc, styled.names, out);
  return out;
}

// A page of `body` under the corpus style sheet `ua`, its render tree built.
std::unique_ptr<CorpusStyledPage> body_styled_page(const char* body, const std::string& ua) {
  auto out = std::make_unique<CorpusStyledPage>();
  out->styled.container.viewport_width = 360;
  out->styled.container.viewport_height = 640;
  out->styled.style(out->cache, std::string("<!DOCTYPE html><html><body>") + body + "</body></html>", &ua);
  build_render_tree(out->styled.doc, out->styled.ctx);
  return out;
}

// A relayout takes its inline items and line item lists from the storage
// the last layout kept: over every page of the layout corpora, with the
// layout cache off, a second layout and one after a layout at another
// width give the first layout's boxes and lines.
TEST(InlineStorage, RelayoutsGiveTheFirstLayoutOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  const std::vector<std::filesystem::path> pages = corpus_layout_pages(dir);
  ASSERT_GT(pages.size(), 50u);
  std::size_t compared = 0;
  for (const std::filesystem::path& page : pages) {
    const std::unique_ptr<CorpusStyledPage> loaded = corpus_styled_page(page, ua);
    testing::StyledPage& styled = loaded->styled;
    styled.ctx.release_option = 0;
    const auto dump = [&](float width) { return corpus_line_dump(styled, width); };
    const std::string first = dump(360);
    ASSERT_EQ(dump(360), first) << page.filename().string();
    dump(200);
    ASSERT_EQ(dump(360), first) << page.filename().string() << " after 200 px";
    ++compared;
  }
  EXPECT_EQ(compared, pages.size());
}

// The flattened items of a container of many thousand go when its layout
// ends, where a short container's stay for the next layout: the storage
// would otherwise hold the longest list for as long as the document lives.
TEST(InlineStorage, ListsOfLongContainersAreNotKept) {
  InlineFixture f;
  std::string body = "<div id=p style='white-space:pre'>";
  for (int i = 0; i < 3000; ++i) body += "a b\n";
  ASSERT_TRUE(f.lay_out(body + "</div><p>one <b>two</b></p>"));
  ASSERT_EQ(f.context("p").lines.size(), 3000u);
  const std::vector<std::vector<InlineItem>>& kept = f.doc.render_items.line_storage.inline_items;
  ASSERT_FALSE(kept.empty()) << "the paragraph's list stays for the next layout";
  for (const std::vector<InlineItem>& list : kept) EXPECT_LE(list.capacity(), 4096u);
  // A relayout makes the long list again and gives the same lines.
  ASSERT_TRUE(f.again(200));
  ASSERT_TRUE(f.again(360));
  EXPECT_EQ(f.context("p").lines.size(), 3000u);
  for (const std::vector<InlineItem>& list : kept) EXPECT_LE(list.capacity(), 4096u);
}

// Inline layouts take their lists from storage the document shares: over
// every page of the layout corpora, at 360 px, 200 px and 360 px again (the
// lists handed on between containers and layouts), and on lines of inline
// boxes broken across lines around inline blocks with lines of their own,
// the layout equals the one whose inline contexts keep their own lists.
TEST(InlineStorage, SharedStorageGivesTheOwnStorageLayoutOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  const std::vector<std::filesystem::path> pages = corpus_layout_pages(dir);
  ASSERT_GT(pages.size(), 50u);
  const auto compare = [](CorpusStyledPage& shared_page, CorpusStyledPage& own_page, const std::string& name) {
    testing::StyledPage& shared = shared_page.styled;
    testing::StyledPage& own = own_page.styled;
    shared.ctx.release_option = 0;
    own.ctx.release_option = 0;
    own.ctx.share_line_storage = 0;
    for (const float width : {360.0f, 200.0f, 360.0f}) {
      ASSERT_EQ(corpus_line_dump(shared, width), corpus_line_dump(own, width)) << name << " at " << width << " px";
    }
  };
  std::size_t compared = 0;
  for (const std::filesystem::path& page : pages) {
    const std::unique_ptr<CorpusStyledPage> shared = corpus_styled_page(page, ua);
    const std::unique_ptr<CorpusStyledPage> own = corpus_styled_page(page, ua);
    compare(*shared, *own, page.filename().string());
    if (::testing::Test::HasFatalFailure()) return;
    ++compared;
  }
  EXPECT_EQ(compared, pages.size());
  const char* const lines[] = {
      "<p style='width:120px'><span style='border:2px solid;padding:0 3px'>one two <span "
      "style='display:inline-block;width:70px'>in <b>a box</b> of lines</span> three <i>four five</i> six</span> "
      "seven<br><span style='vertical-align:top;line-height:3'>eight <span style='vertical-align:bottom'>nine "
      "ten</span> eleven</span></p>",
      "<p style='width:90px;direction:rtl'>abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D <span>def "
      "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D</span> ghi</p>",
  };
  for (const char* html : lines) {
    const auto styled = [&] { return body_styled_page(html, ua); };
    const std::unique_ptr<CorpusStyledPage> shared = styled();
    const std::unique_ptr<CorpusStyledPage> own = styled();
    compare(*shared, *own, html);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Over every page of the layout corpora and the pages of `lines`, at two
// widths and after restyles that change the white-space of the whole page,
// the layout equals the one with the switches `plain_switches` sets.
void expect_plain_layout_over_the_corpora(const std::function<void(DocumentContainerHandle&)>& plain_switches,
                                          const std::vector<const char*>& lines) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  const std::vector<std::filesystem::path> pages = corpus_layout_pages(dir);
  ASSERT_GT(pages.size(), 50u);
  const auto compare = [&](CorpusStyledPage& kept_page, CorpusStyledPage& plain_page, const std::string& name) {
    testing::StyledPage& kept = kept_page.styled;
    testing::StyledPage& plain = plain_page.styled;
    kept.ctx.release_option = 0;
    plain.ctx.release_option = 0;
    plain_switches(plain.ctx);
    const auto restyle = [](testing::StyledPage& styled, const char* style) {
      if (!styled.doc.root) return;
      element_set_attribute(styled.doc, styled.names, *styled.doc.root, "style", style);
      reapply_rules_subtree(styled.doc, styled.ctx, *styled.doc.root);
      restyle_subtree(styled.doc, styled.ctx, *styled.doc.root, {});
    };
    ASSERT_EQ(corpus_line_dump(kept, 360), corpus_line_dump(plain, 360)) << name;
    ASSERT_EQ(corpus_line_dump(kept, 200), corpus_line_dump(plain, 200)) << name << " at 200 px";
    for (const char* style : {"white-space:pre-wrap", "white-space:nowrap", "white-space:pre-line"}) {
      restyle(kept, style);
      restyle(plain, style);
      ASSERT_EQ(corpus_line_dump(kept, 360), corpus_line_dump(plain, 360)) << name << " with " << style;
    }
  };
  std::size_t compared = 0;
  for (const std::filesystem::path& page : pages) {
    const std::unique_ptr<CorpusStyledPage> kept = corpus_styled_page(page, ua);
    const std::unique_ptr<CorpusStyledPage> plain = corpus_styled_page(page, ua);
    compare(*kept, *plain, page.filename().string());
    if (::testing::Test::HasFatalFailure()) return;
    ++compared;
  }
  EXPECT_EQ(compared, pages.size());
  for (const char* html : lines) {
    const auto styled = [&] { return body_styled_page(html, ua); };
    const std::unique_ptr<CorpusStyledPage> kept = styled();
    const std::unique_ptr<CorpusStyledPage> plain = styled();
    compare(*kept, *plain, html);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Line items keep their element's kind, white-space, text direction and
// parent from when the inline items are collected, inline boxes and texts
// their style, and a line's items skip ancestor walks that repeat one which
// moved nothing: the layout equals the one whose every test reads them
// afresh and every item walks.
TEST(LineTraits, KeptTraitsGiveThePlainLayoutOverTheCorpora) {
  // Lines holding boxes whose layout writes their own styles: images that
  // share one style, an inline-block holding a table, floats and inline
  // blocks beside aligned inline boxes; right-to-left runs in a left-to-right
  // line and the reverse, broken words among them; relatively positioned
  // inline boxes nested in and beside plain ones.
  expect_plain_layout_over_the_corpora(
      [](DocumentContainerHandle& ctx) {
        ctx.keep_line_traits = 0;
        ctx.keep_line_styles = 0;
      },
      {
      "<p style='width:110px'>abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D <span>def \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 12</span> "
      "ghi</p><p style='width:90px;direction:rtl'>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc <b>def</b> "
      "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D</p><p style='width:40px;overflow-wrap:anywhere'>abcdefghij"
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D xyz</p>",
      "<p style='width:150px'>a <span style='position:relative;left:3px;top:2px'>b <span>c <b "
      "style='position:relative;top:-4px;left:10%'>d</b> e</span> f</span> g <span>h i</span> j <span "
      "style='position:relative;bottom:5px'>k</span> l m n o p q r s t</p>",
      "<p>a <img src=x.png width=20 height=50> b <img src=x.png width=20 height=50> c</p>",
      "<p>a <span style='display:inline-block'><table><tr><td style='width:30px'>x</td><td>y</td></tr></table></span> b</p>",
      "<p>a <span style='float:left;width:40px;height:40px'></span> b <span style='vertical-align:top;line-height:3'>c "
      "<span style='display:inline-block;height:30px;width:10px'></span></span><br> d</p>",
      });
}

// The direction class a line keeps for a text or white-space run is that of
// the text it shows, up to its first NUL, whichever of its two texts that
// is: every text of up to three bytes over letters and the bytes beside
// them, digits, spaces, NUL and the bytes of UTF-8 sequences, left-to-right
// and right-to-left; other elements have none.
TEST(LineTraits, KeptTextDirectionIsThatOfTheShownText) {
  const char alphabet[] = {'a', 'z', 'A', 'Z', '@', '[', '`', '{', ' ', '1', '\0', '\xC3', '\xA9', '\xD7', '\x90'};
  std::vector<std::string> texts{""};
  for (std::size_t length = 1, from = 0; length <= 3; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const char c : alphabet) texts.push_back(texts[i] + c);
    }
    from = to;
  }
  for (const ElementKind kind : {ElementKind::kText, ElementKind::kSpace}) {
    for (const std::string& text : texts) {
      Element e = element_record_init(kind);
      e.text = text;
      EXPECT_EQ(element_text_direction(e), text_direction_before_nul(text)) << ::testing::PrintToString(text);
      e.text = "x";
      e.display_text = text;
      e.use_display_text = true;
      EXPECT_EQ(element_text_direction(e), text_direction_before_nul(text)) << ::testing::PrintToString(text);
    }
  }
  Element tag = element_record_init(ElementKind::kGeneric);
  tag.text = "\xD7\x90";
  EXPECT_EQ(element_text_direction(tag), 0);
}

// The shown text of short texts is cut in line: for every length around the
// edge and a NUL at each place (or none), it is the text cut at its first NUL.
TEST(LineTraits, ShownTextIsCutAtTheFirstNul) {
  for (std::size_t length = 0; length <= 20; ++length) {
    for (std::size_t nul = 0; nul <= length; ++nul) {
      std::string text(length, 'w');
      if (nul < length) text[nul] = '\0';
      if (nul + 2 < length) text[nul + 2] = '\0';
      Element e = element_record_init(ElementKind::kText);
      e.text = text;
      EXPECT_EQ(text_element_shown_text(e), cut_at_nul(text)) << length << " " << nul;
      e.display_text = text;
      e.use_display_text = true;
      EXPECT_EQ(text_element_shown_text(e), cut_at_nul(text)) << length << " " << nul;
    }
  }
}

// The line run shortcuts: a line's content items that repeat the style and
// extent of the last one added skip the adds to the line's extents. The
// layout equals the one where every item is added, on runs of one style
// broken by larger and smaller text, sub- and superscripts, top- and
// bottom-aligned boxes holding runs of their own, inline blocks, line
// heights of their own and a long line that does not wrap.
TEST(LineRuns, RunShortcutsGiveThePlainLayoutOverTheCorpora) {
  expect_plain_layout_over_the_corpora(
      [](DocumentContainerHandle& ctx) { ctx.line_run_shortcuts = 0; },
      {
          "<p style='width:160px'>aa bb cc <span style='font-size:22px'>dd ee</span> ff gg <sub>hh ii</sub> jj "
          "<sup style='font-size:8px'>kk ll</sup> mm <small>nn oo</small> pp</p>",
          "<p style='width:140px'>aa <span style='vertical-align:top;line-height:3'>bb cc <b>dd</b> ee</span> ff "
          "<span style='vertical-align:bottom;font-size:20px'>gg hh</span> ii <span "
          "style='display:inline-block;height:30px;width:12px'></span> jj kk <span style='line-height:40px'>ll "
          "mm</span> nn <span style='vertical-align:middle;font-size:18px'>oo pp</span> qq</p>",
          "<p style='width:120px'>aa bb <span style='vertical-align:top'>cc dd</span> ee <span "
          "style='vertical-align:bottom'>ff gg</span> hh <span style='vertical-align:top'>ii <span "
          "style='font-size:30px'>jj</span> kk</span></p>",
          "<div style='white-space:nowrap;width:100px'>one two three <span style='font-size:20px;line-height:1'>four "
          "five</span> six seven <span style='vertical-align:text-top'>eight nine</span> ten eleven twelve</div>",
      });
}

}  // namespace
}  // namespace folia
