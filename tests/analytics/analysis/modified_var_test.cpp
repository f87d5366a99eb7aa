#include "analytics/analysis/modified_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "tests/analytics/analysis/reference.h"

namespace zva::analytics {
namespace {

namespace ref = testing_reference;

struct SizeCase {
  int T;
  int N;
  std::int64_t expected;  // N (T + 6N + 2)
};

// Worked out by hand.
const SizeCase kSizeCases[] = {
    {4, 1, 12},
    {250, 40, 19680},
    {2147483647, 30000, 64429909470000LL},
};

TEST(ModifiedVarWorkspaceSize, SixtyFourBitLengths) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.T);
    std::int64_t iw = -1;
    std::int64_t rw = -1;
    modified_var_workspace_size(c.T, c.N, iw, rw);
    EXPECT_EQ(iw, 0);
    EXPECT_EQ(rw, c.expected);
  }
}

// Runs the model with a workspace of the queried size.
int run(const ref::Returns& r, const std::vector<double>& w, const std::vector<double>& Sigma,
        double c, double& out) {
  std::int64_t iw;
  std::int64_t len;
  modified_var_workspace_size(r.T, r.N, iw, len);
  std::vector<double> rw(len);
  int info = 99;
  modified_var(r.T, r.N, w.data(), r.col.data(), Sigma.data(), c, rw.data(), out, info);
  return info;
}

ref::Returns one_to_four() {
  return ref::Returns{4, 1, {1.0, 2.0, 3.0, 4.0}, {1.0, 2.0, 3.0, 4.0}};
}

// One asset, returns 1, 2, 3, 4, Sigma = 1.25 (their population variance).
// The third moment is exactly 0, so S = 0. By hand:
//   mu_p = 2.5, v_p = 5 * 0.3333333432674408 (the single-precision 1/3),
//   mu4 = (2 * 1.5^4 + 2 * 0.5^4) / 4 = 2.5625,
//   A = 44/6 rounded to single = 7.333333492279053, B = 45/8 = 5.625,
//   K = A * 2.5625 / 1.25^2 - 5.625 - 3,
//   out = mu_p + sqrt(v_p) * (-z - ((z^3 - 3z) * c24) * K), c24 = 1/24 in single.
TEST(ModifiedVar, SingleAssetWorkedExample) {
  const long double z = ref::kZ95;
  const long double K = 7.333333492279053L * 2.5625L / (1.25L * 1.25L) - 5.625L - 3.0L;
  const long double c24 = 0.0416666679084301L;
  const long double expected =
      2.5L + std::sqrt(5.0L * 0.3333333432674408L) * (-z - ((z * z * z - 3 * z) * c24) * K);
  double out = -1.0;
  EXPECT_EQ(run(one_to_four(), {1.0}, {1.25}, 0.95, out), 0);
  EXPECT_NEAR(out, static_cast<double>(expected), 1e-14);
}

struct LevelCase {
  double c;
  long double z;  // upper normal quantile at c
};

// Cross-check against the textbook formula in long double, on skewed data and
// with a Sigma that is not the sample covariance (it scales the higher moments
// only). The model's single-precision constants and divisor move the result by
// about 1e-7 relative; a sign or a swapped index moves it by far more.
TEST(ModifiedVar, AgreesWithLongDoubleReference) {
  const LevelCase levels[] = {{0.95, ref::kZ95}, {0.99, ref::kZ99}};
  for (auto [T, N] : {std::pair{8, 2}, std::pair{60, 3}, std::pair{250, 5}}) {
    const ref::Returns r = ref::make_skewed_returns(T, N, 40 + T);
    std::vector<double> w(N);
    for (int j = 0; j < N; ++j) w[j] = (j % 2 == 0 ? 0.6 : -0.2) + 0.1 * j;
    std::vector<double> Sigma(N * N);
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) {
        long double s = 0.0L;
        for (int t = 0; t < T; ++t)
          s += static_cast<long double>(r.col[t + i * T]) * r.col[t + j * T];
        Sigma[i + j * N] = static_cast<double>(1.3L * s / T) + (i == j ? 1e-5 : 0.0);
      }
    }
    for (const LevelCase& level : levels) {
      SCOPED_TRACE(testing::Message() << "T=" << T << " N=" << N << " c=" << level.c);
      double out = 0.0;
      EXPECT_EQ(run(r, w, Sigma, level.c, out), 0);
      const long double expected = ref::modified_var(r, w, Sigma, level.z);
      const double tolerance = 1e-6 * std::fabs(static_cast<double>(expected));
      EXPECT_NEAR(out, static_cast<double>(expected), tolerance);
      // The result carries the correction: the uncorrected normal value
      // mu_p - z sqrt(v_p) of the same sample lies far outside the tolerance.
      const std::vector<long double> p = ref::portfolio_series(r, w);
      long double mean = 0.0L;
      for (long double v : p) mean += v / T;
      const long double normal =
          mean - level.z * std::sqrt(ref::central_moment(p, 2) * T / (T - 1));
      EXPECT_GT(std::fabs(out - static_cast<double>(normal)), 100.0 * tolerance);
    }
  }
}

TEST(ModifiedVar, MedianLevelKeepsOnlyTheSkewnessTerm) {
  // At c = 0.5, z is 0 to within 1e-15: out = mu_p + sqrt(v_p) * (-S/6).
  const ref::Returns r = ref::make_skewed_returns(30, 2, 9);
  const std::vector<double> w = {0.7, 0.3};
  const std::vector<double> Sigma = {2e-4, 5e-5, 5e-5, 3e-4};
  double out = 0.0;
  EXPECT_EQ(run(r, w, Sigma, 0.5, out), 0);
  const std::vector<long double> p = ref::portfolio_series(r, w);
  long double mean = 0.0L;
  for (long double v : p) mean += v;
  mean /= p.size();
  const long double S = ref::central_moment(p, 3) / std::pow(ref::quadratic(Sigma, w), 1.5L);
  const long double sd = std::sqrt(ref::central_moment(p, 2) * 30 / 29);
  // 1/6 and 1/(T - 1) in single precision: a few 1e-8 of the term.
  const long double term = sd * S / 6;
  EXPECT_NEAR(out, static_cast<double>(mean - term), 1e-7 * std::fabs(static_cast<double>(term)));
}

struct FailureCase {
  const char* name;
  double c;
  bool constant_portfolio;
  int info;
};

const FailureCase kFailureCases[] = {
    {"level below 1e-8 in single precision", 1e-9, false, -102},
    {"level above 0.99999999", 0.999999995, false, -102},
    {"NaN level", std::numeric_limits<double>::quiet_NaN(), false, -102},
    // Assets 1 and 2 move in opposite steps: the portfolio w = (1, 1) never moves.
    {"constant portfolio", 0.95, true, -104},
};

TEST(ModifiedVar, Failures) {
  ref::Returns r{5, 2, {1, 2, 3, 4, 5, 4, 3, 2, 1, 0}, {}};
  const std::vector<double> w = {1.0, 1.0};
  const std::vector<double> Sigma = {1.0, 0.0, 0.0, 1.0};
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    double out = -1.0;
    EXPECT_EQ(run(r, w, Sigma, c.c, out), c.info);
    EXPECT_EQ(out, 0.0);
  }
}

TEST(ModifiedVarHelpers, OutOfRangeArguments) {
  const ref::Returns r = one_to_four();
  const double w[1] = {1.0};
  double mean[1];
  double S[1] = {9.0};
  int info = 0;
  for (int a : {0, 2}) {
    SCOPED_TRACE(a);
    info = 0;
    coskewness_slice(4, 1, a, r.col.data(), mean, S, info);
    EXPECT_EQ(info, -1000);
    EXPECT_EQ(S[0], 9.0);
  }
  for (int k : {0, 5}) {
    SCOPED_TRACE(k);
    double m = 9.0;
    info = 0;
    portfolio_raw_moment(4, 1, k, w, r.col.data(), m, info);
    EXPECT_EQ(info, -1000);
    EXPECT_EQ(m, 0.0);
  }
  double work[6];
  double skew = 9.0;
  const double Sigma[1] = {1.25};
  portfolio_skewness(2, 1, w, r.col.data(), Sigma, work, skew, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(skew, 0.0);
  double kurt = 9.0;
  portfolio_excess_kurtosis(3, 1, w, r.col.data(), Sigma, kurt, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(kurt, 0.0);
}

TEST(ModifiedVarHelpers, MomentsAgreeWithDirectPowers) {
  const ref::Returns r = ref::make_skewed_returns(40, 4, 21);
  const std::vector<double> w = {0.4, -0.1, 0.3, 0.4};
  const std::vector<long double> p = ref::portfolio_series(r, w);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    long double raw = 0.0L;
    long double scale = 0.0L;
    for (long double v : p) {
      raw += std::pow(v, k);
      scale += std::pow(std::fabs(v), k);
    }
    double m = 0.0;
    int info = 99;
    portfolio_raw_moment(r.T, r.N, k, w.data(), r.col.data(), m, info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(m, static_cast<double>(raw / r.T), 1e-13 * static_cast<double>(scale / r.T));
  }
  std::vector<double> work(5 * 16 + 4);
  double m3 = 0.0;
  int info = 99;
  portfolio_third_moment(r.T, r.N, w.data(), r.col.data(), work.data(), m3, info);
  EXPECT_EQ(info, 0);
  long double scale = 0.0L;
  long double mean = 0.0L;
  for (long double v : p) mean += v / r.T;
  for (long double v : p) scale += std::pow(std::fabs(v - mean), 3) / r.T;
  EXPECT_NEAR(m3, static_cast<double>(ref::central_moment(p, 3)),
              1e-12 * static_cast<double>(scale));
}

// The raw moment taken one observation at a time, as plainly as it reads: for
// each t, the sum over the index tuples (first index outermost) of
// w(j1)...w(jk) R(t, j1)...R(t, jk), each product left to right; the sums of
// the observations added in order and divided by T.
double plain_raw_moment(int T, int N, int k, const double* w, const double* R) {
  double total = 0.0;
  for (int t = 0; t < T; ++t) {
    double obs = 0.0;
    int idx[4] = {0, 0, 0, 0};
    for (;;) {
      double term = w[idx[0]];
      for (int l = 1; l < k; ++l) term = term * w[idx[l]];
      for (int l = 0; l < k; ++l) term = term * R[t + idx[l] * T];
      obs = obs + term;
      int l = k - 1;
      while (l >= 0 && ++idx[l] == N) idx[l--] = 0;
      if (l < 0) break;
    }
    total = total + obs;
  }
  return total / T;
}

// The blocked expansion keeps every observation's own sums and products, so it
// must agree bit for bit with the plain loop, across block boundaries.
TEST(ModifiedVarHelpers, RawMomentsEqualThePlainLoopExactly) {
  std::mt19937_64 gen(2024);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (auto [T, N] : {std::pair{1, 1}, std::pair{15, 3}, std::pair{16, 2}, std::pair{17, 4},
                      std::pair{33, 5}, std::pair{50, 1}}) {
    // Values of mixed magnitude make the rounding depend on the order.
    std::vector<double> R(static_cast<std::size_t>(T) * N);
    for (double& v : R) v = unit(gen) * std::pow(10.0, 3.0 * unit(gen));
    std::vector<double> w(N);
    for (double& v : w) v = unit(gen) * std::pow(10.0, unit(gen));
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(testing::Message() << "T=" << T << " N=" << N << " k=" << k);
      double m = 0.0;
      int info = 99;
      portfolio_raw_moment(T, N, k, w.data(), R.data(), m, info);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(m, plain_raw_moment(T, N, k, w.data(), R.data()));
    }
  }
}

// Doubling Sigma divides the skewness by 2^1.5 and the scaled fourth moment
// (K + B + 3) by 4, while the mean and sample variance stay as they are.
TEST(ModifiedVarHelpers, CallerCovarianceScalesTheHigherMoments) {
  const ref::Returns r = ref::make_skewed_returns(50, 3, 33);
  const std::vector<double> w = {0.5, 0.3, 0.2};
  std::vector<double> Sigma = {3e-4, 1e-4, 0.0, 1e-4, 2e-4, 5e-5, 0.0, 5e-5, 4e-4};
  std::vector<double> doubled(Sigma);
  for (double& v : doubled) v *= 2.0;
  std::vector<double> work(5 * 9 + 3);
  double S1, S2, K1, K2;
  int info;
  portfolio_skewness(r.T, r.N, w.data(), r.col.data(), Sigma.data(), work.data(), S1, info);
  portfolio_skewness(r.T, r.N, w.data(), r.col.data(), doubled.data(), work.data(), S2, info);
  EXPECT_NEAR(S2 * std::pow(2.0, 1.5), S1, 1e-13 * std::fabs(S1));
  portfolio_excess_kurtosis(r.T, r.N, w.data(), r.col.data(), Sigma.data(), K1, info);
  portfolio_excess_kurtosis(r.T, r.N, w.data(), r.col.data(), doubled.data(), K2, info);
  const double B = 3.0 * 49.0 * 97.0 / (50.0 * 48.0 * 47.0);
  EXPECT_NEAR((K2 + B + 3.0) * 4.0, K1 + B + 3.0, 1e-5);
  // The same against the reference kurtosis with the exact factors.
  const std::vector<long double> p = ref::portfolio_series(r, w);
  EXPECT_NEAR(K1,
              static_cast<double>(
                  ref::excess_kurtosis(50, ref::central_moment(p, 4), ref::quadratic(Sigma, w))),
              1e-5);
}

// The small-sample factors need T*T, which passes 2^31 beyond T = 46340; a
// long sample must still give the ordinary kurtosis.
TEST(ModifiedVarHelpers, LongSampleKurtosis) {
  const int T = 50000;
  const ref::Returns r = ref::make_skewed_returns(T, 1, 77);
  const std::vector<double> w = {1.0};
  const std::vector<long double> p = ref::portfolio_series(r, w);
  const std::vector<double> Sigma = {static_cast<double>(ref::central_moment(p, 2))};
  double K = 0.0;
  int info = 99;
  portfolio_excess_kurtosis(T, 1, w.data(), r.col.data(), Sigma.data(), K, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(K, static_cast<double>(ref::excess_kurtosis(T, ref::central_moment(p, 4), Sigma[0])),
              1e-5);
}

}  // namespace
}  // namespace zva::analytics
