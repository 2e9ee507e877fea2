#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

TEST(Cstd, FormatG) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0001, "0.0001"},  {0.00001, "1e-05"},       {123456, "123456"},
      {1234567, "1.23457e+06"}, {100000, "100000"}, {1000000, "1e+06"},
      {0.5, "0.5"},        {-0.0, "-0"},             {0.0, "0"},
      {2.50, "2.5"},       {1.5e-7, "1.5e-07"},      {1e100, "1e+100"},
      {-3.25, "-3.25"},    {999999.5, "1e+06"},      {50, "50"},
      {std::nan(""), "nan"}, {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(cstd_format_g(c.value), c.text) << c.text;
  EXPECT_EQ(cstd_format_g(-std::nan("")), "-nan");
}

TEST(Cstd, FormatFixed) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "2"},       {3.5, 0, "4"},   {-0.0001, 3, "-0.000"}, {1.005, 2, "1.00"},
      {12.901999473571777, 6, "12.901999"}, {0.818, 6, "0.818000"}, {-12, 1, "-12.0"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(cstd_format_fixed(c.value, c.decimals), c.text) << c.text;
  EXPECT_EQ(cstd_format_fixed(1e300, 0).size(), 301u);
}

}  // namespace
}  // namespace cstd
