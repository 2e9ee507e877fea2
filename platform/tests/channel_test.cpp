/*
 * Checks how a handle passed as decimal text becomes an owned stream, and which handles are closed
 * when it does not. The text cases call the parser directly; the adoption cases install a FakeOs
 * through FakeOsScope, call adopt_channel and then read the fake's closed list. Each fake is
 * declared before its scope, so it is still there when the scope puts the earlier table back.
 */
#include "platform/channel.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tests/fake_os.h"

namespace platform {
namespace {

using testing::FakeOs;
using testing::FakeOsScope;

// Plain digits from 1 to 2^64 - 1 are accepted; 18446744073709551616 is 2^64 and must be refused,
// not wrapped to 0.
TEST(HandleText, Parsing) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"", std::nullopt},
      {"0", std::nullopt},
      {"03", std::nullopt},
      {"+3", std::nullopt},
      {"-3", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"3a", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"3", 3},
      {"18446744073709551615", 18446744073709551615ull},
      {"2147483647", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_handle_text(c.text), c.value) << '"' << c.text << '"';
}

TEST(AdoptChannel, OwnsThePipeAndThreeEventsAndReleasesThemInReverse) {
  FakeOs fake;
  FakeOsScope scope(fake);
  auto stream = adopt_channel("42");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->pipe_handle(), 42u);
  EXPECT_EQ(stream->cancel_handle(), 100u);
  EXPECT_EQ(stream->read_event_handle(), 101u);
  EXPECT_EQ(stream->write_event_handle(), 102u);
  EXPECT_TRUE(fake.closed.empty());
  stream.reset();
  EXPECT_EQ(fake.closed, (std::vector<OsHandle>{102, 101, 100, 42}));
}

TEST(AdoptChannel, ReservedValuesAreRefusedUntouched) {
  FakeOs fake;
  FakeOsScope scope(fake);
  // 18446744073709551610 is 0xFFFFFFFFFFFFFFFA, the lowest value of the fake's upper reserved
  // range.
  for (const char* text : {"18446744073709551615", "18446744073709551614", "18446744073709551610"})
    EXPECT_EQ(adopt_channel(text), nullptr) << text;
  EXPECT_TRUE(fake.closed.empty());
}

TEST(AdoptChannel, EveryWrongKindIsClosedAndRefused) {
  for (PipeKind kind : {PipeKind::not_pipe, PipeKind::query_failed, PipeKind::server_end, PipeKind::message_mode}) {
    FakeOs fake;
    fake.kind = kind;
    FakeOsScope scope(fake);
    EXPECT_EQ(adopt_channel("42"), nullptr);
    EXPECT_EQ(fake.closed, std::vector<OsHandle>{42});
    EXPECT_EQ(fake.next, 100u);  // no event was made
  }
  FakeOs fake;
  // The pipe kind keeps its accepted default here, so the refusal comes from the inheritance step
  // alone.
  fake.inheritance_ok = false;
  FakeOsScope scope(fake);
  EXPECT_EQ(adopt_channel("42"), nullptr);
  EXPECT_EQ(fake.closed, std::vector<OsHandle>{42});
}

TEST(AdoptChannel, AFailedEventClosesTheEventsMadeAndThePipe) {
  // Indexed by the events made before the failure: with 2, handles 101 and 100 are closed before
  // pipe 42.
  const std::vector<OsHandle> expected[] = {{42}, {100, 42}, {101, 100, 42}};
  for (int made = 0; made < 3; ++made) {
    FakeOs fake;
    fake.events_before_failure = made;
    FakeOsScope scope(fake);
    EXPECT_EQ(adopt_channel("42"), nullptr);
    EXPECT_EQ(fake.closed, expected[made]) << made;
  }
}

}  // namespace
}  // namespace platform
