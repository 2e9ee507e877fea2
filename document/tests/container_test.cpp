// The widget container's fonts, width caches, batches, lifecycle, image
// tiling and paint preparation, over the fake client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "document/drawing.h"
#include "document/fonts.h"
#include "document/testing/display_list_lines.h"
#include "document/testing/fake_client.h"
#include "document/text_runs.h"
#include "document/widget_document.h"
#include "folia/css/tokenizer.h"
#include "folia/document/document_from_html.h"
#include "folia/element/element.h"
#include "folia/layout/text_element.h"
#include "folia/render_item/render_tree.h"

namespace document {
namespace {

using testing::FakeClient;

// Drives the container through its real calls and checks it in two ways: by its own tables, and by
// the lines the fake client logged. The struct below gives each test a fresh client and document;
// the later layout and paint tests wrap it to parse HTML and build a render tree, then call layout
// before paint. Log lines are told apart by their leading number: the tests read "46 " as a face
// closed, "61 " as one width asked alone and "64 " as a batch of widths. Member order matters: the
// document is made from the client's sink and the container reference points into the document.
struct Fixture {
  FakeClient client;
  std::unique_ptr<WidgetDocument> wd =
      new_widget_document(std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps()));
  WidgetContainer& c = wd->container;

  folia::FontRecord font(std::string family, float size = 16, float letter = 0, float word = 0) {
    folia::FontDescription d;
    d.family = std::move(family);
    d.size = size;
    d.letter_spacing = letter;
    d.word_spacing = word;
    return c.create_font(d);
  }
  // The prefixes passed in end with a space, so "60 " can't match a longer number that starts with
  // the same digits.
  std::size_t count(std::string_view prefix) const {
    std::size_t n = 0;
    for (const std::string& l : client.log()) n += l.starts_with(prefix) ? 1 : 0;
    return n;
  }
};

// Two fonts with one description cost one client request. Each call still hands out its own
// handle, and the face counts both users, so it becomes unused only when both are gone.
TEST(Fonts, EqualDescriptionsShareAFaceWithNewHandles) {
  Fixture f;
  const auto a = f.font("a"), b = f.font("a");
  EXPECT_EQ(a.handle, 1u);
  EXPECT_EQ(b.handle, 2u);
  EXPECT_EQ(f.count("60 "), 1u);
  ASSERT_EQ(f.c.faces.size(), 1u);
  EXPECT_EQ(f.c.faces.begin()->second.use_count, 2);
  EXPECT_EQ(f.c.faces.begin()->second.last_use, 2u);
}

// NaN compares false with every number, so a plain less-than on sizes would make it equivalent to
// all of them and break the map's ordering. Four fonts go in and three keys come out: NaN once, 16
// and minus infinity.
TEST(Fonts, NanSizesMatchOnlyEachOther) {
  Fixture f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  f.font("a", nan);
  f.font("a", nan);
  f.font("a", 16);
  f.font("a", -std::numeric_limits<float>::infinity());
  EXPECT_EQ(f.c.face_index.size(), 3u);
  EXPECT_EQ(f.count("60 "), 3u);
  // The order stays strict: NaN after every number.
  EXPECT_TRUE(std::isnan(std::prev(f.c.face_index.end())->first.size));
  EXPECT_TRUE(FaceKeyLess()(FaceKey{"a", 1e30f, 400, false, ""}, FaceKey{"a", nan, 400, false, ""}));
  // A strict order must say false for a key against itself, otherwise a second NaN lookup would
  // miss the first entry and open another face.
  EXPECT_FALSE(FaceKeyLess()(FaceKey{"a", nan, 400, false, ""}, FaceKey{"a", nan, 400, false, ""}));
}

// Eviction looks at use counts before age. In the first block 257 faces all have a user, so the
// table grows and nothing is closed. In the second, 300 unused faces plus the new one shrink to
// 128, which takes 301 - 128 = 173 closes.
TEST(Fonts, EvictionClosesTheOldestUnusedFacesOnly) {
  {
    Fixture f;
    for (int i = 0; i < 256; ++i) f.font("in-use-" + std::to_string(i));
    f.font("one-more");
    EXPECT_EQ(f.c.face_index.size(), 257u);
    EXPECT_EQ(f.count("46 "), 0u);
  }
  Fixture f;
  for (int i = 0; i < 300; ++i) f.font("f" + std::to_string(1000 + i));
  // Clearing the counts by hand makes every face evictable without releasing a document.
  for (auto& [id, face] : f.c.faces) face.use_count = 0;
  // Seeded so that the last two checks can see eviction drop the paint group cache and its record
  // count along with the faces.
  f.c.paint.group_cache[1] = {};
  f.c.paint.group_cache_records = 5;
  f.font("new");
  EXPECT_EQ(f.c.face_index.size(), 128u);
  EXPECT_EQ(f.count("46 "), 173u);
  // Index 300 is the first line after the 300 font requests, so room is made before the new face
  // is asked for.
  EXPECT_EQ(f.client.log()[300], "46 id=1");  // the oldest first
  // The new face takes one of the 128 places, which leaves 127 for the newest old ones: f1173 to
  // f1299 stay, f1000 to f1172 go.
  EXPECT_TRUE(f.c.face_index.count(FaceKey{"f1299", 16, 400, false, ""}));
  EXPECT_FALSE(f.c.face_index.count(FaceKey{"f1172", 16, 400, false, ""}));
  EXPECT_TRUE(f.c.paint.group_cache.empty());
  EXPECT_EQ(f.c.paint.group_cache_records, 0u);
}

TEST(Fonts, MetricFallbacksFromTheClientAnswer) {
  Fixture f;
  // Line height 1 below ascent + descent, x-height 0: the sum and half the ascent.
  f.client.answer_next(std::string("\x20\x01\x01\x00\x00\x00", 6) + std::string(28, '\0'));
  ClientMetrics m;
  m.ascent = 10;
  m.descent = 4;
  m.line_height = 1;
  // The face is put in place by hand under id 99, so the font call below finds it by key and
  // derives its metrics from these numbers: height 10 + 4 = 14 in place of 1, x-height 10 / 2 = 5
  // in place of 0.
  f.c.faces[99] = FontFace{{}, {}, 0, 0, 7, m, 0};
  // The key has to match what the fixture's font call builds from its defaults, size 16 included,
  // or a new face would be opened instead.
  f.c.face_index[FaceKey{"x", 16, 400, false, ""}] = 99;
  // Keeps the id counter in step with the id used by hand.
  f.c.last_face_id = 99;
  const auto r = f.font("x");
  EXPECT_EQ(r.metrics.height, 14);
  EXPECT_EQ(r.metrics.x_height, 5);
}

// Spacing belongs to the handle while the cache belongs to the face, which handles with other
// spacing may share. A cached width that included spacing would be wrong for them.
TEST(Fonts, SpacingIsAddedButNeverCached) {
  Fixture f;
  const auto h = f.font("s", 10, 2, 3).handle;  // advance 6
  // Three characters of 6 give 18, letter spacing adds 2 after each of the three, and word spacing
  // adds 3 for the one space: 27 in all, of which only the 18 is cached.
  EXPECT_EQ(font_text_width(f.c, "a b", h), 18 + 2 * 3 + 3 * 1);
  const FontFace& face = f.c.faces.begin()->second;
  EXPECT_EQ(face.width_cache.at("a b"), 18);
  // The text ends at its NUL: five characters count, 5 * 6 + 5 * 2 = 40, though the string holds
  // eleven bytes.
  const std::string nul("abcde\0fghij", 11);
  EXPECT_EQ(font_text_width(f.c, nul, h), 30 + 2 * 5);
  // An unknown handle measures as 0 and sends no request, which the count at the end relies on.
  EXPECT_EQ(font_text_width(f.c, "a", 77), 0);
  // One byte over the longest text that is cached, so the same text is asked for on both calls.
  const std::string long_text(257, 'x');
  font_text_width(f.c, long_text, h);
  font_text_width(f.c, long_text, h);
  // One request for "a b", one for the text with the NUL and two for the long text.
  EXPECT_EQ(f.count("61 "), 4u);
}

// A full cache drops its oldest widths, one per new text, and never empties;
// the byte limit drops the oldest of the other faces once this one is empty.
TEST(Fonts, AFullCacheDropsItsOldestWidths) {
  Fixture f;
  f.font("a");
  f.font("b");
  // 4,100 texts against room for 4,096: the first four, t0 to t3, are dropped and t4 is the oldest
  // left.
  for (int i = 0; i < 4100; ++i) face_cache_width(f.c, 1, "t" + std::to_string(i), 1);
  const FontFace& a = f.c.faces.at(1);
  EXPECT_EQ(a.width_cache.size(), kMaxFaceWidths);
  EXPECT_FALSE(a.width_cache.contains("t3"));
  EXPECT_TRUE(a.width_cache.contains("t4"));
  EXPECT_TRUE(a.width_cache.contains("t4099"));
  std::uint64_t bytes = 0;
  for (const auto& [text, width] : a.width_cache) bytes += text.size();
  // The face's byte count and the container's total must follow every insert and drop. They agree
  // here because the other face has cached nothing yet.
  EXPECT_EQ(a.cached_bytes, bytes);
  EXPECT_EQ(f.c.cached_width_bytes, bytes);
  // Texts of 256 bytes fill the byte limit; a text on the other face, whose
  // cache is empty, takes the room of face 1's oldest.
  for (int i = 0; i < 4096; ++i) face_cache_width(f.c, 1, std::string(250, 'x') + std::to_string(100000 + i), 1);
  EXPECT_EQ(a.width_cache.size(), kMaxFaceWidths);
  EXPECT_EQ(f.c.cached_width_bytes, kMaxCachedWidthBytes);
  // Five bytes no longer fit and face 2 has nothing of its own to drop, so one 256-byte text of
  // face 1 goes: the total becomes the limit - 256 + 5.
  face_cache_width(f.c, 2, "short", 1);
  EXPECT_EQ(a.width_cache.size(), kMaxFaceWidths - 1);
  EXPECT_FALSE(a.width_cache.contains(std::string(250, 'x') + "100000"));
  EXPECT_EQ(f.c.faces.at(2).width_cache.size(), 1u);
  EXPECT_EQ(f.c.cached_width_bytes, kMaxCachedWidthBytes - 256 + 5);
  // The order list has to lose an entry whenever the map does, or later drops would name texts
  // that are already gone.
  EXPECT_EQ(a.cached_order.size(), a.width_cache.size());
}

// Adding to a batch filters quietly: a false flag, a text over 256 bytes and a repeat of a text on
// the same face are all ignored, while an empty text is accepted. Two of the five calls below
// therefore leave a request, the first 256-byte text and the empty one.
TEST(Fonts, WidthBatchLimits) {
  Fixture f;
  f.font("b");
  WidthBatch batch;
  const std::uint64_t face = 1;
  width_batch_add(batch, f.c, false, face, "skipped");
  width_batch_add(batch, f.c, true, face, std::string(257, 'x'));
  width_batch_add(batch, f.c, true, face, std::string(256, 'x'));
  width_batch_add(batch, f.c, true, face, std::string(256, 'x'));
  width_batch_add(batch, f.c, true, face, "");
  EXPECT_EQ(batch.requests.size(), 2u);
  for (int i = 0; i < 5000; ++i) width_batch_add(batch, f.c, true, face, std::to_string(i));
  // The cap counts the two requests already there, so 4,094 of the 5,000 numbers get in and the
  // rest are ignored.
  EXPECT_EQ(batch.requests.size(), 4096u);
  WidthBatch bytes;
  // Texts of 251 to 254 bytes, more than 1.2 million bytes together and spread over five face ids:
  // the limits are on the batch as a whole, not on each face.
  for (int i = 0; i < 5000; ++i) width_batch_add(bytes, f.c, true, 2 + i / 1000, std::string(250, 'a' + i % 26) + std::to_string(i));
  EXPECT_LE(bytes.bytes, 1'048'576u);
  EXPECT_LT(bytes.requests.size(), 5000u);
}

TEST(Fonts, WidthBatchFillsTheCachesInOneRequest) {
  Fixture f;
  const auto h = f.font("b").handle;
  WidthBatch batch;
  width_batch_add(batch, f.c, true, 1, "ab");
  width_batch_add(batch, f.c, true, 1, "abc");
  // Sending writes the answers into the face's cache and empties the batch, so the width read
  // afterwards needs no request of its own and the same batch object can be filled again.
  width_batch_send(batch, f.c);
  EXPECT_EQ(f.count("64 "), 1u);
  EXPECT_EQ(font_text_width(f.c, "abc", h), 30);
  EXPECT_EQ(f.count("61 "), 0u);
  EXPECT_TRUE(batch.requests.empty());
  // A short answer latches the failure and caches nothing from it.
  width_batch_add(batch, f.c, true, 1, "x");
  width_batch_add(batch, f.c, true, 1, "y");
  f.client.answer_next(std::string("\x24\x01\x01\x00\x00\x00\x00\x00\x20\x41", 10));
  width_batch_send(batch, f.c);
  // With fewer widths than texts there is no telling which are right, so even the first text stays
  // uncached.
  EXPECT_FALSE(f.c.faces.at(1).width_cache.count("x"));
}

// The container is built by hand because the fixture always takes default capabilities. With at
// most two items a request, the four texts go out as a, b and then c, d; the second request fails,
// and the first one's widths must survive.
TEST(Fonts, WidthBatchKeepsTheAnswersBeforeAFailure) {
  FakeClient client;
  remote::RendererCaps caps;
  caps[wire::kCapMaxMeasureItems] = 2;
  WidgetContainer c(std::make_shared<remote::RendererEnd>(client.sink(), caps));
  folia::FontDescription d;
  d.family = "b";
  d.size = 10;
  c.create_font(d);
  WidthBatch batch;
  for (const char* t : {"a", "b", "c", "d"}) width_batch_add(batch, c, true, 1, t);
  // Not a width the fake would give by itself at size 10, where a character is 6 wide, so a 7 in
  // the cache can only come from the answer built here.
  const float w = 7;
  std::string answer("\x24\x01\x02\x00\x00\x00", 6);
  answer.append(reinterpret_cast<const char*>(&w), 4).append(reinterpret_cast<const char*>(&w), 4);
  // The order of these two calls sets which request gets what: the first is answered, the second
  // meets silence.
  client.answer_next(answer);
  client.silence_next();
  width_batch_send(batch, c);
  const auto& cache = c.faces.at(1).width_cache;
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.at("a"), 7);
  EXPECT_EQ(cache.at("b"), 7);
  // The failure is latched on the connection, so it can still be read after the send has returned.
  EXPECT_EQ(remote::first_failure(*c.remote), "a request got no answer");
}

TEST(Container, TextServicesImageStateAndDiagnostics) {
  Fixture f;
  // The length passed in takes the string past its NUL. The source is cut there, so it names the
  // same image as the plain text used below, and the expected 3 by 2 is written in the source
  // itself.
  const ImageState s = services_image_state(f.c, std::string("data:image/png;base64,AA,3x2\0tail", 32));
  EXPECT_TRUE(s.known);
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(f.c.image_size("data:image/png;base64,AA,3x2", ""), (std::array<float, 2>{3, 2}));
  f.c.load_image("", "", false);  // no source: nothing counted, nothing refused
  f.c.load_image("text/plain", "", false);
  // The data image counts once although it was asked for under two spellings; the refused type is
  // the second source.
  EXPECT_EQ(f.c.images.sources, 2u);
  // Taking the diagnostics hands them over and empties the list, so each message is reported once.
  EXPECT_EQ(services_take_diagnostics(f.c), std::vector<std::string>{"image refused: text/plain"});
  EXPECT_TRUE(f.c.diagnostics.empty());
}

TEST(Container, SmallSlots) {
  Fixture f;
  f.c.viewport_width = 320;
  f.c.viewport_height = 480;
  f.c.device_pixel_ratio = 2;
  const folia::MediaFeatures m = f.c.get_media_features();
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.device_height, 480);
  // The resolution is in dots per inch: a ratio of 2 times 96.
  EXPECT_EQ(m.resolution, 192);
  EXPECT_EQ(f.c.get_viewport(), (std::array<float, 4>{0, 0, 320, 480}));
  std::string t = "\xC3\xA9" "a b";
  f.c.transform_text(t, 1);
  // Only an ASCII letter that starts a word is raised. The first word starts with a two-byte
  // letter, which stays as it is, and the "a" behind it is not a word start.
  EXPECT_EQ(t, "\xC3\xA9" "a B");
  const folia::CssTokens sticky = folia::css_tokenize("sticky");
  // The same declaration is refused in an author's sheet and accepted while the default sheet is
  // being read, so the mode has to be switched back afterwards.
  EXPECT_FALSE(f.c.accept_declaration("position", sticky));
  f.c.set_default_sheet_mode(true);
  EXPECT_TRUE(f.c.accept_declaration("position", sticky));
  f.c.set_default_sheet_mode(false);
  folia::CssTokens two = folia::css_tokenize("list-item inline");
  // The tokenizer keeps the space between the two words as a token; it is removed so that the
  // check sees just the two keywords.
  std::erase_if(two, [](const folia::CssToken& tok) { return tok.kind == folia::tok::kWhitespace; });
  EXPECT_TRUE(f.c.accept_declaration("display", two));
  // 12 points at 96 pixels and 72 points to the inch: 12 * 96 / 72 = 16.
  EXPECT_EQ(f.c.pt_to_px(12), 16);
  EXPECT_EQ(f.c.image_size("unknown", ""), (std::array<float, 2>{0, 0}));
}

TEST(Lifecycle, ReleaseAndDestroy) {
  Fixture f;
  // Release must also work with no document present: the side map and the current id are cleared
  // all the same.
  f.wd->side_map[1] = 2;
  f.wd->current_document = 9;
  container_release_document(*f.wd);
  EXPECT_TRUE(f.wd->side_map.empty());
  EXPECT_EQ(f.wd->current_document, 0u);
  // A document holding three faces' handles and one unknown handle.
  f.wd->document.emplace();
  for (const char* name : {"c", "a", "b"}) f.wd->document->font_cache[name] = f.font(name);
  // A handle the container never gave out must be passed over without disturbing the counts of the
  // other faces.
  f.wd->document->font_cache["gone"] = folia::FontRecord{77, {}};
  container_release_document(*f.wd);
  // Releasing a document drops its handles and brings the use counts to 0 but keeps the faces
  // open, so a following document can take them up without asking the client again.
  EXPECT_EQ(f.c.faces.size(), 3u);
  for (const auto& [id, face] : f.c.faces) EXPECT_EQ(face.use_count, 0);
  EXPECT_TRUE(f.c.handles.empty());
  // These seven still have a user when the document is destroyed, which shows that destruction
  // closes faces whatever their counts.
  for (int i = 0; i < 7; ++i) f.font("z" + std::to_string(i));
  FakeClient& client = f.client;
  const std::size_t before = client.log().size();
  // The container reference in the fixture must not be used after this, as it points into the
  // document given away; only the client is read from here on.
  widget_document_destroy(std::move(f.wd));
  const std::vector<std::string> closes(client.log().begin() + static_cast<std::ptrdiff_t>(before), client.log().end());
  // Key order: a, b, c (client fonts 2, 3, 1), then z0 to z6 (4 to 10).
  EXPECT_EQ(closes, (std::vector<std::string>{"46 id=2", "46 id=3", "46 id=1", "46 id=4", "46 id=5", "46 id=6",
                                              "46 id=7", "46 id=8", "46 id=9", "46 id=10"}));
}

// The queued texts are measured together the first time a minimum width is needed. Four spaces
// need one request for a single space, "xy" needs its two clusters, and the run's own clusters are
// then already cached, so nothing is asked for alone.
TEST(TextRuns, SpaceOnlyBreakableTextAddsOneRequest) {
  Fixture f;
  const auto h = f.font("r").handle;
  f.c.breakable_texts.push_back({h, "    "});
  f.c.breakable_texts.push_back({h, "xy"});
  const std::uint64_t run = f.c.create_text_run("xy", h);
  // The minimum width is that of the widest unbreakable piece, here one character of 10, not the
  // 20 of the whole text.
  EXPECT_EQ(f.c.text_run_min_width(run), 10);
  EXPECT_TRUE(f.c.breakable_texts.empty());
  ASSERT_EQ(f.count("64 "), 1u);
  for (const std::string& l : f.client.log()) {
    if (l.starts_with("64 ")) {
      EXPECT_EQ(l, "64 items=3 1:\" \",1:\"x\",1:\"y\"");
    }
  }
  EXPECT_EQ(f.count("61 "), 0u);
}

// Eleven clusters are queued, six in the first text and five in the second, but only four differ.
// They are asked for in the order they first appear, across both texts.
TEST(TextRuns, EachClusterOfTheBreakableTextsIsAskedForOnce) {
  Fixture f;
  const auto h = f.font("r").handle;
  f.c.breakable_texts.push_back({h, "abbaab"});
  f.c.breakable_texts.push_back({h, "b\xC3\xA9" "b\xC3\xA9" "c"});
  const std::uint64_t run = f.c.create_text_run("ab", h);
  EXPECT_EQ(f.c.text_run_min_width(run), 10);
  ASSERT_EQ(f.count("64 "), 1u);
  for (const std::string& l : f.client.log()) {
    if (l.starts_with("64 ")) {
      EXPECT_EQ(l, "64 items=4 1:\"a\",1:\"b\",1:\"\xC3\xA9\",1:\"c\"");
    }
  }
  EXPECT_EQ(f.count("61 "), 0u);
}

TEST(TextRuns, Splitters) {
  // Each space is a piece of its own, and so is the two-byte no-break space.
  EXPECT_EQ(split_at_spaces("a b\xC2\xA0" "c"), (std::vector<std::string_view>{"a", " ", "b", "\xC2\xA0", "c"}));
  // A lead byte without the second byte of a no-break space stays part of its word.
  EXPECT_EQ(split_at_spaces("  \xC2x"), (std::vector<std::string_view>{" ", " ", "\xC2x"}));
  EXPECT_TRUE(split_at_spaces("").empty());
  // The combining accent joins the letter before it, and the zero-width joiner also pulls in the
  // letter after it; the "!" starts a new cluster.
  EXPECT_EQ(split_clusters("e\xCC\x81\xE2\x80\x8D" "a!"), (std::vector<std::string_view>{"e\xCC\x81\xE2\x80\x8D" "a", "!"}));
  EXPECT_EQ(split_clusters("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA").size(), 2u);  // no pairing here
  // The three-byte non-joiner extends the cluster before it, so "a" runs from 0 to 4, but unlike
  // the joiner it doesn't take in the "b".
  EXPECT_EQ(cluster_boundaries("a\xE2\x80\x8C" "b"), (std::vector<std::uint64_t>{0, 4, 5}));
  // A byte that can't be decoded counts as a cluster of one byte, and so does each byte of a
  // sequence cut short, as the next line has it. The scan therefore advances on malformed text
  // too.
  EXPECT_EQ(cluster_boundaries("\xFF" "a"), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(cluster_boundaries("\xE0\xA4"), (std::vector<std::uint64_t>{0, 1, 2}));
}

struct Painted {
  Fixture f;
  // Moves the recorded items out and leaves an empty list, so each draw in a test is counted by
  // itself.
  folia::DisplayList take() { return std::exchange(f.c.paint.items, {}); }
};

folia::LayerPaintRecord tile_layer(folia::RenderRect area, folia::RenderRect tile, std::uint32_t repeat) {
  folia::LayerPaintRecord l;
  l.border_box = l.clip_box = area;
  l.image_box = tile;
  l.repeat = repeat;
  return l;
}

TEST(Images, Tiling) {
  Painted p;
  p.f.c.images.images["img"] = ImageRecord{5, 0, 30, 10, 0};
  p.f.c.images.images["svg"] = ImageRecord{0, 0, 48, 48, 1};
  p.f.c.images.images["bad"] = ImageRecord{};
  container_draw_image(p.f.c, tile_layer({0, 0, 100, 20}, {10, 0, 30, 10}, 1), "img");
  folia::DisplayList items = p.take();
  // Tiling steps back from the given place until the area's left edge is covered: 10 - 30 = -20,
  // then 10, 40 and 70, which ends at 100. This repeat value tiles sideways only; a second row
  // would make eight items.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].rect, (std::array<float, 4>{-20, 0, 30, 10}));
  EXPECT_EQ(items[0].rect2, (std::array<float, 4>{0, 0, 100, 20}));
  // Tiles of one pixel over 200 by 200 would take 40,000 items; a single one is recorded instead.
  container_draw_image(p.f.c, tile_layer({0, 0, 200, 200}, {0, 0, 1, 1}, 0), "img");
  EXPECT_EQ(p.take().size(), 1u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Positions the widget controls: a NaN draws the image once; huge ones
  // tile within bounds.
  container_draw_image(p.f.c, tile_layer({0, 0, 100, 20}, {nan, 0, 30, 10}, 0), "img");
  EXPECT_EQ(p.take().size(), 1u);
  // Adding 30 to 1e30f leaves the float unchanged, so a loop that walked tile by tile towards the
  // area would never arrive. The count must stay bounded and each recorded position finite.
  for (float x : {1e30f, -1e30f}) {
    container_draw_image(p.f.c, tile_layer({0, 0, 100, 20}, {x, 0, 30, 10}, 0), "img");
    items = p.take();
    EXPECT_GE(items.size(), 1u) << x;
    EXPECT_LE(items.size(), 4096u) << x;
    for (const PaintItem& i : items) EXPECT_TRUE(std::isfinite(i.rect[0])) << x;
  }
  // A record with no size and a name with no record both draw nothing.
  container_draw_image(p.f.c, tile_layer({0, 0, 100, 20}, {10, 0, 30, 10}, 0), "bad");
  container_draw_image(p.f.c, tile_layer({0, 0, 100, 20}, {10, 0, 30, 10}, 0), "none");
  EXPECT_TRUE(p.take().empty());
  container_draw_image(p.f.c, tile_layer({0, 0, 96, 48}, {0, 0, 96, 48}, 3), "svg");
  items = p.take();
  ASSERT_EQ(items.size(), 5u);
  // The 48 by 48 image is centred in the 96 wide tile: (96 - 48) / 2 = 24. Its items end with the
  // close of the clip, and no clip may stay open for the next draw.
  EXPECT_EQ(testing::paint_item_line(items[1]), "0 rect=24,0,48,48 color=88888822");
  EXPECT_EQ(items[4].kind, folia::PaintKind::kClipEnd);
  EXPECT_TRUE(p.f.c.paint.open_clips.empty());
}

TEST(Paint, PreparationTables) {
  Fixture f;
  folia::Document doc;
  const folia::StringId button = f.wd->names->intern("button");
  // Element ids follow the order of the calls below: 0 is the disabled button, 1 the button with a
  // filter, 2 the disabled input.
  auto add = [&](folia::StringId tag, bool disabled, bool filter) {
    folia::Element& e = folia::document_element(doc, folia::element_create(doc, folia::ElementKind::kGeneric));
    e.tag_name = tag;
    if (disabled) e.attributes["disabled"] = "";
    folia::ComputedStyle s;
    if (filter) s.filter.emplace_back();
    s.color = folia::WebColor{2, 1, 2, 3, 4};
    e.computed.set(folia::ComputedStyleRef(s), doc.style_writes);
  };
  add(button, true, false);
  add(button, false, true);
  add(f.wd->names->intern("input"), true, false);
  container_prepare_paint(f.c, doc, f.wd->names.get());
  EXPECT_TRUE(f.c.paint.translucency_keep.empty());
  EXPECT_EQ(f.c.paint.effect_colors.size(), 1u);
  // The element with a filter has its text colour noted under its id.
  EXPECT_EQ(f.c.paint.effect_colors.at(1), (folia::WebColor{2, 1, 2, 3, 4}));
  f.c.paint.effects_degraded = true;
  container_prepare_paint(f.c, doc, f.wd->names.get());
  // The keep set is filled only while effects are degraded, and then with disabled buttons alone:
  // the disabled input is not in it.
  EXPECT_EQ(f.c.paint.translucency_keep, (std::set<std::uint32_t>{0}));
}

TEST(Paint, PassesWithoutADocumentOrInARowAreEmptyAndSeparate) {
  Fixture f;
  f.c.paint.effect_colors[3] = {};
  f.c.paint.items.emplace_back();
  // With no document the pass returns nothing, not even the item left over from before, and leaves
  // the prepared tables as they were.
  EXPECT_TRUE(container_paint_document(*f.wd).empty());
  EXPECT_EQ(f.c.paint.effect_colors.size(), 1u);
  std::vector<std::string> out{"kept"};
  container_take_diagnostics(*f.wd, out);
  // Diagnostics are appended to the caller's list, so what it held stays.
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
  const LayoutOutcome r = container_layout_document(*f.wd, 100);
  EXPECT_FALSE(r.over_budget);
  EXPECT_EQ(r.boxes, 0u);
  // A layout call counts even when there is nothing to lay out.
  EXPECT_EQ(f.wd->layout_count, 1u);
}

// The browser's line-through, measured over the test font (ascent 0.8 of the
// size, the glyphs' bottom on the baseline): a tenth of the size thick, cut to
// whole device pixels, centred two thirds of the ascent below the text's top,
// on the device pixel grid.
TEST(Decorations, LineThroughSitsOnTheDevicePixelGrid) {
  struct Case {
    float size, ascent, baseline;
    double ratio;
    std::array<float, 4> want;
  };
  // Second row traced: the text's top is 36 - 16 = 20, the centre 20 + 10.67 = 30.67, and less
  // half of the 2 px thickness it is 29.67, or 59.33 device pixels, which rounds to 59 and gives
  // 29.5. The fourth row fits half of the uncut thickness: 36 + 9.33 - 0.9 = 44.43 gives 44, where
  // half of the one drawn row would give 45.
  const Case cases[] = {
      {10, 8, 14, 2, {3, 11, 50, 1}},    // two device rows, 2 to 3 px above the baseline
      {20, 16, 36, 2, {3, 29.5f, 50, 2}},
      {10, 8, 20, 1, {3, 17, 50, 1}},
      {18, 14, 50, 1, {3, 44, 50, 1}},   // 1.8 px thick draws one row
      {40, 32, 100, 1, {3, 87, 50, 4}},
      {15, 12, 40, 2, {3, 35.5f, 50, 1.5f}},
      {6, 5, 10, 1, {3, 8, 50, 1}},      // at least one device pixel
      {10, 8, 14, 0, {3, 11, 50, 1}},    // no ratio counts as 1
  };
  for (const Case& c : cases) {
    FontHandle h;
    h.size = c.size;
    h.metrics.ascent = c.ascent;
    // The left edge 3 and the width 50 come back unchanged; only the vertical place and the
    // thickness are put on the grid.
    EXPECT_EQ(line_through_rect(h, c.baseline, c.ratio, 3, 50), c.want) << c.size << " at " << c.ratio;
  }
}

// Roman numerals cover 1 to 3999. Zero, negative numbers and 4000 upwards fall back to plain
// decimal digits.
TEST(Markers, RomanNumerals) {
  const std::pair<std::int32_t, const char*> kLower[] = {{1, "i"},   {4, "iv"},  {1994, "mcmxciv"},
                                                         {4000, "4000"}, {0, "0"}, {-3, "-3"}};
  for (const auto& [n, text] : kLower) EXPECT_EQ(roman_numeral(n, false), text) << n;
  EXPECT_EQ(roman_numeral(3999, true), "MMMCMXCIX");
}

}  // namespace
}  // namespace document

namespace document {
namespace {

struct Laid {
  Fixture f;
  // Stops short of layout: the document is parsed and its render tree built, with the viewport
  // width set first. Each test calls layout itself, so it can change the viewport or the document
  // before that.
  explicit Laid(const std::string& html) {
    f.c.viewport_width = 320;
    f.wd->document.emplace(folia::document_from_html(html, "", *f.wd->names, f.wd->handle));
    folia::build_render_tree(*f.wd->document, f.wd->handle);
  }
  folia::Document& doc() { return *f.wd->document; }
  std::string text_of(folia::ElementId id) { return std::string(folia::text_element_shown_text(doc().elements[id])); }
};

TEST(Layout, HiddenTextsAreCountedButNotVisible) {
  Laid l("<body><div style=\"display:none\">hidden</div><p>shown</p></body>");
  const LayoutOutcome r = container_layout_document(*l.f.wd, 320);
  EXPECT_FALSE(r.over_budget);
  EXPECT_GT(r.boxes, 0u);
  std::vector<std::string> remeasured, visible;
  for (folia::ElementId id : l.f.wd->remeasure_texts) remeasured.push_back(l.text_of(id));
  for (folia::ElementId id : l.f.wd->visible_texts) visible.push_back(l.text_of(id));
  // Both texts are queued for measuring, but the one under display:none must not reach the visible
  // list.
  EXPECT_EQ(remeasured, (std::vector<std::string>{"hidden", "shown"}));
  EXPECT_EQ(visible, std::vector<std::string>{"shown"});
  EXPECT_TRUE(l.f.c.breakable_texts.empty());
  EXPECT_TRUE(l.doc().laid_out);
  EXPECT_NE(l.doc().paint_stamp, 0u);
  // Every element reached counts in the budget, hidden ones too.
  EXPECT_GE(l.doc().render_items.layout.box_limit, 100'000u + 50 * 6);
}

// Word spacing makes the layout need widths between spaces, and letter spacing needs them cluster
// by cluster, so "a b" is queued by piece and "xy" by letter. Without the queue each piece would
// be asked for alone.
TEST(Layout, SpacedTextsAreQueuedByPiece) {
  Laid l("<body><p style=\"word-spacing:3px\">a b\xC2\xA0" "c</p><p style=\"word-spacing:3px\">abc</p>"
         "<p style=\"letter-spacing:2px;word-spacing:3px\">xy</p></body>");
  container_layout_document(*l.f.wd, 320);
  std::string batch;
  for (const std::string& line : l.f.client.log()) {
    if (line.starts_with("64 ")) batch += line;
  }
  // One request for the texts re-measured, one for the pieces they lack.
  EXPECT_EQ(l.f.count("64 "), 2u);
  EXPECT_EQ(l.f.count("61 "), 0u);
  for (const char* piece : {":\"a\"", ":\" \"", ":\"b\"", ":\"\xC2\xA0\"", ":\"c\"", ":\"x\"", ":\"y\""}) {
    EXPECT_NE(batch.find(piece), std::string::npos) << piece << " in " << batch;
  }
}

// More distinct texts than a face's cache holds: measured in batched
// requests (1,024 texts a request), none on its own, each width right; the
// cache keeps the newest widths.
TEST(Layout, TextsPastTheCacheAreMeasuredInBatches) {
  std::string html = "<body>";
  for (int i = 0; i < 5000; ++i) html += "<p>t" + std::to_string(i) + "</p>";
  Laid l(html + "</body>");
  container_layout_document(*l.f.wd, 320);
  EXPECT_EQ(l.f.count("61 "), 0u);
  // 5,000 / 1,024 rounds up to five requests.
  EXPECT_EQ(l.f.count("64 "), 5u);
  std::size_t texts = 0;
  for (folia::ElementId id = 0; id < l.doc().elements.size(); ++id) {
    const folia::Element& e = l.doc().elements[id];
    if (e.kind != folia::ElementKind::kText) continue;
    ++texts;
    EXPECT_EQ(e.text_width, 10.0f * static_cast<float>(folia::text_element_shown_text(e).size()))
        << folia::text_element_shown_text(e);
  }
  EXPECT_EQ(texts, 5000u);
  const FontFace& face = l.f.c.faces.begin()->second;
  // The first 904 widths have left the cache by now, yet the loop above found each one right,
  // because an element keeps its own width.
  EXPECT_EQ(face.width_cache.size(), kMaxFaceWidths);
  EXPECT_TRUE(face.width_cache.contains("t4999"));
  EXPECT_FALSE(face.width_cache.contains("t0"));
  // A second layout asks nothing.
  const std::size_t requests = l.f.client.log().size();
  container_layout_document(*l.f.wd, 320);
  EXPECT_EQ(l.f.client.log().size(), requests);
}

TEST(Layout, ViewportGenerationPassNumberBudgetAndDeferredRoots) {
  Laid l("<body><p>text</p></body>");
  folia::Document& doc = l.doc();
  l.f.c.viewport_width = 1;
  container_layout_document(*l.f.wd, 320);
  const std::uint64_t generation = doc.render_items.layout.viewport_generation;
  l.f.c.viewport_width = 1.00005;
  container_layout_document(*l.f.wd, 320);
  // A change this small doesn't count as a new viewport, so items laid out for the old one stay
  // valid.
  EXPECT_EQ(doc.render_items.layout.viewport_generation, generation);
  l.f.c.viewport_width = 1.0001;
  container_layout_document(*l.f.wd, 320);
  // This step is no larger than the one before it, yet it counts: tiny changes can't add up
  // unnoticed.
  EXPECT_EQ(doc.render_items.layout.viewport_generation, generation + 1);
  doc.layout_serial = 0xFFFFFFFFu;
  doc.relayout_roots.push_back(folia::RenderItemRef{0, 12345});  // a freed slot's reference
  container_layout_document(*l.f.wd, 320);
  // The pass number wraps past 0 and goes on at 1.
  EXPECT_EQ(doc.layout_serial, 1u);
  // A root whose slot no longer matches is dropped from the list, not followed.
  EXPECT_TRUE(doc.relayout_roots.empty());
  // Out of budget once: never laid out again, the texts still measured.
  doc.render_items.layout.box_limit_exceeded = 1;
  doc.elements[l.f.wd->visible_texts[0]].text_width_stale = true;
  const LayoutOutcome r = container_layout_document(*l.f.wd, 320);
  EXPECT_TRUE(r.over_budget);
  EXPECT_EQ(r.boxes, 0u);
  EXPECT_FALSE(doc.elements[l.f.wd->visible_texts[0]].text_width_stale);
  // Three viewport passes, the wrapped one and the one over budget: a pass that lays nothing out
  // is counted too.
  EXPECT_EQ(l.f.wd->layout_count, 5u);
}

TEST(Paint, RootLayerOrBoxThenChildrenAndPassesDoNotShareItems) {
  Laid plain(
      "<html style=\"display:block\"><body style=\"display:block\">"
      "<div style=\"display:block;height:10px;background:#00ff00\"></div></body></html>");
  container_layout_document(*plain.f.wd, 320);
  const folia::DisplayList first = container_paint_document(*plain.f.wd);
  const folia::DisplayList second = container_paint_document(*plain.f.wd);
  EXPECT_EQ(testing::display_list_lines(first), testing::display_list_lines(second));
  ASSERT_FALSE(first.empty());
  // Painting hands its items to the caller. Anything left here would turn up again in the next
  // pass.
  EXPECT_TRUE(plain.f.c.paint.items.empty());
  Laid layered("<html style=\"opacity:0.5\"><body></body></html>");
  container_layout_document(*layered.f.wd, 320);
  const folia::DisplayList items = container_paint_document(*layered.f.wd);
  ASSERT_FALSE(items.empty());
  // Opacity on the root wraps the whole page in a layer, so the list must begin and end with it.
  EXPECT_EQ(items.front().kind, folia::PaintKind::kLayerBegin);
  EXPECT_EQ(items.back().kind, folia::PaintKind::kLayerEnd);
}

// A box of 20 tiled gradient layers, over 3,000 tiles each: one paint records
// the first 65,536 gradient items and counts the rest left out; the next
// paint has the whole bound again and the count adds up until it is taken.
TEST(Paint, GradientItemsStopAtThePaintBound) {
  std::string images, sizes;
  for (int i = 0; i < 20; ++i) {
    images += (i ? "," : "") + std::string("linear-gradient(red,blue)");
    sizes += (i ? "," : "") + std::string("5px 7.5px");
  }
  Laid l("<html style=\"display:block\"><body style=\"display:block;margin:0\"><div style=\"display:block;width:320px;"
         "height:480px;background-image:" + images + ";background-size:" + sizes + "\"></div></body></html>");
  container_layout_document(*l.f.wd, 320);
  // The helper sets only the viewport width; the height is set here to match the box of 480 px.
  l.f.c.viewport_height = 480;
  const auto gradients = [](const folia::DisplayList& list) {
    return std::count_if(list.begin(), list.end(),
                         [](const auto& i) { return i.kind == folia::PaintKind::kLinearGradient; });
  };
  // At some 3,840 tiles a layer the 20 layers ask for about 76,800 items, so around 11,000 don't
  // fit.
  EXPECT_EQ(gradients(container_paint_document(*l.f.wd)), 65'536);
  const std::uint64_t left_out = l.f.c.paint.gradient_items_left_out;
  EXPECT_GT(left_out, 0u);
  EXPECT_EQ(gradients(container_paint_document(*l.f.wd)), 65'536);
  EXPECT_EQ(l.f.c.paint.gradient_items_left_out, 2 * left_out);
}

// Two layers of a 40-stop gradient over some 3,840 tiles pass the stops one
// paint records: the gradients up to the bound keep their stops, each one
// after it draws as its average colour.
TEST(Paint, GradientStopsPastThePaintBoundDrawTheirAverage) {
  std::string stops;
  // Even stops are red and odd ones blue, placed from 0% to 97.5% in steps of 2.5%.
  for (int k = 0; k < 40; ++k) stops += (k % 2 ? ",#0000ff " : ",#ff0000 ") + std::to_string(k * 2.5) + "%";
  const std::string layer = "linear-gradient(90deg" + stops + ")";
  Laid l("<html style=\"display:block\"><body style=\"display:block;margin:0\"><div style=\"display:block;width:320px;"
         "height:480px;background-image:" + layer + "," + layer + ";background-size:5px 7.5px\"></div></body></html>");
  container_layout_document(*l.f.wd, 320);
  l.f.c.viewport_height = 480;
  std::uint64_t kept_stops = 0, averaged = 0, resolved = 0;
  for (const auto& i : container_paint_document(*l.f.wd)) {
    if (i.kind != folia::PaintKind::kLinearGradient) continue;
    // The number of points tells the two outcomes apart: an averaged gradient has exactly two,
    // both of one colour.
    if (i.points.size() > 2) {
      resolved = i.points.size();
      kept_stops += resolved;
    } else {
      ASSERT_EQ(i.points.size(), 2u);
      EXPECT_EQ(i.points[0][1], i.points[1][1]);  // one colour, neither red nor blue alone
      EXPECT_NE(i.points[0][1], 0xFF0000FFu);
      EXPECT_NE(i.points[0][1], 0xFFFF0000u);
      ++averaged;
    }
  }
  EXPECT_LE(kept_stops, kMaxGradientStopsPerPaint);
  // The gradients are all alike, so one more would have passed the bound. Together with the check
  // above this shows the bound is used up in whole gradients, never by cutting one short.
  EXPECT_GT(kept_stops + resolved, kMaxGradientStopsPerPaint);
  EXPECT_GT(averaged, 0u);
  EXPECT_EQ(l.f.c.paint.gradients_averaged, averaged);
}

}  // namespace
}  // namespace document
