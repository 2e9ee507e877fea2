#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cstd/cstd.h"

namespace cstd {
namespace {

TEST(Cstd, Atoi) {
  struct Case {
    std::string text;
    std::int32_t value;
    std::size_t used;
  } cases[] = {
      {"42", 42, 2},
      {" \t\n\v\f\r-17px", -17, 9},
      {"+5", 5, 2},
      {"", 0, 0},
      {"-", 0, 0},
      {"  +x", 0, 0},
      {"2147483647", 2147483647, 10},
      {"2147483648", 2147483647, 10},
      {"-2147483648", -2147483647 - 1, 11},
      {"-99999999999999999999", -2147483647 - 1, 21},
      {"12.5", 12, 2},
  };
  for (const Case& c : cases) {
    IntRead r = cstd_atoi(c.text.data(), c.text.size());
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.used, c.used) << c.text;
  }
  // The length bounds the read: no digit is taken beyond it.
  IntRead r = cstd_atoi("123", 2);
  EXPECT_EQ(r.value, 12);
}

TEST(Cstd, Strtod) {
  struct Case {
    std::string text;
    float value;
    std::size_t used;
  } cases[] = {
      {"1.5", 1.5f, 3},   {"-.5em", -0.5f, 3}, {"3.", 3.0f, 2},      {"2e3", 2000.0f, 3},
      {"2e", 2.0f, 1},    {"2e+x", 2.0f, 1},   {"+7", 7.0f, 2},      {".", 0, 0},
      {"", 0, 0},         {"-", 0, 0},         {" 0.25 ", 0.25f, 5}, {"1e-400", 0, 6},
      {"abc", 0, 0},
  };
  for (const Case& c : cases) {
    FloatRead r = cstd_strtod(c.text.data(), c.text.size());
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.used, c.used) << c.text;
  }
  FloatRead big = cstd_strtod("1e999", 5);
  EXPECT_TRUE(std::isinf(big.value));
  EXPECT_EQ(cstd_strtod("1.25", 3).value, 1.2f);
}

}  // namespace
}  // namespace cstd
