/*
 * Checks how image sources named by canvases and data URLs become records in a store, using a fake
 * client in place of the real renderer. Each test builds its own fixture, loads source strings
 * through it, then compares the stored record, the diagnostics and the requests the client logged.
 * The cases share one distinction: canvas records depend on a live canvas of the same size and are
 * left out of the source and byte totals, while data sources, refused ones included, are stored
 * and counted.
 */
#include "document/images.h"

#include <gtest/gtest.h>

#include "document/testing/fake_client.h"

namespace document {
namespace {

struct Store {
  Store() : end(client.sink(), remote::RendererCaps()) {}
  void load(std::string_view s) { load_image_source(context, s); }
  // The pointer refers into the map, so it is good only until a later load drops that record; the
  // tests look it up again after each load.
  const ImageRecord* record(std::string_view s) {
    const auto it = store.images.find(s);
    return it == store.images.end() ? nullptr : &it->second;
  }
  std::size_t image_requests() {
    std::size_t n = 0;
    for (const std::string& l : client.log()) n += l.starts_with("62 ");
    return n;
  }

  // Declaration order matters here: the renderer end is constructed over the client's sink, and
  // the context, declared last, refers to the four members above it.
  testing::FakeClient client;
  remote::RendererEnd end;
  ImageStore store;
  std::vector<CanvasEntry> canvases;
  std::vector<std::string> diagnostics;
  ImageContext context{store, canvases, diagnostics, &end};
};

TEST(Images, CanvasRecordsFollowTheirCanvas) {
  Store s;
  s.canvases = {{3, 300, 150}};
  s.load("qw-canvas:3/300x150");
  ASSERT_TRUE(s.record("qw-canvas:3/300x150"));
  // The canvas grows while its old record stays in the store. Asking again for the old source
  // still finds that record, because a stored source is not checked against the canvas a second
  // time.
  s.canvases = {{3, 300, 200}};
  s.load("qw-canvas:3/300x150");  // already stored: kept
  ASSERT_TRUE(s.record("qw-canvas:3/300x150"));
  EXPECT_TRUE(s.diagnostics.empty());
  s.load("qw-canvas:3/300x200");  // drops the stale record
  EXPECT_FALSE(s.record("qw-canvas:3/300x150"));
  ASSERT_TRUE(s.record("qw-canvas:3/300x200"));
  EXPECT_EQ(s.record("qw-canvas:3/300x200")->height, 200);
  // A refused canvas source leaves no record behind, so each load is judged afresh and reported
  // again. A refused data source is stored and reported once.
  s.load("qw-canvas:3/1x1");
  s.load("qw-canvas:3/1x1");
  EXPECT_EQ(s.diagnostics, (std::vector<std::string>{"image refused: qw-canvas:3/1x1", "image refused: qw-canvas:3/1x1"}));
  EXPECT_EQ(s.store.sources, 0u);
  EXPECT_EQ(s.store.bytes, 0u);
}

TEST(Images, CanvasSourceText) {
  struct Row {
    const char* source;
    bool stored;
  };
  // Blanks and a plus sign may come before a number, and text after the height is ignored, but a
  // blank between a number and the separator after it refuses the source.
  const Row rows[] = {
      {"qw-canvas:3/300x150", true},
      {"qw-canvas: +3/ 300x 150 and more", true},
      {"qw-canvas:3 /300x150", false},
      {"qw-canvas:3/300 x150", false},
      {"qw-canvas:/300x150", false},
      {"qw-canvas:3/300x", false},
      {"qw-canvas:3/300", false},
      {"qw-canvas:", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    Store s;
    s.canvases = {{3, 300, 150}};
    s.load(r.source);
    EXPECT_EQ(s.record(r.source) != nullptr, r.stored);
    EXPECT_EQ(s.diagnostics.size(), r.stored ? 0u : 1u);
  }
  // The text after the prefix is read up to its first NUL byte.
  Store s;
  s.canvases = {{3, 300, 150}};
  // The visible text is 19 bytes, then a NUL and an x make 21. Parsing stops at the NUL, yet the
  // record is found under all 21 bytes.
  const std::string with_nul("qw-canvas:3/300x150\0x", 21);
  s.load(with_nul);
  EXPECT_TRUE(s.record(with_nul));
}

TEST(Images, SignedDigitsWrapIn32Bits) {
  Store s;
  // The expected id is computed with the same wrap: 100000000003 less 23 times 4294967296 leaves
  // 1215752195, which fits a signed 32-bit value.
  std::uint32_t twelve = 0;
  for (char c : std::string_view("100000000003")) twelve = twelve * 10 + static_cast<std::uint32_t>(c - '0');
  s.canvases = {{INT32_MIN, 1, 1}, {static_cast<std::int32_t>(twelve), 1, 1}};
  s.load("qw-canvas:-2147483648/1x1");
  s.load("qw-canvas:100000000003/1x1");
  ASSERT_TRUE(s.record("qw-canvas:-2147483648/1x1"));
  EXPECT_EQ(s.record("qw-canvas:-2147483648/1x1")->canvas, INT32_MIN);
  ASSERT_TRUE(s.record("qw-canvas:100000000003/1x1"));
  EXPECT_EQ(s.record("qw-canvas:100000000003/1x1")->canvas, static_cast<std::int32_t>(twelve));

  std::size_t p = 0;
  // 2147483649 held in 32 bits reads as -2147483647 when signed, and the minus sign turns that
  // into INT32_MAX. The position stops at index 13, on the x.
  SignedRead r = parse_sign_int(" \t-2147483649x", p);
  EXPECT_TRUE(r.digits);
  EXPECT_EQ(r.value, INT32_MAX);
  EXPECT_EQ(p, 13u);
  p = 0;
  r = parse_sign_int(" -x", p);
  EXPECT_FALSE(r.digits);
  // The blank and the sign stay consumed even though no digit follows, so callers must test digits
  // and not the position.
  EXPECT_EQ(p, 2u);
}

TEST(Images, DataSources) {
  struct Row {
    const char* source;
    bool asked;     // a client request
    bool vector;
    bool refused;
  };
  // Tabs, newlines and leading control bytes are tolerated, but a source without a comma after its
  // type is refused. The literal with \x01 is split because the d and a that follow would
  // otherwise be read as more hex digits.
  const Row rows[] = {
      {"data:image/png,1x1", true, false, false},
      {"DATA:IMAGE/PNG,4x4", true, false, false},
      {"data: image/JPEG ;base64,1x1", true, false, false},
      {"\tda\nta:image/gif,1x1 ", true, false, false},
      {"data:image/webp;x,1x1", true, false, false},
      {"data:image/png;x\n,1x1", true, false, false},
      {"data:ima\tge/png,1x1", true, false, false},
      {" \x01" "data:image/png,1x1", true, false, false},
      {"dat,a:image/png,1x1", false, false, true},
      {"data:image/png;", false, false, true},
      {"data:image/jpg,1x1", true, false, false},
      {" data:image/svg+xml,<svg/>", false, true, false},
      {"data:image/svg+xml;utf8,<svg/>", false, true, false},
      {"data:text/plain,hello", false, false, true},
      {"data:image/png", false, false, true},
      {"data:image/png;base64", false, false, true},
      {"data:", false, false, true},
      {"https://example.com/a.png", false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    Store s;
    s.load(r.source);
    const ImageRecord* rec = s.record(r.source);
    ASSERT_TRUE(rec);
    EXPECT_EQ(s.image_requests(), r.asked ? 1u : 0u);
    EXPECT_EQ(rec->vector, r.vector ? 1 : 0);
    EXPECT_EQ(s.diagnostics.size(), r.refused ? 1u : 0u);
    EXPECT_EQ(s.store.sources, 1u);
    EXPECT_EQ(s.store.bytes, std::string_view(r.source).size());
  }
}

TEST(Images, RefusedOnceWithTheFirst80Bytes) {
  Store s;
  const std::string source = "data:text/plain," + std::string(65, 'a');
  ASSERT_EQ(source.size(), 81u);
  s.load(source);
  s.load(source);
  EXPECT_EQ(s.diagnostics, std::vector<std::string>{"image refused: " + source.substr(0, 80)});
  EXPECT_EQ(image_refusal_text("short"), "image refused: short");
}

TEST(Images, StateCutsAtNulAndNeedsAnIdOrAVector) {
  Store s;
  const std::string with_nul("data:image/png,2x3\0tail", 23);
  ImageState st = image_state_for_source(s.context, with_nul);
  EXPECT_TRUE(st.known);
  EXPECT_EQ(st.key, 1u);
  // The size comes from the text before the NUL, and the record is keyed by that cut text, unlike
  // a direct load.
  EXPECT_EQ(st.width, 2);
  EXPECT_EQ(st.height, 3);
  EXPECT_TRUE(s.record("data:image/png,2x3"));
  EXPECT_EQ(s.store.images.size(), 1u);
  EXPECT_FALSE(image_state_for_source(s.context, "data:image/png,nosize").known);  // status 0
  EXPECT_FALSE(image_state_for_source(s.context, "data:text/plain,x").known);

  // Without a remote a raster source is a failed request.
  ImageStore store;
  std::vector<CanvasEntry> canvases;
  std::vector<std::string> diagnostics;
  ImageContext none{store, canvases, diagnostics, nullptr};
  load_image_source(none, "data:image/png,2x3");
  EXPECT_EQ(store.images.at("data:image/png,2x3").id, 0u);
  EXPECT_EQ(store.requests, 1u);
}

// The store is keyed by the source's bytes, not a copy of them: long sources
// that differ in one late byte, or only in length, are records of their own.
TEST(Images, LongSourcesDifferingLateAreSeparateRecords) {
  Store s;
  const std::string body(64 * 1024, 'A');
  const std::string a = "data:image/png;base64," + body + "a,4x4";
  const std::string b = "data:image/png;base64," + body + "b,4x4";
  const std::string c = "data:image/png;base64," + body + "bb,4x4";
  for (const std::string* source : {&a, &b, &c, &a}) s.load(*source);
  EXPECT_EQ(s.store.images.size(), 3u);
  EXPECT_EQ(s.image_requests(), 3u);
  ASSERT_TRUE(s.record(a) && s.record(b) && s.record(c));
  EXPECT_NE(s.record(a)->id, s.record(b)->id);
  EXPECT_NE(s.record(b)->id, s.record(c)->id);
  EXPECT_FALSE(s.record("data:image/png;base64," + body + "c,4x4"));
}

TEST(Images, OversizedSourceIsStoredAsZerosWithoutARequest) {
  Store s;
  // The prefix is 15 bytes long, so the whole source is one byte over an eighth of the limit,
  // 4194304 + 1.
  const std::string source = "data:image/png," + std::string(kMaxImageBytes / 8 + 1 - 15, 'a');
  ASSERT_EQ(source.size(), 4'194'305u);
  s.load(source);
  const ImageRecord* r = s.record(source);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, 0u);
  EXPECT_EQ(r->width, 0);
  EXPECT_EQ(s.image_requests(), 0u);
  // Holding back the request is not a channel failure, so later requests could still go out. The
  // attempt still counts in the store's own request total.
  EXPECT_EQ(remote::first_failure(s.end), "");
  EXPECT_EQ(s.store.requests, 1u);
  EXPECT_EQ(s.store.bytes, 4'194'305u);
}

TEST(Images, ByteLimit) {
  Store s;
  // Eight sources of 4 MiB fill the 32 MiB exactly; one more byte is refused.
  for (char c = 'a'; c < 'i'; ++c) s.load("data:text/plain," + std::string(4'194'304 - 16, c));
  // Refused sources fill the limit as well: the prefix is 16 bytes, so each source is exactly
  // 4194304 bytes, and each adds its own refusal notice.
  EXPECT_EQ(s.store.bytes, kMaxImageBytes);
  EXPECT_EQ(s.diagnostics.size(), 8u);
  s.load("data:image/png,1x1");
  // The second source past the limit adds no further notice, which is why the count stops at nine.
  s.load("data:image/png,2x2");
  EXPECT_FALSE(s.record("data:image/png,1x1"));
  EXPECT_EQ(s.diagnostics.size(), 9u);
  EXPECT_EQ(s.diagnostics.back(), "image limit: 8 sources, 33554432 bytes");
  EXPECT_EQ(s.image_requests(), 0u);
}

}  // namespace
}  // namespace document
