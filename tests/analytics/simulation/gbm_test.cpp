// The simulation through the public export: row-major matrices in and out.
#include "analytics/simulation/gbm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/nonorthogonal_matrices.h"
#include "tests/support/unconverged_matrices.h"
#include "toolkit/platform_random.h"
#include "toolkit/random.h"
#include "zva_mirabo.h"

namespace {

using zva::analytics::kGbmNegativeHorizon;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PathRun {
  std::int32_t status;
  std::int32_t info;
  std::vector<double> out;  // M x N, row-major
};

PathRun simulate(int N, int H, int M, const std::vector<double>& S0, const std::vector<double>& mu,
                 const std::vector<double>& Sigma) {
  PathRun run{-1, -1, std::vector<double>(static_cast<std::size_t>(std::max(M, 0)) * N + 1, kNaN)};
  const std::int32_t n = N, h = H, m = M;
  run.status = ZVAsimulGeometricBrownianX(&n, &h, &m, S0.data(), mu.data(), Sigma.data(),
                                          run.out.data(), &run.info);
  return run;
}

// A seeder that puts the seed a test chose, so that a path can be reproduced.
std::array<int, 2> g_fixed_seed{};
void put_fixed_seed() { zva::toolkit::random_seed_put(g_fixed_seed.data()); }

// A clock that always reads 12:34:56.500 on 14 December 2026.
void clock_at_millisecond_500(int* values) {
  const int fields[8] = {2026, 12, 14, 0, 12, 34, 56, 500};
  std::copy(fields, fields + 8, values);
}

// The simulations seed the process-wide generator; leave it, the seeder and the
// clock as they were found.
class GbmTest : public ::testing::Test {
 protected:
  void SetUp() override { zva::toolkit::random_seed_get(saved_.data()); }
  void TearDown() override {
    zva::toolkit::set_stream_seeder(nullptr);
    zva::toolkit::set_clock(nullptr);
    zva::toolkit::random_seed_put(saved_.data());
  }
  static void use_seed(int s1, int s2) {
    g_fixed_seed = {s1, s2};
    zva::toolkit::set_stream_seeder(put_fixed_seed);
  }
  std::array<int, 2> saved_{};
};

// Per-step relative returns out(t+1, j) / out(t, j) - 1, as [t][j].
std::vector<std::array<double, 3>> step_returns(const PathRun& run, int M, int N) {
  std::vector<std::array<double, 3>> r(M - 1);
  for (int t = 0; t + 1 < M; ++t) {
    for (int j = 0; j < N; ++j) r[t][j] = run.out[(t + 1) * N + j] / run.out[t * N + j] - 1.0;
  }
  return r;
}

// Number of pairs of steps whose shock vectors coincide (equal shocks give
// equal returns up to the rounding of the prices).
int repeated_shocks(const PathRun& run, int M, int N) {
  auto r = step_returns(run, M, N);
  std::sort(r.begin(), r.end());
  int repeats = 0;
  for (std::size_t t = 1; t < r.size(); ++t) {
    bool same = true;
    for (int j = 0; j < N; ++j) same = same && std::fabs(r[t][j] - r[t - 1][j]) < 1e-12;
    repeats += same;
  }
  return repeats;
}

TEST_F(GbmTest, ShortPathsAndDegenerateInputs) {
  struct Case {
    const char* name;
    int N, H, M;
    std::vector<double> S0, mu, Sigma;
    std::int32_t status, info;
    // What every row after the first must hold: S0 (flat), 0 (rejected),
    // the drift path, or nothing to check.
    enum { kFlat, kZero, kDrift, kNone } rows;
  };
  const std::vector<double> s0{100.0, 50.0};
  const std::vector<double> mu{0.05, -0.02};
  const std::vector<double> sigma{0.04, 0.01, 0.01, 0.09};
  const std::vector<double> s3{100.0, 100.0, 100.0}, mu3{0.0, 0.0, 0.0};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Case kCases[] = {
      {"one point: S0 and no step", 2, 1, 1, s0, mu, sigma, 0, 0, Case::kNone},
      {"no point", 2, 1, 0, s0, mu, sigma, 0, 0, Case::kNone},
      {"zero horizon stays at S0", 2, 0, 3, s0, mu, sigma, 0, 0, Case::kFlat},
      {"zero covariance follows the drift", 2, 2, 8, s0, mu, {0, 0, 0, 0}, 0, 0, Case::kDrift},
      // A negative horizon has no square root of its step: refused with S0
      // and zeros rather than NaN prices under status 0.
      {"negative horizon", 2, -1, 3, s0, mu, sigma, 5, kGbmNegativeHorizon, Case::kZero},
      {"negative horizon, one point", 2, -7, 1, s0, mu, sigma, 5, kGbmNegativeHorizon, Case::kNone},
      {"negative horizon, no point", 2, -1, 0, s0, mu, sigma, 5, kGbmNegativeHorizon, Case::kNone},
      {"most negative horizon", 2, std::numeric_limits<int>::min(), 5, s0, mu, sigma, 5,
       kGbmNegativeHorizon, Case::kZero},
      // The repaired [[1, 1], [1, 1]] and [[1, 2], [2, 1]] have a second pivot
      // that DPOTRF rejects (its code 2): the path stops at S0.
      {"singular covariance rejected by the factor",
       2,
       1,
       4,
       s0,
       mu,
       {1, 1, 1, 1},
       6,
       2,
       Case::kZero},
      {"indefinite covariance rejected by the factor",
       2,
       1,
       4,
       s0,
       mu,
       {1, 2, 2, 1},
       6,
       2,
       Case::kZero},
      // A NaN or an infinity where the repair reads Sigma (its upper triangle)
      // is refused before the eigen-solver, whose bisection looped for ever
      // on Sigma(1, 1) = NaN: status 5 at once, the path S0 and zeros.
      {"NaN in Sigma(1, 1): the reported hang",
       3,
       1,
       4,
       s3,
       mu3,
       {kNaN, 0, 0, 0, 0.04, 0, 0, 0, 0.04},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      {"+inf above the diagonal",
       3,
       1,
       4,
       s3,
       mu3,
       {0.04, 0, kInf, 0, 0.04, 0, 0, 0, 0.04},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      {"-inf in the last diagonal entry",
       3,
       1,
       4,
       s3,
       mu3,
       {0.04, 0, 0, 0, 0.04, 0, 0, 0, -kInf},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      // The eigenvalue 3.4e308 of a singular pair of the largest doubles
      // overflows in the repair; the factor refuses the rebuilt matrix.
      {"largest doubles, singular",
       3,
       1,
       4,
       s3,
       mu3,
       {1.7e308, 1.7e308, 0, 1.7e308, 1.7e308, 0, 0, 0, 1},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kZero},
      // Positive definite, they need no repair and are factored as they are:
      // one step of finite prices.
      {"largest doubles, positive definite",
       3,
       1,
       2,
       s3,
       mu3,
       {1.7e308, 0, 0, 0, 1.7e308, 0, 0, 0, 1},
       0,
       0,
       Case::kNone},
      // A NaN or an infinity in S0 or mu would carry into every later price
      // under status 0: refused with S0 and zeros, nothing drawn.
      {"+inf in S0", 2, 1, 4, {kInf, 50.0}, mu, sigma, 5, ZVA_INFO_NOT_FINITE, Case::kZero},
      {"NaN in mu", 2, 1, 4, s0, {0.05, kNaN}, sigma, 5, ZVA_INFO_NOT_FINITE, Case::kZero},
      // A drift that carries a price past the largest double: a failure, not a
      // path of infinities under status 0.
      {"prices beyond the largest double",
       2,
       1,
       3,
       {1e308, 50.0},
       {1e10, 0.0},
       {0, 0, 0, 0},
       5,
       ZVA_INFO_NOT_FINITE,
       Case::kNone},
      // The lower triangle is not read: a NaN there changes nothing.
      {"NaN below the diagonal is not read",
       3,
       0,
       4,
       s3,
       mu3,
       {0.04, 0, 0, kNaN, 0.04, 0, 0, 0, 0.04},
       0,
       0,
       Case::kFlat},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PathRun run = simulate(c.N, c.H, c.M, c.S0, c.mu, c.Sigma);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.info, c.info);
    if (c.M >= 1) {
      for (int j = 0; j < c.N; ++j) EXPECT_EQ(run.out[j], c.S0[j]);
    }
    EXPECT_TRUE(std::isnan(run.out[static_cast<std::size_t>(c.M) * c.N]));  // nothing past out
    for (int t = 1; t < c.M; ++t) {
      for (int j = 0; j < c.N; ++j) {
        const double v = run.out[t * c.N + j];
        switch (c.rows) {
          case Case::kFlat:
            EXPECT_EQ(v, c.S0[j]);
            break;
          case Case::kZero:
            EXPECT_EQ(v, 0.0);
            break;
          case Case::kDrift: {
            // The factor is sqrt(1e-30) I, so the noise is ~1e-15 of a step.
            const double growth = 1.0 + c.mu[j] * c.H / c.M;
            EXPECT_NEAR(v / run.out[(t - 1) * c.N + j], growth, 1e-13);
            break;
          }
          case Case::kNone:
            break;
        }
      }
    }
  }
}

TEST_F(GbmTest, PathsWithoutAStepDrawNothing) {
  struct Case {
    const char* name;
    int H, M;
    std::int32_t status;
  };
  const Case kCases[] = {
      {"single point", 1, 1, 0},
      {"negative horizon", -1, 6, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::array<int, 2> seed{12345, 67890};
    zva::toolkit::random_seed_put(seed.data());
    const PathRun run = simulate(2, c.H, c.M, {1.0, 2.0}, {0.0, 0.0}, {1, 0, 0, 1});
    EXPECT_EQ(run.status, c.status);
    std::array<int, 2> after{};
    zva::toolkit::random_seed_get(after.data());
    EXPECT_EQ(after, seed);
  }
}

TEST_F(GbmTest, LongPathHasTheDriftAndCovarianceAndNoRepeatedShock) {
  // dt = H / M = 4, so a missing or doubled sqrt(dt) or dt changes the moments
  // by a factor of 2 or more; Sigma is correlated so that L and L' differ.
  constexpr int N = 3, M = 20000, H = 80000;  // dt = H / M
  constexpr double dt = static_cast<double>(H) / M;
  const std::vector<double> S0{100.0, 50.0, 20.0};
  const std::vector<double> mu{5e-4, -2.5e-4, 1e-3};
  const std::vector<double> Sigma{1.0e-4,  0.6e-4,  -0.2e-4,  //
                                  0.6e-4,  2.25e-4, 0.3e-4,   //
                                  -0.2e-4, 0.3e-4,  0.64e-4};
  // Fixed seeds: a failure names its seed and reproduces.
  for (const auto& [s1, s2] : {std::pair{12345, 67890}, std::pair{2024, 1214}, std::pair{7, 99}}) {
    SCOPED_TRACE(testing::Message() << "seed " << s1 << ", " << s2);
    use_seed(s1, s2);
    const PathRun run = simulate(N, H, M, S0, mu, Sigma);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.info, 0);
    for (int j = 0; j < N; ++j) EXPECT_EQ(run.out[j], S0[j]);
    for (int k = 0; k < M * N; ++k) ASSERT_TRUE(std::isfinite(run.out[k]) && run.out[k] > 0.0) << k;

    EXPECT_EQ(repeated_shocks(run, M, N), 0);

    // Moments of the log increments l = f(x) = log(1 + x), x ~ N(m, C) with
    // m = mu dt and C = Sigma dt. Expanding f about m with Gaussian moments:
    // E l_j = f(m_j) + C_jj f2(m_j) / 2 + 3 C_jj^2 f4(m_j) / 24 (fk the k-th
    // derivative), and by the Hermite expansion cov(l_i, l_j) =
    // C_ij E f1(x_i) E f1(x_j) + C_ij^2 / 2 E f2(x_i) E f2(x_j), with
    // E f1(x) = 1 - m + m^2 + C and E f2(x) = -1 to first order. The neglected
    // terms are below 1% of the standard errors; the tolerance is six of them.
    std::vector<std::array<long double, 3>> l(M - 1);
    std::array<long double, 3> mean{};
    for (int t = 0; t + 1 < M; ++t) {
      for (int j = 0; j < N; ++j) {
        l[t][j] = std::log(static_cast<long double>(run.out[(t + 1) * N + j]) / run.out[t * N + j]);
        mean[j] += l[t][j];
      }
    }
    const int steps = M - 1;
    for (int j = 0; j < N; ++j) mean[j] /= steps;
    for (int j = 0; j < N; ++j) {
      const double m = mu[j] * dt, c = Sigma[j * N + j] * dt;
      const double g = 1.0 + m;
      const double expected = std::log(g) - c / (2.0 * g * g) - 0.75 * c * c / (g * g * g * g);
      const double se = std::sqrt(c / steps);
      EXPECT_NEAR(static_cast<double>(mean[j]), expected, 6.0 * se) << "mean of asset " << j;
    }
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j <= i; ++j) {
        long double s = 0.0L;
        for (int t = 0; t < steps; ++t) s += (l[t][i] - mean[i]) * (l[t][j] - mean[j]);
        const double cov = static_cast<double>(s / (steps - 1));
        const double Cij = Sigma[i * N + j] * dt;
        const double mi = mu[i] * dt, mj = mu[j] * dt;
        const double fi = 1.0 - mi + mi * mi + Sigma[i * N + i] * dt;
        const double fj = 1.0 - mj + mj * mj + Sigma[j * N + j] * dt;
        const double expected = Cij * fi * fj + Cij * Cij / 2.0;
        const double se =
            dt *
            std::sqrt((Sigma[i * N + i] * Sigma[j * N + j] + Sigma[i * N + j] * Sigma[i * N + j]) /
                      steps);
        EXPECT_NEAR(cov, expected, 6.0 * se) << "covariance " << i << "," << j;
      }
    }
  }
}

// A covariance of order 6 with standard deviations from 0.96 down to 1.5e-8
// (a random factor model that went wrong): rebuilt from its eigenvectors, the
// variance of asset 4 came back 63% low (about 45 standard errors of this
// path). Factored as it is, every asset's step variance matches
// Sigma_jj dt within a few standard errors, the smallest included.
TEST_F(GbmTest, GradedCovarianceKeepsTheVarianceOfItsSmallAssets) {
  constexpr int N = 6, M = 20000, H = 1;
  constexpr double dt = static_cast<double>(H) / M;
  const std::vector<double> Sigma{
      0x1.d329339dad134p-1,   0x1.5b1de446fd2d2p-17,  0x1.10d973a1f4d58p-28,
      -0x1.7931bb2e41f3fp-11, -0x1.00e02726bf406p-28, 0x1.294518e4b7502p-11,
      0x1.5b1de446fd2d2p-17,  0x1.b0f4327c5ee87p-32,  0x1.1b60d3e67e95ap-43,
      -0x1.b25c2a477fef2p-27, -0x1.02edc7c1cf856p-44, 0x1.8cadd11e6e97ap-27,
      0x1.10d973a1f4d58p-28,  0x1.1b60d3e67e95ap-43,  0x1.8c9ffc8eb9769p-50,
      0x1.cc034eb66a5f7p-40,  0x1.9ad0dd6487266p-55,  0x1.8f7404ec984edp-38,
      -0x1.7931bb2e41f3fp-11, -0x1.b25c2a477fef2p-27, 0x1.cc034eb66a5f7p-40,
      0x1.3d296fee4946ep-19,  0x1.0d162a5454549p-37,  -0x1.8a69d76b4789dp-21,
      -0x1.00e02726bf406p-28, -0x1.02edc7c1cf856p-44, 0x1.9ad0dd6487266p-55,
      0x1.0d162a5454549p-37,  0x1.ea90216375312p-53,  -0x1.f7de755e5c41p-39,
      0x1.294518e4b7502p-11,  0x1.8cadd11e6e97ap-27,  0x1.8f7404ec984edp-38,
      -0x1.8a69d76b4789dp-21, -0x1.f7de755e5c41p-39,  0x1.0103ad8c21af4p-19};
  const std::vector<double> S0(N, 1.0), mu(N, 0.0);
  use_seed(4711, 1138);
  const PathRun run = simulate(N, H, M, S0, mu, Sigma);
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.info, 0);
  const int steps = M - 1;
  for (int j = 0; j < N; ++j) {
    // With mu = 0 the step return is sqrt(dt) (L z)_j: mean 0, variance
    // Sigma_jj dt, and the mean of its squares has the standard error
    // Sigma_jj dt sqrt(2 / steps).
    long double squares = 0.0L;
    for (int t = 0; t < steps; ++t) {
      const long double r =
          static_cast<long double>(run.out[(t + 1) * N + j]) / run.out[t * N + j] - 1;
      squares += r * r;
    }
    const double variance = static_cast<double>(squares / steps), expected = Sigma[j * N + j] * dt;
    EXPECT_NEAR(variance, expected, 5.0 * expected * std::sqrt(2.0 / steps)) << "asset " << j;
  }
}

TEST_F(GbmTest, PathInMillisecondFiveHundredHasNoRepeatedShock) {
  // Reseeding from the clock before every draw restores one fixed state in
  // millisecond 500 of every second, so every draw of that millisecond would be
  // the same number. With the clock held there, the pin itself shows that
  // effect, and a whole path must still have no repeated shock.
  zva::toolkit::set_clock(clock_at_millisecond_500);
  std::vector<double> reseeded(8);
  zva::toolkit::normal_draw_vector(8, 0.0, 1.0, reseeded.data(), zva::toolkit::kReseed);
  for (double z : reseeded) EXPECT_EQ(z, reseeded[0]);

  constexpr int N = 3, M = 5000;
  const std::vector<double> S0{1.0, 1.0, 1.0};
  const std::vector<double> mu{0.0, 0.0, 0.0};
  const std::vector<double> Sigma{1e-4, 0, 0, 0, 1e-4, 0, 0, 0, 1e-4};
  const PathRun first = simulate(N, M, M, S0, mu, Sigma);
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(repeated_shocks(first, M, N), 0);
  // A second path started in the same millisecond is another path.
  const PathRun second = simulate(N, M, M, S0, mu, Sigma);
  ASSERT_EQ(second.status, 0);
  EXPECT_FALSE(std::equal(first.out.begin(), first.out.end() - 1, second.out.begin()));
}

TEST_F(GbmTest, FixedSeedReproducesThePath) {
  const std::vector<double> S0{10.0, 20.0};
  const std::vector<double> mu{0.01, 0.02};
  const std::vector<double> Sigma{0.04, 0.01, 0.01, 0.09};
  use_seed(31, 41);
  const PathRun first = simulate(2, 1, 50, S0, mu, Sigma);
  const PathRun again = simulate(2, 1, 50, S0, mu, Sigma);
  use_seed(31, 42);
  const PathRun other = simulate(2, 1, 50, S0, mu, Sigma);
  // The last element is the NaN guard past the output.
  const auto path = [](const PathRun& run) {
    return std::vector<double>(run.out.begin(), run.out.end() - 1);
  };
  EXPECT_EQ(path(first), path(again));
  EXPECT_NE(path(first), path(other));
}

TEST_F(GbmTest, SuccessiveCallsGiveDifferentPaths) {
  const std::vector<double> S0{10.0, 20.0};
  const std::vector<double> mu{0.01, 0.02};
  const std::vector<double> Sigma{0.04, 0.0, 0.0, 0.04};
  const PathRun first = simulate(2, 1, 50, S0, mu, Sigma);
  const PathRun second = simulate(2, 1, 50, S0, mu, Sigma);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  int equal = 0;
  for (int k = 2; k < 100; ++k) equal += first.out[k] == second.out[k];
  EXPECT_EQ(equal, 0);
}

TEST_F(GbmTest, SingularCovarianceTakesTheRepair) {
  constexpr int M = 2000, H = 2000;  // dt = 1
  const std::vector<double> S0{1.0, 2.0, 3.0};
  const std::vector<double> mu{1e-3, 2e-3, -1e-3};
  struct Case {
    const char* name;
    std::vector<double> Sigma;
  };
  const Case kCases[] = {
      // A zero variance is raised to the floor: asset 2 follows its drift.
      {"zero variance", {4e-4, 0, 0, 0, 0, 0, 0, 0, 1e-4}},
      // Rank 2: asset 3 moves as asset 1 plus asset 2 (B B' with rows b1, b2,
      // b1 + b2), so its shock is the sum of theirs.
      {"rank two", {1e-4, 0.5e-4, 1.5e-4, 0.5e-4, 2e-4, 2.5e-4, 1.5e-4, 2.5e-4, 4e-4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    use_seed(2718, 2818);
    const PathRun run = simulate(3, H, M, S0, mu, c.Sigma);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.info, 0);
    const auto r = step_returns(run, M, 3);
    double spread = 0.0;  // the size of the noise the relation must beat
    for (const auto& x : r) {
      const double e1 = x[0] - mu[0], e2 = x[1] - mu[1], e3 = x[2] - mu[2];
      spread = std::max(spread, std::fabs(e1));
      if (c.Sigma[4] == 0.0) {
        ASSERT_LT(std::fabs(e2), 1e-12);
      } else {
        ASSERT_LT(std::fabs(e3 - e1 - e2), 1e-8);
      }
    }
    EXPECT_GT(spread, 1e-2);  // 3.5 standard deviations of asset 1 over 2000 steps
  }
}

// Covariances on which DSYEV, handed them as they are, does not converge
// (tests/support/unconverged_matrices.h). Their repair is, to far below double
// precision, |a| / 2 (e_i + s e_j)(e_i + s e_j)' for the dominant entry a at
// (i, j) with sign s (2000-bit eigen-decomposition), raised to the floor: so
// one step from S0 = 1 without drift moves assets i and j by the same shock
// times s, of size sqrt(|a| dt / 2), and every other asset by about 1e-15.
// The repaired matrix has rank one to rounding, so DPOTRF may meet a pivot of
// rounding size and refuse it: then status 6 with S0 and zeros, as documented.
TEST_F(GbmTest, CovarianceDsyevDoesNotConvergeOnIsRepaired) {
  for (const zva::test_support::UnconvergedMatrix& c : zva::test_support::kUnconvergedMatrices) {
    SCOPED_TRACE(c.name);
    const int N = c.n;
    const std::vector<double> Sigma(c.A.begin(), c.A.begin() + N * N);
    const std::vector<double> S0(N, 1.0), mu(N, 0.0);
    use_seed(1618, 3398);
    // One step, dt = 1/2, in a child process under a deadline: an
    // eigen-solver can loop on matrices this wide.
    struct Step {
      std::int32_t status, info;
      std::array<double, 2 * zva::test_support::kUnconvergedMaxOrder> out;
    };
    const auto step = zva::test_support::run_with_deadline([&] {
      const PathRun r = simulate(N, 1, 2, S0, mu, Sigma);
      Step t{r.status, r.info, {}};
      std::copy(r.out.begin(), r.out.begin() + 2 * N, t.out.begin());
      return t;
    });
    ASSERT_TRUE(step.has_value()) << zva::test_support::kNoAnswer;
    const PathRun run{step->status, step->info,
                      std::vector<double>(step->out.begin(), step->out.begin() + 2 * N)};
    if (run.status == 6) {
      EXPECT_GT(run.info, 0);
      for (int k = 0; k < N; ++k) EXPECT_EQ(run.out[N + k], 0.0) << k;
      continue;
    }
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.info, 0);
    const double s = Sigma[c.i * N + c.j] < 0 ? -1.0 : 1.0;
    const double xi = run.out[N + c.i] - 1.0, xj = run.out[N + c.j] - 1.0;
    // A standard normal draw below 1e-3 in size is unlikely: the shock is then
    // at least 1e-3 sqrt(|a| / 4), above 1e5.
    EXPECT_GT(std::fabs(xi), 1e5);
    EXPECT_LE(std::fabs(xi - s * xj), 1e-6 * std::fabs(xi));
    for (int k = 0; k < N; ++k) {
      if (k != c.i && k != c.j) {
        EXPECT_LE(std::fabs(run.out[N + k] - 1.0), 1e-6) << k;
      }
    }
  }
}

// Covariances on which DSYEVR returns eigenvectors far from orthogonal
// (tests/support/nonorthogonal_matrices.h): positive definite correlation
// matrices, so the repair keeps them and the steps' returns, divided by
// sqrt(dt), have them as covariance. With a wrong factor the variance of one
// asset of the first came out near 1.88 and of another near 0.12. Sample
// moments of 20,000 steps without drift; six standard errors,
// sqrt((S_ii S_jj + S_ij^2) / steps), allowed.
TEST_F(GbmTest, CovarianceWithNonorthogonalDsyevrVectorsIsKept) {
  constexpr int kMax = zva::test_support::kNonorthogonalMaxOrder;
  for (const auto& c : zva::test_support::kNonorthogonalMatrices) {
    if (c.smallest_eigenvalue < 0.1) continue;  // the tiny ones: no covariance to sample
    SCOPED_TRACE(c.name);
    const int N = c.n, M = 20001, H = 1;
    const double dt = static_cast<double>(H) / M;
    const std::vector<double> Sigma(c.A.begin(), c.A.begin() + N * N);
    const std::vector<double> S0(N, 1.0), mu(N, 0.0);
    use_seed(577, 215);
    struct Moments {
      std::int32_t status, info;
      std::array<double, kMax * kMax> cov;
    };
    // Under a deadline: the repair decomposes a matrix DSYEVR mishandles.
    const auto moments = zva::test_support::run_with_deadline([&] {
      const PathRun run = simulate(N, H, M, S0, mu, Sigma);
      Moments m{run.status, run.info, {}};
      if (run.status != 0) return m;
      const int steps = M - 1;
      std::vector<long double> mean(N, 0.0L);
      for (int t = 0; t < steps; ++t) {
        for (int j = 0; j < N; ++j) mean[j] += run.out[(t + 1) * N + j] / run.out[t * N + j] - 1.0;
      }
      for (int j = 0; j < N; ++j) mean[j] /= steps;
      for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
          long double s = 0.0L;
          for (int t = 0; t < steps; ++t) {
            s += (run.out[(t + 1) * N + i] / run.out[t * N + i] - 1.0 - mean[i]) *
                 (run.out[(t + 1) * N + j] / run.out[t * N + j] - 1.0 - mean[j]);
          }
          m.cov[i * N + j] = static_cast<double>(s / (steps - 1) / dt);
        }
      }
      return m;
    });
    ASSERT_TRUE(moments.has_value()) << zva::test_support::kNoAnswer;
    ASSERT_EQ(moments->status, 0);
    ASSERT_EQ(moments->info, 0);
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j <= i; ++j) {
        const double sii = Sigma[i * N + i], sjj = Sigma[j * N + j], sij = Sigma[i * N + j];
        const double se = std::sqrt((sii * sjj + sij * sij) / (M - 1));
        EXPECT_NEAR(moments->cov[i * N + j], sij, 6.0 * se) << i << "," << j;
      }
    }
  }
}

}  // namespace
