/*
 * Pins down the exact debug strings of a span and the ranges for which slicing the source gives
 * nothing instead of text.
 */
#include "kelvo-safe/azu/azu_span/span.h"

#include <gtest/gtest.h>

namespace kelvo::azu {

TEST(Span, DebugForms) {
  EXPECT_EQ(span_debug({0, 0}), "Span { start: 0, end: 0 }");
  EXPECT_EQ(span_debug({16, 255}, false, true), "Span { start: 0x10, end: 0xff }");
  EXPECT_EQ(span_debug({1, 2}, true), "Span {\n    start: 1,\n    end: 2,\n}");
}

TEST(Span, TextRefusesBadRanges) {
  std::string_view src = "a\xC3\xA9z";  // a é z
  EXPECT_EQ(span_text({0, 4}, src), src);
  // é fills bytes 1 and 2, so {1, 3} holds it whole while {2, 3} would begin on its second byte.
  EXPECT_EQ(span_text({1, 3}, src), "\xC3\xA9");
  EXPECT_FALSE(span_text({2, 3}, src));  // inside é
  EXPECT_FALSE(span_text({3, 2}, src));  // reversed
  EXPECT_FALSE(span_text({0, 5}, src));  // past the end
  EXPECT_EQ(span_text({4, 4}, src), "");
}

}  // namespace kelvo::azu
