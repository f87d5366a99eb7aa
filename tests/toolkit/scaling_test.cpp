// Power-of-two scaling: the shift that brings a largest entry into a binade,
// checked against the binade itself, and the exactness of the scaling.
#include "toolkit/scaling.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace zva::toolkit {
namespace {

TEST(PowerOfTwoShift, BringsTheLargestEntryIntoTheBinade) {
  struct Case {
    const char* name;
    double largest;
  };
  const Case kCases[] = {
      {"one", 1.0},
      {"just below one", std::nextafter(1.0, 0.0)},
      {"one half", 0.5},
      {"a negative entry", -3.0},
      {"1e-4", 1e-4},
      {"largest double", DBL_MAX},
      {"smallest normal", DBL_MIN},
      {"smallest subnormal", DBL_TRUE_MIN},
      {"a subnormal", 3 * DBL_TRUE_MIN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const int top : {0, 1}) {
      SCOPED_TRACE(top);
      const int k = power_of_two_shift(c.largest, top);
      // Exact in long double whatever k is.
      const long double scaled = std::ldexp(std::fabs(static_cast<long double>(c.largest)), k);
      EXPECT_GE(scaled, std::ldexp(1.0L, top - 1));
      EXPECT_LT(scaled, std::ldexp(1.0L, top));
    }
  }
}

TEST(ScaleByPowerOfTwo, ScalesExactlyAndBack) {
  // Entries spanning the normal range: scaled by 2^k and back they keep every
  // bit while neither step leaves it.
  const std::vector<double> x = {1.0, -0.1, 3e-200, -7e250, 0.0, 1.0 / 3.0};
  for (const int k : {-40, -1, 1, 40}) {
    SCOPED_TRACE(k);
    std::vector<double> y = x;
    scale_by_power_of_two(static_cast<std::int64_t>(y.size()), k, y.data());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], x[i] * std::ldexp(1.0, k)) << i;
    scale_by_power_of_two(static_cast<std::int64_t>(y.size()), -k, y.data());
    EXPECT_EQ(y, x);
  }
}

}  // namespace
}  // namespace zva::toolkit
