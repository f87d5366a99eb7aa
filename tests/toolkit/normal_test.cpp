#include "toolkit/normal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace zva::toolkit {
namespace {

struct QuantileCase {
  double p;
  double expected;   // published value
  double tolerance;  // half a unit in its last printed digit, at least one ulp
};

// The second argument is formed as 1 - p, as the value-at-risk models do, so
// the upper and lower 5% quantiles differ in their last digits.
const QuantileCase kQuantileCases[] = {
    {0.95, 1.6448536269514722, 2.3e-16},
    {0.05, -1.644853626951473, 5e-16},
    {0.975, 1.959963984540054, 5e-16},
    {0.99, 2.326347874040841, 5e-16},
    {0.5, 0.0, 1e-15},
};

TEST(NormalQuantile, PublishedValues) {
  for (const QuantileCase& c : kQuantileCases) {
    SCOPED_TRACE(c.p);
    EXPECT_NEAR(normal_quantile(c.p, 1.0 - c.p), c.expected, c.tolerance);
    // The rational start value is already close (Odeh-Evans: about 1.5e-8).
    EXPECT_NEAR(normal_quantile_start(c.p), c.expected, 1e-7);
  }
}

TEST(NormalQuantile, InvertsTheDistributionFunctionAcrossTheAcceptedRange) {
  const double levels[] = {1e-8, 1e-6, 0.001, 0.1, 0.3, 0.7, 0.9, 0.999, 0.99999999};
  for (double p : levels) {
    SCOPED_TRACE(p);
    const double x = normal_quantile(p, 1.0 - p);
    // Phi(x) from the C library's complementary error function.
    const double phi = 0.5 * std::erfc(-x / std::sqrt(2.0));
    EXPECT_NEAR(phi, p, 1e-13 * std::min(p, 1.0 - p) + 1e-16);
    EXPECT_EQ(x < 0.0, p < 0.5);
  }
}

TEST(NormalCdf, MatchesErfcInEveryInterval) {
  // Points in the central interval (|x| <= 0.66291), the middle one (up to
  // sqrt 32) and the far tail, on both sides.
  const double points[] = {-37.5, -20.0, -8.0, -5.7, -5.6, -3.0, -1.0, -0.66, -0.1, -1e-20,
                           1e-20, 0.3,   0.66, 0.7,  1.5,  4.0,  5.65, 5.66, 7.0,  9.0};
  for (double x : points) {
    SCOPED_TRACE(x);
    double cum = -1.0;
    double ccum = -1.0;
    normal_cdf(x, cum, ccum);
    const double lower = 0.5 * std::erfc(-x / std::sqrt(2.0));
    const double upper = 0.5 * std::erfc(x / std::sqrt(2.0));
    // Relative error grows with x^2 through the split of the exponential.
    const double rel = 1e-14 * std::max(1.0, x * x);
    EXPECT_NEAR(cum, lower, rel * lower);
    EXPECT_NEAR(ccum, upper, rel * upper);
  }
}

TEST(NormalCdf, CentreAndUnderflow) {
  double cum;
  double ccum;
  normal_cdf(0.0, cum, ccum);
  EXPECT_EQ(cum, 0.5);
  EXPECT_EQ(ccum, 0.5);
  // Phi(-40) is about 4e-350, below the smallest normal double: written as 0.
  normal_cdf(-40.0, cum, ccum);
  EXPECT_EQ(cum, 0.0);
  EXPECT_EQ(ccum, 1.0);
  normal_cdf(40.0, cum, ccum);
  EXPECT_EQ(cum, 1.0);
  EXPECT_EQ(ccum, 0.0);
  normal_cdf(1.6448536269514722, cum, ccum);
  EXPECT_NEAR(cum, 0.95, 1e-16);
}

TEST(MachineConstants, AgreeWithTheLanguage) {
  EXPECT_EQ(real_machine_constant(0), DBL_EPSILON);
  EXPECT_EQ(real_machine_constant(1), DBL_EPSILON);
  EXPECT_EQ(real_machine_constant(2), DBL_MIN);
  EXPECT_EQ(real_machine_constant(3), DBL_MAX);
  EXPECT_EQ(real_machine_constant(4), DBL_MAX);
  const int expected[10] = {std::numeric_limits<int>::radix, std::numeric_limits<int>::digits, std::numeric_limits<int>::max(),
                            FLT_RADIX, FLT_MANT_DIG, FLT_MIN_EXP, FLT_MAX_EXP, DBL_MANT_DIG,
                            DBL_MIN_EXP, DBL_MAX_EXP};
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(int_machine_constant(i), expected[i - 1]);
  }
}

TEST(PolynomialEval, HornerInAscendingCoefficients) {
  const double a[4] = {1.0, -2.0, 3.0, 0.5};
  // 1 - 2x + 3x^2 + 0.5x^3 at x = 2: 1 - 4 + 12 + 4.
  EXPECT_EQ(polynomial_eval(a, 4, 2.0), 13.0);
  EXPECT_EQ(polynomial_eval(a, 1, 2.0), 1.0);
}

}  // namespace
}  // namespace zva::toolkit
