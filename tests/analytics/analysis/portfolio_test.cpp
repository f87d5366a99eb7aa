#include "analytics/analysis/portfolio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/analytics/analysis/reference.h"
#include "toolkit/finite.h"

namespace zva::analytics {
namespace {

namespace ref = testing_reference;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Upper 5% point of the standard normal distribution (published value).
constexpr double kZ95 = 1.6448536269514722;

TEST(PortfolioReturn, WeightedMean) {
  const double mu[2] = {0.1, 0.2};
  const double w[2] = {0.5, 0.5};
  double out = -1.0;
  int info = 99;
  portfolio_return(2, mu, w, out, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(out, 0.15, 1e-16);
}

// Sigma is used as stored, both triangles read: w'Sigma w of a non-symmetric
// matrix is the quadratic form of its symmetric part.
TEST(PortfolioVolatility, QuadraticFormOfTheStoredMatrix) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> draw(-1.0, 1.0);
  const int N = 6;
  std::vector<double> S(N * N);
  std::vector<double> w(N);
  for (double& v : w) v = draw(gen);
  // B'B + (antisymmetric part): positive definite symmetric part.
  std::vector<double> B(N * N);
  for (double& v : B) v = draw(gen);
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      double s = 0.0;
      for (int k = 0; k < N; ++k) s += B[k + i * N] * B[k + j * N];
      S[i + j * N] = s + (i < j ? 0.3 : -0.3) * (i != j);
    }
  }
  long double q = 0.0L;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) q += static_cast<long double>(w[i]) * S[i + j * N] * w[j];
  }
  double v = -1.0;
  int info = 99;
  quadratic_form_info(N, S.data(), w.data(), v, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(v, static_cast<double>(q), 1e-14 * static_cast<double>(q));
  double vol = -1.0;
  portfolio_volatility(N, S.data(), w.data(), vol, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(vol, std::sqrt(static_cast<double>(q)), 1e-14);
}

// An indefinite Sigma has no volatility: NaN, and a failure rather than a
// success; the normal value-at-risk built on it fails the same way.
TEST(PortfolioVolatility, IndefiniteMatrixFailsWithNaN) {
  const double S[4] = {0.04, 0.0, 0.0, -0.09};
  const double w[2] = {0.0, 1.0};
  const double mu[2] = {0.1, 0.2};
  double vol = 0.0;
  int info = 99;
  portfolio_volatility(2, S, w, vol, info);
  EXPECT_EQ(info, toolkit::kNotFinite);
  EXPECT_TRUE(std::isnan(vol));
  double var = 0.0;
  info = 99;
  normal_var(2, S, mu, w, 0.95, var, info);
  EXPECT_EQ(info, toolkit::kNotFinite);
  EXPECT_TRUE(std::isnan(var));
}

struct VarCase {
  const char* name;
  double c;
  double expected;  // NaN: a NaN result
  int info;
};

// Sigma = 0.04 I, mu = (0.1, 0), w = (1, 0): volatility 0.2, mean 0.1.
const VarCase kVarCases[] = {
    {"95 percent", 0.95, 0.1 - 0.2 * kZ95, 0},
    // At the lower level the value-at-risk lies above the mean.
    {"5 percent", 0.05, 0.1 + 0.2 * 1.644853626951473, 0},
    {"99 percent", 0.99, 0.1 - 0.2 * 2.326347874040841, 0},
    {"smallest accepted level", double(1e-8f), 0.1 + 0.2 * 5.612, 0},
    {"largest accepted level", 0.99999999, 0.1 - 0.2 * 5.612, 0},
    {"below the smallest level", 1e-9, 0.0, -102},
    {"just below the smallest level", std::nextafter(double(1e-8f), 0.0), 0.0, -102},
    {"above the largest level", 0.999999995, 0.0, -102},
    // A NaN level has no quantile: refused as out of range, not a NaN success.
    {"NaN level", kNaN, 0.0, -102},
};

TEST(NormalVar, LevelsAndRejections) {
  const double S[4] = {0.04, 0.0, 0.0, 0.04};
  const double mu[2] = {0.1, 0.0};
  const double w[2] = {1.0, 0.0};
  for (const VarCase& c : kVarCases) {
    SCOPED_TRACE(c.name);
    double out = -7.0;
    int info = 99;
    normal_var(2, S, mu, w, c.c, out, info);
    EXPECT_EQ(info, c.info);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(out));
    } else if (c.c == double(1e-8f) || c.c == 0.99999999) {
      // Only the side and rough size: z is about 5.61 at these levels.
      EXPECT_NEAR(out, c.expected, 0.01);
    } else {
      EXPECT_NEAR(out, c.expected, 1e-15);
    }
  }
}

TEST(NormalVar, WorkedExample) {
  const double S[4] = {0.04, 0.0, 0.0, 0.04};
  const double mu[2] = {0.1, 0.0};
  const double w[2] = {1.0, 0.0};
  double out;
  int info;
  normal_var(2, S, mu, w, 0.95, out, info);
  EXPECT_NEAR(out, -0.22897072539, 5e-12);
}

TEST(ExpostStatistics, OneToFour) {
  const double x[4] = {1.0, 2.0, 3.0, 4.0};
  double out = -1.0;
  int info = 99;
  expost_return(4, x, out, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out, 2.5);
  info = 99;
  expost_volatility(4, x, out, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(out, std::sqrt(5.0 / 3.0), 1e-15);
  expost_volatility(1, x, out, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(out, 0.0);
}

TEST(GaussianKernelDensity, TwoPointsByHand) {
  const std::vector<double> X = {-1.0, 1.0};
  const std::vector<double> g = {-3.0, -1.0, -0.25, 0.0, 0.5, 1.0, 2.0, 4.0};
  std::vector<double> out(g.size(), -1.0);
  int info = 99;
  gaussian_kernel_density(2, static_cast<int>(g.size()), X.data(), g.data(), out.data(), info);
  EXPECT_EQ(info, 0);
  const std::vector<double> expected = ref::kernel_density(X, g);
  for (std::size_t i = 0; i < g.size(); ++i) {
    SCOPED_TRACE(g[i]);
    EXPECT_NEAR(out[i], expected[i], 1e-14 * expected[i]);
  }
  // The sample is symmetric about 0, and so is its density.
  EXPECT_EQ(out[1], out[5]);
}

TEST(GaussianKernelDensity, RandomSampleIntegratesToOne) {
  std::mt19937_64 gen(11);
  std::normal_distribution<double> draw(0.02, 0.15);
  std::vector<double> X(300);
  for (double& x : X) x = draw(gen);
  const int m = 4001;
  std::vector<double> g(m);
  for (int i = 0; i < m; ++i) g[i] = -1.5 + 3.0 * i / (m - 1);
  std::vector<double> out(m);
  int info = 99;
  gaussian_kernel_density(300, m, X.data(), g.data(), out.data(), info);
  EXPECT_EQ(info, 0);
  const std::vector<double> expected = ref::kernel_density(X, g);
  // The bandwidth carries the roundings of the deviation and of its two
  // factors, a few ulps; ten bandwidths out they move the density by about
  // 900 times as much (the condition), by 1e-13 relative for one ulp.
  const std::vector<double> condition = ref::kernel_density_condition(X, g);
  const double eps = std::numeric_limits<double>::epsilon();
  long double integral = 0.0L;
  for (int i = 0; i < m; ++i) {
    const double rel = 1e-13 + 4 * eps * condition[i];
    EXPECT_NEAR(out[i], expected[i], rel * expected[i] + 1e-300);
    integral += out[i] * (3.0 / (m - 1));
  }
  // Each kernel integrates to K sqrt(2 pi) = sqrt(pi / pi_single), 1 - 1.4e-8.
  EXPECT_NEAR(static_cast<double>(integral), 1.0, 1e-6);
}

TEST(GaussianKernelDensity, ConstantSampleFailsWithNaN) {
  const double X[3] = {0.5, 0.5, 0.5};
  const double g[2] = {0.0, 0.5};
  double out[2] = {1.0, 1.0};
  int info = 99;
  gaussian_kernel_density(3, 2, X, g, out, info);
  EXPECT_EQ(info, toolkit::kNotFinite);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));
}

TEST(GaussianKernelDensity, SingleObservationFails) {
  const double X[1] = {0.5};
  const double g[2] = {0.0, 0.5};
  double out[2] = {1.0, 1.0};
  int info = 0;
  gaussian_kernel_density(1, 2, X, g, out, info);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
}

}  // namespace
}  // namespace zva::analytics
