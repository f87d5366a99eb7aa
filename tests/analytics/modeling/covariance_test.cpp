#include "analytics/modeling/covariance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "zva_mirabo.h"

namespace zva::analytics {
namespace {

struct SizeCase {
  int T;
  int N;
  std::int64_t covariance;   // N + N T, worked out by hand
  std::int64_t correlation;  // N (N + T + 2)
};

// The last rows exceed 32 bits and must still be exact.
const SizeCase kSizeCases[] = {
    {2, 1, 3, 5},
    {250, 40, 10040, 11680},
    {1073741824, 8, 8589934600LL, 8589934672LL},
    {2147483647, 2147483647, 4611686016279904256LL, 9223372032559808512LL},
};

TEST(CovarianceWorkspaceSize, SixtyFourBitLengths) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.T);
    std::int64_t iw = -1;
    std::int64_t rw = -1;
    covariance_workspace_size(c.T, c.N, iw, rw);
    EXPECT_EQ(iw, 0);
    EXPECT_EQ(rw, c.covariance);
    iw = rw = -1;
    correlation_workspace_size(c.T, c.N, iw, rw);
    EXPECT_EQ(iw, 0);
    EXPECT_EQ(rw, c.correlation);
  }
}

// Column-major returns: T = 3, N = 2, rows (0, 0), (1, 2), (2, 4).
const double kLinear[6] = {0.0, 1.0, 2.0, 0.0, 2.0, 4.0};

TEST(CovarianceMatrix, SmallExampleIsExact) {
  std::vector<double> rw(2 + 2 * 3);
  double out[4];
  int info = 99;
  covariance_matrix(3, 2, kLinear, rw.data(), out, info);
  EXPECT_EQ(info, 0);
  const double expected[4] = {1.0, 2.0, 2.0, 4.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], expected[k]);

  rw.assign(2 * (2 + 3 + 2), 0.0);
  correlation_matrix(3, 2, kLinear, rw.data(), out, info);
  EXPECT_EQ(info, 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], 1.0);
}

TEST(CovarianceMatrix, FewerThanTwoObservationsFail) {
  std::vector<double> rw(2 * (2 + 1 + 2));
  double out[4] = {7.0, 7.0, 7.0, 7.0};
  int info = 0;
  covariance_matrix(1, 2, kLinear, rw.data(), out, info);
  EXPECT_EQ(info, -2);
  info = 0;
  correlation_matrix(1, 2, kLinear, rw.data(), out, info);
  EXPECT_EQ(info, -2);
  for (double v : out) EXPECT_EQ(v, 7.0);  // the correlation leaves out alone
}

TEST(CorrelationMatrix, SingleAssetIsOne) {
  const double R[4] = {0.1, -0.3, 0.2, 0.05};
  std::vector<double> rw(1 * (1 + 4 + 2));
  double out = 0.0;
  int info = 99;
  correlation_matrix(4, 1, R, rw.data(), &out, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out, 1.0);
}

// Correlated returns with a negative dependence, column-major T x N, and the
// same matrix row-major for the exports.
struct Sample {
  int T;
  int N;
  std::vector<double> col;  // column-major
  std::vector<double> row;  // row-major
};

Sample make_sample(int T, int N, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> draw(0.0, 1.0);
  Sample s{T, N, std::vector<double>(T * N), std::vector<double>(T * N)};
  for (int t = 0; t < T; ++t) {
    const double common = draw(gen);
    for (int j = 0; j < N; ++j) {
      const double loading = (j % 2 == 0 ? 1.0 : -1.0) * 0.5 * (j + 1);
      const double v = 0.001 * (j + 1) + 0.02 * (loading * common + draw(gen));
      s.col[t + j * T] = v;
      s.row[t * N + j] = v;
    }
  }
  return s;
}

// Two-pass sample covariance in long double, indexed (i, j).
std::vector<long double> reference_covariance(const Sample& s) {
  std::vector<long double> mean(s.N, 0.0L);
  for (int j = 0; j < s.N; ++j) {
    for (int t = 0; t < s.T; ++t) mean[j] += s.col[t + j * s.T];
    mean[j] /= s.T;
  }
  std::vector<long double> cov(s.N * s.N, 0.0L);
  for (int i = 0; i < s.N; ++i) {
    for (int j = 0; j < s.N; ++j) {
      long double sum = 0.0L;
      for (int t = 0; t < s.T; ++t) {
        sum += (s.col[t + i * s.T] - mean[i]) * (s.col[t + j * s.T] - mean[j]);
      }
      cov[i * s.N + j] = sum / (s.T - 1);
    }
  }
  return cov;
}

// The single-precision divisor is off 1/(T - 1) by at most 2^-24 relative;
// dividing by T instead of T - 1 is off by 1/T, and a sign error by 2|c|.
constexpr double kCovarianceTolerance = 1e-7;
constexpr double kCorrelationTolerance = 1e-13;

void expect_matches_reference(const Sample& s, const double* cov, const double* corr) {
  const std::vector<long double> ref = reference_covariance(s);
  for (int i = 0; i < s.N; ++i) {
    for (int j = 0; j < s.N; ++j) {
      SCOPED_TRACE(testing::Message() << "entry " << i << "," << j);
      const long double scale = std::sqrt(ref[i * s.N + i] * ref[j * s.N + j]);
      EXPECT_NEAR(cov[i * s.N + j], static_cast<double>(ref[i * s.N + j]),
                  kCovarianceTolerance * static_cast<double>(scale));
      EXPECT_NEAR(corr[i * s.N + j], static_cast<double>(ref[i * s.N + j] / scale),
                  kCorrelationTolerance);
    }
  }
}

TEST(CovarianceMatrix, AgreesWithTwoPassLongDouble) {
  for (auto [T, N] : {std::pair{5, 3}, std::pair{60, 4}, std::pair{250, 7}}) {
    SCOPED_TRACE(testing::Message() << "T=" << T << " N=" << N);
    const Sample s = make_sample(T, N, 100 + T);
    std::int64_t iw;
    std::int64_t len;
    correlation_workspace_size(T, N, iw, len);
    std::vector<double> rw(len);
    std::vector<double> cov(N * N);
    std::vector<double> corr(N * N);
    int info = 99;
    covariance_matrix(T, N, s.col.data(), rw.data(), cov.data(), info);
    EXPECT_EQ(info, 0);
    correlation_matrix(T, N, s.col.data(), rw.data(), corr.data(), info);
    EXPECT_EQ(info, 0);
    expect_matches_reference(s, cov.data(), corr.data());  // symmetric: layout does not matter
  }
}

// The exports run the models on the caller's rows; the results must be those
// of the models on the column-major copy, bit for bit, and exactly symmetric.
// Wide samples take the scaled second pass: asset 1 near 1e154 (its sum of
// squares overflows) and the constant asset at 1e308 (its mean overflows).
TEST(CovarianceMatrix, RowsGiveExactlyTheColumnMajorResults) {
  for (auto [T, N, wide] :
       {std::tuple{2, 1, false}, std::tuple{17, 3, false}, std::tuple{40, 33, false},
        std::tuple{250, 7, false}, std::tuple{17, 3, true}}) {
    SCOPED_TRACE(testing::Message() << "T=" << T << " N=" << N << " wide=" << wide);
    Sample s = make_sample(T, N, 7 + T);
    if (N > 2) {  // a constant asset: the correlation's warning path as well
      const double level = wide ? 1e308 : 0.125;
      for (int t = 0; t < T; ++t) s.col[t + 2 * T] = s.row[t * N + 2] = level;
    }
    if (wide) {
      for (int t = 0; t < T; ++t) s.col[t] = s.row[t * N] *= 5e155;
    }
    std::int64_t iw, len;
    correlation_workspace_size(T, N, iw, len);
    std::vector<double> rw(len);
    struct Pair {
      void (*columns)(int, int, const double*, double*, double*, int&);
      void (*rows)(int, int, const double*, double*, double*, int&);
    };
    for (const Pair& p : {Pair{covariance_matrix, covariance_matrix_of_rows},
                          Pair{correlation_matrix, correlation_matrix_of_rows}}) {
      std::vector<double> expected(N * N), got(N * N);
      int info_columns = 99, info_rows = 99;
      p.columns(T, N, s.col.data(), rw.data(), expected.data(), info_columns);
      p.rows(T, N, s.row.data(), rw.data(), got.data(), info_rows);
      EXPECT_EQ(info_rows, info_columns);
      EXPECT_EQ(got, expected);
      for (int i = 0; i < N; ++i) {
        for (int j = 0; j < i; ++j) ASSERT_EQ(got[i + j * N], got[j + i * N]);
      }
    }
  }
}

TEST(CorrelationMatrix, ConstantAssetGivesZerosAndInfoFive) {
  // Asset 2 of 3 is constant; the pairs with it are 0 and the whole matrix is written.
  Sample s = make_sample(6, 3, 7);
  for (int t = 0; t < 6; ++t) s.col[t + 6] = 0.25;
  std::vector<double> rw(3 * (3 + 6 + 2));
  std::vector<double> out(9, -1.0);
  int info = 0;
  correlation_matrix(6, 3, s.col.data(), rw.data(), out.data(), info);
  EXPECT_EQ(info, 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i + 3 * i], 1.0);
    if (i != 1) {
      EXPECT_EQ(out[1 + 3 * i], 0.0);
      EXPECT_EQ(out[i + 3 * 1], 0.0);
    }
  }
  EXPECT_GT(std::fabs(out[0 + 3 * 2]), 0.1);  // the other pair is still computed
  EXPECT_EQ(out[0 + 3 * 2], out[2 + 3 * 0]);
}

// End to end through the public interface, row-major input and output.
TEST(CovarianceExports, RowMajorResultsMatchReference) {
  const Sample s = make_sample(40, 5, 3);
  std::int32_t T = s.T;
  std::int32_t N = s.N;
  std::vector<double> cov(N * N, -1.0);
  std::vector<double> corr(N * N, -1.0);
  std::int32_t info = 99;
  EXPECT_EQ(ZVAmodelingCov(&T, &N, s.row.data(), cov.data(), &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  info = 99;
  EXPECT_EQ(ZVAmodelingCorr(&T, &N, s.row.data(), corr.data(), &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  expect_matches_reference(s, cov.data(), corr.data());
}

TEST(CovarianceExports, SmallExampleRowMajor) {
  // Rows (0, 0), (1, 2), (2, 4).
  const double R[6] = {0.0, 0.0, 1.0, 2.0, 2.0, 4.0};
  std::int32_t T = 3;
  std::int32_t N = 2;
  double out[4];
  std::int32_t info = 99;
  EXPECT_EQ(ZVAmodelingCov(&T, &N, R, out, &info), ZVA_STATUS_OK);
  const double expected[4] = {1.0, 2.0, 2.0, 4.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], expected[k]);
}

TEST(CovarianceExports, ConstantAssetIsAWarning) {
  // Rows (1, 5), (2, 5), (4, 5): asset 2 never moves.
  const double R[6] = {1.0, 5.0, 2.0, 5.0, 4.0, 5.0};
  std::int32_t T = 3;
  std::int32_t N = 2;
  double out[4];
  std::int32_t info = 0;
  EXPECT_EQ(ZVAmodelingCorr(&T, &N, R, out, &info), ZVA_STATUS_MODEL_WARNING);
  EXPECT_EQ(info, 5);
  const double expected[4] = {1.0, 0.0, 0.0, 1.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], expected[k]);
  // The covariance of the same data is an ordinary result.
  EXPECT_EQ(ZVAmodelingCov(&T, &N, R, out, &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out[3], 0.0);
}

// Returns holding a NaN or an infinity give the plain figure in both models:
// NaN in that asset's row and column, diagonal included, with status 0 unless
// a constant asset makes the correlation a warning. Every other entry is that
// of the same data with the bad values replaced by finite ones (bit for bit:
// an entry depends only on its two assets). A constant asset has correlation
// 0 with the finite assets and 1 with itself, also when it is alone.
TEST(CovarianceExports, NonFiniteReturnsGiveNaNInTheirRowAndColumn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Cell {
    int t, j;
    double value;
  };
  struct Case {
    const char* name;
    std::int32_t T, N;
    std::vector<Cell> bad;
    int constant;  // the asset set to 0.25 throughout, or -1
    std::int32_t corr_status, corr_info;
  };
  const Case kCases[] = {
      {"NaN", 6, 3, {{2, 1, nan}}, -1, ZVA_STATUS_OK, 0},
      {"+inf in the first row", 6, 3, {{0, 0, inf}}, -1, ZVA_STATUS_OK, 0},
      {"-inf in the last row", 6, 3, {{5, 2, -inf}}, -1, ZVA_STATUS_OK, 0},
      {"+inf and -inf in one asset", 5, 2, {{1, 1, inf}, {3, 1, -inf}}, -1, ZVA_STATUS_OK, 0},
      {"two assets of bad data", 8, 5, {{0, 1, nan}, {7, 3, inf}}, -1, ZVA_STATUS_OK, 0},
      {"NaN beside a constant asset", 6, 3, {{4, 0, nan}}, 2, ZVA_STATUS_MODEL_WARNING, 5},
      {"one asset, NaN", 4, 1, {{1, 0, nan}}, -1, ZVA_STATUS_OK, 0},
      {"one asset, constant", 4, 1, {}, 0, ZVA_STATUS_MODEL_WARNING, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Sample s = make_sample(c.T, c.N, 11);
    if (c.constant >= 0) {
      for (int t = 0; t < c.T; ++t) s.row[t * c.N + c.constant] = 0.25;
    }
    std::vector<double> bad_rows = s.row;
    std::vector<bool> bad_asset(c.N, false);
    for (const Cell& cell : c.bad) {
      bad_rows[cell.t * c.N + cell.j] = cell.value;
      bad_asset[cell.j] = true;
    }
    const int cells = c.N * c.N;
    std::vector<double> cov(cells), corr(cells), clean_cov(cells), clean_corr(cells);
    std::int32_t info = 99;
    ASSERT_EQ(ZVAmodelingCov(&c.T, &c.N, bad_rows.data(), cov.data(), &info), ZVA_STATUS_OK);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ZVAmodelingCorr(&c.T, &c.N, bad_rows.data(), corr.data(), &info), c.corr_status);
    EXPECT_EQ(info, c.corr_info);
    ZVAmodelingCov(&c.T, &c.N, s.row.data(), clean_cov.data(), &info);
    ZVAmodelingCorr(&c.T, &c.N, s.row.data(), clean_corr.data(), &info);
    for (int i = 0; i < c.N; ++i) {
      for (int j = 0; j < c.N; ++j) {
        SCOPED_TRACE(testing::Message() << "entry " << i << "," << j);
        const int k = i * c.N + j;
        if (bad_asset[i] || bad_asset[j]) {
          EXPECT_TRUE(std::isnan(cov[k]));
          EXPECT_TRUE(std::isnan(corr[k]));
          continue;
        }
        EXPECT_EQ(cov[k], clean_cov[k]);
        EXPECT_EQ(corr[k], clean_corr[k]);
        if (i == c.constant || j == c.constant) {
          EXPECT_EQ(corr[k], i == j ? 1.0 : 0.0);
        }
      }
    }
  }
}

// The correlation takes an asset as constant when its sample variance, not its
// standard deviation, is at most 1e-30: a deviation of 1e-15 or less counts as
// 0. Rows (1, a), (2, -a), (3, a), (4, -a): asset 2 has variance 4a^2 / 3
// (deviation 1.1547 a) and, when it counts, correlation
// -2a / sqrt(5 * 4a^2) = -1/sqrt(5) with asset 1.
TEST(CovarianceExports, CorrelationTakesAVarianceOfAtMost1e30AsConstant) {
  struct Case {
    double deviation;  // of asset 2
    std::int32_t status, info;
  };
  const Case cases[] = {
      {1e-16, ZVA_STATUS_MODEL_WARNING, 5},
      {8e-16, ZVA_STATUS_MODEL_WARNING, 5},
      {1.2e-15, ZVA_STATUS_OK, 0},
      {1e-14, ZVA_STATUS_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviation);
    const double a = c.deviation / std::sqrt(4.0 / 3.0);
    const double R[8] = {1.0, a, 2.0, -a, 3.0, a, 4.0, -a};
    std::int32_t T = 4, N = 2, info = 99;
    double out[4];
    EXPECT_EQ(ZVAmodelingCorr(&T, &N, R, out, &info), c.status);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[3], 1.0);
    const double r = c.info == 0 ? -1.0 / std::sqrt(5.0) : 0.0;
    EXPECT_NEAR(out[1], r, 1e-14);
    EXPECT_EQ(out[1], out[2]);
  }
}

// An output laid over the input: the outputs are zeroed before the input is
// read, so the result is that of R with its first N rows (N^2 entries) zeroed,
// all of it when T <= N; the rest of R is left as it was.
TEST(CovarianceExports, OutputOverTheInputSeesItsFirstRowsZeroed) {
  struct Case {
    const char* name;
    std::int32_t T, N;
  };
  const Case cases[] = {{"T > N", 4, 2}, {"T = N", 3, 3}, {"T < N", 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int cells = std::max(c.T * c.N, c.N * c.N);
    std::vector<double> R(cells);
    for (int k = 0; k < c.T * c.N; ++k) R[k] = 0.5 * ((k * 7) % 5) - 0.25 * k;
    std::vector<double> zeroed(R.begin(), R.begin() + c.T * c.N);
    for (int k = 0; k < std::min(c.N * c.N, c.T * c.N); ++k) zeroed[k] = 0.0;
    std::vector<double> expected(c.N * c.N);
    std::int32_t info = 99;
    ASSERT_EQ(ZVAmodelingCov(&c.T, &c.N, zeroed.data(), expected.data(), &info), ZVA_STATUS_OK);
    const std::vector<double> rest(R.begin() + c.N * c.N, R.end());
    EXPECT_EQ(ZVAmodelingCov(&c.T, &c.N, R.data(), R.data(), &info), ZVA_STATUS_OK);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(std::vector<double>(R.begin(), R.begin() + c.N * c.N), expected);
    EXPECT_EQ(std::vector<double>(R.begin() + c.N * c.N, R.end()), rest);
    if (c.T <= c.N) {
      EXPECT_EQ(expected, std::vector<double>(c.N * c.N, 0.0));
    }
  }
}

// Returns far from 0: each column is an offset plus small moves, every value
// exact in double. The reference takes no mean at all: the sum of the
// products (x_s - x_t)(y_s - y_t) over the pairs s < t is T times the sum of
// the products of the deviations, so that sum / T times 1/(T - 1) in single
// precision is the model's covariance; the differences are exact and summed
// in long double.
struct OffsetColumn {
  double offset;
  double step;            // the moves are step x kMoves[column % 3][t]
  bool constant = false;  // every value the offset
};

const double kMoves[3][8] = {
    {-2, -3, -2, -2, -2, -2, 5, 1}, {1, 4, -1, 0, 3, -6, 2, 2}, {0, 1, 1, 2, 3, 5, 8, 13}};

struct OffsetCase {
  const char* name;
  int T;
  std::vector<OffsetColumn> columns;
};

// Steps are multiples of the offset's ulp, so that every value is exact.
const OffsetCase kOffsetCases[] = {
    {"1e6 + steps of 1/8 and its image y = x - 1e6", 8, {{1e6, 0.125}, {1e6, 0.125}}},
    {"1e10 + steps of 2^-20", 8, {{1e10, 0x1p-20}, {-1e10, 0x1p-20}, {0.0, 0.01}}},
    {"1e15 + steps of 1/8", 8, {{1e15, 0.125}, {1e15, 0.25}, {1e15, 0.125}}},
    {"-1e12 + steps of 2^-13", 7, {{-1e12, 0x1p-13}, {-1e12, 0x1p-12}}},
    {"4e15 + steps of 1/2, beside 1e-3 steps near 0", 8, {{4e15, 0.5}, {0.0, 1e-3}}},
    {"constant columns of several sizes",
     6,
     {{0.1, 0.0, true}, {1e15, 0.0, true}, {-3e7, 0.0, true}, {1e300, 0.0, true}}},
    {"mixed: ordinary, offset, constant, negative offset",
     8,
     {{0.0005, 0.01}, {1e15, 0.125}, {1e15, 0.0, true}, {-1e12, 0x1p-13}}},
};

// Row-major T x N data of a case.
std::vector<double> offset_rows(const OffsetCase& c) {
  const int N = static_cast<int>(c.columns.size());
  std::vector<double> R(static_cast<std::size_t>(c.T) * N);
  for (int t = 0; t < c.T; ++t) {
    for (int j = 0; j < N; ++j) {
      const OffsetColumn& col = c.columns[j];
      R[t * N + j] = col.constant ? col.offset : col.offset + col.step * kMoves[j % 3][t];
    }
  }
  return R;
}

std::vector<long double> pairwise_covariance(int T, int N, const std::vector<double>& R) {
  const long double factor = static_cast<double>(1.0f / static_cast<float>(T - 1));
  std::vector<long double> C(N * N, 0.0L);
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      long double sum = 0.0L;
      for (int s = 0; s < T; ++s) {
        for (int t = s + 1; t < T; ++t) {
          const long double dx = static_cast<long double>(R[s * N + i]) - R[t * N + i];
          const long double dy = static_cast<long double>(R[s * N + j]) - R[t * N + j];
          sum += dx * dy;
        }
      }
      // sum_{s<t} dx dy = T (T - 1) cov, so cov (T - 1) = sum / T.
      C[i * N + j] = sum / T * factor;
    }
  }
  return C;
}

TEST(CovarianceExports, ReturnsFarFromZeroKeepTheFiguresOfTheirMoves) {
  for (const OffsetCase& c : kOffsetCases) {
    SCOPED_TRACE(c.name);
    const std::int32_t T = c.T;
    const std::int32_t N = static_cast<std::int32_t>(c.columns.size());
    const std::vector<double> R = offset_rows(c);
    const std::vector<long double> ref = pairwise_covariance(T, N, R);
    std::vector<double> cov(N * N, -1.0), corr(N * N, -1.0);
    std::int32_t info = 99;
    ASSERT_EQ(ZVAmodelingCov(&T, &N, R.data(), cov.data(), &info), ZVA_STATUS_OK);
    EXPECT_EQ(info, 0);
    bool any_constant = false;
    for (const OffsetColumn& col : c.columns) any_constant = any_constant || col.constant;
    info = 99;
    EXPECT_EQ(ZVAmodelingCorr(&T, &N, R.data(), corr.data(), &info),
              any_constant ? ZVA_STATUS_MODEL_WARNING : ZVA_STATUS_OK);
    EXPECT_EQ(info, any_constant ? 5 : 0);
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) {
        SCOPED_TRACE(testing::Message() << "entry " << i << "," << j);
        const int k = i * N + j;
        const bool constant = c.columns[i].constant || c.columns[j].constant;
        if (constant) {
          EXPECT_EQ(cov[k], 0.0);  // deviations of 0 exactly, whatever the constant
          EXPECT_EQ(corr[k], i == j ? 1.0 : 0.0);
          continue;
        }
        const long double scale = std::sqrt(ref[i * N + i] * ref[j * N + j]);
        EXPECT_NEAR(cov[k], static_cast<double>(ref[k]), 1e-14 * static_cast<double>(scale));
        const double r = static_cast<double>(ref[k] / scale);
        EXPECT_NEAR(corr[k], r, 1e-14);
        EXPECT_LE(std::fabs(corr[k]), 1.0);
        if (i == j) {
          EXPECT_EQ(corr[k], 1.0);
        }
      }
    }
  }
}

// An asset that moves with another (a multiple of it, its mirror image, or a
// copy moved by a constant) has correlation +-1 with it. The rounding of the
// deviations' products used to take about a third of such pairs an ulp or two
// past 1; every one must lie within [-1, 1] and within a few ulps of +-1.
TEST(CovarianceExports, PerfectlyCorrelatedAssetsStayWithinOne) {
  struct Transform {
    const char* name;
    double scale, shift;
  };
  const Transform transforms[] = {
      {"copy", 1.0, 0.0},         {"three times", 3.0, 0.0},
      {"mirror", -1.0, 0.0},      {"moved by 0.0123", 1.0, 0.0123},
      {"moved by 1e6", 1.0, 1e6}, {"-0.7 x + 5", -0.7, 5.0},
  };
  std::mt19937_64 gen(4242);
  std::normal_distribution<double> draw(0.0005, 0.01);
  for (const Transform& f : transforms) {
    SCOPED_TRACE(f.name);
    for (int sample = 0; sample < 200; ++sample) {
      const std::int32_t T = 5 + sample % 60, N = 2;
      std::vector<double> R(2 * T);
      for (int t = 0; t < T; ++t) {
        R[2 * t] = draw(gen);
        R[2 * t + 1] = f.scale * R[2 * t] + f.shift;
      }
      double corr[4];
      std::int32_t info = 99;
      ASSERT_EQ(ZVAmodelingCorr(&T, &N, R.data(), corr, &info), ZVA_STATUS_OK);
      const double r = f.scale > 0 ? corr[1] : -corr[1];
      ASSERT_LE(r, 1.0) << "sample " << sample;
      ASSERT_GE(r, 1.0 - 1e-14) << "sample " << sample;
      ASSERT_EQ(corr[1], corr[2]);
      ASSERT_EQ(corr[0], 1.0);
      ASSERT_EQ(corr[3], 1.0);
    }
  }
}

// A series near 1e15 beside its own moves: x = 1e15 - (0.25, 0.375, 0.25,
// 0.25, 0.25, 0.25) and y = x - 1e15. var(x) = var(y) = 1/384 exactly (times
// the single-precision 1/5), and x and y are perfectly correlated.
TEST(CovarianceExports, SeriesNearOneE15BesideItsMoves) {
  const double moves[6] = {-0.25, -0.375, -0.25, -0.25, -0.25, -0.25};
  double R[12];
  for (int t = 0; t < 6; ++t) {
    R[2 * t] = 1e15 + moves[t];
    R[2 * t + 1] = moves[t];
  }
  const std::int32_t T = 6, N = 2;
  double cov[4], corr[4];
  std::int32_t info = 99;
  ASSERT_EQ(ZVAmodelingCov(&T, &N, R, cov, &info), ZVA_STATUS_OK);
  const long double var = 1.0L / 384 * 5 * static_cast<double>(1.0f / 5.0f);
  for (double v : cov) EXPECT_NEAR(v, static_cast<double>(var), 1e-15 * static_cast<double>(var));
  ASSERT_EQ(ZVAmodelingCorr(&T, &N, R, corr, &info), ZVA_STATUS_OK);
  EXPECT_EQ(info, 0);
  for (double r : corr) EXPECT_NEAR(r, 1.0, 1e-15);
  for (double r : corr) EXPECT_LE(r, 1.0);
}

}  // namespace
}  // namespace zva::analytics
