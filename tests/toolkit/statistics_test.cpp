#include "toolkit/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/loaded_blas.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"

namespace zva::toolkit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FactorCase {
  int T;
  double factor;  // 1/(T - 1) rounded to single precision, written out
};

// For T - 1 a power of two the factor is exact.
const FactorCase kFactorCases[] = {
    {2, 1.0}, {4, 0.3333333432674408}, {5, 0.25}, {11, 0.10000000149011612}};

// The sums of products are small integers, so X'X is exact and each entry of C
// must be that sum times the single-precision factor, rounded once.
TEST(CovarianceFromCentred, SingleFactorTimesExactGram) {
  const int N = 3;
  for (const FactorCase& c : kFactorCases) {
    SCOPED_TRACE(c.T);
    std::vector<double> X(c.T * N);
    for (int k = 0; k < c.T; ++k) {
      X[k] = k % 3 - 1.0;
      X[c.T + k] = 2.0 * k - 3.0;
      X[2 * c.T + k] = (k * k) % 5 - 2.0;
    }
    std::vector<double> C(N * N, -7.0);
    int info = 99;
    covariance_from_centred(c.T, N, X.data(), C.data(), info);
    EXPECT_EQ(info, 0);
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) {
        double gram = 0.0;
        for (int k = 0; k < c.T; ++k) gram += X[i * c.T + k] * X[j * c.T + k];
        EXPECT_EQ(C[i + j * N], gram * c.factor) << i << "," << j;
      }
    }
  }
}

TEST(CovarianceFromCentred, TwoObservations) {
  // Rows (-1, -2) and (1, 2), column by column.
  const double X[4] = {-1.0, 1.0, -2.0, 2.0};
  double C[4];
  int info = 99;
  covariance_from_centred(2, 2, X, C, info);
  EXPECT_EQ(info, 0);
  const double expected[4] = {2.0, 4.0, 4.0, 8.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(C[k], expected[k]);
}

TEST(CovarianceFromCentred, RejectsFewerThanTwoObservations) {
  const double X[2] = {1.0, 2.0};
  double C[4] = {5.0, 5.0, 5.0, 5.0};
  int info = 0;
  covariance_from_centred(1, 2, X, C, info);
  EXPECT_EQ(info, -2);
  for (double v : C) EXPECT_EQ(v, 5.0);
}

// The Gram matrix comes from DSYRK (upper triangle, mirrored); with the
// reference BLAS every entry is the same sum in the same order as the full
// DGEMM product forms it, so the covariance is bit for bit that of DGEMM times
// the factor, on data whose rounding depends on the order. Another BLAS may sum
// the two products in different orders: there each entry must lie within the
// error bound of both sums, 2 T eps (|X|'|X|)(i, j) times the factor, of DGEMM's;
// and on any BLAS the mirrored covariance is exactly symmetric.
TEST(CovarianceFromCentred, EqualsTheGeneralProductExactly) {
  const bool pin = zva::test_support::reference_blas_loaded();
  const double eps = std::numeric_limits<double>::epsilon();
  std::mt19937_64 gen(99);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (auto [T, N] : {std::pair{2, 1}, std::pair{3, 7}, std::pair{50, 13}, std::pair{257, 64}}) {
    SCOPED_TRACE(testing::Message() << "T=" << T << " N=" << N);
    std::vector<double> X(static_cast<std::size_t>(T) * N);
    for (double& v : X) v = unit(gen) * std::pow(10.0, 2.0 * unit(gen));
    std::vector<double> C(N * N, kNaN), G(N * N, kNaN);
    int info = 99;
    covariance_from_centred(T, N, X.data(), C.data(), info);
    EXPECT_EQ(info, 0);
    gram(T, N, X.data(), G.data());
    const double factor = static_cast<double>(1.0f / static_cast<float>(T - 1));
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) {
        const int k = i + j * N;
        ASSERT_EQ(C[k], C[j + i * N]) << i << "," << j;
        if (pin) {
          ASSERT_EQ(C[k], G[k] * factor) << k;
          continue;
        }
        long double size = 0;
        for (int t = 0; t < T; ++t) size += std::fabs((long double)X[t + i * T] * X[t + j * T]);
        const double bound = static_cast<double>(2 * T * eps * size) * factor;
        ASSERT_LE(std::fabs(C[k] - G[k] * factor), bound + eps * std::fabs(C[k])) << k;
      }
    }
  }
}

TEST(MeanAndCovariance, MeansCentredDataAndCovariance) {
  // T = 3, N = 2, rows (0, 0), (1, 2), (2, 4): means (1, 2), covariance
  // [[1, 2], [2, 4]], all exact.
  const double R[6] = {0.0, 1.0, 2.0, 0.0, 2.0, 4.0};
  double mean[2], sums[2], Xc[6], C[4];
  int info = 99;
  mean_and_covariance(3, 2, R, Xc, mean, sums, C, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(mean[0], 1.0);
  EXPECT_EQ(mean[1], 2.0);
  const double centred[6] = {-1.0, 0.0, 1.0, -2.0, 0.0, 2.0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Xc[k], centred[k]);
  const double expected[4] = {1.0, 2.0, 2.0, 4.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(C[k], expected[k]);
  mean_and_covariance(1, 2, R, Xc, mean, sums, C, info);
  EXPECT_EQ(info, -2);
}

// Deviations from rounded means: the column sums s come out, and the rank-one
// term takes what the means left in the deviations back out. Every sum here is
// of small integers and halves, so each entry is exact: the covariance of the
// deviations D + delta equals that of the centred D for every shift delta.
TEST(CovarianceAboutMean, ShiftedDeviationsGiveTheCentredCovariance) {
  // T = 5, N = 2: centred columns (-2, -1, 0, 1, 2) and (1, -3, 0, 2, 0).
  const double centred[10] = {-2, -1, 0, 1, 2, 1, -3, 0, 2, 0};
  double expected[4];
  int info = 99;
  covariance_from_centred(5, 2, centred, expected, info);
  ASSERT_EQ(info, 0);
  for (double delta : {0.0, 0.5, -3.0, 1024.0, -0.25}) {
    SCOPED_TRACE(delta);
    double D[10];
    for (int k = 0; k < 10; ++k) D[k] = centred[k] + delta;
    double s[2] = {kNaN, kNaN};
    double C[4] = {kNaN, kNaN, kNaN, kNaN};
    info = 99;
    covariance_about_mean(5, 2, D, s, C, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(s[0], 5 * delta);
    EXPECT_EQ(s[1], 5 * delta);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(C[k], expected[k]) << k;
  }
  double s[2] = {7.0, 7.0};
  double C[4] = {7.0, 7.0, 7.0, 7.0};
  covariance_about_mean(1, 2, centred, s, C, info);
  EXPECT_EQ(info, -2);
  for (double v : C) EXPECT_EQ(v, 7.0);
  EXPECT_EQ(s[0], 7.0);
}

// The shifted mean of a constant column is the constant itself (the plain sum
// of three 0.1 divided by 3 is 0.10000000000000002), and near 1e15 it is the
// representable value nearest the mean, 1e15 - 0.25 for the mean 1e15 - 0.2708.
TEST(ShiftedColumnMeans, ConstantsAndOffsets) {
  const double X[12] = {0.1,         0.1,         0.1,         0.1,
                        0.1,         0.1,         1e15 - 0.25, 1e15 - 0.375,
                        1e15 - 0.25, 1e15 - 0.25, 1e15 - 0.25, 1e15 - 0.25};
  double mean[2];
  shifted_column_means(6, 2, X, mean);
  EXPECT_EQ(mean[0], 0.1);
  EXPECT_EQ(mean[1], 1e15 - 0.25);
}

// The shifted means of interleaved (row-major) columns, read by blocks of
// rows and four columns at a time, are those of each column on its own:
// the first value plus the differences from it summed in row order, exactly.
// 37 rows (blocks of 16 and a rest) and 7 columns (a group of four and three
// more), far from 0 so that any other order of the sums shows.
TEST(ShiftedMeans, InterleavedColumnsSumInRowOrder) {
  constexpr int T = 37, N = 7;
  std::vector<double> rows(T * N);
  std::mt19937_64 gen(3);
  std::normal_distribution<double> draw(0.0, 1.0);
  for (double& v : rows) v = 1e6 + draw(gen);
  double mean[N];
  shifted_means(T, N, rows.data(), N, 1, 1.0, mean);
  for (int j = 0; j < N; ++j) {
    SCOPED_TRACE(j);
    const double first = rows[j];
    double sum = 0.0;
    for (int t = 0; t < T; ++t) sum += rows[t * N + j] - first;
    EXPECT_EQ(mean[j], first + sum / T);
  }
}

struct DeviationCase {
  const char* name;
  std::vector<double> x;
  double expected;
  int info;
};

TEST(StdDeviation, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DeviationCase cases[] = {
      // sum 10, squares 30: v = (30 - 25) / 3.
      {"one to four", {1.0, 2.0, 3.0, 4.0}, std::sqrt(5.0 / 3.0), 0},
      {"constant pair", {5.0, 5.0}, 0.0, 0},
      {"single value", {3.0}, 0.0, -2},
      {"NaN", {1.0, nan, 2.0}, nan, 0},
  };
  for (const DeviationCase& c : cases) {
    SCOPED_TRACE(c.name);
    double s = -1.0;
    int info = 99;
    std_deviation(static_cast<int>(c.x.size()), c.x.data(), s, info);
    EXPECT_EQ(info, c.info);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(s));
    } else {
      EXPECT_NEAR(s, c.expected, 1e-15);
    }
  }
}

// Finite data whose sums of values or of squares overflow: the deviation from
// the scaled two-pass sums, against long double; past the largest double the
// not-finite code.
TEST(StdDeviation, FiniteDataPastThePlainSums) {
  std::vector<double> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = 1e153 * (1.0 + i / 99.0);
  const DeviationCase cases[] = {
      {"opposite 1e160", {1e160, -1e160}, 0.0, 0},
      {"equal 1e308", {1e308, 1e308}, 0.0, 0},
      {"squared sum overflows", ramp, 0.0, 0},
      {"past the largest double", {1.7e308, -1.7e308}, 0.0, kNotFinite},
  };
  for (const DeviationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    double s = -1.0;
    int info = 99;
    std_deviation(n, c.x.data(), s, info);
    EXPECT_EQ(info, c.info);
    if (c.info != 0) {
      EXPECT_EQ(s, std::numeric_limits<double>::infinity());
      continue;
    }
    long double mean = 0.0L;
    for (double v : c.x) mean += v;
    mean /= n;
    long double ss = 0.0L;
    for (double v : c.x) ss += (v - mean) * (v - mean);
    const double expected = static_cast<double>(std::sqrt(ss / (n - 1)));
    EXPECT_NEAR(s, expected, 1e-14 * expected);
  }
}

// The sample variance by the pairwise differences, sum over i < j of
// (x_i - x_j)^2 / (n (n - 1)), in long double: no mean and no offset enters, and
// the differences of these doubles are exact in long double.
long double pairwise_deviation(const std::vector<double>& x) {
  const std::size_t n = x.size();
  long double s = 0.0L;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const long double d = static_cast<long double>(x[i]) - x[j];
      s += d * d;
    }
  }
  return std::sqrt(s / (n * (n - 1.0L)));
}

struct OffsetCase {
  const char* name;
  double offset;
  double step;  // the series is offset + step * steps[k]
  const std::vector<double>* steps;
};

const std::vector<double> kSteps = {0.0, 1.0, 2.0, 3.0, 5.0, 8.0};
// The first observation far from the others and from their mean.
const std::vector<double> kOutlierFirst = {-40.0, 1.0, 2.0, 3.0, 5.0, 8.0, 0.0, 2.0};

// A series far from 0 keeps the deviation of its steps, to a few ulps of the
// pairwise reference. The sums of values and of squares cancel here (c = 1e12
// gave 0, c = 1e6 kept five digits).
const OffsetCase kOffsetCases[] = {
    {"steps alone", 0.0, 1.0, &kSteps},
    {"c = 1e6", 1e6, 1.0, &kSteps},
    {"c = 1e8", 1e8, 1.0, &kSteps},
    {"c = 1e12", 1e12, 1.0, &kSteps},
    {"c = -1e12", -1e12, 1.0, &kSteps},
    {"c = 1e15, the first observation an outlier", 1e15, 1.0, &kOutlierFirst},
    {"c = 1, steps of 1e-9", 1.0, 1e-9, &kSteps},
    {"c = 100, steps of 0.01", 100.0, 0.01, &kOutlierFirst},
    // The squared deviations overflow: through the scaled sums.
    {"c = 1e300, steps of 1e288", 1e300, 1e288, &kSteps},
};

TEST(StdDeviation, OffsetSeriesKeepTheDeviationOfTheirSteps) {
  const double eps = std::numeric_limits<double>::epsilon();
  for (const OffsetCase& c : kOffsetCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x;
    for (double k : *c.steps) x.push_back(c.offset + c.step * k);
    const double expected = static_cast<double>(pairwise_deviation(x));
    double s = -1.0;
    int info = 99;
    std_deviation(static_cast<int>(x.size()), x.data(), s, info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(s, expected, 4 * eps * expected);
  }
}

// A constant series has deviation 0 exactly, whatever its value and length
// (the mean of its values need not be that value: 0.1 five times sums to
// 0.5000000000000001), so that nothing takes it for a tiny spread.
TEST(StdDeviation, ConstantSeriesGiveZeroExactly) {
  const double constants[] = {0.1,   -0.7,  1.0 / 3.0, 1e-300, 5e-324,
                              1e154, 1e155, 1e200,     -1e170, 1.7e308};
  for (double c : constants) {
    for (int n : {2, 3, 5, 7, 10, 101}) {
      SCOPED_TRACE(testing::Message() << c << " x " << n);
      const std::vector<double> x(n, c);
      double s = -1.0;
      int info = 99;
      std_deviation(n, x.data(), s, info);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(s, 0.0);
    }
  }
}

TEST(StdDeviation, AgreesWithTwoPassLongDouble) {
  std::mt19937_64 gen(17);
  std::normal_distribution<double> draw(0.01, 0.2);
  for (int n : {2, 3, 10, 250, 1000}) {
    SCOPED_TRACE(n);
    std::vector<double> x(n);
    for (double& v : x) v = draw(gen);
    long double mean = 0.0L;
    for (double v : x) mean += v;
    mean /= n;
    long double ss = 0.0L;
    for (double v : x) ss += (v - mean) * (v - mean);
    const double expected = static_cast<double>(std::sqrt(ss / (n - 1)));
    double s;
    int info;
    std_deviation(n, x.data(), s, info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(s, expected, 1e-12 * expected);
  }
}

}  // namespace
}  // namespace zva::toolkit
