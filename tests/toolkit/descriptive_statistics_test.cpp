// Weighted and missing-value moments, variances, semivariance and the
// covariance/correlation conversions: the single-precision switches, the
// rounding of the integer power of the decay factor, missing values, the
// total-weight floor, and variances that rounding would make negative.
// References are hand calculations (the integer power is spelled out as the
// square-and-multiply sequence it is defined to be).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "toolkit/statistics.h"

namespace {

using namespace zva::toolkit;
using V = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(EwmaMeans, WeightsAndSwitches) {
  const V column = {1, 2, 3};
  const struct {
    const char* name;
    double lambda;
    double expected;
  } kCases[] = {
      {"lambda 1 is the plain mean", 1.0, 2.0},
      // 1 - 1e-4 in single precision is 0.9999000000025262: just above it
      // the unweighted mean, at the double 0.9999 (below it) the weights.
      {"just above the switch", 0.99990000001, 2.0},
      {"double 0.9999 is weighted", 0.9999,
       (1.0 / ((1.0 - 0.9999 * (0.9999 * 0.9999)) / (1.0 - 0.9999))) *
           (0.9999 * 0.9999 * 1 + 0.9999 * 2 + 1.0 * 3)},
      // Weights 1/4, 1/2, 1 and the normaliser 1/1.75.
      {"lambda one half", 0.5, (1.0 / 1.75) * (0.25 + 1.0 + 3.0)},
      // Below 1e-15 (single) the normaliser is 1: x(T) plus terms of order lambda.
      {"vanishing lambda", 1e-16, 1e-32 * 1 + 1e-16 * 2 + 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    double mean = -1.0;
    int info = 99;
    ewma_column_means(3, 1, column.data(), c.lambda, &mean, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(mean, c.expected);
  }
  double mean = -1.0;
  int info = 99;
  ewma_column_means(1, 1, column.data(), 0.5, &mean, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(mean, -1.0);
}

TEST(EwmaMeans, IntegerPowerRoundsBySquareAndMultiply) {
  // lambda^11 and lambda^12 for lambda = 0.9001, where square-and-multiply,
  // std::pow and eleven repeated products all round differently.
  const double l = 0.9001, l2 = l * l, l4 = l2 * l2, l8 = l4 * l4;
  const double p11 = (l * l2) * l8;  // bits of 11 = 1 + 2 + 8, lowest first
  const double p12 = l4 * l8;        // 12 = 4 + 8
  ASSERT_NE(p11, std::pow(l, 11));
  V column(12, 0.0);
  column[0] = 1.0;  // observation 1 of 12 carries lambda^11
  double mean = -1.0;
  int info = 99;
  ewma_column_means(12, 1, column.data(), l, &mean, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mean, (1.0 / ((1.0 - p12) / (1.0 - l))) * p11);
}

TEST(EwmaMoments, SecondMomentAndCovarianceWithMissingValues) {
  // 2-by-2 with rows (1, 2) and (3, 4).
  const V x = {1, 3, 2, 4};
  V c(4, kNaN);
  int info = 99;
  // Weights (0.5, 1), normaliser 1/1.5; not centred.
  ewma_second_moment(2, 2, x.data(), 0.5, c.data(), info);
  EXPECT_EQ(info, 0);
  const double d = 1.0 / 1.5;
  EXPECT_EQ(c, (V{d * (0.5 * 1 * 1 + 1.0 * 3 * 3), d * (0.5 * 1 * 2 + 1.0 * 3 * 4),
                  d * (0.5 * 1 * 2 + 1.0 * 3 * 4), d * (0.5 * 2 * 2 + 1.0 * 4 * 4)}));
  // Above the switch: X'X / (T - 1), not centred.
  ewma_second_moment(2, 2, x.data(), 1.0, c.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c, (V{10, 14, 14, 20}));
  c.assign(4, kNaN);
  ewma_covariance_missing(2, 2, x.data(), 1.0, c.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c, (V{10, 14, 14, 20}));
  // Weighted with missing values: rows (1, -1000) and (3, 4); the pair (1, 2)
  // sees only row 2, weight 1.
  const V gappy = {1, 3, -1000, 4};
  c.assign(4, kNaN);
  ewma_covariance_missing(2, 2, gappy.data(), 0.5, c.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c, (V{(0.5 * 1 + 1.0 * 9) / 1.5, 12, 12, 16}));
  // Column 2 missing everywhere (a NaN counts as missing): column 1 is kept.
  const V empty_column = {1, 3, kNaN, -2000};
  c.assign(4, kNaN);
  ewma_covariance_missing(2, 2, empty_column.data(), 0.5, c.data(), info);
  EXPECT_EQ(info, -9);
  EXPECT_EQ(c[0], (0.5 * 1 + 1.0 * 9) / 1.5);
  // A total weight not above 1e-5: lambda 0.05, only row 1 of 6 present
  // (weight 0.05^5, about 3e-7).
  const V early = {2, -1000, -1000, -1000, -1000, -1000};
  c.assign(4, kNaN);
  ewma_covariance_missing(6, 1, early.data(), 0.05, c.data(), info);
  EXPECT_EQ(info, -9);
  for (int T : {1, 0, -4}) {
    ewma_covariance_missing(T, 2, x.data(), 0.5, c.data(), info);
    EXPECT_EQ(info, -2);
    ewma_second_moment(T, 2, x.data(), 0.5, c.data(), info);
    EXPECT_EQ(info, -2);
  }
  // No columns: nothing to do, and nothing reaches BLAS.
  ewma_second_moment(3, 0, x.data(), 1.0, c.data(), info);
  EXPECT_EQ(info, 0);
  ewma_covariance_missing(3, 0, x.data(), 1.0, c.data(), info);
  EXPECT_EQ(info, 0);
}

TEST(MissingMeans, PresentValuesOnly) {
  // 3-by-2 with columns (1, -1000, 4) and (NaN, 2, -999); -999 is present.
  const V x = {1, -1000, 4, kNaN, 2, -999};
  V mean(2, -1.0);
  int info = 99;
  column_means_missing(3, 2, x.data(), mean.data(), info);
  EXPECT_EQ(info, 0);  // set on success, whatever it held
  EXPECT_EQ(mean, (V{2.5, -498.5}));
  mean.assign(2, -1.0);
  ewma_column_means_missing(3, 2, x.data(), 1.0, mean.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mean, (V{2.5, -498.5}));
  // Weighted, lambda 0.5: weights 0.25, 0.5, 1 on the present rows.
  ewma_column_means_missing(3, 2, x.data(), 0.5, mean.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mean, (V{(1 * 0.25 + 4 * 1.0) / 1.25, (2 * 0.5 + -999 * 1.0) / 1.5}));
  // Column 2 all missing: -7, column 1 written.
  const V all_missing = {1, 2, -1000, kNaN};
  mean.assign(2, -1.0);
  column_means_missing(2, 2, all_missing.data(), mean.data(), info);
  EXPECT_EQ(info, -7);
  EXPECT_EQ(mean, (V{1.5, -1.0}));
  mean.assign(2, -1.0);
  ewma_column_means_missing(2, 2, all_missing.data(), 1.0, mean.data(), info);
  EXPECT_EQ(info, -7);
  EXPECT_EQ(mean, (V{1.5, -1.0}));
  // Weighted: fewer than two present values.
  const V one_present = {1, 2, 5, -1000};
  mean.assign(2, -1.0);
  ewma_column_means_missing(2, 2, one_present.data(), 0.5, mean.data(), info);
  EXPECT_EQ(info, -8);
  EXPECT_EQ(mean, (V{(1 * 0.5 + 2 * 1.0) / 1.5, -1.0}));
  // No rows at all.
  column_means_missing(0, 2, x.data(), mean.data(), info);
  EXPECT_EQ(info, -7);
  ewma_column_means_missing(1, 2, x.data(), 0.5, mean.data(), info);
  EXPECT_EQ(info, -2);
}

TEST(MissingMeans, WeightedMeanNeedsATotalWeightAboveTheFloor) {
  // lambda 0.5 with values only in the first two of 1,100 rows: the weights
  // 0.5^1099 and 0.5^1098 underflow to 0, and 0/0 must not be reported as a
  // mean.
  V x(1100, -1000.0);
  x[0] = 1.0;
  x[1] = 2.0;
  double mean = -1.0;
  int info = 99;
  ewma_column_means_missing(1100, 1, x.data(), 0.5, &mean, info);
  EXPECT_EQ(info, -9);
  EXPECT_EQ(mean, -1.0);
  // Present in the last two rows the same column is fine.
  x[0] = x[1] = -1000.0;
  x[1098] = 1.0;
  x[1099] = 2.0;
  ewma_column_means_missing(1100, 1, x.data(), 0.5, &mean, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mean, (1 * 0.5 + 2 * 1.0) / 1.5);
}

TEST(Variances, FormulasSizesAndTheZeroFloor) {
  const struct {
    const char* name;
    V x;
    double sample, population;
    int sample_info, population_info;
  } kCases[] = {
      {"1 to 4", {1, 2, 3, 4}, 5.0 / 3, 1.25, 0, 0},
      // Sum of squares 0.0363 - 0.1089/3 comes out -3.5e-18 in double; a
      // variance is never negative (about the mean it is 0 exactly).
      {"three equal values", {0.11, 0.11, 0.11}, 0.0, 0.0, 0, 0},
      {"one value", {7}, 0.0, 0.0, -2, 0},
      {"none", {}, 0.0, 0.0, -2, -2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    double v = -1.0;
    int info = 99;
    variance(n, c.x.data(), v, info);
    EXPECT_EQ(info, c.sample_info);
    EXPECT_EQ(v, c.sample);
    double sum = 0.0;
    for (double value : c.x) sum += value;
    v = -1.0;
    variance_given_sum(n, c.x.data(), sum, v, info);
    EXPECT_EQ(info, c.sample_info);
    EXPECT_EQ(v, c.sample);
    v = -1.0;
    variance_population(n, c.x.data(), v, info);
    EXPECT_EQ(info, c.population_info);
    EXPECT_EQ(v, c.population);
  }
  // The caller's sum is used as given.
  const V x = {1, 2, 3, 4};
  double v = 0.0;
  int info = 99;
  variance_given_sum(4, x.data(), 8.0, v, info);
  EXPECT_EQ(v, (30.0 - 64.0 / 4) / 3);
}

TEST(Variances, PerColumn) {
  // 4-by-2 with columns (1, 2, 3, 4) and (5, 5, 5, 5).
  const V x = {1, 2, 3, 4, 5, 5, 5, 5};
  V v(2, -1.0), s(2, -1.0);
  int info = 99;
  column_variances(4, 2, x.data(), v.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(v, (V{5.0 / 3, 0.0}));
  column_std_deviations(4, 2, x.data(), s.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(s, (V{std::sqrt(5.0 / 3), 0.0}));
  for (int m : {1, 0}) {
    v.assign(2, -1.0);
    s.assign(2, -1.0);
    column_variances(m, 2, x.data(), v.data(), info);
    EXPECT_EQ(info, -2);
    EXPECT_EQ(v, V(2, 0.0));
    column_std_deviations(m, 2, x.data(), s.data(), info);
    EXPECT_EQ(info, -2);
    EXPECT_EQ(s, V(2, 0.0));
  }
  v.assign(2, -1.0);
  column_variances(4, 0, x.data(), v.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(v, V(2, -1.0));
}

TEST(Variances, Semivariance) {
  const struct {
    const char* name;
    V x;
    double v;
    int info;
  } kCases[] = {
      // Mean 2.5, d = (-1.5, -0.5, 0, 0): (2.5 - 4/4) / 3.
      {"1 to 4", {1, 2, 3, 4}, 0.5, 0},
      // Mean 2, d = (-1, 0, 0), divisor 2 (exact in single).
      {"one below", {1, 2.5, 2.5}, (1.0 - 1.0 / 3) / 2, 0},
      {"three equal values", {0.11, 0.11, 0.11}, 0.0, 0},
      {"one value", {3}, 0.0, -2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    double v = -1.0, s = -1.0;
    int info = 99;
    semivariance(n, c.x.data(), v, info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(v, c.v);
    semideviation(n, c.x.data(), s, info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(s, std::sqrt(c.v));
  }
}

TEST(Correlation, ConversionsAndTheDiagonalFloor) {
  // Covariance [[4, 2], [2, 9]]: s = (2, 3), correlation 1/3.
  const V c = {4, 2, 2, 9};
  V r(4, kNaN), s(2, -1.0);
  int info = 99;
  covariance_to_correlation(2, c.data(), r.data(), s.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(s, (V{2, 3}));
  EXPECT_EQ(r, (V{1, 2.0 / 6, 2.0 / 6, 1}));
  V back(4, kNaN);
  correlation_to_covariance(2, r.data(), s.data(), back.data());
  EXPECT_EQ(back, (V{4, 2.0 / 6 * 2 * 3, 2.0 / 6 * 2 * 3, 9}));
  const struct {
    const char* name;
    double diagonal;
  } kBad[] = {{"zero", 0.0},
              {"the single-precision floor", 1.0000000031710769e-30},
              {"negative", -1.0},
              {"NaN", kNaN}};
  for (const auto& b : kBad) {
    SCOPED_TRACE(b.name);
    const V bad = {4, 2, 2, b.diagonal};
    s.assign(2, -1.0);
    r.assign(4, -1.0);
    covariance_to_correlation(2, bad.data(), r.data(), s.data(), info);
    EXPECT_EQ(info, -1);
    EXPECT_EQ(s, (V{2, -1}));
    EXPECT_EQ(r, V(4, -1.0));
  }
  back.assign(4, -1.0);
  correlation_to_covariance(0, r.data(), s.data(), back.data());
  covariance_to_correlation(-1, c.data(), back.data(), s.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(back, V(4, -1.0));
}

TEST(Correlation, CovarianceWithVector) {
  // T = 3: column (1, 2, 3), y = (2, 4, 9): ybar 5, xbar 2, sum of x y 37,
  // 37 - 3*5*2 = 7, times 1/2.
  const V x3 = {1, 2, 3}, y3 = {2, 4, 9};
  double ybar = -1.0, xbar = -1.0, cov = -1.0;
  int info = 99;
  covariance_with_vector(1, 3, x3.data(), y3.data(), ybar, &xbar, &cov, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ybar, 5.0);
  EXPECT_EQ(xbar, 2.0);
  EXPECT_EQ(cov, 3.5);
  // T = 4: the factor is 1/3 in single precision, 0.3333333432674408.
  const V x4 = {1, 2, 3, 4}, y4 = {1, 0, 0, 3};
  covariance_with_vector(1, 4, x4.data(), y4.data(), ybar, &xbar, &cov, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(cov, 0.3333333432674408 * (13.0 - (4 * 1.0) * 2.5));
  cov = -1.0;
  covariance_with_vector(1, 1, x4.data(), y4.data(), ybar, &xbar, &cov, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(cov, -1.0);
}

// Data far from 0: an offset c plus small moves, every value exact in
// double. The sums of values and of squares cancel there (c = 1e9 kept no
// digit); about the shifted mean the variance and the covariance keep the
// figures of the moves. The reference takes no mean: the sum over pairs s < t
// of (x_s - x_t)(y_s - y_t) is T times the sum of the products of the
// deviations, the differences exact in long double.
TEST(Variances, DataFarFromZeroKeepTheFiguresOfTheirMoves) {
  struct Case {
    const char* name;
    double offset, step;  // x_t = offset + step k_t, y_t = -offset / 2 + step j_t
  };
  const Case kCases[] = {
      {"near 0", 0.0, 0.01},        {"c = 1e6", 1e6, 0x1p-20}, {"c = 1e9", 1e9, 0x1p-16},
      {"c = -1e12", -1e12, 0x1p-6}, {"c = 1e15", 1e15, 0.125},
  };
  const double k[8] = {3, -1, 4, 1, -5, 9, 2, -6};
  const double jy[8] = {2, 7, 1, -8, 2, 8, -1, 8};
  constexpr int T = 8;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    V x(T), y(T);
    for (int t = 0; t < T; ++t) {
      x[t] = c.offset + c.step * k[t];
      y[t] = -c.offset / 2 + c.step * jy[t];
    }
    long double xx = 0.0L, xy = 0.0L;
    for (int s = 0; s < T; ++s) {
      for (int t = s + 1; t < T; ++t) {
        const long double dx = static_cast<long double>(x[s]) - x[t];
        const long double dy = static_cast<long double>(y[s]) - y[t];
        xx += dx * dx;
        xy += dx * dy;
      }
    }
    const long double var = xx / T / (T - 1);
    const long double cov = xy / T * static_cast<double>(1.0f / static_cast<float>(T - 1));
    double v = -1.0;
    int info = 99;
    variance(T, x.data(), v, info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(v, static_cast<double>(var), 1e-15 * static_cast<double>(var));
    const long double population = xx / T / T;
    double vp = -1.0;
    variance_population(T, x.data(), vp, info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(vp, static_cast<double>(population), 1e-15 * static_cast<double>(population));
    V column_v(1, -1.0);
    column_variances(T, 1, x.data(), column_v.data(), info);
    EXPECT_EQ(column_v[0], v);
    double ybar = 0.0, xbar = 0.0, c_xy = 0.0;
    covariance_with_vector(1, T, x.data(), y.data(), ybar, &xbar, &c_xy, info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(c_xy, static_cast<double>(cov), 1e-15 * std::fabs(static_cast<double>(cov)));
  }
  // A constant series far from 0 has variance and covariance 0 exactly.
  const V constant(5, 1e9 + 0.1), y = {1, 2, 3, 4, 6};
  double v = -1.0, ybar, xbar, c_xy = -1.0;
  int info = 99;
  variance(5, constant.data(), v, info);
  EXPECT_EQ(v, 0.0);
  v = -1.0;
  variance_population(5, constant.data(), v, info);
  EXPECT_EQ(v, 0.0);
  covariance_with_vector(1, 5, constant.data(), y.data(), ybar, &xbar, &c_xy, info);
  EXPECT_EQ(c_xy, 0.0);
}

}  // namespace
